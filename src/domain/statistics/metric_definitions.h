#pragma once
// The metric catalogue: summary and breakdown as banner chips, whether a sheet's
// semantic types allow a metric, and the short names of semantic types.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "domain/statistics/group_metrics.h"
#include "domain/statistics/metric_chip_data.h"
#include "domain/statistics/summary_metrics.h"
#include "domain/utils/shared_text.h"

namespace vp {

// `asset` is the currency of the "Net PnL" chip (none: no currency sign).
std::vector<MetricChipData> buildAvailableMetrics(const SummaryMetrics& summary,
                                                  const DetailedBreakdown& breakdown,
                                                  const std::optional<std::string>& asset = std::nullopt);

// One way to feed a metric: semantic types that must all be among a sheet's columns.
using RequirementOption = std::vector<std::string>;
// A metric's options in the order the add menu offers them; a metric that needs no
// column has one empty option.
const std::vector<RequirementOption>& metricRequirementOptions(MetricId id);

// "Add: Session + Result + Net R": the add-menu text of one option.
std::string requirementOptionMenuText(const RequirementOption& option);

// True when every type of at least one of the metric's options is in the set.
bool isMetricComputable(MetricId id, const std::set<std::string>& semanticTypes);

// "Net R" for NET_RISK_RESULT, ...; unknown codes come back unchanged.
std::string semanticTypeDisplayName(const std::string& code);

}  // namespace vp
