// The sync engine's repairs against the real server: reconcile, the orphan scans, the first
// push and the remote data test, with cloud rows set up behind the server where a case
// needs a state no client would write.
#include <QTcpServer>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <random>

#include "server_config.h"
#include "data/database/app_database.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/database/tables/research_studies.h"
#include "data/database/tables/setups.h"
#include "data/database/tables/sheets.h"
#include "data/database/tables/table_templates.h"
#include "data/database/tables/template_columns.h"
#include "data/database/tables/trade_stats_data.h"
#include "data/database/tables/trades.h"
#include "data/logging/sync_logger.h"
#include "data/preferences/preferences_store.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "services/cloud/cloud_test_support.h"
#include "services/cloud/sync_cloud_device.h"
#include "services/sync_service.h"

namespace vp::test {
namespace {

namespace fs = std::filesystem;
using backend::CloudClient;

using RepairDevice = SyncCloudDevice;

// Each test gets a reset cloud, a temporary directory of its own and an empty list of captured
// debug lines. Devices are kept by the fixture, so a test works with references and never frees
// one itself.
class SyncRepairsCloudTest : public ::testing::Test {
 protected:
  CloudFixture& cloud = CloudFixture::instance();
  // Holds the device directories and the sync log, so removing this one directory at the end takes
  // all local state with it.
  fs::path root;
  // Taken by the log sink and by the three helpers that touch debugLines, so a line logged from
  // another thread cannot collide with a check.
  std::mutex debugMutex;
  std::vector<std::string> debugLines;

  void SetUp() override {
    cloud.resetData();
    std::random_device rd;
    // The random suffix keeps two runs on one machine out of each other's databases and logs.
    root = fs::temp_directory_path() / ("vp_repairs_" + std::to_string(rd()));
    fs::create_directories(root);
    SyncLogger::setDirectory(root);
    SyncLogger::resetTrimForTesting();
    // The sink captures this fixture, so it has to be taken off again in TearDown before the
    // fixture goes away.
    setDebugLogSinkForTesting([this](const std::string& line) {
      std::lock_guard lock(debugMutex);
      debugLines.push_back(line);
    });
  }
  void TearDown() override {
    // The order matters: first the sink, which points into this fixture, then the devices, whose
    // databases live under root, and the directory last, when no device has a file open in it.
    setDebugLogSinkForTesting({});
    devices.clear();
    fs::remove_all(root);
  }

  // A test may pass the address of a relay or of an extra server; an empty one means the fixture's
  // server. The reference stays good when more devices are added, because the vector holds
  // pointers and moves those, not the devices.
  RepairDevice& device(const CloudSession& user, const std::string& name, QString baseUrl = {}) {
    devices.push_back(RepairDevice::signedIn(user, root / name, baseUrl.isEmpty() ? cloud.baseUrl() : baseUrl));
    return *devices.back();
  }

  // Matches a part of any line captured since SetUp or the last clearDebug. A check that something
  // was not logged therefore needs clearDebug first if an earlier step may have logged it.
  bool debugSaw(const std::string& part) {
    std::lock_guard lock(debugMutex);
    for (const auto& l : debugLines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  void clearDebug() {
    std::lock_guard lock(debugMutex);
    debugLines.clear();
  }
  // Streamed into failing checks, so the failure shows what the engine did log.
  std::string debugText() {
    std::lock_guard lock(debugMutex);
    std::string all;
    for (const auto& l : debugLines) all += l + "\n";
    return all;
  }

  // Turns a callback operation into a blocking one. The flag is tested after start returns, so an
  // operation that calls back at once works as well as one that answers from the event loop.
  void run(const std::function<void(std::function<void()>)>& start) {
    bool finished = false;
    start([&] { finished = true; });
    cloud.waitUntil([&] { return finished; });
  }
  // The empty optional means no answer yet, which a plain bool could not tell from the answer
  // false.
  bool ask(const std::function<void(SyncService::Done)>& start) {
    std::optional<bool> result;
    start([&](bool v) { result = v; });
    cloud.waitUntil([&] { return result.has_value(); });
    return *result;
  }
  // Counts the batches that answered true and stops at the first false. A batch answers true even
  // when its requests failed and its entries stay queued, so the limit of 100 ends the loop if the
  // queue never empties.
  int pushAll(RepairDevice& d) {
    int batches = 0;
    while (batches < 100 && ask([&](auto done) { d.sync->push(done); })) ++batches;
    return batches;
  }
  bool pull(RepairDevice& d) { return ask([&](auto done) { d.sync->pull(done); }); }
  // Waits for the end of the run, which comes after a skip or an error too. The outcome is not
  // passed back; tests read it from the sync log and the two databases.
  void reconcile(RepairDevice& d, bool allowEmpty = false) {
    run([&](auto done) { d.sync->reconcileCloudToLocal(done, allowEmpty); });
  }
  std::string log() { return SyncLogger::read(); }
  // Takes the first value of the result and throws when there is none, so it suits aggregates such
  // as COUNT, which always give a row.
  std::string cloudText(const std::string& sql) { return cloud.sql(sql).at(0); }

  // A template "tpl" with a sheet "s" on it.
  void journal(RepairDevice& d) {
    // putRow writes to the local table without queuing anything. A test that wants the row in the
    // cloud queues it itself or lets a scan find it. The template goes first because the sheet
    // refers to it.
    putRow(*d.db, db::tableTemplatesTable(),
           db::TableTemplate{.id = "tpl", .userId = d.userId, .name = "T", .createdAt = kSyncCloudT0, .updatedAt = kSyncCloudT0});
    putRow(*d.db, db::sheetsTable(),
           db::Sheet{.id = "s", .userId = d.userId, .templateId = "tpl", .name = "S", .type = "journal",
                     .icon = "book", .createdAt = kSyncCloudT0, .updatedAt = kSyncCloudT0});
  }
  // Needs journal to have run, since the trade sits on sheet "s". The caller picks updatedAt
  // because the trade scan compares it with the cloud's time, and picks source because "api_sync"
  // trades follow other rules in reconcile than manual ones.
  void trade(RepairDevice& d, const std::string& id, int64_t updatedAt, bool withStats,
             const std::string& source = "manual") {
    putRow(*d.db, db::tradesTable(),
           db::Trade{.id = id, .userId = d.userId, .sheetId = "s", .data = Json{{"n", id}}, .createdAt = kSyncCloudT0,
                     .updatedAt = updatedAt, .context = "live", .source = source});
    // Without this row a queued trade brings no statistics entry with it, which the outbox and
    // batch counts below rely on.
    if (withStats)
      putRow(*d.db, db::tradeStatsDataTable(),
             db::TradeStatsDataData{.tradeId = id, .userId = d.userId, .sheetId = "s", .ticker = "ES",
                                    .usePlannedRisk = false});
  }

  std::vector<std::unique_ptr<RepairDevice>> devices;
};

// Being switched off must still end in a callback: run and ask would otherwise wait for an answer
// that never comes. The device is put together by hand because signedIn would give it a session.
TEST_F(SyncRepairsCloudTest, WithoutASessionNothingIsAskedOrQueued) {
  RepairDevice d;
  d.dir = root / "off";
  fs::create_directories(d.dir);
  d.db = std::make_unique<db::AppDatabase>([dir = d.dir] { return dir; });
  journal(d);
  trade(d, "t1", kSyncCloudT0, true);
  SyncService off(*d.db);  // no user
  run([&](auto done) { off.reconcileCloudToLocal(done); });
  // Member pointers send all six scans through the same call. What is checked here is that they
  // finish; the empty queue is checked once at the end.
  for (auto op : {&SyncService::enqueueOrphanSheets, &SyncService::enqueueOrphanTemplates,
                  &SyncService::enqueueOrphanTrades, &SyncService::enqueueOrphanStats,
                  &SyncService::enqueueOrphanSetups, &SyncService::enqueueOrphanResearch})
    run([&](auto done) { (off.*op)(done); });
  EXPECT_FALSE(ask([&](auto done) { off.hasRemoteData(done); }));
  // The outer optional says that the callback ran, the inner one carries an error text. An outer
  // value with an empty inner one is a finish without error.
  std::optional<std::optional<std::string>> pushed;
  off.initialPush([&](std::optional<std::string> error) { pushed = error; });
  cloud.waitUntil([&] { return pushed.has_value(); });
  EXPECT_FALSE(*pushed);
  EXPECT_TRUE(debugSaw("SyncService.initialPush: not enabled, skipping")) << debugText();
  // The database holds a template, a sheet and a trade with statistics, none of them in the cloud,
  // so zero entries come from the missing session and not from a lack of rows.
  EXPECT_EQ(d.count("SELECT COUNT(*) FROM sync_queue"), 0);
  EXPECT_EQ(log().find("Reconcile"), std::string::npos) << log();
}

// Device a fills the cloud, device b pulls it, loses rows in different ways and reconciles. For
// manual trades the device's list decides what stays in the cloud; for broker trades the cloud's
// copy wins and is written back to the device.
TEST_F(SyncRepairsCloudTest, ReconcileSendsTheDevicesListsWithTheCursor) {
  const auto user = cloud.makeUser();
  // Only b goes through the relay, so the requests counted below are b's alone.
  CuttingRelay relay(portOf(cloud.baseUrl()));
  RepairDevice& a = device(user, "a");
  journal(a);
  for (const char* id : {"t0", "t1", "t2"}) {
    trade(a, id, kSyncCloudT0 + 10, true);
    a.sync->enqueueRecord("trades", id);
  }
  // Two broker trades the cloud has; the second will not write locally.
  trade(a, "b1", kSyncCloudT0 + 10, false, "api_sync");
  trade(a, "b2", kSyncCloudT0 + 10, false, "api_sync");
  // The first letter picks the id: "tpl" for table_templates, "s" for sheets. Queuing them after
  // their trades does no harm, as a batch is sent in table order and not in queue order.
  for (const char* t : {"table_templates", "sheets"}) a.sync->enqueueRecord(t, t[0] == 't' ? "tpl" : "s");
  a.sync->enqueueRecord("trades", "b1");
  a.sync->enqueueRecord("trades", "b2");
  // A pushed trade leaves a new entry for its statistics row, so a single batch would not empty
  // the queue.
  pushAll(a);
  // Three manual trades and two broker trades. It stops the test here, since the later checks mean
  // nothing if the cloud lacks a row from the start.
  ASSERT_EQ(std::stoi(cloudText("SELECT COUNT(*) FROM public.trades WHERE deleted_at IS NULL")), 5);

  RepairDevice& b = device(user, "b", relay.baseUrl());
  // No complete pull yet: nothing is called.
  const size_t signedIn = relay.requestLines().size();
  reconcile(b);
  EXPECT_NE(log().find("Reconcile skipped: no complete pull yet"), std::string::npos) << log();
  // Measured against the count after sign-in, because signing in went through the relay as well.
  EXPECT_EQ(relay.requestLines().size(), signedIn);

  ASSERT_TRUE(pull(b));
  ASSERT_EQ(b.count("SELECT COUNT(*) FROM trades"), 5);
  // The device drops t2 for good and soft-deletes t1 (its statistics row stays), loses
  // both broker trades, and refuses to write b2 again.
  b.conn().run("DELETE FROM trade_stats_data WHERE trade_id = 't2'");
  // The same local loss has two meanings: t2 is a manual trade and must leave the cloud, while b1
  // and b2 are broker trades and must come back from it.
  b.conn().run("DELETE FROM trades WHERE id IN ('t2', 'b1', 'b2')");
  b.conn().run("UPDATE trades SET deleted_at = ? WHERE id = 't1'", kSyncCloudT0 + 20);
  // Makes the insert of b2 fail and no other, which shows that the mirror skips a single bad row
  // and carries on with the rest.
  b.conn().execute("CREATE TRIGGER refuse_b2 BEFORE INSERT ON trades WHEN NEW.id = 'b2' "
                   "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
  // A trade another device writes after b's pull: b never saw it.
  cloud.sql("INSERT INTO public.trades (id, user_id, sheet_id, created_at, updated_at) VALUES ('late', '" +
            user.userId + "', 's', now(), now())");

  reconcile(b);
  EXPECT_NE(log().find("Reconcile broker-mirror upsert skip b2: "), std::string::npos) << log();
  EXPECT_NE(log().find("Reconcile: broker mirror refreshed (1 api_sync trades, server-wins)"), std::string::npos)
      << log();
  // t0 and the two broker trades; t0's statistics only, t1's trade being gone.
  EXPECT_NE(log().find("Reconcile: sending 3 trades, 1 templates, 1 sheets, 0 setups, 0 images, 0 studies, "
                       "1 stats, allowEmpty=false"),
            std::string::npos)
      << log();
  EXPECT_NE(log().find("Reconcile result: {\"deleted\":"), std::string::npos) << log();
  EXPECT_EQ(b.count("SELECT COUNT(*) FROM trades WHERE id = 'b1' AND source = 'api_sync'"), 1);
  EXPECT_EQ(b.count("SELECT COUNT(*) FROM trades WHERE id = 'b2'"), 0);
  // A soft-deleted row and a row that does not exist both count 0 here, so false means "not live"
  // and no more than that.
  auto liveInCloud = [&](const std::string& id) {
    return cloudText("SELECT COUNT(*) FROM public.trades WHERE id = '" + id + "' AND deleted_at IS NULL") == "1";
  };
  EXPECT_TRUE(liveInCloud("t0"));
  // Still in b's database but soft-deleted there, so its id was left out of the list that was
  // sent.
  EXPECT_FALSE(liveInCloud("t1"));
  EXPECT_FALSE(liveInCloud("t2"));
  EXPECT_TRUE(liveInCloud("b1"));
  EXPECT_TRUE(liveInCloud("b2"));    // its id went although the local write failed
  EXPECT_TRUE(liveInCloud("late"));  // later than the cursor
  // The statistics of t1 and t2 left with their trades; b1 and b2 never had any.
  EXPECT_EQ(cloudText("SELECT string_agg(trade_id, ',' ORDER BY trade_id) FROM public.trade_stats_data"), "t0");
  // The first reconcile, skipped for want of a cursor, adds nothing to this count.
  EXPECT_EQ(relay.countRequests("POST /rest/v1/rpc/local_wins_reconcile"), 1);

  // A failing call is logged and the run still ends.
  relay.cutNextReplyTo("/rest/v1/rpc/local_wins_reconcile");
  reconcile(b, true);
  // The log still holds the first run's lines, so the flag's value is what proves that this one
  // comes from the second run.
  EXPECT_NE(log().find("allowEmpty=true"), std::string::npos) << log();
  EXPECT_NE(log().find("Reconcile ERROR: "), std::string::npos) << log();
}

// One scan meets four cases: an equal time, a newer local time, a newer local time already
// pending, and an id the cloud does not know.
TEST_F(SyncRepairsCloudTest, OrphanTradesAndTemplatesComparePendingAndTimes) {
  const auto user = cloud.makeUser();
  RepairDevice& a = device(user, "a");
  journal(a);
  for (const char* id : {"t0", "t1", "t2"}) trade(a, id, kSyncCloudT0 + 10, true);
  for (const char* id : {"t0", "t1", "t2"}) a.sync->enqueueRecord("trades", id);
  // The sheet goes without its template, so that the template scan further down meets a template
  // the cloud lacks.
  a.sync->enqueueRecord("sheets", "s");
  pushAll(a);
  ASSERT_EQ(a.count("SELECT COUNT(*) FROM sync_queue"), 0);

  // t0 as in the cloud; t1 a second later; t2 changed and already queued; t3 unknown to
  // the cloud and without statistics.
  a.conn().run("UPDATE trades SET updated_at = ? WHERE id = 't1'", kSyncCloudT0 + 11);
  // Also newer than the cloud's copy (T0 + 50 against T0 + 10), but the pending entry queued next
  // keeps the scan from adding it again.
  a.conn().run("UPDATE trades SET updated_at = ? WHERE id = 't2'", kSyncCloudT0 + 50);
  a.sync->enqueueRecord("trades", "t2");
  trade(a, "t3", kSyncCloudT0, false);
  std::atomic<int> wakes{0};
  // Registered after t2 was queued by hand, so the count covers the scans and nothing before them.
  const int listener = db::SyncQueueDao::onEnqueue().listen([&] { ++wakes; });
  run([&](auto done) { a.sync->enqueueOrphanTrades(done); });
  // t2 is the entry made by hand. The scan adds t1 with its statistics and t3 alone, having none.
  // That is why the message speaks of 2 trades although three differ from the cloud.
  EXPECT_EQ(a.outbox(), (std::vector<std::string>{"trades/t2", "trades/t1", "trade_stats_data/t1", "trades/t3"}));
  EXPECT_TRUE(debugSaw("SyncService: 2 orphan/stale trades found, enqueuing…")) << debugText();

  // The template is not in the cloud: it goes with its live columns only.
  for (int i = 0; i < 3; ++i)
    putRow(*a.db, db::templateColumnsTable(),
           db::TemplateColumn{.id = "c" + std::to_string(i), .templateId = "tpl", .displayName = "C",
                              .semanticType = "S" + std::to_string(i), .dataType = "text", .sortOrder = i, .isVisible = true,
                              .isRequired = false, .width = 100, .isBrokerLocked = false, .createdAt = kSyncCloudT0,
                              .updatedAt = kSyncCloudT0, .deletedAt = i == 2 ? std::optional<int64_t>(kSyncCloudT0) : std::nullopt});
  // Empties the queue so that the outbox shows what the template scan adds and nothing else.
  a.conn().run("DELETE FROM sync_queue");
  run([&](auto done) { a.sync->enqueueOrphanTemplates(done); });
  // c2 carries a deletion time (i == 2) and stays behind. The template comes ahead of its columns.
  EXPECT_EQ(a.outbox(), (std::vector<std::string>{"table_templates/tpl", "template_columns/c0", "template_columns/c1"}));
  run([&](auto done) { a.sync->enqueueOrphanSheets(done); });  // the sheet is in the cloud as it is
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'sheets'"), 0);
  EXPECT_EQ(wakes.load(), 0);  // every orphan entry is silent
  // The listener refers to a local counter, so it must be gone before the test returns.
  db::SyncQueueDao::onEnqueue().unlisten(listener);

  // A cloud time that does not parse fails the scan as a whole.
  a.conn().run("DELETE FROM sync_queue");
  // PostgreSQL accepts 'infinity' as a timestamp, but it is no date the scan can read.
  cloud.sql("UPDATE public.trades SET updated_at = 'infinity' WHERE id = 't0'");
  run([&](auto done) { a.sync->enqueueOrphanTrades(done); });
  // t1, t2 and t3 still differ from the cloud and have no pending entry now, so zero shows that
  // the failed scan did not queue a part of them.
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM sync_queue"), 0);
  EXPECT_TRUE(debugSaw("SyncService.enqueueOrphanTrades error: ")) << debugText();
}

// A cloud whose template came without its columns (they were never queued): the template
// scan finds the template as it is, and the columns go all the same, so a second device
// sees the sheet's columns.
TEST_F(SyncRepairsCloudTest, ColumnsTheCloudNeverHeldAreQueuedForATemplateItHas) {
  const auto user = cloud.makeUser();
  RepairDevice& a = device(user, "a");
  journal(a);
  trade(a, "t0", kSyncCloudT0 + 10, true);
  a.sync->enqueueRecord("table_templates", "tpl");
  a.sync->enqueueRecord("sheets", "s");
  a.sync->enqueueRecord("trades", "t0");
  pushAll(a);
  // Written after the push and never queued, which is how the cloud comes to hold the template
  // without them.
  for (int i = 0; i < 3; ++i)
    putRow(*a.db, db::templateColumnsTable(),
           db::TemplateColumn{.id = "c" + std::to_string(i), .templateId = "tpl", .displayName = "C",
                              .semanticType = "S" + std::to_string(i), .dataType = "text", .sortOrder = i,
                              .isVisible = true, .isRequired = false, .width = 100, .isBrokerLocked = false,
                              .createdAt = kSyncCloudT0, .updatedAt = kSyncCloudT0,
                              .deletedAt = i == 2 ? std::optional<int64_t>(kSyncCloudT0) : std::nullopt});
  ASSERT_EQ(cloudText("SELECT count(*) FROM public.template_columns"), "0");
  ASSERT_EQ(a.count("SELECT COUNT(*) FROM sync_queue"), 0);

  run([&](auto done) { a.sync->enqueueOrphanTemplates(done); });
  // The template itself is not queued, its time being the same on both sides; c2 is deleted and
  // not counted as missing.
  EXPECT_EQ(a.outbox(), (std::vector<std::string>{"template_columns/c0", "template_columns/c1"}));
  EXPECT_NE(log().find("Repair: 2 template columns missing in the cloud, enqueuing"), std::string::npos) << log();
  pushAll(a);
  EXPECT_EQ(cloudText("SELECT count(*) FROM public.template_columns WHERE template_id = 'tpl'"), "2");
  // Nothing is missing any more: a second scan queues nothing.
  run([&](auto done) { a.sync->enqueueOrphanTemplates(done); });
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM sync_queue"), 0);

  // A device with an empty database shows what the cloud really holds, untouched by a's local
  // rows.
  RepairDevice& b = device(user, "b");
  ASSERT_TRUE(pull(b));
  EXPECT_EQ(b.count("SELECT COUNT(*) FROM template_columns WHERE template_id = 'tpl' AND deleted_at IS NULL"), 2);
  EXPECT_EQ(b.count("SELECT COUNT(*) FROM trades WHERE sheet_id = 's'"), 1);
}

TEST_F(SyncRepairsCloudTest, OrphanStatsSetupsAndResearch) {
  const auto user = cloud.makeUser();
  RepairDevice& a = device(user, "a");
  journal(a);
  trade(a, "t0", kSyncCloudT0, true);
  trade(a, "t1", kSyncCloudT0, true);
  a.sync->enqueueRecord("trades", "t0");
  pushAll(a);  // t0 and its statistics row
  a.conn().run("DELETE FROM sync_queue");

  // t1's row is missing whatever the times; t0's is there however old.
  a.conn().run("UPDATE trades SET updated_at = ? WHERE id = 't0'", kSyncCloudT0 + 500);
  run([&](auto done) { a.sync->enqueueOrphanStats(done); });
  // The trade t1 is unknown to the cloud too, yet only its statistics entry appears: this scan
  // looks at statistics rows and leaves trades to their own scan.
  EXPECT_EQ(a.outbox(), std::vector<std::string>{"trade_stats_data/t1"});
  EXPECT_TRUE(debugSaw("SyncService: 1 orphan stats found, enqueuing…")) << debugText();
  run([&](auto done) { a.sync->enqueueOrphanStats(done); });  // already pending
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM sync_queue"), 1);
  pushAll(a);
  // The earlier "1 orphan stats found" line would otherwise match the negative check below.
  clearDebug();
  run([&](auto done) { a.sync->enqueueOrphanStats(done); });
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM sync_queue"), 0);
  EXPECT_FALSE(debugSaw("orphan stats found")) << debugText();

  putRow(*a.db, db::setupsTable(),
         db::Setup{.id = "su", .userId = user.userId, .identifier = "ORB", .name = "ORB", .sortOrder = 0,
                   .createdAt = kSyncCloudT0, .updatedAt = kSyncCloudT0});
  run([&](auto done) { a.sync->enqueueOrphanSetups(done); });
  EXPECT_EQ(a.outbox(), std::vector<std::string>{"setups/su"});
  a.conn().run("DELETE FROM sync_queue");

  // A study deleted here and in the cloud comes back on every run.
  putRow(*a.db, db::researchStudiesTable(),
         db::ResearchStudy{.id = "st", .userId = user.userId, .name = "Gaps", .templateId = "tpl", .source = "charts",
                           .icon = "bar_chart", .createdAt = kSyncCloudT0, .updatedAt = kSyncCloudT0,
                           .deletedAt = std::optional<int64_t>(kSyncCloudT0)});
  a.sync->enqueueRecord("research_studies", "st");
  pushAll(a);
  ASSERT_EQ(cloudText("SELECT COUNT(*) FROM public.research_studies WHERE deleted_at IS NOT NULL"), "1");
  for (int round = 0; round < 2; ++round) {
    run([&](auto done) { a.sync->enqueueOrphanResearch(done); });
    // One more entry on each run, 1 and then 2: unlike the statistics scan, this one does not hold
    // back when an entry is already pending.
    EXPECT_EQ(a.count("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'research_studies'"), round + 1);
  }
}

// With at most 1000 rows in an answer, 2500 trades take three pages: 1000, 1000 and 500. A scan
// that stopped after the first would take 1500 trades for missing and queue them.
TEST_F(SyncRepairsCloudTest, ReadsPagePastTheRowCap) {
  const QString capped = cloud.startExtraServer([](cloud::ServerConfig& c) { c.rowCap = 1000; });
  const auto user = cloud.makeUser();
  RepairDevice& a = device(user, "a", capped);
  journal(a);
  constexpr int kTrades = 2500;
  // A single transaction for 5000 inserts, instead of a commit for each row.
  a.db->transaction([&] {
    for (int i = 0; i < kTrades; ++i) trade(a, "t" + std::to_string(10000 + i), kSyncCloudT0, true, "api_sync");
  });
  // The cloud rows are written directly with the same ids, t10000 to t12499, and the same times as
  // the local ones. A difference in time would make a trade look stale and spoil the zero below.
  cloud.sql("INSERT INTO public.trades (id, user_id, sheet_id, source, created_at, updated_at) "
            "SELECT 't' || (10000 + g), '" + user.userId + "', 's', 'api_sync', to_timestamp(" +
            std::to_string(kSyncCloudT0) + "), to_timestamp(" + std::to_string(kSyncCloudT0) + ") FROM generate_series(0, " +
            std::to_string(kTrades - 1) + ") g;"
            "INSERT INTO public.trade_stats_data (trade_id, user_id) "
            "SELECT 't' || (10000 + g), '" + user.userId + "' FROM generate_series(0, " +
            std::to_string(kTrades - 1) + ") g");
  run([&](auto done) { a.sync->enqueueOrphanTrades(done); });
  run([&](auto done) { a.sync->enqueueOrphanStats(done); });
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM sync_queue"), 0) << debugText();

  // The broker mirror sees every page too.
  a.sync->resetLastPulledAt(nowMs());
  reconcile(a);
  EXPECT_NE(log().find("Reconcile: broker mirror refreshed (2500 api_sync trades, server-wins)"), std::string::npos)
      << log();
  EXPECT_NE(log().find("Reconcile: sending 2500 trades"), std::string::npos) << log();
}

TEST_F(SyncRepairsCloudTest, InitialPushSendsTwentyBatchesAndLeavesTheRest) {
  const auto user = cloud.makeUser();
  RepairDevice& a = device(user, "a");
  journal(a);  // 2 entries
  // Twenty batches' worth and 200 more.
  const int sent = 20 * int(SyncService::kPushBatchSize);
  // The journal's two rows count as entries too. With a batch of 50, say, sent would be 1000 and
  // trades 1198, giving 1200 entries in all and 200 left over.
  const int trades = sent + 200 - 2;
  a.db->transaction([&] {
    // No statistics: a pushed trade would otherwise leave another entry and upset the count of
    // what remains.
    for (int i = 0; i < trades; ++i) trade(a, "t" + std::to_string(10000 + i), kSyncCloudT0, false);
  });
  std::atomic<int> wakes{0};
  const int listener = db::SyncQueueDao::onEnqueue().listen([&] { ++wakes; });
  std::optional<std::optional<std::string>> result;
  a.sync->initialPush([&](std::optional<std::string> error) { result = error; });
  cloud.waitUntil([&] { return result.has_value(); });
  db::SyncQueueDao::onEnqueue().unlisten(listener);
  // The error text is read only when the check fails, which is when the inner optional holds one.
  EXPECT_FALSE(*result) << **result;
  // Unlike the orphan scans, the first push does wake the queue's listeners.
  EXPECT_GE(wakes.load(), 1);
  EXPECT_TRUE(debugSaw("SyncService.initialPush: " + std::to_string(trades) + " trades")) << debugText();
  EXPECT_TRUE(debugSaw("SyncService.initialPush: 1 templates"));
  EXPECT_TRUE(debugSaw("SyncService.initialPush: 0 research entries"));
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM sync_queue"), 200);
  // Summed over the three tables, since the template and the sheet take up two places in the
  // twenty batches.
  EXPECT_EQ(std::stoi(cloudText("SELECT COUNT(*) FROM public.trades")) +
                std::stoi(cloudText("SELECT COUNT(*) FROM public.sheets")) +
                std::stoi(cloudText("SELECT COUNT(*) FROM public.table_templates")),
            sent);
}

TEST_F(SyncRepairsCloudTest, RemoteDataCountsDeletedTradesAndFailsClosed) {
  const auto user = cloud.makeUser();
  RepairDevice& a = device(user, "a");
  EXPECT_FALSE(ask([&](auto done) { a.sync->hasRemoteData(done); }));
  // Written as already deleted: a user who removed all trades still has remote data.
  cloud.sql("INSERT INTO public.trades (id, user_id, created_at, updated_at, deleted_at) VALUES ('gone', '" +
            user.userId + "', now(), now(), now())");
  EXPECT_TRUE(ask([&](auto done) { a.sync->hasRemoteData(done); }));
  // Another user's trade is not this user's data.
  const auto other = cloud.makeUser();
  RepairDevice& b = device(other, "b");
  EXPECT_FALSE(ask([&](auto done) { b.sync->hasRemoteData(done); }));

  // Nobody listening: false.
  QTcpServer probe;
  // Listening and closing again yields a local port on which nothing answers, so requests fail
  // without leaving the machine.
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
  const QString nowhere = QString("http://127.0.0.1:%1").arg(probe.serverPort());
  probe.close();
  // The service goes before the client it works with is replaced.
  a.sync.reset();
  a.client = makeClient(nowhere, a.storage, false);
  a.client->initialize();
  // The stored session is loaded by initialize, possibly later than its return; the service is
  // built once it is there.
  cloud.waitUntil([&] { return a.client->currentSession().has_value(); });
  a.sync = std::make_unique<SyncService>(*a.db, a.client, std::nullopt, a.prefs);
  // The same user got true a moment ago, so this false is the network failure. A caller cannot
  // tell it from an empty cloud.
  EXPECT_FALSE(ask([&](auto done) { a.sync->hasRemoteData(done); }));
}

}  // namespace
}  // namespace vp::test
