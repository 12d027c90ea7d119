// The accept-invite and share dialogs against the real server, a mentor and a mentee signed in
// on their own devices: the mentee connects by typing the mentor's code, the relationship
// reaches the mentor through the channel, and what the share dialogs share is exactly what the
// mentor's next snapshot holds. A share cut by a server stop says so in the dialog, leaves the
// sheet unshared on the mentee's device, and the next share completes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <random>

#include "data/database/tables/sheets.h"
#include "data/database/tables/table_templates.h"
#include "data/database/tables/trade_stats_data.h"
#include "data/database/tables/trades.h"
#include "domain/utils/log.h"
#include "presentation/screens/mentoring/accept_invite_dialog.h"
#include "presentation/screens/mentoring/share_dialogs.h"
#include "presentation/theme/app_theme.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/round_checkbox.h"
#include "presentation/widgets/selectable_row.h"
#include "server/sync_test_support.h"
#include "services/cloud/cloud_test_support.h"
#include "services/cloud/realtime_client.h"
#include "services/cloud/mentoring_cloud_side.h"
#include "services/mentor_service.h"
#include "services/platform/timer_clock.h"
#include "state/providers/auth_state_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/mentor_provider.h"
#include "state/providers/mentoring_provider.h"
#include "state/providers/mentoring_realtime_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/realtime_client_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "state/providers/sync_mode_provider.h"
#include "state/providers/sync_provider.h"
#include "support/exception_text.h"

namespace vp::test::sync {
namespace {

namespace fs = std::filesystem;

[[maybe_unused]] const bool kMentoringDialogsGuiApp = [] {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "vp_cloud_client_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) AppTheme::installDark(*new QApplication(argc, argv));
  return true;
}();

class MentoringDialogsCloud : public ::testing::Test {
 protected:
  CloudFixture& fixture = CloudFixture::instance();
  fs::path root;
  CloudSession mentorUser, menteeUser;
  MentoringCloudSide mentor, mentee;
  std::unique_ptr<QWidget> window;
  std::vector<std::string> debugLines;

  void SetUp() override {
    fixture.resetData();
    root = fs::temp_directory_path() / ("vp_mentoring_dialogs_" + std::to_string(std::random_device()()));
    fs::create_directories(root);
    setDebugLogSinkForTesting([this](const std::string& line) { debugLines.push_back(line); });
    mentorUser = fixture.makeUser();
    menteeUser = fixture.makeUser();
    // Signing up makes no profile row: the mentor's card is written whole.
    fixture.sql("insert into public.profiles (id, display_name, mentor_bio, mentor_specialties) values ('" +
                mentorUser.userId + "', 'Dana Coach', 'Futures since 2012.', array['Futures', 'Risk'])");
    mentor.start(mentorUser, root / "mentor", inFullCloud());
    mentee.start(menteeUser, root / "mentee", inFullCloud());
    window = std::make_unique<QWidget>();
    window->resize(900, 700);
    window->show();
  }
  void TearDown() override {
    if (HasFailure())
      for (const auto& l : debugLines) std::fprintf(stderr, "debug: %s\n", l.c_str());
    setDebugLogSinkForTesting({});
    window.reset();
    mentor.stop();
    mentee.stop();
    fs::remove_all(root);
  }
  void flush() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  static MentoringSideSetup inFullCloud(bool withService = true) {
    return {.offerService = withService,
            .extra = {state::effectiveStorageModeProvider.overrideWithValue(state::StorageMode::fullCloud)}};
  }
  std::string mentorCode() {
    const HttpReply code = mentorInvite(mentorUser, {{"action", "create-code"}, {"label", nullptr}, {"maxUses", nullptr}});
    EXPECT_EQ(code.status, 200) << code.body.toStdString();
    return code.json().value("code", std::string());
  }
  AcceptInviteDialog* openAccept(MentoringCloudSide& side) {
    showAcceptInviteDialog(window.get(), *side.c);
    flush();
    return window->findChild<AcceptInviteDialog*>();
  }
  void closeDialogs() {
    for (auto* layer : window->findChildren<QWidget*>(QStringLiteral("vpBlurredDialogLayer"))) delete layer;
    flush();
  }
  Json pull(const std::string& connection) {
    bool done = false;
    Json out;
    mentor.service->pullMenteeData(connection, [&](const Json& response, std::exception_ptr e) {
      EXPECT_EQ(exceptionText(e), "");
      out = response;
      done = true;
    });
    fixture.waitUntil([&] { return done; });
    return out;
  }
  static std::set<std::string> idsOf(const Json& snapshot, const char* list, const char* key) {
    std::set<std::string> out;
    const auto it = snapshot.find(list);
    if (it == snapshot.end() || !it->is_array()) return out;
    for (const auto& row : *it) out.insert(row.value(key, std::string()));
    return out;
  }
};

TEST_F(MentoringDialogsCloud, TheMenteeConnectsByTheMentorsCodeTypedLooselyAndTheMentorHearsOfIt) {
  const std::string code = mentorCode();
  ASSERT_FALSE(code.empty());
  mentor.kept.push_back(mentor.c->listen(state::relationshipRealtimeProvider, [](bool) {}));
  fixture.waitUntil([&] { return mentor.channelsJoined(); });

  auto* dialog = openAccept(mentee);
  ASSERT_NE(dialog, nullptr);
  QTest::keyClick(dialog->codeField(), Qt::Key_Return);
  EXPECT_EQ(dialog->errorLabel()->text(), QStringLiteral("Please enter an invite code"));
  // An unknown code: the server's own words.
  dialog->codeField()->setText(QStringLiteral("ZZZZZZZZ"));
  QTest::keyClick(dialog->codeField(), Qt::Key_Return);
  fixture.waitUntil([&] { return !dialog->busy(); });
  EXPECT_EQ(dialog->errorLabel()->text(), QStringLiteral("Invalid invite code"));
  EXPECT_FALSE(dialog->confirming());

  dialog->codeField()->setText(QStringLiteral("  ") + QString::fromStdString(code).toLower() + QStringLiteral(" "));
  QTest::keyClick(dialog->codeField(), Qt::Key_Return);
  fixture.waitUntil([&] { return dialog->confirming() || (!dialog->busy() && !dialog->errorLabel()->text().isEmpty()); });
  ASSERT_TRUE(dialog->confirming()) << dialog->errorLabel()->text().toStdString();
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("acceptInviteMentorName"))->text(), QStringLiteral("Dana Coach"));
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("acceptInviteSpecialties"))->text(), QStringLiteral("Futures, Risk"));
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("acceptInviteBio"))->text(), QStringLiteral("Futures since 2012."));

  QPointer<AcceptInviteDialog> alive(dialog);
  QTest::mouseClick(dialog->connectButton(), Qt::LeftButton);
  fixture.waitUntil([&] { return alive.isNull() || (!alive->busy() && !alive->errorLabel()->text().isEmpty()); });
  ASSERT_TRUE(alive.isNull()) << alive->errorLabel()->text().toStdString();
  EXPECT_EQ(fixture.sql("select count(*) from public.mentor_relationships where student_id = '" + menteeUser.userId +
                        "' and mentor_id = '" + mentorUser.userId + "' and status = 'active'")
                .at(0),
            "1");
  // The mentor's device learns of it from the relationship channel.
  fixture.waitUntil([&] {
    return mentor.device->count("SELECT COUNT(*) FROM mentor_relationships WHERE student_id = '" + menteeUser.userId +
                                "' AND status = 'active'") == 1;
  });

  // Without a mentor service the lookup says so.
  mentee.stop();
  mentee.start(menteeUser, root / "mentee2", inFullCloud(false));
  dialog = openAccept(mentee);
  ASSERT_NE(dialog, nullptr);
  dialog->codeField()->setText(QString::fromStdString(code));
  QTest::keyClick(dialog->codeField(), Qt::Key_Return);
  EXPECT_EQ(dialog->errorLabel()->text(), QStringLiteral("Not authenticated"));
  closeDialogs();
}

TEST_F(MentoringDialogsCloud, WhatTheDialogsShareIsExactlyWhatTheMentorsNextSnapshotHolds) {
  const HttpReply accepted =
      mentorInvite(menteeUser, {{"action", "accept-invite"}, {"code", mentorCode()}, {"hideDollars", false}});
  ASSERT_EQ(accepted.status, 200) << accepted.body.toStdString();
  const std::string connection = accepted.json().value("relationshipId", std::string());
  ASSERT_FALSE(connection.empty());
  auto& conn = mentee.device->conn();
  conn.run("INSERT INTO mentor_relationships (id, mentor_id, student_id, invite_code, status, share_trades, created_at, "
           "updated_at) VALUES (?, ?, ?, 'CODE', 'active', 0, 0, 0)",
           connection, mentorUser.userId, menteeUser.userId);
  conn.run("INSERT INTO table_templates (id, user_id, name, created_at, updated_at) VALUES "
           "('01JTPLDLG0000000000000001', ?, 'Mine', 0, 0)",
           menteeUser.userId);
  for (const char* id : {"01JSHTDLG0000000000000001", "01JSHTDLG0000000000000002", "01JSHTDLG0000000000000003"})
    conn.run("INSERT INTO sheets (id, user_id, template_id, name, is_default, created_at, updated_at) VALUES "
             "(?, ?, '01JTPLDLG0000000000000001', ?, 0, 1, 1)",
             std::string(id), menteeUser.userId, std::string("Sheet ") + id[24]);
  conn.run("INSERT INTO setups (id, user_id, identifier, name, sort_order, created_at, updated_at) VALUES "
           "('01JSTPDLG0000000000000001', ?, 'ORB', 'Opening range', 0, 1, 1), "
           "('01JSTPDLG0000000000000002', ?, 'FD', 'Fade', 1, 1, 1)",
           menteeUser.userId, menteeUser.userId);
  db::MentorRelationship rel;
  rel.id = connection;
  rel.mentorId = mentorUser.userId;
  rel.menteeId = menteeUser.userId;
  rel.status = "active";

  showShareTableDialog(window.get(), *mentee.c, rel);
  flush();
  auto* tables = window->findChild<ShareTableDialog*>();
  ASSERT_NE(tables, nullptr);
  fixture.waitUntil([&] { return tables->rowFor("01JSHTDLG0000000000000002") != nullptr; });
  QTest::mouseClick(tables->rowFor("01JSHTDLG0000000000000001"), Qt::LeftButton);
  QTest::mouseClick(tables->rowFor("01JSHTDLG0000000000000002"), Qt::LeftButton);
  QPointer<ShareTableDialog> tablesAlive(tables);
  QTest::mouseClick(tables->shareButton(), Qt::LeftButton);
  fixture.waitUntil([&] { return tablesAlive.isNull(); });

  showShareSetupDialog(window.get(), *mentee.c, rel);
  flush();
  auto* setups = window->findChild<ShareSetupDialog*>();
  ASSERT_NE(setups, nullptr);
  fixture.waitUntil([&] { return setups->rowFor("01JSTPDLG0000000000000002") != nullptr; });
  QTest::mouseClick(setups->rowFor("01JSTPDLG0000000000000002"), Qt::LeftButton);
  QPointer<ShareSetupDialog> setupsAlive(setups);
  QTest::mouseClick(setups->shareButton(), Qt::LeftButton);
  fixture.waitUntil([&] { return setupsAlive.isNull(); });

  const std::set<std::string> twoSheets = {"01JSHTDLG0000000000000001", "01JSHTDLG0000000000000002"};
  fixture.waitUntil([&] {
    return fixture.sql("select count(*) from public.shared_trade_sheets where connection_id = '" + connection + "'")
               .at(0) == "2";
  });
  Json snapshot = pull(connection);
  EXPECT_EQ(idsOf(snapshot, "shared_trade_sheets", "sheet_id"), twoSheets);
  EXPECT_EQ(idsOf(snapshot, "sheets", "id"), twoSheets);
  EXPECT_EQ(idsOf(snapshot, "shared_setups", "setup_id"), std::set<std::string>{"01JSTPDLG0000000000000002"});
  EXPECT_EQ(idsOf(snapshot, "setups", "id"), std::set<std::string>{"01JSTPDLG0000000000000002"});

  // "Unshare" takes the sheet out of the next snapshot.
  showShareTableDialog(window.get(), *mentee.c, rel);
  flush();
  tables = window->findChild<ShareTableDialog*>();
  ASSERT_NE(tables, nullptr);
  fixture.waitUntil([&] { return tables->unshareLinkFor("01JSHTDLG0000000000000001") != nullptr; });
  QTest::mouseClick(tables->unshareLinkFor("01JSHTDLG0000000000000001"), Qt::LeftButton);
  fixture.waitUntil([&] {
    return fixture.sql("select count(*) from public.shared_trade_sheets where connection_id = '" + connection + "'")
               .at(0) == "1";
  });
  snapshot = pull(connection);
  EXPECT_EQ(idsOf(snapshot, "shared_trade_sheets", "sheet_id"), std::set<std::string>{"01JSHTDLG0000000000000002"});
  EXPECT_EQ(idsOf(snapshot, "sheets", "id"), std::set<std::string>{"01JSHTDLG0000000000000002"});
  closeDialogs();
}

TEST_F(MentoringDialogsCloud, AShareCutByAServerStopSaysSoLeavesTheSheetUnsharedAndTheNextShareCompletes) {
  const HttpReply accepted =
      mentorInvite(menteeUser, {{"action", "accept-invite"}, {"code", mentorCode()}, {"hideDollars", false}});
  ASSERT_EQ(accepted.status, 200) << accepted.body.toStdString();
  const std::string connection = accepted.json().value("relationshipId", std::string());
  ASSERT_FALSE(connection.empty());
  // The mentee's device talks to a server of its own on the fixture's cluster, one that can
  // be stopped and started again on the same address.
  const quint16 port = freeLocalPort();
  CloudServerProcess server;
  server.start({QStringLiteral("--port"), QString::number(port)});
  mentee.stop();
  MentoringSideSetup own = inFullCloud();
  own.socket = false;
  own.baseUrl = server.baseUrl();
  mentee.start(menteeUser, root / "mentee-own", own);

  constexpr int kTrades = 3000;
  auto& db = *mentee.device->db;
  const std::string u = menteeUser.userId;
  const std::string sheetId = putLargeMenteeJournal(db, u, mentorUser.userId, connection, "CUT", kTrades);
  db::MentorRelationship rel;
  rel.id = connection;
  rel.mentorId = mentorUser.userId;
  rel.menteeId = u;
  rel.status = "active";
  const std::string sharedRows = "SELECT COUNT(*) FROM shared_trade_sheets WHERE connection_id = '" + connection + "'";
  const std::string cloudShares =
      "select count(*) from public.shared_trade_sheets where connection_id = '" + connection + "'";

  showShareTableDialog(window.get(), *mentee.c, rel);
  flush();
  auto* dialog = window->findChild<ShareTableDialog*>();
  ASSERT_NE(dialog, nullptr);
  fixture.waitUntil([&] { return dialog->rowFor(sheetId) != nullptr; });
  QTest::mouseClick(dialog->rowFor(sheetId), Qt::LeftButton);
  QPointer<ShareTableDialog> alive(dialog);
  QTest::mouseClick(dialog->shareButton(), Qt::LeftButton);
  // The server goes once the first of the trades' requests has landed.
  fixture.waitUntil([&] { return alive && dialog->progressText().contains(QStringLiteral(" of 6,000 rows sent")) &&
                                 !dialog->progressText().startsWith(QStringLiteral("Sharing… 0 ")); });
  server.kill();
  fixture.waitUntil([&] { return alive.isNull() || !dialog->saving(); });
  ASSERT_FALSE(alive.isNull()) << "the dialog closed as if the share had gone through";
  // Said in the dialog, which stays open with its selection.
  EXPECT_TRUE(dialog->errorText().startsWith(QStringLiteral("Error: "))) << dialog->errorText().toStdString();
  EXPECT_EQ(dialog->selection(), std::vector<std::string>{sheetId});
  // Nothing here says shared: no share row, no "Unshare", and the relationship does not
  // count every sheet as shared.
  EXPECT_EQ(mentee.device->count(sharedRows), 0);
  EXPECT_EQ(dialog->unshareLinkFor(sheetId), nullptr);
  EXPECT_EQ(mentee.device->count("SELECT share_trades FROM mentor_relationships WHERE id = '" + connection + "'"), 0);
  EXPECT_EQ(fixture.sql(cloudShares).at(0), "0");

  // The server is back: the next "Share" sends the sheet again and completes.
  server.start({QStringLiteral("--port"), QString::number(port)});
  ASSERT_TRUE(dialog->shareButton()->isEnabled());
  QTest::mouseClick(dialog->shareButton(), Qt::LeftButton);
  fixture.waitUntil([&] { return alive.isNull() || (!dialog->saving() && !dialog->errorText().isEmpty()); });
  ASSERT_TRUE(alive.isNull()) << dialog->errorText().toStdString();
  EXPECT_EQ(fixture.sql(cloudShares).at(0), "1");
  EXPECT_EQ(mentee.device->count(sharedRows), 1);
  EXPECT_EQ(std::vector<std::string>{mentee.device->conn()
                                         .queryText("SELECT id FROM shared_trade_sheets WHERE connection_id = ?", connection)
                                         .value_or("")},
            fixture.sql("select id from public.shared_trade_sheets"));
  const Json snapshot = pull(connection);
  EXPECT_EQ(idsOf(snapshot, "shared_trade_sheets", "sheet_id"), std::set<std::string>{sheetId});
  EXPECT_EQ(idsOf(snapshot, "trades", "id").size(), size_t(kTrades));
  closeDialogs();
}

}  // namespace
}  // namespace vp::test::sync
