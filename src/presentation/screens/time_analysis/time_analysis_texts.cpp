/*
 * Turns numbers, flags and minutes into display strings, and metric values into colours and
 * opacities. Nothing here keeps state, so the calls may come in any order. The text functions
 * share the small helpers for clock digits, day wrapping and signed R values, while currencySuffix
 * feeds the headers and panel titles. The heatmap functions belong together: the texts used for
 * measuring, the text printed in a cell, its fill and its tooltip describe the same HeatmapCell.
 */
#include "presentation/screens/time_analysis/time_analysis_texts.h"

#include <algorithm>
#include <cmath>

#include "domain/utils/number_formatters.h"
#include "services/platform/qt_text.h"

namespace vp::time_analysis {

namespace {

// The remainder of a negative int is negative in C++, so a day is added before the second modulo:
// -30 becomes 1410 (23:30), and 1440 becomes 0.
int wrapDay(int minute) { return ((minute % 1440) + 1440) % 1440; }

QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// Zero and NaN get no plus, since neither is greater than 0.
QString signedR(double value) { return (value > 0 ? QStringLiteral("+") : QString()) + qs(formatNumber(value)); }

}  // namespace

QString currencySuffix(const std::optional<std::string>& currency) {
  // A missing currency and an empty code are treated alike; otherwise an empty code could end up
  // as a bare pair of brackets.
  if (!currency || currency->empty()) return {};
  const auto icon = currencyIcon(*currency);
  return QStringLiteral(" (") + qs(icon ? *icon : *currency) + QStringLiteral(")");
}

// The space belongs to the prefix, so an empty `what` gives "PnL" or "Risk" without a leading
// blank. The currency is ignored in R mode.
QString metricHeader(const QString& what, bool money, const std::optional<std::string>& currency) {
  const QString prefix = what.isEmpty() ? QString() : what + QLatin1Char(' ');
  return money ? prefix + QStringLiteral("PnL") + currencySuffix(currency) : prefix + QStringLiteral("Risk");
}

QString medianHeader(bool money, const std::optional<std::string>& currency) {
  return QStringLiteral("Median") + (money ? currencySuffix(currency) : QString());
}

QString formatMetric(bool money, double value) {
  // No currency is passed for the amount; the column header names it through currencySuffix.
  return money ? qs(formatMoneyAxis(value, {}, true)) : signedR(value);
}

QColor metricColor(double value) {
  if (value > 0) return tint::gain;
  if (value < 0) return tint::loss;
  // NaN fails both comparisons above and so ends up neutral as well as zero.
  return tint::neutral;
}

QString winCellText(bool hasResultColumn, double winRate) {
  if (!hasResultColumn) return kDash;
  return qs(stripTrailingZeros(1, winRate));
}

// The order of the tests matters. NaN compares unequal to 0, so it has to be caught before the
// last test or it would be formatted as a number. A factor of 0 with a total of 50 is printed,
// while 0 with a total of -50 gives the dash.
QString pfBadgeText(bool hasResultColumn, double profitFactor, double total) {
  if (!hasResultColumn) return kDash;
  if (std::isinf(profitFactor) && profitFactor > 0) return kInfinity;
  if (std::isnan(profitFactor)) return kDash;
  if (profitFactor != 0 || total > 0) return qs(formatNumber(profitFactor));
  return kDash;
}

QString topWinText(bool hasResultColumn, double share) {
  // Writing the test as !(share > 0) also rejects NaN, and infinity is turned away because llround
  // has no meaningful result for it. A share of 45.5 rounds to "46%".
  if (!hasResultColumn || !(share > 0) || !std::isfinite(share)) return kDash;
  return QString::number(static_cast<long long>(std::llround(share))) + QLatin1Char('%');
}

std::optional<QColor> keyPillTint(double total) {
  // NaN must leave here, because total > 0 is false for it and the next line would tint the pill
  // as a loss.
  if (total == 0 || std::isnan(total)) return std::nullopt;
  QColor c = total > 0 ? tint::gain : tint::loss;
  c.setAlphaF(0.18f);
  return c;
}

QString weekdayShort(int weekday) {
  static const char* names[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  if (weekday < 1 || weekday > 7) return {};
  return QString::fromLatin1(names[weekday - 1]);
}

// The leftover minutes are tested before the single hour, so 90 (h = 1, m = 30) reads "1h 30m" and
// is not cut to "1 hour".
QString bucketLabelFor(int minutes) {
  if (minutes < 60) return QString::number(minutes) + QStringLiteral(" min");
  const int h = minutes / 60;
  const int m = minutes % 60;
  if (m != 0) return QStringLiteral("%1h %2m").arg(h).arg(m);
  if (h == 1) return QStringLiteral("1 hour");
  return QString::number(h) + QStringLiteral(" hours");
}

QString tableTimeText(int minuteOfDay, bool twelveHour) {
  const int m = wrapDay(minuteOfDay);
  const int hour = m / 60;
  const int minute = m % 60;
  if (!twelveHour) return twoDigits(hour) + QLatin1Char(':') + twoDigits(minute);
  // Hours 0 and 12 both leave remainder 0 and must read 12; hour 13 gives 1, so minute 780 reads
  // "1:00 PM".
  const int h12 = hour % 12 == 0 ? 12 : hour % 12;
  return QStringLiteral("%1:%2 %3").arg(h12).arg(twoDigits(minute), hour < 12 ? "AM" : "PM");
}

// Differs from tableTimeText in the 12-hour form, where full hours lose their minutes: 780 gives
// "1 PM" and 810 gives "1:30 PM". The 24-hour form keeps them, as in "13:00".
QString barTimeText(int minuteOfDay, bool twelveHour) {
  const int m = wrapDay(minuteOfDay);
  const int hour = m / 60;
  const int minute = m % 60;
  if (!twelveHour) return twoDigits(hour) + QLatin1Char(':') + twoDigits(minute);
  const int h12 = hour % 12 == 0 ? 12 : hour % 12;
  const QString half = hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
  if (minute == 0) return QStringLiteral("%1 %2").arg(h12).arg(half);
  return QStringLiteral("%1:%2 %3").arg(h12).arg(twoDigits(minute), half);
}

QString hourlyRangeText(int startMinute, int bucketMinutes, bool twelveHour) {
  // The end may pass midnight, since tableTimeText wraps it: 1380 plus a 60-minute bucket is 1440
  // and reads "00:00" in 24-hour form.
  return tableTimeText(startMinute, twelveHour) + QStringLiteral(" \u2013 ") +
         tableTimeText(startMinute + bucketMinutes, twelveHour);
}

QString heatmapRowLabel(int startMinute, int bucketMinutes) {
  const int hours = startMinute / 60;
  const int minutes = startMinute % 60;
  // Short buckets show minutes even on the hour, so that neighbouring rows look alike: with
  // 30-minute buckets 540 reads "09:00", with 60-minute ones "09". A long bucket starting off the
  // hour still needs its minutes, as 90 gives "01:30".
  if (bucketMinutes < 60 || minutes != 0) return twoDigits(hours) + QLatin1Char(':') + twoDigits(minutes);
  return twoDigits(hours);
}

QString heatmapTimeRange(int startMinute, int bucketMinutes) {
  const int s = wrapDay(startMinute);
  const int e = wrapDay(startMinute + bucketMinutes);
  return twoDigits(s / 60) + QLatin1Char(':') + twoDigits(s % 60) + QStringLiteral(" \u2013 ") + twoDigits(e / 60) +
         QLatin1Char(':') + twoDigits(e % 60);
}

// Hue tells the direction and opacity the strength. The lower clamp keeps weak cells visible and
// the upper one stops the fill from becoming fully opaque. Both maxima come from the whole grid,
// so cells can be compared with each other.
CellPaint heatmapCellPaint(HeatmapMetric metric, const HeatmapCell* cell, double maxAbsValue, int64_t maxCount,
                           bool money) {
  if (!cell) return {tint::emptyCell, 0.3};
  switch (metric) {
    case HeatmapMetric::volume: {
      // Guards the division below. With a maximum of 10, a cell of 3 trades gets 0.3, and one of 9
      // trades is held at 0.7.
      if (maxCount < 1) return {tint::volume, 0.12};
      const double share = static_cast<double>(cell->tradeCount) / static_cast<double>(maxCount);
      return {tint::volume, std::clamp(share, 0.12, 0.7)};
    }
    case HeatmapMetric::winPct: {
      // A win rate that isn't finite counts as 0 and gets the strongest loss fill. Distance from
      // 50 sets the opacity: 75 gives gain at 0.5, 20 gives loss at 0.6, and exactly 50 gives gain
      // at the 0.15 floor.
      const double w = std::isfinite(cell->winRate) ? cell->winRate : 0;
      if (w >= 50) return {tint::gain, std::clamp((w - 50) / 50, 0.15, 0.8)};
      return {tint::loss, std::clamp((50 - w) / 50, 0.15, 0.8)};
    }
    case HeatmapMetric::avgValue: {
      const double v = money ? cell->avgPnl : cell->avgR;
      const QColor c = v >= 0 ? tint::gain : tint::loss;
      // Without a positive maximum there is nothing to scale by, and a NaN or infinite average
      // can't be scaled, so the fill stays at the floor. Otherwise -50 against a maximum of 200
      // gives loss at 0.25.
      if (!(maxAbsValue > 0) || !std::isfinite(v)) return {c, 0.15};
      return {c, std::clamp(std::abs(v) / maxAbsValue, 0.15, 0.8)};
    }
  }
  return {tint::emptyCell, 0.3};
}

QString heatmapCellValue(HeatmapMetric metric, const HeatmapCell& cell, bool money) {
  switch (metric) {
    case HeatmapMetric::volume:
      return QString::number(cell.tradeCount);
    case HeatmapMetric::winPct:
      return QString::number(static_cast<long long>(std::llround(cell.winRate)));
    case HeatmapMetric::avgValue:
      return money ? qs(formatMoneyAxis(cell.avgPnl, {}, true)) : signedR(cell.avgR);
  }
  return {};
}

// buildHeatmapGrid measures these to find one column width that suits the three panels. They
// aren't exactly what heatmapCellValue prints: the win rate carries a "%" here, and R goes through
// stripTrailingZeros with 2.
std::vector<QString> heatmapMeasureTexts(const HeatmapCell& cell, bool money) {
  const QString value = money ? qs(formatMoneyAxis(cell.avgPnl, {}, true))
                              : (cell.avgR > 0 ? QStringLiteral("+") : QString()) + qs(stripTrailingZeros(2, cell.avgR));
  return {value, QString::number(static_cast<long long>(std::llround(cell.winRate))) + QLatin1Char('%'),
          QString::number(cell.tradeCount)};
}

QString heatmapTooltip(const QString& dayLabel, const HeatmapCell* cell, int startMinute, int bucketMinutes,
                       bool money, const std::optional<std::string>& currency) {
  // Line breaks separate the parts because HeatmapCanvas::paintTo splits the text at them to get
  // its tooltip lines.
  const QString head = dayLabel + QLatin1Char(' ') + heatmapTimeRange(startMinute, bucketMinutes);
  if (!cell) return head + QStringLiteral("\nNo trades");
  const QString avg = money ? QStringLiteral("Avg PnL: ") + qs(formatMoneyFull(currency.value_or(""), cell->avgPnl))
                            : QStringLiteral("Avg R: ") + (cell->avgR >= 0 ? QStringLiteral("+") : QString()) +
                                  qs(formatNumber(cell->avgR)) + QLatin1Char('R');
  return head + QLatin1Char('\n') + QString::number(cell->tradeCount) + QStringLiteral(" trades\n") + avg +
         QStringLiteral("\nWin: ") + QString::number(static_cast<long long>(std::llround(cell->winRate))) +
         QLatin1Char('%');
}

QString heatmapPanelTitle(HeatmapMetric metric, bool money, const std::optional<std::string>& currency) {
  switch (metric) {
    case HeatmapMetric::avgValue:
      return money ? QStringLiteral("Avg PnL") + currencySuffix(currency) : QStringLiteral("Avg Risk");
    case HeatmapMetric::winPct:
      return QStringLiteral("Win %");
    case HeatmapMetric::volume:
      return QStringLiteral("Volume");
  }
  return {};
}

QStringList dayOfWeekTooltip(const std::string& dayName, double value, bool money,
                             const std::optional<std::string>& currency) {
  // Zero counts as positive for the R sign. Without a currency an empty string goes to
  // formatMoneyFull.
  const QString v = money ? qs(formatMoneyFull(currency.value_or(""), value))
                          : (value >= 0 ? QStringLiteral("+") : QString()) + qs(formatNumber(value)) + QLatin1Char('R');
  return {qs(dayName), v};
}

QString dayOfWeekAxisText(double value, bool money, const std::optional<std::string>& currency) {
  if (value == 0) return QStringLiteral("0");
  return money ? qs(formatMoneyAxis(value, currency.value_or(""))) : qs(formatRAxisLabel(value));
}

QString hourlyBarTooltip(const QString& label, double value, bool money) {
  return label + QStringLiteral("  ") + formatMetric(money, value);
}

}  // namespace vp::time_analysis
