// The sheet selector's one-click share against the real server, a mentor and a mentee on
// their own devices: the mentee's server stops while the sheet's trades are on their way, and
// the selector says the share failed, never that it went through; once the server is back,
// the next share says "Sheet shared with mentor" only when the mentor can see the sheet.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>

#include <random>

#include "data/database/tables/sheets.h"
#include "data/database/tables/table_templates.h"
#include "data/database/tables/trade_stats_data.h"
#include "data/database/tables/trades.h"
#include "domain/utils/log.h"
#include "presentation/screens/trades/widgets/sheet_selector.h"
#include "presentation/theme/app_theme.h"
#include "server/sync_test_support.h"
#include "services/cloud/cloud_test_support.h"
#include "services/cloud/mentoring_cloud_side.h"
#include "state/providers/mentoring_provider.h"
#include "state/providers/sync_mode_provider.h"

namespace vp::test::sync {
namespace {

namespace fs = std::filesystem;

[[maybe_unused]] const bool kSheetShareGuiApp = [] {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "vp_cloud_client_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) AppTheme::installDark(*new QApplication(argc, argv));
  return true;
}();

class SheetSelectorShareCloud : public ::testing::Test {
 protected:
  CloudFixture& fixture = CloudFixture::instance();
  fs::path root;
  CloudSession mentorUser, menteeUser;
  MentoringCloudSide mentee;
  std::unique_ptr<QWidget> window;
  QStringList seen;  // every snack bar text shown, in order, each once
  std::vector<std::string> debugLines;

  void SetUp() override {
    fixture.resetData();
    root = fs::temp_directory_path() / ("vp_sheet_share_" + std::to_string(std::random_device()()));
    fs::create_directories(root);
    setDebugLogSinkForTesting([this](const std::string& line) { debugLines.push_back(line); });
    mentorUser = fixture.makeUser();
    menteeUser = fixture.makeUser();
    window = std::make_unique<QWidget>();
    window->resize(900, 700);
    window->show();
  }
  void TearDown() override {
    if (HasFailure())
      for (const auto& l : debugLines) std::fprintf(stderr, "debug: %s\n", l.c_str());
    setDebugLogSinkForTesting({});
    window.reset();
    mentee.stop();
    fs::remove_all(root);
  }
  void noteSnacks() {
    for (auto* bar : window->findChildren<QLabel*>(QStringLiteral("vpSnackBar")))
      if (!seen.contains(bar->text())) seen << bar->text();
  }
  // Turns the event loop, noting snack bars, until `condition` or `ms` have passed.
  bool within(int ms, const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    fixture.waitUntil([&] {
      noteSnacks();
      return condition() || clock.elapsed() > ms;
    });
    return condition();
  }
  bool seenStartingWith(const QString& prefix) const {
    for (const auto& text : seen)
      if (text.startsWith(prefix)) return true;
    return false;
  }
};

TEST_F(SheetSelectorShareCloud, AOneClickShareCutByAServerStopSaysItFailedAndTheNextSaysSharedOnlyOnceItIs) {
  const HttpReply code = mentorInvite(mentorUser, {{"action", "create-code"}, {"label", nullptr}, {"maxUses", nullptr}});
  ASSERT_EQ(code.status, 200) << code.body.toStdString();
  const HttpReply accepted = mentorInvite(
      menteeUser, {{"action", "accept-invite"}, {"code", code.json().value("code", std::string())}, {"hideDollars", false}});
  ASSERT_EQ(accepted.status, 200) << accepted.body.toStdString();
  const std::string connection = accepted.json().value("relationshipId", std::string());
  ASSERT_FALSE(connection.empty());
  // The mentee's device talks to a server of its own on the fixture's cluster, one that can
  // be stopped and started again on the same address.
  const quint16 port = freeLocalPort();
  CloudServerProcess server;
  server.start({QStringLiteral("--port"), QString::number(port)});
  MentoringSideSetup own{.socket = false,
                         .extra = {state::effectiveStorageModeProvider.overrideWithValue(state::StorageMode::fullCloud)},
                         .baseUrl = server.baseUrl()};
  mentee.start(menteeUser, root / "mentee", own);

  constexpr int kTrades = 3000;
  auto& db = *mentee.device->db;
  const std::string u = menteeUser.userId;
  const std::string sheetId = putLargeMenteeJournal(db, u, mentorUser.userId, connection, "ONE", kTrades);
  const std::string cloudShares =
      "select count(*) from public.shared_trade_sheets where connection_id = '" + connection + "'";
  const std::string cloudTrades = "select count(*) from public.trades where sheet_id = '" + sheetId + "'";

  auto* selector = new SheetSelector(*mentee.c, window.get());
  selector->show();
  // The selector offers the share once it knows the relationship.
  fixture.waitUntil([&] {
    return !state::StreamNotifier<state::MentorRelationshipList>::liveValue(mentee.c->read(state::menteeMentorsProvider))
                .empty();
  });

  selector->shareSheet(sheetId);
  // The server goes once the first of the trades has landed.
  fixture.waitUntil([&] {
    noteSnacks();
    return std::stoi(fixture.sql(cloudTrades).at(0)) > 0;
  });
  server.kill();
  EXPECT_TRUE(within(30'000, [&] { return seenStartingWith(QStringLiteral("Error sharing sheet: ")); }))
      << "the failed share says nothing; seen: " << seen.join(" | ").toStdString();
  EXPECT_FALSE(seen.contains(QStringLiteral("Sheet shared with mentor")))
      << "a share that failed was announced as done: " << seen.join(" | ").toStdString();
  EXPECT_EQ(fixture.sql(cloudShares).at(0), "0");
  EXPECT_EQ(mentee.count("SELECT COUNT(*) FROM shared_trade_sheets"), 0);

  // The server is back: the next share completes, and says so once the share row is there.
  server.start({QStringLiteral("--port"), QString::number(port)});
  for (auto* bar : window->findChildren<QLabel*>(QStringLiteral("vpSnackBar"))) delete bar;
  seen.clear();
  selector->shareSheet(sheetId);
  std::string sharesWhenSaid;
  EXPECT_TRUE(within(60'000, [&] {
    if (sharesWhenSaid.empty() && seen.contains(QStringLiteral("Sheet shared with mentor")))
      sharesWhenSaid = fixture.sql(cloudShares).at(0);
    return !sharesWhenSaid.empty() || seenStartingWith(QStringLiteral("Error sharing sheet: "));
  })) << "seen: " << seen.join(" | ").toStdString();
  EXPECT_EQ(sharesWhenSaid, "1") << "said before the mentor could see the sheet";
  EXPECT_EQ(seen, QStringList({QStringLiteral("Sheet shared with mentor")}));
  EXPECT_EQ(fixture.sql(cloudTrades).at(0), std::to_string(kTrades));
  EXPECT_EQ(mentee.count("SELECT COUNT(*) FROM shared_trade_sheets"), 1);
}

}  // namespace
}  // namespace vp::test::sync
