#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <algorithm>
#include <string_view>

#include "../kit_test_support.h"
#include "../pickers/screens_dir.h"
#include "presentation/screens/dashboard/mini_equity_curve.h"
#include "presentation/screens/dashboard/performance_bars.h"
#include "presentation/screens/equity/equity_chart_texts.h"
#include "presentation/widgets/charts/chart_painters.h"
#include "presentation/widgets/charts/line_chart.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/metric_mode_provider.h"
#include "state/support/trade_stats_rows_fixture.h"

namespace vp::state_tests {
namespace {

using namespace vp::state;

DateTimeFormatter dayFirst() {
  return DateTimeFormatter(ResolvedDateFormat::ddmmyyyy, ResolvedTimeFormat::twentyFourHour, newYork());
}

TEST(MiniEquityTexts, PeriodLabelsAndTooltips) {
  setLocalZoneForTesting(newYork());
  const int64_t day = at(2026, 5, 4);
  const std::tuple<Period, std::optional<DateRange>, const char*> labels[] = {
      {Period::today, std::nullopt, "Day"},
      {Period::thisWeek, std::nullopt, "Week"},
      {Period::lastMonth, std::nullopt, "Month"},
      {Period::thisQuarter, std::nullopt, "Quarter"},
      {Period::thisYear, std::nullopt, "Year"},
      {Period::allTime, std::nullopt, "All Time"},
      {Period::lastNTrades, std::nullopt, "Last N Trades"},
      {Period::custom, std::nullopt, "Custom"},
      {Period::custom, DateRange{day, day + 86'399'999}, "Day"},
      {Period::custom, DateRange{day, day + 2 * 86'400'000}, "Custom"},
  };
  for (const auto& [period, range, text] : labels) EXPECT_EQ(miniEquityPeriodLabel(period, range), text) << text;

  EquityCurvePoint p;
  p.exitTime = at(2026, 5, 13, 9);
  const std::vector<EquityCurvePoint> curve = {p, p};
  const auto f = dayFirst();
  EXPECT_EQ(miniEquityTooltip(curve, 1, -1.5, false, "USD", f), (std::vector<std::string>{"13.05", "-1.5R"}));
  EXPECT_EQ(miniEquityTooltip(curve, 0, 2, false, "USD", f)[1], "2R");
  EXPECT_EQ(miniEquityTooltip(curve, 0, 1250.456, true, "USD", f)[1], "+$1,250.46");
  EXPECT_EQ(miniEquityTooltip(curve, 0, -3, true, "USD", f)[1], "-$3.00");
  EXPECT_EQ(miniEquityTooltip(curve, 5, 1, false, std::nullopt, f)[0], "");
  setLocalZoneForTesting(nullptr);
}

GroupMetrics group(const std::string& key, double r, int64_t trades = 1, double winRate = 100) {
  GroupMetrics g;
  g.key = key;
  g.totalR = r;
  g.totalPnlNet = r * 100;
  g.tradesCount = trades;
  g.winRate = winRate;
  return g;
}

TEST(PerformanceBarTexts, SevenWeekdaysAndTheEightBestSymbols) {
  const auto days = dayOfWeekBars({"Day of Week", {group("Tue", 2.5, 3, 66.666)}}, MetricMode::r, "USD");
  ASSERT_EQ(days.size(), 7u);
  EXPECT_EQ(days[0].label, QStringLiteral("Mon"));
  EXPECT_EQ(days[0].value, 0);
  EXPECT_EQ(days[0].tooltip, (QStringList{"Mon", "0R", QStringLiteral("0 trades \u00b7 WR 0%")}));
  EXPECT_EQ(days[1].tooltip, (QStringList{"Tue", "2.5R", QStringLiteral("3 trades \u00b7 WR 66.7%")}));
  EXPECT_EQ(days[6].label, QStringLiteral("Sun"));

  GroupedMetrics symbols{"Symbol", {}};
  const char* names[] = {"ES", "NQ", "CL", "GC", "EURUSD", "YM", "RTY", "ZB", "ZN", "6E", "BTC", "MES"};
  const double values[] = {1, -4, 3, 0.5, 6, -1, 2, 5, -2, 0.25, 4, 0.1};
  for (int i = 0; i < 12; ++i) symbols.groups.push_back(group(names[i], values[i], 2));
  const auto bars = symbolBars(symbols, MetricMode::pnl, std::nullopt);
  ASSERT_EQ(bars.size(), 8u);
  std::vector<double> shown;
  for (const auto& b : bars) shown.push_back(b.value);
  EXPECT_EQ(shown, (std::vector<double>{600, 500, 400, 300, 200, 100, 50, 25}));
  EXPECT_EQ(bars[0].label, QStringLiteral("EURUSD"));  // a long symbol is named too
  EXPECT_EQ(bars[0].tooltip, (QStringList{"EURUSD", "600", "2 trades"}));
  EXPECT_EQ(bars[5].label, QStringLiteral("ES"));
  // Negatives go last when they make the cut.
  GroupedMetrics few{"Symbol", {group("A", -1), group("B", 2), group("C", -3)}};
  const auto order = symbolBars(few, MetricMode::r, std::nullopt);
  EXPECT_EQ(order[0].tooltip[0], "B");
  EXPECT_EQ(order[2].tooltip[0], "C");

  EXPECT_EQ(barValueText(-12.5, MetricMode::pnl, "USD"), QStringLiteral("-12.5 USD"));
  EXPECT_EQ(barValueText(-12.5, MetricMode::pnl, std::nullopt), QStringLiteral("-12.5"));  // mixed currencies
  EXPECT_EQ(barAxisText(1500, MetricMode::pnl, std::nullopt), QStringLiteral("1.5K"));
  EXPECT_EQ(barAxisText(1500, MetricMode::pnl, "USD"), QStringLiteral("$1.5K"));
  EXPECT_EQ(barAxisText(-0.5, MetricMode::r, "USD"), QStringLiteral("-0.5R"));
  EXPECT_EQ(barAxisWidth(MetricMode::pnl), 56);
  EXPECT_EQ(barAxisWidth(MetricMode::r), 36);
}

class DashboardChartsTest : public TradeStatsRowsTest {
 protected:
  void SetUp() override {
    TradeStatsRowsTest::SetUp();
    charts::setChartAnimationsEnabled(false);
    extraOverrides.push_back(dateTimeFormatterProvider.overrideWithValue(dayFirst()));
  }
  void TearDown() override {
    for (auto* w : widgets) delete w;
    test::settle();
    charts::setChartAnimationsEnabled(true);
    TradeStatsRowsTest::TearDown();
  }
  template <class W>
  W* make(int width) {
    auto* w = new W(c());
    w->resize(width, w->sizeHint().height());
    w->setStyleSheet(QStringLiteral("background: #131519"));
    w->setAttribute(Qt::WA_StyledBackground);
    w->show();
    test::settle();
    widgets.push_back(w);
    return w;
  }
  void grab(QWidget* w, const char* name) {
    test::settle();
    EXPECT_TRUE(w->grab().save(test::screensDir() + "/" + name + ".png"));
  }
  // Trades on the weekdays of May 2026 (the 4th is a Monday), one symbol each.
  void weekTrades(const std::vector<std::tuple<int, const char*, double>>& trades, const char* asset = "USD") {
    int& n = _made;
    conn().transaction([&] {
      for (const auto& [day, symbol, r] : trades) {
        const int64_t entry = at(2026, 5, day, 10, n % 60);
        add({"t" + std::to_string(100 + n++), entry, r > 0 ? "take" : "stop", r * 100, r, asset, symbol, "live", false,
             entry + 600'000});
      }
    });
  }
  std::vector<QWidget*> widgets;
  int _made = 0;
};

TEST_F(DashboardChartsTest, TheMiniCurveShowsTheCumulativeResult) {
  weekTrades({{4, "ES", 1.5}, {5, "NQ", -2}, {6, "ES", -1}, {7, "CL", 2.5}, {8, "ES", 1}, {11, "NQ", 2}});
  c().notifier(selectedPeriodProvider).set(Period::allTime);
  auto* mini = make<MiniEquityCurve>(420);
  EXPECT_EQ(mini->titleLabel()->text(), QStringLiteral("Equity Curve \u2014 All Time"));
  ASSERT_TRUE(mini->showsChart());
  auto* chart = mini->chart();
  const QRectF area = chart->rect();
  const auto f = chart->renderer().frame(area);
  EXPECT_DOUBLE_EQ(f.plot.left(), 44);  // the R column
  chart->hoverAt(QPointF(f.px(2), f.plot.center().y()));
  std::vector<QString> lines;
  for (const auto& l : chart->renderer().tooltipLines()) lines.push_back(l.text);
  EXPECT_EQ(lines, (std::vector<QString>{"06.05", "-1.5R"}));
  grab(mini, "dashboard_mini_equity_curve");

  c().notifier(dashboardMetricModeProvider).set(MetricMode::pnl);
  test::settle();
  EXPECT_DOUBLE_EQ(chart->renderer().frame(area).plot.left(), 56);
}

// The left labels of the mini curve never overlap, whatever the size of the values: the
// axis' ends and the curve's extremes are labelled, and a label too close to another
// gives way.
TEST_F(DashboardChartsTest, TheMiniCurvesLeftLabelsNeverOverlap) {
  struct Case {
    const char* name;
    std::vector<double> pnl;
  };
  const Case cases[] = {
      {"a small start, then a large loss", {-350'700, -79'749'300}},
      {"a large loss, then back near zero", {-80'100'000, 79'749'300}},
      {"small values", {1.5, -0.25, 3, -2, 0.75}},
      {"cents", {0.07, -0.02, 0.04}},
      {"one point", {-350'700}},
      {"large both ways", {12'500'000, -40'000'000, 3'000, 45'000'000}},
      {"a day of large losses", {-3'100'000, -150'000, -150'000}},
      {"equal values", {-3'100'000, 0, 0, 0}},
  };
  c().notifier(selectedPeriodProvider).set(Period::allTime);
  c().notifier(dashboardMetricModeProvider).set(MetricMode::pnl);
  int shot = 0;
  for (const auto& k : cases) {
    conn().run("DELETE FROM trade_stats_data");
    conn().run("DELETE FROM trades");
    conn().transaction([&] {
      for (size_t i = 0; i < k.pnl.size(); ++i) {
        const int64_t entry = at(2026, 5, 4 + int(i), 10);
        add({"p" + std::to_string(i), entry, k.pnl[i] > 0 ? "take" : "stop", k.pnl[i], k.pnl[i] / 100, "USD", "ES",
             "live", false, entry + 600'000});
      }
    });
    test::settle();
    auto* mini = make<MiniEquityCurve>(420);
    ASSERT_TRUE(mini->showsChart()) << k.name;
    auto* chart = mini->chart();
    const QRectF area = chart->rect();
    const auto f = chart->renderer().frame(area);
    const auto labels = chart->renderer().leftLabels(area);
    ASSERT_GE(labels.size(), 2u) << k.name;
    const double h = QFontMetricsF(charts::axisFont()).height();
    std::vector<double> tops;
    for (const auto& l : labels)
      tops.push_back(std::clamp(f.py(l.at) - h / 2, area.top(), std::min(f.plot.bottom() + 6, area.bottom()) - h));
    std::sort(tops.begin(), tops.end());
    for (size_t i = 1; i < tops.size(); ++i) EXPECT_GE(tops[i] - tops[i - 1], h + 2) << k.name << ", label " << i;
    // The curve's extremes stay on the axis, both unless they lie within a label of each other.
    QStringList texts;
    for (const auto& l : labels) texts << l.text;
    const auto& ys = chart->renderer().series()[0].ys;
    const auto [lo, hi] = std::minmax_element(ys.begin(), ys.end());
    int shown = 0;
    for (double extreme : {*lo, *hi}) shown += texts.contains(QString::fromStdString(equityAxisText(extreme, true, "USD")));
    EXPECT_EQ(shown, f.py(*lo) - f.py(*hi) < h + 2 ? std::max(shown, 1) : 2) << k.name << ": " << texts.join(' ').toStdString();
    const double column = 56;
    for (const auto& l : labels)
      EXPECT_LE(QFontMetricsF(charts::axisFont()).horizontalAdvance(l.text), column) << k.name << ": " << l.text.toStdString();
    if (shot++ < 2) grab(mini, shot == 1 ? "dashboard_mini_equity_large_values" : "dashboard_mini_equity_large_loss");
    if (std::string_view(k.name) == "small values") grab(mini, "dashboard_mini_equity_small_values");
    if (std::string_view(k.name) == "a day of large losses") grab(mini, "dashboard_mini_equity_day_of_losses");
    if (std::string_view(k.name) == "equal values") grab(mini, "dashboard_mini_equity_equal_values");
  }
}

TEST_F(DashboardChartsTest, AllZeroResultsReadNoDataEvenWithMixedCurrencies) {
  weekTrades({{4, "ES", 0}, {5, "NQ", 0}});
  weekTrades({{6, "CL", 0}}, "EUR");
  c().notifier(selectedPeriodProvider).set(Period::allTime);
  c().notifier(dashboardMetricModeProvider).set(MetricMode::pnl);
  auto* mini = make<MiniEquityCurve>(420);
  EXPECT_FALSE(mini->showsChart());
  EXPECT_EQ(mini->messageLabel()->text(), QStringLiteral("No data for equity curve"));
  auto* days = make<PerformanceByDayOfWeek>(420);
  EXPECT_FALSE(days->showsChart());
  EXPECT_EQ(days->emptyLabel()->text(), QStringLiteral("No data for day breakdown"));
}

TEST_F(DashboardChartsTest, MixedCurrenciesInMoneyShowTheNotice) {
  weekTrades({{4, "ES", 1}});
  weekTrades({{5, "CL", 2}}, "EUR");
  c().notifier(selectedPeriodProvider).set(Period::allTime);
  c().notifier(dashboardMetricModeProvider).set(MetricMode::pnl);
  auto* mini = make<MiniEquityCurve>(420);
  EXPECT_EQ(mini->messageLabel()->text(),
            QStringLiteral("Multiple currencies selected.\nChoose one currency to view the equity curve."));
  // The bars leave the code out.
  auto* symbols = make<PerformanceBySymbol>(420);
  ASSERT_TRUE(symbols->showsChart());
  EXPECT_EQ(symbols->chart()->renderer().bars()[0].tooltip[1], QStringLiteral("200"));
}

// Eight symbols, long ones among them: every bar drawn has its label under it, cut to its
// slot so that no two run into each other, at every width the dashboard gives the panel.
TEST(PerformanceBarTexts, EveryDrawnBarHasItsLabel) {
  GroupedMetrics symbols{"Symbol", {}};
  const char* names[] = {"ES", "EURUSD", "BTCUSDT", "NQ", "XAUUSD.pro", "MES", "US30.cash", "CL"};
  for (int i = 0; i < 8; ++i) symbols.groups.push_back(group(names[i], 8 - i, 1));
  charts::BarChartRenderer chart;
  chart.setOptions({barAxisWidth(MetricMode::pnl), 6, {}, 22, 20, 3});
  chart.setBars(symbolBars(symbols, MetricMode::pnl, std::nullopt));
  const QFontMetricsF fm(charts::axisFont());
  for (const double width : {180.0, 260.0, 330.0, 460.0}) {
    SCOPED_TRACE(width);
    const QRectF area(0, 0, width, 200);
    const auto labels = chart.bottomLabels(area);
    ASSERT_EQ(labels.size(), chart.bars().size());
    const auto f = chart.frame(area);
    for (size_t i = 0; i < labels.size(); ++i) {
      EXPECT_EQ(labels[i].at, double(i));
      EXPECT_FALSE(labels[i].text.isEmpty()) << i;
      if (i + 1 < labels.size()) {
        const double right = f.px(double(i)) + fm.horizontalAdvance(labels[i].text) / 2;
        const double nextLeft = f.px(double(i + 1)) - fm.horizontalAdvance(labels[i + 1].text) / 2;
        EXPECT_LE(right, nextLeft) << labels[i].text.toStdString() << " runs into " << labels[i + 1].text.toStdString();
      }
    }
    EXPECT_EQ(labels[0].text, QStringLiteral("ES"));
  }
}

TEST_F(DashboardChartsTest, TheTwoBarPanels) {
  weekTrades({{5, "ES", 2}, {12, "ES", -0.5}, {5, "EURUSD", 1.25}});
  c().notifier(selectedPeriodProvider).set(Period::allTime);
  auto* days = make<PerformanceByDayOfWeek>(460);
  ASSERT_TRUE(days->showsChart());
  const auto& bars = days->chart()->renderer().bars();
  ASSERT_EQ(bars.size(), 7u);
  EXPECT_DOUBLE_EQ(bars[1].value, 2.75);
  for (int i : {0, 2, 3, 4, 5, 6}) EXPECT_EQ(bars[i].value, 0) << i;
  // Hovering Tuesday shows its tooltip inside the chart.
  auto* chart = days->chart();
  const auto f = chart->renderer().frame(chart->rect());
  chart->hoverAt(QPointF(f.px(1), f.plot.center().y()));
  EXPECT_EQ(chart->renderer().hovered(), 1);
  EXPECT_TRUE(QRectF(chart->rect()).contains(chart->renderer().tooltipRect(chart->rect())));
  grab(days, "dashboard_performance_by_day");

  auto* symbols = make<PerformanceBySymbol>(460);
  ASSERT_TRUE(symbols->showsChart());
  const auto& sb = symbols->chart()->renderer().bars();
  ASSERT_EQ(sb.size(), 2u);
  EXPECT_EQ(sb[0].label, QStringLiteral("ES"));
  EXPECT_EQ(sb[1].label, QStringLiteral("EURUSD"));
  EXPECT_EQ(sb[1].tooltip[0], QStringLiteral("EURUSD"));
  grab(symbols, "dashboard_performance_by_symbol");

  conn().run("DELETE FROM trade_stats_data");
  conn().run("DELETE FROM trades");
  test::settle();
  EXPECT_FALSE(symbols->showsChart());
  EXPECT_EQ(symbols->emptyLabel()->text(), QStringLiteral("No symbol data"));
}

}  // namespace
}  // namespace vp::state_tests
