#include "state/providers/time_analysis_provider.h"

#include "domain/utils/log.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/trades_table_columns.h"

namespace vp::state {

namespace {

bool moneyMode(Ref& ref) { return ref.watch(timeAnalysisMetricModeProvider) == MetricMode::pnl; }

const TradeStatsList& tradesOf(Ref& ref) { return *ref.watch(domainTradeStatsProvider); }

std::vector<HourMetrics> computeHourly(Ref& ref) {
  return computeTimeAnalysis(tradesOf(ref), ref.watch(hourlyBucketMinutesProvider), ref.watch(tzConverterProvider));
}
std::vector<HeatmapCell> computeHeatmapCells(Ref& ref) {
  return computeHeatmap(tradesOf(ref), ref.watch(tzConverterProvider), ref.watch(heatmapBucketMinutesProvider));
}
std::vector<DayOfWeekMetrics> computeWeekdays(Ref& ref) {
  return computeDayOfWeek(tradesOf(ref), ref.watch(tzConverterProvider));
}
std::vector<SessionMetrics> computeSessions(Ref& ref) { return computeSessionPerformance(tradesOf(ref)); }
std::vector<TradeSequenceMetrics> computeSequence(Ref& ref) {
  return computeTradeSequence(tradesOf(ref), ref.watch(tzConverterProvider));
}
std::vector<HoldTimeSlotMetrics> computeHoldSlots(Ref& ref) {
  return computeHoldTimeBySlot(tradesOf(ref), ref.watch(tzConverterProvider), moneyMode(ref));
}
HoldTimeScatter computeScatter(Ref& ref) { return computeHoldTimeScatter(tradesOf(ref), moneyMode(ref)); }

}  // namespace

const Provider<std::set<std::string>> timeAnalysisColumnsProvider(
    "timeAnalysisColumnsProvider", [](Ref& ref) { return ref.watch(availableSemanticTypesProvider); });

const Provider<TzConverter> tzConverterProvider("tzConverterProvider", [](Ref& ref) -> TzConverter {
  const TimeAnalysisTzMode mode = ref.watch(timeAnalysisTzModeProvider);
  const std::string& custom = ref.watch(timeAnalysisCustomTzProvider);
  const auto* display = ref.watch(userTimezoneProvider);
  try {
    return timeAnalysisTzConverter(mode, custom, display);
  } catch (const std::exception& e) {
    debugLog("TimeAnalysis", std::string(e.what()) + ", reading times in UTC");
    return timeAnalysisTzConverter(TimeAnalysisTzMode::utc, custom, display);
  }
});

const Provider<std::vector<HourMetrics>> timeAnalysisProvider("timeAnalysisProvider", computeHourly);
const Provider<std::vector<HeatmapCell>> heatmapProvider("heatmapProvider", computeHeatmapCells);
const Provider<std::vector<DayOfWeekMetrics>> dayOfWeekProvider("dayOfWeekProvider", computeWeekdays);
const Provider<std::vector<SessionMetrics>> sessionPerformanceProvider("sessionPerformanceProvider", computeSessions);
const Provider<std::vector<TradeSequenceMetrics>> tradeSequenceProvider("tradeSequenceProvider", computeSequence);
const Provider<std::vector<HoldTimeSlotMetrics>> holdTimeBySlotProvider("holdTimeBySlotProvider", computeHoldSlots);
const Provider<HoldTimeScatter> holdTimeScatterProvider("holdTimeScatterProvider", computeScatter);

}  // namespace vp::state
