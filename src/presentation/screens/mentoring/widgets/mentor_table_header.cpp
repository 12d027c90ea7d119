/*
 * Paints the column headers and turns mouse input on them into a sort, a resize, a reorder or a
 * menu. A running gesture is held as a column index, with -1 for none, and painting, hit testing
 * and menu placement all take their geometry from `columnRect`. Results leave in two ways: widths
 * through `onWidthOverride`, the rest through providers keyed by the mentee id. The header does
 * not reorder, hide or freeze columns in its own model; it shows such a change once the host calls
 * `setModel`. Sort state and hidden-trade count come back through subscriptions.
 */
#include "presentation/screens/mentoring/widgets/mentor_table_header.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

#include "presentation/screens/mentoring/widgets/mentor_filter_editor.h"
#include "presentation/screens/mentoring/widgets/mentor_filter_popup.h"
#include "presentation/screens/trades/widgets/trades_grid_model.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/display_helpers.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/app_menu.h"
#include "services/platform/qt_text.h"
#include "state/providers/hidden_trades_provider.h"

namespace vp {

namespace {

QFont mentorHeaderLabelFont() {
  QFont f(QStringLiteral("Geist"));
  f.setPixelSize(10);
  f.setWeight(QFont::DemiBold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
  return f;
}

QString mentorHeaderLabel(const Json& column) { return qs(mentorColumnName(column)).toUpper(); }

}  // namespace

MentorTableHeader::MentorTableHeader(state::ProviderContainer& container, std::string menteeId,
                                     grid::HorizontalGroup* group, QWidget* parent)
    : QWidget(parent), _container(container), _menteeId(std::move(menteeId)), _group(group) {
  setObjectName(QStringLiteral("vpMentorTableHeader"));
  setFixedHeight(kMentorHeaderHeight);
  // Moves must arrive with no button held, or hover and the grip cursor would not follow the
  // pointer.
  setMouseTracking(true);
  // A click takes the focus, so that Escape reaches `keyPressEvent` during a drag.
  setFocusPolicy(Qt::ClickFocus);
  _longPress.setSingleShot(true);
  _longPress.setInterval(kLongPressMs);
  connect(&_longPress, &QTimer::timeout, this, [this] {
    // A press on the grip sets `_resizeIndex` and not `_pressIndex`, so holding still there does
    // not start a reorder.
    if (_pressIndex >= 0 && _resizeIndex < 0) beginReorderDrag(_pressIndex, _pressPos);
  });
  if (_group) {
    // The signal tells of later changes only, so the offset the group already has is read here.
    _offset = _group->offset();
    connect(_group, &grid::HorizontalGroup::offsetChanged, this, [this](int offset) { setHorizontalOffset(offset); });
  }
  // Read once up front so that the first paint has both values; the listeners below keep these
  // copies current.
  _sort = _container.read(state::mentorSortStateProvider(_menteeId));
  _hiddenCount = int(_container.read(state::mentorHiddenTradeIdsProvider(_menteeId)).size());
  _subs.push_back(_container.listen(state::mentorSortStateProvider(_menteeId), [this](const auto& sort) {
    _sort = sort;
    update();
  }));
  _subs.push_back(_container.listen(state::mentorHiddenTradeIdsProvider(_menteeId), [this](const auto& hidden) {
    _hiddenCount = int(hidden.size());
    update();
  }));
}

MentorTableHeader::~MentorTableHeader() = default;

// Replaces columns, widths and rows together while a gesture may be running. A resize calls the
// host on each move, and the host may answer with a new model, so gestures whose index still fits
// are kept and the others dropped.
void MentorTableHeader::setModel(MentorHeaderModel model) {
  // `_rows` dereferences this pointer without a test, so null becomes an empty list.
  if (!model.rows) model.rows = std::make_shared<const std::vector<Json>>();
  // Makes the two vectors equally long: three columns with two widths get the default for the
  // third, and surplus widths are cut.
  model.widths.resize(model.columns.size(), kMentorDefaultColumnWidth);
  _model = std::move(model);
  if (_resizeIndex >= int(_model.columns.size())) _resizeIndex = -1;
  if (_dragIndex >= int(_model.columns.size())) _finishReorder(false);
  if (_hoverIndex >= int(_model.columns.size())) _hoverIndex = -1;
  update();
}

void MentorTableHeader::setHorizontalOffset(int offset) {
  if (offset == _offset) return;
  _offset = offset;
  update();
}

int MentorTableHeader::frozenCount() const {
  // A stored count of 5 with 3 columns shown gives 3; a negative one gives 0.
  return std::clamp(_model.frozenCount, 0, int(_model.columns.size()));
}

double MentorTableHeader::currentWidth(int index) const {
  if (index < 0 || index >= int(_model.widths.size())) return 0;
  // The dragged width is used at once, without waiting for the host to send it back in a model.
  if (index == _resizeIndex) return _dragWidth;
  return _model.widths[size_t(index)];
}

// The first x to the right of the frozen part, divider included. With a 40 px row-number header,
// no gap, frozen widths 100 and 80 and a divider, it is 40 + 100 + 80 + 1 = 221.
int MentorTableHeader::_frozenRight() const {
  const int frozen = frozenCount();
  int right = _columnsLeft();
  for (int i = 0; i < frozen; ++i) right += int(currentWidth(i));
  if (frozen > 0 && _model.frozenDivider) right += 1;
  return right;
}

const std::vector<Json>& MentorTableHeader::_rows() {
  if (_model.rowsSource) {
    // A null answer from the source leaves the previous rows in place, so the result can always be
    // dereferenced.
    if (auto rows = _model.rowsSource()) _model.rows = std::move(rows);
  }
  return *_model.rows;
}

// Frozen columns ignore the offset; the others shift left by it and right by the divider. With
// widths 100 and 80, one frozen column, a divider and an offset of 30, column 1 starts at 40 + 100
// - 30 + 1 = 111. The box is not clipped, so a scrolled column may lie under the frozen ones.
QRect MentorTableHeader::columnRect(int index) const {
  if (index < 0 || index >= int(_model.columns.size())) return {};
  const int frozen = frozenCount();
  double x = _columnsLeft();
  for (int i = 0; i < index; ++i) x += currentWidth(i);
  if (index >= frozen) x -= _offset;
  if (index >= frozen && frozen > 0 && _model.frozenDivider) x += 1;
  return QRect(int(x), 0, int(currentWidth(index)), kMentorHeaderHeight);
}

QRect MentorTableHeader::gripRect(int index) const {
  const QRect box = columnRect(index);
  if (box.isEmpty()) return {};
  // QRect::right() is the last pixel inside, hence the + 1. A box from 140 to 239 with a 12 px
  // grip gives a grip from 228 to 239.
  return QRect(box.right() + 1 - kMentorGripWidth, 0, kMentorGripWidth, kMentorHeaderHeight);
}

// Uses the same boxes as painting. The divider pixel belongs to no column: it lies past the last
// frozen box and left of where scrolling columns begin to count, so it gives -1.
int MentorTableHeader::columnAt(QPoint pos) const {
  if (pos.y() < 0 || pos.y() >= kMentorHeaderHeight || pos.x() < _columnsLeft()) return -1;
  const int frozen = frozenCount();
  const int frozenRight = _frozenRight();
  for (int i = 0; i < int(_model.columns.size()); ++i) {
    // Scrolling columns under the frozen ones are not hit.
    if (i >= frozen && pos.x() < frozenRight) continue;
    const QRect box = columnRect(i);
    if (pos.x() >= box.left() && pos.x() <= box.right()) return i;
  }
  return -1;
}

// An index out of range gives an empty id, which `_finishReorder` takes as no target.
std::string MentorTableHeader::_idAt(int index) const {
  if (index < 0 || index >= int(_model.columns.size())) return {};
  return mentorColumnId(_model.columns[size_t(index)]);
}

QString MentorTableHeader::rowNumberTooltip() const {
  if (_hiddenCount == 0) return {};
  return QStringLiteral("Show all hidden rows (%1)").arg(_hiddenCount);
}

// ---- painting ---------------------------------------------------------------------------

void MentorTableHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), colors::surface);
  const int frozen = frozenCount();
  const int frozenRight = _frozenRight();
  // Scrolling cells first, clipped right of the frozen ones.
  p.save();
  p.setClipRect(QRect(frozenRight, 0, std::max(0, width() - frozenRight), height()));
  for (int i = frozen; i < int(_model.columns.size()); ++i) {
    const QRect box = columnRect(i);
    // Cells scrolled wholly out of sight are skipped.
    if (box.right() < frozenRight || box.left() > width()) continue;
    _paintCell(p, i, box, false);
  }
  p.restore();
  // Frozen cells, divider and row-number header come after the scrolling cells and outside their
  // clip.
  for (int i = 0; i < frozen; ++i) _paintCell(p, i, columnRect(i), false);
  if (frozen > 0 && _model.frozenDivider) p.fillRect(QRect(frozenRight - 1, 0, 1, height()), colors::divider);
  _paintRowNumber(p);
  p.setPen(colors::divider);
  p.drawLine(0, height() - 1, width(), height() - 1);

  // Drawn last, so the drop mark and the carried copy lie over all other cells.
  if (_dragIndex >= 0) {
    if (_dropIndex >= 0) {
      const QRect target = columnRect(_dropIndex);
      p.fillRect(QRect(target.left() - 1, 0, 2, kMentorHeaderHeight), colors::accent);
    }
    // The carried copy keeps the point where the cell was grabbed.
    const QRect copy(_dragPos.x() - _dragGrabOffset, 0, int(currentWidth(_dragIndex)), kMentorHeaderHeight);
    _paintCell(p, _dragIndex, copy, true);
  }
}

// Draws one header cell in place, or as the carried copy when `ghost` is set. The copy has a
// raised background, a border and accent text, and shows neither hover nor arrow.
void MentorTableHeader::_paintCell(QPainter& p, int index, const QRect& box, bool ghost) {
  const Json& column = _model.columns[size_t(index)];
  const std::string id = mentorColumnId(column);
  p.save();
  // Intersecting keeps the clip set by `paintEvent`; replacing it would let a half-scrolled cell
  // paint over the frozen ones.
  p.setClipRect(box, Qt::IntersectClip);
  if (ghost) {
    p.setClipping(false);
    p.fillRect(box, colors::elevated);
    p.setPen(colors::withOpacity(Qt::black, 0.4));
    // One pixel less on the right and bottom, because drawRect with a thin pen reaches one pixel
    // beyond the rectangle's size.
    p.drawRect(box.adjusted(0, 0, -1, -1));
  } else if (index == _dragIndex) {
    // The cell being carried stays in its place, faded.
    p.setOpacity(0.3);
  }
  const bool hovered = !ghost && index == _hoverIndex && _dragIndex < 0;
  if (hovered) p.fillRect(box, colors::withOpacity(Qt::white, 0.04));
  const bool sorted = _sort && _sort->columnId == id;
  const bool arrow = !ghost && (sorted || hovered);
  const QFont font = mentorHeaderLabelFont();
  QFontMetricsF fm(font);
  // Takes off 8 px of padding on each side, and 16 px for the arrow (a 4 px gap and a 12 px icon).
  // A 100 px cell with an arrow leaves 68 px for text; a 20 px cell would go negative and gets 0.
  const double room = std::max(0.0, box.width() - 16.0 - (arrow ? 16.0 : 0.0));
  const QString label = fm.elidedText(mentorHeaderLabel(column), Qt::ElideRight, room);
  p.setFont(font);
  p.setPen(ghost ? colors::accent : colors::secondaryText);
  const QRectF textBox(box.left() + 8, box.top(), room, box.height());
  p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, label);
  if (arrow) {
    // The arrow follows the elided text rather than the cell's edge.
    const double x = box.left() + 8 + fm.horizontalAdvance(label) + 4;
    const QRectF icon(x, box.center().y() - 5.5, 12, 12);
    // A sorted column shows its direction in the accent colour; a column that is merely hovered
    // shows a faint up arrow.
    if (sorted)
      paintMaterialIcon(p, _sort->ascending ? QStringLiteral("arrow_upward") : QStringLiteral("arrow_downward"), icon,
                        colors::accent);
    else
      paintMaterialIcon(p, QStringLiteral("arrow_upward"), icon, colors::withOpacity(colors::secondaryText, 0.5));
  }
  p.restore();
}

void MentorTableHeader::_paintRowNumber(QPainter& p) {
  const QRect box = rowNumberRect();
  p.fillRect(box, colors::surface);
  QFont f(QStringLiteral("Geist"));
  f.setPixelSize(11);
  f.setWeight(QFont::Medium);
  p.setFont(f);
  if (_hiddenCount == 0) {
    p.setPen(colors::secondaryText);
    p.drawText(box, Qt::AlignCenter, QStringLiteral("#"));
    return;
  }
  const QFont tab = tabularFont(f);
  p.setFont(tab);
  const QString count = QString::number(_hiddenCount);
  const double textWidth = QFontMetricsF(tab).horizontalAdvance(count);
  // Icon, gap and number are centred as one group. In a 40 px box a 12 px wide number makes a
  // total of 26, so the icon starts at 7 and the number at 21.
  const double total = 12 + 2 + textWidth;
  const double x = box.left() + (box.width() - total) / 2;
  paintMaterialIcon(p, QStringLiteral("visibility_outlined"), QRectF(x, box.center().y() - 5.5, 12, 12),
                    colors::secondaryText);
  p.setPen(colors::accent);
  p.drawText(QRectF(x + 14, box.top(), textWidth + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter, count);
}

// ---- gestures ---------------------------------------------------------------------------

bool MentorTableHeader::event(QEvent* e) {
  // Tooltips are handled here in full, because only the row-number area has one and its text
  // depends on the count. Elsewhere a tooltip still open is hidden.
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    if (rowNumberRect().contains(help->pos()) && _hiddenCount > 0)
      QToolTip::showText(help->globalPos(), rowNumberTooltip(), this);
    else
      QToolTip::hideText();
    return true;
  }
  return QWidget::event(e);
}

void MentorTableHeader::_setHover(int index) {
  // Mouse moves come in quick succession; a repaint is needed only when the pointer enters another
  // cell.
  if (index == _hoverIndex) return;
  _hoverIndex = index;
  update();
}

void MentorTableHeader::_updateCursor(QPoint pos) {
  // During a resize the pointer may leave the grip, yet the split cursor stays.
  if (_resizeIndex >= 0) return setCursor(Qt::SplitHCursor);
  if (rowNumberRect().contains(pos)) return setCursor(_hiddenCount > 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
  const int index = columnAt(pos);
  if (index < 0) return setCursor(Qt::ArrowCursor);
  setCursor(gripRect(index).contains(pos) ? Qt::SplitHCursor : Qt::PointingHandCursor);
}

void MentorTableHeader::mousePressEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  if (e->button() != Qt::LeftButton) return;
  // Remembered until the release, which has to fall in the same area to count as a click.
  _pressOnRowNumber = rowNumberRect().contains(pos);
  if (_pressOnRowNumber) return;
  const int index = columnAt(pos);
  if (index < 0) return;
  // The grip is tested before the cell, so a press there starts a resize and leaves `_pressIndex`
  // unset; its release therefore does not sort.
  if (gripRect(index).contains(pos)) {
    _resizeIndex = index;
    // Read from the model, as `currentWidth` would already return the old `_dragWidth` now that
    // `_resizeIndex` is set.
    _dragWidth = _model.widths[size_t(index)];
    _lastX = e->position().x();
    setCursor(Qt::SplitHCursor);
    return;
  }
  _pressIndex = index;
  _pressPos = pos;
  // Frozen columns stay where they are.
  if (index >= frozenCount()) _longPress.start();
}

void MentorTableHeader::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  if (_resizeIndex >= 0) {
    // Adds the movement since the last event: a width of 100 with the pointer going from 240 to
    // 245 becomes 105. As `_lastX` moves on even when the width is held at a limit, the width
    // changes again as soon as the pointer turns back.
    _dragWidth = clampMentorColumnWidth(_dragWidth + (e->position().x() - _lastX));
    _lastX = e->position().x();
    if (onWidthOverride) onWidthOverride(_idAt(_resizeIndex), _dragWidth);
    update();
    return;
  }
  if (_dragIndex >= 0) {
    _dragPos = QPoint(pos.x(), 0);  // along the row only
    // Tested at mid-height, so a pointer that drifts above or below the row still finds its
    // target.
    const int over = columnAt(QPoint(pos.x(), kMentorHeaderHeight / 2));
    // A target must be a scrolling column with an id other than the dragged one. Off the columns
    // `over` is -1, which is below any frozen count, and so gives no target.
    const int target = over >= frozenCount() && over != _dragIndex && _idAt(over) != _idAt(_dragIndex) ? over : -1;
    _dropIndex = target;
    update();
    return;
  }
  // More than 8 px of combined movement stops the long press: 5 across and 4 down make 9. The
  // press itself stays, so a release on the same cell still sorts.
  if (_pressIndex >= 0 && (pos - _pressPos).manhattanLength() > 8) _longPress.stop();
  _setHover(columnAt(pos));
  _updateCursor(pos);
}

void MentorTableHeader::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  if (e->button() == Qt::RightButton) {
    const int index = columnAt(pos);
    if (index >= 0) showContextMenu(index);
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  // A release before the timer fires is a click, not the start of a reorder.
  _longPress.stop();
  if (_pressOnRowNumber) {
    _pressOnRowNumber = false;
    if (rowNumberRect().contains(pos) && _hiddenCount > 0)
      _container.notifier(state::mentorHiddenTradeIdsProvider(_menteeId)).set({});
    return;
  }
  if (_resizeIndex >= 0) {
    // The override set while dragging stays.
    _resizeIndex = -1;
    _updateCursor(pos);
    update();
    return;
  }
  if (_dragIndex >= 0) {
    _finishReorder(true);
    return;
  }
  // Cleared before use, so one press sorts at most once. The release must be on the pressed column
  // and off its grip.
  const int pressed = _pressIndex;
  _pressIndex = -1;
  if (pressed >= 0 && columnAt(pos) == pressed && !gripRect(pressed).contains(pos)) _toggleSort(pressed);
}

void MentorTableHeader::mouseDoubleClickEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  const int index = columnAt(pos);
  if (e->button() == Qt::LeftButton && index >= 0 && gripRect(index).contains(pos)) {
    // With no resize and no press left, the release that follows the double click does nothing.
    _resizeIndex = -1;
    _autoFit(index);
    return;
  }
  // A second quick tap on a cell is a tap of its own.
  mousePressEvent(e);
}

void MentorTableHeader::keyPressEvent(QKeyEvent* e) {
  // Escape is taken only while a drag runs; otherwise it goes on to the base class.
  if (e->key() == Qt::Key_Escape && (_resizeIndex >= 0 || _dragIndex >= 0)) {
    if (_resizeIndex >= 0) cancelResize();
    if (_dragIndex >= 0) _finishReorder(false);
    return;
  }
  QWidget::keyPressEvent(e);
}

void MentorTableHeader::leaveEvent(QEvent*) {
  if (_dragIndex < 0) _setHover(-1);
}

void MentorTableHeader::cancelResize() {
  if (_resizeIndex < 0) return;
  // The id is taken before the index is reset, and the reset comes before the callback, so a model
  // sent in answer meets no running resize.
  const std::string id = _idAt(_resizeIndex);
  _resizeIndex = -1;
  if (onWidthOverride) onWidthOverride(id, std::nullopt);
  update();
}

void MentorTableHeader::beginReorderDrag(int index, QPoint pos) {
  if (index < frozenCount() || index >= int(_model.columns.size())) return;
  _longPress.stop();
  // Turns the press into a drag; the coming release then ends the reorder and does not sort.
  _pressIndex = -1;
  _dragIndex = index;
  _dropIndex = -1;
  // Distance from the cell's left edge to the pointer: grabbed at 150 with the cell at 111 gives
  // 39, and the copy is then drawn 39 px left of the pointer.
  _dragGrabOffset = pos.x() - columnRect(index).left();
  _dragPos = QPoint(pos.x(), 0);
  update();
}

// Ends a reorder, writing a new order only when `drop` is true and there is a target. The ids are
// copied first and the indexes cleared before the provider is set, since a listener may replace
// the model at once.
void MentorTableHeader::_finishReorder(bool drop) {
  if (_dragIndex < 0) return;
  const std::string dragged = _idAt(_dragIndex);
  const std::string target = _dropIndex >= 0 ? _idAt(_dropIndex) : std::string();
  _dragIndex = -1;
  _dropIndex = -1;
  update();
  if (!drop || target.empty()) return;
  std::vector<std::string> shown;
  for (const auto& c : _model.columns) shown.push_back(mentorColumnId(c));
  // Without a resulting order the provider is left alone.
  if (auto order = mentorReorderColumns(shown, dragged, target))
    _container.notifier(state::mentorColumnOrderProvider(_menteeId)).set(std::move(*order));
}

void MentorTableHeader::_toggleSort(int index) {
  // Starts from the provider's present state, not from the copy kept for painting.
  const auto current = _container.read(state::mentorSortStateProvider(_menteeId));
  _container.notifier(state::mentorSortStateProvider(_menteeId)).set(mentorToggleSort(current, _idAt(index)));
}

void MentorTableHeader::_autoFit(int index) {
  const std::string id = _idAt(index);
  QFont cell(QStringLiteral("Geist"));
  cell.setPixelSize(11);
  // Measures the rows as they are now, together with the column's name, and reports the width
  // through the same callback as a drag.
  const int width = computeAutoFitWidth(cell, mentorAutoFitTexts(_rows(), id),
                                        qs(mentorColumnName(_model.columns[size_t(index)])));
  if (onWidthOverride) onWidthOverride(id, double(width));
}

void MentorTableHeader::showContextMenu(int index) {
  const QRect box = columnRect(index);
  if (box.isEmpty() || !isVisible()) return;
  QWidget* win = window();
  // One pixel below the middle of the cell, in window coordinates, because the opening direction
  // is chosen against the window's width.
  const QPoint anchorInWindow = mapTo(win, QPoint(box.center().x(), box.bottom() + 1));
  const bool leftward = mentorMenuOpensLeftward(anchorInWindow, win->width());
  QList<AppMenuItem> items;
  for (const auto& entry : mentorColumnMenuEntries(index, frozenCount()))
    items.push_back(AppMenuItem(qs(entry.value), entry.label));
  const std::string id = _idAt(index);
  // The menu's answer comes through a callback and the header may be gone by then. The id travels
  // with the index because the columns may have changed meanwhile.
  QPointer<MentorTableHeader> self(this);
  showAppMenu(win->mapToGlobal(anchorInWindow), this, items,
              [self, index, id, anchorInWindow](std::optional<QVariant> chosen) {
                if (!self || !chosen) return;
                self->_onMenuChosen(index, id, ss(chosen->toString()), anchorInWindow);
              },
              leftward, kMentorMenuWidth);
}

void MentorTableHeader::_onMenuChosen(int index, const std::string& columnId, const std::string& value,
                                      QPoint fallback) {
  // Only while the cell still shows that column.
  if (index >= int(_model.columns.size()) || _idAt(index) != columnId) return;
  if (value == "hide") {
    if (columnId.empty()) return;
    // The whole set is copied, extended and written back, which keeps the columns hidden before.
    auto hidden = _container.read(state::mentorHiddenColumnsProvider(_menteeId));
    hidden.insert(columnId);
    _container.notifier(state::mentorHiddenColumnsProvider(_menteeId)).set(std::move(hidden));
  } else if (value == "filter") {
    // The column may have scrolled or changed width while the menu was open, so its place is
    // worked out anew; the menu's anchor serves if the box is empty.
    const QRect box = columnRect(index);
    const QPoint at = box.isEmpty() ? fallback : mapTo(window(), QPoint(box.left(), box.bottom() + 1));
    showMentorColumnFilterPopup(this, _container, at, _model.columns[size_t(index)], _menteeId, _rows());
  } else if (value == "freeze" || value == "unfreeze") {
    _container.notifier(state::mentorFrozenColumnProvider(_menteeId))
        .set(mentorFrozenCountAfter(value, index, frozenCount()));
  }
}

}  // namespace vp
