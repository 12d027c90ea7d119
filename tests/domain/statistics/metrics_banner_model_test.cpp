#include "domain/statistics/metrics_banner_model.h"

#include <gtest/gtest.h>

#include <vector>

namespace vp {
namespace {

MetricChipData chip(MetricId id, const char* label, const char* value, int kind = 1) {
  return {id, label, value, metric_colors::white, kind};
}

TEST(MetricsBannerModelTest, MixedCurrenciesReplaceTheMoneyChipsWithOneAmberPnlChip) {
  std::vector<MetricChipData> chips = {chip(MetricId::tradesCount, "Trades", "4"),
                                       chip(MetricId::pnlNet, "Net PnL", "+$10"),
                                       chip(MetricId::feeDrag, "Fee Drag", "3%"),
                                       chip(MetricId::feePerRisk, "Fee/Risk", "1%"),
                                       chip(MetricId::sharpe, "Sharpe", "1.2")};
  const auto m = buildMetricsBannerModel(chips, true,
                                         {MetricId::pnlNet, MetricId::feeDrag, MetricId::feePerRisk, MetricId::tradesCount});
  ASSERT_EQ(m.chips.size(), 3u);
  EXPECT_EQ(m.chips.back(), (MetricChipData{MetricId::pnlNet, "PnL", "Select one currency", metric_colors::amber, 1}));
  ASSERT_EQ(m.pinnedSlots.size(), 4u);
  EXPECT_EQ(m.pinnedSlots[0].chip->label, "PnL");
  EXPECT_FALSE(m.pinnedSlots[1].chip);  // feeDrag falls back to its short label
  EXPECT_FALSE(m.pinnedSlots[2].chip);
  EXPECT_EQ(metricsCopyText(metricsCopyList(m, false)), "PnL: Select one currency\nTrades: 4");
  // Expanded: every value chip in list order, the amber one included.
  EXPECT_EQ(metricsCopyText(metricsCopyList(m, true)), "Trades: 4\nSharpe: 1.2\nPnL: Select one currency");
}

TEST(MetricsBannerModelTest, LookupsSlotsAndCopyText) {
  std::vector<MetricChipData> chips = {
      chip(MetricId::tradesCount, "Trades", "1"),       chip(MetricId::tradesCount, "Trades", "2"),
      chip(MetricId::wrSession, "WR London", "50%", 2), chip(MetricId::wrSession, "WR NY", "40%", 2),
      chip(MetricId::rSetup, "R A", "+1R", 2),
  };
  const auto m = buildMetricsBannerModel(chips, false, {MetricId::wrSession, MetricId::tradesCount});
  EXPECT_EQ(m.singleOf(MetricId::tradesCount)->value, "2");  // a later chip replaces an earlier one
  EXPECT_EQ(m.breakdownOf(MetricId::wrSession).size(), 2u);
  EXPECT_TRUE(m.breakdownOf(MetricId::rSetup).empty());  // one row counts as missing
  EXPECT_FALSE(m.pinnedSlots[0].chip);                   // a breakdown metric has no value chip
  EXPECT_EQ(metricsCopyText(metricsCopyList(m, false)), "Trades: 2");
  EXPECT_EQ(metricsCopyText(metricsCopyList(m, true)), "Trades: 1\nTrades: 2");
  // Nothing pinned: the empty text.
  EXPECT_EQ(metricsCopyText(metricsCopyList(buildMetricsBannerModel(chips, false, {}), false)), "");
}

}  // namespace
}  // namespace vp
