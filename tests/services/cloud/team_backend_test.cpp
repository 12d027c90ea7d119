// Teams over the real server: the team state's operations as the owner sees them at once
// and after the server's answer, who may read and change what, and the team providers
// across sign-in and sign-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

#include "domain/teams/team_roster.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "server_config.h"
#include "services/cloud/cloud_test_support.h"
#include "state/providers/supabase_config_provider.h"
#include "services/cloud/team_admin_service.h"
#include "state/providers/team_provider.h"

namespace vp::test {
namespace {

using teams::Json;
using teams::TeamGroupKind;
using teams::TeamMemberStatus;
using teams::TeamRole;
using teams::TeamState;

// Loaded, and the value is none.
template <class T>
bool settledToNone(const state::AsyncValue<std::optional<T>>& v) {
  return v.kind == state::AsyncValue<std::optional<T>>::Kind::data && v.value && !v.value->has_value();
}

HttpCall asUser(const CloudSession& who, const QByteArray& method, const std::string& path, const Json& body = {}) {
  HttpCall call;
  call.method = method;
  call.path = QString::fromStdString(path);
  if (!body.is_null()) call.body = QByteArray::fromStdString(body.dump());
  call.headers = {{"Content-Type", "application/json"}};
  call.bearer = who.accessToken;
  return call;
}

// The member says yes to the team's invitation, as the app does for it.
void acceptInvitation(CloudFixture& cloud, const CloudSession& member, const std::string& team) {
  const HttpReply reply = cloud.call(asUser(member, "POST", "/rest/v1/rpc/team_invitation_respond",
                                            {{"p_team_id", team}, {"p_accept", true}}));
  ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
}

class TeamBackendTest : public ::testing::Test {
 protected:
  CloudFixture& cloud = CloudFixture::instance();
  CloudSession owner;
  std::string teamId;
  std::shared_ptr<CuttingRelay> relay;
  std::shared_ptr<backend::CloudClient> client;
  std::unique_ptr<state::ProviderContainer> container;
  std::vector<std::string> debugLines;

  void SetUp() override {
    cloud.resetData();
    setDebugLogSinkForTesting([this](const std::string& line) { debugLines.push_back(line); });
    owner = cloud.makeUser();
    teamId = cloud.makeTeam(owner.userId, "Alpha");
    relay = std::make_shared<CuttingRelay>(portOf(cloud.baseUrl()));
  }
  void TearDown() override {
    if (HasFailure())
      for (const auto& line : debugLines) std::fprintf(stderr, "debug: %s\n", line.c_str());
    container.reset();
    client.reset();
    setDebugLogSinkForTesting({});
  }

  // The app's client through the counting relay, signed in as `who`, and a container over it.
  void signInApp(const CloudSession& who) {
    auto storage = std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>());
    client = makeClient(relay->baseUrl(), storage, false);
    client->initialize();
    ASSERT_TRUE(signIn(*client, who.email, who.password).session);
    container = std::make_unique<state::ProviderContainer>(
        std::vector<state::Override>{state::supabaseClientProvider.overrideWithValue(client)});
  }
  void switchUser(const CloudSession& who) {
    std::optional<backend::CloudReply> out;
    client->signOut(backend::SignOutScope::local, [&](const backend::CloudReply& r) { out = r; });
    cloud.waitUntil([&] { return out.has_value(); });
    ASSERT_TRUE(signIn(*client, who.email, who.password).session);
  }

  HttpReply admin(const CloudSession& who, const Json& body) {
    return cloud.call(asUser(who, "POST", "/functions/v1/team-admin", body));
  }
  // The server's own view of the owner's team.
  TeamState serverView() {
    const HttpReply reply = admin(owner, {{"action", "list"}});
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    return teams::mapList(reply.json());
  }
  state::TeamNotifier& team() { return container->notifier(state::teamProvider); }
  const TeamState& shown() { return container->read(state::teamProvider); }
  // Waits until the state shown is the server's view and shows what `done` looks for (an
  // older refresh may bring back a view from before the last change for a while).
  void settle(const std::function<bool()>& done = {}) {
    cloud.waitUntil([&] {
      const TeamState view = serverView();
      return shown().members == view.members && shown().groups == view.groups && (!done || done());
    });
  }
  bool hasStatus(const std::string& email, TeamMemberStatus status) {
    const auto& ms = shown().members;
    return std::any_of(ms.begin(), ms.end(), [&](const auto& m) { return m.email == email && m.status == status; });
  }
  const teams::TeamMember& byEmail(const std::string& email) {
    const auto& ms = shown().members;
    const auto it = std::find_if(ms.begin(), ms.end(), [&](const auto& m) { return m.email == email; });
    static const teams::TeamMember kMissing;
    EXPECT_NE(it, ms.end()) << email;
    return it == ms.end() ? kMissing : *it;
  }
  const teams::TeamGroup& groupNamed(const std::string& name) {
    const auto& gs = shown().groups;
    const auto it = std::find_if(gs.begin(), gs.end(), [&](const auto& g) { return g.name == name; });
    static const teams::TeamGroup kMissing;
    EXPECT_NE(it, gs.end()) << name;
    return it == gs.end() ? kMissing : *it;
  }
  // Adds people and waits for the server's ids.
  std::vector<std::string> addPeople(const std::vector<std::pair<std::string, TeamRole>>& people) {
    for (const auto& [email, role] : people) team().addByEmail(email, std::nullopt, role);
    // A refresh answered before the adds reached the server shows neither them nor a
    // difference from the server, so wait for the people themselves.
    settle([&] {
      const auto& ms = shown().members;
      return std::all_of(people.begin(), people.end(), [&](const auto& p) {
        return std::any_of(ms.begin(), ms.end(), [&](const auto& m) { return m.email == p.first; });
      });
    });
    std::vector<std::string> ids;
    for (const auto& p : people) ids.push_back(byEmail(p.first).userId);
    return ids;
  }
  template <class T>
  const T& settled(const state::NotifierProvider<T>& p) {
    cloud.waitUntil([&] { return !container->read(p).isLoading(); });
    return container->notifier(p);
  }
};

TEST_F(TeamBackendTest, OperationsChangeTheStateAtOnceAndTheRefreshBringsTheServersView) {
  signInApp(owner);
  (void)team();
  cloud.waitUntil([&] { return relay->countRequests("POST /functions/v1/team-admin") == 1; });
  const auto ids = addPeople({{"t1@example.com", TeamRole::trader},
                              {"t2@example.com", TeamRole::trader},
                              {"m1@example.com", TeamRole::mentor}});
  const std::string t1 = ids[0], t2 = ids[1], m1 = ids[2];

  // A trader stays in at most one group of each kind; the access group is not touched.
  team().createGroup("Morning", "open", TeamGroupKind::mentorship, {t1, t2}, {m1}, std::nullopt, std::nullopt);
  team().createGroup("Course", std::nullopt, TeamGroupKind::access, {t1}, {}, std::nullopt, std::nullopt);
  settle([&] { return shown().groups.size() == 2; });
  team().createGroup("Evening", std::nullopt, TeamGroupKind::mentorship, {t1}, {m1}, std::nullopt, std::nullopt);
  EXPECT_TRUE(groupNamed("Evening").id.starts_with("g_")) << "a local id until the refresh";
  EXPECT_EQ(groupNamed("Morning").traderUserIds, std::vector<std::string>{t2});
  EXPECT_EQ(groupNamed("Course").traderUserIds, std::vector<std::string>{t1});
  settle([&] { return shown().groups.size() == 3; });
  EXPECT_FALSE(groupNamed("Evening").id.starts_with("g_"));
  EXPECT_EQ(groupNamed("Morning").traderUserIds, std::vector<std::string>{t2});
  EXPECT_EQ(groupNamed("Morning").mentorUserIds, std::vector<std::string>{m1}) << "a mentor stays in both";
  EXPECT_EQ(groupNamed("Course").traderUserIds, std::vector<std::string>{t1});
  EXPECT_EQ(byEmail("t1@example.com").groupName, std::optional<std::string>("Evening"));

  // Moving a trader to the access group keeps the mentorship group shown.
  team().moveToGroup(t2, groupNamed("Course").id);
  EXPECT_EQ(byEmail("t2@example.com").groupName, "Morning");
  settle([&] { return groupNamed("Course").traderUserIds.size() == 2; });
  EXPECT_EQ(groupNamed("Course").traderUserIds, (std::vector<std::string>{t1, t2}));

  // A code made is gone after the next change's refresh.
  team().generateCode("Spring", TeamRole::trader, groupNamed("Course").id, std::nullopt, 5);
  const auto bulk = team().bulkGenerateCodes(3, "prefix", TeamRole::mentor, std::nullopt, std::nullopt, std::nullopt);
  ASSERT_EQ(bulk.size(), 3u);
  EXPECT_EQ(bulk[0].label, "prefix 1");
  EXPECT_EQ(shown().codes.front().label, "prefix 3");
  EXPECT_TRUE(shown().codes.front().code.starts_with("PLX-M-"));
  EXPECT_EQ(shown().codes.size(), 4u);
  team().assignMentor(t1, m1);
  EXPECT_EQ(byEmail("t1@example.com").mentorName, byEmail("m1@example.com").displayName);
  settle([&] { return shown().codes.empty() && byEmail("t1@example.com").mentorUserId == m1; });
  EXPECT_EQ(byEmail("t1@example.com").mentorUserId, m1);

  // Deleting an access group with removeMembers suspends everyone in it, whatever the flags say.
  team().deleteGroup(groupNamed("Course").id, true, false, false);
  EXPECT_EQ(byEmail("t1@example.com").status, TeamMemberStatus::suspended);
  EXPECT_EQ(byEmail("t1@example.com").mentorUserId, std::nullopt);
  settle([&] { return shown().groups.size() == 2; });
  EXPECT_EQ(shown().groups.size(), 2u);
  EXPECT_EQ(byEmail("t1@example.com").status, TeamMemberStatus::suspended);
  EXPECT_EQ(byEmail("t2@example.com").status, TeamMemberStatus::suspended);
  EXPECT_EQ(byEmail("m1@example.com").status, TeamMemberStatus::active);
  EXPECT_TRUE(groupNamed("Evening").traderUserIds.empty());
}

TEST_F(TeamBackendTest, AddingExtendingAndSendingTheSameActionTwice) {
  signInApp(owner);
  const auto ids = addPeople({{"gone@example.com", TeamRole::trader}, {"late@example.com", TeamRole::trader}});
  team().removeFromTeam(ids[0]);
  team().removeFromTeam(ids[0]);
  team().endAccessNow(ids[1]);
  settle([&] { return hasStatus("gone@example.com", TeamMemberStatus::suspended) &&
                      hasStatus("late@example.com", TeamMemberStatus::expired); });
  EXPECT_EQ(byEmail("gone@example.com").status, TeamMemberStatus::suspended);
  EXPECT_EQ(byEmail("late@example.com").status, TeamMemberStatus::expired);

  // The same new address twice: one member, both requests sent.
  const int before = relay->countRequests("POST /functions/v1/team-admin");
  const auto first = team().addByEmail("  New.Person@Example.com", "  Nia  ", TeamRole::trader);
  const auto second = team().addByEmail("new.person@example.com", std::nullopt, TeamRole::trader);
  EXPECT_EQ(first.outcome, teams::TeamAddOutcome::provisioned);
  EXPECT_EQ(first.member.displayName, "Nia");
  EXPECT_TRUE(first.member.userId.starts_with("u_"));
  EXPECT_EQ(second.outcome, teams::TeamAddOutcome::alreadyMember);
  EXPECT_EQ(second.member, first.member);
  // A suspended member found by an address in other case is linked and active again.
  const auto linked = team().addByEmail(" GONE@example.com ", std::nullopt, TeamRole::trader);
  EXPECT_EQ(linked.outcome, teams::TeamAddOutcome::linked);
  EXPECT_EQ(linked.member.status, TeamMemberStatus::active);
  settle([&] { return hasStatus("gone@example.com", TeamMemberStatus::active) &&
                      hasStatus("new.person@example.com", TeamMemberStatus::active); });
  EXPECT_GE(relay->countRequests("POST /functions/v1/team-admin"), before + 3);
  EXPECT_EQ(std::count_if(shown().members.begin(), shown().members.end(),
                          [](const auto& m) { return m.email == "new.person@example.com"; }),
            1);
  // The two requests run at once: whichever the server takes first names the new account.
  const std::string named = byEmail("new.person@example.com").displayName;
  EXPECT_TRUE(named == "Nia" || named == "new.person") << named;
  EXPECT_EQ(byEmail("gone@example.com").status, TeamMemberStatus::active);
  EXPECT_EQ(cloud.sql("select count(*) from auth.users where email = 'new.person@example.com' "
                      "and encrypted_password is null").at(0),
            "1")
      << "an unknown address gets an account without a password";

  // Extending: an expired member becomes active, a suspended one stays suspended.
  team().removeFromTeam(ids[0]);
  settle([&] { return hasStatus("gone@example.com", TeamMemberStatus::suspended); });
  const auto until = teams::teamNow() + std::chrono::hours(24 * 30);
  team().extendAccess(ids[1], until);
  team().extendAccess(ids[0], until);
  EXPECT_EQ(byEmail("late@example.com").status, TeamMemberStatus::active);
  EXPECT_EQ(byEmail("gone@example.com").status, TeamMemberStatus::suspended);
  settle([&] { return hasStatus("late@example.com", TeamMemberStatus::active); });
  EXPECT_EQ(byEmail("late@example.com").status, TeamMemberStatus::active);
  EXPECT_EQ(byEmail("gone@example.com").status, TeamMemberStatus::suspended);
  EXPECT_EQ(std::chrono::floor<std::chrono::milliseconds>(*byEmail("late@example.com").accessUntil),
            std::chrono::floor<std::chrono::milliseconds>(until));
}

TEST_F(TeamBackendTest, OnlyTheOwnersOwnTeamCanBeReadOrChanged) {
  const CloudSession stranger = cloud.makeUser();
  const CloudSession other = cloud.makeUser();
  const std::string otherTeam = cloud.makeTeam(other.userId, "Beta");
  const CloudSession member = cloud.makeUser();
  ASSERT_EQ(admin(owner, {{"action", "add-by-email"}, {"email", member.email}, {"role", "trader"}}).status, 200);
  acceptInvitation(cloud, member, teamId);
  const Json created = admin(owner, {{"action", "create-group"}, {"name", "Desk"}, {"description", nullptr},
                                     {"kind", "access"}, {"traderUserIds", Json::array({member.userId})}, {"mentorUserIds", Json::array()},
                                     {"accessStart", nullptr}, {"accessEnd", "2030-01-01T00:00:00.000Z"}})
                           .json();
  const std::string groupId = created.at("groupId");
  const Json otherGroup = admin(other, {{"action", "create-group"}, {"name", "B"}, {"description", nullptr},
                                        {"kind", "mentorship"}, {"traderUserIds", Json::array()},
                                        {"mentorUserIds", Json::array()}, {"accessStart", nullptr}, {"accessEnd", nullptr}})
                              .json();

  // Someone without a team: an error from every action and from the summary.
  const Json actions[] = {
      {{"action", "list"}},
      {{"action", "create-group"}, {"name", "x"}, {"description", nullptr}, {"kind", "access"},
       {"traderUserIds", Json::array()}, {"mentorUserIds", Json::array()}, {"accessStart", nullptr}, {"accessEnd", nullptr}},
      {{"action", "update-group"}, {"groupId", groupId}, {"name", "x"}},
      {{"action", "delete-group"}, {"groupId", groupId}, {"removeMembers", true}, {"removeMentors", true}, {"removeTraders", true}},
      {{"action", "set-group-disabled"}, {"groupId", groupId}, {"disabled", true}},
      {{"action", "add-by-email"}, {"email", "x@example.com"}, {"role", "trader"}},
      {{"action", "remove-from-team"}, {"userId", member.userId}},
      {{"action", "move-to-group"}, {"userId", member.userId}, {"groupId", nullptr}},
      {{"action", "assign-mentor"}, {"userId", member.userId}, {"mentorUserId", nullptr}},
      {{"action", "end-access-now"}, {"userId", member.userId}},
      {{"action", "extend-access"}, {"userId", member.userId}, {"until", "2031-01-01T00:00:00.000Z"}},
  };
  for (const Json& body : actions) {
    const HttpReply reply = admin(stranger, body);
    EXPECT_EQ(reply.status, 403) << body.dump();
    EXPECT_EQ(reply.json(), (Json{{"error", "You do not own a team"}})) << body.dump();
    EXPECT_EQ(admin(member, body).status, 403) << "a member is no owner: " << body.dump();
  }
  const auto summary = [&](const CloudSession& who, const std::string& team) {
    return cloud.call(asUser(who, "POST", "/rest/v1/rpc/team_oversight_summary", {{"p_team_id", team}}));
  };
  EXPECT_EQ(summary(stranger, teamId).status, 403);
  EXPECT_EQ(summary(other, teamId).status, 403);
  EXPECT_EQ(summary(owner, teamId).status, 200);

  // REST on the four tables gives the stranger nothing, the member only its own rows: its
  // roster row and its place in the group.
  for (const char* table : {"teams", "team_members", "team_groups", "team_group_users"}) {
    const std::string path = std::string("/rest/v1/") + table + "?select=*";
    EXPECT_EQ(cloud.call(asUser(stranger, "GET", path)).json(), Json::array()) << table;
    const Json mine = cloud.call(asUser(member, "GET", path)).json();
    if (std::string(table) == "team_members" || std::string(table) == "team_group_users") {
      ASSERT_EQ(mine.size(), 1u) << table;
      EXPECT_EQ(mine[0].at("user_id"), member.userId) << table;
    } else {
      EXPECT_EQ(mine, Json::array()) << table;
    }
    EXPECT_EQ(cloud.call(asUser(owner, "POST", std::string("/rest/v1/") + table, Json::object())).status / 100, 4)
        << "no client writes to " << table;
  }

  // The owner cannot name a user or group of another team.
  const Json foreign[] = {
      {{"action", "remove-from-team"}, {"userId", other.userId}},
      {{"action", "extend-access"}, {"userId", stranger.userId}, {"until", "2031-01-01T00:00:00.000Z"}},
      {{"action", "assign-mentor"}, {"userId", member.userId}, {"mentorUserId", other.userId}},
      {{"action", "update-group"}, {"groupId", groupId}, {"traderUserIds", Json::array({member.userId, stranger.userId})}},
      {{"action", "move-to-group"}, {"userId", member.userId}, {"groupId", otherGroup.at("groupId")}},
      {{"action", "delete-group"}, {"groupId", otherGroup.at("groupId")}, {"removeMembers", false},
       {"removeMentors", false}, {"removeTraders", false}},
      {{"action", "set-group-disabled"}, {"groupId", "g_12345"}, {"disabled", true}},
      {{"action", "remove-from-team"}, {"userId", "not-a-uuid'; drop table public.teams; --"}},
  };
  for (const Json& body : foreign) {
    const HttpReply reply = admin(owner, body);
    EXPECT_TRUE(reply.status == 403 || reply.status == 404) << body.dump() << " " << reply.status;
    EXPECT_TRUE(reply.json().at("error").is_string()) << body.dump();
  }
  EXPECT_EQ(cloud.sql("select count(*) from public.team_groups where team_id = '" + otherTeam + "'").at(0), "1");
  EXPECT_EQ(serverView().groups.at(0).traderUserIds, std::vector<std::string>{member.userId});

  // A member reads its own membership and nothing more.
  const Json self = cloud.call(asUser(member, "POST", "/rest/v1/rpc/team_member_self", Json::object())).json();
  const auto read = teams::TeamMembershipSelf::fromJson(self);
  EXPECT_EQ(read.teamName, "Alpha");
  ASSERT_EQ(read.groups.size(), 1u);
  EXPECT_EQ(read.groups[0].kind, TeamGroupKind::access);
  EXPECT_EQ(teams::teamIsoUtc(*read.effectiveAccessEnd()), "2030-01-01T00:00:00.000Z");
  EXPECT_EQ(cloud.call(asUser(stranger, "POST", "/rest/v1/rpc/team_member_self", Json::object())).body, "null");
}

TEST_F(TeamBackendTest, TheSummaryTotalsTheLiveRowsOfAccessGroupMembers) {
  const CloudSession member = cloud.makeUser();
  const CloudSession outside = cloud.makeUser();
  for (const auto* who : {&member, &outside})
    ASSERT_EQ(admin(owner, {{"action", "add-by-email"}, {"email", who->email}, {"role", "trader"}}).status, 200);
  for (const auto* who : {&member, &outside}) acceptInvitation(cloud, *who, teamId);
  ASSERT_EQ(admin(owner, {{"action", "create-group"}, {"name", "A"}, {"description", nullptr}, {"kind", "access"},
                          {"traderUserIds", Json::array({member.userId})}, {"mentorUserIds", Json::array()},
                          {"accessStart", nullptr}, {"accessEnd", nullptr}})
                .status,
            200);
  const std::string u = "'" + member.userId + "'";
  cloud.sql("insert into public.sheets (id, user_id, template_id, name, default_currency, created_at, updated_at) values"
            " ('S1', " + u + ", 'T', 'US', 'USD', now(), now()), ('S2', " + u + ", 'T', 'EU', 'EUR', now(), now());"
            "insert into public.trades (id, user_id, sheet_id, created_at, updated_at, deleted_at, context) values"
            " ('A', " + u + ", 'S1', now(), now(), null, 'live'), ('B', " + u + ", 'S2', now(), now(), null, 'live'),"
            " ('C', " + u + ", 'S1', now(), now(), now(), 'live'), ('D', " + u + ", 'S1', now(), now(), null, 'backtest');"
            "insert into public.trade_stats_data (trade_id, user_id, sheet_id, pnl_net, r_value) values"
            " ('A', " + u + ", 'S1', 100, 2), ('B', " + u + ", 'S2', -40, -1), ('C', " + u + ", 'S1', 1000, 9),"
            " ('D', " + u + ", 'S1', 1000, 9)");
  signInApp(owner);
  const auto& stats = settled(state::teamOversightSummaryProvider).state().value;
  ASSERT_TRUE(stats);
  ASSERT_EQ(stats->size(), 1u) << "only members of access groups";
  const auto& s = stats->at(member.userId);
  EXPECT_EQ(s.trades, 2);
  EXPECT_DOUBLE_EQ(s.netPnl, 60);
  EXPECT_DOUBLE_EQ(s.totalR, 1);
  EXPECT_EQ(s.netPnlByCurrency, (std::map<std::string, double>{{"EUR", -40}, {"USD", 100}}));
}

// The owner's snapshot of one member: only the owner of the member's team, only for a member
// of one of its access groups who is not suspended, and only the objects that snapshot names.
TEST_F(TeamBackendTest, TheOversightPullAnswersOnlyTheOwnerForAnOverseenMember) {
  const CloudSession member = cloud.makeUser();
  const CloudSession suspended = cloud.makeUser();
  const CloudSession mentorOnly = cloud.makeUser();
  const CloudSession stranger = cloud.makeUser();
  const CloudSession otherOwner = cloud.makeUser();
  const CloudSession otherMember = cloud.makeUser();
  for (const auto* who : {&member, &suspended, &mentorOnly})
    ASSERT_EQ(admin(owner, {{"action", "add-by-email"}, {"email", who->email}, {"role", "trader"}}).status, 200);
  for (const auto* who : {&member, &suspended, &mentorOnly}) acceptInvitation(cloud, *who, teamId);
  ASSERT_EQ(admin(owner, {{"action", "create-group"}, {"name", "A"}, {"description", nullptr}, {"kind", "access"},
                          {"traderUserIds", Json::array({member.userId, suspended.userId})},
                          {"mentorUserIds", Json::array()}, {"accessStart", nullptr}, {"accessEnd", nullptr}})
                .status,
            200);
  ASSERT_EQ(admin(owner, {{"action", "create-group"}, {"name", "M"}, {"description", nullptr}, {"kind", "mentorship"},
                          {"traderUserIds", Json::array({mentorOnly.userId})}, {"mentorUserIds", Json::array()},
                          {"accessStart", nullptr}, {"accessEnd", nullptr}})
                .status,
            200);
  cloud.sql("update public.team_members set status = 'suspended' where user_id = '" + suspended.userId + "'");
  const std::string otherTeam = cloud.makeTeam(otherOwner.userId, "Beta");
  ASSERT_EQ(admin(otherOwner, {{"action", "add-by-email"}, {"email", otherMember.email}, {"role", "trader"}}).status,
            200);
  acceptInvitation(cloud, otherMember, otherTeam);
  ASSERT_EQ(admin(otherOwner, {{"action", "create-group"}, {"name", "B"}, {"description", nullptr}, {"kind", "access"},
                               {"traderUserIds", Json::array({otherMember.userId})}, {"mentorUserIds", Json::array()},
                               {"accessStart", nullptr}, {"accessEnd", nullptr}})
                .status,
            200);

  const std::string u = "'" + member.userId + "'";
  const std::string prefix = "users/" + member.userId + "/";
  cloud.sql("insert into public.sheets (id, user_id, template_id, name, created_at, updated_at, deleted_at) values"
            " ('S1', " + u + ", 'T', 'Live', now(), now(), null), ('S2', " + u + ", 'T', 'Gone', now(), now(), now());"
            "insert into public.trades (id, user_id, sheet_id, created_at, updated_at, deleted_at, context) values"
            " ('A', " + u + ", 'S1', now(), now(), null, 'live'), ('B', " + u + ", 'S1', now(), now(), null, 'backtest'),"
            " ('C', " + u + ", 'S1', now(), now(), now(), 'live'), ('D', " + u + ", 'S2', now(), now(), null, 'live');"
            "insert into public.trade_images (id, trade_id, user_id, storage_path, file_name, created_at) values"
            " ('IA', 'A', " + u + ", '" + prefix + "trades/A/a.png', 'a.png', now()),"
            " ('IB', 'B', " + u + ", '" + prefix + "trades/B/b.png', 'b.png', now());"
            "insert into public.setups (id, user_id, identifier, name, created_at, updated_at) values"
            " ('P1', " + u + ", 'ORB', 'Opening range', now(), now());"
            "insert into public.setup_images (id, setup_id, user_id, storage_path, file_name, created_at) values"
            " ('SI', 'P1', " + u + ", '" + prefix + "setups/P1/s.png', 's.png', now());"
            "insert into public.trade_comments (id, trade_id, author_id, content, created_at, updated_at) values"
            " ('K1', 'A', " + u + ", 'private', now(), now())");
  const std::string objects[] = {prefix + "trades/A/a.png", prefix + "trades/B/b.png", prefix + "setups/P1/s.png",
                                 prefix + "notes/x.png"};
  for (const std::string& key : objects) {
    const QByteArray bytes("png bytes");
    const HttpReply grant = cloud.call(asUser(member, "POST", "/functions/v1/storage-url",
                                              {{"action", "upload"}, {"path", key}, {"contentType", "image/png"},
                                               {"contentLength", bytes.size()}}));
    ASSERT_EQ(grant.status, 200) << grant.body.toStdString();
    const QUrl url(QString::fromStdString(grant.json()["url"].get<std::string>()));
    HttpCall put;
    put.method = "PUT";
    put.path = url.path(QUrl::FullyEncoded) + '?' + url.query(QUrl::FullyEncoded);
    put.body = bytes;
    put.headers = {{"Content-Type", "image/png"}};
    put.withApiKey = false;
    ASSERT_LT(cloud.call(put).status, 300) << key;
  }

  const auto pull = [&](const CloudSession& who, const std::string& team, const std::string& user) {
    return cloud.call(asUser(who, "POST", "/rest/v1/rpc/team_oversight_pull",
                             {{"p_team_id", team}, {"p_member_user_id", user}}));
  };
  const auto ids = [](const Json& rows) {
    std::set<std::string> out;
    for (const Json& row : rows) out.insert(row.at("id").get<std::string>());
    return out;
  };
  const HttpReply answer = pull(owner, teamId, member.userId);
  ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
  const Json snapshot = answer.json();
  EXPECT_EQ(ids(snapshot.at("sheets")), (std::set<std::string>{"S1"}));
  EXPECT_EQ(ids(snapshot.at("trades")), (std::set<std::string>{"A"})) << "live trades of live sheets only";
  EXPECT_EQ(ids(snapshot.at("trade_images")), (std::set<std::string>{"IA"}));
  EXPECT_EQ(ids(snapshot.at("setups")), (std::set<std::string>{"P1"}));
  EXPECT_EQ(ids(snapshot.at("setup_images")), (std::set<std::string>{"SI"}));
  EXPECT_EQ(snapshot.at("trade_comments"), Json::array()) << "the owner reads no conversation";
  for (const char* key : {"trade_fills", "trade_stats_data", "template_columns", "research_studies",
                          "research_entries", "shared_trade_sheets", "shared_setups", "shared_studies"})
    EXPECT_TRUE(snapshot.at(key).is_array()) << key;

  // Everyone else is refused, whatever team and user they name.
  const std::tuple<const CloudSession*, std::string, std::string> refused[] = {
      {&stranger, teamId, member.userId},          {&member, teamId, member.userId},
      {&owner, teamId, suspended.userId},          {&owner, teamId, mentorOnly.userId},
      {&owner, teamId, otherMember.userId},        {&owner, otherTeam, otherMember.userId},
      {&otherOwner, teamId, member.userId},        {&stranger, otherTeam, otherMember.userId},
  };
  for (const auto& [who, team, user] : refused) {
    const HttpReply r = pull(*who, team, user);
    EXPECT_EQ(r.status, 403) << who->email << " " << team << " " << user << ": " << r.body.toStdString();
  }

  // Signed URLs: exactly the images the snapshot names.
  const auto downloadStatus = [&](const CloudSession& who, const std::string& key) {
    const HttpReply r = cloud.call(
        asUser(who, "POST", "/functions/v1/storage-url", {{"action", "download"}, {"path", key}}));
    return r.status == 200 && !r.json().contains("url") ? 404 : r.status;
  };
  EXPECT_EQ(downloadStatus(owner, objects[0]), 200);
  EXPECT_EQ(downloadStatus(owner, objects[2]), 200);
  EXPECT_EQ(downloadStatus(owner, objects[1]), 403) << "an image of a backtest trade is not in the snapshot";
  EXPECT_EQ(downloadStatus(owner, objects[3]), 403) << "an object no row names";
  EXPECT_EQ(downloadStatus(stranger, objects[0]), 403);
  EXPECT_EQ(downloadStatus(otherOwner, objects[2]), 403);
  cloud.sql("update public.team_members set status = 'suspended' where user_id = " + u);
  EXPECT_EQ(downloadStatus(owner, objects[0]), 403) << "suspending the member closes its images";
  EXPECT_EQ(pull(owner, teamId, member.userId).status, 403);
}

TEST_F(TeamBackendTest, ProvidersFollowTheSignedInUser) {
  const CloudSession stranger = cloud.makeUser();
  const CloudSession member = cloud.makeUser();
  ASSERT_EQ(admin(owner, {{"action", "add-by-email"}, {"email", member.email}, {"role", "mentor"}}).status, 200);
  acceptInvitation(cloud, member, teamId);

  signInApp(owner);
  std::vector<state::Subscription> subs;
  int teamBuilds = 0;
  subs.push_back(container->listen(state::teamProvider, [&](const TeamState&) { ++teamBuilds; }));
  subs.push_back(container->listen(state::isTeamProvider, [](bool) {}));
  EXPECT_EQ(settled(state::ownerTeamIdProvider).state().value, std::optional<std::string>(teamId));
  EXPECT_TRUE(container->read(state::isTeamProvider));
  EXPECT_TRUE(settledToNone(settled(state::teamMembershipSelfProvider).state()));
  cloud.waitUntil([&] { return shown().members.size() == 1; });
  EXPECT_EQ(shown().members[0].email, member.email);
  container->notifier(state::teamPeopleFilterProvider).set(teams::TeamPeopleFilter::expired);
  container->notifier(state::teamPeopleTypeProvider).set(teams::TeamTypeFilter::access);
  container->notifier(state::teamPeopleGroupFilterProvider).set({"__ungrouped__"});
  container->notifier(state::teamExpiringBannerDismissedProvider).set(true);

  // Signing into an account without a team: nothing of the owner's roster or filters stays,
  // and no RPC is made for the oversight.
  switchUser(stranger);
  EXPECT_TRUE(shown().members.empty()) << "the owner's roster is not shown to the next account";
  EXPECT_EQ(container->read(state::teamPeopleFilterProvider), teams::TeamPeopleFilter::active);
  EXPECT_EQ(container->read(state::teamPeopleTypeProvider), teams::TeamTypeFilter::all);
  EXPECT_TRUE(container->read(state::teamPeopleGroupFilterProvider).empty());
  EXPECT_FALSE(container->read(state::teamExpiringBannerDismissedProvider));
  EXPECT_TRUE(settledToNone(settled(state::ownerTeamIdProvider).state()));
  EXPECT_FALSE(container->read(state::isTeamProvider));
  const int rpcsBefore = relay->countRequests("POST /rest/v1/rpc/");
  EXPECT_TRUE(settled(state::teamOversightSummaryProvider).state().value->empty());
  EXPECT_TRUE(settledToNone(settled(state::teamOversightPullProvider(member.userId)).state()));
  EXPECT_EQ(relay->countRequests("POST /rest/v1/rpc/team_oversight"), 0);
  EXPECT_EQ(relay->countRequests("POST /rest/v1/rpc/"), rpcsBefore);
  cloud.waitUntil([&] {
    return std::any_of(debugLines.begin(), debugLines.end(), [](const std::string& l) {
      return l == "team _refresh failed (keeping optimistic state): You do not own a team";
    });
  });

  // Into a member's account: its own membership, still no team of its own.
  switchUser(member);
  const auto& self = settled(state::teamMembershipSelfProvider).state().value;
  ASSERT_TRUE(self && *self);
  EXPECT_EQ((*self)->teamName, "Alpha");
  EXPECT_FALSE(container->read(state::isTeamProvider));

  // Back to the owner: everything is read afresh.
  switchUser(owner);
  EXPECT_EQ(settled(state::ownerTeamIdProvider).state().value, std::optional<std::string>(teamId));
  EXPECT_TRUE(container->read(state::isTeamProvider));
  EXPECT_TRUE(settledToNone(settled(state::teamMembershipSelfProvider).state()));
  cloud.waitUntil([&] { return shown().members.size() == 1; });
  EXPECT_GE(teamBuilds, 4);
}

TEST_F(TeamBackendTest, AnExpiredTokenIsRefreshedAndTheCallRepeated) {
  const QString server = cloud.startExtraServer([](cloud::ServerConfig& c) { c.accessTokenLifetimeSeconds = 2; });
  auto storage = std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>());
  auto shortLived = makeClient(server, storage, false);
  shortLived->initialize();
  ASSERT_TRUE(signIn(*shortLived, owner.email, owner.password).session);
  const std::string expired = shortLived->currentSession()->accessToken;
  cloud.waitUntil([&] { return nowSeconds() > shortLived->currentSession()->expiresAt + 1; });
  std::optional<backend::TeamAdminReply> reply;
  backend::TeamAdminService(shortLived).list([&](const backend::TeamAdminReply& r) { reply = r; });
  cloud.waitUntil([&] { return reply.has_value(); });
  EXPECT_FALSE(reply->error) << *reply->error;
  EXPECT_TRUE(reply->data.at("members").is_array());
  EXPECT_NE(shortLived->currentSession()->accessToken, expired);
}

}  // namespace
}  // namespace vp::test
