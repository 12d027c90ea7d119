/*
 * Tests how the equity overlay of the compare screen is built, on two levels. The chart tests turn
 * plain numbers into curves, pass them through compareOverlayChart into a LineChartRenderer and
 * read back series, ranges, grid, labels and tooltips, with no widget involved. The widget test
 * feeds trades and column names into a ProviderContainer through overrides, sets mode and
 * configuration on it, and checks when the overlay shows its placeholder in place of the chart.
 */
#include "presentation/screens/compare/compare_equity_overlay.h"

#include <gtest/gtest.h>

#include <QTest>

#include "../kit_test_support.h"
#include "presentation/screens/time_analysis/widgets/data_placeholder.h"
#include "state/providers/compare_provider.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/time_analysis_provider.h"
#include "state/providers/trades_table_currency.h"

// A namespace of this file's own, so the using-directive below stays out of the other
// files of its unity batch.
namespace vp::compare_equity_overlay_tests {
namespace {

using namespace vp::state;

// Money is fixed at 100 times R, so the number in a tooltip shows which of the two fields was
// read. Indices count from 0: {1, 2} becomes 1R / 100 at x 0 and 2R / 200 at x 1.
std::vector<EquityCurvePoint> curve(const std::vector<double>& ys) {
  std::vector<EquityCurvePoint> out;
  for (size_t i = 0; i < ys.size(); ++i) {
    EquityCurvePoint p;
    p.tradeIndex = static_cast<int64_t>(i);
    p.cumulativeR = ys[i];
    p.cumulativePnl = ys[i] * 100;
    out.push_back(p);
  }
  return out;
}

// The first value is one step, not 0: steps(8, 0.5) runs from 0.5 to 4, so the value at index i is
// (i + 1) × each.
std::vector<double> steps(int n, double each) {
  std::vector<double> out;
  for (int i = 1; i <= n; ++i) out.push_back(i * each);
  return out;
}

// The currency is handed over in R mode as well; the R texts expected below, such as "P1: 2R",
// show no trace of it.
charts::LineChartRenderer render(const std::vector<EquityCurvePoint>& a, const std::vector<EquityCurvePoint>& b,
                                 bool money = false) {
  auto chart = compareOverlayChart(a, b, money, std::string("USD"));
  charts::LineChartRenderer r;
  r.setOptions(chart.options);
  r.setSeries(chart.series);
  return r;
}

QStringList bottomTexts(const charts::LineChartRenderer& r) {
  QStringList out;
  for (const auto& l : r.bottomLabels()) out << l.text;
  return out;
}

TEST(CompareOverlayChart, RangesGridAndLabels) {
  const QRectF area(0, 0, 800, 300);
  {
    SCOPED_TRACE("slice 1 of 8, slice 2 empty");
    auto r = render(curve(steps(8, 0.5)), {});
    // The empty slice gets no series at all, so index 0 is slice 1.
    ASSERT_EQ(r.series().size(), 1u);
    EXPECT_EQ(r.series()[0].color, QColor(0x4D, 0x9C, 0x76));
    EXPECT_EQ(r.series()[0].area, charts::LineSeries::Area::fading);
    EXPECT_DOUBLE_EQ(r.series()[0].areaOpacity, 0.15);
    EXPECT_FALSE(r.series()[0].smooth);
    // Frame limits are in trade indices, not pixels: eight points have the indices 0 to 7.
    EXPECT_DOUBLE_EQ(r.frame(area).xMax, 7);
    // A label is the index plus one. "#1" at x 0 and "#8" at x 7 are missing because they sit on
    // the ends of the axis.
    EXPECT_EQ(bottomTexts(r), (QStringList{"#2", "#3", "#4", "#5", "#6", "#7"}));
    r.setHovered(3);
    ASSERT_EQ(r.tooltipLines().size(), 1u);
    EXPECT_EQ(r.tooltipLines()[0].text, "P1: 2R");
  }
  {
    SCOPED_TRACE("slice 2 only, in money");
    auto r = render({}, curve(steps(8, 0.5)), true);
    // With slice 1 empty, slice 2 moves up to index 0; its colour and the "P2" in the tooltip
    // still identify it. The first point is 0.5R, so 50 in money.
    ASSERT_EQ(r.series().size(), 1u);
    EXPECT_EQ(r.series()[0].color, QColor(0x64, 0xB5, 0xF6));
    r.setHovered(0);
    ASSERT_EQ(r.tooltipLines().size(), 1u);
    EXPECT_EQ(r.tooltipLines()[0].text, "P2: +$50.00");
    EXPECT_EQ(r.tooltipLines()[0].color, QColor(0x64, 0xB5, 0xF6));
  }
  {
    SCOPED_TRACE("both slices at the touched x");
    auto r = render(curve({1, 2}), curve({-1, 0.25}));
    r.setHovered(1);
    const auto lines = r.tooltipLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "P1: 2R");
    EXPECT_EQ(lines[1].text, "P2: 0.25R");
  }
  {
    SCOPED_TRACE("slice 2 the longer: its last points can be touched too");
    auto r = render(curve({1, 2}), curve({-1, 0.25, 3, 4}));
    // Two curves give three series here: one with alpha 0 comes first, which moves slice 1 to
    // index 1. Index 3 lies beyond slice 1's last index, 1, so the tooltip holds slice 2's line
    // alone and the invisible series adds no text.
    ASSERT_EQ(r.series().size(), 3u);
    EXPECT_EQ(r.series()[0].color.alpha(), 0);
    EXPECT_EQ(r.series()[1].color, QColor(0x4D, 0x9C, 0x76));
    r.setHovered(3);
    const auto lines = r.tooltipLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "P2: 4R");
  }
  {
    SCOPED_TRACE("one trade each");
    auto r = render(curve({1}), curve({-1}));
    // Both curves end at index 0. The axis still reaches to 1, so its width is not zero.
    EXPECT_DOUBLE_EQ(r.frame(area).xMin, 0);
    EXPECT_DOUBLE_EQ(r.frame(area).xMax, 1);
  }
  {
    SCOPED_TRACE("0 to 1.2R");
    auto r = render(curve({0.4, 1.2, 0.9}), {});
    // Zero counts as part of the range, so it runs from 0 to 1.2 although the lowest point is 0.4.
    // A tenth of that span is 0.12, below the smallest pad of 0.5, hence −0.5 and 1.7.
    EXPECT_NEAR(r.range().axisMin(), -0.5, 1e-9);
    EXPECT_NEAR(r.range().axisMax(), 1.7, 1e-9);
    EXPECT_DOUBLE_EQ(r.gridStep(), 0.5);
  }
  {
    SCOPED_TRACE("-30 to 50");
    auto r = render(curve({-30, 10}), curve({50}));
    // The low comes from slice 1 and the high from slice 2, so the range must span both: −30 to 50
    // is 80, a tenth of it is the pad of 8.
    EXPECT_NEAR(r.range().pad, 8, 1e-9);
    EXPECT_DOUBLE_EQ(r.gridStep(), 20);
  }
  {
    SCOPED_TRACE("150 trades");
    auto r = render(curve(steps(150, 0.1)), curve(steps(20, 0.1)));
    const auto labels = r.bottomLabels();
    ASSERT_FALSE(labels.empty());
    // The longer slice sets the label step: 150 trades give 25, while 20 trades alone would give
    // 5. The first label is at index 25, hence "#26".
    EXPECT_EQ(labels.front().text, "#26");
    EXPECT_DOUBLE_EQ(labels[1].at - labels[0].at, 25);
  }
}

class CompareOverlayWidget : public ::testing::Test {
 protected:
  void make(TradeStatsListPtr list, std::set<std::string> columns, MetricMode mode) {
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        domainTradeStatsProvider.overrideWithValue(list),
        timeAnalysisColumnsProvider.overrideWithValue(columns),
        activeCurrencySymbolProvider.overrideWithValue(std::optional<std::string>()),
    });
    container->notifier(compareMetricModeProvider).set(mode);
    // A custom configuration with neither range set: slice 1 then still holds the trade, so an
    // empty curve cannot be what brings up the placeholder in the cases that have one.
    container->notifier(compareConfigProvider).set(CompareCustomConfig{});
    overlay = std::make_unique<CompareEquityOverlay>(*container);
  }
  // Declared before the overlay, which is built on it: at the end of a test members are destroyed
  // in reverse order, so the overlay goes first.
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<CompareEquityOverlay> overlay;
};

TEST_F(CompareOverlayWidget, PlaceholderWithoutDataOrColumn) {
  TradeStats t;
  t.tradeId = "a";
  t.exitTime = 1000;
  t.rValueNet = 1;
  auto one = std::make_shared<const TradeStatsList>(TradeStatsList{t});
  make(std::make_shared<const TradeStatsList>(), {"NET_RISK_RESULT", "PNL_NET"}, MetricMode::r);
  EXPECT_FALSE(overlay->placeholder()->hasData());
  // Both columns are present and only the trades are missing, so no column is named on the badge.
  EXPECT_EQ(overlay->placeholder()->badgeText(), "");
  make(one, {"NET_RISK_RESULT"}, MetricMode::pnl);
  // The curve has a point, which leaves the missing money column as the reason for the
  // placeholder; the badge names that column.
  EXPECT_FALSE(container->read(compareEquity1Provider).empty());
  EXPECT_FALSE(overlay->placeholder()->hasData());
  EXPECT_EQ(overlay->placeholder()->badgeText(), "Net PnL");
  make(one, {"NET_RISK_RESULT"}, MetricMode::r);
  EXPECT_TRUE(overlay->placeholder()->hasData());
  EXPECT_EQ(overlay->legend(2)->label(), "Range 2");
}

}  // namespace
}  // namespace vp::compare_equity_overlay_tests
