// The mentoring hub and the invite list against the real server, a mentor and a mentee
// signed in on two devices: the pull fills the mentee's counts, the leaderboard comes from
// mentor-stats, and disconnect, reconnect, accept, reject and delete travel both ways. The
// relationship channel is stood in for by feeding the server's rows to its handler.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <random>

#include "data/database/app_database.h"
#include "data/database/table.h"
#include "presentation/screens/mentoring/invite_management_screen.h"
#include "presentation/screens/mentoring/mentoring_screen.h"
#include "presentation/screens/mentoring/widgets/mentor_dashboard_sections.h"
#include "presentation/widgets/elided_label.h"
#include "presentation/widgets/primary_button.h"
#include "server/sync_test_support.h"
#include "services/cloud/realtime_client.h"
#include "services/cloud/mentoring_cloud_side.h"
#include "services/mentor_service.h"
#include "state/providers/auth_state_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/mentor_prompt_provider.h"
#include "state/providers/mentor_provider.h"
#include "state/providers/mentoring_realtime_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "state/providers/sync_mode_provider.h"

namespace vp::test::sync {
namespace {

namespace fs = std::filesystem;
using state::AsyncValue;
using state::AuthStatus;

const state::NotifierProvider<state::ValueNotifier<AsyncValue<AuthStatus>>> hubCloudAuth(
    "hubCloudAuth", [](state::Ref&) {
      return std::make_shared<state::ValueNotifier<AsyncValue<AuthStatus>>>(
          AsyncValue<AuthStatus>::data(AuthStatus::authenticated));
    });

// One signed-in side and the locations its pages pushed. The test feeds the server's rows
// to the relationship handler in place of the channel, so the side has no socket.
struct HubCloudSide : MentoringCloudSide {
  std::vector<std::string> locations;

  void start(const CloudSession& u, const fs::path& dir, bool mentor) {
    MentoringCloudSide::start(
        u, dir,
        {.socket = false,
         .extra = {state::authStateProvider.overrideWith([](state::Ref& ref) { return ref.watch(hubCloudAuth); }),
                   state::isMentorProvider.overrideWithValue(mentor)}});
  }
  // The server's relationships of this user, each fed to the relationship handler as the
  // channel would bring it.
  void hearRelationships() {
    HttpCall call = restCall(user, "GET", "/rest/v1/mentor_relationships?select=*", Json());
    const HttpReply reply = cloud().call(call);
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    std::set<std::string> onServer;
    for (const Json& row : reply.json()) {
      backend::RealtimeChange change;
      change.schema = "public";
      change.table = "mentor_relationships";
      change.eventType = "UPDATE";
      change.newRecord = row;
      change.oldRecord = {{"id", row["id"]}};
      state::handleRelationshipChange(*c, user.userId, change);
      onServer.insert(row["id"].get<std::string>());
    }
    std::vector<std::string> gone;
    {
      std::lock_guard lock(device->conn().mutex());
      db::Statement st = device->conn().prepare("SELECT id FROM mentor_relationships");
      while (st.step())
        if (!onServer.count(st.columnText(0))) gone.push_back(st.columnText(0));
    }
    for (const auto& id : gone) {
      backend::RealtimeChange change;
      change.schema = "public";
      change.table = "mentor_relationships";
      change.eventType = "DELETE";
      change.oldRecord = {{"id", id}};
      state::handleRelationshipChange(*c, user.userId, change);
    }
  }
  std::string status(const std::string& id) {
    return device->conn().queryText("SELECT status FROM mentor_relationships WHERE id = '" + id + "'").value_or("");
  }
};

class MentoringHubCloud : public ::testing::Test {
 protected:
  CloudFixture& fixture = CloudFixture::instance();
  fs::path root;
  HubCloudSide mentor, mentee;
  std::string connection;
  QWidget window;

  void SetUp() override {
    fixture.resetData();
    root = fs::temp_directory_path() / ("vp_hub_cloud_" + std::to_string(std::random_device()()));
    fs::create_directories(root);
    SyncLogger::setDirectory(root);
    const CloudSession mentorUser = fixture.makeUser();
    fixture.setRole(mentorUser.email, "mentor");
    const CloudSession menteeUser = fixture.makeUser();
    const HttpReply code = mentorInvite(mentorUser, {{"action", "create-code"}, {"label", nullptr}, {"maxUses", nullptr}});
    ASSERT_EQ(code.status, 200) << code.body.toStdString();
    const HttpReply accepted =
        mentorInvite(menteeUser, {{"action", "accept-invite"}, {"code", code.json()["code"]}, {"hideDollars", false}});
    ASSERT_EQ(accepted.status, 200) << accepted.body.toStdString();
    connection = accepted.json().value("relationshipId", std::string());
    // The mentee's shared sheet: three trades with statistics rows.
    const std::string tpl = "01JTPLHUBCLOUD00000000001", sheet = "01JSHTHUBCLOUD00000000001";
    push(menteeUser, "table_templates", rowOf("table_templates", menteeUser, tpl));
    push(menteeUser, "sheets", rowOf("sheets", menteeUser, sheet, {{"template_id", tpl}}));
    const double rs[] = {2.0, -1.0, 0.5};
    for (int i = 0; i < 3; ++i) {
      const std::string trade = "01JTRDHUBCLOUD0000000000" + std::to_string(i);
      push(menteeUser, "trades", rowOf("trades", menteeUser, trade, {{"sheet_id", sheet}, {"template_id", tpl}}));
      push(menteeUser, "trade_stats_data",
           rowOf("trade_stats_data", menteeUser, "01JSTAHUBCLOUD0000000000" + std::to_string(i),
                 {{"trade_id", trade}, {"r_value", rs[i]}, {"r_value_net", rs[i]}}));
    }
    push(menteeUser, "shared_trade_sheets",
         Json{{"id", "SHUB" + connection}, {"connection_id", connection}, {"sheet_id", sheet}, {"is_shared", true},
              {"created_at", "2025-03-01T00:00:00.000Z"}});
    mentor.start(mentorUser, root / "mentor", true);
    mentee.start(menteeUser, root / "mentee", false);
    mentor.hearRelationships();
    mentee.hearRelationships();
    window.resize(1100, 820);
    window.show();
  }
  void TearDown() override {
    for (auto* child : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
    QApplication::processEvents();
    mentor.stop();
    mentee.stop();
    fs::remove_all(root);
  }
  template <class S>
  S* show(S* screen) {
    screen->setGeometry(window.rect());
    screen->show();
    QApplication::processEvents();
    return screen;
  }
  MentoringScreen* hub(HubCloudSide& side) {
    return show(new MentoringScreen(*side.c, "/mentoring", [&side](const std::string& l) { side.locations.push_back(l); },
                                    &window));
  }
  void confirm() {
    QWidget* dialog = nullptr;
    fixture.waitUntil([&] { return (dialog = window.findChild<QWidget*>(QStringLiteral("teamConfirmDialog"))) != nullptr; });
    QTest::mouseClick(dialog->findChild<PrimaryButton*>(), Qt::LeftButton);
    QTest::qWait(250);
  }
  static int countOf(MentoringScreen* s, const char* name) {
    return int(s->sections()->findChildren<QWidget*>(QString::fromUtf8(name)).size());
  }
  static QStringList counts(MentoringScreen* s) {
    QStringList out;
    for (auto* l : s->sections()->findChildren<QLabel*>(QStringLiteral("countCell"))) out << l->text();
    return out;
  }
};

TEST_F(MentoringHubCloud, BothHubsFollowEveryActionOfEitherSide) {
  // The mentor's hub: counts after the pull; the leaderboard from mentor-stats.
  auto* mentorHub = hub(mentor);
  ASSERT_EQ(countOf(mentorHub, "menteeRow"), 1);
  EXPECT_EQ(counts(mentorHub), (QStringList{"—", "—", "—"}));
  bool refreshed = false;
  mentorHub->refreshAllMenteeData([&] { refreshed = true; });
  fixture.waitUntil([&] { return refreshed; });
  QApplication::processEvents();
  EXPECT_EQ(counts(mentorHub), (QStringList{"3", "—", "—"}));
  auto* board = mentorHub->sections()->findChild<_LeaderboardSection*>();
  fixture.waitUntil([&] {
    board = mentorHub->sections()->findChild<_LeaderboardSection*>();
    return board && board->isShown();
  });
  const auto totals = board->findChildren<QLabel*>(QStringLiteral("leaderboardTotalR"));
  ASSERT_EQ(totals.size(), 1u);
  EXPECT_EQ(totals[0]->text(), "+1.5");
  auto* cohort = mentorHub->sections()->findChild<_CohortOverview*>();
  EXPECT_EQ(cohort->findChild<QLabel*>(QStringLiteral("cohortTrades"))->text(), "3");

  // The mentee's hub shows the mentor in its table.
  auto* menteeHub = hub(mentee);
  EXPECT_EQ(countOf(menteeHub, "personalMentorRow"), 1);
  menteeHub->hide();

  // The mentor disconnects: the row goes on both sides.
  QTest::mouseClick(mentorHub->sections()->findChild<QWidget*>(QStringLiteral("disconnectButton")), Qt::LeftButton);
  confirm();
  // The service drops the row at once; the channel brings back what the server keeps of it.
  fixture.waitUntil([&] { return mentor.status(connection).empty(); });
  mentor.hearRelationships();
  EXPECT_EQ(mentor.status(connection), "disconnected");
  QApplication::processEvents();
  EXPECT_EQ(countOf(mentorHub, "_MentorEmptyState"), 1);
  mentee.hearRelationships();
  QApplication::processEvents();
  EXPECT_EQ(countOf(menteeHub, "personalMentorRow"), 0);
  EXPECT_EQ(countOf(menteeHub, "_TraderDashboard"), 1);
  mentorHub->hide();

  // The mentor's invite list: Disconnected with the date; the reconnect request is listed nowhere.
  auto* invites = show(new InviteManagementScreen(*mentor.c, {}, &window));
  const auto section = [&](const char* title) -> QWidget* {
    for (auto* s : invites->body()->findChildren<QWidget*>(QStringLiteral("_ConnectionsSection")))
      if (s->property("title").toString() == QString::fromUtf8(title)) return s;
    return nullptr;
  };
  QTest::mouseClick(section("Active")->findChild<QWidget*>(QStringLiteral("sectionHeader")), Qt::LeftButton);
  EXPECT_EQ(section("Active")->findChild<QLabel*>(QStringLiteral("sectionEmpty"))->text(),
            "No active mentees yet. Share your invite code above.");
  QTest::mouseClick(section("Disconnected")->findChild<QWidget*>(QStringLiteral("sectionHeader")), Qt::LeftButton);
  auto* row = section("Disconnected")->findChild<QWidget*>(QStringLiteral("_RelationshipRow"));
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->findChild<ElidedLabel*>(QStringLiteral("rowSubtitle"))->fullText().startsWith("Disconnected "));
  QTest::mouseClick(row->findChild<QWidget*>(QStringLiteral("reconnectButton")), Qt::LeftButton);
  fixture.waitUntil([&] { return mentor.device->count("SELECT count(*) FROM mentor_relationships") == 2; });
  QApplication::processEvents();
  EXPECT_EQ(section("Disconnected")->findChildren<QWidget*>(QStringLiteral("_RelationshipRow")).size(), 1u);
  EXPECT_EQ(section("Active")->findChildren<QWidget*>(QStringLiteral("_RelationshipRow")).size(), 0u);
  EXPECT_EQ(section("Pending Requests"), nullptr);

  // The mentee sees the request and accepts it: the relationship is active again.
  mentee.hearRelationships();
  menteeHub->show();
  QApplication::processEvents();
  auto* card = menteeHub->sections()->findChild<QWidget*>(QStringLiteral("_IncomingMentorReconnectCard"));
  ASSERT_NE(card, nullptr);
  QTest::mouseClick(card->findChild<QWidget*>(QStringLiteral("reconnectAccept")), Qt::LeftButton);
  confirm();
  fixture.waitUntil([&] { return countOf(menteeHub, "personalMentorRow") == 1; });
  EXPECT_EQ(countOf(menteeHub, "_IncomingMentorReconnectCard"), 0);
  mentor.hearRelationships();
  QApplication::processEvents();
  ASSERT_EQ(section("Active")->findChildren<QWidget*>(QStringLiteral("_RelationshipRow")).size(), 1u);

  // Disconnect from the list, reconnect, and this time the mentee rejects.
  QTest::mouseClick(section("Active")->findChild<QWidget*>(QStringLiteral("_DisconnectButton")), Qt::LeftButton);
  confirm();
  fixture.waitUntil([&] { return section("Active")->findChildren<QWidget*>(QStringLiteral("_RelationshipRow")).empty(); });
  mentor.hearRelationships();
  QApplication::processEvents();
  QTest::mouseClick(section("Disconnected")->findChild<QWidget*>(QStringLiteral("reconnectButton")), Qt::LeftButton);
  fixture.waitUntil([&] {
    return mentor.device->count("SELECT count(*) FROM mentor_relationships WHERE status = 'pending_mentor_reconnect'") == 1;
  });
  mentee.hearRelationships();
  QApplication::processEvents();
  card = menteeHub->sections()->findChild<QWidget*>(QStringLiteral("_IncomingMentorReconnectCard"));
  ASSERT_NE(card, nullptr);
  QTest::mouseClick(card->findChild<QWidget*>(QStringLiteral("reconnectReject")), Qt::LeftButton);
  confirm();
  fixture.waitUntil([&] { return countOf(menteeHub, "_IncomingMentorReconnectCard") == 0; });
  EXPECT_TRUE(menteeHub->findChildren<QLabel*>(QStringLiteral("vpSnackBar")).isEmpty());

  // "Delete from archive" removes each disconnected row: by now both of the pair's.
  mentor.hearRelationships();
  QApplication::processEvents();
  const auto disconnectedRows = [&] {
    return section("Disconnected")->findChildren<QWidget*>(QStringLiteral("_RelationshipRow")).size();
  };
  ASSERT_EQ(disconnectedRows(), 2u);
  for (size_t left = 2; left > 0; --left) {
    auto* del = section("Disconnected")->findChild<QWidget*>(QStringLiteral("deleteButton"));
    ASSERT_NE(del, nullptr);
    QTest::mouseClick(del, Qt::LeftButton);
    confirm();
    fixture.waitUntil([&] { return disconnectedRows() == qsizetype(left - 1); });
  }
  mentor.hearRelationships();
  QApplication::processEvents();
  EXPECT_EQ(disconnectedRows(), 0u);
  EXPECT_EQ(section("Disconnected")->findChild<QLabel*>(QStringLiteral("sectionEmpty"))->text(), "No disconnected sessions.");
}

}  // namespace
}  // namespace vp::test::sync
