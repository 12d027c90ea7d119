#pragma once
// The display choices of the analytics screens, one holder each, for the run only: every
// family of statistic screens keeps its own R-or-money mode, and the time analysis its
// zone. A mentor's nested scope replaces them with fresh ones of the same defaults.
#include <memory>
#include <string>

#include "domain/statistics/metric_mode.h"
#include "domain/statistics/time_analysis.h"
#include "state/container/provider_container.h"

namespace vp::state {

namespace detail {
inline std::shared_ptr<ValueNotifier<MetricMode>> rMode() { return std::make_shared<ValueNotifier<MetricMode>>(MetricMode::r); }
}  // namespace detail

inline const NotifierProvider<ValueNotifier<MetricMode>> dashboardMetricModeProvider(
    "dashboardMetricModeProvider", [](Ref&) { return detail::rMode(); });
inline const NotifierProvider<ValueNotifier<MetricMode>> equityMetricModeProvider(
    "equityMetricModeProvider", [](Ref&) { return detail::rMode(); });
inline const NotifierProvider<ValueNotifier<MetricMode>> distributionMetricModeProvider(
    "distributionMetricModeProvider", [](Ref&) { return detail::rMode(); });
inline const NotifierProvider<ValueNotifier<MetricMode>> compareMetricModeProvider(
    "compareMetricModeProvider", [](Ref&) { return detail::rMode(); });
inline const NotifierProvider<ValueNotifier<MetricMode>> timeAnalysisMetricModeProvider(
    "timeAnalysisMetricModeProvider", [](Ref&) { return detail::rMode(); });
inline const NotifierProvider<ValueNotifier<MetricMode>> calendarMetricModeProvider(
    "calendarMetricModeProvider", [](Ref&) { return detail::rMode(); });
inline const NotifierProvider<ValueNotifier<MetricMode>> mentoringMetricModeProvider(
    "mentoringMetricModeProvider", [](Ref&) { return detail::rMode(); });

inline const NotifierProvider<ValueNotifier<TimeAnalysisTzMode>> timeAnalysisTzModeProvider(
    "timeAnalysisTzModeProvider",
    [](Ref&) { return std::make_shared<ValueNotifier<TimeAnalysisTzMode>>(TimeAnalysisTzMode::local); });
inline constexpr const char* kDefaultTimeAnalysisCustomZone = "America/New_York";
inline const NotifierProvider<ValueNotifier<std::string>> timeAnalysisCustomTzProvider(
    "timeAnalysisCustomTzProvider",
    [](Ref&) { return std::make_shared<ValueNotifier<std::string>>(kDefaultTimeAnalysisCustomZone); });

}  // namespace vp::state
