#include "domain/statistics/metrics_banner_model.h"

#include <algorithm>

namespace vp {

MetricsBannerModel buildMetricsBannerModel(std::vector<MetricChipData> chips, bool mixedCurrency,
                                           const std::vector<MetricId>& pins) {
  MetricsBannerModel m;
  if (mixedCurrency) {
    std::erase_if(chips, [](const MetricChipData& c) {
      return c.id == MetricId::pnlNet || c.id == MetricId::feeDrag || c.id == MetricId::feePerRisk;
    });
    chips.push_back({MetricId::pnlNet, "PnL", "Select one currency", metric_colors::amber, 1});
  }
  m.chips = std::move(chips);
  for (const auto& c : m.chips) {
    const int i = static_cast<int>(c.id);
    if (c.kind == 1)
      m.single[i] = c;
    else if (c.kind == 2)
      m.breakdown[i].push_back(c);
  }
  // A breakdown of one row tells nothing: it counts as missing.
  for (auto& rows : m.breakdown)
    if (rows.size() < 2) rows.clear();
  m.pinnedSlots.reserve(pins.size());
  for (MetricId id : pins) m.pinnedSlots.push_back({id, m.single[static_cast<int>(id)]});
  return m;
}

std::vector<MetricChipData> metricsCopyList(const MetricsBannerModel& model, bool expanded) {
  std::vector<MetricChipData> out;
  if (expanded) {
    for (const auto& c : model.chips)
      if (c.kind == 1) out.push_back(c);
  } else {
    for (const auto& slot : model.pinnedSlots)
      if (slot.chip) out.push_back(*slot.chip);
  }
  return out;
}

std::string metricsCopyText(const std::vector<MetricChipData>& chips) {
  std::string text;
  for (size_t i = 0; i < chips.size(); ++i) {
    if (i) text += '\n';
    text += chips[i].label + ": " + chips[i].value;
  }
  return text;
}

}  // namespace vp
