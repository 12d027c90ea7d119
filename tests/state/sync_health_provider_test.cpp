// Sync health: the value type's texts and thresholds, the cloud reply, the last-sync time,
// the folder sizes, and a refresh over a real database.
#include "state/providers/sync_health_provider.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "data/database/connection.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "services/platform/timer_clock.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/sync_mode_provider.h"
#include "state/providers/sync_provider.h"
#include "support/core_app.h"
#include "support/state_db_fixture.h"

namespace vp::state_tests {
namespace {

namespace fs = std::filesystem;
using state::SyncHealthNotifier;

// The unit is picked from the raw byte count, before rounding: 1'048'575 is still KB and prints as
// 1024 KB, one byte more is 1.0 MB. KB are rounded to whole numbers with halves going up, so 1'536
// (1.5) gives 2 and 2'560 (2.5) gives 3, where rounding halves to even would give 2. MB and GB
// keep one decimal.
TEST(SyncHealthBytes, FormatsEachUnitAtItsBoundaries) {
  struct Case {
    int64_t bytes;
    const char* text;
  };
  const Case cases[] = {
      {0, "0 B"},           {1'023, "1023 B"},          {1'024, "1 KB"},          {1'536, "2 KB"},
      {2'560, "3 KB"},      {1'048'575, "1024 KB"},     {1'048'576, "1.0 MB"},    {5'347'737, "5.1 MB"},
      {1'073'741'823, "1024.0 MB"}, {1'073'741'824, "1.0 GB"}, {5'905'580'032, "5.5 GB"},
  };
  for (const Case& c : cases) EXPECT_EQ(SyncHealthState::_formatBytes(c.bytes), c.text) << c.bytes;
}

// Usage is database plus media over the limit, capped at 100. 400 + 300 of 1'000 is exactly 70 and
// already a warning; 2'000 + 500 gives 100, not 250. A limit of 0 yields 0 percent and the normal
// state instead of a division by zero.
TEST(SyncHealthBytes, UsageIsWarningFromSeventyAndCriticalFromNinetyPercent) {
  struct Case {
    int64_t db;
    int64_t media;
    int64_t limit;
    double percent;
    StorageState state;
  };
  const Case cases[] = {
      {699, 0, 1'000, 69.9, StorageState::normal},    {400, 300, 1'000, 70.0, StorageState::warning},
      {899, 0, 1'000, 89.9, StorageState::warning},   {0, 900, 1'000, 90.0, StorageState::critical},
      {2'000, 500, 1'000, 100.0, StorageState::critical}, {500, 500, 0, 0.0, StorageState::normal},
  };
  for (const Case& c : cases) {
    SyncHealthState s;
    s.dbSizeBytes = c.db;
    s.mediaSizeBytes = c.media;
    s.storageLimitBytes = c.limit;
    EXPECT_NEAR(s.storageUsagePercent(), c.percent, 1e-9) << c.db << "+" << c.media << "/" << c.limit;
    EXPECT_EQ(s.storageState(), c.state) << c.db << "+" << c.media << "/" << c.limit;
  }
  SyncHealthState s;
  // 1'536 + 5'346'201 = 5'347'737 bytes, the 5.1 MB case of the test above. The limit is not set
  // here, so its text shows the default.
  s.dbSizeBytes = 1'536;
  s.mediaSizeBytes = 5'346'201;
  EXPECT_EQ(s.totalStorageFormatted(), "5.1 MB");
  EXPECT_EQ(s.storageLimitFormatted(), "1.0 GB");
  EXPECT_EQ(toString(StorageState::warning), "StorageState.warning");
}

TEST(SyncHealthCloudReply, OptionalKeysDefaultAndAMissingRequiredKeyChangesNothing) {
  SyncHealthState before;
  // Earlier counts that the reply must replace: setups is absent from the first reply and has to
  // become 0, not stay 3.
  before.cloudTrades = 7;
  before.cloudSetups = 3;
  const SyncHealthState after =
      withCloudCounts(before, Json{{"trades", 12.9}, {"templates", 2}, {"images", 4}, {"stats", 12}});
  EXPECT_EQ(after.cloudTrades, 12) << "reals are truncated";
  EXPECT_EQ(after.cloudTemplates, 2);
  EXPECT_EQ(after.cloudSetups, 0);
  EXPECT_EQ(after.cloudStudies, 0);
  // Unlike setups and studies, these two stay none when absent, which keeps "not told" apart from
  // a real 0 such as the one in the next reply.
  EXPECT_EQ(after.cloudTradesSharedWithMentor, std::nullopt);
  EXPECT_EQ(after.cloudTradesFromBroker, std::nullopt);
  // A null counts like a missing key: setups becomes 0 and nothing is thrown.
  const SyncHealthState withAll = withCloudCounts(
      before, Json{{"trades", 1}, {"templates", 1}, {"images", 1}, {"stats", 1}, {"setups", nullptr},
                   {"studies", 5}, {"trades_shared_with_mentor", 2}, {"trades_from_broker", 0}});
  EXPECT_EQ(withAll.cloudSetups, 0);
  EXPECT_EQ(withAll.cloudStudies, 5);
  EXPECT_EQ(withAll.cloudTradesSharedWithMentor, 2);
  EXPECT_EQ(withAll.cloudTradesFromBroker, 0);

  // In turn: no trades key, trades as text, a list in place of the object, and null. The new state
  // exists only as a return value, so after a throw the caller still has the one it passed in.
  const Json bad[] = {Json{{"templates", 1}, {"images", 1}, {"stats", 1}},
                      Json{{"trades", "12"}, {"templates", 1}, {"images", 1}, {"stats", 1}},
                      Json::array({1, 2}), Json()};
  for (const Json& reply : bad) {
    EXPECT_THROW((void)withCloudCounts(before, reply), std::runtime_error) << reply.dump();
  }
}

TEST(SyncHealthState, CopyWithSetsAnOptionalFieldToNoneAndKeepsTheLimit) {
  SyncHealthState s;
  s.cloudTrades = 5;
  s.lastSyncAt = 1000;
  s.storageLimitBytes = 42;
  SyncHealthState::Changes c;
  // An empty optional given here is a change to none. A field that is not given at all, such as
  // lastSyncAt, keeps its value; the two cases must not be mixed up.
  c.cloudTrades = std::optional<int64_t>();
  c.localTrades = 3;
  const SyncHealthState next = s.copyWith(c);
  EXPECT_EQ(next.cloudTrades, std::nullopt);
  EXPECT_EQ(next.lastSyncAt, 1000);
  EXPECT_EQ(next.localTrades, 3);
  // The limit is carried over and does not fall back to its default.
  EXPECT_EQ(next.storageLimitBytes, 42);
}

// The order of the arguments does not matter. Text that does not parse, the empty string included,
// is treated like a missing time, so the other one is taken; with neither there is no time at all.
TEST(SyncHealthLastSync, TakesTheLaterTimeOrTheOneThatParses) {
  const std::optional<std::string> pulled = "2026-03-01T10:00:00.000Z";
  const std::optional<std::string> synced = "2026-03-01T09:00:00.000Z";
  const int64_t pulledMs = *parseIso8601Ms(*pulled);
  const int64_t syncedMs = *parseIso8601Ms(*synced);
  EXPECT_EQ(latestSyncTime(pulled, synced), pulledMs);
  EXPECT_EQ(latestSyncTime(synced, pulled), pulledMs);
  EXPECT_EQ(latestSyncTime(std::string("not a time"), synced), syncedMs);
  EXPECT_EQ(latestSyncTime(pulled, std::string("")), pulledMs);
  EXPECT_EQ(latestSyncTime(std::nullopt, std::nullopt), std::nullopt);
}

class SyncHealthFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("vp_health_" + newHexId32());
    fs::create_directories(root / "images" / "trades" / "t1");
  }
  void TearDown() override { fs::remove_all(root); }
  void write(const fs::path& file, size_t bytes) {
    fs::create_directories(file.parent_path());
    // The temporary stream is closed at the end of the statement, which puts all bytes in the file
    // before anything measures it.
    std::ofstream(file, std::ios::binary) << std::string(bytes, 'x');
  }
  fs::path root;
};

TEST_F(SyncHealthFolders, MediaCountsEveryRegularFileBelowTheFolderAndTheDatabaseOnlyItsMainFile) {
  write(root / "images" / "a.png", 100);
  write(root / "images" / "trades" / "t1" / "b.webp", 2'000);
  write(root / "images" / "trades" / "t1" / "deep" / "c.jpg", 30);
  // These 50'000 bytes can be reached from the images folder only through links, one to the folder
  // and one to the file. Following either would push the sum past 100 + 2'000 + 30 = 2'130.
  fs::path outside = root / "outside";
  write(outside / "big.bin", 50'000);
  fs::create_directory_symlink(outside, root / "images" / "linked");
  fs::create_symlink(outside / "big.bin", root / "images" / "big-link.bin");
  EXPECT_EQ(sync_health::_getMediaSize(root / "images"), 2'130);
  // A missing folder measures 0 and does not throw; the same goes for a missing database file
  // below.
  EXPECT_EQ(sync_health::_getMediaSize(root / "no-such-folder"), 0);

  EXPECT_EQ(sync_health::_getDbSize(root), 0);
  write(root / "vorn_plix.sqlite", 4'096);
  // SQLite keeps its write-ahead log and shared-memory index in these side files. They come and go
  // with open connections, and the size stays at the 4'096 bytes of the main file.
  write(root / "vorn_plix.sqlite-wal", 9'999);
  write(root / "vorn_plix.sqlite-shm", 32'768);
  EXPECT_EQ(sync_health::_getDbSize(root), 4'096);
}

// Runs the event loop until `done` or 20 s.
void runUntil(const std::function<bool()>& done) {
  // Running out of time gives no sign to the caller, who has to check the condition again
  // afterwards.
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 20'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Adds measured folders, a manual clock and a Qt application to the database fixture, because a
// refresh reports back through the event loop.
class SyncHealthRefresh : public StateDbTest {
 protected:
  void SetUp() override {
    StateDbTest::SetUp();
    // root is set by the base SetUp, which is why this comes after it. The overrides are pushed
    // before anything calls c(), or the container would not see them.
    images = root / "images";
    fs::create_directories(images);
    fs::create_directories(root / "data");  // a stand-in database file is measured there
    extraOverrides.push_back(state::syncHealthPathsProvider.overrideWithValue(
        // By value: a refresh still measuring on a worker may outlive the test's fixture.
        state::SyncHealthPaths{[dir = root / "data"] { return dir; }, [dir = images] { return dir; }}));
    extraOverrides.push_back(state::syncHealthClockProvider.overrideWithValue(
        std::shared_ptr<TimerClock>(std::make_shared<ManualTimerClock>())));
  }
  // Starts a refresh and runs the event loop until its callback has come. A failed ASSERT leaves
  // only this helper: it marks the test as failed, but the test body goes on.
  void refresh(bool force) {
    bool done = false;
    c().read(state::syncHealthNotifierProvider)->refresh(force, [&] { done = true; });
    runUntil([&] { return done; });
    ASSERT_TRUE(done);
  }
  // A reference into the provider's state. To compare across a refresh, take a copy first.
  const SyncHealthState& health() { return c().read(state::syncHealthStateProvider); }
  void write(const fs::path& file, size_t bytes) { std::ofstream(file, std::ios::binary) << std::string(bytes, 'x'); }

  // As a member it exists before SetUp runs and goes only after TearDown has dropped the
  // container.
  ScopedCoreApplication app;
  fs::path images;
};

TEST_F(SyncHealthRefresh, CountsTheUsersLiveRowsAndMeasuresSizesOnlyWhenForcedOrFirst) {
  // Four trades go in before the first refresh and two count: t3 is deleted itself and t4 lies on
  // a deleted sheet. The source api_sync makes t2 the one broker trade.
  addTrade("t1", Json::object(), 1);
  addTrade("t2", Json::object(), 2, "s1", "api_sync");
  addTrade("t3", Json::object(), 3);
  conn().run("UPDATE trades SET deleted_at = 5 WHERE id = 't3'");
  // A trade on a deleted sheet does not count.
  conn().run("INSERT INTO sheets (id, user_id, template_id, name, is_default, created_at, updated_at, deleted_at) "
             "VALUES ('gone', ?, 'tpl', 'Gone', 0, 0, 0, 9)",
             std::string(kUser));
  addTrade("t4", Json::object(), 4, "gone");
  conn().run("INSERT INTO table_templates (id, user_id, name, is_auto_generated, created_at, updated_at) "
             "VALUES ('auto', ?, 'Auto', 1, 0, 0)",
             std::string(kUser));
  conn().run("INSERT INTO trade_images (id, trade_id, user_id, storage_path, local_path, file_name, created_at) "
             "VALUES ('i1', 't1', ?, 'k1', 'images/a.png', 'a.png', 0), "
             "('i2', 't1', ?, 'k2', 'images/b.png', 'b.png', 0)",
             std::string(kUser), std::string(kUser));
  // uploaded_at alone tells the two images apart: i1 stays NULL and is the one not uploaded.
  conn().run("UPDATE trade_images SET uploaded_at = 1 WHERE id = 'i2'");
  prefs->setString("sync_last_synced_at_" + std::string(kUser), "2026-02-01T08:00:00.000Z");
  write(images / "a.png", 1'500);
  write(root / "data" / "vorn_plix.sqlite", 2'048);

  // Not forced, yet the sizes are measured, because this is the first refresh.
  refresh(false);
  EXPECT_EQ(health().localTrades, 2);
  EXPECT_EQ(health().localBrokerTrades, 1);
  EXPECT_EQ(health().localTemplates, 1) << "the auto-generated template is left out";
  EXPECT_EQ(health().localImages, 2);
  EXPECT_EQ(health().imagesNotUploaded, 1);
  EXPECT_EQ(health().mediaSizeBytes, 1'500);
  EXPECT_EQ(health().dbSizeBytes, 2'048);
  EXPECT_EQ(health().lastSyncAt, parseIso8601Ms("2026-02-01T08:00:00.000Z"));
  EXPECT_EQ(health().cloudTrades, std::nullopt) << "no backend: the cloud side stays unknown";

  // 500 more bytes on disk: the unforced refresh below keeps showing 1'500, the forced one gives
  // 1'500 + 500 = 2'000.
  write(images / "b.png", 500);
  addTrade("t5", Json::object(), 5);
  refresh(false);
  EXPECT_EQ(health().localTrades, 3) << "counts are read every time";
  EXPECT_EQ(health().mediaSizeBytes, 1'500) << "sizes only on forced refreshes";
  refresh(true);
  EXPECT_EQ(health().mediaSizeBytes, 2'000);
}

// Counts kept from one call to the next must never outlive a write that moves them: each
// kind of write is followed by a count that has to match the rows as they now stand.
TEST_F(SyncHealthRefresh, KeptCountsFollowEveryKindOfWrite) {
  addTrade("t1", Json::object(), 1);
  addTrade("t2", Json::object(), 2, "s1", "api_sync");
  conn().run("INSERT INTO trade_stats_data (trade_id, user_id, sheet_id) VALUES ('t1', ?, 's1'), ('t2', ?, 's1')",
             std::string(kUser), std::string(kUser));
  const auto counts = [&] { return countLocalSyncHealth(*db, kUser); };
  // From here on `expected` is edited by hand, field by field, and compared as a whole, so a count
  // that moves when it should not is caught too.
  SyncHealthLocalCounts expected = counts();
  ASSERT_EQ(expected.trades, 2);
  ASSERT_EQ(expected.stats, 2);
  EXPECT_EQ(counts(), expected) << "nothing written: the same counts";

  // A rolled-back transaction leaves every count as it was.
  try {
    conn().transaction([&] {
      addTrade("t3", Json::object(), 3);
      // Leaving the callback by an exception rolls the insert back; the same exception then
      // reaches the catch below.
      throw std::runtime_error("rolled back");
    });
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(counts(), expected);

  // Counted inside an open transaction, the uncommitted row is seen but not kept.
  try {
    conn().transaction([&] {
      // The id t3 can be used again only because the first insert was rolled back.
      addTrade("t3", Json::object(), 3);
      EXPECT_EQ(counts().trades, 3);
      throw std::runtime_error("rolled back");
    });
  } catch (const std::runtime_error&) {
  }
  // Had the 3 from inside the transaction been kept, it would turn up here although the row is
  // gone.
  EXPECT_EQ(counts().trades, 2);

  // Only the outbox written: the pending count moves, the others stay right.
  conn().run("INSERT INTO sync_queue (id, target_table, record_id, operation, payload, created_at, user_id) "
             "VALUES ('q1', 'trades', 't1', 'update', '{}', 0, ?)",
             std::string(kUser));
  expected.pending = 1;
  EXPECT_EQ(counts(), expected);

  // A sheet deleted takes its trades out of the count, though no trade row was written.
  conn().run("UPDATE sheets SET deleted_at = 9 WHERE id = 's1'");
  expected.trades = 0;
  expected.brokerTrades = 0;
  EXPECT_EQ(counts(), expected);
  conn().run("UPDATE sheets SET deleted_at = NULL WHERE id = 's1'");
  expected.trades = 2;
  expected.brokerTrades = 1;
  EXPECT_EQ(counts(), expected);

  // A trade deleted moves the statistics count (its own table untouched); a DELETE of
  // every outbox row, which SQLite may do without reporting rows, empties the backlog.
  conn().run("UPDATE trades SET deleted_at = 7 WHERE id = 't2'");
  // Without a WHERE, SQLite can clear the whole table at once and skip the update hook. Counts
  // refreshed by that hook alone would still show one pending entry.
  conn().run("DELETE FROM sync_queue");
  // Only t1 is left with its statistics row; the row of t2 is still in the table but belongs to a
  // deleted trade.
  expected.trades = 1;
  expected.brokerTrades = 0;
  expected.stats = 1;
  expected.pending = 0;
  EXPECT_EQ(counts(), expected);

  // Another connection to the same file: its commit is seen too.
  {
    // The first connection's hooks and change counters do not register writes made here, so the
    // kept counts need some other way to notice this commit.
    auto other = db::Connection::open(db->filePath().string());
    other->run("INSERT INTO trade_images (id, trade_id, user_id, storage_path, local_path, file_name, created_at) "
               "VALUES ('i1', 't1', ?, 'k1', 'images/a.png', 'a.png', 0)",
               std::string(kUser));
  }
  expected.images = 1;
  expected.imagesNotUploaded = 1;
  EXPECT_EQ(counts(), expected);

  // Another user's counts are not handed out for this one.
  EXPECT_EQ(countLocalSyncHealth(*db, "someone-else").trades, 0);
  EXPECT_EQ(counts(), expected);
}

TEST_F(SyncHealthRefresh, AFailingReadLogsAndKeepsWhatWasThere) {
  refresh(false);
  // A copy on purpose: a reference would follow the refresh, and the comparison below would hold
  // whatever happened.
  const SyncHealthState before = health();
  std::vector<std::string> lines;
  setDebugLogSinkForTesting([&](const std::string& line) { lines.push_back(line); });
  // Without this table the counting fails inside the refresh. The refresh still has to call its
  // callback, or the helper would wait until its time is up and fail.
  conn().run("DROP TABLE trade_images");
  refresh(true);
  // The sink writes to a local vector and is taken off before that vector goes out of scope.
  setDebugLogSinkForTesting({});
  EXPECT_EQ(health(), before);
  bool logged = false;
  // rfind with position 0 tests for a prefix; the error text after it is left open.
  for (const auto& line : lines) logged |= line.rfind("SyncHealthNotifier.refresh error: ", 0) == 0;
  EXPECT_TRUE(logged);
}

TEST_F(SyncHealthRefresh, ManualSyncDoesNothingWithoutCloudSync) {
  bool done = false;
  auto notifier = c().read(state::syncHealthNotifierProvider);
  // The event loop is not run in this test, so the callback has to come before triggerSync
  // returns.
  notifier->triggerSync([&] { done = true; });
  EXPECT_TRUE(done) << "at once";
  EXPECT_FALSE(notifier->isSyncRunning());
  EXPECT_EQ(c().read(state::syncStatusProvider), state::SyncStatus::idle);
}


TEST_F(SyncHealthRefresh, TheAutomaticReconcileRunsOnceAndOnlyForAMismatchWithAnEmptyOutbox) {
  auto notifier = c().read(state::syncHealthNotifierProvider);
  struct Case {
    const char* name;
    std::optional<int64_t> cloudTrades;
    int64_t pending;
    int attemptsAfter;
  };
  // The cases share one notifier and their order matters, because the attempt count carries over.
  // The fourth raises it to 1; the fifth differs as well (14 against 10) but leaves it at 1, since
  // the single attempt is used up.
  const Case cases[] = {
      {"cloud unknown", std::nullopt, 0, 0},
      {"counts agree", 10, 0, 0},
      {"outbox not empty", 12, 3, 0},
      {"mismatch", 12, 0, 1},
      {"a later mismatch in the same run", 14, 0, 1},
  };
  std::vector<std::string> lines;
  setDebugLogSinkForTesting([&](const std::string& line) { lines.push_back(line); });
  for (const Case& k : cases) {
    SyncHealthState s;
    s.localTrades = 10;
    s.cloudTrades = k.cloudTrades;
    // The other cloud counts are known and agree with the local ones, which leaves trades as the
    // only possible mismatch.
    s.cloudTemplates = s.cloudSetups = s.cloudImages = s.cloudStats = s.cloudStudies = 0;
    s.pendingCount = k.pending;
    c().notifier(state::syncHealthStateProvider).set(s);
    notifier->_autoReconcileAfterDone();
    EXPECT_EQ(notifier->autoReconcileAttempts(), k.attemptsAfter) << k.name;
  }
  setDebugLogSinkForTesting({});
  // Five calls, one attempt: each of the two lines is logged once in all.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "SyncHealth: auto-reconcile attempt 1/1"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "SyncHealth: auto-reconciling discrepancy…"), 1);
}

}  // namespace
}  // namespace vp::state_tests
