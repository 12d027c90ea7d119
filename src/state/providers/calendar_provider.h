#pragma once
// The state behind every calendar view: the selected month, the trading days of the sheet
// with their month and year totals, what the shared period selection shows and which
// trades its key figures count, and the overrides that re-scope all of it to a mentee.
//
// Three zones meet here, each on purpose: calendar days are the exit days in the user's
// display zone; the selected month, ranges, the period filter, the month's full metrics and
// the last-N highlights are in the machine's zone.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "domain/statistics/period.h"
#include "domain/statistics/statistics_engine.h"
#include "domain/statistics/summary_metrics.h"
#include "state/container/provider_container.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/worker_figures.h"

namespace vp::state {

using CalendarDayList = std::vector<CalendarDay>;

// The totals of one displayed week row.
struct WeekSummary {
  int64_t weekNumber = 0;  // the row, from 1
  double totalR = 0;
  double totalPnlNet = 0;
  int64_t tradeCount = 0;
  int64_t winCount = 0;
  int64_t lossCount = 0;
  int64_t tradingDays = 0;
  bool operator==(const WeekSummary&) const = default;
};

// The totals of a month, a year or a selected range.
struct MonthSummary {
  double totalR = 0;
  double totalPnlNet = 0;
  int64_t tradeCount = 0;
  int64_t tradingDays = 0;
  bool operator==(const MonthSummary&) const = default;
};

// Day of month -> the day's record.
using MonthDays = std::map<int, CalendarDay>;

struct CalendarYearData {
  int year = 0;
  std::map<int, MonthDays> daysByMonth;          // all twelve months present
  std::map<int, MonthSummary> monthSummaries;    // all twelve months present
  MonthSummary yearSummary;
  bool operator==(const CalendarYearData&) const = default;
};

// What the calendar shows for the period selection.
struct SelectedRangeView {
  std::set<int> highlightedDays;  // of the selected month
  bool isQuarter = false;
  bool isFullYear = false;
  std::optional<std::vector<int64_t>> months;  // first days of a run of months
  std::map<int, std::set<int>> monthHighlights;  // year * 100 + month -> covered days
  bool operator==(const SelectedRangeView&) const = default;
};

// ---- pure helpers ----

// 00:00 of the 1st of the month holding `epochMs`, local time.
int64_t startOfLocalMonth(int64_t epochMs);

WeekSummary summarizeWeek(int64_t weekNumber, const std::vector<CalendarDay>& days);
MonthSummary summarizeDays(const std::vector<CalendarDay>& days);

// The range tests compare calendar fields only, so a range ending at 23:59:59.999 and one
// ending at midnight of the same day are alike.
bool customRangeIsExactSingleDay(const std::optional<DateRange>& range);
// Starts on a Monday and ends six calendar days later, so a week across a clock change is
// still a week.
bool customRangeIsExactWeek(const std::optional<DateRange>& range);
bool customRangeIsExactAnyMonth(const std::optional<DateRange>& range);
// Exactly the month that holds `monthStart`.
bool customRangeIsExactMonth(const std::optional<DateRange>& range, int64_t monthStart);
bool customRangeIsExactQuarter(const std::optional<DateRange>& range);
bool customRangeIsExactFullYear(const std::optional<DateRange>& range);
bool customRangeSpansMultipleMonths(const DateRange& range);
inline constexpr size_t kMaxMonthsInRange = 240;
// First days of the months from the start's to the end's, at most 240.
std::vector<int64_t> monthsInRange(const DateRange& range);
// The day numbers of `monthStart`'s month that the range covers.
std::set<int> intersectMonth(const DateRange& range, int64_t monthStart);
// First days of every month of the years from `firstYear` to `lastYear`.
std::vector<int64_t> allYearsMonths(int firstYear, int lastYear);
// Smallest and largest year of the days with trades; none without.
std::pair<std::optional<int>, std::optional<int>> tradeYearSpan(const CalendarDayList& days);

// The selection view from the period state; `nowMs` resolves the relative periods.
SelectedRangeView selectedRangeView(Period period, const std::optional<DateRange>& range, int64_t selectedMonth,
                                    const CalendarDayList& allDays, const TradeStatsList& trades, int64_t lastN,
                                    int64_t nowMs, const date::time_zone* dayZone = nullptr);
// The trades the key figures count: by entry day, except the last N, which are the latest
// closed.
TradeStatsListPtr rangeFilteredTrades(const TradeStatsListPtr& trades, Period period,
                                      const std::optional<DateRange>& range, int64_t lastN, int64_t nowMs,
                                      const date::time_zone* dayZone = nullptr);

// ---- holders ----

// Settable: 00:00 of the 1st of the month the calendars show; at first the current month.
extern const NotifierProvider<ValueNotifier<int64_t>> selectedMonthProvider;

// A sheet of more trades than `calendarInlineTradesProvider` has its days worked out on a
// worker: loading meanwhile, holding the days of the list before; the latest list's days
// win and a failure keeps those held. `calendarAllDaysProvider` gives the days as they are
// now (none before the first arrive).
extern const Provider<size_t> calendarInlineTradesProvider;
extern const NotifierProvider<WorkerFigures<CalendarDayList>> calendarAllDaysWorkProvider;
extern const Provider<CalendarDayList> calendarAllDaysProvider;
extern const Provider<MonthDays> calendarMonthDaysProvider;
extern const Provider<MonthSummary> calendarMonthSummaryProvider;
extern const Provider<CalendarYearData> calendarYearDataProvider;
extern const Provider<SummaryMetrics> calendarMonthFullMetricsProvider;

extern const Provider<SelectedRangeView> dashboardSelectedRangeProvider;
extern const Provider<TradeStatsListPtr> rangeFilteredTradesProvider;
// Over more trades than `calendarInlineTradesProvider` the selection's metrics are worked out
// on a worker; a new list of the same selection holds those before meanwhile, another
// selection's are worked out at once. `rangeFilteredMetricsProvider` gives them as they are
// now (zeros before the first arrive); in a mentor's scope it works them out at once.
extern const NotifierProvider<WorkerFigures<SummaryMetrics>> rangeFilteredMetricsWorkProvider;
extern const Provider<SummaryMetrics> rangeFilteredMetricsProvider;
extern const Provider<MonthSummary> rangeFilteredSummaryProvider;

// The ten calendar holders, in order, each with its own computation, for a mentor's scope
// of one mentee (appended after the override of the domain list).
std::vector<Override> calendarMentorScopeOverrides();

}  // namespace vp::state
