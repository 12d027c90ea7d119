#include "state/providers/time_analysis_provider.h"

#include "domain/utils/log.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/trades_table_columns.h"

namespace vp::state {

namespace {

bool moneyMode(Ref& ref) { return ref.watch(timeAnalysisMetricModeProvider) == MetricMode::pnl; }

bool inlineFigures(Ref& ref, const TradeStatsListPtr& trades) {
  return trades->size() <= ref.watch(timeAnalysisInlineTradesProvider);
}

// The list is never changed once handed out (a later change makes a copy), and the
// converter only reads the zone database, so the worker reads both as they are.
std::shared_ptr<WorkerFigures<std::vector<HourMetrics>>> workHourly(Ref& ref) {
  TradeStatsListPtr trades = ref.watch(domainTradeStatsProvider);
  const int bucket = ref.watch(hourlyBucketMinutesProvider);
  TzConverter zoned = ref.watch(tzConverterProvider);
  const bool now = inlineFigures(ref, trades);
  return workOutFigures<std::vector<HourMetrics>>(
      ref, now, [trades, bucket, zoned] { return computeTimeAnalysis(*trades, bucket, zoned); });
}
std::shared_ptr<WorkerFigures<std::vector<HeatmapCell>>> workHeatmap(Ref& ref) {
  TradeStatsListPtr trades = ref.watch(domainTradeStatsProvider);
  const int bucket = ref.watch(heatmapBucketMinutesProvider);
  TzConverter zoned = ref.watch(tzConverterProvider);
  const bool now = inlineFigures(ref, trades);
  return workOutFigures<std::vector<HeatmapCell>>(
      ref, now, [trades, bucket, zoned] { return computeHeatmap(*trades, zoned, bucket); });
}
std::shared_ptr<WorkerFigures<std::vector<DayOfWeekMetrics>>> workWeekdays(Ref& ref) {
  TradeStatsListPtr trades = ref.watch(domainTradeStatsProvider);
  TzConverter zoned = ref.watch(tzConverterProvider);
  const bool now = inlineFigures(ref, trades);
  return workOutFigures<std::vector<DayOfWeekMetrics>>(ref, now,
                                                       [trades, zoned] { return computeDayOfWeek(*trades, zoned); });
}
std::shared_ptr<WorkerFigures<std::vector<TradeSequenceMetrics>>> workSequence(Ref& ref) {
  TradeStatsListPtr trades = ref.watch(domainTradeStatsProvider);
  TzConverter zoned = ref.watch(tzConverterProvider);
  const bool now = inlineFigures(ref, trades);
  return workOutFigures<std::vector<TradeSequenceMetrics>>(
      ref, now, [trades, zoned] { return computeTradeSequence(*trades, zoned); });
}

std::shared_ptr<WorkerFigures<std::vector<SessionMetrics>>> workSessions(Ref& ref) {
  TradeStatsListPtr trades = ref.watch(domainTradeStatsProvider);
  const bool now = inlineFigures(ref, trades);
  return workOutFigures<std::vector<SessionMetrics>>(ref, now,
                                                     [trades] { return computeSessionPerformance(*trades); });
}
std::shared_ptr<WorkerFigures<std::vector<HoldTimeSlotMetrics>>> workHoldSlots(Ref& ref) {
  TradeStatsListPtr trades = ref.watch(domainTradeStatsProvider);
  TzConverter zoned = ref.watch(tzConverterProvider);
  const bool money = moneyMode(ref);
  const bool now = inlineFigures(ref, trades);
  return workOutFigures<std::vector<HoldTimeSlotMetrics>>(
      ref, now, [trades, zoned, money] { return computeHoldTimeBySlot(*trades, zoned, money); }, money);
}
std::shared_ptr<WorkerFigures<HoldTimeScatter>> workScatter(Ref& ref) {
  TradeStatsListPtr trades = ref.watch(domainTradeStatsProvider);
  const bool money = moneyMode(ref);
  const bool now = inlineFigures(ref, trades);
  return workOutFigures<HoldTimeScatter>(
      ref, now, [trades, money] { return computeHoldTimeScatter(*trades, money); }, money);
}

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

// A few thousand trades give these figures in about a millisecond.
const Provider<size_t> timeAnalysisInlineTradesProvider("timeAnalysisInlineTradesProvider",
                                                        [](Ref&) { return size_t(5000); });

const NotifierProvider<WorkerFigures<std::vector<HourMetrics>>> timeAnalysisWorkProvider("timeAnalysisWorkProvider",
                                                                                         workHourly);
const NotifierProvider<WorkerFigures<std::vector<HeatmapCell>>> heatmapWorkProvider("heatmapWorkProvider",
                                                                                     workHeatmap);
const NotifierProvider<WorkerFigures<std::vector<DayOfWeekMetrics>>> dayOfWeekWorkProvider("dayOfWeekWorkProvider",
                                                                                           workWeekdays);
const NotifierProvider<WorkerFigures<std::vector<TradeSequenceMetrics>>> tradeSequenceWorkProvider(
    "tradeSequenceWorkProvider", workSequence);

const Provider<std::vector<HourMetrics>> timeAnalysisProvider(
    "timeAnalysisProvider", [](Ref& ref) { return figuresNow(ref.watch(timeAnalysisWorkProvider)); });
const Provider<std::vector<HeatmapCell>> heatmapProvider(
    "heatmapProvider", [](Ref& ref) { return figuresNow(ref.watch(heatmapWorkProvider)); });
const Provider<std::vector<DayOfWeekMetrics>> dayOfWeekProvider(
    "dayOfWeekProvider", [](Ref& ref) { return figuresNow(ref.watch(dayOfWeekWorkProvider)); });
const NotifierProvider<WorkerFigures<std::vector<SessionMetrics>>> sessionPerformanceWorkProvider(
    "sessionPerformanceWorkProvider", workSessions);
const NotifierProvider<WorkerFigures<std::vector<HoldTimeSlotMetrics>>> holdTimeBySlotWorkProvider(
    "holdTimeBySlotWorkProvider", workHoldSlots);
const NotifierProvider<WorkerFigures<HoldTimeScatter>> holdTimeScatterWorkProvider("holdTimeScatterWorkProvider",
                                                                                   workScatter);

const Provider<std::vector<SessionMetrics>> sessionPerformanceProvider(
    "sessionPerformanceProvider", [](Ref& ref) { return figuresNow(ref.watch(sessionPerformanceWorkProvider)); });
const Provider<std::vector<TradeSequenceMetrics>> tradeSequenceProvider(
    "tradeSequenceProvider", [](Ref& ref) { return figuresNow(ref.watch(tradeSequenceWorkProvider)); });
const Provider<std::vector<HoldTimeSlotMetrics>> holdTimeBySlotProvider(
    "holdTimeBySlotProvider", [](Ref& ref) { return figuresNow(ref.watch(holdTimeBySlotWorkProvider)); });
const Provider<HoldTimeScatter> holdTimeScatterProvider(
    "holdTimeScatterProvider", [](Ref& ref) { return figuresNow(ref.watch(holdTimeScatterWorkProvider)); });

}  // namespace vp::state
