/*
 * Pins the text, colour and order of the cells on the shared statistics card, along with its
 * headline accent and date range. Each test builds a summary, asks for the cells with risk and
 * money switched on or off, and reads them by position: 0 trades, 1 win rate, 2 total, 3 profit
 * factor.
 */
#include <gtest/gtest.h>

#include <limits>

#include "presentation/screens/dashboard/share_stats_card_rules.h"

namespace vp {
namespace {

const QColor kCardGreen(0x4D, 0x9C, 0x76);
const QColor kCardRed(0xF0, 0x66, 0x66);
const QColor kCardGrey(0x9E, 0x9E, 0xA3);

// The two profit factors differ on purpose, infinite for risk and 0.5 for money, so a cell that
// reads the wrong one is noticed.
SummaryMetrics summary(double totalR, double pnl, double winRate = 50) {
  SummaryMetrics s;
  s.tradesCount = 12;
  s.winRateTrades = winRate;
  s.totalR = totalR;
  s.totalPnlNet = pnl;
  s.profitFactor = std::numeric_limits<double>::infinity();
  s.profitFactorPnl = 0.5;
  return s;
}

QStringList labels(const std::vector<StatsCardCell>& cells) {
  QStringList out;
  for (const auto& c : cells) out << c.label;
  return out;
}

TEST(ShareStatsRules, CellsByMode) {
  const auto s = summary(-3.25, 1234.56);
  EXPECT_EQ(labels(statsCardCells(s, true, false, "USD")),
            QStringList({"Trades", "Win Rate", "Total Risk", "PF Risk"}));
  EXPECT_EQ(labels(statsCardCells(s, false, true, "USD")), QStringList({"Trades", "Win Rate", "Total PnL", "PF PnL"}));
  EXPECT_EQ(statsCardCells(s, true, true, "USD").size(), 6u);

  const auto r = statsCardCells(s, true, false, std::nullopt);
  EXPECT_EQ(r[2], (StatsCardCell{"Total Risk", "-3.25", kCardRed, QStringLiteral("R")}));
  EXPECT_EQ(r[3].value, QStringLiteral("∞"));
  EXPECT_EQ(r[3].color, kCardGreen);
  // The win rate follows the headline's sign: total R here.
  EXPECT_EQ(r[1].color, kCardRed);
  // Same summary with money alone: the headline is now +1234.56, so the win rate turns green
  // although total R is negative.
  EXPECT_EQ(statsCardCells(s, false, true, std::nullopt)[1].color, kCardGreen);
  EXPECT_EQ(statsCardAccent(statsCardHeadline(s, true, true)), kCardRed);
  EXPECT_EQ(statsCardAccent(statsCardHeadline(s, false, true)), kCardGreen);
  // NaN is neither above nor below zero; it must take the loss colour.
  EXPECT_EQ(statsCardAccent(std::nan("")), kCardRed);
}

TEST(ShareStatsRules, WinRateZeroIsGreyAndDecimals) {
  const auto cells = statsCardCells(summary(2, 5, 0), true, false, std::nullopt);
  // A win rate of 0 is grey even though the headline, +2 R, is positive.
  EXPECT_EQ(cells[1].color, kCardGrey);
  EXPECT_EQ(cells[1].value, "0");
  // 56.25 is exact in binary, so this fixes how a tie rounds: up to 56.3, not to the even digit
  // 56.2.
  EXPECT_EQ(statsCardCells(summary(2, 5, 56.25), true, false, std::nullopt)[1].value, "56.3");
  EXPECT_EQ(statsCardCells(summary(2, 5), true, false, std::nullopt)[2].value, "+2");
}

TEST(ShareStatsRules, MoneyByCurrency) {
  // USD has its symbol inside the value. CHF is shown as a separate unit instead, and with no
  // currency there is neither.
  const std::vector<std::tuple<std::optional<std::string>, QString, std::optional<QString>>> cases = {
      {"USD", "+$1,234.56", std::nullopt},
      {"CHF", "+1,234.56", QStringLiteral("CHF")},
      {std::nullopt, "+1,234.56", std::nullopt},
  };
  for (const auto& [currency, value, unit] : cases) {
    const auto cell = statsCardCells(summary(1, 1234.56), false, true, currency)[2];
    EXPECT_EQ(cell.value, value) << currency.value_or("none");
    EXPECT_EQ(cell.unit, unit);
  }
}

TEST(ShareStatsRules, DateRange) {
  const DateTimeFormatter f;
  EXPECT_EQ(statsCardDateRange({}, f), "No trades");
  // The later date comes first, so the range has to search for both ends. trades[1] keeps its
  // default entryDate, which must not stretch the range.
  std::vector<TradeStats> trades(3);
  trades[0].entryDate = 1709596800000;  // 2024-03-05
  trades[2].entryDate = 1709251200000;  // 2024-03-01
  EXPECT_EQ(statsCardDateRange(trades, f), QString::fromStdString(f.dateRange(1709251200000, 1709596800000)));
}

}  // namespace
}  // namespace vp
