#pragma once
// One trade's row of the painted grid: the left strip (row number, merge slot, source,
// screenshots, comments), the frozen cells, the divider and the scrolling cells, 24 px
// high. Painting and hit testing are pure functions of what the body hands them.
#include <QColor>
#include <QFont>
#include <QRect>
#include <QStaticText>
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/trades.h"
#include "presentation/screens/trades/widgets/trade_cell.h"
#include "presentation/screens/trades/widgets/trades_grid_model.h"

namespace vp::grid {

enum class MergeSlot { none, anchor, checkbox, mergedChild };

struct MergeCheck {
  bool blocked = false;
  QString tooltip;  // empty when not blocked
};
// A row may join the anchor unless its non-empty ticker (or direction) differs from the
// anchor's; `rowDirection` and `anchorDirection` are lower-cased already.
MergeCheck mergeCheckFor(const std::optional<std::string>& rowTicker, const std::optional<std::string>& rowDirection,
                         const std::optional<std::string>& anchorTicker,
                         const std::optional<std::string>& anchorDirection);

struct RowIndicators {
  int64_t imageCount = 0;
  int64_t commentCount = 0;
  bool unreadComments = false;
  bool mergeAnchor = false;  // a user-organised trade with merged children
  bool operator==(const RowIndicators&) const = default;
};

// A cell ready to paint: its display with the texts laid out for its width, or the raw
// text when building the display failed; nothing at all for an inapplicable cell.
struct PreparedCell {
  bool applicable = true;
  bool fallback = false;  // the raw text of a cell whose display could not be built
  CellDisplay display;
  QStaticText text;
  std::vector<QStaticText> chipTexts;
};
// Builds the cell's display (logging and falling back to the raw text when that fails).
PreparedCell prepareCell(const db::Trade& trade, const db::TemplateColumn& column, int width,
                         const TradeCellContext& context);

struct RowPaintInput {
  const db::Trade* trade = nullptr;
  int index = 0;  // in the shown list
  int top = 0;
  int width = 0;  // of the body
  bool active = false;
  bool hovered = false;
  bool mergedChild = false;
  MergeSlot slot = MergeSlot::none;
  bool chosen = false;  // merge mode: in the chosen set
  MergeCheck check;
  RowIndicators indicators;
  std::optional<std::string> focusedColumnId;  // the focused cell of this row
  bool editing = false;                        // the focused cell is the edited one
  int hOffset = 0;
  const TradeCellContext* context = nullptr;  // not owned; required
  // The prepared cells by column index, filled in as cells are painted; kept by the
  // caller between paints. Null: prepared for this paint only.
  std::vector<std::optional<PreparedCell>>* cells = nullptr;
};

// A shown column's raw text of the trade, cut to its cell and laid out in its font.
QStaticText layoutCellText(const db::Trade& trade, const db::TemplateColumn& column, int width);

int stripWidthFor(MergeSlot slot);

// Where a pointer position lands in a row (x from the body's left edge).
enum class RowPart { rowNumber, mergeSlot, source, image, comment, cell, none };
struct RowHit {
  RowPart part = RowPart::none;
  int column = -1;  // for cells: the index into the shown columns
};
RowHit hitTestRow(const GridColumns& columns, MergeSlot slot, int x, int hOffset, int bodyWidth);

// The painting fonts, made once.
struct GridFonts {
  QFont rowNumber;  // 10 px, tabular figures
  QFont cell;       // 12 px Geist
  QFont cellTabular;
  static const GridFonts& get();
};
// A cell content font: Geist, or "Geist Tabular" for numbers, dates and times.
const QFont& cellContentFont(int pixelSize, bool tabular, bool italic);

void paintTradeRow(QPainter& painter, const GridColumns& columns, const RowPaintInput& row);

// A cell's value as the raw fallback shows it: the stored value's text form, empty for none.
QString rawCellText(const db::Trade& trade, const std::string& columnId);

}  // namespace vp::grid
