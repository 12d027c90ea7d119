/*
 * Turns trades into what the calendar and the dashboard range show: figures per day, summaries of
 * weeks, months and years, and the days or months to mark for the selected period. One chain
 * groups the trades into a shared day list, from which the month and year holders are derived; a
 * second filters the trades by period and computes metrics from what remains. Short lists are
 * worked out at once and long ones are left to WorkerFigures. The compute functions only gather
 * watched state, while the exported helpers take the period, range, clock and zone as arguments.
 */
#include "state/providers/calendar_provider.h"

#include <date/date.h>

#include <algorithm>
#include <tuple>

#include "domain/utils/compensated_sum.h"
#include "domain/utils/local_wall_clock.h"
#include "domain/utils/time_utils.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/worker_figures.h"

namespace vp::state {

namespace {

// Month starts, day stamps and range bounds are all read in localZone(), so their fields can be
// compared with each other. A trade's exit time is read in the display zone instead, where one is
// given.
DateTimeFields local(int64_t epochMs) { return fieldsAt(epochMs, localZone()); }


// Days since 1 January 1970 by the calendar, so 2 January 1970 gives 1. Subtracting two of these
// counts dates, which a 23- or 25-hour day cannot upset as it would a division of milliseconds.
int64_t civilDay(const DateTimeFields& f) {
  return date::sys_days(date::year{f.year} / f.month / f.day).time_since_epoch().count();
}

bool sameDay(const DateTimeFields& a, const DateTimeFields& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day;
}

bool isLastDayOfItsMonth(const DateTimeFields& f) { return f.day == daysInMonth(f.year, f.month); }

std::vector<CalendarDay> valuesOf(const MonthDays& days) {
  std::vector<CalendarDay> out;
  out.reserve(days.size());
  for (const auto& [day, value] : days) out.push_back(value);
  return out;
}

// The default view with no flag, month list or highlight set: the selected month drawn as usual.
const SelectedRangeView kPlainMonth{};

SelectedRangeView yearView() {
  SelectedRangeView v;
  v.isFullYear = true;
  return v;
}

SelectedRangeView quarterView() {
  SelectedRangeView v;
  v.isQuarter = true;
  return v;
}

SelectedRangeView highlighting(std::set<int> days) {
  SelectedRangeView v;
  v.highlightedDays = std::move(days);
  return v;
}

// The trades with an exit time, newest exit first, the first N (all for a negative N).
TradeStatsList latestClosed(const TradeStatsList& trades, int64_t lastN) {
  // Sorts pointers so that only the trades that are kept get copied. Open trades are left out
  // here, which is what lets the comparator and the callers dereference exitTime.
  std::vector<const TradeStats*> closed;
  for (const auto& t : trades)
    if (t.exitTime) closed.push_back(&t);
  // Stable, so trades with the same exit time keep their list order, and the cut below picks the
  // same ones each time.
  std::stable_sort(closed.begin(), closed.end(),
                   [](const TradeStats* a, const TradeStats* b) { return *a->exitTime > *b->exitTime; });
  // The sign is tested before the cast, as a negative N would become a huge unsigned number. With
  // 8 closed trades, N = 3 keeps 3, N = 0 keeps none, and N = 20 or -1 keeps all 8.
  if (lastN >= 0 && static_cast<uint64_t>(lastN) < closed.size()) closed.resize(static_cast<size_t>(lastN));
  TradeStatsList out;
  out.reserve(closed.size());
  for (const auto* t : closed) out.push_back(*t);
  return out;
}

// The range of a period as the figures and highlights use it: none for all time and the
// last N, the custom range as stored, else the resolved range of the period.
std::optional<DateRange> periodRange(Period period, const std::optional<DateRange>& custom, int64_t nowMs,
                                     const date::time_zone* dayZone) {
  if (period == Period::allTime || period == Period::lastNTrades) return std::nullopt;
  if (period == Period::custom) return custom;
  return PeriodResolver::resolve(period, nowMs, dayZone);
}

// ---- the computations of the holders (shared with the mentor's scope) ----

// The list is never changed once handed out (a later change makes a copy), and the zone
// database is only read, so the worker reads both as they are.
std::shared_ptr<WorkerFigures<CalendarDayList>> workAllDays(Ref& ref) {
  TradeStatsListPtr trades = ref.watch(domainTradeStatsProvider);
  const date::time_zone* zone = ref.watch(userTimezoneProvider);
  // The limit itself is still worked out at once: with 5000, a list of 5000 trades is done here
  // and one of 5001 is not.
  const bool now = trades->size() <= ref.watch(calendarInlineTradesProvider);
  return workOutFigures<CalendarDayList>(
      ref, now, [trades, zone] { return StatisticsEngine::computeCalendarData(*trades, zone); });
}

// Unwraps the work holder, so the holders built on the days read a plain list and need not know
// how it was worked out.
CalendarDayList computeAllDays(Ref& ref) { return figuresNow(ref.watch(calendarAllDaysWorkProvider)); }

MonthDays computeMonthDays(Ref& ref) {
  const auto& days = ref.watch(calendarAllDaysProvider);
  const DateTimeFields month = local(ref.watch(selectedMonthProvider));
  MonthDays out;
  for (const auto& d : days) {
    const DateTimeFields f = local(d.date);
    if (f.year == month.year && f.month == month.month) out[f.day] = d;
  }
  return out;
}

MonthSummary computeMonthSummary(Ref& ref) { return summarizeDays(valuesOf(ref.watch(calendarMonthDaysProvider))); }

CalendarYearData computeYearData(Ref& ref) {
  const auto& days = ref.watch(calendarAllDaysProvider);
  CalendarYearData y;
  y.year = local(ref.watch(selectedMonthProvider)).year;
  // Creates an entry for every month, so a reader of daysByMonth finds all twelve even when some
  // hold no day.
  for (int m = 1; m <= 12; ++m) y.daysByMonth[m];
  std::vector<CalendarDay> ofYear;
  for (const auto& d : days) {
    const DateTimeFields f = local(d.date);
    if (f.year != y.year) continue;
    y.daysByMonth[f.month][f.day] = d;
    ofYear.push_back(d);
  }
  for (int m = 1; m <= 12; ++m) y.monthSummaries[m] = summarizeDays(valuesOf(y.daysByMonth[m]));
  // Summed from the days of the year rather than from the twelve month summaries, so the total
  // carries no rounding from intermediate sums.
  y.yearSummary = summarizeDays(ofYear);
  return y;
}

// The month is read in the display zone, as the day cells beside these figures are.
SummaryMetrics computeMonthFullMetrics(Ref& ref) {
  const DateTimeFields month = local(ref.watch(selectedMonthProvider));
  const date::time_zone* zone = ref.watch(userTimezoneProvider);
  TradeStatsList inMonth;
  for (const auto& t : *ref.watch(domainTradeStatsProvider)) {
    // A trade belongs to the month in which it was closed; an open one belongs to none.
    if (!t.exitTime) continue;
    const DateTimeFields f = fieldsAt(*t.exitTime, zone);
    if (f.year == month.year && f.month == month.month) inMonth.push_back(t);
  }
  return StatisticsEngine::computeSummary(inMonth);
}

SelectedRangeView computeSelectedRange(Ref& ref) {
  const Period period = ref.watch(selectedPeriodProvider);
  const auto& range = ref.watch(customDateRangeProvider);
  const int64_t month = ref.watch(selectedMonthProvider);
  static const CalendarDayList kNoDays;
  static const TradeStatsList kNoTrades;
  // The days are watched only for all time and the trades only for the last N. For other periods
  // the static empty lists stand in, so a change of trades does not make this holder recompute.
  const CalendarDayList& days = period == Period::allTime ? ref.watch(calendarAllDaysProvider) : kNoDays;
  int64_t lastN = 0;
  const TradeStatsList* trades = &kNoTrades;
  if (period == Period::lastNTrades) {
    lastN = ref.watch(lastNTradesCountProvider);
    trades = ref.watch(domainTradeStatsProvider).get();
  }
  return selectedRangeView(period, range, month, days, *trades, lastN, nowMs(), ref.watch(userTimezoneProvider));
}

TradeStatsListPtr computeRangeTrades(Ref& ref) {
  const Period period = ref.watch(selectedPeriodProvider);
  const auto& range = ref.watch(customDateRangeProvider);
  // The count is watched only while it matters; under another period, changing N causes no new
  // filtering.
  const int64_t lastN = period == Period::lastNTrades ? ref.watch(lastNTradesCountProvider) : 0;
  return rangeFilteredTrades(ref.watch(domainTradeStatsProvider), period, range, lastN, nowMs(),
                             ref.watch(userTimezoneProvider));
}

// Figures held over from another period or range would stand under the new one's heading,
// so only a new list of the same selection keeps them while its own are worked out.
std::shared_ptr<WorkerFigures<SummaryMetrics>> workRangeMetrics(Ref& ref) {
  TradeStatsListPtr trades = ref.watch(rangeFilteredTradesProvider);
  const Period period = ref.watch(selectedPeriodProvider);
  const auto& range = ref.watch(customDateRangeProvider);
  const int64_t lastN = period == Period::lastNTrades ? ref.watch(lastNTradesCountProvider) : 0;
  // Identifies what the figures were asked for, with -1 for the bounds of a missing range. Going
  // from the last 10 trades to the last 20 changes the tuple; a new trade arriving under the same
  // choice does not.
  const auto selection = std::make_tuple(static_cast<int>(period), range ? range->start : -1, range ? range->end : -1, lastN);
  const bool now = trades->size() <= ref.watch(calendarInlineTradesProvider);
  return workOutFigures<SummaryMetrics>(
      ref, now, [trades] { return StatisticsEngine::computeSummary(*trades); }, selection);
}

SummaryMetrics computeRangeMetrics(Ref& ref) { return figuresNow(ref.watch(rangeFilteredMetricsWorkProvider)); }

// A mentor's view of one mentee works them out at once, as it always has.
SummaryMetrics computeRangeMetricsNow(Ref& ref) {
  return StatisticsEngine::computeSummary(*ref.watch(rangeFilteredTradesProvider));
}

MonthSummary computeRangeSummary(Ref& ref) {
  const Period period = ref.watch(selectedPeriodProvider);
  const auto& custom = ref.watch(customDateRangeProvider);
  const SummaryMetrics& metrics = ref.watch(rangeFilteredMetricsProvider);
  MonthSummary s;
  // Totals come from the period's metrics, so they agree with the figures shown from those. Only
  // the trading days have to be counted here.
  s.totalR = metrics.totalR;
  s.totalPnlNet = metrics.totalPnlNet;
  s.tradeCount = metrics.tradesCount;
  if (period == Period::lastNTrades) {
    // The days on which those N trades closed, not every trading day of the sheet.
    s.tradingDays = static_cast<int64_t>(
        StatisticsEngine::computeCalendarData(*ref.watch(rangeFilteredTradesProvider), ref.watch(userTimezoneProvider))
            .size());
    return s;
  }
  // No range, as for all time or a custom period with nothing chosen, leaves both bounds empty,
  // and every day with trades counts.
  const auto range = periodRange(period, custom, nowMs(), ref.watch(userTimezoneProvider));
  std::optional<int64_t> from, to;
  if (range) {
    const DateTimeFields a = local(range->start), b = local(range->end);
    // Bounds are cut back to midnight and both are inclusive. A range from 3 March 14:00 to 5
    // March 18:00 thus takes in days stamped at midnight on the 3rd, 4th and 5th.
    from = localWallClockMs(a.year, a.month, a.day);
    to = localWallClockMs(b.year, b.month, b.day);
  }
  for (const auto& d : ref.watch(calendarAllDaysProvider)) {
    if (d.tradesCount == 0) continue;
    if (from && (d.date < *from || d.date > *to)) continue;
    ++s.tradingDays;
  }
  return s;
}

}  // namespace

// ---- pure helpers ----

int64_t startOfLocalMonth(int64_t epochMs) {
  // Any moment of a month gives the same value: 17 May 15:30 becomes 1 May 00:00. The selected
  // month starts out in this form.
  const DateTimeFields f = local(epochMs);
  return localWallClockMs(f.year, f.month, 1);
}

// Accepts the days as given and does not check that they belong to the week number. An empty list
// gives zero totals.
WeekSummary summarizeWeek(int64_t weekNumber, const std::vector<CalendarDay>& days) {
  WeekSummary w;
  w.weekNumber = weekNumber;
  // Compensated sums keep small rounding errors from building up over many additions.
  CompensatedSum r, pnl;
  for (const auto& d : days) {
    r += d.totalR;
    pnl += d.totalPnlNet;
    w.tradeCount += d.tradesCount;
    w.winCount += d.winCount;
    w.lossCount += d.lossCount;
    if (d.tradesCount > 0) ++w.tradingDays;
  }
  w.totalR = r.value();
  w.totalPnlNet = pnl.value();
  return w;
}

MonthSummary summarizeDays(const std::vector<CalendarDay>& days) {
  MonthSummary s;
  CompensatedSum r, pnl;
  for (const auto& d : days) {
    r += d.totalR;
    pnl += d.totalPnlNet;
    s.tradeCount += d.tradesCount;
    // A day without trades can be in the list, but it is not a trading day.
    if (d.tradesCount > 0) ++s.tradingDays;
  }
  s.totalR = r.value();
  s.totalPnlNet = pnl.value();
  return s;
}

bool customRangeIsExactSingleDay(const std::optional<DateRange>& range) {
  return range && sameDay(local(range->start), local(range->end));
}

// The hours do not matter, only the dates: the start has weekday 1 and the end falls six calendar
// days later.
bool customRangeIsExactWeek(const std::optional<DateRange>& range) {
  if (!range) return false;
  const DateTimeFields start = local(range->start);
  return start.weekday == 1 && civilDay(local(range->end)) - civilDay(start) == 6;
}

// Accepts any whole month, whichever is selected. 1 to 29 February passes in a leap year, while 1
// to 28 February of that year does not.
bool customRangeIsExactAnyMonth(const std::optional<DateRange>& range) {
  if (!range) return false;
  const DateTimeFields s = local(range->start), e = local(range->end);
  return s.day == 1 && e.year == s.year && e.month == s.month && isLastDayOfItsMonth(e);
}

bool customRangeIsExactMonth(const std::optional<DateRange>& range, int64_t monthStart) {
  if (!range) return false;
  const DateTimeFields m = local(monthStart), s = local(range->start);
  // Checking the start against the given month is enough, because the second test ties the end to
  // the start's month.
  return s.year == m.year && s.month == m.month && customRangeIsExactAnyMonth(range);
}

bool customRangeIsExactQuarter(const std::optional<DateRange>& range) {
  if (!range) return false;
  const DateTimeFields s = local(range->start), e = local(range->end);
  // Quarters start in months 1, 4, 7 and 10: April gives (4 - 1) % 3 = 0 and must end on 30 June,
  // month 4 + 2, while May gives 1 and is refused.
  return s.day == 1 && (s.month - 1) % 3 == 0 && e.year == s.year && e.month == s.month + 2 &&
         isLastDayOfItsMonth(e);
}

bool customRangeIsExactFullYear(const std::optional<DateRange>& range) {
  if (!range) return false;
  const DateTimeFields s = local(range->start), e = local(range->end);
  return s.month == 1 && s.day == 1 && e.year == s.year && e.month == 12 && e.day == 31;
}

// Two dates a day apart are enough: 31 January to 1 February spans months.
bool customRangeSpansMultipleMonths(const DateRange& range) {
  const DateTimeFields s = local(range.start), e = local(range.end);
  return s.year != e.year || s.month != e.month;
}

std::vector<int64_t> monthsInRange(const DateRange& range) {
  const DateTimeFields s = local(range.start), e = local(range.end);
  std::vector<int64_t> out;
  int y = s.year, m = s.month;
  // Counts by year and month, both ends included: November 2023 to February 2024 gives four
  // starts. The size limit bounds the list for a very long range; months beyond it are left out.
  while ((y < e.year || (y == e.year && m <= e.month)) && out.size() < kMaxMonthsInRange) {
    out.push_back(localWallClockMs(y, m, 1));
    if (++m > 12) {
      m = 1;
      ++y;
    }
  }
  return out;
}

// The day numbers of one month that the range covers. For 20 January to 10 February, January gives
// 20 to 31, February gives 1 to 10, and March gives none.
std::set<int> intersectMonth(const DateRange& range, int64_t monthStart) {
  const DateTimeFields m = local(monthStart);
  const int64_t first = localWallClockMs(m.year, m.month, 1);
  const int last = daysInMonth(m.year, m.month);
  const int64_t lastMidnight = localWallClockMs(m.year, m.month, last);
  const int64_t from = range.start < first ? first : range.start;
  // An end later than the last day's midnight is clamped to the final millisecond of that day, so
  // a range running on into later months still includes the last day. An earlier end is kept as it
  // is.
  const int64_t to = range.end > lastMidnight ? localWallClockMs(m.year, m.month, last, 23, 59, 59, 999) : range.end;
  std::set<int> out;
  // Reached when the range lies wholly before or after the month, since clamping then puts the
  // start past the end.
  if (from > to) return out;
  const DateTimeFields f = local(from), t = local(to);
  if (f.year != m.year || f.month != m.month) return out;
  for (int d = f.day; d <= t.day; ++d) out.insert(d);
  return out;
}

std::vector<int64_t> allYearsMonths(int firstYear, int lastYear) {
  std::vector<int64_t> out;
  for (int y = firstYear; y <= lastYear; ++y)
    for (int m = 1; m <= 12; ++m) out.push_back(localWallClockMs(y, m, 1));
  return out;
}

// Both years are set or neither is: a list with no traded day gives two empty values. The days
// need not be sorted.
std::pair<std::optional<int>, std::optional<int>> tradeYearSpan(const CalendarDayList& days) {
  std::optional<int> lo, hi;
  for (const auto& d : days) {
    if (d.tradesCount <= 0) continue;
    const int y = local(d.date).year;
    if (!lo || y < *lo) lo = y;
    if (!hi || y > *hi) hi = y;
  }
  return {lo, hi};
}

// Decides how the calendar draws a period, and the order of the tests matters. Whole years and
// quarters also span several months, so they must be recognised before the multi-month case; the
// single-month cases come after it.
SelectedRangeView selectedRangeView(Period period, const std::optional<DateRange>& range, int64_t selectedMonth,
                                    const CalendarDayList& allDays, const TradeStatsList& trades, int64_t lastN,
                                    int64_t nowMs, const date::time_zone* dayZone) {
  const bool custom = period == Period::custom;
  // A stored range that ends before it starts covers nothing.
  if (custom && range && range->start > range->end) return kPlainMonth;
  if (period == Period::allTime) {
    const auto [lo, hi] = tradeYearSpan(allDays);
    // Trades from 2022 to 2024 give 36 months, January 2022 to December 2024. With one year, or no
    // trades at all, the year view is used.
    if (lo && hi && *lo != *hi) {
      SelectedRangeView v;
      v.months = allYearsMonths(*lo, *hi);
      return v;
    }
    return yearView();
  }
  if (period == Period::thisYear || (custom && customRangeIsExactFullYear(range))) return yearView();
  if (period == Period::thisQuarter || (custom && customRangeIsExactQuarter(range))) return quarterView();
  if (custom && range && customRangeSpansMultipleMonths(*range)) {
    SelectedRangeView v;
    v.months = monthsInRange(*range);
    for (int64_t m : *v.months) {
      const DateTimeFields f = local(m);
      // The key joins year and month, so March 2024 is 202403 and the same month of another year
      // keeps its own highlights.
      v.monthHighlights[f.year * 100 + f.month] = intersectMonth(*range, m);
    }
    return v;
  }
  // A custom whole month is plain only while that month is selected. With all of February chosen
  // and March selected, the code falls through to the last line, where the intersection is empty.
  if (period == Period::thisMonth || (custom && customRangeIsExactMonth(range, selectedMonth))) return kPlainMonth;
  if (period == Period::today || period == Period::thisWeek || period == Period::lastMonth ||
      period == Period::lastQuarter) {
    // These periods can lie outside the month on show: last month, seen from the current month,
    // highlights nothing until the user goes back to it.
    const auto resolved = PeriodResolver::resolve(period, nowMs, dayZone);
    return highlighting(resolved ? intersectMonth(*resolved, selectedMonth) : std::set<int>{});
  }
  if (period == Period::lastNTrades) {
    const DateTimeFields month = local(selectedMonth);
    std::set<int> days;
    for (const auto& t : latestClosed(trades, lastN)) {
      // The exit day is read in the display zone, so a trade closed near midnight is marked on the
      // day that zone gives it; without a zone, the local one is used.
      const DateTimeFields f = dayZone ? fieldsAt(*t.exitTime, dayZone) : local(*t.exitTime);
      if (f.year == month.year && f.month == month.month) days.insert(f.day);
    }
    return highlighting(std::move(days));
  }
  if (!range) return kPlainMonth;
  return highlighting(intersectMonth(*range, selectedMonth));
}

TradeStatsListPtr rangeFilteredTrades(const TradeStatsListPtr& trades, Period period,
                                      const std::optional<DateRange>& range, int64_t lastN, int64_t nowMs,
                                      const date::time_zone* dayZone) {
  // One shared empty list, so callers get a list to dereference even when no trades were passed.
  static const TradeStatsListPtr kEmpty = std::make_shared<const TradeStatsList>();
  if (!trades) return kEmpty;
  // Nothing is filtered out here, so the same list is handed back uncopied, open trades included.
  if (period == Period::allTime || (period == Period::custom && !range)) return trades;
  if (period == Period::lastNTrades) return std::make_shared<const TradeStatsList>(latestClosed(*trades, lastN));
  return std::make_shared<const TradeStatsList>(
      PeriodResolver::filterByDateRange(*trades, periodRange(period, range, nowMs, dayZone), dayZone));
}

// ---- holders ----

const NotifierProvider<ValueNotifier<int64_t>> selectedMonthProvider(
    "selectedMonthProvider", [](Ref&) { return std::make_shared<ValueNotifier<int64_t>>(startOfLocalMonth(nowMs())); });

// A few thousand trades give their days in well under a millisecond.
const Provider<size_t> calendarInlineTradesProvider("calendarInlineTradesProvider", [](Ref&) { return size_t(5000); });
const NotifierProvider<WorkerFigures<CalendarDayList>> calendarAllDaysWorkProvider("calendarAllDaysWorkProvider",
                                                                                   workAllDays);
const Provider<CalendarDayList> calendarAllDaysProvider("calendarAllDaysProvider", computeAllDays);
const Provider<MonthDays> calendarMonthDaysProvider("calendarMonthDaysProvider", computeMonthDays);
const Provider<MonthSummary> calendarMonthSummaryProvider("calendarMonthSummaryProvider", computeMonthSummary);
const Provider<CalendarYearData> calendarYearDataProvider("calendarYearDataProvider", computeYearData);
const Provider<SummaryMetrics> calendarMonthFullMetricsProvider("calendarMonthFullMetricsProvider",
                                                                computeMonthFullMetrics);
const Provider<SelectedRangeView> dashboardSelectedRangeProvider("dashboardSelectedRangeProvider",
                                                                 computeSelectedRange);
const Provider<TradeStatsListPtr> rangeFilteredTradesProvider("rangeFilteredTradesProvider", computeRangeTrades);
const NotifierProvider<WorkerFigures<SummaryMetrics>> rangeFilteredMetricsWorkProvider(
    "rangeFilteredMetricsWorkProvider", workRangeMetrics);
const Provider<SummaryMetrics> rangeFilteredMetricsProvider("rangeFilteredMetricsProvider", computeRangeMetrics);
const Provider<MonthSummary> rangeFilteredSummaryProvider("rangeFilteredSummaryProvider", computeRangeSummary);

std::vector<Override> calendarMentorScopeOverrides() {
  // Each holder is given the compute function it has outside the scope, except
  // rangeFilteredMetricsProvider, which works its figures out directly. It therefore never reads
  // rangeFilteredMetricsWorkProvider, and that holder needs no entry.
  return {
      calendarAllDaysWorkProvider.overrideWith(workAllDays),
      calendarAllDaysProvider.overrideWith(computeAllDays),
      calendarMonthDaysProvider.overrideWith(computeMonthDays),
      calendarMonthSummaryProvider.overrideWith(computeMonthSummary),
      calendarYearDataProvider.overrideWith(computeYearData),
      calendarMonthFullMetricsProvider.overrideWith(computeMonthFullMetrics),
      rangeFilteredTradesProvider.overrideWith(computeRangeTrades),
      rangeFilteredMetricsProvider.overrideWith(computeRangeMetricsNow),
      rangeFilteredSummaryProvider.overrideWith(computeRangeSummary),
      dashboardSelectedRangeProvider.overrideWith(computeSelectedRange),
  };
}

}  // namespace vp::state
