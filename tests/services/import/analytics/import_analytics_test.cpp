/*
 * Checks that sync counters survive being recorded, kept as JSON text under one preferences key
 * and read back, and that error messages fall into a fixed set of categories. The recorder tests
 * change counts through a recorder, then read them from it or from a second store opened on the
 * same file. The fixture pins the clock and the local zone because the stored sync time is local
 * wall-clock text without an offset, so it depends on both.
 */
#include "services/import/analytics/import_analytics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "data/preferences/preferences_store.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/ulid.h"
#include "services/import/analytics/import_analytics_recorder.h"
#include "services/import/analytics/sync_result.h"

namespace vp {
namespace {

namespace fs = std::filesystem;

// 2024-01-15T15:00:00.250Z, 10:00:00.250 in New York.
constexpr int64_t kNowMs = 1705330800250;

class ImportAnalyticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A random directory name keeps runs at the same time from sharing one prefs.json.
    _dir = fs::temp_directory_path() / ("vp-analytics-" + newHexId32());
    fs::create_directories(_dir);
    _file = _dir / "prefs.json";
    setClockForTesting([] { return kNowMs; });
    setLocalZoneForTesting(findZone("America/New_York").zone);
  }
  void TearDown() override {
    // Clears the overrides so that later tests in this process don't inherit them.
    setClockForTesting({});
    setLocalZoneForTesting(nullptr);
    fs::remove_all(_dir);
  }
  fs::path _dir, _file;
};

struct CategoryCase {
  const char* message;
  const char* category;
};

// Rules match pieces of text in either case, so their order matters. "Token rate limit" holds both
// an auth word and a rate word and comes out as auth_error. A message that matches nothing, the
// empty one included, is "other".
TEST(ImportAnalyticsCategories, FirstMatchingRuleDecides) {
  static const CategoryCase kCases[] = {
      {"Too Many Requests (429)", "rate_limit"},
      {"Invalid API token", "auth_error"},
      {"Connection reset", "network_error"},
      {"Could not parse date", "parse_error"},
      {"Generated report", "rate_limit"},  // "generated" holds "rate"
      {"Author not found", "auth_error"},   // "author" holds "auth"
      {"HTTP 401", "auth_error"},
      {"UNAUTHORIZED", "auth_error"},
      {"Bad credentials", "auth_error"},
      {"Token rate limit", "auth_error"},  // auth is tested before rate
      {"Request timeout", "network_error"},
      {"NETWORK down", "network_error"},
      {"Unexpected file format", "parse_error"},
      {"Something else", "other"},
      {"", "other"},
  };
  for (const CategoryCase& c : kCases) {
    EXPECT_EQ(categorizeError(c.message), c.category) << "message: \"" << c.message << "\"";
  }
}

TEST_F(ImportAnalyticsTest, RecordRoundTripsThroughThePreferencesStore) {
  {
    PreferencesStore prefs(_file);
    ImportAnalyticsRecorder recorder(prefs);
    EXPECT_EQ(recorder.current(), ImportAnalytics{});
    EXPECT_TRUE(recorder.recordConnectionChange("tradovate", true));
    EXPECT_TRUE(recorder.recordSync("tradovate", {}, true, 12));
    EXPECT_TRUE(recorder.recordSync("tradovate", {"HTTP 429", "Could not parse date"}, false, 0));
    EXPECT_TRUE(recorder.recordSync("ib_flex", {}, true, 3));

    const ImportAnalytics now = recorder.current();
    EXPECT_EQ(now.totalSyncs, 3);
    EXPECT_EQ(now.successfulSyncs, 2);
    EXPECT_EQ(now.totalTradesImported, 15);
    EXPECT_EQ(now.lastSyncAt, kNowMs);
    // The exact text pins the member order and the sorting inside each map: ib_flex precedes
    // tradovate though it was recorded last. The time is 15:00:00.250 UTC as New York wall clock,
    // five hours earlier.
    EXPECT_EQ(prefs.getString(kImportAnalyticsPrefKey),
              R"({"totalSyncs":3,"successfulSyncs":2,"totalTradesImported":15,)"
              R"("connectionsByBroker":{"tradovate":1},"syncsByBroker":{"ib_flex":1,"tradovate":2},)"
              R"("errorCounts":{"parse_error":1,"rate_limit":1},"lastSyncAt":"2024-01-15T10:00:00.250"})");
  }
  // The first store is gone by now, so these values come from the file. lastSyncAt matches only
  // while the local zone is the one it was written in.
  PreferencesStore reopened(_file);
  ImportAnalyticsRecorder again(reopened);
  const ImportAnalytics loaded = again.current();
  EXPECT_EQ(loaded.syncsByBroker.at("tradovate"), 2);
  EXPECT_EQ(loaded.lastSyncAt, kNowMs);
  EXPECT_EQ(ImportAnalytics::fromJson(loaded.toJson()), loaded);
}

// Six threads share one recorder. If reading, changing and storing the counts were not one step,
// two threads could start from the same counts and one update would vanish from the totals below.
TEST_F(ImportAnalyticsTest, UpdatesCloseTogetherLoseNothing) {
  PreferencesStore prefs(_file);
  // The first update must build on what an earlier run stored.
  prefs.setString(kImportAnalyticsPrefKey, R"({"totalSyncs":10,"successfulSyncs":10,)"
                                           R"("syncsByBroker":{"mt5":10}})");
  ImportAnalyticsRecorder recorder(prefs);
  constexpr int kThreads = 6;
  constexpr int kPerThread = 40;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&recorder, t] {
      for (int i = 0; i < kPerThread; ++i) {
        recorder.recordSync(t % 2 ? "mt5" : "oanda", {"timeout"}, i % 2 == 0, 1);
        // True for i = 0, 10, 20 and 30: four connections per thread, 24 in all.
        if (i % 10 == 0) recorder.recordConnectionChange("mt5", true);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  // The first store is still open, so the last update must reach the file without waiting for that
  // store's destruction.
  PreferencesStore reopened(_file);
  const ImportAnalytics stored = loadImportAnalytics(reopened);
  EXPECT_EQ(stored, recorder.current());
  // 240 syncs on top of the stored 10 give 250, and the half that succeed give 130. Threads 1, 3
  // and 5 raise mt5 to 10 + 120.
  EXPECT_EQ(stored.totalSyncs, 10 + kThreads * kPerThread);
  EXPECT_EQ(stored.successfulSyncs, 10 + kThreads * kPerThread / 2);
  EXPECT_EQ(stored.totalTradesImported, kThreads * kPerThread);
  EXPECT_EQ(stored.syncsByBroker.at("mt5"), 10 + 3 * kPerThread);
  EXPECT_EQ(stored.syncsByBroker.at("oanda"), 3 * kPerThread);
  // Every sync passes one timeout message, successful ones too, so errors count whatever the
  // success flag says.
  EXPECT_EQ(stored.errorCounts.at("network_error"), kThreads * kPerThread);
  EXPECT_EQ(stored.connectionsByBroker.at("mt5"), kThreads * 4);
}

TEST_F(ImportAnalyticsTest, FailedSyncWithTwoMessagesCountsOnceAndBothErrors) {
  PreferencesStore prefs(_file);
  ImportAnalyticsRecorder recorder(prefs);
  recorder.recordSync("cqg", {"Invalid API token", "Connection reset"}, false, 0);
  const ImportAnalytics now = recorder.current();
  EXPECT_EQ(now.totalSyncs, 1);
  EXPECT_EQ(now.successfulSyncs, 0);
  EXPECT_EQ(now.errorCounts, (std::map<std::string, int64_t>{{"auth_error", 1},
                                                              {"network_error", 1}}));
}

// The oanda count goes 1, 0, 0 and its entry stays at zero. Disconnecting webull, which has no
// entry, creates none.
TEST_F(ImportAnalyticsTest, ConnectionCountsNeverDropBelowZero) {
  PreferencesStore prefs(_file);
  ImportAnalyticsRecorder recorder(prefs);
  recorder.recordConnectionChange("oanda", true);
  recorder.recordConnectionChange("oanda", false);
  recorder.recordConnectionChange("oanda", false);
  recorder.recordConnectionChange("webull", false);
  const ImportAnalytics now = recorder.current();
  EXPECT_EQ(now.connectionsByBroker, (std::map<std::string, int64_t>{{"oanda", 0}}));
  EXPECT_EQ(now.totalSyncs, 0);
  EXPECT_FALSE(now.lastSyncAt.has_value());
}

struct StoredCase {
  const char* name;
  const char* text;
};

// One bad member empties the whole record: a successfulSyncs of 1.5 also discards the valid
// totalSyncs of 2. The last case is 2^64 - 1, which fits an unsigned 64-bit number but not
// int64_t.
TEST_F(ImportAnalyticsTest, UnreadableStoredRecordLoadsAsEmpty) {
  static const StoredCase kCases[] = {
      {"not JSON", "{totalSyncs: 3"},
      {"not an object", "[1, 2, 3]"},
      {"text counter", R"({"totalSyncs":"3"})"},
      {"fractional counter", R"({"totalSyncs":2,"successfulSyncs":1.5})"},
      {"map of texts", R"({"totalSyncs":2,"syncsByBroker":{"mt5":"2"}})"},
      {"map as list", R"({"errorCounts":[1]})"},
      {"date as number", R"({"totalSyncs":2,"lastSyncAt":1705330800250})"},
      {"counter past int64", R"({"totalSyncs":18446744073709551615})"},
  };
  for (const StoredCase& c : kCases) {
    PreferencesStore prefs(_file);
    prefs.setString(kImportAnalyticsPrefKey, c.text);
    EXPECT_EQ(loadImportAnalytics(prefs), ImportAnalytics{}) << c.name;
  }
  PreferencesStore prefs(_file);
  prefs.setInt(kImportAnalyticsPrefKey, 7);  // another type reads as absent
  EXPECT_EQ(loadImportAnalytics(prefs), ImportAnalytics{});
}

// A missing or null counter reads as 0 and an unparsable date text leaves the time unset, whereas
// a date of the wrong JSON type refuses the record, as tested above.
TEST_F(ImportAnalyticsTest, MissingMembersAndOddDatesReadLeniently) {
  const auto record = ImportAnalytics::fromJson(
      Json::parse(R"({"totalSyncs":4,"successfulSyncs":null,"lastSyncAt":"yesterday"})"));
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->totalSyncs, 4);
  EXPECT_EQ(record->successfulSyncs, 0);
  EXPECT_TRUE(record->syncsByBroker.empty());
  EXPECT_FALSE(record->lastSyncAt.has_value());

  const auto utc = ImportAnalytics::fromJson(Json::parse(R"({"lastSyncAt":"2024-01-15T15:00:00Z"})"));
  ASSERT_TRUE(utc.has_value());
  EXPECT_EQ(utc->lastSyncAt, kNowMs - 250);
  EXPECT_EQ(toCompactJson(ImportAnalytics{}.toJson()),
            R"({"totalSyncs":0,"successfulSyncs":0,"totalTradesImported":0,)"
            R"("connectionsByBroker":{},"syncsByBroker":{},"errorCounts":{},"lastSyncAt":null})");
}

// Success depends on the errors counter alone: three messages with errors at 0 still count as
// success.
TEST(SyncResultTest, SuccessFollowsTheErrorCountAndFormsAreStable) {
  SyncResult result;
  result.imported = 5;
  result.skipped = 2;
  result.errorMessages = {"a", "b", "c"};
  EXPECT_TRUE(result.isSuccess());
  EXPECT_EQ(result.toString(), "SyncResult(imported: 5, updated: 0, skipped: 2, errors: 0)");
  result.errors = 1;
  result.duration = std::chrono::milliseconds(1500);
  EXPECT_FALSE(result.isSuccess());
  EXPECT_EQ(toCompactJson(result.toJson()),
            R"({"imported":5,"updated":0,"skipped":2,"errors":1,"errorMessages":["a","b","c"],)"
            R"("durationMs":1500})");
}

}  // namespace
}  // namespace vp
