// Each calendar holder and each time-analysis view over a 50,000-trade sheet in
// America/New_York (machine and display zone), recomputed on its own from the cached
// domain list; the time-analysis buckets at 5 minutes. The range holders run for all
// time and for a custom range over half the trades.
#include <benchmark/benchmark.h>

#include <date/tz.h>

#include "state/providers/calendar_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/time_analysis_provider.h"
#include "bench_support.h"
#include "stats_rows_sheet.h"

namespace calendar_state_bench {
namespace {

namespace state = vp::state;

// The container and settings that the cases share, made ready before a clock runs.
struct Scope {
  std::unique_ptr<state::ProviderContainer> container;
  Scope() {
    // Set before the container exists, so that no holder works out a date in the zone of the
    // computer that runs this. The override below gives the display zone the same value.
    vp::setLocalZoneForTesting(vp::findZone("America/New_York").zone);
    auto& s = vp::bench::sheet();
    auto prefs = std::make_shared<vp::PreferencesStore>(s.root / "calendar_bench_prefs.json");
    container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        state::databaseProvider.overrideWithValue(s.database), state::preferencesStoreProvider.overrideWithValue(prefs),
        state::userTimezoneProvider.overrideWithValue(vp::findZone("America/New_York").zone)});
    container->notifier(state::selectedSheetIdProvider).set(s.sheetId);
    container->notifier(state::selectedPeriodProvider).set(vp::Period::allTime);
    // Buckets of 5 minutes cut a day into 24 × 60 / 5 = 288 slots.
    container->notifier(state::hourlyBucketMinutesProvider).set(5);
    container->notifier(state::heatmapBucketMinutesProvider).set(5);
    (void)container->read(state::domainTradeStatsProvider);
  }
};

// Built on the first call and kept to the end of the process, so the cases run on one container. A
// setting that a case changes stays for the next one unless it is put back, as recomputeInPeriod
// does.
Scope& scope() {
  static Scope s;
  return s;
}

// The trades of the shared list, which every holder here reads.
double listed() { return static_cast<double>(scope().container->read(state::domainTradeStatsProvider)->size()); }

// `count` names what the holder covers, reported as `items`; none stops the case.
template <class P, class Count>
void recompute(benchmark::State& st, const P& provider, const char* items, Count count) {
  auto& c = *scope().container;
  if (!vp::bench::haveItems(st, "trades", listed())) return;
  // Counting needs the holder's value, so this read computes it once before the clock starts,
  // along with whatever it depends on. An empty result ends the case here instead of giving a time
  // for no work.
  if (!vp::bench::haveItems(st, items, static_cast<double>(count(c.read(provider))))) return;
  for (auto _ : st) {
    // Without this the read below would hand back the cached value and the loop would time a
    // lookup. The trade list itself is not invalidated, so loading it is not in the time.
    c.invalidate(provider);
    benchmark::DoNotOptimize(&c.read(provider));
  }
}

// For holders whose value is not counted here: the figure reported is the length of the list they
// read, so it says how much went in and not how much came out.
template <class P>
void recomputeOverList(benchmark::State& st, const P& provider) {
  recompute(st, provider, "listed", [](const auto&) { return listed(); });
}

// The period of the range holders: arg 0 all time; 1 a custom range over the newer half
// of the trades (the sheet has two a day), cut from the list.
template <class P, class Count>
void recomputeInPeriod(benchmark::State& st, const P& provider, const char* items, Count count) {
  auto& c = *scope().container;
  // st.range(0) needs an argument, so a case that comes through here must be registered with Arg.
  if (st.range(0) == 1) {
    const int64_t now = vp::nowMs();
    // At two trades a day, 50,000 / 4 = 12,500 days hold 25,000 trades, half the sheet. The cast
    // comes before the multiplication, as 12,500 × 86,400,000 ms is far beyond 32 bits. The range
    // is set before the period, so the period does not turn custom without one.
    c.notifier(state::customDateRangeProvider).set(vp::DateRange{now - int64_t(vp::bench::kTrades / 4) * 86400000, now});
    c.notifier(state::selectedPeriodProvider).set(vp::Period::custom);
  }
  recompute(st, provider, items, count);
  // Reached also when recompute stops the case early, since that is a plain return. The period
  // leaves custom before the range is cleared, the reverse of the order above.
  c.notifier(state::selectedPeriodProvider).set(vp::Period::allTime);
  c.notifier(state::customDateRangeProvider).set(std::nullopt);
}

void BM_CalendarAllDays(benchmark::State& st) {
  recompute(st, state::calendarAllDaysProvider, "days", [](const auto& days) { return days.size(); });
}
void BM_CalendarMonthDays(benchmark::State& st) {
  recompute(st, state::calendarMonthDaysProvider, "days", [](const auto& days) { return days.size(); });
}
// No month is chosen in this file, so the holder works on the one selected by default; a month
// without trades stops the case.
void BM_CalendarMonthSummary(benchmark::State& st) {
  recompute(st, state::calendarMonthSummaryProvider, "month_trades", [](const auto& m) { return m.tradeCount; });
}
void BM_CalendarYearData(benchmark::State& st) {
  recompute(st, state::calendarYearDataProvider, "year_trades", [](const auto& y) { return y.yearSummary.tradeCount; });
}
void BM_CalendarMonthFullMetrics(benchmark::State& st) {
  recompute(st, state::calendarMonthFullMetricsProvider, "month_trades", [](const auto& m) { return m.tradesCount; });
}
void BM_SelectedRange(benchmark::State& st) { recomputeOverList(st, state::dashboardSelectedRangeProvider); }
void BM_RangeFilteredTrades(benchmark::State& st) {
  recomputeInPeriod(st, state::rangeFilteredTradesProvider, "range_trades", [](const auto& l) { return l->size(); });
}
void BM_RangeFilteredMetrics(benchmark::State& st) {
  recomputeInPeriod(st, state::rangeFilteredMetricsProvider, "range_trades", [](const auto& m) { return m.tradesCount; });
}
void BM_RangeFilteredSummary(benchmark::State& st) {
  recomputeInPeriod(st, state::rangeFilteredSummaryProvider, "range_trades", [](const auto& m) { return m.tradeCount; });
}
// Adds up the trades in the rows instead of counting rows, so that empty buckets do not pass for
// data: counts of 3, 0 and 2 give 5, and rows that are all zero give 0, which stops the case.
template <class List>
double tradeCountOf(const List& rows) {
  double n = 0;
  for (const auto& r : rows) n += static_cast<double>(r.tradeCount);
  return n;
}
void BM_TimeAnalysisHourly(benchmark::State& st) {
  // The list type is written out because a template's bare name cannot be deduced as Count.
  recompute(st, state::timeAnalysisProvider, "bucketed_trades", tradeCountOf<std::vector<vp::HourMetrics>>);
}
void BM_TimeAnalysisHeatmap(benchmark::State& st) {
  recompute(st, state::heatmapProvider, "bucketed_trades", tradeCountOf<std::vector<vp::HeatmapCell>>);
}
void BM_TimeAnalysisDayOfWeek(benchmark::State& st) {
  recompute(st, state::dayOfWeekProvider, "bucketed_trades", tradeCountOf<std::vector<vp::DayOfWeekMetrics>>);
}
void BM_TimeAnalysisSessions(benchmark::State& st) {
  recompute(st, state::sessionPerformanceProvider, "bucketed_trades", tradeCountOf<std::vector<vp::SessionMetrics>>);
}
void BM_TimeAnalysisSequence(benchmark::State& st) {
  recompute(st, state::tradeSequenceProvider, "bucketed_trades", tradeCountOf<std::vector<vp::TradeSequenceMetrics>>);
}
void BM_TimeAnalysisHoldBySlot(benchmark::State& st) { recomputeOverList(st, state::holdTimeBySlotProvider); }
void BM_TimeAnalysisHoldScatter(benchmark::State& st) {
  recompute(st, state::holdTimeScatterProvider, "points", [](const auto& s) { return s.points.size(); });
}

BENCHMARK(BM_CalendarAllDays)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarMonthDays)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarMonthSummary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarYearData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarMonthFullMetrics)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectedRange)->Unit(benchmark::kMillisecond);
// Runs for the custom range alone; the two holders below also run for all time, as separate cases.
BENCHMARK(BM_RangeFilteredTrades)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RangeFilteredMetrics)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RangeFilteredSummary)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeAnalysisHourly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeAnalysisHeatmap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeAnalysisDayOfWeek)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeAnalysisSessions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeAnalysisSequence)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeAnalysisHoldBySlot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeAnalysisHoldScatter)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace calendar_state_bench
