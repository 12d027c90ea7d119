#pragma once
// The Time Analysis tab's state: the semantic columns the template carries, the two bucket
// sizes, the heatmap's values switch, the converter into the analysis zone, and one
// computed list per view (plain providers, so a mentor's scope can declare them again over
// a mentee's trades). Nothing is stored; every start is back at the defaults.
#include <set>
#include <string>
#include <vector>

#include "domain/statistics/time_analysis.h"
#include "state/container/provider_container.h"
#include "state/providers/worker_figures.h"

namespace vp::state {

inline constexpr int kDefaultBucketMinutes = 60;

inline const NotifierProvider<ValueNotifier<int>> hourlyBucketMinutesProvider(
    "hourlyBucketMinutesProvider", [](Ref&) { return std::make_shared<ValueNotifier<int>>(kDefaultBucketMinutes); });
inline const NotifierProvider<ValueNotifier<int>> heatmapBucketMinutesProvider(
    "heatmapBucketMinutesProvider", [](Ref&) { return std::make_shared<ValueNotifier<int>>(kDefaultBucketMinutes); });
inline const NotifierProvider<ValueNotifier<bool>> heatmapShowValuesProvider(
    "heatmapShowValuesProvider", [](Ref&) { return std::make_shared<ValueNotifier<bool>>(false); });

// The semantic types of every column of the current template (empty while they load).
extern const Provider<std::set<std::string>> timeAnalysisColumnsProvider;
// Trade instants into the analysis zone. An unknown custom zone reads as UTC.
extern const Provider<TzConverter> tzConverterProvider;

// A list of more trades than this has each view's figures worked out on a worker (tens of
// milliseconds a view at 200,000 trades): loading
// meanwhile, holding those of the list before; the latest list's figures win and a failure
// keeps what was held. The providers below give the figures as they are now (none before
// the first arrive); a view waits for its work to have landed before it is made.
extern const Provider<size_t> timeAnalysisInlineTradesProvider;
extern const NotifierProvider<WorkerFigures<std::vector<HourMetrics>>> timeAnalysisWorkProvider;
extern const NotifierProvider<WorkerFigures<std::vector<HeatmapCell>>> heatmapWorkProvider;
extern const NotifierProvider<WorkerFigures<std::vector<DayOfWeekMetrics>>> dayOfWeekWorkProvider;
extern const NotifierProvider<WorkerFigures<std::vector<TradeSequenceMetrics>>> tradeSequenceWorkProvider;
extern const NotifierProvider<WorkerFigures<std::vector<SessionMetrics>>> sessionPerformanceWorkProvider;
extern const NotifierProvider<WorkerFigures<std::vector<HoldTimeSlotMetrics>>> holdTimeBySlotWorkProvider;
extern const NotifierProvider<WorkerFigures<HoldTimeScatter>> holdTimeScatterWorkProvider;

extern const Provider<std::vector<HourMetrics>> timeAnalysisProvider;
extern const Provider<std::vector<HeatmapCell>> heatmapProvider;
extern const Provider<std::vector<DayOfWeekMetrics>> dayOfWeekProvider;
extern const Provider<std::vector<SessionMetrics>> sessionPerformanceProvider;
extern const Provider<std::vector<TradeSequenceMetrics>> tradeSequenceProvider;
extern const Provider<std::vector<HoldTimeSlotMetrics>> holdTimeBySlotProvider;
extern const Provider<HoldTimeScatter> holdTimeScatterProvider;

}  // namespace vp::state
