/*
 * Checks the equity curve screen, first through the pure functions that make its labels, tooltips
 * and legends, then through a real screen fed from the fixture's database. A screen test adds
 * columns and trades, sets the period or mode in the provider container, calls open(), and reads
 * the chart's renderer, the placeholder or the pills. Clicks and provider changes are followed by
 * test::settle(), or by a timed wait when a worker is involved. The container outlives the screen,
 * so modes chosen on one screen are still there for the next.
 */
#include "presentation/screens/equity/equity_screen.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "../kit_test_support.h"
#include "../pickers/screens_dir.h"
#include "../worker_pool_hold.h"
#include "presentation/screens/equity/equity_chart.h"
#include "presentation/screens/equity/equity_chart_texts.h"
#include "presentation/screens/time_analysis/widgets/data_placeholder.h"
#include "presentation/widgets/charts/line_chart.h"
#include "presentation/widgets/metric_mode_toggle.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/equity_provider.h"
#include "state/providers/metric_mode_provider.h"
#include "state/support/trade_stats_rows_fixture.h"

namespace vp::state_tests {
namespace {

using namespace vp::state;

// A fixed format and zone keep the expected texts independent of the machine: a 09:45 exit in New
// York must read 09:45.
DateTimeFormatter equityDayFirst() {
  return DateTimeFormatter(ResolvedDateFormat::ddmmyyyy, ResolvedTimeFormat::twentyFourHour, newYork());
}

TEST(EquityChartTexts, LabelsTooltipsAndLegend) {
  const auto f = equityDayFirst();
  EquityCurvePoint p;
  p.exitTime = at(2026, 5, 13, 9, 45);
  p.rValue = -1.25;
  p.cumulativeR = 2.5;
  p.pnlNet = -125.5;
  p.cumulativePnl = 1234.567;
  EXPECT_EQ(singleBottomLabel(&p, 0, false, false, f), "13.05");
  // The first flag asks for ordinals and the second for times of day. Ordinals win when both are
  // set, as the next check shows, and with neither the label is the date.
  EXPECT_EQ(singleBottomLabel(&p, 0, false, true, f), "09:45");
  EXPECT_EQ(singleBottomLabel(&p, 0, true, true, f), "#1");
  // Without a point there is no date to show, so the label falls back to the ordinal, position 4
  // giving #5.
  EXPECT_EQ(singleBottomLabel(nullptr, 4, false, false, f), "#5");
  // Position 2 reads as #3, since positions count from 0 and the texts from 1.
  EXPECT_EQ(singleTooltipLines(&p, 2, 2.5, false, "USD", f),
            (std::vector<std::string>{"13.05  #3", "R: -1.25R", "Cum: 2.5R"}));
  // From here on the shared point has a zero R, which is written with a plus sign; its money
  // values stay as they were.
  p.rValue = 0;
  EXPECT_EQ(singleTooltipLines(&p, 2, 2.5, false, "USD", f)[1], "R: +0R");
  // In money mode the running total comes from the point's own cumulativePnl: the value passed in
  // is 0, yet the text says 1,234.57.
  EXPECT_EQ(singleTooltipLines(&p, 2, 0, true, "USD", f),
            (std::vector<std::string>{"13.05  #3", "PnL: -$125.50", "Cum: +$1,234.57"}));
  // A missing point leaves the date and its own R blank, while the total still comes from the
  // passed value, 7.
  EXPECT_EQ(singleTooltipLines(nullptr, 2, 7, false, std::nullopt, f),
            (std::vector<std::string>{"  ", "R: ", "Cum: 7R"}));
  EXPECT_EQ(legendText("Live", {}, false, std::nullopt), "Live (0) +0R");
  // The legend gives the number of points and the curve's last running total, here 1234.567
  // rounded to two decimals.
  EXPECT_EQ(legendText("Backtest", {p}, true, "EUR"), "Backtest (1) +\u20ac1,234.57");
  EXPECT_EQ(equityUnitText(true, "USD"), "$");
  // A currency without a symbol of its own here is shown by its code, and R mode has no unit at
  // all.
  EXPECT_EQ(equityUnitText(true, "CHF"), "CHF");
  EXPECT_EQ(equityUnitText(false, "USD"), std::nullopt);
  EXPECT_EQ(equityAxisText(1500, true, "USD"), "$1.5K");
  EXPECT_EQ(equityAxisText(-0.5, false, std::nullopt), "-0.5R");
}

// The compare chart's labels read the curves' exit times by ordinal: the live one's, the
// backtest one's past the live end, a number past both or in last-N mode.
TEST(EquityChartTexts, CompareBottomLabelsByOrdinal) {
  const auto f = equityDayFirst();
  std::vector<EquityCurvePoint> live(2), backtest(3);
  live[0].exitTime = at(2026, 5, 1, 10);
  live[1].exitTime = at(2026, 5, 2, 10);
  backtest[0].exitTime = at(2026, 6, 1, 10);
  backtest[1].exitTime = at(2026, 6, 2, 10);
  backtest[2].exitTime = at(2026, 6, 3, 10);
  EXPECT_EQ(equityExitTimes(backtest), (std::vector<int64_t>{at(2026, 6, 1, 10), at(2026, 6, 2, 10), at(2026, 6, 3, 10)}));
  const auto liveExits = equityExitTimes(live), backtestExits = equityExitTimes(backtest);
  struct Case {
    int position;
    bool lastN;
    const char* text;
  };
  // Live has two exits and backtest three. Position 2 is past the live end, so it takes the
  // backtest's third exit, 3 June; position 3 is past both and reads #4. A negative position takes
  // the number path too, -1 giving #0.
  for (const Case& k : {Case{0, false, "01.05"}, Case{1, false, "02.05"}, Case{2, false, "03.06"},
                        Case{3, false, "#4"}, Case{1, true, "#2"}, Case{-1, false, "#0"}})
    EXPECT_EQ(compareBottomLabel(liveExits, backtestExits, k.position, k.lastN, f), k.text)
        << "position " << k.position << (k.lastN ? ", last N" : "");
  // With no live trades the backtest curve supplies the dates from position 0 on.
  EXPECT_EQ(compareBottomLabel({}, backtestExits, 0, false, f), "01.06");
}

// Puts one EquityScreen at a time into a plain window, on top of the trade rows fixture. The
// screen reads from c(), so it is deleted before the base class tears down.
class EquityScreenTest : public TradeStatsRowsTest {
 protected:
  void SetUp() override {
    TradeStatsRowsTest::SetUp();
    // Without animations the chart stands in its final state as soon as events settle. The switch
    // is global, so TearDown turns it on again.
    charts::setChartAnimationsEnabled(false);
    // Pushed ahead of the test body's own c() calls, as is the other override further down.
    extraOverrides.push_back(dateTimeFormatterProvider.overrideWithValue(equityDayFirst()));
    window.resize(1100, 760);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
  }
  void TearDown() override {
    delete screen;
    test::settle();
    charts::setChartAnimationsEnabled(true);
    TradeStatsRowsTest::TearDown();
  }
  // Replaces any earlier screen while the container keeps its state. A test that deletes the
  // screen itself must null the pointer, or the delete here would hit it a second time.
  void open() {
    delete screen;
    screen = new EquityScreen(c(), &window);
    screen->resize(window.size());
    screen->show();
    test::settle();
  }
  // Leaving one column out is how a test makes that metric unavailable.
  void columns(bool netR, bool pnl) {
    if (netR) addColumn("c_r", "NET_RISK_RESULT", "number", 1);
    if (pnl) addColumn("c_pnl", "PNL_NET", "number", 2);
  }
  // n trades a day apart from 1 May, alternating winners and losers around a rising line.
  void trades(int n, const char* context = "live", const char* asset = "USD", int firstDay = 1, double drift = 0.4) {
    conn().transaction([&] {
      for (int i = 0; i < n; ++i) {
        // Every third trade loses, sizes cycle through 1, 1.25, 1.5 and 1.75, and the first third
        // is pulled down by 1.2. For 24 trades with the default drift the first results are 0.2,
        // 0.45 and -2.3, so the running total dips to -1.65 at the third trade and ends near +11.
        const double r = (i % 3 == 2 ? -1.0 : 1.0) * (1 + (i % 4) * 0.25) + drift - (i < n / 3 ? 1.2 : 0);
        // The cast comes before the multiplication because 25 days in milliseconds no longer fit a
        // 32-bit int, and the larger sets run to 40 days.
        const int64_t entry = at(2026, 5, 1, 9) + int64_t(firstDay - 1 + i) * 86'400'000;
        // The context in the id keeps live and backtest trades apart, and each exit lies one hour
        // after its entry.
        add({std::string(context) + std::to_string(1000 + i), entry, "take", r * 100, r, asset, "ES", context, false,
             entry + 3'600'000});
      }
    });
  }
  void grab(const char* name) {
    test::settle();
    EXPECT_TRUE(screen->grab().save(test::screensDir() + "/" + name + ".png"));
  }
  // Reads the labels the renderer would draw, from left to right, so tests compare texts and not
  // pixels.
  std::vector<QString> bottomTexts(charts::LineChart* chart) {
    std::vector<QString> out;
    for (const auto& l : chart->renderer().bottomLabels()) out.push_back(l.text);
    return out;
  }

  QWidget window;
  EquityScreen* screen = nullptr;
};

TEST_F(EquityScreenTest, ASingleCurveCrossingZeroInRAndMoney) {
  columns(true, true);
  trades(24);
  // The default period is today, which would drop trades spread over 24 days.
  c().notifier(selectedPeriodProvider).set(Period::allTime);
  open();
  // Body state 2 is the chart, 0 the spinner and 1 the error text, as the tests below show.
  ASSERT_EQ(screen->bodyState(), 2);
  EXPECT_TRUE(screen->placeholder()->hasData());
  EXPECT_EQ(screen->chart()->shown(), EquityChart::Shown::single);
  const auto& r = screen->chart()->singleChart()->renderer();
  ASSERT_EQ(r.series().size(), 1u);
  EXPECT_EQ(r.series()[0].ys.size(), 24u);
  // The range must reach both sides of zero, which the weak first third of the trades brings
  // about.
  EXPECT_LT(r.range().lo, 0);
  EXPECT_GT(r.range().hi, 0);
  // 24 spots: every fifth position carries its exit date.
  EXPECT_EQ(bottomTexts(screen->chart()->singleChart()).front(), QStringLiteral("06.05"));
  grab("equity_single_r");

  QTest::mouseClick(screen->metricToggle()->segment(MetricMode::pnl), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(c().read(equityMetricModeProvider), MetricMode::pnl);
  EXPECT_TRUE(screen->placeholder()->hasData());
  EXPECT_TRUE(screen->chart()->singleUnitLabel()->isVisible());
  EXPECT_EQ(screen->chart()->singleUnitLabel()->text(), QStringLiteral("$"));
  grab("equity_single_money");

  // Hovering a spot marks it and shows its tooltip inside the plot.
  auto* chart = screen->chart()->singleChart();
  const QRectF area = chart->chartArea();
  const auto f = chart->renderer().frame(area);
  // The pointer is 3 pixels off the spot, so the hover has to snap to position 20.
  chart->hoverAt(QPointF(f.px(20) + 3, f.plot.center().y()));
  test::settle();
  EXPECT_EQ(chart->renderer().hovered(), 20);
  // Spot 20 of 24 lies near the right edge, where a tooltip always drawn to the right could leave
  // the plot.
  EXPECT_TRUE(f.plot.contains(chart->renderer().tooltipRect(area)));
  grab("equity_hover_tooltip");
}

TEST_F(EquityScreenTest, BottomLabelsByPeriod) {
  columns(true, true);
  // Six exits half an hour apart, from 09:30 to 12:00. Only positions 1 to 4 are labelled, so the
  // first and last times are missing from the expected texts; last-N mode labels the same
  // positions as #2 to #5.
  conn().transaction([&] {
    for (int i = 0; i < 6; ++i)
      add({"t" + std::to_string(i), at(2026, 5, 13, 9), "take", 100.0, 1.0, "USD", "ES", "live", false,
           at(2026, 5, 13, 9, 30) + i * 1'800'000LL});
  });
  open();  // today, the default period
  EXPECT_EQ(bottomTexts(screen->chart()->singleChart()),
            (std::vector<QString>{"10:00", "10:30", "11:00", "11:30"}));
  c().notifier(selectedPeriodProvider).set(Period::lastNTrades);
  test::settle();
  EXPECT_EQ(bottomTexts(screen->chart()->singleChart()), (std::vector<QString>{"#2", "#3", "#4", "#5"}));
}

// R values can be added across currencies but money cannot, so the same trades draw in R mode and
// give way to a notice in money mode. Switching to the compare mode does not lift the block, even
// though each of its curves has a single currency.
TEST_F(EquityScreenTest, MixedCurrenciesBlockMoneyModeInBothCompareModes) {
  columns(true, true);
  trades(4, "live", "USD");
  trades(4, "backtest", "EUR", 10);
  c().notifier(selectedPeriodProvider).set(Period::allTime);
  open();
  EXPECT_EQ(screen->chart()->shown(), EquityChart::Shown::single);  // R mode draws
  c().notifier(equityMetricModeProvider).set(MetricMode::pnl);
  test::settle();
  EXPECT_EQ(screen->chart()->shown(), EquityChart::Shown::mixedCurrencies);
  EXPECT_EQ(screen->chart()->mixedCurrencyLabel()->text(),
            QStringLiteral("Multiple currencies selected.\nChoose one currency to view the equity curve."));
  QTest::mouseClick(screen->comparePill(), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(c().read(equityCompareModeProvider), EquityCompareMode::liveVsBacktest);
  EXPECT_EQ(screen->chart()->shown(), EquityChart::Shown::mixedCurrencies);
}

// The curves share positions and not dates: the backtest's first trade, on 3 May, stands at
// position 0 beside the live one of 1 May.
TEST_F(EquityScreenTest, CompareLinesAlignByOrdinal) {
  columns(true, true);
  trades(40, "live", "USD", 1, 0.3);
  trades(10, "backtest", "USD", 3, 0.6);
  c().notifier(selectedPeriodProvider).set(Period::allTime);
  c().notifier(equityCompareModeProvider).set(EquityCompareMode::liveVsBacktest);
  open();
  ASSERT_EQ(screen->chart()->shown(), EquityChart::Shown::compare);
  EXPECT_TRUE(screen->comparePill()->selected());
  EXPECT_FALSE(screen->singlePill()->selected());
  auto* chart = screen->chart()->compareChart();
  const auto& series = chart->renderer().series();
  ASSERT_EQ(series.size(), 2u);
  EXPECT_EQ(series[0].ys.size(), 40u);
  EXPECT_EQ(series[0].color, charts::palette::gain);
  EXPECT_EQ(series[1].ys.size(), 10u);  // positions 0 to 9
  EXPECT_EQ(series[1].color, QColor(0x9C, 0x7C, 0xF4));
  const auto labels = chart->renderer().bottomLabels();
  ASSERT_GE(labels.size(), 3u);
  // The label step follows the spots of both curves together, 40 + 10.
  EXPECT_DOUBLE_EQ(labels[0].at, 5);  // 50 spots: every fifth
  EXPECT_DOUBLE_EQ(labels[2].at, 15);
  // Position 15 is the sixteenth live trade, made on 16 May, while the backtest curve stopped at
  // position 9.
  EXPECT_EQ(labels[2].text, QStringLiteral("16.05"));  // the live trade's day beyond the backtest's end
  // Only the count is compared; the total after it depends on the generated results.
  EXPECT_EQ(screen->chart()->liveLegend()->text().left(9), QStringLiteral("Live (40)"));
  grab("equity_compare");
}

// The single curve comes from the dashboard's list: opening the screen in single mode reads
// no live or backtest rows of its own (at 50,000 trades those reads held the first visit
// for most of a second); they are read when the compare mode is chosen.
TEST_F(EquityScreenTest, TheCompareRowsAreReadOnlyForTheCompareMode) {
  columns(true, true);
  trades(8, "live");
  trades(3, "backtest");
  c().notifier(selectedPeriodProvider).set(Period::allTime);
  open();
  ASSERT_EQ(screen->chart()->shown(), EquityChart::Shown::single);
  // exists() tells whether a provider has been created, so false here means that nothing has asked
  // for the live rows yet.
  EXPECT_FALSE(c().exists(liveStatsStreamProvider));
  EXPECT_FALSE(c().exists(backtestStatsStreamProvider));
  QTest::mouseClick(screen->comparePill(), Qt::LeftButton);
  test::settle();
  ASSERT_EQ(screen->chart()->shown(), EquityChart::Shown::compare);
  EXPECT_TRUE(c().exists(liveStatsStreamProvider));
  // Series 0 is the live curve and series 1 the backtest one.
  EXPECT_EQ(screen->chart()->compareChart()->renderer().series()[0].ys.size(), 8u);
  EXPECT_EQ(screen->chart()->compareChart()->renderer().series()[1].ys.size(), 3u);
  QTest::mouseClick(screen->singlePill(), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(screen->chart()->shown(), EquityChart::Shown::single);
}

// A large list's curve is made on a worker: the spinner stands meanwhile, not the blurred
// chart of a journal without data, and the chart then shows every trade; a new cut keeps
// the curve on view until its own lands.
TEST_F(EquityScreenTest, ALargeListsCurveIsMadeOnAWorkerBehindTheSpinner) {
  // With an inline limit of 0 rows even 24 trades count as a large list and go to the worker.
  extraOverrides.push_back(equityCurveInlineRowsProvider.overrideWithValue(size_t(0)));
  columns(true, true);
  trades(24);
  c().notifier(selectedPeriodProvider).set(Period::allTime);
  // Looks the chart up anew on each call and gives 0 while there is no series, so it can be polled
  // during a wait.
  auto points = [this] {
    const auto& series = screen->chart()->singleChart()->renderer().series();
    return series.empty() ? size_t(0) : series[0].ys.size();
  };
  {
    // While the hold is in scope the worker's result cannot land, which keeps the loading state
    // still long enough to check. Leaving the block lets the curve through.
    test::WorkerPoolHold hold;
    open();
    EXPECT_EQ(screen->bodyState(), 0);
    EXPECT_EQ(screen->chart()->shown(), EquityChart::Shown::loading);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen->bodyState() == 2; }, 5000));
  EXPECT_TRUE(screen->placeholder()->hasData());
  EXPECT_EQ(screen->chart()->shown(), EquityChart::Shown::single);
  EXPECT_EQ(points(), 24u);
  {
    test::WorkerPoolHold hold;
    // The count is set before the period that uses it, so the switch to last-N already asks for 10
    // trades.
    c().notifier(lastNTradesCountProvider).set(10);
    c().notifier(selectedPeriodProvider).set(Period::lastNTrades);
    test::settle();
    EXPECT_EQ(screen->bodyState(), 2);
    EXPECT_EQ(screen->chart()->shown(), EquityChart::Shown::single);
    // The old 24 points must still be drawn while the new cut is held back; the wait after the
    // block then sees them drop to 10.
    EXPECT_EQ(points(), 24u);
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return points() == 10u; }, 5000));
}

TEST_F(EquityScreenTest, AnEmptyLiveCurveReadsZeroInTheLegend) {
  columns(true, true);
  trades(6, "backtest");
  c().notifier(selectedPeriodProvider).set(Period::allTime);
  c().notifier(equityCompareModeProvider).set(EquityCompareMode::liveVsBacktest);
  open();
  // An empty curve keeps its legend and reads as zero, and its series stays in place without
  // points, so the backtest is still series 1.
  EXPECT_EQ(screen->chart()->liveLegend()->text(), QStringLiteral("Live (0) +0R"));
  EXPECT_TRUE(screen->chart()->backtestLegend()->text().startsWith(QStringLiteral("Backtest (6) ")));
  EXPECT_TRUE(screen->chart()->compareChart()->renderer().series()[0].ys.empty());
  // The single curve has points too (the dashboard's list holds the backtest trades).
  EXPECT_TRUE(screen->placeholder()->hasData());
}

TEST_F(EquityScreenTest, TheMissingColumnBlursTheChartAndNamesIt) {
  // The trades carry R values, but without the R column R mode has nothing to draw from and the
  // placeholder names what is missing.
  columns(false, true);
  trades(8);
  c().notifier(selectedPeriodProvider).set(Period::allTime);
  open();
  EXPECT_FALSE(screen->placeholder()->hasData());
  EXPECT_EQ(screen->placeholder()->badgeText(), QStringLiteral("Net R"));
  EXPECT_EQ(screen->placeholder()->unlockLabel()->text(),
            QStringLiteral("To unlock Equity Curve, add the missing columns:"));
  grab("equity_blurred_placeholder");
  // Availability is judged per metric: the money column is there, so switching modes clears the
  // blur without any new data.
  c().notifier(equityMetricModeProvider).set(MetricMode::pnl);
  test::settle();
  EXPECT_TRUE(screen->placeholder()->hasData());
}

TEST_F(EquityScreenTest, TradesWithoutExitTimesBlurWithoutAList) {
  columns(true, true);
  // No exit time is given, and the curve is built on exits, so these trades add no points. Both
  // columns exist, so there is nothing to list as missing and the unlock line stays hidden.
  add({"open1", at(2026, 5, 2, 10), "take", 100.0, 1.0, "USD"});
  add({"open2", at(2026, 5, 3, 10), "take", 100.0, 1.0, "USD"});
  c().notifier(selectedPeriodProvider).set(Period::allTime);
  open();
  EXPECT_FALSE(screen->placeholder()->hasData());
  EXPECT_TRUE(screen->placeholder()->badgeText().isEmpty());
  // isVisibleTo() asks for the label's own state within the placeholder, so a hidden ancestor
  // could not make this pass.
  EXPECT_FALSE(screen->placeholder()->unlockLabel()->isVisibleTo(screen->placeholder()));
}

TEST_F(EquityScreenTest, TheCompareModeOutlivesTheScreen) {
  columns(true, true);
  open();
  EXPECT_TRUE(screen->singlePill()->selected());
  QTest::mouseClick(screen->comparePill(), Qt::LeftButton);
  test::settle();
  delete screen;
  // open() and TearDown both delete this pointer, so it must not keep the old address.
  screen = nullptr;
  test::settle();
  open();
  // The new screen takes its pill from the provider, which kept the mode while no screen existed.
  EXPECT_TRUE(screen->comparePill()->selected());
  QTest::mouseClick(screen->comparePill(), Qt::LeftButton);  // the selected pill sets it again
  test::settle();
  EXPECT_EQ(c().read(equityCompareModeProvider), EquityCompareMode::liveVsBacktest);
  QTest::mouseClick(screen->singlePill(), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(c().read(equityCompareModeProvider), EquityCompareMode::single);
}

TEST_F(EquityScreenTest, AStreamErrorShowsItsText) {
  columns(true, true);
  open();
  // The error is set after opening, so an already built screen has to switch from its body to the
  // error text.
  c().notifier(tradeStatsStreamProvider).setError("disk I/O error");
  test::settle();
  EXPECT_EQ(screen->bodyState(), 1);
  EXPECT_EQ(screen->errorLabel()->text(), QStringLiteral("Error: disk I/O error"));
}

}  // namespace
}  // namespace vp::state_tests
