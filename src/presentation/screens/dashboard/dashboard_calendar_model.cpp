/*
 * Turns days, month summaries and the selected range into the numbers, texts, colours and date
 * ranges the calendar card shows or writes. Day records are grouped by the year-and-month key,
 * summed per month or range, and then formatted into styled texts. viewKind() sorts a range into
 * one of five kinds, and headerFigures() uses that kind to pick the source of its title and total.
 * Timestamps are split into date fields in the machine's zone throughout, so keys, titles and
 * ranges agree on which month a moment belongs to. Apart from TitleBoxMeasure, which caches a
 * width, nothing here keeps state between calls.
 */
#include "presentation/screens/dashboard/dashboard_calendar_model.h"

#include <QFontMetricsF>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>

#include "domain/utils/compensated_sum.h"
#include "domain/utils/local_wall_clock.h"
#include "domain/utils/number_formatters.h"
#include "domain/utils/time_utils.h"
#include "presentation/theme/app_colors.h"

namespace vp::dashboard {

namespace {

// An em dash, shown in place of a figure when there is none to give.
constexpr const char* kDash = "\u2014";
constexpr const char* kEnDashSep = " \u2013 ";

// -0.0 reads as 0, so it never prints "-0".
double clean(double v) { return v == 0 ? 0.0 : v; }

DateTimeFields local(int64_t epochMs) { return fieldsAt(epochMs, localZone()); }


std::string money(double value, const std::optional<std::string>& currency) {
  return formatMoneyFull(currency ? *currency : std::string(), clean(value));
}

// Zero takes the positive colour.
QColor signed_(double value) { return value >= 0 ? color::positive : color::negative; }

}  // namespace

// ---- months ----

int monthKey(int year, int month) { return year * 100 + month; }

int monthKeyOf(int64_t epochMs) {
  const DateTimeFields f = local(epochMs);
  return monthKey(f.year, f.month);
}

int64_t monthStart(int year, int month) {
  // Floor division, so month 0 and negative months land in earlier years.
  const int zeroBased = month - 1;
  // C++ division truncates toward zero, so the negative side is floored by hand. Month 0 gives
  // zeroBased -1 and yearShift -1, hence month 12 of the year before; month -12 gives -13 and -2,
  // hence December two years back. Month 13 gives 12 and 1, hence January of the next year.
  const int yearShift = zeroBased >= 0 ? zeroBased / 12 : -((11 - zeroBased) / 12);
  return localWallClockMs(year + yearShift, zeroBased - yearShift * 12 + 1, 1);
}

int64_t shiftMonth(int64_t monthStartMs, int delta) {
  const DateTimeFields f = local(monthStartMs);
  // Goes through year and month instead of adding milliseconds, because months differ in length
  // and a clock change would move the result off midnight.
  return monthStart(f.year, f.month + delta);
}

DateRange dayRange(int64_t monthStartMs, int firstDay, int lastDay) {
  const DateTimeFields f = local(monthStartMs);
  const int last = daysInMonth(f.year, f.month);
  // firstDay must be clamped first, as it is the lower bound for lastDay. In a February of 28
  // days, 30 to 31 becomes 28 to 28; a reversed pair such as 10 to 5 becomes 10 to 10.
  firstDay = std::clamp(firstDay, 1, last);
  lastDay = std::clamp(lastDay, firstDay, last);
  return {localWallClockMs(f.year, f.month, firstDay), localWallClockMs(f.year, f.month, lastDay, 23, 59, 59, 999)};
}

// The 31 is cut to the month's real length by dayRange().
DateRange monthRange(int64_t monthStartMs) { return dayRange(monthStartMs, 1, 31); }

std::vector<int64_t> quarterMonths(int64_t monthStartMs) {
  const DateTimeFields f = local(monthStartMs);
  // Integer division drops to the quarter's first month, counted from zero: August gives (8 - 1) /
  // 3 * 3 = 6, so the months are 7, 8 and 9.
  const int q = (f.month - 1) / 3 * 3;
  return {localWallClockMs(f.year, q + 1, 1), localWallClockMs(f.year, q + 2, 1), localWallClockMs(f.year, q + 3, 1)};
}

std::set<int> monthKeysOf(const std::vector<int64_t>& months) {
  std::set<int> out;
  for (int64_t m : months) out.insert(monthKeyOf(m));
  return out;
}

std::vector<int> yearsOf(const std::vector<int64_t>& months) {
  std::set<int> years;
  for (int64_t m : months) years.insert(local(m).year);
  // The set has already removed duplicates and sorted the years.
  return {years.begin(), years.end()};
}

// ---- aggregates ----

std::map<int, MonthAgg> monthAggregates(const state::CalendarDayList& days) {
  std::map<int, MonthAgg> out;
  struct Sums {
    // Many small doubles are added here, so compensated sums limit the rounding error; plain
    // doubles are written out once at the end.
    CompensatedSum r, pnl;
  };
  std::map<int, Sums> sums;
  for (const auto& d : days) {
    // Skipped before any map access, so a month without trades gets no entry at all and
    // yearTotal() simply passes over it.
    if (d.tradesCount == 0) continue;
    const int key = monthKeyOf(d.date);
    sums[key].r += d.totalR;
    sums[key].pnl += d.totalPnlNet;
    out[key].tradeCount += d.tradesCount;
  }
  for (auto& [key, a] : out) {
    // Both maps were filled with the same keys, so this lookup finds an existing entry.
    a.totalR = sums[key].r.value();
    a.totalPnl = sums[key].pnl.value();
  }
  return out;
}

Total yearTotal(int year, const std::map<int, MonthAgg>& aggregates, const std::set<int>& inRange, bool money) {
  Total t;
  CompensatedSum total;
  for (int m = 1; m <= 12; ++m) {
    const int key = monthKey(year, m);
    if (!inRange.count(key)) continue;
    auto it = aggregates.find(key);
    if (it == aggregates.end()) continue;
    t.tradeCount += it->second.tradeCount;
    // R and money are never mixed: the flag picks one of the two for the whole total, while the
    // trade count is the same for both.
    total += money ? it->second.totalPnl : it->second.totalR;
  }
  t.total = total.value();
  return t;
}

std::map<int, state::MonthDays> daysByMonth(const std::vector<int64_t>& months, const state::CalendarDayList& days) {
  const std::set<int> keys = monthKeysOf(months);
  std::map<int, state::MonthDays> out;
  for (const auto& d : days) {
    const DateTimeFields f = local(d.date);
    const int key = monthKey(f.year, f.month);
    // Keyed by day of the month, so a second record for the same day replaces the first, whereas
    // monthAggregates() would add the two.
    if (keys.count(key)) out[key][f.day] = d;
  }
  return out;
}

state::MonthSummary summarizeMonth(const state::MonthDays& days) {
  state::MonthSummary s;
  CompensatedSum r, pnl;
  for (const auto& [day, d] : days) {
    // Keeps tradingDays a count of days that really had trades, not of records.
    if (d.tradesCount == 0) continue;
    r += d.totalR;
    pnl += d.totalPnlNet;
    s.tradeCount += d.tradesCount;
    ++s.tradingDays;
  }
  s.totalR = r.value();
  s.totalPnlNet = pnl.value();
  return s;
}

// ---- texts ----

std::string signedRText(double value) {
  value = clean(value);
  // Only the plus sign is added here; a negative number brings its own minus from formatNumber().
  return std::string(value >= 0 ? "+" : "") + formatNumber(value) + "R";
}

StyledText yearTotalText(const Total& t, bool isMoney, bool hasColumn, const std::optional<std::string>& currency) {
  // The test is on the count, not the sum: trades that cancel out to 0 still print a value here,
  // unlike in headerTotalText().
  if (!hasColumn || t.tradeCount == 0) return {kDash, color::neutral};
  return {isMoney ? money(t.total, currency) : signedRText(t.total), signed_(t.total)};
}

StyledText headerTotalText(const Total& t, bool isMoney, bool hasColumn, const std::optional<std::string>& currency) {
  // The colour follows the count and the text follows the sum. Three trades that add up to exactly
  // 0 therefore give a dash in the positive colour, while no trades give a grey one.
  const QColor c = hasColumn && t.tradeCount != 0 ? signed_(t.total) : color::neutral;
  if (!hasColumn || t.total == 0) return {kDash, c};
  return {isMoney ? money(t.total, currency) : signedRText(t.total), c};
}

const char* totalLabel(bool isMoney) { return isMoney ? "Total PnL" : "Total Risk"; }

const char* monthTileName(int month) {
  static const std::array<const char*, 12> kNames = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  // The clamp keeps the index inside the array: 0 reads as JAN and 13 as DEC.
  return kNames[std::clamp(month, 1, 12) - 1];
}

const char* monthShortName(int month) {
  static const std::array<const char*, 12> kNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return kNames[std::clamp(month, 1, 12) - 1];
}

// `aggregate` may be null, which means the same as a count of 0. A tile in range always gets a
// bottom line, if only a dash.
MonthTileContent monthTileContent(int month, const MonthAgg* aggregate, bool inRange, bool isMoney,
                                  const std::optional<std::string>& currency, bool hasColumn, bool hovered) {
  MonthTileContent c;
  const bool hasTrades = aggregate && aggregate->tradeCount > 0;
  // Without trades the 0 is a filler: the accent made from it is not used, since both the tint and
  // the value line test hasTrades again.
  const double value = hasTrades ? clean(isMoney ? aggregate->totalPnl : aggregate->totalR) : 0;
  const QColor accent = signed_(value);
  c.name = monthTileName(month);
  c.nameColor = inRange ? colors::white : colors::withOpacity(color::neutral, 0.55);
  // The tint depends on trades and not on hasColumn, so a tile can be coloured while its value
  // line shows a dash.
  c.background = inRange && hasTrades ? colors::withOpacity(accent, hovered ? 0.26 : 0.18) : color::tileBackground;
  c.bordered = inRange;
  // Months out of range keep just their dimmed name and plain background; count and value stay
  // empty.
  if (!inRange) return c;
  if (hasTrades) c.countText = std::to_string(aggregate->tradeCount) + "t";
  if (!hasColumn || !hasTrades) c.value = StyledText{kDash, color::neutral};
  else if (isMoney) c.value = StyledText{formatMoneyCalendar(currency ? *currency : std::string(), value), accent};
  else c.value = StyledText{signedRText(value), accent};
  return c;
}

// ---- layout ----

int multiMonthsColumns(size_t monthCount) {
  if (monthCount == 0) return 1;
  // One to three months fill a single row, so two months get two wide tiles; from four on the grid
  // stays at three columns.
  return monthCount <= 3 ? static_cast<int>(monthCount) : 3;
}

int multiMonthsTileWidth(double width, int columns) {
  columns = std::max(columns, 1);
  // Rounded down so that a row never exceeds the width: 400 with 3 columns and two gaps of 10
  // gives 380 / 3, so 126. A width smaller than the gaps gives 0, not a negative size.
  const double w = std::floor((width - (columns - 1) * kMultiMonthsGap) / columns);
  return w > 0 ? static_cast<int>(w) : 0;
}

// ---- the card's header ----

CalendarViewKind viewKind(const state::SelectedRangeView& view) {
  // The flags win over the month list, so a full year is `year` even if months are set. Twelve
  // months are still multiMonths and 13 are multiYear. Those two kinds are returned only when
  // `months` holds a value, which is why callers dereference it unchecked.
  if (view.isFullYear) return CalendarViewKind::year;
  if (view.isQuarter) return CalendarViewKind::quarter;
  if (!view.months) return CalendarViewKind::singleMonth;
  return view.months->size() >= 13 ? CalendarViewKind::multiYear : CalendarViewKind::multiMonths;
}

std::string quarterTitle(int64_t monthStartMs) {
  const DateTimeFields f = local(monthStartMs);
  const int q = (f.month - 1) / 3 * 3;
  // q is the quarter's first month counted from zero, so August gives 6 and 6 / 3 + 1 = 3.
  return "Q" + std::to_string(q / 3 + 1) + " " + std::to_string(f.year);
}

std::string monthsTitle(const std::vector<int64_t>& months) {
  if (months.empty()) return {};
  // Just the two ends are read, so the list has to be in ascending order for the title to be
  // right.
  const DateTimeFields a = local(months.front()), b = local(months.back());
  const std::string first = monthShortName(a.month), last = monthShortName(b.month);
  if (months.size() == 1) return first + " " + std::to_string(a.year);
  if (a.year == b.year) return first + kEnDashSep + last + " " + std::to_string(a.year);
  return first + " " + std::to_string(a.year) + kEnDashSep + last + " " + std::to_string(b.year);
}

std::string yearsTitle(const std::vector<int64_t>& months) {
  if (months.empty()) return {};
  const int a = local(months.front()).year, b = local(months.back()).year;
  return a == b ? std::to_string(a) : std::to_string(a) + kEnDashSep + std::to_string(b);
}

namespace {

Total fromSummary(const state::MonthSummary& s, bool isMoney) {
  return {s.tradeCount, isMoney ? s.totalPnlNet : s.totalR};
}

void add(Total& t, const state::MonthSummary& s, bool isMoney) {
  t.tradeCount += s.tradeCount;
  t.total += isMoney ? s.totalPnlNet : s.totalR;
}

Total fromDays(const std::vector<int64_t>& months, const state::CalendarDayList& days, bool isMoney) {
  const std::set<int> keys = monthKeysOf(months);
  Total t;
  CompensatedSum total;
  for (const auto& d : days) {
    // The month is checked by key, so gaps between the selected months are respected instead of
    // summing everything from first to last.
    if (d.tradesCount == 0 || !keys.count(monthKeyOf(d.date))) continue;
    t.tradeCount += d.tradesCount;
    total += isMoney ? d.totalPnlNet : d.totalR;
  }
  t.total = total.value();
  return t;
}

}  // namespace

HeaderFigures headerFigures(const state::SelectedRangeView& view, int64_t selectedMonth,
                            const DateTimeFormatter& formatter, const state::MonthSummary& monthSummary,
                            const state::CalendarYearData& yearData, const state::CalendarDayList& allDays,
                            bool isMoney) {
  HeaderFigures h;
  switch (viewKind(view)) {
    case CalendarViewKind::singleMonth:
      // The month is a local midnight: read in the display zone it falls on the day before
      // west of the machine's zone.
      h.title = DateTimeFormatter(formatter.dateFormat(), formatter.timeFormat(), localZone()).monthYear(selectedMonth);
      h.total = fromSummary(monthSummary, isMoney);
      break;
    case CalendarViewKind::year:
      h.title = std::to_string(yearData.year);
      h.total = fromSummary(yearData.yearSummary, isMoney);
      break;
    case CalendarViewKind::quarter: {
      h.title = quarterTitle(selectedMonth);
      // The year's summaries are looked up by month number alone, so yearData has to be for the
      // year of selectedMonth. A month without a summary adds nothing.
      const int q = (local(selectedMonth).month - 1) / 3 * 3;
      for (int m = q + 1; m <= q + 3; ++m)
        if (auto it = yearData.monthSummaries.find(m); it != yearData.monthSummaries.end())
          add(h.total, it->second, isMoney);
      break;
    }
    case CalendarViewKind::multiYear:
      h.title = yearsTitle(*view.months);
      h.total = fromDays(*view.months, allDays, isMoney);
      break;
    case CalendarViewKind::multiMonths: {
      const auto& months = *view.months;
      h.title = monthsTitle(months);
      // Within the selected month's year the year's summaries hold the figures; a range
      // that reaches into other years is summed from the days, so the total covers what
      // the title names.
      const bool inYear = std::all_of(months.begin(), months.end(),
                                      [&](int64_t m) { return local(m).year == yearData.year; });
      // For Nov 2024 to Feb 2025 with yearData of 2025, a lookup by month number would take
      // November 2025 for November 2024.
      if (!inYear) {
        h.total = fromDays(months, allDays, isMoney);
        break;
      }
      for (int64_t m : months)
        if (auto it = yearData.monthSummaries.find(local(m).month); it != yearData.monthSummaries.end())
          add(h.total, it->second, isMoney);
      break;
    }
  }
  return h;
}

bool showTodayButton(int64_t selectedMonth, Period period, int64_t nowMs) {
  // Compares month keys, so any moment of the month matches its first midnight.
  return !(period == Period::today && monthKeyOf(selectedMonth) == monthKeyOf(nowMs));
}

DateRange dayTapRange(int64_t selectedMonth, const std::set<int>& highlightedDays, int day) {
  // With only day 12 highlighted, tapping 12 widens the range to the month; with 12 and 13
  // highlighted, the same tap narrows it to day 12.
  if (highlightedDays.size() == 1 && *highlightedDays.begin() == day) return monthRange(selectedMonth);
  return dayRange(selectedMonth, day, day);
}

int TitleBoxMeasure::width(int year, const DateTimeFormatter& formatter, const QFont& font,
                           const std::string& currentTitle) {
  const QFontMetricsF fm(font);
  auto key = std::make_tuple(year, formatter.dateFormat(), font.key());
  if (_key != key) {
    _key = std::move(key);
    // Starts from zero again, or the maximum of the previous year or font would survive as a width
    // that is too large.
    _yearWidth = 0;
    for (int m = 1; m <= 12; ++m) {
      const QString title = QString::fromStdString(
          DateTimeFormatter(formatter.dateFormat(), formatter.timeFormat(), localZone())
              .monthYear(localWallClockMs(year, m, 1)));
      _yearWidth = std::max(_yearWidth, fm.horizontalAdvance(title));
    }
    ++_yearMeasurements;
  }
  // Measured on each call, outside the cache, because a title such as "Nov 2024 – Feb 2025" can be
  // wider than all twelve month titles.
  const double w = std::max(_yearWidth, fm.horizontalAdvance(QString::fromStdString(currentTitle)));
  return static_cast<int>(std::ceil(w)) + 4;
}

}  // namespace vp::dashboard
