/*
 * Records import activity in one provider container and reads it back in a second that shares just
 * the preferences store, so changes must be both announced and kept.
 */
#include "state/providers/import_analytics_provider.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "domain/utils/ulid.h"
#include "state/providers/preferences_provider.h"

namespace vp::state {
namespace {

TEST(ImportAnalyticsProvider, LoadsTheStoredRecordAndPublishesEachChange) {
  auto dir = std::filesystem::temp_directory_path() / ("vp_analytics_" + newHexId32());
  std::filesystem::create_directories(dir);
  auto prefs = std::make_shared<PreferencesStore>(dir / "prefs.json");
  {
    ProviderContainer c({preferencesStoreProvider.overrideWithValue(prefs)});
    ASSERT_TRUE(c.read(importAnalyticsProvider).hasValue());
    EXPECT_EQ(c.read(importAnalyticsProvider).valueOrNull()->totalSyncs, 0);
    int wakes = 0;
    // Subscribing adds no wake of its own: the two records below account for both.
    auto sub = c.listen(importAnalyticsProvider, [&](const AsyncValue<ImportAnalytics>&) { ++wakes; });
    c.notifier(importAnalyticsProvider).recordSync("ibkr", {"Generated report"}, false, 0);
    c.notifier(importAnalyticsProvider).recordConnectionChange("ibkr", true);
    EXPECT_EQ(wakes, 2);
  }
  // A new container holds no provider state, so these counts can come only from the store.
  ProviderContainer again({preferencesStoreProvider.overrideWithValue(prefs)});
  const ImportAnalytics& record = *again.read(importAnalyticsProvider).valueOrNull();
  EXPECT_EQ(record.totalSyncs, 1);
  // The sync was recorded with false, so it counts in the total and under its broker but not here.
  EXPECT_EQ(record.successfulSyncs, 0);
  EXPECT_EQ(record.syncsByBroker.at("ibkr"), 1);
  EXPECT_EQ(record.connectionsByBroker.at("ibkr"), 1);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vp::state
