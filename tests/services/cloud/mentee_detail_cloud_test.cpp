// The mentee detail screen against the real server: the mentor signed in on one device and
// the mentee on another. The look-up, the one pull and what it stores, the states of a
// mentee without an active relationship or without shares, a backend outage, the
// mentor's notes saved from the tab, which never reach the mentee's device, and the metrics
// panel's figures of the trades the mentee's sync pushed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <random>

#include "data/database/app_database.h"
#include "data/database/table.h"
#include "domain/utils/log.h"
#include "presentation/screens/mentoring/mentee_detail_screen.h"
#include "presentation/screens/mentoring/tabs/mentee_notes_tab.h"
#include "presentation/screens/mentoring/widgets/mentee_picker_dropdown.h"
#include "presentation/screens/mentoring/widgets/mentor_metrics_banner.h"
#include "presentation/widgets/metrics/metric_banner_parts.h"
#include "data/database/seed/default_template.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/stats_dao.h"
#include "data/mappers/trade_stats_mapper.h"
#include "domain/statistics/metric_definitions.h"
#include "domain/statistics/statistics_engine.h"
#include "data/database/daos/template_dao.h"
#include "data/database/daos/trades_dao.h"
#include "services/sync_service_retry.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/theme/app_theme.h"
#include "server/sync_test_support.h"
#include "services/cloud/realtime_client.h"
#include "services/cloud/mentoring_cloud_side.h"
#include "services/mentor_service.h"
#include "services/platform/timer_clock.h"
#include "state/providers/auth_state_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/mentee_snapshot_provider.h"
#include "state/providers/mentor_provider.h"
#include "state/providers/mentoring_realtime_provider.h"
#include "state/providers/realtime_client_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "state/providers/sync_mode_provider.h"

namespace vp::test::sync {
namespace {

namespace fs = std::filesystem;
using state::AsyncValue;
using state::AuthStatus;
using DetailCloudBody = MenteeDetailScreen::Body;

// Runs while the program's static objects are set up, before a test body starts, because widgets
// need a QApplication. If an application already exists, it is kept, as Qt allows one per process.
[[maybe_unused]] const bool kMenteeDetailGuiApp = [] {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication keeps a reference to argc and uses argv for as long as it lives, so argc, the
  // name and the array are static rather than locals of the lambda.
  static int argc = 1;
  static char name[] = "vp_cloud_client_tests";
  static char* argv[] = {name, nullptr};
  // The application is not deleted; it lasts until the process ends, so widgets and timers of
  // later tests can rely on it.
  if (!QCoreApplication::instance()) AppTheme::installDark(*new QApplication(argc, argv));
  return true;
}();

// Forwards to the real service and counts the calls, so a test can tell a screen that pulled again
// from one that showed what it already had.
class DetailCountingService : public MentorService {
 public:
  using MentorService::MentorService;
  int pulls = 0;
  void pullMenteeSnapshot(const std::string& connectionId, SnapshotDone done) override {
    // Counted at the call and not in the done callback, so a pull that ends in an error counts as
    // well; the outage test reaches 3 with one good pull and two failed ones.
    ++pulls;
    MentorService::pullMenteeSnapshot(connectionId, std::move(done));
  }
};

// One signed-in device with its own container and socket, its pulls counted and its two
// timers turned by hand.
struct DetailSide : MentoringCloudSide {
  // Time on these clocks moves when a test calls advance, so the one-second delay before notes are
  // saved can be checked to the millisecond without sleeping.
  std::shared_ptr<ManualTimerClock> notesClock = std::make_shared<ManualTimerClock>();
  std::shared_ptr<ManualTimerClock> snapshotClock = std::make_shared<ManualTimerClock>();
  // Null until the service factory passed in start() has run. It shares ownership with the
  // container, so both see the same counter.
  std::shared_ptr<DetailCountingService> counted;

  void start(const CloudSession& user, const fs::path& dir) {
    MentoringCloudSide::start(
        user, dir,
        {.service =
             [this](SyncCloudDevice& d) {
               // The assignment stores the new service in counted and also yields it as the return
               // value. Building a second object for the container would leave the test's counter
               // at 0.
               return counted = std::make_shared<DetailCountingService>(mentoringBorrowed(d.db.get()), d.client,
                                                                        nullptr, nullptr);
             },
         .extra = {state::menteeSnapshotClockProvider.overrideWithValue(std::shared_ptr<TimerClock>(snapshotClock)),
                   menteeNotesClockProvider.overrideWithValue(std::shared_ptr<TimerClock>(notesClock))}});
  }
  // Writes the relationship straight into this device's local database, without a sync. The
  // server's row is not touched, which lets a test give the two different states.
  void hold(const std::string& id, const std::string& mentor, const std::string& mentee, const std::string& status,
            int64_t at) {
    // REPLACE deletes a row with the same id and inserts a new one, so a second call changes the
    // status, while columns not named here, such as mentor_notes, go back to their defaults.
    device->conn().run(
        "INSERT OR REPLACE INTO mentor_relationships (id, mentor_id, student_id, invite_code, status, hide_dollars, "
        "created_at, updated_at) VALUES (?, ?, ?, 'CODE', ?, 0, ?, ?)",
        id, mentor, mentee, status, at, at);
  }
};

// Sets up one mentor and one mentee who are connected on the server through the real invite calls,
// then gives both local databases the same relationship row. Tests open the screen on the mentor's
// container and check the server, the mentor's database or the mentee's database for the result.
class MenteeDetailCloud : public ::testing::Test {
 protected:
  CloudFixture& fixture = CloudFixture::instance();
  fs::path root;
  CloudSession mentorUser, menteeUser;
  // The relationship id the server gave. Both local rows use it, and the share rows build their
  // own ids from it, for example "S" + connection.
  std::string connection;
  const std::string tpl = "01JTPLDET0000000000000001";
  const std::string sheet = "01JSHTDET0000000000000001";
  const std::string trade = "01JTRDDET0000000000000001";
  DetailSide mentor, mentee;
  // Parent of the screens that tests open. It is declared after the two sides and so is destroyed
  // before them.
  QWidget window;
  std::vector<std::string> debugLines;

  // A failed ASSERT here skips the test body, but TearDown still runs.
  void SetUp() override {
    fixture.resetData();
    root = fs::temp_directory_path() / ("vp_mentee_detail_" + std::to_string(std::random_device()()));
    fs::create_directories(root);
    SyncLogger::setDirectory(root);
    // The sink captures this, so it must be taken out again before the fixture object is gone;
    // TearDown does that.
    setDebugLogSinkForTesting([this](const std::string& line) { debugLines.push_back(line); });
    mentorUser = fixture.makeUser();
    menteeUser = fixture.makeUser();
    const HttpReply code = mentorInvite(mentorUser, {{"action", "create-code"}, {"label", nullptr}, {"maxUses", nullptr}});
    ASSERT_EQ(code.status, 200) << code.body.toStdString();
    // The code is read from the first reply after its status was checked, and the mentee's session
    // accepts it. This makes the relationship row on the server.
    const HttpReply accepted =
        mentorInvite(menteeUser, {{"action", "accept-invite"}, {"code", code.json()["code"]}, {"hideDollars", false}});
    ASSERT_EQ(accepted.status, 200) << accepted.body.toStdString();
    // A reply without the key gives an empty string here instead of an exception.
    connection = accepted.json().value("relationshipId", std::string());
    mentor.start(mentorUser, root / "mentor");
    mentee.start(menteeUser, root / "mentee");
    // Both devices get the server's id and the same time. That time, 1'700'000'100, is the mark
    // the tests compare with: an older row lies below it, and a later change from the server lies
    // above it.
    mentor.hold(connection, mentorUser.userId, menteeUser.userId, "active", 1'700'000'100);
    mentee.hold(connection, mentorUser.userId, menteeUser.userId, "active", 1'700'000'100);
    window.resize(1280, 800);
    // Children of a hidden window report isVisible() as false, so the window has to be shown for
    // the check of the export button.
    window.show();
  }
  void TearDown() override {
    // The collected log lines are printed for a failed test, which keeps the output of passing
    // runs short.
    if (HasFailure())
      for (const auto& l : debugLines) std::fprintf(stderr, "debug: %s\n", l.c_str());
    setDebugLogSinkForTesting({});
    // A test ended early by an ASSERT leaves its screen behind. It has to go before mentor.stop(),
    // because it was built on the mentor's container. Direct children are enough: deeper widgets
    // are deleted by their parents, and a recursive list would hold pointers to widgets already
    // deleted.
    for (auto* child : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
    mentor.stop();
    mentee.stop();
    // Both devices keep their files below root, so the folder is removed after they have stopped.
    fs::remove_all(root);
  }
  void flush() {
    // Handling one event can post another, so several rounds are run. The calls do not wait for
    // new events; work that depends on the network needs waitUntil.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  // The mentee's shared sheet with a trade and a comment on it, a shared setup and study.
  void share() {
    // The order follows the references: the sheet names the template, the trade names both, and
    // the share row names the sheet.
    push(menteeUser, "table_templates", rowOf("table_templates", menteeUser, tpl));
    push(menteeUser, "sheets", rowOf("sheets", menteeUser, sheet, {{"template_id", tpl}, {"name", "Futures"}}));
    push(menteeUser, "trades", rowOf("trades", menteeUser, trade, {{"sheet_id", sheet}, {"template_id", tpl}}));
    push(menteeUser, "shared_trade_sheets",
         Json{{"id", "S" + connection}, {"connection_id", connection}, {"sheet_id", sheet}, {"is_shared", true},
              {"created_at", "2025-03-01T00:00:00.000Z"}});
    pushShareTargets(menteeUser);
    // The study on this sheet's template and in no group, so that the mentee's own pull can
    // store it.
    push(menteeUser, "research_studies",
         rowOf("research_studies", menteeUser, "01JSTU00000000000000000009", {{"group_id", nullptr}, {"template_id", tpl}}));
    push(menteeUser, "shared_setups",
         Json{{"id", "U" + connection}, {"connection_id", connection}, {"setup_id", "01JSET00000000000000000009"},
              {"created_at", "2025-03-01T00:00:00.000Z"}});
    push(menteeUser, "shared_studies",
         Json{{"id", "V" + connection}, {"connection_id", connection}, {"study_id", "01JSTU00000000000000000009"},
              {"created_at", "2025-03-01T00:00:00.000Z"}});
    // The comment is the mentee's own and hangs on the shared trade. Its id C1 is what the first
    // test looks for in the mentor's database.
    Json comment = rowOf("trade_comments", menteeUser, "C1", {{"trade_id", trade}, {"content", "my entry"}});
    comment["author_id"] = menteeUser.userId;
    push(menteeUser, "trade_comments", comment);
  }
  MenteeDetailScreen* open() {
    // The window owns the screen, but a test may delete it sooner, which also takes it out of the
    // window's children. Tests attach their spies after this returns, so a signal sent during the
    // construction or show() would be missed.
    auto* s = new MenteeDetailScreen(*mentor.c, menteeUser.userId, {}, &window);
    s->setGeometry(window.rect());
    s->show();
    return s;
  }
  // Waits for the screen's pull number `n` to end.
  void waitLoads(QSignalSpy& spy, int n) {
    // The spy counts from its creation, so n is a running total: after waitLoads(loads, 1) the
    // next load is number 2. The flush afterwards lets the views take in the new state.
    fixture.waitUntil([&] { return spy.count() >= n; });
    flush();
  }
};

// Takes one screen through three loads: a good one, one with the database stopped, and one after
// the relationship has ended on the server.
TEST_F(MenteeDetailCloud, OnePullShowsTheSharedItemsAndWritesTheCommentsWithoutTheTrades) {
  share();
  // The upsert works whether or not the user already has a profile row. The name set here is what
  // the screen's title is checked against.
  fixture.sql("INSERT INTO public.profiles (id, display_name) VALUES ('" + menteeUser.userId +
              "', 'Dana') ON CONFLICT (id) DO UPDATE SET display_name = excluded.display_name");
  auto* s = open();
  QSignalSpy loads(s, &MenteeDetailScreen::loadFinished);
  waitLoads(loads, 1);
  EXPECT_EQ(mentor.counted->pulls, 1);
  ASSERT_EQ(s->body(), DetailCloudBody::tabs) << (s->errorText() ? s->errorText()->toStdString() : "");
  EXPECT_EQ(s->connectionId(), std::optional<std::string>(connection));
  // Kept in a local so that it can be compared with what the provider holds after the failed pull.
  const auto snapshot = mentor.c->read(state::menteeDataProvider(connection));
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->list("sheets").size(), 1u);
  EXPECT_EQ(snapshot->list("setups").size(), 1u);
  EXPECT_EQ(snapshot->list("research_studies").size(), 1u);
  EXPECT_EQ(mentor.c->read(state::menteeSheetsProvider(menteeUser.userId)).size(), 1u);
  EXPECT_EQ(s->title(), "Dana");
  ASSERT_NE(s->picker(), nullptr);
  EXPECT_EQ(s->picker()->label(), "Futures");
  EXPECT_EQ(mentor.count("SELECT COUNT(*) FROM trade_comments WHERE id = 'C1'"), 1);
  EXPECT_EQ(mentor.count("SELECT COUNT(*) FROM trades"), 0);
  EXPECT_EQ(mentor.count("PRAGMA foreign_keys"), 1);

  // The backend out: the pull fails with its answer, the old snapshot stays for the views.
  fixture.stopPostgres();
  QTest::mouseClick(s->refreshButton()->findChild<QWidget*>(), Qt::LeftButton);
  waitLoads(loads, 2);
  // The database comes back after the second load has ended, so that load cannot succeed by
  // chance. It must be running again before the SQL below.
  fixture.startPostgres();
  EXPECT_EQ(s->body(), DetailCloudBody::error);
  EXPECT_EQ(s->errorLabel()->text(), "Error: No data available for this session");
  EXPECT_EQ(mentor.c->read(state::menteeDataProvider(connection)), snapshot);

  // The connection ended meanwhile: the next pull fails the same way; the tabs stay built.
  QWidget* tables = s->tabWidget(0);
  // The status changes on the server and not in the mentor's local row. The retry therefore still
  // makes a pull, and the text is the pull's error, not the "No active session with this trader"
  // of a failed look-up.
  fixture.sql("UPDATE public.mentor_relationships SET status = 'disconnected' WHERE id = '" + connection + "'");
  QTest::mouseClick(s->retryButton(), Qt::LeftButton);
  waitLoads(loads, 3);
  EXPECT_EQ(s->errorLabel()->text(), "Error: No data available for this session");
  // The same pointer as before the retry: the tab was kept through the error, not built again.
  EXPECT_EQ(s->tabWidget(0), tables);
  EXPECT_EQ(mentor.counted->pulls, 3);
  delete s;
}

TEST_F(MenteeDetailCloud, TheNewerOfTwoActiveRowsIsUsedAndADisconnectedOneShowsNoSession) {
  // An older active relationship of the same pair, held on both sides.
  const std::string older = "01JRELDETOLD000000000000001";
  putRelationship({{"id", older}, {"mentor_id", mentorUser.userId}, {"student_id", menteeUser.userId},
                   {"invite_code", "OLDCODE"}, {"status", "active"}, {"hide_dollars", false},
                   {"share_trades", false}, {"share_setup", false}, {"share_research", false},
                   {"real_time_sync", true}, {"data_retention_mode", "persistent"},
                   {"created_at", "2020-01-01T00:00:00Z"}, {"updated_at", "2020-01-01T00:00:00Z"},
                   {"server_changed_at", "2020-01-01T00:00:00Z"}});
  // 1'600'000'000 is below the 1'700'000'100 of the invited relationship, so the look-up should
  // pass over this row although it is active too.
  mentor.hold(older, mentorUser.userId, menteeUser.userId, "active", 1'600'000'000);
  auto* s = open();
  QSignalSpy loads(s, &MenteeDetailScreen::loadFinished);
  waitLoads(loads, 1);
  EXPECT_EQ(s->connectionId(), std::optional<std::string>(connection));
  // Nothing shared: the waiting view, and no profile names the mentee "Mentee".
  EXPECT_EQ(s->body(), DetailCloudBody::waiting);
  EXPECT_EQ(s->title(), "Mentee");
  EXPECT_TRUE(s->exportButton()->isVisible());
  delete s;

  // Both rows are replaced under their own ids. If one stayed active, the look-up would still find
  // a connection and the error below would not appear.
  mentor.hold(older, mentorUser.userId, menteeUser.userId, "disconnected", 1'600'000'000);
  mentor.hold(connection, mentorUser.userId, menteeUser.userId, "disconnected", 1'700'000'100);
  s = open();
  // Without a connection no pull is started, so the test waits for the look-up instead of a load.
  QSignalSpy lookups(s, &MenteeDetailScreen::lookupFinished);
  fixture.waitUntil([&] { return lookups.count() == 1; });
  EXPECT_EQ(s->body(), DetailCloudBody::error);
  EXPECT_EQ(s->errorLabel()->text(), "Error: No active session with this trader");
  QTest::mouseClick(s->refreshButton()->findChild<QWidget*>(), Qt::LeftButton);
  flush();
  // Still the one pull of the first screen, since the counter belongs to the mentor's side and not
  // to a screen. Refreshing without a connection added none.
  EXPECT_EQ(mentor.counted->pulls, 1);
  // Null because the tabs are not built for a screen that found no session.
  EXPECT_EQ(s->tabWidget(0), nullptr);
  delete s;

  // A mentee id that is nobody is a mentee without a relationship.
  auto* nobody = new MenteeDetailScreen(*mentor.c, "00000000-0000-0000-0000-00000000dead", {}, &window);
  // This screen is never shown or sized; the look-up runs without that.
  QSignalSpy none(nobody, &MenteeDetailScreen::lookupFinished);
  fixture.waitUntil([&] { return none.count() == 1; });
  EXPECT_EQ(nobody->errorLabel()->text(), "Error: No active session with this trader");
  delete nobody;
}

// Follows the notes from the editor to the mentor's database, then to the server, and checks at
// two points that the mentee's database has none.
TEST_F(MenteeDetailCloud, TheMentorsNotesAreSavedOnceASecondAfterTypingAndNeverReachTheMentee) {
  share();
  // Keeping the subscription in mentee.kept keeps the realtime provider in use. The channels must
  // be joined before the mentor saves, or the change could pass before the mentee listens.
  mentee.kept.push_back(mentee.c->listen(state::relationshipRealtimeProvider, [](bool) {}));
  fixture.waitUntil([&] { return mentee.channelsJoined(); });
  auto* s = open();
  QSignalSpy loads(s, &MenteeDetailScreen::loadFinished);
  waitLoads(loads, 1);
  s->setCurrentTab(MenteeDetailScreen::notesTab);
  flush();
  auto* tab = s->tabWidget(MenteeDetailScreen::notesTab)->findChild<MenteeNotesTab*>();
  ASSERT_NE(tab, nullptr);
  ASSERT_EQ(tab->view(), MenteeNotesTab::View::editor);
  auto serverNotes = [&] {
    const auto rows = fixture.sql("SELECT notes FROM mentoring.relationship_notes WHERE relationship_id = '" +
                                  connection + "'");
    return rows.empty() ? std::string("<none>") : rows.front();
  };
  // Three times the saving delay passes with nothing typed, so a save started by merely loading
  // the text into the editor would show up here.
  mentor.notesClock->advance(3'000);
  flush();
  EXPECT_EQ(serverNotes(), "<none>") << "opening saves nothing";

  // The manual clock stands still while the keys are sent, so the whole text is typed at one
  // moment. At 999 ms the column is still NULL, and one more millisecond completes the 1000 and
  // writes it.
  QTest::keyClicks(tab->editor(), "Cuts winners early");
  mentor.notesClock->advance(999);
  EXPECT_EQ(mentor.device->conn().queryText("SELECT mentor_notes FROM mentor_relationships WHERE id = ?", connection),
            std::nullopt);
  mentor.notesClock->advance(1);
  // Checked without a flush or a wait: the local write happens inside advance(). The server gets
  // the text later over the network, so that check has to wait.
  EXPECT_EQ(*mentor.device->conn().queryText("SELECT mentor_notes FROM mentor_relationships WHERE id = ?", connection),
            "Cuts winners early");
  fixture.waitUntil([&] { return serverNotes() == "Cuts winners early"; });
  // The mentee hears of the relationship's change on its channel, without the notes.
  fixture.waitUntil([&] {
    // hold() wrote 1'700'000'100 on the mentee's device, so a greater value means the server's
    // change has arrived. Without this wait the check for notes could pass simply because nothing
    // had come yet.
    return mentee.count("SELECT updated_at FROM mentor_relationships WHERE id = '" + connection + "'") > 1'700'000'100;
  });
  EXPECT_EQ(mentee.count("SELECT COUNT(*) FROM mentor_relationships WHERE mentor_notes IS NOT NULL"), 0);

  // Typed, and the screen closed within the second: saved at the close.
  QTest::keyClicks(tab->editor(), ", sizes up after losses");
  // 400 ms is short of the 1000, so the timer has not fired and the save has to come from closing
  // the screen.
  mentor.notesClock->advance(400);
  // Deletes the tab and its editor too; tab must not be used after this line.
  delete s;
  fixture.waitUntil([&] { return serverNotes() == "Cuts winners early, sizes up after losses"; });

  // The mentee's side: the relationship channel and a full pull bring no notes.
  bool pulled = false, ok = false;
  // The callback writes to locals by reference, so the test waits for it before going on. ok is
  // set before pulled, which makes it valid once the wait ends.
  mentee.device->sync->pull([&](bool v) {
    ok = v;
    pulled = true;
  });
  fixture.waitUntil([&] { return pulled; });
  flush();
  EXPECT_TRUE(ok);
  EXPECT_EQ(mentee.count("SELECT COUNT(*) FROM mentor_relationships WHERE mentor_notes IS NOT NULL"), 0);
  // One row shows that the pull updated the relationship and did not add a second.
  EXPECT_EQ(mentee.count("SELECT COUNT(*) FROM mentor_relationships"), 1);
}

// The trader's own journal pushed by the app's sync: a sheet on the default template with
// three trades whose "Net PnL" cells sum to -863.03, shared with the mentor; the mentor's
// pull builds the banner, and the expanded panel's Net PnL agrees with the pinned chip.
TEST_F(MenteeDetailCloud, TheExpandedPanelShowsTheNetPnlOfTheTradesTheMenteePushed) {
  db::AppDatabase& db = *mentee.device->db;
  const std::string u = menteeUser.userId;
  const std::string system = db::createDefaultTemplate(db, u);
  const std::string journal = db.sheetsDao().createNewSheet(u, "Journal", system, std::string("USD"));
  auto columnOf = [&](const std::string& type) {
    // A column without a semantic type compares unequal and is passed over. If no column matches,
    // the result is an empty id, which the ASSERT below catches before it can become a key in the
    // trade data.
    for (const auto& c : db.templateDao().getColumnsForTemplate(system))
      if (c.semanticType == type) return c.id;
    return std::string();
  };
  const std::string entry = columnOf("ENTRY_DATETIME"), ticker = columnOf("TICKER"), pnl = columnOf("PNL_NET");
  ASSERT_FALSE(entry.empty() || ticker.empty() || pnl.empty());
  // -500.00 - 400.00 + 36.97 = -863.03, a sum that no single trade shows.
  const double pnls[] = {-500.0, -400.0, 36.97};
  for (int i = 0; i < 3; ++i) {
    db::TradesCompanion t;
    // Counting from 10 gives the suffixes 10, 11 and 12, so the ids have equal length.
    t.id = "01JTRDPNL00000000000000" + std::to_string(10 + i);
    t.userId = u;
    t.sheetId = db::Value<std::optional<std::string>>(std::in_place, journal);
    t.data = Json{{entry, "2026-01-0" + std::to_string(5 + i) + "T14:30:00.000Z"}, {ticker, "ES"}, {pnl, pnls[i]}};
    // 1'767'225'600 is 2026-01-01 00:00:00 UTC in Unix seconds; the trades follow one second
    // apart.
    t.createdAt = 1'767'225'600 + i;
    t.updatedAt = 1'767'225'600 + i;
    db.tradesDao().insertTrade(t);
  }
  // Inserting the trades also fills the local statistics rows. These are what the mentor's panel
  // depends on, so they are checked before anything is pushed.
  ASSERT_EQ(mentee.count("SELECT COUNT(*) FROM trade_stats_data WHERE pnl_net IS NOT NULL"), 3);
  // The outer optional is empty until the callback has run; the inner one holds the error text, or
  // nothing on success. So has_value() means finished, and *error means failed.
  std::optional<std::optional<std::string>> error;
  mentee.device->sync->initialPush([&](std::optional<std::string> e) { error = std::move(e); });
  fixture.waitUntil([&] { return error.has_value(); });
  ASSERT_FALSE(*error) << **error;
  // Pushes until a call reports that nothing more is left. The limit of 20 rounds keeps a queue
  // that never empties from hanging the test; whether the rows arrived is checked by the count
  // below, not by the loop.
  for (int batch = 0; batch < 20; ++batch) {
    std::optional<bool> more;
    // Moves the retry schedule 600'000 ms ahead before each push, so the test does not have to sit
    // through real retry delays.
    SyncRetrySchedule::advanceForTesting(10 * 60'000);
    mentee.device->sync->push([&](bool v) { more = v; });
    fixture.waitUntil([&] { return more.has_value(); });
    if (!*more) break;
  }
  ASSERT_EQ(fixture.sql("SELECT COUNT(*) FROM public.trade_stats_data WHERE user_id = '" + u + "'").at(0), "3");
  // Shared after the push, when the server already has the journal that sheet_id names.
  push(menteeUser, "shared_trade_sheets",
       Json{{"id", "S" + connection}, {"connection_id", connection}, {"sheet_id", journal}, {"is_shared", true},
            {"created_at", "2025-03-01T00:00:00.000Z"}});

  auto* s = open();
  QSignalSpy loads(s, &MenteeDetailScreen::loadFinished);
  waitLoads(loads, 1);
  ASSERT_EQ(s->body(), DetailCloudBody::tabs) << (s->errorText() ? s->errorText()->toStdString() : "");
  const auto snapshot = mentor.c->read(state::menteeDataProvider(connection));
  ASSERT_TRUE(snapshot);
  // The server's statistics rows keep the key the panel reads.
  ASSERT_EQ(snapshot->list("trade_stats_data").size(), 3u);
  for (const Json& row : snapshot->list("trade_stats_data")) EXPECT_TRUE(row.contains("pnl_net")) << row.dump();
  // The end of the load does not mean that the banner is there, so its creation is waited for
  // separately.
  fixture.waitUntil([&] { return s->findChild<MentorMetricsBanner*>() != nullptr; });
  auto* banner = s->findChild<MentorMetricsBanner*>();
  ASSERT_NE(banner, nullptr);
  flush();
  // The rows are looked up in the panel after expanding and a flush, as the panel belongs to the
  // expanded banner.
  banner->setExpanded(true);
  flush();
  const MetricChipData* chip = banner->model().singleOf(MetricId::pnlNet);
  ASSERT_NE(chip, nullptr);
  // Searches for the digits alone, which leaves the sign and the currency format open. The panel's
  // label is then compared with the chip's whole text.
  EXPECT_NE(chip->value.find("863.03"), std::string::npos) << chip->value;
  ASSERT_NE(banner->panel(), nullptr);
  auto* row = banner->panel()->findChild<QWidget*>(QStringLiteral("vpMetricRow_pnlNet"));
  ASSERT_NE(row, nullptr);
  auto* value = row->findChild<QLabel*>(QStringLiteral("vpMetricValue"));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->text().toStdString(), chip->value);
  delete s;
}

// What the mentor's expanded panel shows of a metric.
std::string detailPanelValue(MentorMetricsBanner* banner, MetricId id) {
  // Each missing level gives its own text, so a failed comparison tells where the search ended.
  // None of the three equals the "(none)" of ownValue, so a figure missing on both sides does not
  // pass as equal.
  if (!banner->panel()) return "(no panel)";
  auto* row = banner->panel()->findChild<QWidget*>(QStringLiteral("vpMetricRow_") + QString::fromUtf8(metricIdName(id)));
  if (!row) return "(no row)";
  // A row shows either a value or a no-data label; the text of the first one found is returned, so
  // an empty metric is compared as the user would read it.
  for (auto* l : row->findChildren<QLabel*>())
    if (l->objectName() == QStringLiteral("vpMetricValue") || l->objectName() == QStringLiteral("vpMetricNoData"))
      return l->text().toStdString();
  return "(no value)";
}

// The mentee's journal with net PnL, gross PnL, total fee and risk pushed by the app's sync:
// the cloud keeps no total fee, and later the rows of an older version without net PnL;
// the mentor's panel still shows what the mentee's own banner makes of the mentee's rows.
TEST_F(MenteeDetailCloud, TheExpandedPanelShowsTheMenteesOwnFiguresWhenTheCloudsRowsLackThem) {
  db::AppDatabase& db = *mentee.device->db;
  const std::string u = menteeUser.userId;
  const std::string system = db::createDefaultTemplate(db, u);
  const std::string journal = db.sheetsDao().createNewSheet(u, "Journal", system, std::string("USD"));
  // Maps semantic type to column id. Reading with at() throws for a missing type, which ends the
  // test instead of writing a cell under an empty key.
  std::map<std::string, std::string> idOf;
  for (const auto& c : db.templateDao().getColumnsForTemplate(system))
    if (c.semanticType) idOf[*c.semanticType] = c.id;
  // Gross less fee gives -480 - 20 = -500, -390 - 10 = -400 and 45 - 8.03 = 36.97, again -863.03
  // in total. With fees present, the fee metrics have something to show.
  const double gross[] = {-480.0, -390.0, 45.0}, fee[] = {20.0, 10.0, 8.03};
  for (int i = 0; i < 3; ++i) {
    db::TradesCompanion t;
    t.id = "01JTRDFIG00000000000000" + std::to_string(10 + i);
    t.userId = u;
    t.sheetId = db::Value<std::optional<std::string>>(std::in_place, journal);
    t.data = Json{{idOf.at("ENTRY_DATETIME"), "2026-01-0" + std::to_string(5 + i) + "T14:30:00.000Z"},
                  {idOf.at("TICKER"), "ES"},
                  {idOf.at("TRADE_RESULT"), gross[i] > 0 ? "Win" : "Loss"},
                  {idOf.at("PNL_GROSS"), gross[i]},
                  {idOf.at("TOTAL_FEE"), fee[i]},
                  {idOf.at("PNL_NET"), gross[i] - fee[i]},
                  {idOf.at("RISK_DOLLARS"), 250}};
    t.createdAt = 1'767'225'600 + i;
    t.updatedAt = 1'767'225'600 + i;
    db.tradesDao().insertTrade(t);
  }
  // The mentee's own banner, in the form the mentor's writes it (no currency).
  StatisticsEngine::List own;
  // The expected figures come from the mentee's local rows before the push, so nothing the server
  // drops or changes can affect them.
  for (const auto& row : db.statsDao().getStatsForUser(u)) own.push_back(db::TradeStatsMapper::toDomain(row));
  ASSERT_EQ(own.size(), 3u);
  const auto ownChips =
      buildAvailableMetrics(StatisticsEngine::computeSummary(own), StatisticsEngine::computeDetailedBreakdown(own));
  auto ownValue = [&](MetricId id) {
    for (const auto& c : ownChips)
      if (c.id == id && c.kind == 1) return c.value;
    return std::string("(none)");
  };
  // Makes sure that the two figures the cloud's rows put at risk exist on the mentee's side;
  // otherwise the comparisons below would prove little.
  ASSERT_NE(ownValue(MetricId::pnlNet).find("863.03"), std::string::npos) << ownValue(MetricId::pnlNet);
  ASSERT_NE(ownValue(MetricId::feeDrag), "(none)");

  std::optional<std::optional<std::string>> error;
  mentee.device->sync->initialPush([&](std::optional<std::string> e) { error = std::move(e); });
  fixture.waitUntil([&] { return error.has_value(); });
  ASSERT_FALSE(*error) << **error;
  for (int batch = 0; batch < 20; ++batch) {
    std::optional<bool> more;
    SyncRetrySchedule::advanceForTesting(10 * 60'000);
    mentee.device->sync->push([&](bool v) { more = v; });
    fixture.waitUntil([&] { return more.has_value(); });
    if (!*more) break;
  }
  // In the first round the server still has net PnL, so that round covers the missing fee alone;
  // the second also takes net PnL away.
  ASSERT_EQ(fixture.sql("SELECT COUNT(*) FROM public.trade_stats_data WHERE user_id = '" + u +
                        "' AND pnl_net IS NOT NULL").at(0), "3");
  push(menteeUser, "shared_trade_sheets",
       Json{{"id", "S" + connection}, {"connection_id", connection}, {"sheet_id", journal}, {"is_shared", true},
            {"created_at", "2025-03-01T00:00:00.000Z"}});

  auto* s = open();
  QSignalSpy loads(s, &MenteeDetailScreen::loadFinished);
  waitLoads(loads, 1);
  ASSERT_EQ(s->body(), DetailCloudBody::tabs) << (s->errorText() ? s->errorText()->toStdString() : "");
  fixture.waitUntil([&] { return s->findChild<MentorMetricsBanner*>() != nullptr; });
  auto* banner = s->findChild<MentorMetricsBanner*>();
  ASSERT_NE(banner, nullptr);
  flush();
  banner->setExpanded(true);
  flush();
  const MetricId figures[] = {MetricId::pnlNet, MetricId::feeDrag, MetricId::feePerRisk, MetricId::profitFactor,
                              MetricId::wrTrades, MetricId::expectancy, MetricId::avgWin};
  for (MetricId id : figures) EXPECT_EQ(detailPanelValue(banner, id), ownValue(id)) << metricIdName(id);

  // The cloud's rows as a version that wrote no net PnL left them, pulled again.
  fixture.sql("UPDATE public.trade_stats_data SET pnl_net = NULL WHERE user_id = '" + u + "'");
  QTest::mouseClick(s->refreshButton()->findChild<QWidget*>(), Qt::LeftButton);
  waitLoads(loads, 2);
  ASSERT_EQ(s->body(), DetailCloudBody::tabs);
  // A NULL column is expected as an absent key, not as a key with a null value. This confirms that
  // the second pull really brought the reduced rows.
  for (const Json& row : mentor.c->read(state::menteeDataProvider(connection))->list("trade_stats_data"))
    EXPECT_FALSE(row.contains("pnl_net")) << row.dump();
  fixture.waitUntil([&] { return s->findChild<MentorMetricsBanner*>() != nullptr; });
  // Looked up again because the refresh may have built a new banner; the old pointer is not used
  // after the click. For the same reason it is expanded again.
  banner = s->findChild<MentorMetricsBanner*>();
  ASSERT_NE(banner, nullptr);
  flush();
  banner->setExpanded(true);
  flush();
  for (MetricId id : figures) EXPECT_EQ(detailPanelValue(banner, id), ownValue(id)) << "again: " << metricIdName(id);
  delete s;
}

}  // namespace
}  // namespace vp::test::sync
