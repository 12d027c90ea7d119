#pragma once
// One answer of a research entry: how it looks by the column's data type (prepared once,
// then painted by the table) and which in-cell editor changes it, with the stored form
// of what the editor gives back.
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QStaticText>
#include <QHash>
#include <QString>

#include <functional>
#include <unordered_map>
#include <optional>
#include <utility>
#include <vector>

#include "domain/utils/date_time_formatter.h"
#include "domain/utils/json.h"
#include "presentation/screens/research/table/research_table_model.h"

class QPainter;
class QWidget;

namespace vp::state {
class ProviderContainer;
}

namespace vp::research {

struct CellDisplay {
  enum class Kind { dash, text, number, time, boolTrue, boolFalse, boolNone, chip, chips, blank };
  Kind kind = Kind::dash;
  QString text;
  std::vector<std::pair<QString, QColor>> chips;
};

// `value` null when the entry holds nothing under the column.
CellDisplay prepareCellDisplay(const Json* value, const PreparedColumn& column, const DateTimeFormatter& formatter);

struct CellFonts {
  QFont text;     // 12 px
  QFont number;   // 11 px
  QFont time;     // 11 px, tabular
  QFont chip;     // 10 px
};
CellFonts researchCellFonts();

// The display's texts cut to a cell of `cellWidth` and laid out in their fonts, once: the
// table paints a cell from this on every frame without shaping its text again.
struct CellLayout {
  double cellWidth = -1;
  QStaticText text;                    // text, number, time, dash
  std::vector<QStaticText> chipTexts;  // one per chip
  std::vector<double> chipWidths;      // each chip's box
  double chipsWidth = 0;               // the chips' row, gaps included
};
// Laid-out texts by font, room and text. Answers repeat (options, numbers, days), so a
// text laid out for one cell serves every other cell showing it; QStaticText is shared.
class CellTextCache {
 public:
  // `fontSlot` names the font (any number unique per font); `room` < 0: not cut.
  QStaticText fitted(const QString& text, const QFont& font, int fontSlot, int room);
  void clear() { _texts.clear(); }

 private:
  struct Key {
    int fontSlot;
    int room;
    QString text;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const noexcept {
      return qHash(k.text) ^ (static_cast<size_t>(k.fontSlot) << 20) ^ static_cast<size_t>(k.room);
    }
  };
  std::unordered_map<Key, QStaticText, KeyHash> _texts;
};

// With a cache, texts already laid out in it are taken from there.
CellLayout layoutCellDisplay(const CellDisplay& display, const CellFonts& fonts, double cellWidth,
                             CellTextCache* cache = nullptr);

// Paints the display inside `cell` (padding included); `selected` adds the accent border.
void paintCellDisplay(QPainter& painter, const QRectF& cell, const CellDisplay& display, const CellFonts& fonts,
                      bool selected);
// The same from a layout made for the cell's width.
void paintCellDisplay(QPainter& painter, const QRectF& cell, const CellDisplay& display, const CellLayout& layout,
                      const CellFonts& fonts, bool selected);

struct ResearchCellActions {
  std::function<void(std::optional<Json>)> commit;
  std::function<void()> cancel;
  std::function<void()> editOptions;  // dropdown and multi-select columns only
};

// The editor of the column's data type, opened on `value` (null: none).
QWidget* buildResearchCellEditor(state::ProviderContainer& container, const Json* value, const PreparedColumn& column,
                                 ResearchCellActions actions, QWidget* parent);

}  // namespace vp::research
