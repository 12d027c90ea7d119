/*
 * Prepares a flat chip list for the metrics banner: headline chips by metric, per-group chips as
 * rows, and a slot for each pinned metric. The builders first settle the final list, replacing
 * money figures when currencies are mixed, and only then index it, because rows are described by
 * positions in that list. The copy functions read the finished model.
 */
#include "domain/statistics/metrics_banner_model.h"

#include <algorithm>

namespace vp {

const std::vector<MetricChipData>& ChipList::none() {
  static const std::vector<MetricChipData> empty;
  return empty;
}

// Compares the chips reached through the index operator, not the way each side locates them.
bool ChipRows::operator==(const ChipRows& o) const {
  if (_count != o._count) return false;
  for (size_t i = 0; i < _count; ++i)
    if (!((*this)[i] == o[i])) return false;
  return true;
}

// The model's chip list must be set beforehand. Headline entries are overwritten but not cleared,
// so the builders pass a fresh model.
void fillMetricsBannerModel(MetricsBannerModel& m, const std::vector<MetricId>& pins) {
  const std::vector<MetricChipData>& chips = m.chips.items();
  // Where each metric's rows lie: at even steps in every list the catalogue makes (a part's
  // groups one after another, each giving a chip to each of its metrics).
  struct Rows {
    size_t first = 0, count = 0, stride = 1;
    bool even = true;
  };
  std::array<Rows, kMetricIdCount> rows{};
  for (size_t i = 0; i < chips.size(); ++i) {
    const auto& c = chips[i];
    const int id = static_cast<int>(c.id);
    if (c.kind == 1) {
      m.single[id] = c;
    } else if (c.kind == 2) {
      Rows& r = rows[id];
      if (r.count == 0)
        r.first = i;
      else if (r.count == 1)
        r.stride = i - r.first;
      else if (i != r.first + r.count * r.stride)
        r.even = false;
      ++r.count;
    }
  }
  for (int id = 0; id < kMetricIdCount; ++id) {
    const Rows& r = rows[id];
    // A breakdown of one row tells nothing: it counts as missing.
    if (r.count < 2) {
      m.breakdown[id] = {};
    } else if (r.even) {
      m.breakdown[id] = ChipRows(chips, r.first, r.count, r.stride);
    } else {
      std::vector<uint32_t> places;
      places.reserve(r.count);
      for (size_t i = r.first; i < chips.size(); ++i)
        if (chips[i].kind == 2 && static_cast<int>(chips[i].id) == id) places.push_back(static_cast<uint32_t>(i));
      m.breakdown[id] = ChipRows(chips, std::move(places));
    }
  }
  m.pinnedSlots.clear();
  m.pinnedSlots.reserve(pins.size());
  // Slots keep the order of the pins, and a pin without a headline chip still gets its slot.
  for (MetricId id : pins) m.pinnedSlots.push_back({id, m.single[static_cast<int>(id)]});
}

MetricsBannerModel buildMetricsBannerModel(ChipList chips, bool mixedCurrency, const std::vector<MetricId>& pins) {
  if (mixedCurrency) return buildMetricsBannerModel(std::vector<MetricChipData>(chips.begin(), chips.end()), true, pins);
  MetricsBannerModel m;
  m.chips = std::move(chips);
  fillMetricsBannerModel(m, pins);
  return m;
}

MetricsBannerModel buildMetricsBannerModel(std::vector<MetricChipData> chips, bool mixedCurrency,
                                           const std::vector<MetricId>& pins) {
  if (mixedCurrency) {
    // Money chips go, and the notice takes over the pnlNet id as a headline chip, so a pinned Net
    // PnL shows it.
    std::erase_if(chips, [](const MetricChipData& c) {
      return c.id == MetricId::pnlNet || c.id == MetricId::feeDrag || c.id == MetricId::feePerRisk;
    });
    chips.push_back({MetricId::pnlNet, "PnL", "Select one currency", metric_colors::amber, 1});
  }
  MetricsBannerModel m;
  m.chips = ChipList(std::move(chips));
  fillMetricsBannerModel(m, pins);
  return m;
}

// Expanded, it copies the headline chips in list order; collapsed, only the pinned ones that have
// a chip.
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
