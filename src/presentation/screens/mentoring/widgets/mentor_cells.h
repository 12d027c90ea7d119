#pragma once
// The body cells of the mentor's read-only table of a mentee's trades, as data: what one
// value shows for a column (text, colour, sign, chips, icon). Pure functions of the value
// as pulled, the column map and the user's date and time settings, so every view of a
// mentee's trades paints the same thing; painting reads only what they return.
#include <QColor>
#include <QRectF>
#include <QString>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "domain/utils/date_time_formatter.h"
#include "domain/utils/json.h"

class QFont;
class QPainter;
class QTextLayout;

namespace vp {

namespace mentor_cell_colors {
inline const QColor value{0xD4, 0xD4, 0xD4};
inline const QColor secondary{0x9E, 0x9E, 0xA3};
inline const QColor positive{0x4D, 0x9C, 0x76};
inline const QColor negative{0xF0, 0x66, 0x66};
}  // namespace mentor_cell_colors

struct MentorCellChip {
  QString text;
  QColor color;
  bool operator==(const MentorCellChip&) const = default;
};

struct MentorCell {
  enum class Kind { empty, text, notes, check, cancel, chip, chips };
  Kind kind = Kind::empty;
  QString text;  // text and notes
  QColor color = mentor_cell_colors::value;  // text or icon
  bool italic = false;
  bool tabular = false;  // numbers, dates and times
  std::vector<MentorCellChip> chips;  // one for a dropdown, in list order for a multi-select
  bool operator==(const MentorCell&) const = default;
};

// Long texts keep this many UTF-16 units, then "...".
inline constexpr int kMentorLongTextLimit = 30;

// `_buildCell`: `value` null (or JSON null) when the trade holds nothing under the column;
// `dataType` the column's `data_type` ("text" when missing).
MentorCell buildMentorCell(const Json* value, std::string_view dataType, const Json& column,
                           const DateTimeFormatter& formatter);
// The column's data type as the cell reads it.
std::string mentorCellDataType(const Json& column);

MentorCell buildMentorNumber(const Json& value, const Json& column);
// Two decimals at most, "+" above 0 and "-" below, 0 unsigned: 0.004 gives "+0".
std::string mentorNetR2(double value);

// The option's chip colour: a stored "#RRGGBB" for the exact text, else the known words
// (case and blanks ignored), else the palette by position in `dropdown_options`, else by
// a hash of the text that is the same on every run.
QColor resolveMentorChipColor(const std::string& option, const Json& column);
// A multi-select value's options: a list's items, the JSON text of a list, or a plain
// text split at ","; JSON of anything else and other values give none.
std::vector<std::string> parseMentorMultiselect(const Json* value);

// Cell texts shaped once and drawn again from their glyphs, so a repaint, or a scroll over
// values already shown, does not shape them again. An entry is keyed by the text itself
// and its face, never by row or column, so a changed value can't show an old text; the
// colour is the painter's at each draw, and the cut to a width is redone when the width
// differs. Least recently used entries go beyond a budget of UTF-16 units.
class MentorCellTextCache {
 public:
  // About 6 MB of laid-out text at most.
  static constexpr int kDefaultBudget = 128 * 1024;
  explicit MentorCellTextCache(int budget = kDefaultBudget);
  ~MentorCellTextCache();
  MentorCellTextCache(const MentorCellTextCache&) = delete;
  MentorCellTextCache& operator=(const MentorCellTextCache&) = delete;

  // `text` laid out on one line in `font` (`face` tells the fonts apart in the key) and the
  // painter's `direction`, whole when its advance fits `room` (infinite: never cut), else
  // cut with "..." to `room`; `advance` is that of what is drawn. Null for a text left to
  // the painter: one with line breaks or tabs, or one longer than the whole budget.
  const QTextLayout* laidOut(int face, const QFont& font, Qt::LayoutDirection direction, const QString& text,
                             double room, double& advance);
  int count() const;  // entries held (tests)

 private:
  struct Store;
  std::unique_ptr<Store> _store;
};

// Paints the cell's content into `box` (padding already taken off), left-aligned and
// vertically centred; `texts`, when given, holds its shaped texts between paints.
void paintMentorCell(QPainter& painter, const QRectF& box, const MentorCell& cell,
                     MentorCellTextCache* texts = nullptr);

}  // namespace vp
