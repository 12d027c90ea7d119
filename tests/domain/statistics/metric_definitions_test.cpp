/*
 * Checks how summary figures and group breakdowns turn into the labelled, coloured chips that
 * buildAvailableMetrics returns. Most tests fill in a few fields of a summary, build the chip list
 * and look a chip up by its label with find, then compare its text and colour. The rest cover
 * which column types make a metric computable and how metric identifiers and column types map to
 * names.
 */
#include "domain/statistics/metric_definitions.h"

#include <gtest/gtest.h>

#include <limits>

#include "domain/statistics/statistics_engine.h"

namespace vp {
namespace {

using namespace metric_colors;
// The text a chip shows in place of a value, for instance for the trade count of an empty list.
const std::string kMetricDefinitionsDash = "\xE2\x80\x94";

// Returns the first chip with this label, or null when there is none. The result points into the
// given vector and is not a copy. Many checks dereference it at once, so they depend on the label
// being present.
const MetricChipData* find(const std::vector<MetricChipData>& chips, const std::string& label) {
  for (const auto& c : chips)
    if (c.label == label) return &c;
  return nullptr;
}

TEST(MetricDefinitionsTest, EmptyListGivesThreeChips) {
  auto chips = buildAvailableMetrics(SummaryMetrics::empty(), DetailedBreakdown::empty());
  ASSERT_EQ(chips.size(), 3u);
  // Without trades the trade count and the two direction win rates are still listed, each with the
  // dash as its value. The first is white and the other two are grey.
  EXPECT_EQ(chips[0], (MetricChipData{MetricId::tradesCount, "Trades", kMetricDefinitionsDash, white, 1}));
  EXPECT_EQ(chips[1], (MetricChipData{MetricId::wrLong, "Long WR", kMetricDefinitionsDash, grey, 1}));
  EXPECT_EQ(chips[2], (MetricChipData{MetricId::wrShort, "Short WR", kMetricDefinitionsDash, grey, 1}));
}

TEST(MetricDefinitionsTest, ChipOrderWithTradesAndFees) {
  SummaryMetrics s;
  s.tradesCount = 4;
  auto plain = buildAvailableMetrics(s, DetailedBreakdown::empty());
  ASSERT_EQ(plain.size(), 17u);
  // The direction win rates close the list, so with 17 chips Long WR stands at index 15.
  EXPECT_EQ(plain[15].label, "Long WR");
  s.feeDrag = 2;
  s.feePerRisk = 3;
  s.sqn = 1.5;
  auto fees = buildAvailableMetrics(s, DetailedBreakdown::empty(), std::string("USD"));
  // The fee chips are placed ahead of WR SCN and not appended at the end, so setting them shifts
  // the later chips.
  EXPECT_EQ(fees[3].label, "Fee Drag");
  EXPECT_EQ(fees[4].label, "Fee/Risk");
  EXPECT_EQ(fees[5].label, "WR SCN");
  EXPECT_EQ(find(fees, "SQN")->color, amber);
}

struct PfCase {
  double pf;
  const char* text;
  uint32_t color;
};

// Infinity is grey although the general rule would paint anything above 1 green.
TEST(MetricDefinitionsTest, ProfitFactorTextAndColour) {
  // The value 1 is the neutral point: 0.5 is red, 2.345 is green and 1 itself is grey. Zero would
  // be red by that rule, but it shows the dash in grey. Texts carry at most two decimals and drop
  // trailing zeros, so 2.345 becomes 2.35 and 1 stays 1.
  static const PfCase cases[] = {
      {std::numeric_limits<double>::infinity(), "\xE2\x88\x9E", grey},
      {0.5, "0.5", red},
      {1, "1", grey},
      {2.345, "2.35", green},
      {0, "\xE2\x80\x94", grey},
  };
  for (const auto& c : cases) {
    SummaryMetrics s;
    s.tradesCount = 1;
    s.profitFactor = c.pf;
    const auto* chip = find(buildAvailableMetrics(s, DetailedBreakdown::empty()), "PF");
    ASSERT_TRUE(chip) << c.pf;
    EXPECT_EQ(chip->value, c.text) << c.pf;
    EXPECT_EQ(chip->color, c.color) << c.pf;
  }
}

TEST(MetricDefinitionsTest, ValueTextsAndGroupChips) {
  SummaryMetrics s;
  s.tradesCount = 2;
  s.totalPnlNet = -12.5;
  s.maxDrawdown = 3.5;
  s.totalR = 1.5;
  DetailedBreakdown b;
  // The same 66.666 is rounded differently by group: a session win rate shows whole percent, 67%,
  // while the entry point below shows one decimal, 66.7%, and carries its 4 trades in the label.
  b.sessionBreakdowns = {{"London", 66.666, 2}};
  b.entryPointBreakdowns = {{"A", 66.666, 4, -1}};
  b.wrRightBias = std::vector<GroupMetrics>{GroupMetrics{"Yes", 1, 0, -2}};
  auto chips = buildAvailableMetrics(s, b, std::string("USD"));
  EXPECT_EQ(find(chips, "Net PnL")->value, "-$12.50");
  EXPECT_EQ(find(chips, "Net PnL")->color, red);
  // The drawdown is stored as a positive 3.5 and gets its minus sign only in the text.
  EXPECT_EQ(find(chips, "Max DD")->value, "-3.5R");
  EXPECT_EQ(find(chips, "Total Risk")->value, "+1.5R");
  EXPECT_EQ(find(chips, "WR London")->value, "67%");
  EXPECT_EQ(find(chips, "WR London")->kind, 2);
  EXPECT_EQ(find(chips, "WR A (4)")->value, "66.7%");
  EXPECT_EQ(find(chips, "R EPA")->color, red);
  EXPECT_EQ(find(chips, "WR Bias Yes")->value, kMetricDefinitionsDash);
  EXPECT_EQ(find(chips, "WR Bias Yes")->color, grey);

  // With a total of 0 and no currency passed, the text is the dash but the colour is still green,
  // so text and colour are decided separately.
  s.totalPnlNet = 0;
  EXPECT_EQ(find(buildAvailableMetrics(s, b), "Net PnL")->value, kMetricDefinitionsDash);
  EXPECT_EQ(find(buildAvailableMetrics(s, b), "Net PnL")->color, green);
}

TEST(MetricDefinitionsTest, ComputabilityNamesAndDisplayNames) {
  // Profit factor needs a net R per trade, given directly or derived from net PnL and risk
  // together. Net PnL alone is not enough.
  EXPECT_FALSE(isMetricComputable(MetricId::profitFactor, {"PNL_NET"}));
  EXPECT_TRUE(isMetricComputable(MetricId::profitFactor, {"PNL_NET", "RISK_DOLLARS"}));
  EXPECT_TRUE(isMetricComputable(MetricId::profitFactor, {"NET_RISK_RESULT"}));
  EXPECT_TRUE(isMetricComputable(MetricId::tradesCount, {}));
  // The session R also needs the trade result, even though the R value itself is present.
  EXPECT_FALSE(isMetricComputable(MetricId::rSession, {"SESSION", "NET_RISK_RESULT"}));
  EXPECT_TRUE(isMetricComputable(MetricId::rSession, {"SESSION", "TRADE_RESULT", "NET_RISK_RESULT"}));

  EXPECT_EQ(toString(MetricId::wrRightSetup), "MetricId.wrRightSetup");
  // Pins the numeric value of the identifier. Inserting or removing a metric ahead of it shifts
  // the number and fails here.
  EXPECT_EQ(static_cast<int>(MetricId::wrRightSetup), 43);
  // Both the bare name and the prefixed form that toString writes are accepted, and an unknown
  // name gives no value.
  EXPECT_EQ(metricIdFromName("sharpe"), MetricId::sharpe);
  EXPECT_EQ(metricIdFromName("MetricId.realR"), MetricId::realR);
  EXPECT_EQ(metricIdFromName("nope"), std::nullopt);
  EXPECT_EQ(categoryOf(MetricId::tfAlignmentWR), MetricCategory::byCategory);
  EXPECT_EQ(toString(MetricCategory::tradeManagement), "MetricCategory.tradeManagement");

  EXPECT_EQ(semanticTypeDisplayName("RISK_DOLLARS"), "Risk $");
  // The lookup is case sensitive, and a type without a display name comes back unchanged.
  EXPECT_EQ(semanticTypeDisplayName("net_risk_result"), "net_risk_result");
  EXPECT_EQ(semanticTypeDisplayName("MY_CUSTOM"), "MY_CUSTOM");
}

TEST(MetricDefinitionsTest, RealSummaryOfAnEmptyListStillGivesThreeChips) {
  std::vector<TradeStats> none;
  // Here the input comes from the engine and not from the ready-made empty objects, so the
  // engine's own result for no trades must lead to the same three chips.
  EXPECT_EQ(buildAvailableMetrics(StatisticsEngine::computeSummary(none),
                                  StatisticsEngine::computeDetailedBreakdown(none))
                .size(),
            3u);
}

}  // namespace
}  // namespace vp
