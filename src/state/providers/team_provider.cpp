#include "state/providers/team_provider.h"

#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>

#include "domain/teams/team_roster.h"
#include "domain/utils/log.h"
#include "domain/utils/unicode.h"
#include "services/cloud/cloud_client.h"
#include "services/cloud/realtime_client.h"
#include "state/providers/auth_state_provider.h"
#include "state/providers/realtime_client_provider.h"
#include "state/providers/supabase_config_provider.h"

namespace vp::state {

namespace {

using teams::Json;
using teams::TeamMemberStatus;

std::string replyError(const backend::CloudReply& reply) {
  if (!reply.error) return {};
  const auto& e = *reply.error;
  return e.code.empty() ? e.message : e.code + ": " + e.message;
}

// The parts of a backend read the async providers share: the client when there is one with
// a session, and a handler that runs only while the notifier that asked is alive.
std::shared_ptr<backend::CloudClient> signedInClient(Ref& ref) {
  (void)ref.watch(authStateProvider);
  (void)ref.watch(sessionUserIdProvider);
  auto client = ref.watch(supabaseClientProvider);
  if (!client || !client->currentSession()) return nullptr;
  return client;
}

// Out of the team: no group or mentor any more; the access end stays.
TeamMember suspended(const TeamMember& m) {
  return m.copyWith({.groupId = std::nullopt,
                     .groupName = std::nullopt,
                     .mentorUserId = std::nullopt,
                     .mentorName = std::nullopt,
                     .status = TeamMemberStatus::suspended});
}

template <class F>
auto whileAlive(const std::shared_ptr<bool>& alive, F f) {
  return [weak = std::weak_ptr<bool>(alive), f = std::move(f)](const auto&... args) {
    if (weak.lock()) f(args...);
  };
}

}  // namespace

// ---- the session's user ----

SessionUserNotifier::SessionUserNotifier(Ref& ref) : Notifier(std::nullopt) {
  auto client = ref.watch(supabaseClientProvider);
  if (!client) return;
  _client = client;
  if (client->currentSession()) setState(client->currentSession()->userId());
  _listener = client->onAuthStateChange([this](const backend::AuthState& s) {
    using backend::AuthChangeEvent;
    if (s.event == AuthChangeEvent::signedOut) {
      setState(std::nullopt);
    } else if (s.session) {
      setState(s.session->userId());
    } else if (s.event == AuthChangeEvent::initialSession) {
      setState(std::nullopt);
    }
  });
}

SessionUserNotifier::~SessionUserNotifier() {
  if (auto c = _client.lock()) c->removeAuthListener(_listener);
}

const NotifierProvider<SessionUserNotifier> sessionUserIdProvider(
    "sessionUserIdProvider", [](Ref& ref) { return std::make_shared<SessionUserNotifier>(ref); });

const Provider<std::shared_ptr<backend::TeamAdminService>> teamAdminServiceProvider(
    "teamAdminServiceProvider", [](Ref& ref) -> std::shared_ptr<backend::TeamAdminService> {
      auto client = ref.watch(supabaseClientProvider);
      if (!client) return nullptr;
      return std::make_shared<backend::TeamAdminService>(client);
    });

// ---- the team state ----

std::string TeamNotifier::localId(const char* prefix) {
  return prefix + std::to_string(QRandomGenerator::system()->generate());
}

std::string TeamNotifier::genDisplayCode(TeamRole role) {
  static constexpr char kSymbols[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string code = role == TeamRole::mentor ? "PLX-M-" : "PLX-T-";
  for (int i = 0; i < 8; ++i) code += kSymbols[QRandomGenerator::system()->bounded(32)];
  return code;
}

TeamNotifier::TeamNotifier(Ref& ref) : _container(&ref.container()) {
  const auto client = ref.read(supabaseClientProvider);
  if (client && client->currentSession()) {
    QTimer::singleShot(0, [weak = std::weak_ptr<bool>(_alive), this] {
      if (weak.lock()) refresh();
    });
  } else {
    setState(teams::seedTeamState(teams::teamNow()));
  }
}

TeamNotifier::~TeamNotifier() = default;

std::shared_ptr<backend::TeamAdminService> TeamNotifier::_svc() const {
  return _container->read(teamAdminServiceProvider);
}

void TeamNotifier::refresh(bool keepCodes) {
  const auto svc = _svc();
  if (!svc) return;
  const uint64_t sequence = ++_refreshesSent;
  // The view read now may lack a change still out; the refresh that change's answer starts
  // brings it.
  const bool changeOut = _mutationsOut > 0;
  const uint64_t changesBefore = _mutationsSent;
  svc->list(whileAlive(_alive, [this, sequence, changeOut, changesBefore, keepCodes](const backend::TeamAdminReply& reply) {
    if (!reply.ok()) {
      debugLogLine("team _refresh failed (keeping optimistic state): " + *reply.error);
      return;
    }
    if (sequence < _newestApplied) {
      debugLogLine("team _refresh answer " + std::to_string(sequence) + " dropped: answer " +
                   std::to_string(_newestApplied) + " is newer");
      return;
    }
    if (changeOut || _mutationsSent != changesBefore) {
      debugLogLine("team _refresh answer " + std::to_string(sequence) +
                   " dropped: a change was out while it was read");
      return;
    }
    try {
      TeamState next = teams::mapList(reply.data);
      if (keepCodes) next.codes = state().codes;
      _newestApplied = sequence;
      // The same view again (most reads while the app merely runs) wakes no screen.
      if (next == state()) return;
      setState(std::move(next));
    } catch (const std::exception& e) {
      debugLogLine(std::string("team _refresh failed (keeping optimistic state): ") + e.what());
    }
  }));
}

void TeamNotifier::_push(
    const std::function<void(backend::TeamAdminService&, backend::TeamAdminService::Done)>& call) {
  const auto svc = _svc();
  if (!svc) return;
  ++_mutationsSent;
  ++_mutationsOut;
  call(*svc, whileAlive(_alive, [this](const backend::TeamAdminReply& reply) {
    --_mutationsOut;
    if (!reply.ok()) debugLogLine("team mutation failed, re-syncing: " + *reply.error);
    refresh();
  }));
}

void TeamNotifier::_updateMember(const std::string& userId, const TeamMember::Change& change) {
  std::vector<TeamMember> members = state().members;
  for (TeamMember& m : members)
    if (m.userId == userId) m = m.copyWith(change);
  setState(state().copyWith({.members = std::move(members)}));
}

void TeamNotifier::_setMembersAndGroups(std::vector<TeamMember> members, std::vector<TeamGroup> groups) {
  teams::recomputeMemberGroups(members, groups);
  setState(state().copyWith({.members = std::move(members), .groups = std::move(groups)}));
}

TeamGroup TeamNotifier::createGroup(std::string name, std::optional<std::string> description,
                                    TeamGroupKind kind, std::vector<std::string> traderUserIds,
                                    std::vector<std::string> mentorUserIds,
                                    std::optional<TeamTime> accessStart,
                                    std::optional<TeamTime> accessEnd) {
  TeamGroup group{localId("g_"), name,          description, kind, traderUserIds, mentorUserIds,
                  accessStart,   accessEnd,     false};
  std::vector<TeamGroup> groups = state().groups;
  groups.push_back(group);
  teams::isolateTraders(groups, group.id);
  _setMembersAndGroups(state().members, std::move(groups));
  _push([=](backend::TeamAdminService& svc, auto done) {
    svc.createGroup(name, description, teams::wireText(kind), traderUserIds, mentorUserIds, accessStart, accessEnd,
                    done);
  });
  return group;
}

void TeamNotifier::updateGroup(std::string groupId, GroupUpdate u) {
  std::vector<TeamGroup> groups = state().groups;
  for (TeamGroup& g : groups) {
    if (g.id != groupId) continue;
    g = g.copyWith({.name = u.name,
                    .description = u.description,
                    .kind = u.kind,
                    .traderUserIds = u.traderUserIds,
                    .mentorUserIds = u.mentorUserIds,
                    .accessStart = u.accessStart,
                    .accessEnd = u.accessEnd});
  }
  teams::isolateTraders(groups, groupId);
  _setMembersAndGroups(state().members, std::move(groups));
  backend::TeamGroupUpdate sent{u.name,          u.description,   std::nullopt, u.traderUserIds,
                                u.mentorUserIds, u.accessStart,   u.accessEnd};
  if (u.kind) sent.kind = teams::wireText(*u.kind);
  _push([=](backend::TeamAdminService& svc, auto done) { svc.updateGroup(groupId, sent, done); });
}

void TeamNotifier::deleteGroup(std::string groupId, bool removeMembers, bool removeMentors,
                               bool removeTraders) {
  const auto& current = state().groups;
  const auto found = std::find_if(current.begin(), current.end(), [&](const TeamGroup& g) { return g.id == groupId; });
  if (found == current.end()) return;
  std::set<std::string> gone;
  if (removeMembers) {
    const bool access = found->kind == TeamGroupKind::access;
    if (access || removeMentors) gone.insert(found->mentorUserIds.begin(), found->mentorUserIds.end());
    if (access || removeTraders) gone.insert(found->traderUserIds.begin(), found->traderUserIds.end());
  }
  std::vector<TeamGroup> groups;
  for (const TeamGroup& g : current)
    if (g.id != groupId) groups.push_back(g);
  std::vector<TeamMember> members = state().members;
  if (!gone.empty()) {
    teams::removeFromGroups(groups, gone);
    for (TeamMember& m : members)
      if (gone.count(m.userId)) m = suspended(m);
  }
  setState(state().copyWith({.members = std::move(members), .groups = std::move(groups)}));
  _push([=](backend::TeamAdminService& svc, auto done) {
    svc.deleteGroup(groupId, removeMembers, removeMentors, removeTraders, done);
  });
}

void TeamNotifier::setGroupDisabled(std::string groupId, bool disabled) {
  std::vector<TeamGroup> groups = state().groups;
  for (TeamGroup& g : groups)
    if (g.id == groupId) g.disabled = disabled;
  setState(state().copyWith({.groups = std::move(groups)}));
  _push([=](backend::TeamAdminService& svc, auto done) { svc.setGroupDisabled(groupId, disabled, done); });
}

TeamAddResult TeamNotifier::addByEmail(std::string email, std::optional<std::string> name,
                                       TeamRole role) {
  const std::string normalised = toLowerUtf8(trimUtf8(email));
  _push([=](backend::TeamAdminService& svc, auto done) {
    svc.addByEmail(normalised, name, teams::wireText(role), done);
  });
  const auto& members = state().members;
  const auto found = std::find_if(members.begin(), members.end(),
                                  [&](const TeamMember& m) { return toLowerUtf8(m.email) == normalised; });
  if (found == members.end()) {
    TeamMember m;
    m.userId = localId("u_");
    const std::string trimmedName = name ? trimUtf8(*name) : std::string();
    m.displayName = !trimmedName.empty() ? trimmedName : normalised.substr(0, normalised.find('@'));
    m.email = normalised;
    m.role = role;
    m.consent = teams::TeamConsent::pending;  // until the person answers
    std::vector<TeamMember> next = members;
    next.push_back(m);
    setState(state().copyWith({.members = std::move(next)}));
    return {teams::TeamAddOutcome::provisioned, m};
  }
  if (found->status == TeamMemberStatus::suspended) {
    // Taken back: asked again.
    const TeamMember::Change change{.status = TeamMemberStatus::active, .consent = teams::TeamConsent::pending};
    const TeamMember linked = found->copyWith(change);
    _updateMember(linked.userId, change);
    return {teams::TeamAddOutcome::linked, linked};
  }
  if (found->consent == teams::TeamConsent::declined) {
    // Sent again after a decline: asked again.
    const TeamMember::Change change{.consent = teams::TeamConsent::pending};
    const TeamMember asked = found->copyWith(change);
    _updateMember(asked.userId, change);
    return {teams::TeamAddOutcome::linked, asked};
  }
  return {teams::TeamAddOutcome::alreadyMember, *found};
}

void TeamNotifier::removeFromTeam(std::string userId) {
  std::vector<TeamGroup> groups = state().groups;
  teams::removeFromGroups(groups, {userId});
  std::vector<TeamMember> members = state().members;
  for (TeamMember& m : members)
    if (m.userId == userId) m = suspended(m);
  setState(state().copyWith({.members = std::move(members), .groups = std::move(groups)}));
  _push([=](backend::TeamAdminService& svc, auto done) { svc.removeFromTeam(userId, done); });
}

void TeamNotifier::moveToGroup(std::string userId, std::optional<std::string> groupId) {
  const auto& members = state().members;
  const auto member = std::find_if(members.begin(), members.end(), [&](const TeamMember& m) { return m.userId == userId; });
  if (member == members.end()) return;
  const bool trader = member->role == TeamRole::trader;
  std::optional<TeamGroupKind> targetKind;
  for (const TeamGroup& g : state().groups)
    if (groupId && g.id == *groupId) targetKind = g.kind;
  const auto without = [&](std::vector<std::string>& ids) { ids.erase(std::remove(ids.begin(), ids.end(), userId), ids.end()); };
  std::vector<TeamGroup> groups = state().groups;
  for (TeamGroup& g : groups) {
    if (!groupId) {
      without(g.traderUserIds);
      without(g.mentorUserIds);
    } else if (g.id == *groupId) {
      auto& ids = trader ? g.traderUserIds : g.mentorUserIds;
      if (std::find(ids.begin(), ids.end(), userId) == ids.end()) ids.push_back(userId);
    } else if (trader && targetKind && g.kind == *targetKind) {
      without(g.traderUserIds);
    }
  }
  _setMembersAndGroups(members, std::move(groups));
  _push([=](backend::TeamAdminService& svc, auto done) { svc.moveToGroup(userId, groupId, done); });
}

void TeamNotifier::assignMentor(std::string userId, std::optional<std::string> mentorUserId) {
  std::optional<std::string> mentorName;
  if (mentorUserId) {
    for (const TeamMember& m : state().members)
      if (m.userId == *mentorUserId) {
        mentorName = m.displayName;
        break;
      }
  }
  _updateMember(userId, {.mentorUserId = teams::FieldChange<std::string>::of(mentorUserId),
                         .mentorName = teams::FieldChange<std::string>::of(mentorName)});
  _push([=](backend::TeamAdminService& svc, auto done) { svc.assignMentor(userId, mentorUserId, done); });
}

void TeamNotifier::endAccessNow(std::string userId) {
  _updateMember(userId, {.accessUntil = teams::teamNow(), .status = TeamMemberStatus::expired});
  _push([=](backend::TeamAdminService& svc, auto done) { svc.endAccessNow(userId, done); });
}

void TeamNotifier::extendAccess(std::string userId, TeamTime until) {
  std::vector<TeamMember> members = state().members;
  for (TeamMember& m : members) {
    if (m.userId != userId) continue;
    m = m.copyWith({.accessUntil = until,
                    .status = m.status == TeamMemberStatus::expired ? std::optional(TeamMemberStatus::active)
                                                                    : std::nullopt});
  }
  setState(state().copyWith({.members = std::move(members)}));
  _push([=](backend::TeamAdminService& svc, auto done) { svc.extendAccess(userId, until, done); });
}

TeamAccessCode TeamNotifier::generateCode(std::string label, TeamRole role,
                                          std::optional<std::string> groupId,
                                          std::optional<TeamTime> expiresAt,
                                          std::optional<int> maxUses) {
  std::optional<std::string> groupName;
  if (groupId) {
    for (const TeamGroup& g : state().groups)
      if (g.id == *groupId) {
        groupName = g.name;
        break;
      }
  }
  TeamAccessCode code{localId("c_"), label,   role, expiresAt, maxUses, 0, groupId, groupName,
                      teams::TeamCodeStatus::active, genDisplayCode(role)};
  std::vector<TeamAccessCode> codes = state().codes;
  codes.insert(codes.begin(), code);
  setState(state().copyWith({.codes = std::move(codes)}));
  return code;
}

std::vector<TeamAccessCode> TeamNotifier::bulkGenerateCodes(int count, std::string prefix, TeamRole role,
                                                            std::optional<std::string> groupId,
                                                            std::optional<TeamTime> expiresAt,
                                                            std::optional<int> maxUses) {
  std::vector<TeamAccessCode> made;
  for (int i = 1; i <= count; ++i)
    made.push_back(generateCode(prefix + " " + std::to_string(i), role, groupId, expiresAt, maxUses));
  return made;
}

void TeamNotifier::revokeCode(std::string codeId) {
  std::vector<TeamAccessCode> codes = state().codes;
  for (TeamAccessCode& c : codes)
    if (c.id == codeId) c = c.copyWith();
  setState(state().copyWith({.codes = std::move(codes)}));
}

const NotifierProvider<TeamNotifier> teamProvider("teamProvider", [](Ref& ref) {
  // Built again for each signed-in user: nothing of one account's roster stays for the next.
  (void)ref.watch(sessionUserIdProvider);
  return std::make_shared<TeamNotifier>(ref);
});
const Provider<std::vector<TeamMember>> teamMembersProvider(
    "teamMembersProvider", [](Ref& ref) { return ref.watch(teamProvider).members; });
const Provider<std::vector<TeamGroup>> teamGroupsProvider(
    "teamGroupsProvider", [](Ref& ref) { return ref.watch(teamProvider).groups; });
const Provider<std::vector<TeamAccessCode>> teamCodesProvider(
    "teamCodesProvider", [](Ref& ref) { return ref.watch(teamProvider).codes; });
const Provider<int> teamExpiringThresholdProvider("teamExpiringThresholdProvider", [](Ref&) { return 14; });
const Provider<teams::TeamKpis> teamKpiProvider("teamKpiProvider", [](Ref& ref) {
  return teams::computeKpis(ref.watch(teamMembersProvider), ref.watch(teamExpiringThresholdProvider),
                            teams::teamNow());
});

namespace {
template <class T>
std::shared_ptr<ValueNotifier<T>> perUser(Ref& ref, T initial) {
  (void)ref.watch(sessionUserIdProvider);
  return std::make_shared<ValueNotifier<T>>(std::move(initial));
}
}  // namespace

const NotifierProvider<ValueNotifier<teams::TeamPeopleFilter>> teamPeopleFilterProvider(
    "teamPeopleFilterProvider", [](Ref& ref) { return perUser(ref, teams::TeamPeopleFilter::active); });
const NotifierProvider<ValueNotifier<teams::TeamTypeFilter>> teamPeopleTypeProvider(
    "teamPeopleTypeProvider", [](Ref& ref) { return perUser(ref, teams::TeamTypeFilter::all); });
const NotifierProvider<ValueNotifier<std::set<std::string>>> teamPeopleGroupFilterProvider(
    "teamPeopleGroupFilterProvider", [](Ref& ref) { return perUser(ref, std::set<std::string>{}); });
const NotifierProvider<ValueNotifier<bool>> teamExpiringBannerDismissedProvider(
    "teamExpiringBannerDismissedProvider", [](Ref& ref) { return perUser(ref, false); });

// ---- asynchronous reads ----

std::map<std::string, teams::TeamOversightStat> readOversightSummary(const Json& rows) {
  std::map<std::string, teams::TeamOversightStat> out;
  if (!rows.is_array()) return out;
  for (const Json& row : rows) {
    if (!row.is_object()) continue;
    const auto id = row.find("user_id");
    if (id == row.end() || id->is_null()) continue;
    if (!id->is_string()) throw teams::TeamReadError("\"user_id\" is not text");
    out[id->get<std::string>()] = teams::TeamOversightStat::fromJson(row);
  }
  return out;
}

namespace {
// A notifier's token of life for the answers of its calls.
std::shared_ptr<bool> lifeOf(Ref& ref) {
  auto alive = std::make_shared<bool>(true);
  ref.onDispose([alive] { *alive = false; });
  return alive;
}
template <class F>
auto untilDisposed(const std::shared_ptr<bool>& alive, F f) {
  return [alive, f = std::move(f)](const backend::CloudReply& reply) {
    if (*alive) f(reply);
  };
}
}  // namespace

OwnerTeamIdNotifier::OwnerTeamIdNotifier(Ref& ref) {
  const auto client = signedInClient(ref);
  if (!client) {
    setData(std::nullopt);
    return;
  }
  const std::string userId = client->currentSession()->userId();
  if (userId.empty()) {
    setData(std::nullopt);
    return;
  }
  backend::RestQuery query("teams");
  query.select("id").eq("owner_id", userId).limit(1);
  client->select(query, untilDisposed(lifeOf(ref), [this](const backend::CloudReply& reply) {
    if (!reply.ok() || !reply.body.is_array()) {
      debugLogLine("ownerTeamId failed: " + (reply.ok() ? std::string("the answer is not a list") : replyError(reply)));
      setData(std::nullopt);
      return;
    }
    if (reply.body.empty()) {
      setData(std::nullopt);
      return;
    }
    const Json& id = reply.body.front().is_object() ? reply.body.front().value("id", Json()) : Json();
    if (!id.is_string()) {
      debugLogLine("ownerTeamId failed: \"id\" is not text");
      setData(std::nullopt);
      return;
    }
    setData(id.get<std::string>());
  }));
}

namespace {
// The owned team's id once known: none while it loads (and then `loading` is set).
std::optional<std::string> ownedTeam(Ref& ref, bool& loading) {
  const auto& owned = ref.watch(ownerTeamIdProvider);
  loading = owned.isLoading();
  return owned.value ? *owned.value : std::nullopt;
}
}  // namespace

TeamOversightSummaryNotifier::TeamOversightSummaryNotifier(Ref& ref) {
  const auto client = signedInClient(ref);
  bool loading = false;
  const auto team = ownedTeam(ref, loading);
  if (loading && client) return;
  if (!client || !team) {
    setData({});
    return;
  }
  client->rpc("team_oversight_summary", Json{{"p_team_id", *team}},
              untilDisposed(lifeOf(ref), [this](const backend::CloudReply& reply) {
                if (!reply.ok()) {
                  debugLogLine("team_oversight_summary failed: " + replyError(reply));
                  setData({});
                  return;
                }
                try {
                  setData(readOversightSummary(reply.body));
                } catch (const std::exception& e) {
                  debugLogLine(std::string("team_oversight_summary failed: ") + e.what());
                  setData({});
                }
              }));
}

TeamOversightPullNotifier::TeamOversightPullNotifier(Ref& ref, const std::string& memberUserId) {
  const auto client = signedInClient(ref);
  bool loading = false;
  const auto team = ownedTeam(ref, loading);
  if (loading && client) return;
  if (!client || !team) {
    setData(std::nullopt);
    return;
  }
  client->rpc("team_oversight_pull", Json{{"p_team_id", *team}, {"p_member_user_id", memberUserId}},
              untilDisposed(lifeOf(ref), [this](const backend::CloudReply& reply) {
                if (!reply.ok()) {
                  debugLogLine("team_oversight_pull failed: " + replyError(reply));
                  setData(std::nullopt);
                  return;
                }
                setData(reply.body.is_object() ? std::optional<Json>(reply.body) : std::nullopt);
              }));
}

TeamMembershipSelfNotifier::TeamMembershipSelfNotifier(Ref& ref) {
  const auto client = signedInClient(ref);
  if (!client) {
    setData(std::nullopt);
    return;
  }
  _client = client;
  ref.onDispose([alive = _alive] { *alive = false; });
  _read();
}

void TeamMembershipSelfNotifier::reload() {
  if (!_client.lock()) return;
  _read();
}

void TeamMembershipSelfNotifier::_read() {
  const auto client = _client.lock();
  if (!client) return;
  const uint64_t sequence = ++_sent;
  client->rpc("team_member_self", Json::object(),
              [alive = _alive, this, sequence](const backend::CloudReply& reply) {
                // An answer older than one already shown says nothing new.
                if (!*alive || sequence < _applied) return;
                _applied = sequence;
                std::optional<teams::TeamMembershipSelf> next;
                if (!reply.ok()) {
                  debugLogLine("team_member_self failed: " + replyError(reply));
                  // A failed read again keeps what is shown: a blip of the server is no removal.
                  if (sequence > 1 && state().hasValue()) return;
                } else if (reply.body.is_object()) {
                  try {
                    next = teams::TeamMembershipSelf::fromJson(reply.body);
                  } catch (const std::exception& e) {
                    debugLogLine(std::string("team_member_self failed: ") + e.what());
                  }
                }
                if (state().kind == AsyncValue<std::optional<teams::TeamMembershipSelf>>::Kind::data && *state().value == next)
                  return;
                setData(std::move(next));
              });
}

TeamInvitationsNotifier::TeamInvitationsNotifier(Ref& ref) {
  const auto client = signedInClient(ref);
  if (!client) {
    setData({});
    return;
  }
  _client = client;
  ref.onDispose([alive = _alive] { *alive = false; });
  _read();
}

void TeamInvitationsNotifier::reload() {
  if (!_client.lock()) return;
  _read();
}

void TeamInvitationsNotifier::_read() {
  const auto client = _client.lock();
  if (!client) return;
  const uint64_t sequence = ++_sent;
  client->rpc("team_invitations_self", Json::object(),
              [alive = _alive, this, sequence](const backend::CloudReply& reply) {
                if (!*alive || sequence < _applied) return;
                _applied = sequence;
                std::vector<teams::TeamInvitation> out;
                if (!reply.ok()) {
                  debugLogLine("team_invitations_self failed: " + replyError(reply));
                  if (sequence > 1 && state().hasValue()) return;
                } else if (reply.body.is_array()) {
                  try {
                    for (const Json& row : reply.body) out.push_back(teams::TeamInvitation::fromJson(row));
                  } catch (const std::exception& e) {
                    debugLogLine(std::string("team_invitations_self failed: ") + e.what());
                    out.clear();
                  }
                }
                if (state().kind == AsyncValue<std::vector<teams::TeamInvitation>>::Kind::data && *state().value == out) return;
                setData(std::move(out));
              });
}

const NotifierProvider<TeamInvitationsNotifier> teamInvitationsProvider(
    "teamInvitationsProvider", [](Ref& ref) { return std::make_shared<TeamInvitationsNotifier>(ref); });

void answerTeamInvitation(const std::shared_ptr<backend::CloudClient>& client, const std::string& teamId,
                          bool accept, std::function<void(std::optional<std::string>)> done) {
  if (!client) {
    if (done) done(std::string("Not signed in"));
    return;
  }
  client->rpc("team_invitation_respond", Json{{"p_team_id", teamId}, {"p_accept", accept}},
              [done](const backend::CloudReply& reply) {
                if (done) done(reply.ok() ? std::nullopt : std::optional<std::string>(replyError(reply)));
              });
}

void rereadTeamMembership(ProviderContainer& container) {
  container.invalidate(teamInvitationsProvider);
  container.invalidate(teamMembershipSelfProvider);
}

const NotifierProvider<OwnerTeamIdNotifier> ownerTeamIdProvider(
    "ownerTeamIdProvider", [](Ref& ref) { return std::make_shared<OwnerTeamIdNotifier>(ref); });
const NotifierProvider<TeamOversightSummaryNotifier> teamOversightSummaryProvider(
    "teamOversightSummaryProvider", [](Ref& ref) { return std::make_shared<TeamOversightSummaryNotifier>(ref); });
const NotifierFamily<TeamOversightPullNotifier, std::string> teamOversightPullProvider(
    "teamOversightPullProvider",
    [](Ref& ref, const std::string& id) { return std::make_shared<TeamOversightPullNotifier>(ref, id); });
const NotifierProvider<TeamMembershipSelfNotifier> teamMembershipSelfProvider(
    "teamMembershipSelfProvider", [](Ref& ref) { return std::make_shared<TeamMembershipSelfNotifier>(ref); });

const Provider<bool> isTeamProvider("isTeamProvider", [](Ref& ref) {
  const auto& owned = ref.watch(ownerTeamIdProvider);
  return owned.kind == AsyncValue<std::optional<std::string>>::Kind::data && owned.value && owned.value->has_value();
});

// ---- following what others change ----

void refreshTeamLive(ProviderContainer& container) {
  if (container.read(isTeamProvider)) container.notifier(teamProvider).refresh(true);
  container.notifier(teamInvitationsProvider).reload();
  container.notifier(teamMembershipSelfProvider).reload();
}

// The timers of one signed-in run: a burst of changes heard (one action writes several rows)
// reads once, shortly after the last of them.
class TeamLiveRunner : public QObject {
 public:
  TeamLiveRunner(ProviderContainer& container, int pollMs) : _container(container) {
    _heard.setSingleShot(true);
    _heard.setInterval(kHeardSettleMs);
    QObject::connect(&_heard, &QTimer::timeout, this, [this] {
      // The figures of people who joined or left the oversight come with the roster.
      if (_container.read(isTeamProvider)) _container.invalidate(teamOversightSummaryProvider);
      refreshTeamLive(_container);
    });
    if (pollMs > 0) {
      _poll.setInterval(pollMs);
      QObject::connect(&_poll, &QTimer::timeout, this, [this] { refreshTeamLive(_container); });
      _poll.start();
    }
    if (qGuiApp)
      QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive) refreshTeamLive(_container);
      });
  }
  void heard() { _heard.start(); }

 private:
  static constexpr int kHeardSettleMs = 250;
  ProviderContainer& _container;  // not owned; outlives the runner
  QTimer _heard;
  QTimer _poll;
};

const Provider<int> teamLivePollMsProvider("teamLivePollMsProvider", [](Ref&) { return 30000; });

const Provider<bool> teamLiveProvider("teamLiveProvider", [](Ref& ref) {
  const auto user = ref.watch(sessionUserIdProvider);
  if (!user || user->empty()) return false;
  if (!ref.watch(supabaseClientProvider)) return false;
  const bool owner = ref.watch(isTeamProvider);
  auto runner = std::make_shared<TeamLiveRunner>(ref.container(), ref.watch(teamLivePollMsProvider));
  std::shared_ptr<backend::RealtimeChannel> channel;
  const auto& realtime = ref.watch(realtimeClientProvider);
  if (realtime) {
    channel = realtime->channel("team_" + *user);
    const std::weak_ptr<TeamLiveRunner> weak = runner;
    const auto heard = [weak](const backend::RealtimeChange&) {
      if (const auto r = weak.lock()) r->heard();
    };
    // The member's own rows: an invitation, a removal, being asked again, the groups.
    channel->onPostgresChanges({"*", "public", "team_members", "user_id=eq." + *user}, heard);
    channel->onPostgresChanges({"*", "public", "team_group_users", "user_id=eq." + *user}, heard);
    // The owner's team row, stamped by every change of the roster and the groups.
    if (owner) channel->onPostgresChanges({"UPDATE", "public", "teams", "owner_id=eq." + *user}, heard);
    // Changes made while the socket was down are never announced: each rejoin reads again.
    channel->subscribe([weak](backend::ChannelStatus status, const std::string&) {
      if (status != backend::ChannelStatus::resubscribed) return;
      if (const auto r = weak.lock()) r->heard();
    });
  }
  std::weak_ptr<backend::RealtimeClient> weakRealtime = realtime;
  ref.onDispose([runner, weakRealtime, channel]() mutable {
    if (const auto r = weakRealtime.lock(); r && channel) r->removeChannel(channel);
    runner.reset();
  });
  return true;
});

}  // namespace vp::state
