/*
 * Tests the distribution charts in two layers. The model tests turn trades into bins, streaks and
 * averages and compare labels, colours and bar sizes without any widget. The fixture tests then
 * place the three charts in one window, fed by a provider container whose trades, columns and
 * currency are overridden. They check which charts show data or a placeholder, how switching
 * between risk and money changes them, and that large counts fit, and they save screenshots.
 */
#include "presentation/screens/distributions/distribution_charts.h"

#include <gtest/gtest.h>

#include <QTest>

#include "../kit_test_support.h"
#include "../pickers/screens_dir.h"
#include "presentation/screens/time_analysis/widgets/data_placeholder.h"
#include "presentation/widgets/charts/chart_painters.h"
#include "presentation/widgets/charts/line_chart.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/time_analysis_provider.h"
#include "state/providers/trades_table_currency.h"

// A namespace of this file's own, so the using-directive below stays out of the other
// files of its unity batch.
namespace vp::distribution_charts_tests {
namespace {

using namespace vp::state;

const QColor kChartGreen(0x4D, 0x9C, 0x76);
const QColor kChartRed(0xF0, 0x66, 0x66);

// Trades lie one hour (3,600,000 ms) apart by index, so their time order is the order of the list,
// which streaks depend on. Money is 100 times the R value, and the result text is set just when
// one is given.
TradeStats chartTrade(int i, double r, const char* result = nullptr) {
  TradeStats t;
  t.tradeId = "t" + std::to_string(100 + i);
  t.entryTime = t.exitTime = 1'700'000'000'000LL + i * 3'600'000LL;
  t.rValueNet = r;
  t.pnlNet = r * 100;
  if (result) t.tradeResult = result;
  return t;
}

TradeStatsList results(const std::vector<double>& rs) {
  TradeStatsList out;
  for (size_t i = 0; i < rs.size(); ++i) out.push_back(chartTrade(static_cast<int>(i), rs[i]));
  return out;
}

TEST(DistributionModels, ResultBins) {
  // 0.2 and 0.4 share the bin from 0 to 0.5, and 1.1 falls in the one from 1.0 to 1.5. The empty
  // bin between them must still appear, or the axis would skip a step.
  const auto bins = computePnlDistribution(results({0.2, 0.4, 1.1}));
  const auto m = pnlDistributionModel(bins, false, std::nullopt);
  ASSERT_EQ(m.groups.size(), 3u);
  const char* labels[] = {"0.0R", "0.5R", "1.0R"};
  const double counts[] = {2, 0, 1};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(m.groups[i].label, labels[i]);
    EXPECT_EQ(m.groups[i].bars[0].value, counts[i]);
    EXPECT_EQ(m.groups[i].bars[0].color, kChartGreen);
  }
  EXPECT_EQ(m.barWidth, 20);
  EXPECT_EQ(m.groups[0].bars[0].tooltip, (QStringList{"0R to 0.5R", "2 trades"}));

  // 14 bins: narrower bars, labels under even bins only; colour by the bin's start.
  std::vector<DistributionBin> many;
  // Bins run from -0.5 to 0, then 0 to 0.5 and so on. Just the first starts below zero, so it is
  // red and the second is already green.
  for (int i = 0; i < 14; ++i) many.push_back({-0.5 + 0.5 * i, 0.5 * i, i, "x"});
  const auto wide = pnlDistributionModel(many, true, std::string("EUR"));
  EXPECT_EQ(wide.barWidth, 12);
  for (size_t i = 0; i < 14; ++i) EXPECT_EQ(wide.groups[i].label.isEmpty(), i % 2 == 1) << i;
  EXPECT_EQ(wide.groups[0].label, "-0.5");
  EXPECT_EQ(wide.groups[0].bars[0].color, kChartRed);
  EXPECT_EQ(wide.groups[1].bars[0].color, kChartGreen);
  EXPECT_EQ(wide.unit, QString("€"));
  // The euro has a symbol; CHF is shown by its code.
  EXPECT_EQ(pnlDistributionModel(many, true, std::string("CHF")).unit, QString("CHF"));
  EXPECT_EQ(pnlDistributionModel({}, false, std::nullopt).groups.size(), 0u);
}

TEST(DistributionModels, Streaks) {
  std::vector<double> rs;
  // The string holds win streaks of 2 and 3 and loss streaks of 1 and 2. Lengths 1 to 3 therefore
  // count 0, 1, 1 for wins and 1, 1, 0 for losses.
  for (char c : std::string("WWLWWWLL")) rs.push_back(c == 'W' ? 1 : -1);
  const auto info = computeStreakDistribution(results(rs));
  const auto m = streakDistributionModel(info);
  ASSERT_EQ(m.groups.size(), 3u);
  const double wins[] = {0, 1, 1}, losses[] = {1, 1, 0};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(m.groups[i].label, QString::number(i + 1));
    EXPECT_EQ(m.groups[i].bars[0].value, wins[i]);
    EXPECT_EQ(m.groups[i].bars[1].value, losses[i]);
  }
  EXPECT_EQ(m.barWidth, 10);
  EXPECT_EQ(m.gap, 2);
  EXPECT_EQ(m.groups[1].bars[1].tooltip, (QStringList{"Loss streak 2", "1 times"}));
  EXPECT_EQ(streakFooter(info), "Longest win: 3 | Longest loss: 2");
  // A zero result ends both streaks.
  const auto broken = computeStreakDistribution(results({1, 0, 1, -1, 0, -1}));
  EXPECT_EQ(broken.longestWin, 1);
  EXPECT_EQ(broken.longestLoss, 1);
  // No streaks at all: one group for length 1.
  EXPECT_EQ(streakDistributionModel(StreakInfo{}).groups.size(), 1u);
}

TEST(DistributionModels, CountAxisLabels) {
  EXPECT_EQ(countAxisLabels(10, 2), (std::vector<double>{0, 2, 4, 6, 8, 10}));
  // The top count always has its label; a tick crowding it has none.
  EXPECT_EQ(countAxisLabels(11, 5), (std::vector<double>{0, 5, 11}));
  EXPECT_EQ(countAxisLabels(11, 10), (std::vector<double>{0, 11}));
  // Counts are whole numbers, so a step of 0.5 is raised to 1.
  EXPECT_EQ(countAxisLabels(4, 0.5), (std::vector<double>{0, 1, 2, 3, 4}));
}

TEST(DistributionModels, WinLossRows) {
  const auto c = computeWinLossComparison(results({1.5, 1.5, -1}));
  const auto rows = winLossRows(c, false, std::nullopt);
  ASSERT_EQ(rows.size(), 2u);
  // Bars are scaled to the larger average: 1.5 fills the 300, and a loss of 1 gets 300 × 1 / 1.5 =
  // 200.
  EXPECT_DOUBLE_EQ(rows[0].barWidth(300), 300);
  EXPECT_DOUBLE_EQ(rows[1].barWidth(300), 200);
  EXPECT_EQ(rows[0].valueText, "+1.5R");
  EXPECT_EQ(rows[1].valueText, "-1R");
  EXPECT_EQ(rows[1].color, kChartRed);
  EXPECT_EQ(winLossSummary(c, false, std::nullopt),
            "Win: 2 trades (avg +1.5R) | Loss: 1 trades (avg -1R) | Ratio: 1.5");

  const auto winsOnly = computeWinLossComparison(results({2, 1}));
  const auto w = winLossRows(winsOnly, false, std::nullopt);
  // There are no losses, so the average is 0, yet the bar keeps a minimum width of 4. The zero
  // reads "-0R" in risk mode and "+$0.00" in money mode.
  EXPECT_DOUBLE_EQ(w[1].barWidth(300), 4);
  EXPECT_EQ(w[1].valueText, "-0R");
  EXPECT_EQ(winLossRows(winsOnly, true, std::string("USD"))[1].valueText, "+$0.00");
  // No losses means nothing to divide by, and the ratio is given as 0. The text "Ratio: 0" is
  // exactly 8 characters, so a longer number would not match.
  EXPECT_EQ(winLossSummary(winsOnly, false, std::nullopt).right(8), "Ratio: 0");

  // Filled in by hand to test formatting alone. avgLoss carries its minus sign, and the ratio is
  // 1234.5 / 200 = 6.1725, shown as 6.17.
  WinLossComparison usd;
  usd.avgWin = 1234.5;
  usd.avgLoss = -200;
  usd.winCount = 3;
  usd.lossCount = 1;
  usd.ratio = 6.1725;
  EXPECT_EQ(winLossRows(usd, true, std::string("USD"))[0].valueText, "+$1,234.50");
  EXPECT_EQ(winLossSummary(usd, true, std::string("USD")),
            "Win: 3 trades (avg +$1,234.50) | Loss: 1 trades (avg -$200.00) | Ratio: 6.17");
  // Nothing at all: no scale, both bars at the minimum.
  EXPECT_DOUBLE_EQ(winLossRows(WinLossComparison{}, false, std::nullopt)[0].barWidth(300), 4);
}

// Holds the three charts and the container that feeds them. The chart pointers belong to the
// parent widget, and every call to make replaces them, so no pointer or reference into a chart may
// be kept across it.
class DistributionChartsTest : public ::testing::Test {
 protected:
  // The switch is global to the process, so TearDown turns animations back on for other tests.
  void SetUp() override { vp::charts::setChartAnimationsEnabled(false); }
  void make(TradeStatsList list, std::set<std::string> columns) {
    // The charts were built on the old container, so they must go before it is replaced. TearDown
    // keeps the same order.
    charts.reset();
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        domainTradeStatsProvider.overrideWithValue(std::make_shared<const TradeStatsList>(std::move(list))),
        timeAnalysisColumnsProvider.overrideWithValue(columns),
        activeCurrencySymbolProvider.overrideWithValue(std::optional<std::string>("USD")),
    });
    charts = std::make_unique<QWidget>();
    charts->setAutoFillBackground(true);
    {
      QPalette pal = charts->palette();
      pal.setColor(QPalette::Window, QColor("#131519"));
      charts->setPalette(pal);
    }
    charts->resize(720, 980);
    pnl = new PnlDistributionChart(*container, charts.get());
    pnl->setGeometry(0, 0, 720, 340);
    winLoss = new WinLossComparisonChart(*container, charts.get());
    winLoss->setGeometry(0, 350, 720, 140);
    streaks = new StreakDistributionChart(*container, charts.get());
    streaks->setGeometry(0, 500, 720, 320);
    charts->show();
    (void)QTest::qWaitForWindowExposed(charts.get());
    test::settle();
  }
  void TearDown() override {
    charts.reset();
    container.reset();
    test::settle();
    vp::charts::setChartAnimationsEnabled(true);
  }
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<QWidget> charts;
  PnlDistributionChart* pnl = nullptr;
  WinLossComparisonChart* winLoss = nullptr;
  StreakDistributionChart* streaks = nullptr;
};

TEST_F(DistributionChartsTest, ChartsFollowModeAndColumns) {
  TradeStatsList list;
  // The longest runs are WWW and LL, which the footer reports as 3 and 2.
  const char* pattern = "WWLWWWLLWLWW";
  for (int i = 0; pattern[i]; ++i)
    list.push_back(chartTrade(i, pattern[i] == 'W' ? 0.5 + 0.3 * (i % 4) : -1.0 + 0.2 * (i % 3),
                         pattern[i] == 'W' ? "take" : "stop"));
  make(list, {"NET_RISK_RESULT", "PNL_NET", "TRADE_RESULT"});
  EXPECT_TRUE(pnl->placeholder()->hasData());
  EXPECT_TRUE(winLoss->placeholder()->hasData());
  EXPECT_TRUE(streaks->placeholder()->hasData());
  EXPECT_EQ(streaks->footerText(), "Longest win: 3 | Longest loss: 2");
  const auto& bars = pnl->chart()->model();
  // The hover position below divides by the number of groups, so an empty model has to stop the
  // test here.
  ASSERT_FALSE(bars.groups.empty());
  // Hover over the first bar shows its tooltip.
  pnl->chart()->hoverAt(QPointF(28 + (pnl->chart()->width() - 32) / bars.groups.size() / 2.0,
                                pnl->chart()->height() - 30));
  EXPECT_TRUE(charts->grab().save(test::screensDir() + "/distributions_r.png"));

  container->notifier(distributionMetricModeProvider).set(MetricMode::pnl);
  // Lets the charts react to the new mode before their texts are read.
  test::settle();
  EXPECT_EQ(winLoss->bars()->rows()[0].valueText.left(2), "+$");
  EXPECT_EQ(pnl->chart()->model().unit, QString("$"));
  EXPECT_TRUE(charts->grab().save(test::screensDir() + "/distributions_money.png"));

  // Without the result column the streak chart is blurred, in either mode.
  make(list, {"NET_RISK_RESULT", "PNL_NET"});
  EXPECT_FALSE(streaks->placeholder()->hasData());
  EXPECT_EQ(streaks->placeholder()->badgeText(), "Result");
  EXPECT_TRUE(pnl->placeholder()->hasData());
  EXPECT_TRUE(charts->grab().save(test::screensDir() + "/distributions_no_result.png"));
}

// A count of five digits keeps its first digit: the label column widens to the widest label;
// the labels under 250 streak lengths skip what would overlap.
TEST_F(DistributionChartsTest, ALargeCountKeepsEveryDigit) {
  TradeStatsList list;  // 10,383 wins at 0.5R, a loss after every 250th
  // n counts wins alone, so the loop ends at 10,383 of them. That makes 41 full runs of 250 wins,
  // each ended by a loss, and a last run of 133. The highest streak count is thus the 41 losses of
  // length 1.
  for (int i = 0, n = 0; n < 10383; ++i) {
    const bool loss = i % 251 == 250;
    list.push_back(loss ? chartTrade(i, -1.0, "stop") : chartTrade(i, 0.5, "take"));
    if (!loss) ++n;
  }
  make(list, {"NET_RISK_RESULT", "PNL_NET", "TRADE_RESULT"});
  charts->resize(1280, 800);
  pnl->setGeometry(0, 0, 1280, 340);
  winLoss->setGeometry(0, 350, 1280, 140);
  streaks->setGeometry(0, 500, 1280, 300);
  test::settle();
  const QFontMetricsF fm(vp::charts::axisFont());
  for (auto* chart : {pnl->chart(), streaks->chart()}) {
    double widest = 0;
    for (const QString& text : {QStringLiteral("10383"), QStringLiteral("10000")})
      widest = std::max(widest, fm.horizontalAdvance(text));
    // The streak chart counts streaks, not trades, so its widest label has two digits.
    if (chart == streaks->chart()) widest = fm.horizontalAdvance(QStringLiteral("41"));
    EXPECT_GE(chart->plotRect().left(), widest + 6) << (chart == pnl->chart() ? "result chart" : "streak chart");
    EXPECT_GE(chart->plotRect().left(), 28);  // never narrower than the usual column
  }
  EXPECT_TRUE(charts->grab().save(test::screensDir() + "/distributions_large_count.png"));
}

TEST_F(DistributionChartsTest, NothingToShow) {
  make({}, {"NET_RISK_RESULT", "PNL_NET", "TRADE_RESULT"});
  EXPECT_FALSE(pnl->placeholder()->hasData());
  EXPECT_FALSE(winLoss->placeholder()->hasData());
  EXPECT_FALSE(streaks->placeholder()->hasData());
  // The needed columns are there and just the trades are missing, so the badge names no column.
  EXPECT_EQ(pnl->placeholder()->badgeText(), "");
  // Zero results are neither wins nor losses, so three trades still leave these two charts without
  // data.
  make(results({0, 0, 0}), {"NET_RISK_RESULT", "TRADE_RESULT"});
  EXPECT_FALSE(winLoss->placeholder()->hasData());
  EXPECT_FALSE(streaks->placeholder()->hasData());
  EXPECT_TRUE(charts->grab().save(test::screensDir() + "/distributions_empty.png"));
}

}  // namespace
}  // namespace vp::distribution_charts_tests
