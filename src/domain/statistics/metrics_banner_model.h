#pragma once
// What a metrics banner shows, derived from the chip list of the metric catalogue: the
// value of each metric, the rows of each breakdown, the pinned slots and the copy text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "domain/statistics/metric_chip_data.h"

namespace vp {

// A list of chips that never changes once made, shared by whoever holds it: with a group per
// trade of a large list it is tens of megabytes, and the banner's figures and its model hold
// the one list rather than a copy each.
class ChipList {
 public:
  using value_type = MetricChipData;
  using const_iterator = std::vector<MetricChipData>::const_iterator;
  using iterator = const_iterator;

  ChipList() = default;
  ChipList(std::vector<MetricChipData> chips)  // NOLINT: a list made is a list held
      : _chips(chips.empty() ? nullptr : std::make_shared<const std::vector<MetricChipData>>(std::move(chips))) {}

  const std::vector<MetricChipData>& items() const { return _chips ? *_chips : none(); }
  size_t size() const { return items().size(); }
  bool empty() const { return items().empty(); }
  const MetricChipData& operator[](size_t i) const { return items()[i]; }
  const MetricChipData& front() const { return items().front(); }
  const MetricChipData& back() const { return items().back(); }
  const_iterator begin() const { return items().begin(); }
  const_iterator end() const { return items().end(); }
  // The same chips (not necessarily the same list).
  bool operator==(const ChipList& o) const { return _chips == o._chips || items() == o.items(); }
  // The very same list.
  bool sameAs(const ChipList& o) const { return _chips == o._chips; }

 private:
  static const std::vector<MetricChipData>& none();
  std::shared_ptr<const std::vector<MetricChipData>> _chips;
};

// One metric's breakdown rows: a view into the chip list of the model that holds it (every
// `stride`th chip from `first`, or the places listed), not copies of the chips.
class ChipRows {
 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = MetricChipData;
    using difference_type = std::ptrdiff_t;
    using pointer = const MetricChipData*;
    using reference = const MetricChipData&;
    const_iterator() = default;
    const_iterator(const ChipRows* rows, size_t at) : _rows(rows), _at(at) {}
    reference operator*() const { return (*_rows)[_at]; }
    pointer operator->() const { return &(*_rows)[_at]; }
    const_iterator& operator++() {
      ++_at;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++_at;
      return was;
    }
    bool operator==(const const_iterator& o) const { return _at == o._at && _rows == o._rows; }

   private:
    const ChipRows* _rows = nullptr;
    size_t _at = 0;
  };
  using value_type = MetricChipData;
  using iterator = const_iterator;

  ChipRows() = default;
  ChipRows(const std::vector<MetricChipData>& list, size_t first, size_t count, size_t stride)
      : _base(list.data()), _first(first), _count(count), _stride(stride) {}
  ChipRows(const std::vector<MetricChipData>& list, std::vector<uint32_t> places)
      : _base(list.data()), _count(places.size()), _places(std::move(places)) {}

  size_t size() const { return _count; }
  bool empty() const { return _count == 0; }
  const MetricChipData& operator[](size_t i) const {
    return _base[_places.empty() ? _first + i * _stride : _places[i]];
  }
  const MetricChipData& front() const { return (*this)[0]; }
  const MetricChipData& back() const { return (*this)[_count - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, _count}; }
  // The same chips in the same order, wherever they are held.
  bool operator==(const ChipRows& o) const;

 private:
  const MetricChipData* _base = nullptr;
  size_t _first = 0, _count = 0, _stride = 1;
  std::vector<uint32_t> _places;  // when the rows do not lie at even steps
};

struct PinnedSlot {
  MetricId metric = MetricId::tradesCount;
  std::optional<MetricChipData> chip;  // none: the metric has no value chip
  bool operator==(const PinnedSlot&) const = default;
};

struct MetricsBannerModel {
  ChipList chips;  // after the mixed-currency rule
  // By metric: its value chip (the last kind-1 chip of the metric).
  std::array<std::optional<MetricChipData>, kMetricIdCount> single;
  // By metric: its breakdown rows in list order; empty unless there are two or more. Views
  // into `chips`: they are made anew whenever `chips` is replaced.
  std::array<ChipRows, kMetricIdCount> breakdown;
  std::vector<PinnedSlot> pinnedSlots;

  const MetricChipData* singleOf(MetricId id) const {
    const auto& c = single[static_cast<int>(id)];
    return c ? &*c : nullptr;
  }
  const ChipRows& breakdownOf(MetricId id) const { return breakdown[static_cast<int>(id)]; }
};

// With mixed currencies the money chips give way to one amber "PnL" chip at the end.
// Without, the model holds `chips` itself.
MetricsBannerModel buildMetricsBannerModel(ChipList chips, bool mixedCurrency, const std::vector<MetricId>& pins);
MetricsBannerModel buildMetricsBannerModel(std::vector<MetricChipData> chips, bool mixedCurrency,
                                           const std::vector<MetricId>& pins);
// The breakdown rows, value chips and pinned slots of `model`, whose chips are in (as
// buildMetricsBannerModel makes them, the currency rule already applied).
void fillMetricsBannerModel(MetricsBannerModel& model, const std::vector<MetricId>& pins);

// Expanded: every value chip in list order; collapsed: the pinned chips in pin order.
std::vector<MetricChipData> metricsCopyList(const MetricsBannerModel& model, bool expanded);
// "Label: value" lines joined by line feeds, none after the last.
std::string metricsCopyText(const std::vector<MetricChipData>& chips);

}  // namespace vp
