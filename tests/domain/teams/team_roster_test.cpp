// The team state's shared steps over a small roster, the list answer's reading, the KPIs,
// a member's groups and the demo roster.
#include <gtest/gtest.h>

#include "domain/teams/team_roster.h"

namespace vp::teams {
namespace {

using std::chrono::hours;
using Ids = std::vector<std::string>;

// The name is derived from the id, so a test can work out the expected group name from the id
// alone.
TeamGroup group(const char* id, TeamGroupKind kind, Ids traders, Ids mentors = {}) {
  TeamGroup g;
  g.id = id;
  g.name = std::string("name of ") + id;
  g.kind = kind;
  g.traderUserIds = std::move(traders);
  g.mentorUserIds = std::move(mentors);
  return g;
}

TeamMember person(const char* id, TeamRole role = TeamRole::trader,
                  TeamMemberStatus status = TeamMemberStatus::active) {
  TeamMember m;
  m.userId = id;
  m.role = role;
  m.status = status;
  return m;
}

constexpr auto M = TeamGroupKind::mentorship;
constexpr auto A = TeamGroupKind::access;

TEST(TeamRoster, ShownGroupIsTheFirstMentorshipGroupElseTheFirstAccessGroup) {
  // t2 is in a1, m1 and m2. a1 comes first in the list but is an access group, so m1 wins, and it
  // beats m2 by position. x is matched through the mentor list, not the trader list.
  const std::vector<TeamGroup> groups = {group("a1", A, {"t1", "t2"}), group("m1", M, {"t2"}, {"x"}),
                                         group("m2", M, {"t2"}), group("a2", A, {"t3"})};
  std::vector<TeamMember> members = {person("t1"), person("t2"), person("t3"), person("x", TeamRole::mentor),
                                     person("nobody")};
  // A member in no group must have old values cleared, so this one starts with leftovers in both
  // fields.
  members[4].groupId = "stale";
  members[4].groupName = "stale";
  recomputeMemberGroups(members, groups);
  const std::pair<const char*, std::optional<std::string>> expected[] = {
      {"t1", "a1"}, {"t2", "m1"}, {"t3", "a2"}, {"x", "m1"}, {"nobody", std::nullopt}};
  for (size_t i = 0; i < members.size(); ++i) {
    EXPECT_EQ(members[i].groupId, expected[i].second) << expected[i].first;
    // Id and name have to be set or cleared together.
    EXPECT_EQ(members[i].groupName, expected[i].second ? std::optional("name of " + *expected[i].second)
                                                       : std::nullopt);
  }
}

TEST(TeamRoster, IsolatingTradersTouchesOnlyOtherGroupsOfTheSameKind) {
  // The new group holds t1 and t3. Each of them must leave the trader lists of m1 and m2, the
  // other mentorship groups, while t2 and t4 stay where they are. The same t1 is also a mentor in
  // m1 and a trader in an access group, and neither entry may change.
  std::vector<TeamGroup> groups = {group("m1", M, {"t1", "t2", "t3"}, {"t1"}), group("a1", A, {"t1"}),
                                   group("new", M, {"t1", "t3"}), group("m2", M, {"t4", "t3"})};
  isolateTraders(groups, "new");
  EXPECT_EQ(groups[0].traderUserIds, (Ids{"t2"}));
  EXPECT_EQ(groups[0].mentorUserIds, (Ids{"t1"})) << "mentor lists stay";
  EXPECT_EQ(groups[1].traderUserIds, (Ids{"t1"})) << "the other kind stays";
  EXPECT_EQ(groups[2].traderUserIds, (Ids{"t1", "t3"}));
  EXPECT_EQ(groups[3].traderUserIds, (Ids{"t4"}));
  const auto before = groups;
  // An id that matches no group leaves the whole list as it was.
  isolateTraders(groups, "missing");
  EXPECT_EQ(groups, before);
}

TEST(TeamRoster, ListAnswersOfTheWrongShapeAreUnreadable) {
  // A missing list reads as empty, but a list of the wrong type, a row that is no object or a bad
  // user_id fails the entire answer; bad rows are not skipped.
  const struct {
    const char* name;
    const char* answer;
    bool readable;
  } cases[] = {
      {"members not a list", R"({"members":{"user_id":"u"}})", false},
      {"a user_id that is null", R"({"members":[{"user_id":null}]})", false},
      {"a user_id that is a number", R"({"members":[{"user_id":1}]})", false},
      {"a group row that is not an object", R"({"groups":[1]})", false},
      {"not an object", R"([])", false},
      {"no lists", R"({})", true},
      {"rows as sent", R"({"members":[{"user_id":"u","group_id":"g9","group_name":"G"}],"groups":[]})", true},
  };
  for (const auto& c : cases) {
    if (!c.readable) {
      EXPECT_THROW(mapList(Json::parse(c.answer)), TeamReadError) << c.name;
      // There is no state to inspect after a throw, so the checks below apply to readable answers
      // only.
      continue;
    }
    const TeamState s = mapList(Json::parse(c.answer));
    EXPECT_TRUE(s.codes.empty()) << c.name;
    if (!s.members.empty()) {
      // The answer has no groups, so recomputing would have cleared g9, as happens to a member in
      // no group.
      EXPECT_EQ(s.members[0].groupId, "g9") << "taken as sent, not recomputed";
    }
  }
}

TEST(TeamRoster, KpisLeaveSuspendedMembersOut) {
  // A fixed instant keeps the 14-day window independent of the clock.
  const TeamTime now = TeamTime(std::chrono::seconds(1'750'000'000));
  std::vector<TeamMember> members = {person("m", TeamRole::mentor, TeamMemberStatus::suspended),
                                     person("e", TeamRole::trader, TeamMemberStatus::expired),
                                     person("a20"), person("a3")};
  // Twenty days lies outside the window and three days inside, so only the second of these two
  // counts as expiring.
  members[2].accessUntil = now + hours(24 * 20);
  members[3].accessUntil = now + hours(24 * 3);
  // The suspended mentor is in none of the counts, which leaves 0 mentors. The expired trader
  // still counts as a trader but not as active: 3 traders, 2 active.
  EXPECT_EQ(computeKpis(members, 14, now), (TeamKpis{.active = 2, .mentors = 0, .traders = 3, .expiring = 1}));
}

TEST(TeamRoster, MemberKindsAndGroupNames) {
  // t is a trader in m1 and a mentor in m2, so membership counts through either list. The kinds
  // form a set and collapse to one entry, while the names keep both groups in list order.
  const std::vector<TeamGroup> groups = {group("m1", M, {"t"}), group("a1", A, {}), group("m2", M, {}, {"t"})};
  EXPECT_EQ(memberKinds(person("t"), groups), (std::set<TeamGroupKind>{M}));
  EXPECT_EQ(memberGroupNames(person("t"), groups), (Ids{"name of m1", "name of m2"}));
  EXPECT_TRUE(memberKinds(person("x"), groups).empty());
}

TEST(TeamRoster, DemoRoster) {
  const TeamTime now = TeamTime(std::chrono::seconds(1'750'000'000));
  // The demo data is built relative to the given time, so the caller decides what now is.
  const TeamState s = seedTeamState(now);
  int mentors = 0, traders = 0;
  // A set ignores repeats, so the comparison below shows that each of the three statuses occurs at
  // least once and no other does.
  std::set<TeamMemberStatus> statuses;
  for (const auto& m : s.members) {
    (m.role == TeamRole::mentor ? mentors : traders)++;
    statuses.insert(m.status);
    EXPECT_TRUE(m.email.ends_with("@example.com")) << m.email;
  }
  EXPECT_EQ(mentors, 4);
  EXPECT_EQ(traders, 19);
  EXPECT_EQ(statuses, (std::set<TeamMemberStatus>{TeamMemberStatus::active, TeamMemberStatus::expired,
                                                  TeamMemberStatus::suspended}));
  // Fixes the member order as well as the address, since it looks at one position.
  EXPECT_EQ(s.members[4].email, "ava.brooks@example.com");
  ASSERT_EQ(s.groups.size(), 3u);
  // Both conditions are joined in one check: the second demo group is disabled and has no access
  // start.
  EXPECT_EQ(s.groups[1].disabled && !s.groups[1].accessStart, true);
  std::set<TeamCodeStatus> codeStatuses;
  for (const auto& c : s.codes) {
    codeStatuses.insert(c.status);
    // The same length as a code of the form PLX-M-ABCDEFGH: 3 + 1 + 1 + 1 + 8 characters.
    EXPECT_EQ(c.code.size(), 14u);
  }
  EXPECT_EQ(s.codes.size(), 6u);
  // Six codes spread over four different statuses, so at least one status repeats.
  EXPECT_EQ(codeStatuses.size(), 4u);
}

}  // namespace
}  // namespace vp::teams
