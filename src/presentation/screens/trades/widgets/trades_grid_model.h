#pragma once
// What the grid's header and body paint from: the shown columns with their widths and x
// positions, the frozen part, and the shown trades. Rebuilt by the frame when one of them
// changes; painting only reads it.
#include <QObject>

#include <optional>
#include <string>
#include <vector>

#include "state/providers/trades_table_columns.h"
#include "state/providers/trades_table_selection.h"
#include "state/providers/trades_table_view_state.h"

namespace vp::grid {

inline constexpr int kRowHeight = 24;
inline constexpr int kHeaderHeight = 28;
inline constexpr int kRowNumberWidth = 50;
inline constexpr int kMergeSlotWidth = 24;
inline constexpr int kSourceWidth = 24;
inline constexpr int kImageWidth = 28;
inline constexpr int kCommentWidth = 28;
inline constexpr int kStripWidth = kRowNumberWidth + kSourceWidth + kImageWidth + kCommentWidth;  // 130
inline constexpr int kStripWidthWithMergeSlot = kStripWidth + kMergeSlotWidth;                      // 154
inline constexpr int kFrozenDividerWidth = 1;
inline constexpr int kScrollbarHeight = 12;

struct GridColumns {
  state::ColumnList columns;  // shown, in display order
  std::vector<int> widths;    // live override, else stored width
  int frozenCount = 0;        // min(N, columns)
  int frozenWidth = 0;        // the frozen columns' widths
  int scrollingWidth = 0;     // the widths of the columns after the frozen ones
  std::vector<int> left;      // x of each column: frozen from the frozen area's left, others from the scrolling area's
};

// `frozen` is the sheet's count (0..2); overrides win over stored widths.
GridColumns layoutColumns(state::ColumnList columns, int frozen, const state::ColumnWidthMap& overrides);

// The linked horizontal offset of the header, every row and the scrollbar.
class HorizontalGroup : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  int offset() const { return _offset; }
  int maximum() const { return _maximum; }
  // Clamped to 0..maximum.
  void setOffset(int offset);
  void setMaximum(int maximum);

 signals:
  void offsetChanged(int offset);

 private:
  int _offset = 0;
  int _maximum = 0;
};

}  // namespace vp::grid
