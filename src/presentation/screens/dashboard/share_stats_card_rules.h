#pragma once
// The texts and colours of the stats share card's cells. Pure.
#include <QColor>
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "domain/statistics/summary_metrics.h"
#include "domain/statistics/trade_stats.h"
#include "domain/utils/date_time_formatter.h"

namespace vp {

struct StatsCardCell {
  QString label;
  QString value;
  QColor color;
  std::optional<QString> unit;
  bool operator==(const StatsCardCell&) const = default;
};

// "No trades", or the formatter's range of the earliest and latest entry dates.
QString statsCardDateRange(const std::vector<TradeStats>& trades, const DateTimeFormatter& formatter);
// The value the card's accent and curve follow: net P&L when money alone, else total R.
double statsCardHeadline(const SummaryMetrics& summary, bool showRisk, bool showPnl);
QColor statsCardAccent(double headline);
std::vector<StatsCardCell> statsCardCells(const SummaryMetrics& summary, bool showRisk, bool showPnl,
                                          const std::optional<std::string>& currency);

}  // namespace vp
