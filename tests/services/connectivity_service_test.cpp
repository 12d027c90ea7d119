// Network state from the monitor's connection kinds.
#include "services/connectivity_service.h"

#include <gtest/gtest.h>

namespace vp {
namespace {

using K = ConnectionKind;

TEST(ConnectivityService, OnlineWhenAnyKindButNoneIsActive) {
  const struct {
    ConnectionKinds kinds;
    bool online;
  } cases[] = {
      {{K::none}, false},         {{K::none, K::wifi}, true}, {{K::ethernet}, true},
      {{K::other}, true},         {{K::mobile, K::none}, true}, {{}, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(ConnectivityService::isOnline(cases[i].kinds), cases[i].online) << "case " << i;
    auto monitor = std::make_shared<FakeConnectivityMonitor>(cases[i].kinds);
    EXPECT_EQ(ConnectivityService(monitor).isOnline(), cases[i].online) << "case " << i;
  }
}

// The monitor restating where it started is no change; each real report is one.
TEST(ConnectivityService, ReportsChangesButNotTheStartingValue) {
  auto monitor = std::make_shared<FakeConnectivityMonitor>(ConnectionKinds{K::wifi});
  std::vector<bool> seen;
  {
    ConnectivityService service(monitor);
    int id = service.onConnectivityChanged([&](bool online) { seen.push_back(online); });
    monitor->report({K::wifi});
    monitor->report({K::none});
    monitor->report({K::none});
    monitor->report({K::ethernet});
    monitor->report({K::wifi, K::ethernet});
    service.removeListener(id);
    monitor->report({K::none});
  }
  EXPECT_EQ(seen, (std::vector<bool>{false, true, true}));
  EXPECT_EQ(monitor->listenerCount(), 0u);  // the service let go of the monitor
}

}  // namespace
}  // namespace vp
