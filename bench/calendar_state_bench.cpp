// Each calendar holder and each time-analysis view over a 50,000-trade sheet in
// America/New_York (machine and display zone), recomputed on its own from the cached
// domain list; the time-analysis buckets at 5 minutes.
#include <benchmark/benchmark.h>

#include <date/tz.h>

#include "state/providers/calendar_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/time_analysis_provider.h"
#include "stats_rows_sheet.h"

namespace {

namespace state = vp::state;

struct Scope {
  std::unique_ptr<state::ProviderContainer> container;
  Scope() {
    vp::setLocalZoneForTesting(vp::findZone("America/New_York").zone);
    auto& s = vp::bench::sheet();
    auto prefs = std::make_shared<vp::PreferencesStore>(s.root / "calendar_bench_prefs.json");
    container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        state::databaseProvider.overrideWithValue(s.database), state::preferencesStoreProvider.overrideWithValue(prefs),
        state::userTimezoneProvider.overrideWithValue(vp::findZone("America/New_York").zone)});
    container->notifier(state::selectedSheetIdProvider).set(s.sheetId);
    container->notifier(state::selectedPeriodProvider).set(vp::Period::allTime);
    container->notifier(state::hourlyBucketMinutesProvider).set(5);
    container->notifier(state::heatmapBucketMinutesProvider).set(5);
    (void)container->read(state::domainTradeStatsProvider);
  }
};

Scope& scope() {
  static Scope s;
  return s;
}

template <class P>
void recompute(benchmark::State& st, const P& provider) {
  auto& c = *scope().container;
  (void)c.read(provider);
  for (auto _ : st) {
    c.invalidate(provider);
    benchmark::DoNotOptimize(&c.read(provider));
  }
}

void BM_CalendarAllDays(benchmark::State& st) { recompute(st, state::calendarAllDaysProvider); }
void BM_CalendarMonthDays(benchmark::State& st) { recompute(st, state::calendarMonthDaysProvider); }
void BM_CalendarMonthSummary(benchmark::State& st) { recompute(st, state::calendarMonthSummaryProvider); }
void BM_CalendarYearData(benchmark::State& st) { recompute(st, state::calendarYearDataProvider); }
void BM_CalendarMonthFullMetrics(benchmark::State& st) { recompute(st, state::calendarMonthFullMetricsProvider); }
void BM_SelectedRange(benchmark::State& st) { recompute(st, state::dashboardSelectedRangeProvider); }
void BM_RangeFilteredTrades(benchmark::State& st) { recompute(st, state::rangeFilteredTradesProvider); }
void BM_RangeFilteredMetrics(benchmark::State& st) { recompute(st, state::rangeFilteredMetricsProvider); }
void BM_RangeFilteredSummary(benchmark::State& st) { recompute(st, state::rangeFilteredSummaryProvider); }
void BM_TimeAnalysisHourly(benchmark::State& st) { recompute(st, state::timeAnalysisProvider); }
void BM_TimeAnalysisHeatmap(benchmark::State& st) { recompute(st, state::heatmapProvider); }
void BM_TimeAnalysisDayOfWeek(benchmark::State& st) { recompute(st, state::dayOfWeekProvider); }
void BM_TimeAnalysisSessions(benchmark::State& st) { recompute(st, state::sessionPerformanceProvider); }
void BM_TimeAnalysisSequence(benchmark::State& st) { recompute(st, state::tradeSequenceProvider); }
void BM_TimeAnalysisHoldBySlot(benchmark::State& st) { recompute(st, state::holdTimeBySlotProvider); }
void BM_TimeAnalysisHoldScatter(benchmark::State& st) { recompute(st, state::holdTimeScatterProvider); }

BENCHMARK(BM_CalendarAllDays)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarMonthDays)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarMonthSummary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarYearData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarMonthFullMetrics)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectedRange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RangeFilteredTrades)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RangeFilteredMetrics)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RangeFilteredSummary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeAnalysisHourly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeAnalysisHeatmap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeAnalysisDayOfWeek)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeAnalysisSessions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeAnalysisSequence)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeAnalysisHoldBySlot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeAnalysisHoldScatter)->Unit(benchmark::kMillisecond);

}  // namespace
