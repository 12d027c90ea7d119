/*
 * Holds the rules behind the Range menu: which items it offers, how a selection is worded, and
 * which period, range and shown month follow from a choice or a step. Nothing here writes state;
 * callers pass in the current values and store the PeriodSelection they get back. Labels are
 * worked out in the local zone, while a choice reads the current date in the zone passed in, if
 * there is one.
 */
#include "presentation/widgets/period_range_model.h"

#include <charconv>
#include <string>

#include "domain/utils/time_utils.h"
#include "state/providers/calendar_provider.h"

namespace vp {

namespace {

DateTimeFields local(int64_t ms) { return fieldsAt(ms, localZone()); }

int64_t localMonthStart(int year, int month) {
  DateTimeFields f;
  f.year = year;
  f.month = month;
  f.day = 1;
  return epochMsFromFields(f, localZone());
}

// En dash.
const QString kPeriodRangeModelDash = QStringLiteral("\u2013");

}  // namespace

// The flag says whether an item gets back and forward steps. The labels also identify the open
// menu's rows, so two items must not share one.
const std::vector<PeriodRangeItem>& periodRangeItems() {
  static const std::vector<PeriodRangeItem> items{
      {Period::today, QStringLiteral("Today"), true},
      {Period::thisWeek, QStringLiteral("This Week"), true},
      {Period::thisMonth, QStringLiteral("This Month"), true},
      {Period::thisQuarter, QStringLiteral("This Quarter"), true},
      {Period::thisYear, QStringLiteral("This Year"), true},
      {Period::allTime, QStringLiteral("All"), false},
      {Period::custom, QStringLiteral("Custom"), false},
      {Period::lastNTrades, QStringLiteral("# Trades"), false},
  };
  return items;
}

QString periodItemLabel(Period period) {
  for (const auto& item : periodRangeItems())
    if (item.period == period) return item.label;
  // Periods other screens use; the dropdown never offers them.
  if (period == Period::lastMonth) return QStringLiteral("Last Month");
  if (period == Period::lastQuarter) return QStringLiteral("Last Quarter");
  return {};
}

QString englishMonthAbbreviation(int month) {
  static const char* const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // A month outside 1 to 12 gives an empty string instead of reading past the array.
  return month >= 1 && month <= 12 ? QString::fromLatin1(names[month - 1]) : QString();
}

QString englishMonthName(int month) {
  static const char* const names[] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};
  return month >= 1 && month <= 12 ? QString::fromLatin1(names[month - 1]) : QString();
}

QString shortDayLabel(int64_t epochMs) {
  const DateTimeFields f = local(epochMs);
  return englishMonthAbbreviation(f.month) + QLatin1Char(' ') + QString::number(f.day);
}

// The first matching shape wins, from single day and week to year, quarter and month. A range that
// fits none is written as its two days without a year, for example "Mar 3 – Apr 12".
QString periodRangeLabel(Period period, const std::optional<DateRange>& customRange, int64_t lastNCount) {
  if (period == Period::lastNTrades) return QStringLiteral("Last %1 trades").arg(lastNCount);
  if (period != Period::custom) return periodItemLabel(period);
  if (!customRange) return QStringLiteral("Custom");
  const DateRange& r = *customRange;
  const QString start = shortDayLabel(r.start), end = shortDayLabel(r.end);
  if (state::customRangeIsExactSingleDay(customRange)) return start;
  if (state::customRangeIsExactWeek(customRange)) return QStringLiteral("Trading week (") + start + kPeriodRangeModelDash + end + ')';
  const DateTimeFields s = local(r.start);
  if (state::customRangeIsExactFullYear(customRange)) return QString::number(s.year);
  // Integer division groups the months in threes: April gives (4 - 1) / 3 + 1 = 2, so "Q2".
  if (state::customRangeIsExactQuarter(customRange))
    return QStringLiteral("Q%1 %2").arg((s.month - 1) / 3 + 1).arg(s.year);
  if (state::customRangeIsExactAnyMonth(customRange)) return englishMonthName(s.month) + ' ' + QString::number(s.year);
  return start + ' ' + kPeriodRangeModelDash + ' ' + end;
}

PeriodSelection choosePeriodItem(Period period, int64_t nowMs, const date::time_zone* dayZone) {
  // Around midnight the zones can disagree: if it is still 31 January locally but 1 February in
  // dayZone, February is shown. Only year and month are used, and the result is that month's start
  // in the local zone.
  const DateTimeFields now = dayZone ? fieldsAt(nowMs, dayZone) : local(nowMs);
  PeriodSelection out;
  out.period = period;
  switch (period) {
    case Period::thisQuarter:
      // Dividing before multiplying rounds down to the quarter's first month: November gives (11 -
      // 1) / 3 * 3 + 1 = 10, October.
      out.shownMonth = localMonthStart(now.year, (now.month - 1) / 3 * 3 + 1);
      break;
    case Period::thisYear:
      out.shownMonth = localMonthStart(now.year, 1);
      break;
    default:
      out.shownMonth = localMonthStart(now.year, now.month);
      break;
  }
  return out;
}

std::optional<PeriodSelection> stepPeriodItem(const std::vector<TradeStats>& domainTrades,
                                              const std::optional<DateRange>& storedRange, int direction,
                                              Period item, int64_t nowMs, const date::time_zone* dayZone) {
  // Any negative direction counts as one step back, and anything else, 0 included, as one step
  // forward.
  const auto result =
      TradingPeriodNavigator::step(domainTrades, storedRange, direction < 0 ? -1 : 1, item, nowMs, dayZone);
  if (!result) return std::nullopt;
  return PeriodSelection{Period::custom, result->range, result->month};
}

// The month shown is the one the range starts in, so 28 January to 3 February shows January.
PeriodSelection customRangeSelection(const DateRange& range) {
  return PeriodSelection{Period::custom, range, state::startOfLocalMonth(range.start)};
}

std::optional<int64_t> parseTradeCount(const QString& text) {
  const std::string s = text.trimmed().toStdString();
  size_t from = 0;
  // from_chars accepts no leading plus, so one is skipped by hand: "+25" gives 25. An empty text
  // or a lone "+" is refused just below.
  if (!s.empty() && s[0] == '+') from = 1;
  if (from >= s.size()) return std::nullopt;
  int64_t value = 0;
  const char* first = s.data() + from;
  const char* last = s.data() + s.size();
  // from_chars stops at the first non-digit and reports overflow, so both are checked.
  const auto [end, ec] = std::from_chars(first, last, value);
  // "12a" fails because parsing stops before the end, a number too big for 64 bits fails with an
  // error code, and "0" or "-5" fail the last test.
  if (ec != std::errc() || end != last || value <= 0) return std::nullopt;
  return value;
}

}  // namespace vp
