/*
 * Checks the four headline cards as plain models, without making a widget. Trades built by hand go
 * through the statistics engine and the dashboard breakdown into MetricCardInputs, and
 * buildMetricCardModels turns those into titles, values, colours and names of missing columns. The
 * cards are read by position: total, win rate, profit factor, average win to loss. One test walks
 * a table of edge cases, the other pins the colour of the win rate to the sign of the total.
 */
#include "presentation/screens/dashboard/dashboard_metric_cards.h"

#include <gtest/gtest.h>

#include "domain/statistics/statistics_engine.h"
#include "presentation/screens/dashboard/gauge_painters.h"

namespace vp {
namespace {

const QColor kGreen{0x4D, 0x9C, 0x76}, kRed{0xF0, 0x66, 0x66}, kGrey{0x9E, 0x9E, 0xA3};
const QString kDash = QStringLiteral("\u2014");

// Entry and exit share one time, spread over 1000 minutes by the hash of the id. That order
// depends on the standard library, so expectations here must not rest on which trade came first.
TradeStats trade(const char* id, const char* result, double r, double pnl) {
  TradeStats t;
  t.tradeId = id;
  t.tradeResult = std::string(result);
  t.rValueNet = r;
  t.pnlNet = pnl;
  t.entryTime = 1'700'000'000'000 + int64_t(std::hash<std::string>{}(id) % 1000) * 60'000;
  t.exitTime = t.entryTime;
  return t;
}

const std::set<std::string> kAllColumns = {"PNL_NET", "NET_RISK_RESULT", "TRADE_RESULT"};

// Summary and breakdown come from the same trades, while columns only says which column types the
// sheet has. Leaving one out therefore does not change the figures.
MetricCardInputs inputs(const std::vector<TradeStats>& trades, MetricMode mode,
                        std::set<std::string> columns = kAllColumns, bool mixed = false,
                        std::optional<std::string> currency = std::string("USD")) {
  MetricCardInputs in;
  in.summary = StatisticsEngine::computeSummary(trades);
  in.breakdown = state::computeDashboardBreakdown(trades, mode);
  in.mode = mode;
  in.currency = currency;
  in.mixedCurrencies = mixed;
  in.columnTypes = std::move(columns);
  return in;
}

// A case that leaves missing out expects an empty list, so it also asserts that the card names no
// column.
struct Shown {
  QString value;
  QColor color;
  QStringList missing = {};
};

struct Case {
  const char* name;
  MetricCardInputs in;
  QString totalTitle;
  Shown total, winRate, profitFactor, ratio;
};

TEST(MetricCardModels, EdgeCasesOfTheFourCards) {
  const std::vector<TradeStats> wins = {trade("a", "take", 1, 100), trade("b", "take", 2, 250)};
  const std::vector<TradeStats> losses = {trade("a", "stop", -1, -100), trade("b", "stop", -0.5, -40)};
  // The manual_sl trade counts as a loss like the stops: 100 + 120 + 50 + 150 gives the -$420.00
  // below, and the win rate is 0%.
  const std::vector<TradeStats> dayOfLosses = {trade("a", "stop", -1, -100), trade("b", "stop", -1, -120),
                                               trade("c", "manual_sl", -0.5, -50), trade("d", "stop", -1.5, -150)};
  // In money 300 - 100 + 1234.567 = 1434.567, shown as 1,434.57. The break-even stays out of the
  // win rate, 2 / 3 = 66.7%. Profit factor is 1534.567 / 100 = 15.35, average win over average
  // loss 767.28 / 100 = 7.67.
  const std::vector<TradeStats> mixedTrades = {trade("a", "take", 2, 300), trade("b", "stop", -1, -100),
                                               trade("c", "take", 1, 1234.567), trade("d", "be", 0, 0)};
  const Case cases[] = {
      {"no trades", inputs({}, MetricMode::r), "Total Risk",
       {kDash, kGrey}, {kDash, kGrey}, {kDash, kGrey}, {kDash, kGrey}},
      {"only wins, R", inputs(wins, MetricMode::r), "Total Risk",
       {"+3R", kGreen}, {"100%", kGreen}, {"\u221e", kGreen}, {kDash, kGrey}},
      {"only losses, R", inputs(losses, MetricMode::r), "Total Risk",
       {"-1.5R", kRed}, {"0%", kGrey}, {kDash, kRed}, {kDash, kGrey}},
      {"a day of four losses, money", inputs(dayOfLosses, MetricMode::pnl), "Total PnL",
       {"-$420.00", kRed}, {"0%", kGrey}, {kDash, kRed}, {kDash, kGrey}},
      {"only break-evens, R", inputs({trade("a", "be", 0, 0), trade("b", "be", 0, 0)}, MetricMode::r),
       "Total Risk", {kDash, kGrey}, {"0%", kGrey}, {kDash, kGrey}, {kDash, kGrey}},
      {"mixed trades, money", inputs(mixedTrades, MetricMode::pnl), "Total PnL",
       {"+$1,434.57", kGreen}, {"66.7%", kGreen}, {"15.35", kGreen}, {"7.67", kGreen}},
      {"two currencies in money display", inputs(mixedTrades, MetricMode::pnl, kAllColumns, true, std::nullopt),
       "Total PnL", {"--", kGrey}, {"66.7%", kGreen}, {"15.35", kGreen}, {"7.67", kGreen}},
      {"no Net PnL column, money", inputs(mixedTrades, MetricMode::pnl, {"NET_RISK_RESULT", "TRADE_RESULT"}),
       "Total PnL", {"+$1,434.57", kGreen, {"Net PnL"}}, {"66.7%", kGreen},
       {"15.35", kGreen, {"Net PnL"}}, {"7.67", kGreen, {"Net PnL"}}},
      {"no Result and no Net R column, R", inputs(mixedTrades, MetricMode::r, {"PNL_NET"}), "Total Risk",
       {"+2R", kGreen, {"Net R"}}, {"66.7%", kGreen, {"Result"}}, {"3", kGreen, {"Net R"}},
       {"1.5", kGreen, {"Net R"}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const auto cards = buildMetricCardModels(k.in);
    EXPECT_EQ(cards[0].title, k.totalTitle);
    EXPECT_EQ(cards[1].title, "Win Rate");
    EXPECT_EQ(cards[2].title, "Profit Factor");
    EXPECT_EQ(cards[3].title, "Avg Win / Loss");
    // The order must match the card positions, since the loop pairs both by index.
    const Shown* want[] = {&k.total, &k.winRate, &k.profitFactor, &k.ratio};
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(cards[i].value, want[i]->value) << i;
      EXPECT_EQ(cards[i].color, want[i]->color) << i << " " << cards[i].color.name().toStdString();
      EXPECT_EQ(cards[i].missing, want[i]->missing) << i;
    }
  }
}

TEST(MetricCardModels, TheWinRateColourFollowsTheTotalsSign) {
  // Two small wins and one large loss: a good rate, a negative total, so red.
  const std::vector<TradeStats> trades = {trade("a", "take", 0.5, 50), trade("b", "take", 0.5, 50),
                                          trade("c", "stop", -3, -300)};
  // R adds up to 0.5 + 0.5 - 3 = -2. The profit factor is 1 / 3 = 0.33 and the ratio 0.5 / 3 =
  // 0.17.
  const auto cards = buildMetricCardModels(inputs(trades, MetricMode::r));
  EXPECT_EQ(cards[0].value, "-2R");
  EXPECT_EQ(cards[1].value, "66.7%");
  EXPECT_EQ(cards[1].color, kRed);
  EXPECT_EQ(cards[2].value, "0.33");
  EXPECT_EQ(cards[2].color, kRed);
  EXPECT_EQ(cards[3].value, "0.17");
}

}  // namespace
}  // namespace vp
