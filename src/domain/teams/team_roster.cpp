/*
 * Derives and edits a team's roster held in plain values. Membership lives in the id lists of the
 * groups, while a member's groupId and groupName are a derived copy that recomputeMemberGroups
 * fills from those lists. isolateTraders and removeFromGroups change the lists in place and leave
 * that copy alone, so recomputeMemberGroups has to run after them for the two to agree. mapList
 * builds a state from a list answer without that step, whereas the demo roster runs it on its own
 * groups. The current time is passed in as `now`, so the same input gives the same result.
 */
#include "domain/teams/team_roster.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "domain/utils/unicode.h"

namespace vp::teams {

namespace {

// Stands for "no group": the largest size_t, which no index into the groups can reach.
constexpr size_t kNone = static_cast<size_t>(-1);

// The kept ids move forward in their order and the tail is cut once, so the cost is one pass
// however many ids go.
void eraseIn(std::vector<std::string>& ids, const std::unordered_set<std::string>& gone) {
  ids.erase(std::remove_if(ids.begin(), ids.end(), [&](const std::string& id) { return gone.count(id) > 0; }),
            ids.end());
}

// Returns a reference into the answer, which must outlive it. A missing or null list gives a
// shared JSON null, which has size 0 and iterates as empty, so mapList needs no special case.
const Json& listIn(const Json& answer, const char* key) {
  static const Json kNull;
  if (!answer.is_object()) throw TeamReadError("The list answer is not an object");
  const auto it = answer.find(key);
  if (it == answer.end() || it->is_null()) return kNull;
  if (!it->is_array()) throw TeamReadError(std::string("\"") + key + "\" is not a list");
  return *it;
}

}  // namespace

void recomputeMemberGroups(std::vector<TeamMember>& members, const std::vector<TeamGroup>& groups) {
  // One pass over the groups: for each user id, its first mentorship and first access group.
  struct Firsts {
    size_t mentorship = kNone, access = kNone;
  };
  // The keys are views of the id strings inside `groups`, so those lists must stay unchanged while
  // the map is in use.
  std::unordered_map<std::string_view, Firsts> firsts;
  firsts.reserve(members.size() * 2);
  for (size_t i = 0; i < groups.size(); ++i) {
    const TeamGroup& g = groups[i];
    for (const auto* list : {&g.traderUserIds, &g.mentorUserIds}) {
      for (const std::string& id : *list) {
        Firsts& f = firsts[id];
        size_t& slot = g.kind == TeamGroupKind::mentorship ? f.mentorship : f.access;
        // Groups are visited in ascending order, so filling only an empty slot keeps the first. A
        // user listed by access group 0 and mentorship groups 2 and 3 ends with access 0 and
        // mentorship 2, and is shown group 2.
        if (slot == kNone) slot = i;
      }
    }
  }
  for (TeamMember& m : members) {
    const auto it = firsts.find(m.userId);
    size_t shown = kNone;
    if (it != firsts.end()) shown = it->second.mentorship != kNone ? it->second.mentorship : it->second.access;
    if (shown == kNone) {
      // Id and name are cleared together, or a member dropped from the last group would keep
      // showing a stale one.
      m.groupId.reset();
      m.groupName.reset();
    } else {
      m.groupId = groups[shown].id;
      m.groupName = groups[shown].name;
    }
  }
}

void isolateTraders(std::vector<TeamGroup>& groups, const std::string& groupId) {
  const auto target = std::find_if(groups.begin(), groups.end(), [&](const TeamGroup& g) { return g.id == groupId; });
  if (target == groups.end() || target->traderUserIds.empty()) return;
  const std::unordered_set<std::string> traders(target->traderUserIds.begin(), target->traderUserIds.end());
  const TeamGroupKind kind = target->kind;
  for (auto it = groups.begin(); it != groups.end(); ++it) {
    // The target is skipped by position, not by id. If it lists t1 and t2, another group of its
    // kind with t2 and t3 keeps only t3.
    if (it != target && it->kind == kind) eraseIn(it->traderUserIds, traders);
  }
}

void removeFromGroups(std::vector<TeamGroup>& groups, const std::set<std::string>& userIds) {
  if (userIds.empty()) return;
  // eraseIn looks ids up in a hash set, so the ordered set is copied once for all the groups.
  const std::unordered_set<std::string> gone(userIds.begin(), userIds.end());
  for (TeamGroup& g : groups) {
    eraseIn(g.traderUserIds, gone);
    eraseIn(g.mentorUserIds, gone);
  }
}

TeamState mapList(const Json& answer) {
  TeamState s;
  // Both lists are checked before a row is read, and the state is local, so a throw leaves no
  // half-filled result behind.
  const Json& members = listIn(answer, "members");
  const Json& groups = listIn(answer, "groups");
  s.members.reserve(members.size());
  for (const Json& row : members) s.members.push_back(TeamMember::fromJson(row));
  s.groups.reserve(groups.size());
  for (const Json& row : groups) s.groups.push_back(TeamGroup::fromJson(row));
  return s;
}

TeamKpis computeKpis(const std::vector<TeamMember>& members, int thresholdDays, TeamTime now) {
  TeamKpis k;
  for (const TeamMember& m : members) {
    // Suspended members count nowhere, but expired ones still count under their role. An active
    // mentor, an expired trader and a suspended trader give active 1, mentors 1, traders 1.
    if (m.status == TeamMemberStatus::suspended) continue;
    k.active += m.status == TeamMemberStatus::active;
    k.mentors += m.role == TeamRole::mentor;
    k.traders += m.role == TeamRole::trader;
    k.expiring += m.isExpiringSoon(thresholdDays, now);
  }
  return k;
}

namespace {
bool lists(const TeamGroup& g, const std::string& userId) {
  return std::find(g.traderUserIds.begin(), g.traderUserIds.end(), userId) != g.traderUserIds.end() ||
         std::find(g.mentorUserIds.begin(), g.mentorUserIds.end(), userId) != g.mentorUserIds.end();
}
}  // namespace

// The set merges repeats: a member of two mentorship groups and one access group yields two kinds.
std::set<TeamGroupKind> memberKinds(const TeamMember& member, const std::vector<TeamGroup>& groups) {
  std::set<TeamGroupKind> kinds;
  for (const TeamGroup& g : groups)
    if (lists(g, member.userId)) kinds.insert(g.kind);
  return kinds;
}

// One name for each listing group, so groups that share a name give it twice.
std::vector<std::string> memberGroupNames(const TeamMember& member, const std::vector<TeamGroup>& groups) {
  std::vector<std::string> names;
  for (const TeamGroup& g : groups)
    if (lists(g, member.userId)) names.push_back(g.name);
  return names;
}

// ---- the demo roster ----

TeamState seedTeamState(TeamTime now) {
  using std::chrono::hours;
  const auto days = [&](int n) { return now + hours(24) * n; };
  const std::string domain = std::string("@") + kSeedDomain;
  const auto address = [&](const std::string& name) {
    // "Nora Whitfield" becomes "nora.whitfield" before the domain is added.
    std::string local = toLowerUtf8(name);
    std::replace(local.begin(), local.end(), ' ', '.');
    return local + domain;
  };

  TeamState s;
  const char* const mentors[] = {"Nora Whitfield", "Owen Castillo", "Priya Raman", "Marcus Hale"};
  for (int i = 0; i < 4; ++i) {
    TeamMember m;
    m.userId = "demo-mentor-" + std::to_string(i + 1);
    m.displayName = mentors[i];
    m.email = address(mentors[i]);
    m.role = TeamRole::mentor;
    if (i == 3) m.accessUntil = days(200);
    s.members.push_back(m);
  }
  const char* const traders[] = {"Ava Brooks",    "Liam Carter",  "Mia Donovan",   "Noah Ellison",  "Zoe Fairbanks",
                                 "Ethan Garza",   "Lily Hughes",  "Lucas Ingram",  "Chloe Jensen",  "Mason Keller",
                                 "Ella Lambert",  "Logan Mercer", "Grace Norris",  "Caleb Ortega",  "Ruby Pearson",
                                 "Henry Quinlan", "Ivy Rowland",  "Jack Sutton",   "Hazel Turner"};
  // Access ends from ten days ago to 200 days ahead, or open; a few expired and suspended.
  const int ends[] = {30, 60, 5, 90, 120, -10, 10, 200, 45, 0, 150, 12, 75, 0, 180, -3, 3, 100, 0};
  for (int i = 0; i < 19; ++i) {
    TeamMember m;
    m.userId = "demo-trader-" + std::to_string(i + 1);
    m.displayName = traders[i];
    m.email = address(traders[i]);
    m.role = TeamRole::trader;
    // Relies on the mentors having been pushed first, at indices 0 to 3. The remainder cycles
    // through the first three, so traders 1 and 4 share mentor 1 and the fourth mentor gets none.
    m.mentorUserId = s.members[i % 3].userId;
    m.mentorName = s.members[i % 3].displayName;
    // Zero in the table means no access end, not an end at `now`.
    if (ends[i] != 0) m.accessUntil = days(ends[i]);
    if (ends[i] < 0) m.status = TeamMemberStatus::expired;
    // Comes after the expired check, so suspension would win if both applied.
    if (i == 17 || i == 18) m.status = TeamMemberStatus::suspended;
    s.members.push_back(m);
  }

  // Both bounds are included: 9 to 14 gives six ids.
  const auto ids = [&](int from, int to, const char* prefix) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) out.push_back(std::string(prefix) + std::to_string(i));
    return out;
  };
  TeamGroup morning{"demo-group-1", "Morning session", "Index futures at the open", TeamGroupKind::mentorship,
                    ids(1, 8, "demo-trader-"), ids(1, 2, "demo-mentor-"), days(-30), days(60), false};
  TeamGroup swing{"demo-group-2", "Swing desk", std::nullopt, TeamGroupKind::mentorship,
                  ids(9, 14, "demo-trader-"), ids(3, 3, "demo-mentor-"), std::nullopt, std::nullopt, true};
  TeamGroup access{"demo-group-3", "Course access", "Recorded lessons only", TeamGroupKind::access,
                   ids(1, 17, "demo-trader-"), {}, days(-30), days(60), false};
  s.groups = {morning, swing, access};
  // Needs both lists complete. Traders 1 to 14 are also in the access group but show their
  // mentorship group, 15 to 17 show the access group, and 18, 19 and the fourth mentor show none.
  recomputeMemberGroups(s.members, s.groups);

  const auto code = [&](const char* id, const char* label, TeamRole role, std::optional<TeamTime> expires,
                        std::optional<int> maxUses, int uses, const TeamGroup* group, TeamCodeStatus status,
                        const char* symbols) {
    TeamAccessCode c;
    c.id = id;
    c.label = label;
    c.role = role;
    c.expiresAt = expires;
    c.maxUses = maxUses;
    c.usesCount = uses;
    if (group) {
      c.groupId = group->id;
      c.groupName = group->name;
    }
    // The status is taken as given, not worked out from expiry or uses, so the arguments have to
    // agree: the exhausted code has 10 of 10 uses.
    c.status = status;
    c.code = std::string(role == TeamRole::mentor ? "PLX-M-" : "PLX-T-") + symbols;
    return c;
  };
  s.codes = {
      code("demo-code-1", "Spring cohort", TeamRole::trader, days(30), 25, 7, &morning, TeamCodeStatus::active, "K7M2Q9XA"),
      code("demo-code-2", "Open enrolment", TeamRole::trader, std::nullopt, std::nullopt, 12, &access,
           TeamCodeStatus::active, "R4T8W2ZC"),
      code("demo-code-3", "Mentor onboarding", TeamRole::mentor, days(14), 2, 0, nullptr, TeamCodeStatus::active,
           "H3N6P8LD"),
      code("demo-code-4", "Winter cohort", TeamRole::trader, days(-5), 20, 9, &morning, TeamCodeStatus::expired,
           "B5J7V3GE"),
      code("demo-code-5", "Webinar", TeamRole::trader, days(10), 10, 10, &access, TeamCodeStatus::exhausted, "Y2F9S4UK"),
      code("demo-code-6", "Old link", TeamRole::trader, std::nullopt, std::nullopt, 3, &swing, TeamCodeStatus::revoked,
           "M8X3C6QN"),
  };
  return s;
}

}  // namespace vp::teams
