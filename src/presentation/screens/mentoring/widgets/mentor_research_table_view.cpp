/*
 * Paints a mentee's study as one scrolling grid and turns mouse, wheel and key input into
 * selection, screenshot and column-width changes. Data enters through setInputs, which rebuilds
 * the column lists and empties the row cache; _row refills that cache lazily from the entry JSON
 * when a row is painted or asked for. Column widths come from one lookup, overrides first, and
 * feed painting, hit tests and scroll ranges alike. The two scroll bars hold the offsets, so
 * whatever changes a width or the row count has to run _layoutBars afterwards. The total width is
 * reported to a provider after a frame, not during it.
 */
#include "presentation/screens/mentoring/widgets/mentor_research_table_view.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStaticText>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

#include "domain/compute/cell_readers.h"
#include "domain/mentoring/mentee_snapshot.h"
#include "domain/models/research_answer.h"
#include "domain/utils/number_formatters.h"
#include "domain/utils/number_text.h"
#include "domain/utils/time_utils.h"
#include "presentation/screens/mentoring/widgets/mentor_table_header_ops.h"
#include "presentation/screens/research/table/research_cell.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/display_helpers.h"
#include "presentation/utils/material_icons.h"
#include "services/platform/qt_text.h"
#include "state/providers/datetime_settings_provider.h"

namespace vp {

namespace {

// Ties a key looked up in the trade filter to the column it adds; metaKey is the member then read
// from each entry's `data`. The two differ for "tradeResult", which reads "_result".
struct MentorResearchFilterColumn {
  const char* filterKey;
  const char* label;
  double width;
  const char* metaKey;
};

// The trade filter's keys that add a meta column, in the order they are added.
constexpr MentorResearchFilterColumn kMentorResearchFilterColumns[] = {
    {"direction", "Dir", 50, "_direction"},     {"result", "Result", 60, "_result"},
    {"scenarioResult", "Scenario", 70, "_scenarioResult"},
    {"tradeResult", "Trade Result", 85, "_result"},  // the same value as "Result"
    {"session", "Session", 70, "_session"},     {"setup", "Setup", 70, "_setup"},
    {"style", "Style", 60, "_style"},           {"stopType", "Stop Type", 70, "_stopType"},
    {"oneToOne", "1:1", 40, "_oneToOne"},
};

// Null or a missing member gives an empty string, which callers treat as nothing to show. Strings
// pass through unquoted; other JSON values go through researchAnswerText.
std::string mentorResearchText(const Json& value) {
  if (value.is_null()) return {};
  return value.is_string() ? value.get<std::string>() : researchAnswerText(value);
}

// Empty text returns the cell as constructed, without the text kind, a colour or a face.
MentorCell mentorResearchPlain(std::string text, bool tabular) {
  MentorCell cell;
  if (text.empty()) return cell;
  cell.kind = MentorCell::Kind::text;
  cell.text = qs(text);
  cell.color = colors::text;
  cell.tabular = tabular;
  return cell;
}

std::string mentorResearchDateTime(int64_t ms, const DateTimeFormatter& formatter) {
  return formatter.dateNamedCompact(ms) + " " + formatter.timeSmart(ms);
}

// An entry's `data`: its map, or the map a JSON text holds; anything else is empty.
const Json& mentorResearchData(const Json& entry, Json& decoded) {
  // The returned reference may point into `entry`, into the caller's `decoded` or to the static
  // empty object, so the caller must keep both arguments alive while it reads the result.
  const Json& data = jsonMember(entry, "data");
  if (data.is_object()) return data;
  if (data.is_string()) {
    if (auto parsed = parseJson(data.get_ref<const std::string&>()); parsed && parsed->is_object()) {
      // Moved out to the caller because `parsed` dies at the end of this if, and a reference into
      // it would dangle.
      decoded = std::move(*parsed);
      return decoded;
    }
  }
  // Static so that the reference outlives the call; callers can use find on the result without
  // checking that it is an object.
  static const Json kNone = Json::object();
  return kNone;
}

QFont mentorResearchFont(int px, int weight = QFont::Normal, bool tabular = false) {
  QFont f(QStringLiteral("Geist"));
  f.setPixelSize(px);
  f.setWeight(static_cast<QFont::Weight>(weight));
  return tabular ? tabularFont(f) : f;
}

// The mentor cells' faces (Geist 11 px): 0 plain, 1 tabular figures, 2 slanted.
int mentorResearchFaceSlot(const MentorCell& cell) { return cell.italic ? 2 : cell.tabular ? 1 : 0; }
// The fonts are built once and shared by all views. The slot number also goes to the text cache
// beside the font, so a new face needs a number of its own, different from the chip slot.
const QFont& mentorResearchFace(int slot) {
  static const QFont plain = mentorResearchFont(11);
  static const QFont tabular = mentorResearchFont(11, QFont::Normal, true);
  static const QFont slanted = [] {
    QFont f = mentorResearchFont(11);
    f.setItalic(true);
    return f;
  }();
  return slot == 2 ? slanted : slot == 1 ? tabular : plain;
}
// The mentor cells' chip face (Geist 10 px), laid out in slot 3.
constexpr int kMentorResearchChipSlot = 3;
const QFont& mentorResearchChipFace() {
  static const QFont f = mentorResearchFont(10);
  return f;
}

}  // namespace

// The images column is put in first whatever the source, and the images rectangles rely on that by
// taking the front element. For "trades" with the filter {"tradeResult": null, "direction":
// "long"} the result is images, Date / Time, Ticker, Dir, Trade Result: the table's order, not the
// filter's, with widths 40 + 130 + 60 + 50 + 85 = 365.
std::vector<MentorMetaColDef> buildMentorMetaCols(const std::string& source,
                                                  const std::optional<std::string>& tradeFilter) {
  std::vector<MentorMetaColDef> out{{QStringLiteral("_images"), 40, "_images"}};
  if (source != "trades") return out;
  out.push_back({QStringLiteral("Date / Time"), 130, "_date"});
  out.push_back({QStringLiteral("Ticker"), 60, "_ticker"});
  Json filter = Json::object();
  if (tradeFilter)
    if (auto parsed = parseJson(*tradeFilter); parsed && parsed->is_object()) filter = std::move(*parsed);
  for (const auto& c : kMentorResearchFilterColumns)
    if (filter.contains(c.filterKey)) out.push_back({QString::fromLatin1(c.label), c.width, c.metaKey});
  return out;
}

// Only a JSON boolean false hides a column: a missing member, null, 0 or the text "false" leaves
// it visible.
state::JsonMapList mentorResearchVisibleColumns(const state::JsonMapList& columns) {
  const auto hidden = [](const Json& c) {
    const Json& v = jsonMember(c, "is_visible");
    return v.is_boolean() && !v.get<bool>();
  };
  // With nothing hidden the given list itself is returned, which spares building a filtered copy
  // of the rows.
  if (std::none_of(columns.begin(), columns.end(), hidden)) return columns;
  state::JsonMapList::Rows out;
  for (const Json& c : columns)
    if (!hidden(c)) out.push_back(c);
  return out;
}

// An override is returned as stored, without clamping here, so whoever writes one is responsible
// for its range. A template width of 900 becomes 500, while the text "200" is not a JSON number
// and gives the default of 120.
double mentorResearchColumnWidth(const Json& column, const std::map<std::string, double>& overrides) {
  if (auto it = overrides.find(mentoring::rowText(column, "id")); it != overrides.end()) return it->second;
  const Json& width = jsonMember(column, "width");
  // The finite test comes before the clamp because a NaN compares false with both bounds and would
  // pass through it unchanged, spoiling every sum of widths.
  if (width.is_number() && std::isfinite(width.get<double>()))
    return std::clamp(width.get<double>(), kMentorMinColumnWidth, kMentorMaxColumnWidth);
  return kMentorDefaultColumnWidth;
}

QColor resolveResearchChipColor(const std::string& text, const Json& column) {
  return resolveMentorChipColor(text, column);
}

// Picks the cell kind from the data type: options become chips, booleans and long texts go to the
// shared cell builder, and the rest end as plain text. An unknown type falls through to the last
// line and shows its text as it is.
MentorCell buildMentorResearchCell(const Json* value, const std::string& dataType, const Json& column,
                                   const DateTimeFormatter& formatter) {
  if (!value || value->is_null()) return {};
  const Json& v = *value;
  if (dataType == "dropdown" || dataType == "autocomplete") {
    MentorCell cell;
    const std::string text = mentorResearchText(v);
    if (text.empty()) return cell;
    cell.kind = MentorCell::Kind::chip;
    cell.chips.push_back({qs(text), resolveResearchChipColor(text, column)});
    return cell;
  }
  if (dataType == "multiselect") {
    MentorCell cell;
    const auto options = parseMentorMultiselect(value);
    if (options.empty()) return cell;
    cell.kind = MentorCell::Kind::chips;
    for (const auto& option : options) cell.chips.push_back({qs(option), resolveResearchChipColor(option, column)});
    return cell;
  }
  if (dataType == "boolean" || dataType == "longtext") {
    MentorCell cell = buildMentorCell(value, dataType, column, formatter);
    // The shared builder sets its own colour for notes; here a long text takes the normal text
    // colour like the other answers.
    if (cell.kind == MentorCell::Kind::notes) cell.color = colors::text;
    return cell;
  }
  const std::string text = mentorResearchText(v);
  if (dataType == "number") {
    // Accepts a JSON number or a text that parses as one. A text such as "n/a" does not parse, so
    // it is shown unchanged and without tabular figures instead of being dropped.
    const auto number = v.is_number() ? std::optional<double>(v.get<double>()) : parseDouble(text);
    return number ? mentorResearchPlain(formatNumberSmart(*number), true) : mentorResearchPlain(text, false);
  }
  if (dataType == "date" || dataType == "time" || dataType == "datetime") {
    // A value that parses as a full timestamp is shown with its date even in a "time" column. What
    // does not parse, such as a bare clock time, goes on to the fallback below.
    if (auto ms = parseIso8601Ms(text, nullptr))
      return mentorResearchPlain(dataType == "date" ? formatter.date(*ms) : mentorResearchDateTime(*ms, formatter),
                                 true);
    // A bare time still gets the user's time format; an unreadable date or datetime is shown as
    // stored.
    return mentorResearchPlain(dataType == "time" ? formatter.formatTimeStringSmart(text) : text, true);
  }
  return mentorResearchPlain(text, false);
}

// Date and ticker come from the entry itself, the other keys from its `data`. Unlike a date
// answer, an entry date that does not parse gives an empty cell, not its raw text.
QString mentorResearchMetaText(const Json& entry, const std::string& key, const DateTimeFormatter& formatter) {
  if (key == "_date") {
    const std::string text = mentorResearchText(jsonMember(entry, "entry_date"));
    const auto ms = text.empty() ? std::nullopt : parseIso8601Ms(text, nullptr);
    return ms ? qs(mentorResearchDateTime(*ms, formatter)) : QString();
  }
  if (key == "_ticker") return qs(mentorResearchText(jsonMember(entry, "ticker")));
  // Holds the parsed map when `data` is JSON text; it has to live until the member has been turned
  // into a string on the next line.
  Json decoded;
  return qs(mentorResearchText(jsonMember(mentorResearchData(entry, decoded), key)));
}

// The entry's own screenshot path settles it first. Otherwise its trade is looked up, and a trade
// listed with an empty image list counts as having none.
bool mentorResearchEntryHasImage(const Json& entry, const state::JsonMapListById& tradeImagesByTradeId) {
  if (!mentoring::rowText(entry, "screenshot_storage_path").empty()) return true;
  const std::string tradeId = mentoring::rowText(entry, "trade_id");
  if (tradeId.empty()) return false;
  const auto it = tradeImagesByTradeId.find(tradeId);
  return it != tradeImagesByTradeId.end() && !it->second.empty();
}

// ---- the view ---------------------------------------------------------------------------

MentorResearchTableView::MentorResearchTableView(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container), _texts(std::make_unique<research::CellTextCache>()) {
  setObjectName(QStringLiteral("mentorResearchTableView"));
  setFocusPolicy(Qt::ClickFocus);
  // Without tracking, Qt sends move events only while a button is down, and the resize and hand
  // cursors would not appear on hover.
  setMouseTracking(true);
  // Qt no longer clears the background before painting, so paintEvent must fill the whole
  // rectangle itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  _formatter = _container.read(state::dateTimeFormatterProvider);
  // Prepared rows hold dates and times already formatted, so a new format has to drop them; a
  // repaint alone would show the old texts.
  _formatterSub = _container.listen(state::dateTimeFormatterProvider, [this](const DateTimeFormatter& f) {
    _formatter = f;
    _dropPrepared();
    update();
  });
  _vbar = new QScrollBar(Qt::Vertical, this);
  _hbar = new QScrollBar(Qt::Horizontal, this);
  _hbar->setObjectName(QStringLiteral("mentorResearchHStrip"));
  // A child widget without a cursor inherits its parent's, so the bars get an arrow of their own.
  // Scrolling needs just a repaint, since the offsets are read from the bars on each use.
  for (auto* bar : {_vbar, _hbar}) {
    bar->setCursor(Qt::ArrowCursor);
    connect(bar, &QScrollBar::valueChanged, this, [this] { update(); });
  }
  // Run before any inputs arrive so that the images column exists: the images rectangles take the
  // front of _metaCols without checking for an empty list.
  _rebuildMetaCols();
  _layoutBars();
}

// Defined here, where CellTextCache is a complete type; the header only declares it, and the
// unique_ptr could not delete it there.
MentorResearchTableView::~MentorResearchTableView() = default;

// Takes a new set of inputs and redoes as little as it can: a mere change of selection keeps the
// prepared rows. The comparisons must come before the move, which overwrites the old inputs they
// look at.
void MentorResearchTableView::setInputs(MentorResearchTableInputs inputs) {
  const bool metaChanged = !_haveInputs || inputs.source != _in.source || inputs.tradeFilter != _in.tradeFilter;
  // Entries and columns are compared by whether they share their rows, not by content, so a list
  // rebuilt with equal values counts as changed and the rows are prepared again.
  const bool rowsChanged = !_haveInputs || !inputs.entries.sharesRowsWith(_in.entries) ||
                           !inputs.columns.sharesRowsWith(_in.columns) ||
                           inputs.tradeImagesByTradeId != _in.tradeImagesByTradeId;
  const bool selectionChanged = inputs.selectedEntryId != _in.selectedEntryId;
  _in = std::move(inputs);
  _haveInputs = true;
  if (metaChanged) _rebuildMetaCols();
  if (metaChanged || rowsChanged) {
    _visible = mentorResearchVisibleColumns(_in.columns);
    _dropPrepared();
  }
  // Moves the keyboard cursor to the newly selected entry, so the arrow keys go on from there. A
  // cleared selection, or an id not among the entries, leaves the cursor where it was.
  if (selectionChanged && _in.selectedEntryId) {
    // Read through const: a mutable access would copy the rows shared with the snapshot.
    const state::JsonMapList& entries = _in.entries;
    for (size_t i = 0; i < entries.size(); ++i)
      if (mentoring::rowText(entries[i], "id") == *_in.selectedEntryId) {
        _cursor = static_cast<int>(i);
        break;
      }
  }
  _layoutBars();
  update();
  _scheduleWidthReport();
}

void MentorResearchTableView::_rebuildMetaCols() { _metaCols = buildMentorMetaCols(_in.source, _in.tradeFilter); }

// Clearing first matters: resize alone would keep the old rows in the slots that remain. One empty
// slot per entry must exist before _row is called, as it indexes without a check.
void MentorResearchTableView::_dropPrepared() {
  _prepared.clear();
  _prepared.resize(_in.entries.size());
}

double MentorResearchTableView::questionColumnWidth(size_t index) const {
  return index < _visible.size() ? mentorResearchColumnWidth(_visible[index], _widthOverrides) : 0;
}

// The full content width, which sets the horizontal range and is the figure reported to the
// provider. A "charts" study with two questions at 120 gives 40 + 40 + 240 = 320.
double MentorResearchTableView::totalRowWidth() const {
  double total = kRowNumberWidth;
  for (const auto& m : _metaCols) total += m.width;
  for (size_t i = 0; i < _visible.size(); ++i) total += questionColumnWidth(i);
  return total;
}

// Measured in content coordinates, so callers subtract the horizontal offset themselves. An index
// past the last column gives the right edge of the content.
double MentorResearchTableView::questionColumnLeft(size_t index) const {
  double x = kRowNumberWidth;
  for (const auto& m : _metaCols) x += m.width;
  for (size_t i = 0; i < index && i < _visible.size(); ++i) x += questionColumnWidth(i);
  return x;
}

int MentorResearchTableView::verticalOffset() const { return _vbar->value(); }
int MentorResearchTableView::horizontalOffset() const { return _hbar->value(); }

// The area left for header and rows once the shown bars are taken off. isVisibleTo asks whether a
// bar would show along with the view, so the answer holds even before the view itself is on
// screen.
QRect MentorResearchTableView::_tableRect() const {
  const int stripH = _hbar->isVisibleTo(this) ? kStripHeight : 0;
  const int barW = _vbar->isVisibleTo(this) ? _vbar->sizeHint().width() : 0;
  return QRect(0, 0, std::max(0, width() - barW), std::max(0, height() - stripH));
}

int MentorResearchTableView::viewportHeight() const { return std::max(0, _tableRect().height() - kHeaderHeight); }

// Decides which bars are needed, places them and sets their ranges. In a 400 by 300 view, 11 rows
// take 264 px and fit the 272 below the header; a content width of 410 adds the 12 px strip,
// leaves 260 and so brings in the vertical bar too.
void MentorResearchTableView::_layoutBars() {
  const double total = totalRowWidth();
  const int rowsHeight = static_cast<int>(_in.entries.size()) * kRowHeight;
  // The bars take room from each other, so settle the vertical one first.
  const int barW = _vbar->sizeHint().width();
  const bool needV = rowsHeight > height() - kHeaderHeight - (total > width() ? kStripHeight : 0);
  const int tableW = width() - (needV ? barW : 0);
  // The vertical bar narrows the table and can by itself make the strip necessary. No second pass
  // is needed, because in that case needV is already true.
  const bool needH = total > tableW;
  const int tableH = height() - (needH ? kStripHeight : 0);
  _vbar->setVisible(needV);
  _hbar->setVisible(needH);
  _vbar->setGeometry(width() - barW, kHeaderHeight, barW, std::max(0, tableH - kHeaderHeight));
  _hbar->setGeometry(0, tableH, std::max(0, tableW), kStripHeight);
  const int viewH = std::max(0, tableH - kHeaderHeight);
  // Setting a range also pulls the current value into it, so the offset cannot stay beyond the end
  // when rows disappear or the view grows.
  _vbar->setRange(0, std::max(0, rowsHeight - viewH));
  _vbar->setPageStep(std::max(1, viewH));
  _vbar->setSingleStep(kRowHeight);
  // Rounded up so that the last fraction of a pixel of a dragged column can still be scrolled to.
  _hbar->setRange(0, std::max(0, static_cast<int>(std::ceil(total)) - tableW));
  _hbar->setPageStep(std::max(1, tableW));
  _hbar->setSingleStep(20);
}

void MentorResearchTableView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _layoutBars();
}

// Gives none for an index out of range and for a missing or null id, which lets callers pass a row
// on without testing it first.
std::optional<std::string> MentorResearchTableView::_entryId(int index) const {
  if (index < 0 || index >= static_cast<int>(_in.entries.size())) return std::nullopt;
  const Json& id = jsonMember(_in.entries[index], "id");
  if (id.is_null()) return std::nullopt;
  return mentorResearchText(id);
}

// Returns the row's display data, building it on first use. The index must be valid. The reference
// stays good until _dropPrepared runs, so it must not be kept across a change of inputs or format.
const MentorResearchTableView::PreparedRow& MentorResearchTableView::_row(int index) {
  auto& slot = _prepared[index];
  if (slot) return *slot;
  slot = std::make_unique<PreparedRow>();
  const Json& entry = std::as_const(_in.entries)[index];
  slot->number = QString::number(index + 1);
  slot->hasImage = mentorResearchEntryHasImage(entry, _in.tradeImagesByTradeId);
  Json decoded;
  const Json& data = mentorResearchData(entry, decoded);
  slot->meta.reserve(_metaCols.size());
  // The images column gets an empty text as a placeholder, keeping `meta` index for index with
  // _metaCols, as the painter expects.
  for (const auto& m : _metaCols)
    slot->meta.push_back(m.key == "_images" ? QString() : mentorResearchMetaText(entry, m.key, _formatter));
  slot->cells.reserve(_visible.size());
  for (const Json& column : std::as_const(_visible)) {
    const std::string id = mentoring::rowText(column, "id");
    // A question the entry has no answer for passes a null pointer, which gives the same empty
    // cell as a stored null.
    const auto it = data.find(id);
    slot->cells.push_back(buildMentorResearchCell(it == data.end() ? nullptr : &*it, mentorCellDataType(column), column,
                                                  _formatter));
  }
  return *slot;
}

const std::vector<MentorCell>& MentorResearchTableView::questionCells(int row) { return _row(row).cells; }

QRect MentorResearchTableView::rowRect(int row) const {
  const QRect t = _tableRect();
  return QRect(0, kHeaderHeight + row * kRowHeight - verticalOffset(), t.width(), kRowHeight);
}

QRect MentorResearchTableView::imagesCellRect(int row) const {
  const QRect r = rowRect(row);
  return QRect(kRowNumberWidth - horizontalOffset(), r.top(), static_cast<int>(_metaCols.front().width), kRowHeight);
}

QRect MentorResearchTableView::imagesHeaderRect() const {
  return QRect(kRowNumberWidth - horizontalOffset(), 0, static_cast<int>(_metaCols.front().width), kHeaderHeight);
}

// The grip lies inside the column, against its right edge. In a "charts" study with a first
// question of 120, the column spans 80 to 200 and its grip covers x 188 to 199 at offset 0.
QRect MentorResearchTableView::gripRect(size_t index) const {
  const double right = questionColumnLeft(index) + questionColumnWidth(index) - horizontalOffset();
  return QRect(static_cast<int>(right) - kGripWidth, 0, kGripWidth, kHeaderHeight);
}

int MentorResearchTableView::_gripAt(QPoint pos) const {
  if (pos.y() < 0 || pos.y() >= kHeaderHeight) return -1;
  for (size_t i = 0; i < _visible.size(); ++i)
    if (gripRect(i).contains(pos)) return static_cast<int>(i);
  return -1;
}

// Gives -1 over the header, the bars and the space below the last row. Scrolled by 30, a click at
// y 40 gives (40 - 28 + 30) / 24 = 1, the second row.
int MentorResearchTableView::_rowAt(QPoint pos) const {
  const QRect t = _tableRect();
  if (!t.contains(pos) || pos.y() < kHeaderHeight) return -1;
  const int row = (pos.y() - kHeaderHeight + verticalOffset()) / kRowHeight;
  return row < static_cast<int>(_in.entries.size()) ? row : -1;
}

// Draws the header, then the rows in view, then queues a pending width report. Columns outside the
// view are skipped, but x still advances past them so that the later ones land in place.
void MentorResearchTableView::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QRect t = _tableRect();
  p.fillRect(rect(), colors::surface);
  const int hx = horizontalOffset();
  const int vy = verticalOffset();

  static const QFont headerFont = [] {
    QFont f = mentorResearchFont(10, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    return f;
  }();
  static const QFont numberFont = mentorResearchFont(11, QFont::Normal, true);
  static const QFont metaFont = mentorResearchFont(11);
  static const QFont metaTabular = mentorResearchFont(11, QFont::Normal, true);
  const QFontMetricsF headerMetrics(headerFont);
  const QFontMetricsF metaMetrics(metaFont);

  // Header.
  p.save();
  p.setClipRect(QRect(0, 0, t.width(), kHeaderHeight));
  p.setFont(headerFont);
  p.setPen(colors::secondaryText);
  p.drawText(QRectF(-hx, 0, kRowNumberWidth, kHeaderHeight), Qt::AlignCenter, QStringLiteral("#"));
  double x = kRowNumberWidth - hx;
  for (const auto& m : _metaCols) {
    if (x + m.width >= 0 && x <= t.width()) {
      if (m.key == "_images") {
        paintMaterialIcon(p, QStringLiteral("visibility"), QRectF(x + (m.width - 14) / 2, (kHeaderHeight - 14) / 2.0, 14, 14),
                          colors::secondaryText);
      } else {
        const QRectF box(x + 8, 0, m.width - 16, kHeaderHeight);
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                   headerMetrics.elidedText(m.label.toUpper(), Qt::ElideRight, box.width()));
      }
    }
    x += m.width;
  }
  // Kept for the rows below, whose question cells start at the same x as their headers.
  const double questionsLeft = x;
  for (size_t i = 0; i < _visible.size(); ++i) {
    const double w = questionColumnWidth(i);
    if (x + w >= 0 && x <= t.width()) {
      // The right side leaves out the grip's width, so a long name is cut before it reaches the
      // resize area.
      const QRectF box(x + 8, 0, w - 8 - kGripWidth, kHeaderHeight);
      const QString name = qs(mentoring::rowText(std::as_const(_visible)[i], "display_name")).toUpper();
      p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, headerMetrics.elidedText(name, Qt::ElideRight, box.width()));
    }
    x += w;
  }
  p.restore();
  p.fillRect(QRect(0, kHeaderHeight - 1, t.width(), 1), colors::divider);

  // Rows in view only.
  const int count = static_cast<int>(_in.entries.size());
  if (count > 0 && t.height() > kHeaderHeight) {
    p.save();
    // Cut to the area that needs repainting as well, so a partial update does not touch the pixels
    // around it.
    p.setClipRect(QRect(0, kHeaderHeight, t.width(), t.height() - kHeaderHeight).intersected(event->rect()));
    // Whole-number division finds the rows at both edges, including partly shown ones. Scrolled by
    // 30 in a table 300 px high, the first is 30 / 24 = 1 and the last (30 + 272) / 24 = 12,
    // unless the entries end sooner.
    const int first = std::max(0, vy / kRowHeight);
    const int last = std::min(count - 1, (vy + t.height() - kHeaderHeight) / kRowHeight);
    const QColor selectedTint = colors::withOpacity(colors::accent, 0.08);
    for (int r = first; r <= last; ++r) {
      const PreparedRow& row = _row(r);
      const double top = kHeaderHeight + r * kRowHeight - vy;
      if (_in.selectedEntryId && mentoring::rowText(std::as_const(_in.entries)[r], "id") == *_in.selectedEntryId)
        p.fillRect(QRectF(0, top, t.width(), kRowHeight), selectedTint);
      p.setFont(numberFont);
      p.setPen(colors::secondaryText);
      p.drawText(QRectF(-hx, top, kRowNumberWidth, kRowHeight), Qt::AlignCenter, row.number);
      double cx = kRowNumberWidth - hx;
      for (size_t m = 0; m < _metaCols.size(); ++m) {
        const double w = _metaCols[m].width;
        if (cx + w >= 0 && cx <= t.width()) {
          if (_metaCols[m].key == "_images") {
            if (row.hasImage)
              paintMaterialIcon(p, QStringLiteral("image"), QRectF(cx + (w - 16) / 2, top + 4, 16, 16), colors::accent);
          } else if (!row.meta[m].isEmpty()) {
            const QRectF box(cx + 8, top, w - 16, kRowHeight);
            p.setFont(_metaCols[m].key == "_date" ? metaTabular : metaFont);
            p.setPen(colors::text);
            p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                       metaMetrics.elidedText(row.meta[m], Qt::ElideRight, box.width()));
          }
        }
        cx += w;
      }
      cx = questionsLeft;
      for (size_t i = 0; i < row.cells.size(); ++i) {
        const double w = questionColumnWidth(i);
        if (cx + w >= 0 && cx <= t.width() && row.cells[i].kind != MentorCell::Kind::empty)
          _paintCell(p, QRectF(cx + 8, top, w - 16, kRowHeight), row.cells[i]);
        cx += w;
      }
    }
    p.restore();
  }
  if (_widthReportPending) {
    // Cleared before the timer is queued, so several requests ahead of one frame give one report,
    // and a request made after it gets its own.
    _widthReportPending = false;
    // After this frame, while the view is still there.
    QTimer::singleShot(0, this, [this] {
      // Mentee, visibility and width are read when the timer fires, not when it was queued. An
      // unchanged total is not set again, which saves the provider's listeners a needless
      // notification.
      if (_in.menteeId.empty() || !isVisible()) return;
      auto& notifier = _container.notifier(state::menteeStudiesContentWidthProvider(_in.menteeId));
      const double total = totalRowWidth();
      if (notifier.state() != total) notifier.set(total);
    });
  }
}

// A plain text is drawn from its laid-out form, cut to the room as the mentor cells cut
// it; every other kind paints as the mentor cells do.
void MentorResearchTableView::_paintCell(QPainter& p, const QRectF& box, const MentorCell& cell) {
  if (cell.kind == MentorCell::Kind::chip || cell.kind == MentorCell::Kind::chips) return _paintChips(p, box, cell);
  if (cell.kind != MentorCell::Kind::text) return paintMentorCell(p, box, cell);
  const int slot = mentorResearchFaceSlot(cell);
  const QFont& font = mentorResearchFace(slot);
  // The room is rounded down to whole pixels, so the laid-out text does not exceed the box and
  // widths differing by a fraction can share a layout. A box of negative width counts as 0.
  const QStaticText text = _texts->fitted(cell.text, font, slot, static_cast<int>(std::floor(std::max(0.0, box.width()))));
  p.setFont(font);
  p.setPen(cell.color);
  // drawStaticText takes the top left corner, not the baseline, so half of the spare height is
  // added to centre the text.
  p.drawStaticText(QPointF(box.left(), box.top() + (box.height() - text.size().height()) / 2), text);
}

// The mentor cells' pills: one option cut to the cell, or a row of them clipped at its end.
void MentorResearchTableView::_paintChips(QPainter& p, const QRectF& box, const MentorCell& cell) {
  const bool one = cell.kind == MentorCell::Kind::chip;
  const double radius = one ? 3 : 2;
  const double padX = one ? 4 : 3;
  const QFont& font = mentorResearchChipFace();
  static const double pillHeight = QFontMetricsF(mentorResearchChipFace()).height() + 2;
  // A single chip's text is cut to what is left inside its padding. For several chips -1 is passed
  // instead, and the clip below cuts the row off at the cell's edge.
  const int room = one ? static_cast<int>(std::floor(std::max(0.0, box.width() - 2 * padX))) : -1;
  p.save();
  p.setClipRect(box);
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(font);
  double x = box.left();
  for (const auto& chip : cell.chips) {
    if (x >= box.right()) break;
    const QStaticText text = _texts->fitted(chip.text, font, kMentorResearchChipSlot, room);
    const QSizeF size = text.size();
    const QRectF pill(x, box.center().y() - pillHeight / 2, size.width() + 2 * padX, pillHeight);
    QColor fill = chip.color;
    fill.setAlphaF(0.12f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(pill, radius, radius);
    p.setPen(chip.color);
    p.drawStaticText(QPointF(pill.left() + padX, pill.center().y() - size.height() / 2), text);
    // Leaves 3 px between pills: in a multiselect cell a text 20 px wide makes a pill of 20 + 6 =
    // 26, and the next one starts 29 px to the right.
    x = pill.right() + 3;
    if (one) break;
  }
  p.restore();
}

// The report is sent from paintEvent, so a repaint is requested along with the flag; while the
// view is hidden, the flag simply waits for the next frame.
void MentorResearchTableView::_scheduleWidthReport() {
  _widthReportPending = true;
  update();
}

// Tests the grips first, since they lie in the header and the header branch would otherwise
// swallow the press. After that come the rest of the header, the image icon and finally the row
// itself.
void MentorResearchTableView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const QPoint pos = event->position().toPoint();
  if (const int grip = _gripAt(pos); grip >= 0) {
    // Remembers the column by id, not by index, so the drag keeps to its column if the visible
    // columns change meanwhile.
    _drag = Drag{mentoring::rowText(std::as_const(_visible)[grip], "id"), questionColumnWidth(grip), pos.x()};
    return;
  }
  if (pos.y() < kHeaderHeight) {
    if (imagesHeaderRect().contains(pos) && _in.selectedEntryId && onScreenshotOpen) onScreenshotOpen(*_in.selectedEntryId);
    return;
  }
  const int row = _rowAt(pos);
  if (row < 0) return;
  // Opening an image this way leaves both the cursor and the selection alone. An images cell
  // without an image falls through and selects the row.
  if (imagesCellRect(row).contains(pos) && _row(row).hasImage) {
    // The icon takes the click; without an id it is inert.
    if (auto id = _entryId(row); id && onScreenshotOpen) onScreenshotOpen(*id);
    return;
  }
  _cursor = row;
  setFocus(Qt::MouseFocusReason);
  if (onEntrySelected) onEntrySelected(_entryId(row));
}

void MentorResearchTableView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (_drag) {
    // The width is worked out from where the drag began, not from the last move, so overshooting a
    // limit loses nothing. From 120, moving 100 px left gives 20, held at 60; coming back to 50 px
    // left gives 70.
    const double w = std::clamp(_drag->startWidth + (pos.x() - _drag->startX), kMentorMinColumnWidth,
                                kMentorMaxColumnWidth);
    _widthOverrides[_drag->columnId] = w;
    _layoutBars();
    _scheduleWidthReport();
    return;
  }
  if (_gripAt(pos) >= 0)
    setCursor(Qt::SplitHCursor);
  else if (_rowAt(pos) >= 0)
    setCursor(Qt::PointingHandCursor);
  else
    unsetCursor();
}

void MentorResearchTableView::mouseReleaseEvent(QMouseEvent* event) {
  if (_drag && event->button() == Qt::LeftButton) _drag.reset();  // the override stays
}

// Removes the override altogether, so the column returns to its template width and not to one set
// by an earlier drag or auto-fit.
void MentorResearchTableView::cancelColumnDrag() {
  if (!_drag) return;
  _widthOverrides.erase(_drag->columnId);
  _drag.reset();
  _layoutBars();
  _scheduleWidthReport();
}

// Qt sends this in place of the second press, so off the grips it is handled as a press and quick
// clicks on rows all count. On a grip it fits the column to its texts.
void MentorResearchTableView::mouseDoubleClickEvent(QMouseEvent* event) {
  const int grip = _gripAt(event->position().toPoint());
  if (grip < 0) return mousePressEvent(event);
  _drag.reset();
  const Json& column = std::as_const(_visible)[grip];
  const std::string id = mentoring::rowText(column, "id");
  // Measured from the entries, not the prepared rows, so auto-fit does not force rows out of view
  // to be built.
  _widthOverrides[id] = computeAutoFitWidth(mentorResearchFont(11), mentorAutoFitTexts(_in.entries, id),
                                            qs(mentoring::rowText(column, "display_name")));
  _layoutBars();
  _scheduleWidthReport();
}

// Scrolls sideways for a horizontal delta or with Shift held, otherwise vertically. The event is
// accepted even at the end of the range, which keeps a scrolling parent from moving instead.
void MentorResearchTableView::wheelEvent(QWheelEvent* event) {
  const QPoint pixels = event->pixelDelta();
  const QPoint angle = event->angleDelta();
  const bool sideways = angle.x() != 0 || pixels.x() != 0 || (event->modifiers() & Qt::ShiftModifier);
  QScrollBar* bar = sideways ? _hbar : _vbar;
  int step = 0;
  // Pixel deltas, as touchpads send them, are used directly. Otherwise a wheel notch of 120 moves
  // 3 rows, or 72 px; multiplying before dividing keeps finer steps, so 15 gives 9 px and not 0.
  if (!pixels.isNull())
    step = sideways && pixels.x() != 0 ? pixels.x() : pixels.y();
  else
    step = (sideways && angle.x() != 0 ? angle.x() : angle.y()) * 3 * kRowHeight / 120;
  bar->setValue(bar->value() - step);
  event->accept();
}

void MentorResearchTableView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && _drag) {
    cancelColumnDrag();
    return;
  }
  // With no entries the arrows go to the base class; _moveCursor needs at least one, or its clamp
  // would get an upper bound of -1.
  if (_in.entries.empty() || (event->key() != Qt::Key_Down && event->key() != Qt::Key_Up))
    return QWidget::keyPressEvent(event);
  _moveCursor(event->key() == Qt::Key_Down ? 1 : -1);
}

// At either end the cursor stays put and no callback runs. A cursor left beyond a list that got
// shorter comes back in: at 9 with four entries, Down gives 3.
void MentorResearchTableView::_moveCursor(int delta) {
  const int last = static_cast<int>(_in.entries.size()) - 1;
  const int next = std::clamp(_cursor + delta, 0, last);
  if (next == _cursor) return;
  _cursor = next;
  // Taken as a copy before the callbacks, so one that leads to setInputs cannot change which id
  // the next one receives.
  const auto id = _entryId(next);
  if (onEntrySelected) onEntrySelected(id);
  if (id && onScreenshotOpen) onScreenshotOpen(*id);
  _ensureRowVisible(next);
}

// Scrolls just far enough to show the whole row. With 272 px of rows in view at offset 0, row 11
// ends at 288, so the offset becomes 16; a row already in full view moves nothing.
void MentorResearchTableView::_ensureRowVisible(int index) {
  if (!_vbar->isVisibleTo(this) && _vbar->maximum() == 0) return;
  const int top = index * kRowHeight;
  const int offset = _vbar->value();
  const int view = viewportHeight();
  if (top < offset)
    _vbar->setValue(top);
  else if (top + kRowHeight > offset + view)
    _vbar->setValue(top + kRowHeight - view);
}

void MentorResearchTableView::leaveEvent(QEvent* event) {
  unsetCursor();
  QWidget::leaveEvent(event);
}

}  // namespace vp
