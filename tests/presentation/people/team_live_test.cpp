// Team screens in running apps follow what the other side did, over the real server and its
// realtime socket: the owner's People and Oversight hear the member's answers, the member's
// app hears invitations, being asked again, groups and removal, and the owner's second app
// hears groups made on the first. The slow read is off unless a test says otherwise: only
// what is heard counts.
#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <algorithm>

#include "domain/teams/team_roster.h"
#include "domain/utils/log.h"
#include "presentation/people/people_test_support.h"
#include "presentation/screens/groups/groups_screen.h"
#include "presentation/screens/oversight/oversight_screen.h"
#include "presentation/screens/people/people_screen.h"
#include "services/cloud/cloud_test_support.h"
#include "services/cloud/realtime_client.h"
#include "state/providers/realtime_client_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "state/providers/team_provider.h"
#include "support/screens_dir.h"

namespace vp::test {
namespace {

using teams::TeamGroupKind;
using teams::TeamRole;

// One signed-in app: its client, its own socket and a container that follows the team.
struct LiveApp {
  std::shared_ptr<backend::CloudClient> client;
  std::shared_ptr<backend::RealtimeClient> realtime;
  std::unique_ptr<state::ProviderContainer> c;
  std::vector<state::Subscription> kept;

  void start(const CloudSession& who, int pollMs = 0, bool socket = true) {
    CloudFixture& cloud = CloudFixture::instance();
    auto storage = std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>());
    client = makeClient(cloud.baseUrl(), storage, false);
    client->initialize();
    ASSERT_TRUE(signIn(*client, who.email, who.password).session);
    if (socket)
      realtime = std::shared_ptr<backend::RealtimeClient>(
          backend::RealtimeClient::forCloud(*client, cloud.publishableKey()).release());
    c = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        state::supabaseClientProvider.overrideWithValue(client),
        state::realtimeClientProvider.overrideWithValue(realtime),
        state::teamLivePollMsProvider.overrideWithValue(pollMs)});
    // As the root widget keeps it for the run.
    kept.push_back(c->listen(state::teamLiveProvider, [](bool) {}));
  }
  void stop() {
    kept.clear();
    c.reset();
    realtime.reset();
    client.reset();
  }
  // Every channel joined, and the owner's channel (which waits for the team's id) open.
  bool listening() const {
    const auto all = realtime->channels();
    return !all.empty() && std::all_of(all.begin(), all.end(), [](const auto& ch) { return ch->joined(); });
  }
  const std::vector<teams::TeamInvitation>& invitations() {
    static const std::vector<teams::TeamInvitation> kNone;
    const auto& v = c->read(state::teamInvitationsProvider);
    return v.value ? *v.value : kNone;
  }
  std::optional<teams::TeamMembershipSelf> membership() {
    const auto& v = c->read(state::teamMembershipSelfProvider);
    return v.value ? *v.value : std::nullopt;
  }
};

class TeamLiveTest : public ::testing::Test {
 protected:
  CloudFixture& cloud = CloudFixture::instance();
  CloudSession owner;
  CloudSession person;
  std::string teamId;
  LiveApp desk;    // the owner's app
  LiveApp laptop;  // the owner's second app
  LiveApp mine;    // the member's app
  std::unique_ptr<QWidget> window;
  QPointer<PeopleScreen> people;
  std::vector<std::string> debugLines;

  void SetUp() override {
    cloud.resetData();
    setDebugLogSinkForTesting([this](const std::string& line) { debugLines.push_back(line); });
    owner = cloud.makeUser();
    person = cloud.makeUser();
    teamId = cloud.makeTeam(owner.userId, "Alpha Desk");
  }
  void TearDown() override {
    if (HasFailure())
      for (const auto& line : debugLines) std::fprintf(stderr, "debug: %s\n", line.c_str());
    delete people.data();
    window.reset();
    peopleSettle();
    for (LiveApp* app : {&desk, &laptop, &mine}) app->stop();
    peopleSettle();
    setDebugLogSinkForTesting({});
  }

  // The owner's app showing People, and the member's app with the hub's reads made.
  void startBoth() {
    desk.start(owner);
    mine.start(person);
    (void)mine.c->read(state::teamInvitationsProvider);
    (void)mine.c->read(state::teamMembershipSelfProvider);
    cloud.waitUntil([&] {
      return desk.c->read(state::isTeamProvider) && desk.listening() && mine.listening() &&
             !mine.c->read(state::teamInvitationsProvider).isLoading() &&
             !mine.c->read(state::teamMembershipSelfProvider).isLoading();
    });
    // The owner's channel opens once the team's id is known.
    cloud.waitUntil([&] { return desk.realtime->channels().size() == 1 && desk.listening(); });
    window = std::make_unique<QWidget>();
    window->resize(1280, 700);
    people = new PeopleScreen(*desk.c, window.get());
    people->setGeometry(window->rect());
    window->show();
    peopleSettle();
  }
  // Waits for what `done` looks for and names it when it never comes.
  void waitFor(const char* what, const std::function<bool()>& done) {
    try {
      cloud.waitUntil(done);
    } catch (const std::runtime_error&) {
      ADD_FAILURE() << "never: " << what;
      throw;
    }
  }
  state::TeamNotifier& team() { return desk.c->notifier(state::teamProvider); }
  // The People row of the person: what its Status cell says, or empty while it is missing.
  QString statusShown() {
    const auto rows = people->table()->sortedRows();
    for (int i = 0; i < int(rows.size()); ++i)
      if (rows[i].member.email == person.email) return people->table()->cellText(i, PeopleScreen::status);
    return {};
  }
  std::string personId() {
    for (const auto& m : desk.c->read(state::teamProvider).members)
      if (m.email == person.email) return m.userId;
    return {};
  }
  // Before the apps run: the owner's and the member's calls straight to the server.
  teams::Json admin(const teams::Json& body) {
    std::map<std::string, std::string> ids;
    return TeamAdminSeed{cloud, owner, ids}.admin(body);
  }
  std::string inviteOnServer(TeamRole role = TeamRole::trader) {
    return admin({{"action", "add-by-email"}, {"email", person.email}, {"name", "Mo Lee"},
                  {"role", role == TeamRole::mentor ? "mentor" : "trader"}})
        .value("userId", std::string());
  }
  void answerOnServer(bool accept) {
    HttpCall call;
    call.method = "POST";
    call.path = "/rest/v1/rpc/team_invitation_respond";
    call.body = QByteArray::fromStdString(teams::Json{{"p_team_id", teamId}, {"p_accept", accept}}.dump());
    call.headers = {{"Content-Type", "application/json"}};
    call.bearer = person.accessToken;
    const HttpReply reply = cloud.call(call);
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
  }
  // The member's answer from their running app, as the invitation card sends it.
  void answer(bool accept) {
    std::optional<std::optional<std::string>> out;
    state::answerTeamInvitation(mine.client, teamId, accept, [&](std::optional<std::string> e) { out = e; });
    cloud.waitUntil([&] { return out.has_value(); });
    ASSERT_EQ(*out, std::nullopt);
    // As the card does after an answer.
    state::rereadTeamMembership(*mine.c);
  }
};

// An invitation made while the member's app runs shows its card there.
TEST_F(TeamLiveTest, AnInvitationShowsItsCardOnTheRunningMembersApp) {
  startBoth();
  ASSERT_TRUE(mine.invitations().empty());
  team().addByEmail(person.email, std::string("Mo Lee"), TeamRole::trader);
  waitFor("the invitation's card on the member's app", [&] { return mine.invitations().size() == 1; });
  EXPECT_EQ(mine.invitations()[0].teamName, "Alpha Desk");
  EXPECT_EQ(mine.invitations()[0].teamId, teamId);
  EXPECT_EQ(statusShown(), "Invited");
}

// The member's no and yes, sent from their own app, show on the owner's People (and the yes
// in Oversight, where the person's access group lists them).
TEST_F(TeamLiveTest, TheMembersAnswersShowOnTheOwnersPeopleAndOversight) {
  const std::string id = inviteOnServer();
  admin({{"action", "create-group"}, {"name", "Cohort"}, {"description", nullptr}, {"kind", "access"},
         {"traderUserIds", {id}}, {"mentorUserIds", teams::Json::array()}, {"accessStart", nullptr},
         {"accessEnd", nullptr}});
  startBoth();
  waitFor("the roster on the owner's app", [&] { return statusShown() == "Invited"; });
  auto* oversight = new OversightScreen(*desk.c, {}, window.get());
  oversight->setGeometry(window->rect());
  oversight->hide();
  peopleSettle();
  EXPECT_EQ(oversight->emptyTitle(), QStringLiteral("No members to oversee yet")) << "not before the yes";

  ASSERT_EQ(mine.invitations().size(), 1u);
  answer(false);
  EXPECT_TRUE(mine.invitations().empty());
  waitFor("Declined on the owner's People", [&] { return statusShown() == "Declined"; });
  peopleSettle();
  people->table()->update();
  window->grab().save(screensDir() + "/people_declined_row.png");

  // Asked again from the owner's app; this time the member says yes.
  team().addByEmail(person.email, std::nullopt, TeamRole::trader);
  waitFor("the card again on the member's app", [&] { return mine.invitations().size() == 1; });
  answer(true);
  waitFor("Active on the owner's People after the yes", [&] { return statusShown() == "Active"; });
  waitFor("the member in Oversight", [&] {
    peopleSettle();
    return oversight->sections().size() == 1 && oversight->sections()[0]->rows().size() == 1;
  });
  QStringList texts;
  for (auto* l : oversight->sections()[0]->rows()[0]->findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.contains("Mo Lee")) << texts.join(" | ").toStdString();
  delete oversight;
}

// Adding a declined member's address again asks again: the member's running app shows a
// new card, and People says "Invited" again.
TEST_F(TeamLiveTest, AskingAgainAfterADeclineShowsANewCard) {
  inviteOnServer();
  answerOnServer(false);
  startBoth();
  waitFor("Declined on the owner's People", [&] { return statusShown() == "Declined"; });
  ASSERT_TRUE(mine.invitations().empty());

  const auto asked = team().addByEmail(person.email, std::nullopt, TeamRole::trader);
  EXPECT_EQ(asked.outcome, teams::TeamAddOutcome::linked);
  EXPECT_EQ(statusShown(), "Invited") << "at once";
  waitFor("the new card on the member's app", [&] { return mine.invitations().size() == 1; });
  EXPECT_EQ(mine.invitations()[0].teamName, "Alpha Desk");
  cloud.waitUntil([&] { return !desk.c->read(state::teamProvider).members.empty(); });
  EXPECT_EQ(statusShown(), "Invited") << "and after the server's answer";
}

// A group made on the owner's first app shows on the second and in the member's own
// membership; one deleted there goes on the second too, though its rows cannot be read.
TEST_F(TeamLiveTest, AGroupMadeOnOneAppShowsOnTheOtherOpenApps) {
  const std::string id = inviteOnServer(TeamRole::mentor);
  answerOnServer(true);
  startBoth();
  laptop.start(owner);
  (void)laptop.c->read(state::teamProvider);
  cloud.waitUntil([&] { return laptop.c->read(state::isTeamProvider) && laptop.listening(); });
  cloud.waitUntil([&] { return laptop.realtime->channels().size() == 1 && laptop.listening(); });
  cloud.waitUntil([&] { return laptop.c->read(state::teamMembersProvider).size() == 1; });
  auto* groups = new GroupsScreen(*laptop.c, window.get());
  groups->hide();
  ASSERT_TRUE(mine.membership().has_value());
  EXPECT_TRUE(mine.membership()->groups.empty());

  team().createGroup("Evening", std::string("late session"), TeamGroupKind::mentorship, {}, {id}, std::nullopt,
                     std::nullopt);
  waitFor("the group on the owner's second app", [&] {
    const auto& gs = laptop.c->read(state::teamGroupsProvider);
    return gs.size() == 1 && gs[0].name == "Evening" && gs[0].mentorUserIds == std::vector<std::string>{id};
  });
  waitFor("the group in the member's own membership", [&] {
    const auto m = mine.membership();
    return m && m->groups.size() == 1 && m->groups[0].name == "Evening";
  });

  const std::string evening = laptop.c->read(state::teamGroupsProvider).at(0).id;
  waitFor("the server's id on the first app", [&] {
    const auto& gs = desk.c->read(state::teamProvider).groups;
    return gs.size() == 1 && gs[0].id == evening;
  });
  team().deleteGroup(evening, false, false, false);
  waitFor("the deleted group gone on the second app", [&] { return laptop.c->read(state::teamGroupsProvider).empty(); });
  delete groups;
}

// A member removed on the owner's app loses the team on their running app at once.
TEST_F(TeamLiveTest, ARemovedMembersScreenDropsTheTeam) {
  const std::string id = inviteOnServer(TeamRole::mentor);
  answerOnServer(true);
  startBoth();
  ASSERT_TRUE(mine.membership().has_value());
  EXPECT_EQ(mine.membership()->teamName, "Alpha Desk");
  cloud.waitUntil([&] { return statusShown() == "Active"; });

  team().removeFromTeam(id);
  waitFor("the team gone from the removed member's screen", [&] { return !mine.membership().has_value(); });
  EXPECT_TRUE(mine.invitations().empty());
}

// What no row of the member's tells them (a group of theirs renamed) arrives with the slow
// read while the app runs.
TEST_F(TeamLiveTest, WhatIsNotHeardArrivesWithTheNextRead) {
  const std::string id = inviteOnServer(TeamRole::mentor);
  answerOnServer(true);
  admin({{"action", "create-group"}, {"name", "Evening"}, {"description", nullptr}, {"kind", "mentorship"},
         {"traderUserIds", teams::Json::array()}, {"mentorUserIds", {id}}, {"accessStart", nullptr},
         {"accessEnd", nullptr}});
  mine.start(person, 300);
  cloud.waitUntil([&] {
    const auto m = mine.membership();
    return m && m->groups.size() == 1 && mine.listening();
  });
  const std::string group = mine.membership()->groups[0].id;
  admin({{"action", "update-group"}, {"groupId", group}, {"name", "Late"}});
  waitFor("the new name on the member's app", [&] {
    const auto m = mine.membership();
    return m && m->groups.size() == 1 && m->groups[0].name == "Late";
  });
}

// Without a socket, showing a team screen again reads the team again.
TEST_F(TeamLiveTest, ShowingATeamScreenAgainReadsTheTeamAgain) {
  laptop.start(owner, 0, false);
  (void)laptop.c->read(state::teamProvider);
  cloud.waitUntil([&] { return laptop.c->read(state::isTeamProvider); });
  window = std::make_unique<QWidget>();
  auto* groups = new GroupsScreen(*laptop.c, window.get());
  window->show();
  peopleSettle();
  ASSERT_TRUE(laptop.c->read(state::teamGroupsProvider).empty());
  admin({{"action", "create-group"}, {"name", "Evening"}, {"description", nullptr}, {"kind", "mentorship"},
         {"traderUserIds", teams::Json::array()}, {"mentorUserIds", teams::Json::array()}, {"accessStart", nullptr},
         {"accessEnd", nullptr}});
  groups->hide();
  groups->show();
  waitFor("the group after the visit", [&] { return laptop.c->read(state::teamGroupsProvider).size() == 1; });
  delete groups;
}

}  // namespace
}  // namespace vp::test
