// The research table under the keyboard and the pointer: selecting and editing cells, moving
// through rows, header presses, drags and resizes, and the edge auto-scroll of a drag.
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <cmath>

#include "presentation/screens/research/table/research_table.h"

namespace vp::research {

namespace {

constexpr int kResearchLongPressMs = 500;
constexpr int kResearchAutoScrollMs = 33;  // one edge step per 1000 / 30 ms
// Measured as horizontal plus vertical travel, and only more than this cancels a pending press: 4
// across and 4 down is still a press, 5 and 4 is not.
constexpr int kResearchDragSlop = 8;

}  // namespace

// ---- selection and editing ------------------------------------------------------------------

void ResearchTable::_requestFocusSoon() {
  // Focus is taken on the next pass of the event loop, after the current event and any closing
  // editor are done. If an editor has opened by then the request is dropped, so the caret stays in
  // the cell.
  QPointer<ResearchTable> guard(this);
  QTimer::singleShot(0, this, [guard] {
    if (guard && !guard->_editor) guard->setFocus(Qt::OtherFocusReason);
  });
}

void ResearchTable::selectCell(int row, int column, bool edit) {
  const auto* e = entryAt(row);
  if (!e) return;
  _selectedRow = row;
  _selectedColumn = column;
  _editing = edit;
  // Taken by value before the focus and editor work, so the callback does not depend on e still
  // pointing at a live entry.
  const std::string id = e->id;
  setFocus(Qt::OtherFocusReason);
  _syncEditor();
  update();
  if (onEntrySelected) onEntrySelected(id);
}

void ResearchTable::_rowTapped(int row, int) {
  const auto* e = entryAt(row);
  if (!e) return;
  _selectedRow = row;
  const std::string id = e->id;
  update();
  if (onEntrySelected) onEntrySelected(id);
  setFocus(Qt::OtherFocusReason);
}

// Only the image cell has an action of its own. For trades it opens the entry if the trade has
// images and otherwise falls through to plain row selection. For other sources it opens the entry
// when a screenshot path is stored and offers to pick one when it is not.
void ResearchTable::_metaCellTapped(int row, int metaIndex) {
  const auto* e = entryAt(row);
  if (!e) return;
  if (metaIndex >= 0 && _metaCols[static_cast<size_t>(metaIndex)].metaKey == "_images") {
    const std::string id = e->id;
    if (_source == "trades") {
      if (e->tradeId && _tradeHasImages(*e->tradeId)) {
        if (onShowEntry) onShowEntry(id);
        return;
      }
    } else if (e->screenshotPath && !e->screenshotPath->empty()) {
      if (onShowEntry) onShowEntry(id);
      return;
    } else {
      pickScreenshot(id);
      return;
    }
  }
  _rowTapped(row, metaIndex);
}

// Deletion is deferred because this also runs from inside the editor's own commit and cancel
// callbacks, where deleting at once would destroy the object whose code is still on the stack.
// Hiding it first removes it from view in the meantime.
void ResearchTable::_closeEditor() {
  if (_editor) {
    _editor->hide();
    _editor->deleteLater();
  }
  _editor = nullptr;
  _editorAt.reset();
}

// Brings the one cell editor in line with _selectedRow, _selectedColumn and _editing, so callers
// set those first and then call this. The editor is kept while the entry id and column id stay the
// same and is rebuilt when either differs.
void ResearchTable::_syncEditor() {
  const auto* e = entryAt(_selectedRow);
  // Column indexes count meta columns first. With 3 meta columns, selected column 4 is question 1,
  // and column 2 gives -1, which closes the editor.
  const int q = _selectedColumn - _metaCount();
  if (!_editing || !e || q < 0 || q >= static_cast<int>(_columns.size())) {
    _closeEditor();
    return;
  }
  const auto& col = _columns[static_cast<size_t>(q)];
  const std::pair<std::string, std::string> at{e->id, col.column.id};
  if (!_editor || _editorAt != at) {
    _closeEditor();
    // Each editor's callbacks carry the number it was built with, so a late cancel from a replaced
    // editor is ignored and a late commit cannot close its successor.
    const int generation = ++_editorGeneration;
    const Json* value = nullptr;
    if (e->data.is_object())
      if (auto v = e->data.find(col.column.id); v != e->data.end()) value = &*v;
    QPointer<ResearchTable> guard(this);
    ResearchCellActions actions;
    actions.commit = [guard, at, generation](std::optional<Json> v) {
      if (guard) guard->_commitCell(at.first, at.second, std::move(v), generation);
    };
    actions.cancel = [guard, generation] {
      if (!guard || generation != guard->_editorGeneration) return;
      guard->_editing = false;
      guard->_closeEditor();
      guard->update();
      guard->_requestFocusSoon();
    };
    if (col.column.dataType == "dropdown" || col.column.dataType == "multiselect") {
      const db::TemplateColumn column = col.column;
      actions.editOptions = [guard, column] {
        if (guard) guard->showEditOptionsDialog(column);
      };
    }
    _editor = buildResearchCellEditor(_container, value, col, std::move(actions), this);
    _editorAt = at;
  }
  if (_editor) {
    // Done on every call, also for a kept editor, so calling this again moves the editor to where
    // its cell now stands.
    _editor->setGeometry(cellRect(_selectedRow, _selectedColumn));
    _editor->show();
    _editor->raise();
  }
}

// Builds the entry's complete data object with one answer changed and hands it to onCellChanged;
// _entries itself is not touched here. Other answers survive because the object starts as a copy
// of the entry's data.
void ResearchTable::_commitCell(const std::string& entryId, const std::string& columnId, std::optional<Json> value,
                                int generation) {
  Json data = Json::object();
  for (const auto& e : _entries)
    if (e.id == entryId && e.data.is_object()) data = e.data;
  // An empty value is stored as JSON null under the column's key, not removed. Sorting treats null
  // like a missing answer.
  data[columnId] = value ? std::move(*value) : Json();
  // An editor that was replaced reports its value, but the table's state is the new one's.
  if (generation == _editorGeneration) {
    _editing = false;
    // The key that committed may bubble up to the table next; it must not act again.
    _justCommitted = true;
    QTimer::singleShot(0, this, [this] { _justCommitted = false; });
    _closeEditor();
    update();
    _requestFocusSoon();
  }
  if (onCellChanged) onCellChanged(entryId, data);
}

// ---- keyboard -----------------------------------------------------------------------------

void ResearchTable::ensureRowVisible(int row) {
  // Scrolls by the least that shows the whole row: a row above the view lands at its top edge, one
  // below at its bottom edge. If rows were 30 high and the view 100 at offset 0, row 3 would end
  // at 120 and the offset would become 20.
  if (!isVisible()) return;
  const int top = row * kRowHeight, O = _vOffset, V = viewportHeight();
  if (top < O) setVerticalOffset(top);
  else if (top + kRowHeight > O + V) setVerticalOffset(top + kRowHeight - V);
}

// A step past the first or last row does nothing, not even the callback. Otherwise the column is
// kept and editing ends, which makes _syncEditor close any open editor.
void ResearchTable::_moveRow(int step) {
  const int next = _selectedRow + step;
  if (next < 0 || next >= static_cast<int>(_entries.size())) return;
  _selectedRow = next;
  _editing = false;
  _syncEditor();
  update();
  if (const auto* e = entryAt(next); e && onEntrySelected) onEntrySelected(e->id);
  ensureRowVisible(next);
  _requestFocusSoon();
}

void ResearchTable::_tab() {
  const int last = _columnCount() - 1;
  const int lastRow = static_cast<int>(_entries.size()) - 1;
  if (_selectedColumn >= last && _selectedRow >= lastRow) {
    // Stays where it is.
  } else if (_selectedColumn >= last) {
    // Wraps to the first question column, skipping the meta columns. With 3 meta columns and last
    // at 6, Tab from column 6 goes to column 3 of the next row. The minimum keeps the index in
    // range when there is no question column.
    _selectedColumn = std::min(_metaCount(), last);
    ++_selectedRow;
  } else {
    ++_selectedColumn;
  }
  _editing = false;
  _syncEditor();
  update();
  if (const auto* e = entryAt(_selectedRow); e && onEntrySelected) onEntrySelected(e->id);
  _requestFocusSoon();
}

void ResearchTable::keyPressEvent(QKeyEvent* event) {
  // The base class ignores these keys, so they travel on to the parent widget. Because repeats are
  // refused, holding an arrow key moves one row only.
  if (event->isAutoRepeat() || _entries.empty() || _editing || _justCommitted) {
    QWidget::keyPressEvent(event);
    return;
  }
  switch (event->key()) {
    case Qt::Key_Down: _moveRow(1); break;
    case Qt::Key_Up: _moveRow(-1); break;
    case Qt::Key_Tab: _tab(); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      _editing = true;
      _syncEditor();
      update();
      break;
    default: QWidget::keyPressEvent(event); return;
  }
  event->accept();
}

// ---- pointer ------------------------------------------------------------------------------

void ResearchTable::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const Hit hit = _hitTest(pos);
  if (event->button() == Qt::RightButton) {
    if (hit.kind == Hit::Kind::header || hit.kind == Hit::Kind::sortArrow || hit.kind == Hit::Kind::resizeHandle) {
      // Of the meta columns, only those with a frozen slot, _date and _ticker, have a menu.
      if (hit.column >= _metaCount()) showColumnHeaderMenu(hit.column - _metaCount());
      else if (hit.column >= 0 && frozenSlotOf(_metaCols[static_cast<size_t>(hit.column)].metaKey) > 0)
        showMetaColumnMenu(_metaCols[static_cast<size_t>(hit.column)].metaKey);
    }
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  switch (hit.kind) {
    case Hit::Kind::resizeHandle: {
      // The index is used unchecked, so a resize handle may be reported only for question columns.
      const auto& id = _columns[static_cast<size_t>(hit.column - _metaCount())].column.id;
      _resizing = id;
      _resizeLastX = pos.x();
      beginResize(id);
      break;
    }
    case Hit::Kind::sortArrow: toggleSort(_headerKeyOf(hit.column)); break;
    case Hit::Kind::header:
      if (hit.column >= _metaCount()) {
        // A press on a question header only arms the timer. It becomes a drag if the timer fires
        // first, and is dropped by a release or by moving beyond the slop.
        _pressedHeader = _headerKeyOf(hit.column);
        _pressPos = pos;
        _longPress.start(kResearchLongPressMs, this);
      } else if (hit.column >= 0 && _metaCols[static_cast<size_t>(hit.column)].metaKey == "_images") {
        if (onTogglePreview) onTogglePreview();
      }
      break;
    case Hit::Kind::cell:
      if (hit.column >= _metaCount()) selectCell(hit.row, hit.column, true);
      else _metaCellTapped(hit.row, hit.column);
      break;
    case Hit::Kind::addRow:
      if (_onAddRow) _onAddRow();
      break;
    case Hit::Kind::none: break;
  }
}

// The states are tested in order of precedence: a running resize takes the move for itself, then a
// drag, and only an idle pointer updates hover and cursor.
void ResearchTable::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (_resizing) {
    // The width changes by the distance since the last move, not since the press: a pointer going
    // 100, 104, 109 passes on 4 and then 5.
    const int dx = pos.x() - _resizeLastX;
    _resizeLastX = pos.x();
    updateResize(*_resizing, dx);
    return;
  }
  if (_pressedHeader && !_drag && (pos - _pressPos).manhattanLength() > kResearchDragSlop) {
    _longPress.stop();
    _pressedHeader.reset();
  }
  if (_drag) {
    _drag->pointerX = pos.x();
    // The test uses the middle of the header whatever the pointer's height, so a drag keeps its
    // target when the hand drifts down over the rows.
    const Hit hit = _hitTest(QPoint(pos.x(), kHeaderHeight / 2));
    // The target is worked out anew on each move and stays empty over the dragged column or a meta
    // column, in which case the release reorders nothing.
    _drag->targetId.reset();
    if (hit.column >= _metaCount()) {
      const std::string id = _headerKeyOf(hit.column);
      if (id != _drag->columnId) _drag->targetId = id;
    }
    _startAutoScrollIfNeeded(pos);
    update();
    return;
  }
  const Hit hit = _hitTest(pos);
  const int row = hit.kind == Hit::Kind::cell ? hit.row : -1;
  const std::string header = hit.kind == Hit::Kind::header || hit.kind == Hit::Kind::sortArrow ||
                                     hit.kind == Hit::Kind::resizeHandle
                                 ? _headerKeyOf(hit.column)
                                 : std::string();
  if (row != _hoveredRow || header != _hoveredHeader) {
    _hoveredRow = row;
    _hoveredHeader = header;
    update();
  }
  if (hit.kind == Hit::Kind::resizeHandle) setCursor(Qt::SplitHCursor);
  else if (hit.kind == Hit::Kind::cell || hit.kind == Hit::Kind::addRow || hit.kind == Hit::Kind::sortArrow)
    setCursor(Qt::PointingHandCursor);
  else unsetCursor();
}

// Resize and drag state are copied out and cleared before commitColumnResize or handleReorder
// runs, so those calls find the table idle.
void ResearchTable::mouseReleaseEvent(QMouseEvent*) {
  _longPress.stop();
  _pressedHeader.reset();
  if (_resizing) {
    const std::string id = *_resizing;
    _resizing.reset();
    commitColumnResize(id);
  }
  if (_drag) {
    const Drag drag = *_drag;
    _drag.reset();
    _stopAutoScroll();
    update();
    if (drag.targetId) handleReorder(drag.columnId, *drag.targetId);
  }
}

void ResearchTable::mouseDoubleClickEvent(QMouseEvent* event) {
  const Hit hit = _hitTest(event->position().toPoint());
  if (hit.kind == Hit::Kind::resizeHandle) {
    // Leaves nothing for the release that follows a double click to commit.
    _resizing.reset();
    autoFitColumn(_columns[static_cast<size_t>(hit.column - _metaCount())].column.id);
    return;
  }
  // Qt delivers the second press of a quick pair as a double click instead of a press, so it is
  // passed on; otherwise fast clicking would lose every other press.
  mousePressEvent(event);
}

void ResearchTable::leaveEvent(QEvent*) {
  if (_hoveredRow != -1 || !_hoveredHeader.empty()) {
    _hoveredRow = -1;
    _hoveredHeader.clear();
    update();
  }
}

void ResearchTable::wheelEvent(QWheelEvent* event) {
  const QPoint d = event->angleDelta();
  const bool sideways = (event->modifiers() & Qt::ShiftModifier) || std::abs(d.x()) > std::abs(d.y());
  const int delta = sideways ? (d.x() != 0 ? d.x() : d.y()) : d.y();
  // One wheel notch is 120 units and moves three row heights. Multiplying before dividing keeps
  // the small deltas of fine-grained devices: 40 units give exactly one row height.
  if (sideways) setHorizontalOffset(_hOffset - delta * kRowHeight * 3 / 120);
  else setVerticalOffset(_vOffset - delta * kRowHeight * 3 / 120);
  event->accept();
}

void ResearchTable::timerEvent(QTimerEvent* event) {
  if (event->timerId() == _longPress.timerId()) {
    // The timer repeats by nature, so it is stopped here to fire once per press.
    _longPress.stop();
    if (!_pressedHeader) return;
    // The column is looked up again because the columns may have changed during the wait; if it is
    // gone, no drag starts.
    for (int q = 0; q < static_cast<int>(_columns.size()); ++q)
      if (_columns[static_cast<size_t>(q)].column.id == *_pressedHeader) {
        Drag d;
        d.columnId = *_pressedHeader;
        // Where inside the header it was gripped: a press at 250 on a header starting at 200 gives
        // 50.
        d.anchorX = _pressPos.x() - headerRect(_metaCount() + q).left();
        d.pointerX = _pressPos.x();
        _drag = d;
      }
    _pressedHeader.reset();
    update();
    return;
  }
  if (event->timerId() == _autoScroll.timerId()) {
    setHorizontalOffset(_hOffset + _autoScrollStep);
    return;
  }
  QWidget::timerEvent(event);
}

// ---- edge auto-scroll -----------------------------------------------------------------------

void ResearchTable::_startAutoScrollIfNeeded(QPoint pos) {
  const int L = tableBoxLeft(), B = tableBoxWidth();
  const int overRight = pos.x() + 12 - (L + B);
  const int overLeft = L - (pos.x() - 12);
  int step = 0;
  if (overRight > 0 && _hOffset < totalRowWidth() - B) step = overRight;
  else if (overLeft > 0 && _hOffset > 0) step = -overLeft;
  if (step == 0) {
    _stopAutoScroll();
    return;
  }
  _autoScrollStep = step;
  // A running timer is left alone, since restarting it on each move would keep putting off its
  // next tick. It repeats the last step while the pointer rests.
  if (!_autoScroll.isActive()) _autoScroll.start(kResearchAutoScrollMs, this);
}

void ResearchTable::_stopAutoScroll() {
  _autoScroll.stop();
  _autoScrollStep = 0;
}

}  // namespace vp::research
