// The debounce behind the background push and pull, on a stepped clock: a burst of
// triggers gives one run after the last, and a timer that fires while a run goes does
// nothing and is not made up.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "services/platform/timer_clock.h"
#include "services/sync_debouncer.h"

namespace vp {
namespace {

struct DebouncerRig {
  std::shared_ptr<ManualTimerClock> clock = std::make_shared<ManualTimerClock>();
  std::vector<int64_t> startedAt;  // clock time of each run
  std::vector<std::function<void()>> held;  // finish of each run, held by the test
  SyncDebouncer debouncer{clock, 500, [this](std::function<void()> finished) {
                            startedAt.push_back(clock->nowMs());
                            held.push_back(std::move(finished));
                          }};
};

TEST(SyncDebouncer, TwentyTriggersUnderTheDelayApartGiveOneRunDelayAfterTheLast) {
  DebouncerRig rig;
  for (int i = 0; i < 20; ++i) {
    rig.debouncer.trigger();
    rig.clock->advance(499);
  }
  EXPECT_TRUE(rig.startedAt.empty()) << "still inside the burst";
  const int64_t last = rig.clock->nowMs() - 499;
  rig.clock->advance(1);
  ASSERT_EQ(rig.startedAt.size(), 1u);
  EXPECT_EQ(rig.startedAt[0], last + 500);
  rig.held[0]();
  rig.clock->advance(10'000);
  EXPECT_EQ(rig.startedAt.size(), 1u) << "nothing more without a trigger";
  EXPECT_FALSE(rig.debouncer.busy());
}

TEST(SyncDebouncer, ATimerThatFiresWhileBusyDoesNothingAndIsNotMadeUp) {
  DebouncerRig rig;
  rig.debouncer.trigger();
  rig.clock->advance(500);
  ASSERT_EQ(rig.startedAt.size(), 1u);
  EXPECT_TRUE(rig.debouncer.busy());
  // A change during the run: its timer fires while the run goes.
  rig.debouncer.trigger();
  rig.clock->advance(500);
  EXPECT_EQ(rig.startedAt.size(), 1u);
  EXPECT_FALSE(rig.debouncer.timerPending());
  rig.held[0]();
  EXPECT_FALSE(rig.debouncer.busy());
  rig.clock->advance(60'000);
  EXPECT_EQ(rig.startedAt.size(), 1u) << "the missed firing is not made up";
  // The next trigger runs again.
  rig.debouncer.trigger();
  rig.clock->advance(500);
  EXPECT_EQ(rig.startedAt.size(), 2u);
}

TEST(SyncDebouncer, AJobThatThrowsOrOutlivesTheDebouncerLeavesNoBusyMarkBehind) {
  auto clock = std::make_shared<ManualTimerClock>();
  int runs = 0;
  SyncDebouncer throwing(clock, 100, [&](std::function<void()>) {
    ++runs;
    throw std::runtime_error("boom");
  });
  throwing.trigger();
  clock->advance(100);
  EXPECT_FALSE(throwing.busy());
  throwing.trigger();
  clock->advance(100);
  EXPECT_EQ(runs, 2);

  std::function<void()> late;
  {
    SyncDebouncer gone(clock, 100, [&](std::function<void()> finished) { late = std::move(finished); });
    gone.trigger();
    clock->advance(100);
    gone.trigger();  // pending when it goes: cancelled
  }
  EXPECT_EQ(clock->pendingTimers(), 0u);
  ASSERT_TRUE(late);
  late();  // a run that ends after its debouncer went touches nothing
}

}  // namespace
}  // namespace vp
