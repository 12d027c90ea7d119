/*
 * Checks that the prop calculator's result is recomputed when an input changes, using the trade
 * rows and ignoring the dashboard's selected period.
 */
#include "state/providers/prop_calc_provider.h"

#include <gtest/gtest.h>

#include "state/providers/dashboard_provider.h"
#include "state/support/trade_stats_rows_fixture.h"

namespace vp::state_tests {
namespace {

using namespace vp::state;

class PropCalcState : public TradeStatsRowsTest {};

TEST_F(PropCalcState, TheResultFollowsTheInputsAndTheDomainListNotThePeriod) {
  // Three wins of 1 R and one loss of 1 R net 2 R, so the money figure is 2 * 300 = 600 at first
  // and 2 * 100 = 200 once the risk is 100.
  for (int i = 0; i < 4; ++i)
    add({"t" + std::to_string(i), at(2026, 5, 11, 9 + i), i == 3 ? "stop" : "take", i == 3 ? -300.0 : 300.0,
         i == 3 ? -1.0 : 1.0, std::nullopt, "ES", "live", false, at(2026, 5, 11, 10 + i)});
  c().notifier(selectedPeriodProvider).set(Period::today);  // the 11th is not today: ignored here
  Subscription sub = c().listen(propCalcResultProvider, [](const auto&) {});
  EXPECT_EQ(c().read(propCalcInputProvider), PropCalcInput{});
  const PropCalcResult& first = c().read(propCalcResultProvider);
  EXPECT_EQ(first.rTradeCount, 4);
  EXPECT_DOUBLE_EQ(first.pnlAtRisk, 2 * 300.0);
  c().notifier(propRiskPerTradeProvider).set(100);
  EXPECT_DOUBLE_EQ(c().read(propCalcResultProvider).pnlAtRisk, 200);
  EXPECT_EQ(c().read(propCalcInputProvider).riskPerTrade, 100);
}

}  // namespace
}  // namespace vp::state_tests
