/*
 * Turns a research answer into something to paint in a table cell, and builds the editor for
 * changing it. The work is split so that painting stays cheap: prepareCellDisplay picks a kind and
 * its texts, layoutCellDisplay measures and cuts them for a cell width, and paintCellDisplay only
 * draws the result. The steps have to run in that order with the same fonts, and a CellTextCache
 * can share laid-out texts between cells. buildResearchCellEditor stands apart from this path and
 * chooses by the same column data type.
 */
#include "presentation/screens/research/table/research_cell.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "domain/models/research_answer.h"
#include "domain/utils/number_formatters.h"
#include "domain/utils/number_text.h"
#include "domain/utils/time_utils.h"
#include "presentation/screens/trades/widgets/cell_editors/boolean_cell_editor.h"
#include "presentation/screens/trades/widgets/cell_editors/date_time_cell_editor.h"
#include "presentation/screens/trades/widgets/cell_editors/dropdown_cell_editor.h"
#include "presentation/screens/trades/widgets/cell_editors/multiselect_cell_editor.h"
#include "presentation/screens/trades/widgets/cell_editors/text_cell_editor.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/material_icons.h"

namespace vp::research {

namespace {

const QColor kResearchCellText(0xD4, 0xD4, 0xD4);
constexpr double kResearchCellPadding = 6;

bool researchIsEmptyText(const Json& v) { return v.is_string() && v.get_ref<const std::string&>().empty(); }

QString researchQs(const std::string& s) { return QString::fromStdString(s); }

// An empty colour map is passed to the editors as no map at all.
std::optional<std::map<std::string, std::string>> researchColorsOrNone(const PreparedColumn& c) {
  if (c.colors.empty()) return std::nullopt;
  return c.colors;
}

}  // namespace

// Chooses the display kind by data type. A null pointer and a JSON null both count as no answer; a
// type not named here is shown as plain text.
CellDisplay prepareCellDisplay(const Json* value, const PreparedColumn& column, const DateTimeFormatter& formatter) {
  using K = CellDisplay::Kind;
  const std::string& type = column.column.dataType;
  const bool absent = !value || value->is_null();
  if (type == "boolean") {
    if (absent) return {K::boolNone, {}, {}};
    // The check mark needs a boolean or a string that reads as true. Any other present value,
    // including a number or a text that is neither yes nor no, gives boolFalse; boolNone is kept
    // for no answer.
    return {booleanChoiceOf(*value) == std::optional<bool>(true) && (value->is_boolean() || value->is_string())
                ? K::boolTrue
                : K::boolFalse,
            {},
            {}};
  }
  if (type == "number") {
    if (absent) return {K::dash, {}, {}};
    // Text that parses is formatted as a number and other text is shown as it stands. An empty
    // text leaves the cell blank, unlike a missing answer, which shows a dash.
    const std::string text = researchAnswerText(*value);
    if (text.empty()) return {K::blank, {}, {}};
    if (auto n = parseDouble(text)) return {K::number, researchQs(formatNumberSmart(*n)), {}};
    return {K::number, researchQs(text), {}};
  }
  // Has to stay below the boolean and number branches, which treat an empty string in their own
  // way.
  if (absent || researchIsEmptyText(*value)) return {K::dash, {}, {}};
  if (type == "time") {
    const std::string text = researchAnswerText(*value);
    if (auto ms = parseIso8601Ms(text, nullptr)) {
      // The weekday is taken in the formatter's own location, so it agrees with the date printed
      // beside it even near midnight. Text that is not an ISO time falls through and is shown
      // unchanged.
      const auto fields = fieldsAt(*ms, formatter.location());
      return {K::time,
              researchQs(weekdayShortAbbrev(fields) + " " + formatter.dateNamedCompact(*ms) + " " + formatter.timeSmart(*ms)),
              {}};
    }
    return {K::time, researchQs(text), {}};
  }
  if (type == "dropdown") {
    const std::string text = researchAnswerText(*value);
    CellDisplay d{K::chip, {}, {}};
    d.chips.emplace_back(researchQs(text), colorForDropdownValue(column, text));
    return d;
  }
  if (type == "multiselect") {
    if (value->is_array() && value->empty()) return {K::dash, {}, {}};
    CellDisplay d{K::chips, {}, {}};
    for (const auto& item : multiselectSelectionOf(*value)) d.chips.emplace_back(researchQs(item), colorForDropdownValue(column, item));
    return d;
  }
  return {K::text, researchQs(researchAnswerText(*value)), {}};
}

// Sizes are in pixels: 12 for text, 11 for numbers and times, 10 for chips. The order matters,
// since each font starts as a copy of an earlier one.
CellFonts researchCellFonts() {
  CellFonts f;
  f.text = QFont(QStringLiteral("Geist"));
  f.text.setPixelSize(12);
  f.number = f.text;
  f.number.setPixelSize(11);
  f.time = tabularFont(f.number);
  f.chip = f.text;
  f.chip.setPixelSize(10);
  return f;
}

namespace {

QStaticText researchLaidOut(const QString& text, const QFont& font) {
  QStaticText s(text);
  // Without this, Qt guesses the format, and an answer containing something like <b> would be
  // drawn as markup instead of its characters.
  s.setTextFormat(Qt::PlainText);
  s.setPerformanceHint(QStaticText::AggressiveCaching);
  // Does the layout now, so that size() is known and painting need not repeat it. The painter must
  // later use the same font, or Qt lays the text out again.
  s.prepare(QTransform(), font);
  return s;
}

// Chip boxes: padding, corner radius and the gap after each, for one chip or a row.
struct ResearchChipShape {
  double padX, radius, after;
};
// A lone chip gets 4 px of side padding, a radius of 3 and no gap; chips in a row get 3, 2 and a
// gap of 4.
ResearchChipShape researchChipShape(const CellDisplay& d) {
  const bool one = d.kind == CellDisplay::Kind::chip;
  return {one ? 4.0 : 3.0, one ? 3.0 : 2.0, one ? 0.0 : 4.0};
}

}  // namespace

namespace {

// Most texts fit: laid out once, and cut (and laid out again) only when they do not.
QStaticText researchFitted(const QString& text, const QFont& font, double room) {
  QStaticText whole = researchLaidOut(text, font);
  // A negative room means no limit.
  if (room < 0 || whole.size().width() <= room) return whole;
  return researchLaidOut(QFontMetricsF(font).elidedText(text, Qt::ElideRight, room), font);
}

}  // namespace

// Looks up a text by font slot, whole-pixel room and content. The font itself is not part of the
// key, so one cache must serve only one set of fonts; with others it would return texts laid out
// for the old ones.
QStaticText CellTextCache::fitted(const QString& text, const QFont& font, int fontSlot, int room) {
  Key key{fontSlot, room, text};
  if (auto it = _texts.find(key); it != _texts.end()) return it->second;
  // Bounded: a study of many distinct texts starts the cache again rather than growing it.
  if (_texts.size() >= 50'000) _texts.clear();
  QStaticText laidOut = researchFitted(text, font, room);
  _texts.emplace(std::move(key), laidOut);
  return laidOut;
}

// Measures and cuts the texts for one cell width, with or without a cache. The result fits only
// this display, these fonts and this width.
CellLayout layoutCellDisplay(const CellDisplay& d, const CellFonts& fonts, double cellWidth, CellTextCache* cache) {
  using K = CellDisplay::Kind;
  CellLayout l;
  l.cellWidth = cellWidth;
  // Both side paddings come off: a 100-px cell leaves 88 px, and a very narrow one leaves 0,
  // because a negative room would read as no limit.
  const double room = std::max(0.0, cellWidth - 2 * kResearchCellPadding);
  const auto fitted = [&](const QFont& font, const QString& text, double width) {
    // The slot is found by comparing addresses, so callers must pass a member of fonts itself; a
    // copy would match none of the first three and count as the chip font.
    const int slot = &font == &fonts.text ? 0 : &font == &fonts.number ? 1 : &font == &fonts.time ? 2 : 3;
    // Rounding down keeps a cut text within the real width and lets nearly equal widths share an
    // entry: 87.6 and 87.2 both use 87.
    if (cache) return cache->fitted(text, font, slot, width < 0 ? -1 : static_cast<int>(std::floor(width)));
    return researchFitted(text, font, width);
  };
  switch (d.kind) {
    case K::dash: l.text = fitted(fonts.text, QStringLiteral("\u2014"), -1); break;
    case K::text: l.text = fitted(fonts.text, d.text, room); break;
    case K::number: l.text = fitted(fonts.number, d.text, room); break;
    case K::time: l.text = fitted(fonts.time, d.text, room); break;
    case K::chip:
    case K::chips: {
      const ResearchChipShape shape = researchChipShape(d);
      for (const auto& [text, color] : d.chips) {
        (void)color;
        l.chipTexts.push_back(fitted(fonts.chip, text, -1));
        l.chipWidths.push_back(l.chipTexts.back().size().width() + 2 * shape.padX);
        // Texts of 20 and 30 px in a row become boxes of 26 and 36 px. With a gap after each the
        // sum is 70, and taking off the last gap gives 66.
        l.chipsWidth += l.chipWidths.back() + shape.after;
      }
      if (!d.chips.empty()) l.chipsWidth -= shape.after;
      // A single chip is cut to its cell; a row of them is clipped at the cell's edge.
      if (d.kind == K::chip && !l.chipWidths.empty() && l.chipWidths[0] > room) {
        // With 88 px of room, a 120-px text asks for a 128-px box; the box is set to 88 and the
        // text cut to 80. chipsWidth stays at 128, which makes the painter start at the left edge,
        // where a box filling the room belongs anyway.
        l.chipWidths[0] = room;
        l.chipTexts[0] = fitted(fonts.chip, d.chips[0].first, room - 2 * shape.padX);
      }
      break;
    }
    // Blank and boolean cells have no text to lay out; the marks are drawn as icons when painting.
    default: break;
  }
  return l;
}

// Lays the cell out on each call and without a cache, for callers that keep no layout.
void paintCellDisplay(QPainter& p, const QRectF& cell, const CellDisplay& d, const CellFonts& fonts, bool selected) {
  paintCellDisplay(p, cell, d, layoutCellDisplay(d, fonts, cell.width()), fonts, selected);
}

void paintCellDisplay(QPainter& p, const QRectF& cell, const CellDisplay& d, const CellLayout& l, const CellFonts& fonts,
                      bool selected) {
  using K = CellDisplay::Kind;
  // Uses the same padding as the layout, so texts cut to its room end inside this rectangle.
  const QRectF inner = cell.adjusted(kResearchCellPadding, 0, -kResearchCellPadding, 0);
  // Vertically centred in the cell, from the left or around the middle.
  const auto drawAt = [&](const QStaticText& text, bool centred) {
    const QSizeF size = text.size();
    const double x = centred ? inner.center().x() - size.width() / 2 : inner.left();
    p.drawStaticText(QPointF(x, inner.top() + (inner.height() - size.height()) / 2), text);
  };
  switch (d.kind) {
    case K::blank: break;
    case K::dash:
      p.setFont(fonts.text);
      p.setPen(colors::withOpacity(colors::secondaryText, 0.4));
      drawAt(l.text, true);
      break;
    case K::text:
      p.setFont(fonts.text);
      p.setPen(kResearchCellText);
      drawAt(l.text, false);
      break;
    case K::number:
    case K::time:
      p.setFont(d.kind == K::number ? fonts.number : fonts.time);
      p.setPen(kResearchCellText);
      drawAt(l.text, false);
      break;
    case K::boolNone: {
      const QPointF c = inner.center();
      paintMaterialIcon(p, QStringLiteral("remove"), QRectF(c.x() - 7, c.y() - 7, 14, 14), colors::secondaryText);
      break;
    }
    case K::boolTrue:
    case K::boolFalse: {
      const QPointF c = inner.center();
      paintMaterialIcon(p, d.kind == K::boolTrue ? QStringLiteral("check_circle") : QStringLiteral("cancel"),
                        QRectF(c.x() - 8, c.y() - 8, 16, 16), d.kind == K::boolTrue ? colors::accent : colors::error);
      break;
    }
    case K::chip:
    case K::chips: {
      const ResearchChipShape shape = researchChipShape(d);
      const double h = QFontMetricsF(fonts.chip).height() + 2;
      // Centred when it fits; a row wider than the cell starts at its left edge.
      double x = l.chipsWidth <= inner.width() ? inner.center().x() - l.chipsWidth / 2 : inner.left();
      const double y = inner.center().y() - h / 2;
      p.save();
      // Cuts a row of chips at the padding; the matching restore() lifts the clip and the
      // antialiasing again, so the next cell is not affected.
      p.setClipRect(inner);
      p.setFont(fonts.chip);
      p.setRenderHint(QPainter::Antialiasing, true);
      // Stops at the first chip that would start beyond the right edge, so a long selection costs
      // no more than what can be seen.
      for (size_t i = 0; i < d.chips.size() && i < l.chipTexts.size() && x < inner.right(); ++i) {
        const QColor& color = d.chips[i].second;
        const QRectF box(x, y, l.chipWidths[i], h);
        p.setPen(Qt::NoPen);
        p.setBrush(colors::withOpacity(color, 0.12));
        p.drawRoundedRect(box, shape.radius, shape.radius);
        p.setPen(color);
        const QSizeF size = l.chipTexts[i].size();
        p.drawStaticText(QPointF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2),
                         l.chipTexts[i]);
        x += l.chipWidths[i] + shape.after;
      }
      p.restore();
      break;
    }
  }
  // Drawn last, so it lies over the content. The inset of 0.75 is half the 1.5 pen width, which
  // keeps the whole line inside the cell.
  if (selected) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(colors::accent, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(cell.adjusted(0.75, 0.75, -0.75, -0.75));
    p.restore();
  }
}

// Each editor gets the callbacks as copies, since actions ends with this call while the editor
// lives on.
QWidget* buildResearchCellEditor(state::ProviderContainer& container, const Json* value, const PreparedColumn& column,
                                 ResearchCellActions actions, QWidget* parent) {
  const std::string& type = column.column.dataType;
  // Stands in for a missing answer, so the branches below can read v without checking for a null
  // pointer.
  const Json none;
  const Json& v = value ? *value : none;
  auto commit = actions.commit;
  auto cancel = actions.cancel;
  if (type == "boolean") {
    return new BooleanCellEditor(
        booleanChoiceOf(v),
        [commit](std::optional<bool> b) { commit(b ? std::optional<Json>(Json(*b)) : std::nullopt); }, cancel, parent);
  }
  if (type == "dropdown") {
    return new DropdownCellEditor(valueText(v), column.options, researchColorsOrNone(column),
                                  [commit](std::string option) { commit(Json(std::move(option))); }, cancel,
                                  actions.editOptions, parent);
  }
  if (type == "multiselect") {
    return new MultiselectCellEditor(
        multiselectSelectionOf(v), column.options, researchColorsOrNone(column),
        [commit](std::vector<std::string> items) {
          // An empty selection is committed as an empty array, which prepareCellDisplay() later
          // shows as a dash.
          Json list = Json::array();
          for (auto& i : items) list.push_back(std::move(i));
          commit(std::move(list));
        },
        cancel, actions.editOptions, false, parent);
  }
  if (type == "number") {
    // The typed text passes through numberCommitValue(), so what is stored is decided there and
    // not in the editor.
    return new TextCellEditor(
        valueText(v).value_or(std::string()), true, [commit](std::string text) { commit(numberCommitValue(text)); },
        cancel, [] {}, parent);
  }
  if (type == "time") {
    return new DateTimeCellEditor(container, valueText(v), [commit](std::string iso) { commit(Json(std::move(iso))); },
                                  cancel, parent);
  }
  // Takes every other data type, matching the plain-text fallback of the display.
  return new TextCellEditor(
      valueText(v).value_or(std::string()), false, [commit](std::string text) { commit(textCommitValue(text)); }, cancel,
      [] {}, parent);
}

}  // namespace vp::research
