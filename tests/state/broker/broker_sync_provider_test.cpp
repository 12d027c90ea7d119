// The manual broker sync, its progress, the 30-minute interval and merge mode's sheet rule.
#include "state/providers/broker_sync_provider.h"

#include <gtest/gtest.h>

#include "services/broker_adapters/broker_connection_sync.h"
#include "state/providers/broker_connections_provider.h"
#include "state/providers/import_analytics_provider.h"
#include "state/providers/merge_mode.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/sync_cooldown_provider.h"
#include "state/providers/sync_mode_provider.h"
#include "state/providers/trade_detail_provider.h"
#include "state/support/state_db_fixture.h"

namespace vp::state_tests {
namespace {

using namespace vp::state;
using std::chrono::milliseconds;

// Checks the providers around a manual broker sync by writing rows straight into the test database
// and reading the results from the provider container. Cooldowns come from last_sync_at and a
// clock the tests set by hand, so no test waits for real time. A sync started through the
// connections notifier leaves its outcome in the progress and the import analytics, and failures
// are also thrown. Rows hold times in seconds and the clocks in milliseconds, so the tests
// multiply by 1000 between them.
class BrokerSyncState : public StateDbTest {
 protected:
  // Without lastSyncSec the column is NULL, which stands for a connection that has never synced.
  void addConnection(const std::string& id, const std::string& type, std::optional<int64_t> lastSyncSec = {}) {
    conn().run("INSERT INTO broker_connections (id, user_id, broker_type, display_name, status, credential_ref, "
               "last_sync_at, created_at, updated_at) VALUES (?, ?, ?, ?, 'connected', 'ref', ?, 0, 0)",
               id, std::string(kUser), type, "Acct " + id, lastSyncSec);
  }
  // Turns the thrown message into a return value, so that a test can compare it with the expected
  // constant; a sync that does not throw gives an empty string.
  std::string syncError(const std::string& id) {
    try {
      c().notifier(brokerConnectionsNotifierProvider).syncConnection(id);
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }
};

// Anything above a whole minute counts as the next one: 61,000 ms is "2 min", and 1,799,500 ms,
// half a second short of thirty minutes, is "30 min". Exactly 60,000 ms is "1 min". Below that the
// text is "<1 min", even at 59,999 ms, where rounding up would also give 1.
TEST(CooldownText, RoundsUpToWholeMinutes) {
  const struct {
    milliseconds left;
    const char* text;
  } cases[] = {
      {milliseconds(1'799'500), "30 min"}, {milliseconds(61'000), "2 min"}, {milliseconds(60'000), "1 min"},
      {milliseconds(59'000), "<1 min"},    {milliseconds(59'999), "<1 min"}, {milliseconds(59'900), "<1 min"},
      {milliseconds(0), ""},
      {milliseconds(-5'000), ""},
  };
  for (const auto& k : cases) EXPECT_EQ(formatCooldownRemaining(k.left), k.text) << k.left.count();
}

TEST_F(BrokerSyncState, CooldownFollowsTheClockAndTheLoadedList) {
  const int64_t lastSync = 1'800'000'000;  // seconds
  addConnection("c1", "tradovate", lastSync);
  addConnection("never", "tradovate");
  auto& clock = c().notifier(cooldownClockProvider);
  auto sub = c().listen(brokerConnectionsProvider, [](const auto&) {});
  // The remaining time is 30 minutes less the time since the sync, held between 0 and 30 minutes.
  // Ten minutes after the sync 20 are left, and at 29:59 one second is left. A clock ten minutes
  // before the sync would give 40 and is cut to 30. An id that is not in the list has no wait and
  // causes no error.
  const struct {
    const char* connection;
    int64_t sinceSyncMs;
    milliseconds left;
  } cases[] = {
      {"c1", 10 * 60'000, milliseconds(20 * 60'000)},
      {"c1", 30 * 60'000 - 1'000, milliseconds(1'000)},
      {"c1", 30 * 60'000, milliseconds(0)},
      {"c1", 40 * 60'000, milliseconds(0)},
      {"c1", -10 * 60'000, milliseconds(30 * 60'000)},  // clock moved back: the full interval, no more
      {"never", 0, milliseconds(0)},
      {"missing", 0, milliseconds(0)},
  };
  for (const auto& k : cases) {
    clock.set(lastSync * 1000 + k.sinceSyncMs);
    EXPECT_EQ(c().read(syncCooldownRemainingProvider(k.connection)), k.left) << k.connection << " " << k.sinceSyncMs;
  }
}

// "Sync All" waits for the connection that may sync first; one never synced frees it.
TEST_F(BrokerSyncState, SyncAllWaitsForTheEarliestAllowedConnection) {
  const int64_t now = 1'800'000'000;  // seconds
  auto& clock = c().notifier(syncCooldownClockProvider);
  clock.set(now * 1000);
  // The subscription is held to the end of the test, while rows are added and changed under it;
  // the reads below follow these writes without any invalidation.
  auto sub = c().listen(brokerConnectionsProvider, [](const auto&) {});
  EXPECT_EQ(c().read(syncAllCooldownRemainingProvider), milliseconds(0)) << "no connections";
  // Last syncs 5, 20 and 10 minutes ago leave 25, 10 and 20 minutes to wait, and the smallest of
  // these, 10, is the answer.
  addConnection("a", "tradovate", now - 5 * 60);
  addConnection("b", "tradovate", now - 20 * 60);
  addConnection("c", "tradovate", now - 10 * 60);
  EXPECT_EQ(c().read(syncAllCooldownRemainingProvider), milliseconds(10 * 60'000));
  // Puts all three syncs an hour ahead of the clock. Each wait is then capped at the full 30
  // minutes instead of growing to 90.
  conn().run("UPDATE broker_connections SET last_sync_at = ? WHERE id IN ('a', 'b', 'c')", now + 3600);
  EXPECT_EQ(c().read(syncAllCooldownRemainingProvider), milliseconds(30 * 60'000)) << "future syncs";
  addConnection("never", "tradovate");
  EXPECT_EQ(c().read(syncAllCooldownRemainingProvider), milliseconds(0));
}

// The legacy recovery only looks for work while broker data goes to the cloud, and only
// until it is done for the user.
TEST_F(BrokerSyncState, LegacyRecoveryFindsWorkOnlyWhenDueAndBrokerCloudIsOn) {
  // Work is found only if the broker cloud is on, the user is not marked as done and the trade has
  // a hash of version 1 or of no version. Version 2 is current, and a trade without a hash does
  // not count whatever its version says.
  const struct {
    const char* name;
    bool brokerCloud;
    bool done;
    bool hashed;                     // the api_sync trade carries a verification hash
    std::optional<int64_t> version;  // of that hash
    bool found;
  } cases[] = {
      {"legacy hash", true, false, true, 1, true},      {"unversioned hash", true, false, true, std::nullopt, true},
      {"current hash", true, false, true, 2, false},    {"no hash", true, false, false, 1, false},
      {"broker cloud off", false, false, true, 1, false}, {"already done", true, true, true, 1, false},
  };
  for (const auto& k : cases) {
    // Overrides are taken up when a container is built, so the old one goes first and the next c()
    // makes one with this row's setting.
    container.reset();
    extraOverrides = {brokerCloudEnabledProvider.overrideWithValue(k.brokerCloud)};
    conn().execute("DELETE FROM trades");
    addTrade("t", Json::object(), 1, "s1", "api_sync");
    // There is no WHERE because the table was just emptied and holds this one trade.
    conn().run("UPDATE trades SET verified_hash = ?, verification_version = ?",
               k.hashed ? std::optional<std::string>("h") : std::nullopt, k.version);
    // Written in every round, also as false, so that a mark left by the row before cannot decide
    // this one.
    prefs->setBool(std::string(kLegacyRelabelDoneKeyPrefix) + kUser, k.done);
    EXPECT_EQ(BrokerLegacyReconcile::runOnce(c(), *db, kUser), k.found) << k.name;
  }
}

// A missing connection throws and an mt4 or mt5 one returns a default SyncResult, but both leave
// before any progress is published. Neither counts as a sync in the analytics.
TEST_F(BrokerSyncState, MissingAndMetaTraderConnectionsPublishNoProgress) {
  addConnection("m4", "mt4");
  addConnection("m5", "mt5");
  EXPECT_EQ(syncError("nope"), kConnectionNotFound);
  EXPECT_FALSE(c().read(syncProgressProvider).has_value());
  for (const char* id : {"m4", "m5"}) {
    EXPECT_EQ(c().notifier(brokerConnectionsNotifierProvider).syncConnection(id), SyncResult{});
    EXPECT_FALSE(c().read(syncProgressProvider).has_value()) << id;
  }
  EXPECT_EQ(c().read(importAnalyticsProvider).value.value_or(ImportAnalytics{}).totalSyncs, 0);
}

// One failure has to show up in three places: the thrown message, a completed progress whose
// result holds one error with the same text, and the analytics. There it raises the total and the
// broker's own count, but not the successes. If the progress stayed incomplete, isSyncingProvider
// would stay true.
TEST_F(BrokerSyncState, AFailedSyncCompletesItsProgressRecordsItAndThrows) {
  addConnection("c1", "tradovate");
  EXPECT_EQ(syncError("c1"), kBrokerSyncUnreachable);
  const auto progress = c().read(syncProgressProvider);
  ASSERT_TRUE(progress.has_value());
  EXPECT_TRUE(progress->isComplete);
  EXPECT_EQ(progress->connectionId, "c1");
  ASSERT_TRUE(progress->result.has_value());
  EXPECT_EQ(progress->result->errors, 1);
  EXPECT_EQ(progress->result->errorMessages, std::vector<std::string>{kBrokerSyncUnreachable});
  EXPECT_FALSE(c().read(isSyncingProvider));
  const auto analytics = c().read(importAnalyticsProvider).value.value_or(ImportAnalytics{});
  EXPECT_EQ(analytics.totalSyncs, 1);
  EXPECT_EQ(analytics.successfulSyncs, 0);
  EXPECT_EQ(analytics.syncsByBroker.at("tradovate"), 1);
}

TEST_F(BrokerSyncState, SyncingMeansAProgressThatIsNotComplete) {
  auto& progress = c().notifier(syncProgressProvider);
  EXPECT_FALSE(c().read(isSyncingProvider));
  progress.set(SyncProgress{"other", "Other", "Connecting...", false});
  EXPECT_TRUE(c().read(isSyncingProvider));
  // A finished progress is kept with its result, so having a value is not enough to mean that a
  // sync is running; isComplete decides.
  progress.set(SyncProgress{"other", "Other", "Done", true, SyncResult{}});
  EXPECT_FALSE(c().read(isSyncingProvider));
}

TEST_F(BrokerSyncState, MergeModeEndsOnASheetSwitchOnly) {
  conn().run("INSERT INTO sheets (id, user_id, template_id, name, is_default, created_at, updated_at) "
             "VALUES ('s2', ?, 'tpl', 'Sheet 2', 0, 0, 0)",
             std::string(kUser));
  c().notifier(selectedSheetIdProvider).set(std::string("s1"));
  // Made after s1 is selected, so the guard starts from that sheet and the only real switch it
  // sees is the later one to s2.
  MergeModeSheetGuard guard(c());
  auto enter = [&] {
    c().notifier(mergeAnchorIdProvider).set(std::string("a"));
    c().notifier(mergeSelectedChildrenIdsProvider).set({"b"});
  };
  enter();
  c().invalidate(currentSheetProvider);  // the same sheet resolved again
  (void)c().read(currentSheetProvider);
  EXPECT_EQ(c().read(mergeAnchorIdProvider), std::optional<std::string>("a"));
  // Clears both halves of merge mode, the anchor and the selected children; leaving either would
  // carry trades of the old sheet into the new one.
  c().notifier(selectedSheetIdProvider).set(std::string("s2"));
  (void)c().read(currentSheetProvider);
  EXPECT_FALSE(c().read(mergeAnchorIdProvider).has_value());
  EXPECT_TRUE(c().read(mergeSelectedChildrenIdsProvider).empty());
}

}  // namespace
}  // namespace vp::state_tests
