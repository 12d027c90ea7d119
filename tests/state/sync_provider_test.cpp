// The network state and the last sync run's status as the app's state holds them.
#include "state/providers/sync_provider.h"

#include <gtest/gtest.h>

namespace vp::state {
namespace {

// The service answers online from the monitor's starting kind, but the stream has no value until a
// change is reported, so the two reads differ at first.
TEST(ConnectivityStream, LoadingUntilTheMonitorReportsAChange) {
  auto monitor = std::make_shared<FakeConnectivityMonitor>(ConnectionKinds{ConnectionKind::ethernet});
  ProviderContainer c({connectivityServiceProvider.overrideWithValue(std::make_shared<ConnectivityService>(monitor))});
  std::vector<bool> heard;
  auto sub = c.listen(connectivityStreamProvider, [&](const AsyncValue<bool>& v) { heard.push_back(*v.value); });
  EXPECT_TRUE(c.read(connectivityStreamProvider).isLoading());
  EXPECT_TRUE(c.read(connectivityServiceProvider)->isOnline());
  // The same kind again is no change: the stream stays loading and `heard` stays empty. Going to
  // none and then wifi gives false, true.
  monitor->report({ConnectionKind::ethernet});
  EXPECT_TRUE(c.read(connectivityStreamProvider).isLoading());
  monitor->report({ConnectionKind::none});
  monitor->report({ConnectionKind::wifi});
  EXPECT_EQ(heard, (std::vector<bool>{false, true}));
}

// The status belongs to the container, so a new one starts idle whatever other tests set.
TEST(SyncStatusState, StartsIdleAndKeepsWhatARunSet) {
  ProviderContainer c;
  EXPECT_EQ(c.read(syncStatusProvider), SyncStatus::idle);
  c.notifier(syncStatusProvider).set(SyncStatus::error);
  EXPECT_EQ(c.read(syncStatusProvider), SyncStatus::error);
  EXPECT_EQ(toString(SyncStatus::done), "SyncStatus.done");
}

}  // namespace
}  // namespace vp::state
