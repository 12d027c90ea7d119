/*
 * Checks that the win/loss comparison, the streaks and the pnl distribution are computed from the
 * trades and the metric mode of the container they are read in. A parent and a child container get
 * different trades, the parent's mode is switched, and each result is compared with the matching
 * compute function called directly on the list.
 */
#include "state/providers/distributions_provider.h"

#include <gtest/gtest.h>

#include "state/providers/dashboard_provider.h"
#include "state/providers/metric_mode_provider.h"

namespace vp::state_tests {
namespace {

using namespace vp::state;

// Fills only the id and the two net figures, in R and in money.
TradeStats trade(const char* id, double r, double pnl) {
  TradeStats t;
  t.tradeId = id;
  t.rValueNet = r;
  t.pnlNet = pnl;
  return t;
}

// The three holders follow the mode and the domain list of the scope they are read in.
TEST(DistributionsState, FollowTheModeAndTheScope) {
  // a and c are equal in R but differ in money, so the two modes work on different values.
  auto mine = std::make_shared<const TradeStatsList>(
      TradeStatsList{trade("a", 1.5, 300), trade("b", -1, -100), trade("c", 1.5, 200)});
  auto theirs = std::make_shared<const TradeStatsList>(TradeStatsList{trade("x", -2, -50)});
  ProviderContainer parent({domainTradeStatsProvider.overrideWithValue(mine)});
  // Declared after the parent, so it is destroyed first. It has its own mode holder because the
  // parent's is switched to pnl below.
  ProviderContainer child(parent, {domainTradeStatsProvider.overrideWithValue(theirs),
                                   distributionMetricModeProvider.overrideWith([](Ref&) {
                                     return std::make_shared<ValueNotifier<MetricMode>>(MetricMode::r);
                                   })});
  // No mode has been set yet, so these three reads use the default, R.
  EXPECT_EQ(parent.read(winLossComparisonProvider), computeWinLossComparison(*mine));
  EXPECT_EQ(parent.read(streakDistributionProvider), computeStreakDistribution(*mine));
  EXPECT_EQ(parent.read(pnlDistributionFullProvider), computePnlDistribution(*mine));
  parent.notifier(distributionMetricModeProvider).set(MetricMode::pnl);
  EXPECT_EQ(parent.read(winLossComparisonProvider), computeDollarWinLossComparison(*mine));
  EXPECT_EQ(parent.read(pnlDistributionFullProvider), computeDollarPnlDistribution(*mine));
  EXPECT_EQ(parent.read(streakDistributionProvider), computeDollarStreakDistribution(*mine));
  // The child keeps its own mode (R) and its own trades.
  EXPECT_EQ(child.read(winLossComparisonProvider), computeWinLossComparison(*theirs));
  EXPECT_EQ(child.read(pnlDistributionFullProvider), computePnlDistribution(*theirs));
}

}  // namespace
}  // namespace vp::state_tests
