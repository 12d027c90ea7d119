/*
 * Turns a trade summary into the stats card's date line, accent colour and list of cells. One
 * headline number, net P&L when money is shown alone and total R otherwise, sets the accent by its
 * sign and also colours the win rate. The cells have a fixed order: trades and win rate, then the
 * risk pair, then the money pair, each pair present only when its side is shown.
 */
#include "presentation/screens/dashboard/share_stats_card_rules.h"

#include <cmath>
#include <limits>

#include "domain/utils/number_formatters.h"
#include "services/platform/qt_text.h"

namespace vp {

namespace {

const QColor kShareStatsCardRulesGreen(0x4D, 0x9C, 0x76);
const QColor kShareStatsCardRulesRed(0xF0, 0x66, 0x66);
const QColor kShareStatsCardRulesGrey(0x9E, 0x9E, 0xA3);

QString profitFactorText(double pf) {
  if (std::isinf(pf) && pf > 0) return QStringLiteral("∞");
  return qs(stripTrailingZeros(2, pf));
}

}  // namespace

// One pass keeps the smallest and largest entry date, so the trades need not be sorted. Undated
// trades are skipped, and a list with no dated trade gives the same text as an empty one.
QString statsCardDateRange(const std::vector<TradeStats>& trades, const DateTimeFormatter& formatter) {
  std::optional<int64_t> first, last;
  for (const auto& t : trades) {
    if (!t.entryDate) continue;
    if (!first || *t.entryDate < *first) first = t.entryDate;
    if (!last || *t.entryDate > *last) last = t.entryDate;
  }
  // The first dated trade sets both first and last, so testing one covers both.
  if (!first) return QStringLiteral("No trades");
  return qs(formatter.dateRange(*first, *last));
}

double statsCardHeadline(const SummaryMetrics& summary, bool showRisk, bool showPnl) {
  return showPnl && !showRisk ? summary.totalPnlNet : summary.totalR;
}

QColor statsCardAccent(double headline) { return headline >= 0 ? kShareStatsCardRulesGreen : kShareStatsCardRulesRed; }

std::vector<StatsCardCell> statsCardCells(const SummaryMetrics& summary, bool showRisk, bool showPnl,
                                          const std::optional<std::string>& currency) {
  const double headline = statsCardHeadline(summary, showRisk, showPnl);
  std::vector<StatsCardCell> cells;
  cells.push_back({QStringLiteral("Trades"), QString::number(summary.tradesCount), kShareStatsCardRulesGrey, std::nullopt});
  // The colour follows the headline, not the rate: 40% with +3 R is green, 60% with -1 R is red,
  // and 0% is grey.
  const QColor winColor = summary.winRateTrades == 0 ? kShareStatsCardRulesGrey : (headline >= 0 ? kShareStatsCardRulesGreen : kShareStatsCardRulesRed);
  cells.push_back({QStringLiteral("Win Rate"), qs(stripTrailingZeros(1, summary.winRateTrades)), winColor,
                   QStringLiteral("%")});
  if (showRisk) {
    cells.push_back({QStringLiteral("Total Risk"),
                     qs((summary.totalR >= 0 ? "+" : "") + stripTrailingZeros(2, summary.totalR)),
                     summary.totalR >= 0 ? kShareStatsCardRulesGreen : kShareStatsCardRulesRed, QStringLiteral("R")});
    cells.push_back({QStringLiteral("PF Risk"), profitFactorText(summary.profitFactor),
                     summary.profitFactor >= 1 ? kShareStatsCardRulesGreen : kShareStatsCardRulesRed, std::nullopt});
  }
  if (showPnl) {
    // A currency without a known icon is moved to the cell's unit, after an amount formatted with
    // no currency. A missing or empty currency takes the first branch and gets no unit.
    const bool hasSymbol = !currency || currency->empty() || currencyIcon(*currency).has_value();
    StatsCardCell total{QStringLiteral("Total PnL"), {}, summary.totalPnlNet >= 0 ? kShareStatsCardRulesGreen : kShareStatsCardRulesRed, std::nullopt};
    if (hasSymbol) {
      total.value = qs(formatMoneyFull(currency.value_or(""), summary.totalPnlNet));
    } else {
      total.value = qs(formatMoneyFull({}, summary.totalPnlNet));
      total.unit = qs(*currency);
    }
    cells.push_back(total);
    cells.push_back({QStringLiteral("PF PnL"), profitFactorText(summary.profitFactorPnl),
                     summary.profitFactorPnl >= 1 ? kShareStatsCardRulesGreen : kShareStatsCardRulesRed, std::nullopt});
  }
  return cells;
}

}  // namespace vp
