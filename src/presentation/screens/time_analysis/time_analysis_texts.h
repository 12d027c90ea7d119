#pragma once
// The texts and colours of the Time Analysis views, as pure functions so each rule can be
// checked on its own: money suffixes, signed values, win and profit-factor cells, the key
// pill's tint, bucket labels, clock texts, and the heatmap's labels, cell colours and
// tooltips. Minutes are minutes of the day; anything outside 0..1439 wraps.
#include <QColor>
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "domain/statistics/time_analysis.h"

namespace vp::time_analysis {

namespace tint {
inline const QColor gain{0x4D, 0x9C, 0x76};
inline const QColor loss{0xF0, 0x66, 0x66};
inline const QColor neutral{0xD4, 0xD4, 0xD4};
inline const QColor volume{0x4D, 0xA3, 0xE2};
inline const QColor emptyCell{0x26, 0x2A, 0x32};
inline const QColor grey{0x9E, 0x9E, 0xA3};
}  // namespace tint

inline const QString kDash = QStringLiteral("\u2014");
inline const QString kInfinity = QStringLiteral("\u221E");

// " ($)", " (CHF)" (a code without a symbol), or nothing without a currency.
QString currencySuffix(const std::optional<std::string>& currency);
// "Total Risk" in R mode, "Total PnL ($)" in money mode; `what` is "Total", "Avg" or "".
// The median's header is "Median" (+ suffix in money mode).
QString metricHeader(const QString& what, bool money, const std::optional<std::string>& currency);
QString medianHeader(bool money, const std::optional<std::string>& currency);

// A value cell: money "+1.2K", "-350"; R "+1.25", "-0.5", "0" (no unit).
QString formatMetric(bool money, double value);
// Green above 0, red below, light grey at 0.
QColor metricColor(double value);
// Win rate with at most one decimal and no "%", or "—" without a result column.
QString winCellText(bool hasResultColumn, double winRate);
// "—" without a result column; "∞" for an infinite factor; "—" for a factor of 0 when the
// total is not above 0; else the factor.
QString pfBadgeText(bool hasResultColumn, double profitFactor, double total);
// "46%" for a share above 0 with a result column, else "—".
QString topWinText(bool hasResultColumn, double share);
// The key pill's fill: green or red at 18 % by the total's sign; none at 0.
std::optional<QColor> keyPillTint(double total);

// "Mon" … "Sun" for 1 … 7; empty outside.
QString weekdayShort(int weekday);

// Bucket sizes: "45 min", "1 hour", "2 hours", "1h 30m".
QString bucketLabelFor(int minutes);
// The hourly table's clock: "09:05" or "9:05 AM" (hours 0 and 12 read 12).
QString tableTimeText(int minuteOfDay, bool twelveHour);
// The hourly bars' clock: "13:30", "1 PM", "1:30 PM".
QString barTimeText(int minuteOfDay, bool twelveHour);
// The hourly table's time cell: start " – " end, each through tableTimeText.
QString hourlyRangeText(int startMinute, int bucketMinutes, bool twelveHour);

// Heatmap rows: "09" for whole-hour starts of buckets of an hour or more, else "09:30".
QString heatmapRowLabel(int startMinute, int bucketMinutes);
// "23:00 – 00:00": both ends modulo a day, 24-hour.
QString heatmapTimeRange(int startMinute, int bucketMinutes);

enum class HeatmapMetric { avgValue, winPct, volume };

struct CellPaint {
  QColor color;
  double opacity = 0;
  bool operator==(const CellPaint&) const = default;
};
// The fill of a heatmap cell of `metric`; `cell` absent for an empty pair.
CellPaint heatmapCellPaint(HeatmapMetric metric, const HeatmapCell* cell, double maxAbsValue, int64_t maxCount,
                           bool money);
// The text a filled cell prints with values shown.
QString heatmapCellValue(HeatmapMetric metric, const HeatmapCell& cell, bool money);
// The three texts that size a column: value, win and count.
std::vector<QString> heatmapMeasureTexts(const HeatmapCell& cell, bool money);
// "Mon 09:00 – 10:00\nNo trades", or four lines for a filled cell.
QString heatmapTooltip(const QString& dayLabel, const HeatmapCell* cell, int startMinute, int bucketMinutes,
                       bool money, const std::optional<std::string>& currency);
// "Avg Risk" or "Avg PnL" + suffix; "Win %"; "Volume".
QString heatmapPanelTitle(HeatmapMetric metric, bool money, const std::optional<std::string>& currency);

// The weekday chart's bar tooltip: the day's name and "+1.25R" or the money in full.
QStringList dayOfWeekTooltip(const std::string& dayName, double value, bool money,
                             const std::optional<std::string>& currency);
// The left-axis text of a weekday chart tick: "0" at zero, else money axis or R axis text.
QString dayOfWeekAxisText(double value, bool money, const std::optional<std::string>& currency);
// The bar's tooltip of the hourly chart: label, two spaces, value.
QString hourlyBarTooltip(const QString& label, double value, bool money);

}  // namespace vp::time_analysis
