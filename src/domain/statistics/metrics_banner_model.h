#pragma once
// What a metrics banner shows, derived from the chip list of the metric catalogue: the
// value of each metric, the rows of each breakdown, the pinned slots and the copy text.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "domain/statistics/metric_chip_data.h"

namespace vp {

struct PinnedSlot {
  MetricId metric = MetricId::tradesCount;
  std::optional<MetricChipData> chip;  // none: the metric has no value chip
  bool operator==(const PinnedSlot&) const = default;
};

struct MetricsBannerModel {
  std::vector<MetricChipData> chips;  // after the mixed-currency rule
  // By metric: its value chip (the last kind-1 chip of the metric).
  std::array<std::optional<MetricChipData>, kMetricIdCount> single;
  // By metric: its breakdown rows in list order; empty unless there are two or more.
  std::array<std::vector<MetricChipData>, kMetricIdCount> breakdown;
  std::vector<PinnedSlot> pinnedSlots;

  const MetricChipData* singleOf(MetricId id) const {
    const auto& c = single[static_cast<int>(id)];
    return c ? &*c : nullptr;
  }
  const std::vector<MetricChipData>& breakdownOf(MetricId id) const { return breakdown[static_cast<int>(id)]; }
};

// With mixed currencies the money chips give way to one amber "PnL" chip at the end.
MetricsBannerModel buildMetricsBannerModel(std::vector<MetricChipData> chips, bool mixedCurrency,
                                           const std::vector<MetricId>& pins);

// Expanded: every value chip in list order; collapsed: the pinned chips in pin order.
std::vector<MetricChipData> metricsCopyList(const MetricsBannerModel& model, bool expanded);
// "Label: value" lines joined by line feeds, none after the last.
std::string metricsCopyText(const std::vector<MetricChipData>& chips);

}  // namespace vp
