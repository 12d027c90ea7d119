/*
 * Paints the column headers of the trades grid from a GridColumns layout and turns pointer
 * gestures on them into changes of shared provider state. Painting, hit testing and the grip and
 * arrow boxes all start from columnRect, so what is drawn and what reacts stay together. A press
 * sets one gesture index (_resizeIndex, _arrowPressIndex or _pressIndex, which a long press turns
 * into _dragIndex); moves and the release act on the index that is set, and -1 means none. Live
 * widths travel through columnWidthOverrideProvider until the release stores them. Sort, filter
 * and hidden-row changes come back through container subscriptions.
 */
#include "presentation/screens/trades/widgets/trades_table_header.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "domain/utils/log.h"
#include "presentation/screens/trades/widgets/column_auto_fit.h"
#include "presentation/screens/trades/widgets/column_menu.h"
#include "presentation/screens/trades/widgets/column_rename_dialog.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/kit_glyphs.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/trade_detail_provider.h"
#include "state/providers/trades_table_column_actions.h"
#include "state/providers/trades_table_provider.h"
#include "state/providers/trades_table_selection.h"
#include "state/providers/trades_table_view_state.h"

namespace vp {

using namespace grid;

namespace {

constexpr int kLabelPadding = 6;
constexpr int kArrowSize = 14;
// With the 6 px padding, the arrow of a 100 px column occupies x 76 to 93, and its glyph starts at
// 78.
constexpr int kArrowBox = kArrowSize + 4;  // 2 px each side
constexpr int kDropBarWidth = 2;

// Takes the colour by value, so the shared theme colour keeps its own opacity.
QColor tradesTableHeaderWithAlpha(QColor c, double opacity) {
  c.setAlphaF(opacity);
  return c;
}

// An upward (or downward) arrow on the 24-unit grid.
void paintSortArrow(QPainter& p, const QRectF& box, bool down, const QColor& color) {
  // The restore at the end pairs with the painter state that beginGlyphGrid opens, so neither
  // branch may return early.
  beginGlyphGrid(p, box, color);
  if (down) {
    p.drawLine(QPointF(12, 5), QPointF(12, 19));
    p.drawPolyline(QPolygonF({QPointF(6, 13), QPointF(12, 19), QPointF(18, 13)}));
  } else {
    p.drawLine(QPointF(12, 19), QPointF(12, 5));
    p.drawPolyline(QPolygonF({QPointF(6, 11), QPointF(12, 5), QPointF(18, 11)}));
  }
  p.restore();
}

// The eye: outlined, or filled with a dark pupil.
void paintEye(QPainter& p, const QRectF& box, bool filled, const QColor& color) {
  beginGlyphGrid(p, box, color);
  QPainterPath lid;
  // The control points at y 2 and 22 are not reached: each curve peaks halfway, at y 7 and 17,
  // which gives a lid 10 units high.
  lid.moveTo(2, 12);
  lid.quadTo(12, 2, 22, 12);
  lid.quadTo(12, 22, 2, 12);
  if (filled) {
    p.setBrush(color);
    p.drawPath(lid);
    // The pupil is drawn over the filled lid in the surface colour, without a pen, so it looks
    // like a hole.
    p.setBrush(colors::surface);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(12, 12), 3, 3);
  } else {
    p.drawPath(lid);
    p.drawEllipse(QPointF(12, 12), 3.2, 3.2);
  }
  p.restore();
}

QFont stripFont(const QColor&) {
  QFont f(QStringLiteral("Geist"));
  f.setPixelSize(11);
  f.setWeight(QFont::Medium);
  return f;
}

}  // namespace

TradesTableHeader::TradesTableHeader(state::ProviderContainer& container, HorizontalGroup* group, QWidget* parent)
    : QWidget(parent), _container(container), _group(group) {
  setObjectName(QStringLiteral("vpTradesTableHeader"));
  setFixedHeight(kHeaderHeight);
  // Without tracking, moves would arrive only while a button is held, and hover, cursor and
  // tooltip would not follow the pointer.
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
  if (_group) connect(_group, &HorizontalGroup::offsetChanged, this, [this] { update(); });
  _longPress.setSingleShot(true);
  _longPress.setInterval(kLongPressMs);
  connect(&_longPress, &QTimer::timeout, this, [this] {
    // The timeout uses the position of the press, not the current one, so the grab offset matches
    // the point that was held.
    if (_pressIndex >= 0) beginReorderDrag(_pressIndex, _pressPos);
  });
  _autoScroll.setInterval(kAutoScrollStepMs);
  connect(&_autoScroll, &QTimer::timeout, this, [this] { _autoScrollTick(); });

  _subs.push_back(_container.listen(state::currentSheetProvider, [this](const auto&) { _followSheet(); }));
  // The filters are not cached: _paintCell reads them from the container, so a repaint is enough
  // here.
  _subs.push_back(_container.listen(state::filterStateProvider, [this](const auto&) { update(); }));
  _subs.push_back(_container.listen(state::hiddenTradeIdsProvider, [this](const state::TextSet& ids) {
    _hiddenCount = static_cast<int>(ids.size());
    update();
  }));
  _subs.push_back(_container.listen(state::screenshotPreviewModeProvider, [this](bool on) {
    _previewOn = on;
    update();
  }));
  // The hidden count and preview flag are copies kept by the listeners above; these reads give
  // them their values for the first paint.
  _hiddenCount = static_cast<int>(_container.read(state::hiddenTradeIdsProvider).size());
  _previewOn = _container.read(state::screenshotPreviewModeProvider);
  _followSheet();
}

TradesTableHeader::~TradesTableHeader() { _autoScroll.stop(); }

// Runs at construction and on each change of the current sheet. The sort state is kept per sheet,
// so a new sheet id needs a new subscription; the same id only repaints.
void TradesTableHeader::_followSheet() {
  const auto& sheet = _container.read(state::currentSheetProvider);
  // Both the provider's value and the sheet inside it can be absent; either case gives an empty
  // id, which is then followed like any other.
  _sheetId = sheet.value && *sheet.value ? (*sheet.value)->id : std::string();
  // _sortFollowed covers the first call without a sheet: both ids are empty then, and comparing
  // them alone would skip the subscription.
  if (_sortSheetId != _sheetId || !_sortFollowed) {
    _sortFollowed = true;
    _sortSheetId = _sheetId;
    // Assigning to _sortSub replaces the subscription to the previous sheet, whose sort must no
    // longer reach _sort.
    _sortSub = _container.listen(state::sortStateProvider(_sheetId), [this](const auto& value) {
      _sort = value.value ? *value.value : std::nullopt;
      update();
    });
    const auto& value = _container.read(state::sortStateProvider(_sheetId));
    _sort = value.value ? *value.value : std::nullopt;
  }
  update();
}

// The hover, resize and drag indexes point into the column list, so those past the new end are
// reset before the next paint or move uses them. A drag is ended through _finishReorder so that
// its timer stops too, and nothing is reordered.
void TradesTableHeader::setColumns(GridColumns columns) {
  _columns = std::move(columns);
  const int n = static_cast<int>(_columns.columns.size());
  if (_hoverIndex >= n) _hoverIndex = -1;
  if (_resizeIndex >= n) _resizeIndex = -1;
  if (_dragIndex >= n) _finishReorder(false);
  update();
}

void TradesTableHeader::setMergeMode(bool mergeMode) {
  if (_mergeMode == mergeMode) return;
  _mergeMode = mergeMode;
  update();
}

int TradesTableHeader::stripWidth() const { return _mergeMode ? kStripWidthWithMergeSlot : kStripWidth; }

// The first x at which scrolling columns may show. The divider counts only when there are frozen
// columns, as in paintEvent, so the clip and the hit test begin at the same pixel.
int TradesTableHeader::scrollingLeft() const {
  int x = stripWidth() + _columns.frozenWidth;
  if (_columns.frozenCount > 0) x += kFrozenDividerWidth;
  return x;
}

// Frozen columns ignore the horizontal offset; scrolling ones start at scrollingLeft and move left
// by it. The result may lie partly or wholly under the strip or outside the widget, so callers
// clip or check for themselves.
QRect TradesTableHeader::columnRect(int index) const {
  if (index < 0 || index >= static_cast<int>(_columns.columns.size())) return {};
  // The column being resized shows its live width, rounded to whole pixels. If scrolling column 2
  // goes from 100 to 130, its own box is 130 wide and the columns after it move right by 30.
  const int w = resizing() && index == _resizeIndex ? static_cast<int>(std::lround(_dragWidth)) : _columns.widths[index];
  if (index < _columns.frozenCount) return {stripWidth() + _columns.left[index], 0, w, kHeaderHeight};
  const int offset = _group ? _group->offset() : 0;
  int x = scrollingLeft() + _columns.left[index] - offset;
  // Columns after the one being resized follow its live width.
  if (resizing() && _resizeIndex >= _columns.frozenCount && index > _resizeIndex)
    x += static_cast<int>(std::lround(_dragWidth)) - _columns.widths[_resizeIndex];
  return {x, 0, w, kHeaderHeight};
}

QRect TradesTableHeader::gripRect(int index) const {
  const QRect r = columnRect(index);
  if (r.isEmpty()) return {};
  // QRect::right() is the last pixel inside, hence the + 1: a column at x 0 that is 100 wide gets
  // a grip from 88 to 99.
  return {r.right() + 1 - kGripWidth, 0, kGripWidth, kHeaderHeight};
}

// The box overlaps the grip: in a 100 px column the arrow covers 76 to 93 and the grip 88 to 99.
// Pixels 88 to 93 belong to the grip, because the press and the cursor test it first; keep that
// order.
QRect TradesTableHeader::sortArrowRect(int index) const {
  const QRect r = columnRect(index);
  if (r.isEmpty()) return {};
  return {r.right() + 1 - kLabelPadding - kArrowBox, 0, kArrowBox, kHeaderHeight};
}

QRect TradesTableHeader::previewSwitchRect() const {
  // The merge slot sits between the row number and the source cell, so merge mode moves the switch
  // right by the slot's width.
  const int x = kRowNumberWidth + (_mergeMode ? kMergeSlotWidth : 0) + kSourceWidth;
  return {x, 0, kImageWidth, kHeaderHeight};
}

int TradesTableHeader::columnAt(int x) const {
  const int n = static_cast<int>(_columns.columns.size());
  // Frozen columns are tested first, and x left of the scrolling area ends the search, because
  // scrolled columns can have boxes beneath the frozen ones and would otherwise answer for them.
  // The y of 1 is just a point inside the header's height.
  for (int i = 0; i < _columns.frozenCount && i < n; ++i)
    if (columnRect(i).contains(x, 1)) return i;
  if (x < scrollingLeft()) return -1;
  for (int i = _columns.frozenCount; i < n; ++i)
    if (columnRect(i).contains(x, 1)) return i;
  return -1;
}

// ---------------------------------------------------------------- painting

void TradesTableHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  _paintStrip(p);
  for (int i = 0; i < _columns.frozenCount; ++i) _paintCell(p, i, columnRect(i));
  if (_columns.frozenCount > 0)
    p.fillRect(QRect(stripWidth() + _columns.frozenWidth, 0, kFrozenDividerWidth, height()), colors::divider);
  const int left = scrollingLeft();
  p.save();
  // The clip keeps a partly scrolled column from painting over the strip, the frozen headers and
  // the divider, which are already drawn.
  p.setClipRect(QRect(left, 0, std::max(0, width() - left), height()));
  for (int i = _columns.frozenCount; i < static_cast<int>(_columns.columns.size()); ++i) {
    QRect box = columnRect(i);
    // Columns run left to right, so the first one that starts past the right edge ends the loop,
    // while one still hidden on the left is only skipped.
    if (box.left() >= width()) break;
    if (box.right() < left) continue;
    _paintCell(p, i, box);
  }
  p.restore();
  // Painted after the clip is lifted, so the dragged image lies above the cells and may pass over
  // the frozen part.
  if (_dragIndex >= 0) {
    // The dragged image keeps the pointer's offset in the cell and moves along x only.
    const auto& column = _columns.columns[_dragIndex];
    QRect img(_dragPos.x() - _dragGrabOffset, 0, _columns.widths[_dragIndex], kHeaderHeight);
    p.fillRect(img.adjusted(0, 2, 2, 2), QColor(0, 0, 0, 70));
    p.fillRect(img, colors::surface);
    QFont f(QStringLiteral("Geist"));
    f.setPixelSize(11);
    f.setWeight(QFont::Medium);
    p.setFont(f);
    p.setPen(colors::accent);
    const QRect text = img.adjusted(kLabelPadding, 0, -kLabelPadding, 0);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(f).elidedText(QString::fromStdString(column.displayName), Qt::ElideRight, text.width()));
  }
  p.fillRect(QRect(0, height() - 1, width(), 1), colors::divider);
}

void TradesTableHeader::_paintStrip(QPainter& p) {
  const QRect number = rowNumberRect();
  QFont f = stripFont(colors::secondaryText);
  p.setFont(f);
  if (_hiddenCount == 0) {
    p.setPen(colors::secondaryText);
    p.drawText(number, Qt::AlignCenter, QStringLiteral("#"));
  } else {
    const QString count = QString::number(_hiddenCount);
    // Measured in the same tabular font the count is painted in; another font would put the pair
    // off centre. The eye takes 14 px and the gap 3, so a 13 px count makes 30 px in all and
    // starts 15 px left of the centre.
    const double textWidth = QFontMetricsF(tabularFont(f)).horizontalAdvance(count);
    const double total = 14 + 3 + textWidth;
    const double x = number.center().x() + 0.5 - total / 2;
    paintEye(p, QRectF(x, (kHeaderHeight - 14) / 2.0, 14, 14), false, colors::accent);
    p.setFont(tabularFont(f));
    p.setPen(colors::accent);
    p.drawText(QRectF(x + 17, 0, textWidth + 1, kHeaderHeight), Qt::AlignVCenter | Qt::AlignLeft, count);
  }
  const QRect sw = previewSwitchRect();
  const QRectF square(sw.center().x() + 0.5 - 13, (kHeaderHeight - 26) / 2.0, 26, 26);
  if (_hoverPreview) {
    p.setPen(Qt::NoPen);
    p.setBrush(tradesTableHeaderWithAlpha(colors::accent, 0.18));
    p.drawRoundedRect(square, 6, 6);
  }
  // The eye is filled while the preview is on, and painted after the hover square so that it stays
  // on top.
  paintEye(p, QRectF(square.center().x() - 7, square.center().y() - 7, 14, 14), _previewOn,
           _previewOn ? colors::accent : colors::secondaryText);
}

void TradesTableHeader::_paintCell(QPainter& p, int index, const QRect& box) {
  const auto& column = _columns.columns[index];
  const bool dragged = index == _dragIndex;
  p.save();
  if (dragged) p.setOpacity(0.3);
  QRect cell = box;
  // The bar marks the edge the dragged column would land before. The cell's content moves right by
  // the bar's 2 px, while columnRect and hit testing stay as they are.
  if (index == _dropIndex) {
    p.fillRect(QRect(box.left(), 0, kDropBarWidth, kHeaderHeight), colors::accent);
    cell.translate(kDropBarWidth, 0);
  }
  const auto& filters = _container.read(state::filterStateProvider);
  const auto filter = filters.find(column.id);
  const bool filtered = filter != filters.end() && !filter->second.empty();
  const bool hovered = index == _hoverIndex;
  // A filtered column keeps its tint under the pointer; the hover tint is for unfiltered ones.
  if (filtered) {
    p.fillRect(cell, tradesTableHeaderWithAlpha(colors::accent, 0.08));
  } else if (hovered) {
    p.fillRect(cell, tradesTableHeaderWithAlpha(colors::white, 0.04));
  }
  const bool isSort = _sort && _sort->columnId == column.id;
  const bool showArrow = isSort || hovered;
  QRect label = cell.adjusted(kLabelPadding, 0, -kLabelPadding, 0);
  // The label gives up the arrow's 18 px only while an arrow shows, so hovering can shorten a long
  // name.
  if (showArrow) label.setRight(label.right() - kArrowBox);
  const QFont f = headerLabelFont();
  p.setFont(f);
  p.setPen(colors::secondaryText);
  p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetrics(f).elidedText(QString::fromStdString(column.displayName).toUpper(), Qt::ElideRight,
                                        std::max(0, label.width())));
  if (showArrow) {
    const QColor color = isSort ? colors::accent : tradesTableHeaderWithAlpha(colors::secondaryText, 0.5);
    // Repeats the position of sortArrowRect with the 2 px side margin added; change both together,
    // or clicks will miss the drawn arrow.
    const QRectF arrow(cell.right() + 1 - kLabelPadding - kArrowBox + 2, (kHeaderHeight - kArrowSize) / 2.0,
                       kArrowSize, kArrowSize);
    // A hovered column that is not the sorted one shows a faint upward arrow; down appears only
    // for a descending sort.
    paintSortArrow(p, arrow, isSort && !_sort->ascending, color);
  }
  p.restore();
}

// ---------------------------------------------------------------- gestures

void TradesTableHeader::_setHover(int index) {
  if (_hoverIndex == index) return;
  _hoverIndex = index;
  update();
}

// Tests the same areas in the same order as mousePressEvent, so the cursor tells what a press
// would do. It reads _hoverIndex, so mouseMoveEvent sets the hover first.
void TradesTableHeader::_updateCursor(QPoint pos) {
  const int i = columnAt(pos.x());
  if (resizing() || (i >= 0 && gripRect(i).contains(pos))) {
    setCursor(Qt::SizeHorCursor);
  } else if ((i >= 0 && (i == _hoverIndex || (_sort && _sort->columnId == _columns.columns[i].id)) &&
              sortArrowRect(i).contains(pos)) ||
             previewSwitchRect().contains(pos) || (_hiddenCount > 0 && rowNumberRect().contains(pos))) {
    setCursor(Qt::PointingHandCursor);
  } else {
    unsetCursor();
  }
  // The tooltip belongs to the whole widget, so it must be emptied again once the pointer leaves
  // the row number.
  if (_hiddenCount > 0 && rowNumberRect().contains(pos)) {
    setToolTip(QStringLiteral("Show all hidden rows (%1)").arg(_hiddenCount));
  } else {
    setToolTip({});
  }
}

void TradesTableHeader::mousePressEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  const int i = columnAt(pos.x());
  if (e->button() == Qt::RightButton) {
    // A right press on the grip opens no menu, but it is accepted all the same.
    if (i >= 0 && !gripRect(i).contains(pos)) _showColumnMenu(i);
    e->accept();
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  // No column under the pointer: the strip's two controls are tried, and a press on the divider or
  // past the last column does nothing.
  if (i < 0) {
    if (_hiddenCount > 0 && rowNumberRect().contains(pos)) {
      _container.notifier(state::hiddenTradeIdsProvider).set({});
    } else if (previewSwitchRect().contains(pos)) {
      _togglePreview();
    }
    return;
  }
  if (gripRect(i).contains(pos)) {
    // The grip takes every pointer event in its 12 px.
    _resizeIndex = i;
    const auto& overrides = _container.read(state::columnWidthOverrideProvider);
    auto held = overrides.find(_columns.columns[i].id);
    // An override already held is preferred because it keeps the fraction of a pixel that the
    // integer layout width has lost.
    _dragWidth = held != overrides.end() ? held->second : _columns.widths[i];
    _lastX = e->position().x();
    // Takes the keyboard although the focus policy refuses clicks, so that Escape reaches
    // keyPressEvent and cancels the resize.
    setFocus(Qt::MouseFocusReason);
    return;
  }
  // The arrow reacts only where it is painted: on the hovered or the sorted column. Elsewhere the
  // press goes on to the long press.
  const bool arrowShown = i == _hoverIndex || (_sort && _sort->columnId == _columns.columns[i].id);
  if (arrowShown && sortArrowRect(i).contains(pos)) {
    _arrowPressIndex = i;
    return;
  }
  // Frozen columns start no long press, so they cannot be dragged.
  if (i >= _columns.frozenCount) {
    _pressIndex = i;
    _pressPos = pos;
    _longPress.start();
  }
}

void TradesTableHeader::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  if (resizing()) {
    const double x = e->position().x();
    // Adds the movement since the last event to a width that is clamped each time. After a limit
    // is reached, the width changes again as soon as the pointer turns back, without first
    // returning to the column's edge.
    _dragWidth = state::clampColumnWidth(_dragWidth + (x - _lastX));
    _lastX = x;
    auto widths = _container.read(state::columnWidthOverrideProvider);
    // The live width is published by column id in a copy of the map, so other readers of the
    // provider can follow the resize before anything is stored.
    widths[_columns.columns[_resizeIndex].id] = _dragWidth;
    _container.notifier(state::columnWidthOverrideProvider).set(std::move(widths));
    return;
  }
  if (_dragIndex >= 0) {
    _dragPos = QPoint(pos.x(), 0);
    const int target = columnAt(pos.x());
    // Over the dragged column itself, a frozen column or no column there is no target, and
    // releasing there changes nothing.
    _dropIndex = target >= _columns.frozenCount && target != _dragIndex ? target : -1;
    // Near an edge the scrolling part moves on its own; see _autoScrollTick.
    if (!_autoScroll.isActive()) _autoScroll.start();
    update();
    return;
  }
  if (_pressIndex >= 0 && (pos - _pressPos).manhattanLength() > QGuiApplication::styleHints()->startDragDistance())
    _longPress.stop();  // moved before the hold: no drag
  const bool overPreview = previewSwitchRect().contains(pos);
  if (overPreview != _hoverPreview) {
    _hoverPreview = overPreview;
    update();
  }
  _setHover(columnAt(pos.x()));
  _updateCursor(pos);
}

void TradesTableHeader::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  _longPress.stop();
  // Cleared for each release; a running drag is tracked by _dragIndex, which beginReorderDrag has
  // already set.
  _pressIndex = -1;
  if (resizing()) {
    _commitResize();
    return;
  }
  if (_dragIndex >= 0) {
    _finishReorder(true);
    return;
  }
  if (_arrowPressIndex >= 0) {
    // The index is cleared before sorting, and a release outside the arrow box drops the click
    // without sorting.
    const int i = std::exchange(_arrowPressIndex, -1);
    if (sortArrowRect(i).contains(pos)) _toggleSort(i);
  }
}

// Qt sends this event in place of the second press, after the first click has had its own press
// and release. On the grip it fits the width, elsewhere it renames; columns only, left button
// only.
void TradesTableHeader::mouseDoubleClickEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  const int i = columnAt(pos.x());
  if (e->button() != Qt::LeftButton || i < 0) return;
  if (gripRect(i).contains(pos)) {
    // The press of the double click started a resize that did not move.
    _resizeIndex = -1;
    _autoFit(i);
    return;
  }
  // Double-clicking where the arrow sits must not open the rename dialog, since the first click
  // may already have sorted.
  if (sortArrowRect(i).contains(pos)) return;
  _longPress.stop();
  _pressIndex = -1;
  showColumnRenameDialog(_columns.columns[i], this, _container);
}

void TradesTableHeader::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape && (resizing() || _dragIndex >= 0)) {
    if (resizing()) cancelResize();
    if (_dragIndex >= 0) _finishReorder(false);
    return;
  }
  QWidget::keyPressEvent(e);
}

void TradesTableHeader::leaveEvent(QEvent*) {
  _hoverPreview = false;
  // The hover stays during a resize or drag, which may carry the pointer outside the header.
  if (!resizing() && _dragIndex < 0) _setHover(-1);
  update();
}

void TradesTableHeader::wheelEvent(QWheelEvent* e) {
  const QPoint pixels = e->pixelDelta();
  // Pixel deltas are used when the device gives them; otherwise the angle is halved, so one
  // sideways notch of 120 becomes 60 px. The sign is turned because a positive delta means moving
  // towards lower offsets.
  const int dx = !pixels.isNull() ? -pixels.x() : -e->angleDelta().x() / 2;
  if (dx != 0 && onHorizontalWheel) onHorizontalWheel(dx);
  // Accepted even when only the vertical part is set, so the event does not go on to the parent.
  e->accept();
}

// ---------------------------------------------------------------- actions

void TradesTableHeader::_snack(const std::string& text) {
  showSnackBar(this, QString::fromStdString(text), 2000, colors::elevated);
}

void TradesTableHeader::_toggleSort(int index) {
  state::toggleColumnSort(_container, _sheetId, _columns.columns[index].id);
}

void TradesTableHeader::cancelResize() {
  if (!resizing()) return;
  const std::string id = _columns.columns[_resizeIndex].id;
  // The id is taken before the index is cleared, and the index is cleared before the override
  // goes, so whoever reacts to the override finds no resize running.
  _resizeIndex = -1;
  auto widths = _container.read(state::columnWidthOverrideProvider);
  // The provider is told only if there was an override to remove.
  if (widths.erase(id)) _container.notifier(state::columnWidthOverrideProvider).set(std::move(widths));
  update();
}

void TradesTableHeader::_commitResize() {
  if (!resizing()) return;
  const std::string id = _columns.columns[_resizeIndex].id;
  const double width = _dragWidth;
  // Ends the resize before anything is stored, so the header is already out of the gesture if
  // storing fails or changes the columns.
  _resizeIndex = -1;
  // A press without movement leaves no live width and writes nothing.
  const auto& overrides = _container.read(state::columnWidthOverrideProvider);
  if (!overrides.count(id)) return;
  // A guarded pointer, because the header may be gone when the message callback runs or the
  // exception is caught.
  QPointer<TradesTableHeader> self(this);
  try {
    state::storeColumnWidth(_container, id, width, [self](const std::string& text) {
      if (self) self->_snack(text);
    });
  } catch (const std::exception& e) {
    debugLog("Trades", std::string("storing a column width failed: ") + e.what());
    if (self) showSnackBar(self, QString::fromStdString(e.what()), SnackKind::failure);
  }
}

void TradesTableHeader::_autoFit(int index) {
  // A copy rather than a reference: obtaining a writable column can replace the column list while
  // this method still needs the old id and settings.
  const db::TemplateColumn column = _columns.columns[index];
  QPointer<TradesTableHeader> self(this);
  try {
    auto target = state::writableColumnId(_container, column.id, [self](const std::string& text) {
      if (self) self->_snack(text);
    });
    // Without a writable column nothing is measured or stored.
    if (!target) return;
    // The copy re-keyed the sheet's trades to the copy's ids: read them there.
    const int width = autoFitColumnWidth(column, *target, _container.read(state::displayTradesProvider),
                                         _container.read(state::dateTimeFormatterProvider));
    // Stores under the writable id, which can differ from the shown one, and passes no message
    // callback, as writableColumnId was already given one.
    state::storeColumnWidth(_container, *target, width, {});
    auto widths = _container.read(state::columnWidthOverrideProvider);
    // The override is removed under the old id, where a resize would have put it, and only after
    // the store succeeded; left in place, it could hide the fitted width.
    if (widths.erase(column.id)) _container.notifier(state::columnWidthOverrideProvider).set(std::move(widths));
  } catch (const std::exception& e) {
    debugLog("Trades", std::string("auto-fitting a column failed: ") + e.what());
    if (self) showSnackBar(self, QString::fromStdString(e.what()), SnackKind::failure);
  }
}

void TradesTableHeader::_showColumnMenu(int index) {
  const QRect r = columnRect(index);
  // Anchors the menu one pixel below the header, under the middle of the column.
  const QPoint anchor = mapToGlobal(QPoint(r.center().x(), r.bottom() + 1));
  if (onColumnMenu) {
    onColumnMenu(index, anchor);
    return;
  }
  ColumnMenuTarget target{_columns.columns[index], index, _columns.frozenCount, _sheetId};
  showColumnMenu(this, _container, target, anchor);
}

void TradesTableHeader::beginReorderDrag(int index, QPoint pos) {
  if (index < _columns.frozenCount || index >= static_cast<int>(_columns.columns.size())) return;
  _longPress.stop();
  _pressIndex = -1;
  _dragIndex = index;
  _dropIndex = -1;
  // Pressing at x 130 on a column that starts at 100 gives 30, and the image is then drawn 30 px
  // left of the pointer throughout the drag.
  _dragGrabOffset = pos.x() - columnRect(index).left();
  _dragPos = QPoint(pos.x(), 0);
  _scrollCarry = 0;
  update();
}

// The single end of a drag, for both dropping and cancelling. All drag state is reset first, so a
// column change caused by the reorder finds no drag to end a second time.
void TradesTableHeader::_finishReorder(bool drop) {
  _autoScroll.stop();
  _scrollCarry = 0;
  const int dragged = std::exchange(_dragIndex, -1);
  const int target = std::exchange(_dropIndex, -1);
  update();
  if (!drop || dragged < 0 || target < 0) return;
  std::vector<std::string> shown;
  // The ids are copied out, so the arguments of the reorder stay valid even if _columns is
  // replaced during the call.
  for (const auto& c : _columns.columns) shown.push_back(c.id);
  try {
    // The dragged column lands before the target. A failure is logged and shown, and the header
    // keeps the columns it has.
    state::reorderShownColumns(_container, shown, shown[dragged], shown[target]);
  } catch (const std::exception& e) {
    debugLog("Trades", std::string("reordering columns failed: ") + e.what());
    showSnackBar(this, QString::fromStdString(e.what()), SnackKind::failure);
  }
}

void TradesTableHeader::_autoScrollTick() {
  if (_dragIndex < 0 || !_group) {
    _autoScroll.stop();
    return;
  }
  // A 24 x 24 square around the pointer; the part past the visible edge is the step.
  const double half = 12;
  const double left = scrollingLeft();
  const double right = width();
  double step = 0;
  // With a width of 600, a pointer at 595 reaches 7 px past the edge and scrolls 7 px per tick; at
  // 620 the 32 px are held to 20. The left side mirrors this with a negative step.
  if (_dragPos.x() + half > right) step = std::min(kAutoScrollMaxStep, _dragPos.x() + half - right);
  if (_dragPos.x() - half < left) step = -std::min(kAutoScrollMaxStep, left - (_dragPos.x() - half));
  if (step == 0) {
    _scrollCarry = 0;
    // The timer keeps running in the middle area, ready for the pointer to come back to an edge.
    return;
  }
  // Steps below a pixel add up instead of being lost to the integer offset.
  _scrollCarry += step;
  const int whole = static_cast<int>(std::trunc(_scrollCarry));
  if (whole == 0) return;
  _scrollCarry -= whole;
  const int before = _group->offset();
  _group->setOffset(before + whole);
  if (_group->offset() == before) _scrollCarry = 0;  // at an end
  // The columns have moved under a pointer that may be still, so the drop target is looked up
  // again here as well as on moves.
  const int target = columnAt(_dragPos.x());
  _dropIndex = target >= _columns.frozenCount && target != _dragIndex ? target : -1;
  update();
}

void TradesTableHeader::_togglePreview() {
  auto& holder = _container.notifier(state::screenshotPreviewModeProvider);
  const bool on = !_container.read(state::screenshotPreviewModeProvider);
  holder.set(on);
  if (!on) return;
  const auto& trades = _container.read(state::displayTradesProvider);
  // Switching the preview on also selects the first displayed trade; an empty list, or switching
  // off, leaves the selection alone.
  if (!trades.empty()) _container.notifier(state::selectedRowProvider).set(trades.front()->id);
}

}  // namespace vp
