/*
 * Turns JSON table values into cells ready to draw, and paints them. buildMentorCell picks the
 * text, colour and kind from the column's data type, with number formatting and chip colours
 * worked out by helpers that read the column's settings. paintMentorCell then draws the cell by
 * its kind. Given a MentorCellTextCache, it draws texts from layouts kept between paints; where
 * the cache returns null, it measures and draws the text directly.
 */
#include "presentation/screens/mentoring/widgets/mentor_cells.h"

#include <QCache>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>

#include "domain/compute/cell_readers.h"
#include "domain/mentoring/mentor_filter.h"
#include "domain/utils/number_formatters.h"
#include "domain/utils/number_text.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/display_helpers.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/cached_shapes.h"
#include "services/platform/qt_text.h"

namespace vp {

namespace {

QString mentorCellQs(const std::string& s) { return qs(s); }

// The value's text form; empty for null.
std::string mentorCellText(const Json& value) { return cellValueText(value).value_or(std::string()); }

MentorCell mentorCellPlain(QString text, QColor color = mentor_cell_colors::value, bool tabular = false) {
  MentorCell cell;
  cell.kind = MentorCell::Kind::text;
  cell.text = std::move(text);
  cell.color = color;
  cell.tabular = tabular;
  return cell;
}

// The kinds whose numbers are coloured by sign: red below zero, green above, the normal colour at
// exactly zero.
bool mentorSignedKind(const std::string& semantic) {
  return semantic == "RISK_RESULT" || semantic == "NET_RISK_RESULT" || semantic == "PNL_NET" ||
         semantic == "PNL_GROSS" || semantic == "R_DOLLARS";
}

// A map or list of the column, or the same held as a JSON text (columns stored as text
// carry them so); anything unreadable counts as absent.
Json mentorColumnMember(const Json& column, std::string_view key, bool wantObject) {
  // The wanted kind is checked on the raw value and again after decoding, so a text holding a list
  // does not pass for a map. The result is a copy, and null when nothing fits, so callers test its
  // kind before use.
  const Json& raw = jsonMember(column, key);
  if (wantObject ? raw.is_object() : raw.is_array()) return raw;
  if (raw.is_string()) {
    if (auto decoded = parseJson(raw.get_ref<const std::string&>()))
      if (wantObject ? decoded->is_object() : decoded->is_array()) return *decoded;
  }
  return nullptr;
}

// Keys are lower case and without outer spaces, because the lookup trims and lowers the option
// first. A new entry has to be written the same way or it will not match.
const std::map<std::string, QColor>& mentorKnownOptionColors() {
  static const std::map<std::string, QColor> known = {
      {"win", QColor(0x93C47D)},          {"profit", QColor(0x93C47D)},       {"take profit", QColor(0x93C47D)},
      {"manual profit", QColor(0x93C47D)}, {"trailed profit", QColor(0x93C47D)}, {"manual tp", QColor(0xB6D7A8)},
      {"trailing stop", QColor(0x76A5AF)}, {"long", QColor(0x6FA8DC)},         {"loss", QColor(0xE06666)},
      {"stop loss", QColor(0xE06666)},     {"manual loss", QColor(0xE06666)},  {"short", QColor(0xE06666)},
      {"manual sl", QColor(0xF6B26B)},     {"partial loss", QColor(0xF6B26B)}, {"break even", QColor(0xFFD966)},
      {"breakeven", QColor(0xFFD966)},     {"be", QColor(0xFFD966)},           {"neutral", QColor(0xFFD966)},
  };
  return known;
}

// FNV-1a over the UTF-8 bytes: the same text gives the same index on every run.
uint32_t mentorStableHash(const std::string& text) {
  uint32_t h = 2166136261u;
  // Reading the bytes as unsigned keeps those above 0x7F from being sign-extended before the xor,
  // so the result does not depend on whether char is signed. The multiplication wraps at 32 bits.
  for (unsigned char c : text) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

MentorCell mentorDropdownChip(const std::string& option, const Json& column) {
  MentorCell cell;
  // An empty option leaves the cell without a chip. The kind is set to chip only when one is
  // added, since the painter takes the first chip unasked.
  if (option.empty()) return cell;
  cell.kind = MentorCell::Kind::chip;
  cell.chips.push_back({mentorCellQs(option), resolveMentorChipColor(option, column)});
  return cell;
}

}  // namespace

std::string mentorCellDataType(const Json& column) {
  const Json& type = jsonMember(column, "data_type");
  return type.is_string() ? type.get<std::string>() : std::string("text");
}

// Rounds to two decimals, drops trailing zeros and puts the sign in front: 1.5 gives "+1.5", -2
// gives "-2" and 0 gives "0". The digits come from the absolute value, so the sign is added once,
// at the end.
std::string mentorNetR2(double value) {
  if (std::isnan(value)) return "NaN";
  std::string digits = fixedText(std::fabs(value), 2);
  // Zeros are stripped only after a decimal point has been found, so a whole number such as 100
  // keeps its own.
  if (digits.find('.') != std::string::npos) {
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    if (!digits.empty() && digits.back() == '.') digits.pop_back();
  }
  if (value < 0) return "-" + digits;
  if (value > 0) return "+" + digits;
  return digits;
}

MentorCell buildMentorNumber(const Json& value, const Json& column) {
  const std::string text = mentorCellText(value);
  // Numbers stored as text are parsed too. A text that is no number is shown as it stands, in the
  // normal colour and without tabular digits.
  const auto number = value.is_number() ? std::optional<double>(value.get<double>()) : parseDouble(text);
  if (!number) return mentorCellPlain(mentorCellQs(text));
  const Json& semanticJson = jsonMember(column, "semantic_type");
  const std::string semantic = semanticJson.is_string() ? semanticJson.get<std::string>() : std::string();
  const bool signedKind = mentorSignedKind(semantic);
  QColor color = mentor_cell_colors::value;
  if (signedKind && *number < 0) color = mentor_cell_colors::negative;
  if (signedKind && *number > 0) color = mentor_cell_colors::positive;
  std::string shown;
  // The length test comes first because size() - 6 would wrap around for a shorter name.
  // "ENTRY_PRICE" passes, and so does any other type with that ending.
  if (semantic.size() >= 6 && semantic.compare(semantic.size() - 6, 6, "_PRICE") == 0)
    shown = formatPriceSmart(*number);
  else if (semantic == "NET_RISK_RESULT")
    shown = mentorNetR2(*number);
  else
    shown = formatNumberSmart(*number, signedKind);
  return mentorCellPlain(mentorCellQs(shown), color, true);
}

// Colours are tried in order: the column's own map, the known words, the option's place in the
// column's list, then a hash of its text. The column's map needs the exact text, while the known
// words ignore case and outer spaces. A missing or unreadable colour in the map falls through to
// the next step.
QColor resolveMentorChipColor(const std::string& option, const Json& column) {
  const Json colors = mentorColumnMember(column, "dropdown_option_colors", true);
  if (colors.is_object()) {
    auto it = colors.find(option);
    if (it != colors.end() && it->is_string())
      if (auto c = parseHexColor(it->get<std::string>())) return *c;
  }
  const auto& known = mentorKnownOptionColors();
  if (auto it = known.find(toLowerUtf8(trimUtf8(option))); it != known.end()) return it->second;
  const Json options = mentorColumnMember(column, "dropdown_options", false);
  size_t index = 0;
  // Needed besides the index, because 0 is also the place of the first option.
  bool found = false;
  if (options.is_array()) {
    for (size_t i = 0; i < options.size(); ++i) {
      const Json& item = options[i];
      // Options that are not strings are compared by their text form, so a listed number 5 matches
      // the option "5".
      if (item.is_string() ? item.get_ref<const std::string&>() == option : mentorCellText(item) == option) {
        index = i;
        found = true;
        break;
      }
    }
  }
  if (!found) index = mentorStableHash(option);
  const auto& palette = optionPalette();
  // The remainder wraps long lists and large hashes into the palette: with ten colours, the option
  // at index 12 takes the colour at 2. The palette must not be empty.
  return palette[index % palette.size()];
}

std::vector<std::string> parseMentorMultiselect(const Json* value) {
  // Accepts both a missing pointer and a JSON null as no selection.
  if (!value || value->is_null()) return {};
  return mentoring::parseMultiselectValue(*value);
}

// A type that matches no branch ends as plain text. Dates and times that cannot be parsed keep
// their text, so bad input stays visible in the cell.
MentorCell buildMentorCell(const Json* value, std::string_view dataType, const Json& column,
                           const DateTimeFormatter& formatter) {
  if (!value || value->is_null()) return {};
  const Json& v = *value;
  if (dataType == "dropdown" || dataType == "autocomplete") return mentorDropdownChip(mentorCellText(v), column);
  if (dataType == "multiselect") {
    MentorCell cell;
    const auto options = parseMentorMultiselect(value);
    if (options.empty()) return cell;
    cell.kind = MentorCell::Kind::chips;
    for (const auto& option : options) cell.chips.push_back({mentorCellQs(option), resolveMentorChipColor(option, column)});
    return cell;
  }
  if (dataType == "boolean") {
    MentorCell cell;
    // Only true and the exact text "true" give the check mark; other values, the number 1 among
    // them, give the cancel icon.
    const bool yes = (v.is_boolean() && v.get<bool>()) || (v.is_string() && v.get_ref<const std::string&>() == "true");
    cell.kind = yes ? MentorCell::Kind::check : MentorCell::Kind::cancel;
    cell.color = yes ? mentor_cell_colors::positive : mentor_cell_colors::negative;
    return cell;
  }
  if (dataType == "number") return buildMentorNumber(v, column);
  const std::string text = mentorCellText(v);
  if (dataType == "date") {
    if (auto ms = parseIso8601Ms(text, nullptr)) return mentorCellPlain(mentorCellQs(formatter.date(*ms)), mentor_cell_colors::value, true);
    return mentorCellPlain(mentorCellQs(text), mentor_cell_colors::value, true);
  }
  if (dataType == "time") {
    if (auto ms = parseIso8601Ms(text, nullptr)) return mentorCellPlain(mentorCellQs(formatter.timeSmart(*ms)), mentor_cell_colors::value, true);
    // A text that does not parse as a full timestamp is handed to the formatter as a time of day.
    return mentorCellPlain(mentorCellQs(formatter.formatTimeStringSmart(text)), mentor_cell_colors::value, true);
  }
  if (dataType == "datetime") {
    if (auto ms = parseIso8601Ms(text, nullptr)) {
      // The weekday is taken in the formatter's own location, as a moment near midnight can fall
      // on different days in different zones.
      const auto fields = fieldsAt(*ms, formatter.location());
      return mentorCellPlain(mentorCellQs(weekdayShortAbbrev(fields) + " " + formatter.dateNamedCompact(*ms) + " " +
                                          formatter.timeSmart(*ms)),
                             mentor_cell_colors::value, true);
    }
    return mentorCellPlain(mentorCellQs(text), mentor_cell_colors::value, true);
  }
  if (dataType == "longtext") {
    QString shown = mentorCellQs(text);
    // The limit counts UTF-16 units and the dots come on top, so a cut text is three units longer
    // than the limit. A text exactly at the limit stays whole.
    if (shown.size() > kMentorLongTextLimit) shown = shown.left(kMentorLongTextLimit) + QStringLiteral("...");
    MentorCell cell = mentorCellPlain(std::move(shown));
    cell.kind = MentorCell::Kind::notes;
    return cell;
  }
  if (dataType == "computed") {
    MentorCell cell = mentorCellPlain(mentorCellQs(text), mentor_cell_colors::secondary);
    cell.italic = true;
    return cell;
  }
  return mentorCellPlain(mentorCellQs(text));
}

// ---- shaped texts -------------------------------------------------------------------------

namespace {

// What the painter's drawText would shape, kept: one line in the painter's direction.
std::unique_ptr<QTextLayout> mentorLayOut(const QString& text, const QFont& font, Qt::LayoutDirection direction) {
  // The painter's direction is set on the layout because QTextLayout does not know the painter it
  // will be drawn with.
  auto layout = std::make_unique<QTextLayout>(text, font);
  QTextOption option;
  option.setTextDirection(direction);
  layout->setTextOption(option);
  layout->setCacheEnabled(true);
  layout->beginLayout();
  QTextLine line = layout->createLine();
  // Wide enough that the line does not break, yet small enough for Qt's fixed-point widths, which
  // hold 64 steps per pixel in an int: 8388607 times 64 still fits.
  if (line.isValid()) line.setLineWidth(std::numeric_limits<int>::max() / 256);
  layout->endLayout();
  return layout;
}

double mentorLayoutAdvance(const QTextLayout& layout) {
  return layout.lineCount() > 0 ? layout.lineAt(0).horizontalAdvance() : 0.0;
}

// Line breaks and tabs need more than a single plain line, so such texts are refused here and the
// painter draws them without the cache.
bool mentorOneLineText(const QString& text) {
  for (const QChar c : text)
    if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
      return false;
  return true;
}

}  // namespace

struct MentorCellTextCache::Store {
  // The font itself is not part of the key; the face number stands for it. Callers must use the
  // same font for a given face, or a layout shaped with another font would be returned.
  struct Key {
    int face = 0;
    int direction = 0;
    QString text;
    bool operator==(const Key&) const = default;
    friend size_t qHash(const Key& key, size_t seed = 0) {
      // Hashes the same three fields that equality compares; a new field has to go into both.
      return qHashMulti(seed, key.face, key.direction, key.text);
    }
  };
  struct Laid {
    std::unique_ptr<QTextLayout> whole;
    double wholeAdvance = 0;
    // The last cut, for the room it was made for (NaN: none yet).
    double cutRoom = std::numeric_limits<double>::quiet_NaN();
    std::unique_ptr<QTextLayout> cut;
    double cutAdvance = 0;
  };
  explicit Store(int budget) : entries(budget) {}
  QCache<Key, Laid> entries;
};

MentorCellTextCache::MentorCellTextCache(int budget) : _store(std::make_unique<Store>(budget)) {}
MentorCellTextCache::~MentorCellTextCache() = default;

int MentorCellTextCache::count() const { return int(_store->entries.count()); }

// Returns the whole layout if it fits the room, else one cut with an ellipsis, and sets the
// advance to match; null means the caller must draw the text itself and leaves the advance alone.
// The cache owns the layout, and a later call may evict or re-cut it, so the pointer should be
// used at once.
const QTextLayout* MentorCellTextCache::laidOut(int face, const QFont& font, Qt::LayoutDirection direction,
                                                const QString& text, double room, double& advance) {
  // An entry's layouts take about 50 bytes per unit of text, its bookkeeping a few more.
  const qsizetype cost = text.size() + 16;
  // QCache deletes an object that costs more than its whole budget as soon as it is inserted,
  // which would leave entry dangling below. With a budget of 100, a text of 90 units costs 106 and
  // is refused here.
  if (cost > _store->entries.maxCost()) return nullptr;
  Store::Key key{face, int(direction), text};
  Store::Laid* entry = _store->entries.object(key);
  if (!entry) {
    if (!mentorOneLineText(text)) return nullptr;
    auto made = std::make_unique<Store::Laid>();
    made->whole = mentorLayOut(text, font, direction);
    made->wholeAdvance = mentorLayoutAdvance(*made->whole);
    // The raw pointer is taken before the cache becomes the owner. Inserting may evict older
    // entries but not this one, since its cost fits the budget.
    entry = made.get();
    _store->entries.insert(std::move(key), made.release(), cost);
  }
  if (entry->wholeAdvance <= room) {
    advance = entry->wholeAdvance;
    return entry->whole.get();
  }
  // NaN equals nothing, so the first call makes the cut. Later calls with the same room reuse it,
  // and a new width replaces it, so one cut is kept per text.
  if (!(entry->cutRoom == room)) {
    entry->cut =
        mentorLayOut(QFontMetricsF(font).elidedText(text, Qt::ElideRight, std::max(0.0, room)), font, direction);
    entry->cutAdvance = mentorLayoutAdvance(*entry->cut);
    entry->cutRoom = room;
  }
  advance = entry->cutAdvance;
  return entry->cut.get();
}

// ---- painting ---------------------------------------------------------------------------

namespace {

// The faces of the cell texts, as the text cache tells them apart.
enum MentorTextFace { kMentorFacePlain, kMentorFaceTabular, kMentorFaceItalic, kMentorFaceChip };

const QFont& mentorCellFont(bool tabular, bool italic) {
  static const QFont plain = [] {
    QFont f(QStringLiteral("Geist"));
    f.setPixelSize(11);
    return f;
  }();
  static const QFont tab = tabularFont(plain);
  static const QFont slanted = [] {
    QFont f = plain;
    f.setItalic(true);
    return f;
  }();
  // Italic wins over tabular. paintMentorCell chooses the face number in the same order, which
  // keeps the font and the cache key in step.
  if (italic) return slanted;
  return tabular ? tab : plain;
}

const QFont& mentorChipFont() {
  static const QFont f = [] {
    QFont font(QStringLiteral("Geist"));
    font.setPixelSize(10);
    return font;
  }();
  return f;
}

// Paints one pill at x and moves x to its right edge, so a caller can line up several. With cut
// set, padding and text together stay within room; otherwise room is ignored and the pill takes
// its natural width.
void mentorPaintChip(QPainter& p, const QRectF& box, const MentorCellChip& chip, double radius, double padX,
                     double room, bool cut, double& x, MentorCellTextCache* texts) {
  const QFont& font = mentorChipFont();
  QFontMetricsF fm(font);
  QString text = chip.text;
  double textWidth = 0;
  // The padding comes off before the cache is asked: a room of 60 with 4 on each side leaves 52
  // for the text. Infinite room brings back the whole layout.
  const QTextLayout* laid =
      texts ? texts->laidOut(kMentorFaceChip, font, p.layoutDirection(), text,
                             cut ? room - 2 * padX : std::numeric_limits<double>::infinity(), textWidth)
            : nullptr;
  if (!laid) {
    textWidth = fm.horizontalAdvance(text);
    if (cut && textWidth + 2 * padX > room) {
      text = fm.elidedText(text, Qt::ElideRight, std::max(0.0, room - 2 * padX));
      textWidth = fm.horizontalAdvance(text);
    }
  }
  const double h = fm.height() + 2;
  const QRectF pill(x, box.center().y() - h / 2, textWidth + 2 * padX, h);
  QColor fill = chip.color;
  fill.setAlphaF(0.12f);
  drawCachedRoundedRect(p, pill, radius, fill);
  p.setFont(font);
  p.setPen(chip.color);
  const QRectF textBox = pill.adjusted(padX, 0, -padX, 0);
  // Set before the returns below, so the row goes on from the right place whichever way the text
  // is drawn.
  x = pill.right();
  if (!laid) {
    p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, text);
    return;
  }
  if (laid->lineCount() == 0) return;
  // Placed and clipped as drawText places a line in a box: centred on its height, cut
  // to the box only where its ink would leave it.
  const QTextLine line = laid->lineAt(0);
  const double lineHeight = line.ascent() + line.descent();
  const QPointF at(textBox.x(), textBox.y() + (textBox.height() - lineHeight) / 2);
  if (textBox.contains(QRectF(at, QSizeF(line.naturalTextWidth(), lineHeight)))) {
    line.draw(&p, at);
    return;
  }
  p.save();
  // Intersecting keeps the cell's own clip, which the caller has set, in force as well.
  p.setClipRect(textBox, Qt::IntersectClip);
  line.draw(&p, at);
  p.restore();
}

}  // namespace

// Works with or without a text cache. The chip kinds save and restore the painter around their
// clip, while the text kinds leave their font and pen set on it.
void paintMentorCell(QPainter& p, const QRectF& box, const MentorCell& cell, MentorCellTextCache* texts) {
  using K = MentorCell::Kind;
  switch (cell.kind) {
    case K::empty:
      return;
    case K::check:
    case K::cancel: {
      const QRectF icon(box.left(), box.center().y() - 8, 16, 16);
      drawCachedMaterialIcon(p, cell.kind == K::check ? QStringLiteral("check_circle") : QStringLiteral("cancel"), icon,
                        cell.color);
      return;
    }
    case K::chip: {
      double x = box.left();
      p.save();
      p.setClipRect(box);
      p.setRenderHint(QPainter::Antialiasing);
      mentorPaintChip(p, box, cell.chips.front(), 3, 4, box.width(), true, x, texts);
      p.restore();
      return;
    }
    case K::chips: {
      // The row scrolls in the toolkit's version; painted, what does not fit is clipped.
      double x = box.left();
      p.save();
      p.setClipRect(box);
      p.setRenderHint(QPainter::Antialiasing);
      for (const auto& chip : cell.chips) {
        // Chips that would start beyond the cell are skipped. In a cell from 0 to 100 with chips
        // of 40, the third runs from 86 to 126 and is clipped; x is then 129 and the loop ends.
        if (x >= box.right()) break;
        mentorPaintChip(p, box, chip, 2, 3, -1, false, x, texts);
        x += 3;
      }
      p.restore();
      return;
    }
    case K::notes:
    case K::text: {
      double left = box.left();
      if (cell.kind == K::notes) {
        drawCachedMaterialIcon(p, QStringLiteral("notes"), QRectF(left, box.center().y() - 7, 14, 14),
                          mentor_cell_colors::secondary);
        // The icon's 14 px and a gap of 4 come off the room for the text.
        left += 18;
      }
      const QFont& font = mentorCellFont(cell.tabular, cell.italic);
      // In a column narrower than the icon the width would turn negative, so it stops at 0.
      const QRectF room(left, box.top(), std::max(0.0, box.right() - left), box.height());
      p.setFont(font);
      p.setPen(cell.color);
      const QFontMetricsF fm(font);
      // Centres the font's height in the cell, then goes down by the ascent: in a cell 24 high
      // with a font of height 14 and ascent 11, the baseline lies at 5 + 11 = 16.
      const double baseline = room.top() + (room.height() - fm.height()) / 2 + fm.ascent();
      const int face = cell.italic ? kMentorFaceItalic : (cell.tabular ? kMentorFaceTabular : kMentorFacePlain);
      double advance = 0;
      if (const QTextLayout* laid = texts ? texts->laidOut(face, font, p.layoutDirection(), cell.text, room.width(), advance)
                                             : nullptr) {
        if (laid->lineCount() > 0) {
          const QTextLine line = laid->lineAt(0);
          // A text line is drawn from its top, whereas drawText below takes the baseline.
          // Subtracting the ascent puts both on the same baseline.
          line.draw(&p, QPointF(room.left(), baseline - line.ascent()));
        }
        return;
      }
      // Most values fit: they are drawn at their baseline without a second layout for the
      // elision; only those that do not are cut with "...".
      const QString& shown = fm.horizontalAdvance(cell.text) <= room.width()
                                 ? cell.text
                                 : fm.elidedText(cell.text, Qt::ElideRight, room.width());
      p.drawText(QPointF(room.left(), baseline), shown);
      return;
    }
  }
}

}  // namespace vp
