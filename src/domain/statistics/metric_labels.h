#pragma once
// How the metrics banners name each metric and where the expanded panel shows it.
#include <string>
#include <string_view>
#include <vector>

#include "domain/statistics/metric_chip_data.h"

namespace vp {

enum class MetricPanelPlace { core, psychology, tradeManagement, systemQuality, finance, breakdownBlock, nowhere };

struct MetricLabelRow {
  MetricId id;
  std::string_view fullLabel;   // metric rows and breakdown titles
  std::string_view shortLabel;  // a pinned metric without a chip; empty: the identifier
  MetricPanelPlace place;
};

// One row per metric, in catalogue order.
const std::vector<MetricLabelRow>& metricLabelTable();
std::string metricFullLabel(MetricId id);
std::string metricShortLabel(MetricId id);

// The metrics of one category column of the expanded panel, in catalogue order; the
// by-category group and `realR` are never listed.
std::vector<MetricId> metricIdsFor(MetricCategory category);

// The breakdown blocks of the expanded panel, in the order they flow.
const std::vector<MetricId>& metricBreakdownBlocks();

}  // namespace vp
