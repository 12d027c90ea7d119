/*
 * Works out the x position of each grid column in its own area, frozen or scrolling, and keeps the
 * shared horizontal offset within 0 and its maximum, signalling only real changes.
 */
#include "presentation/screens/trades/widgets/trades_grid_model.h"

#include <algorithm>
#include <cmath>

namespace vp::grid {

GridColumns layoutColumns(state::ColumnList columns, int frozen, const state::ColumnWidthMap& overrides) {
  GridColumns g;
  g.columns = std::move(columns);
  const int n = static_cast<int>(g.columns.size());
  g.frozenCount = std::clamp(frozen, 0, n);
  g.widths.reserve(n);
  g.left.reserve(n);
  int frozenX = 0, scrollX = 0;
  for (int i = 0; i < n; ++i) {
    const auto& c = g.columns[i];
    auto it = overrides.find(c.id);
    const int w = std::max(0, it != overrides.end() ? static_cast<int>(std::lround(it->second)) : static_cast<int>(c.width));
    g.widths.push_back(w);
    // Each area counts from its own zero: widths 100, 80 and 60 with one frozen give left 0, 0,
    // 80, frozenWidth 100 and scrollingWidth 140.
    if (i < g.frozenCount) {
      g.left.push_back(frozenX);
      frozenX += w;
    } else {
      g.left.push_back(scrollX);
      scrollX += w;
    }
  }
  g.frozenWidth = frozenX;
  g.scrollingWidth = scrollX;
  return g;
}

void HorizontalGroup::setOffset(int offset) {
  offset = std::clamp(offset, 0, _maximum);
  if (offset == _offset) return;
  _offset = offset;
  emit offsetChanged(_offset);
}

void HorizontalGroup::setMaximum(int maximum) {
  _maximum = std::max(0, maximum);
  // Shrinking the maximum from 300 to 200 pulls an offset of 250 back to 200 and signals it.
  if (_offset > _maximum) {
    _offset = _maximum;
    emit offsetChanged(_offset);
  }
}

}  // namespace vp::grid
