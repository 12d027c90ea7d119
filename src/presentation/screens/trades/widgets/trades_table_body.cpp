#include "presentation/screens/trades/widgets/trades_table_body.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <utility>

#include "domain/compute/cell_readers.h"
#include "domain/utils/log.h"
#include "domain/utils/unicode.h"
#include "presentation/screens/trades/dialogs/trade_column_dialogs.h"
#include "presentation/screens/trades/dialogs/trade_detail_dialogs.h"
#include "presentation/screens/trades/widgets/trade_cell_editor.h"
#include "presentation/screens/trades/widgets/trade_comments_panel.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "state/providers/auto_compute_overrides_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/prop_calc_provider.h"
#include "state/providers/trade_comments_provider.h"
#include "state/providers/trade_detail_provider.h"
#include "state/providers/trade_images_provider.h"
#include "state/providers/trades_table_provider.h"
#include "state/providers/trades_table_undo.h"
#include "state/providers/user_setups_provider.h"
#include "state/providers/trades_table_view_state.h"

namespace vp {

using namespace grid;

namespace {

const QColor kEmptyText{0xB0, 0xB0, 0xB0};
constexpr int kVerticalBarWidth = 10;

std::optional<std::string> trimmedCell(const db::Trade& t, const std::optional<std::string>& columnId, bool lower) {
  if (!columnId) return std::nullopt;
  auto text = cellTextAt(t.data, *columnId);
  if (!text) return std::nullopt;
  std::string v = trimUtf8(*text);
  return lower ? toLowerUtf8(v) : v;
}

}  // namespace

TradesTableBody::TradesTableBody(state::ProviderContainer& container, HorizontalGroup* group, QWidget* parent)
    : QWidget(parent), _container(container), _group(group) {
  setObjectName(QStringLiteral("vpTradesTableBody"));
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  _vbar = new QScrollBar(Qt::Vertical, this);
  _vbar->setObjectName(QStringLiteral("vpTradesBodyScrollbar"));
  _vbar->setFocusPolicy(Qt::NoFocus);
  _vbar->setSingleStep(kRowHeight);
  connect(_vbar, &QScrollBar::valueChanged, this, [this](int v) { setVerticalOffset(v); });
  _tooltipTimer = new QTimer(this);
  _tooltipTimer->setSingleShot(true);
  _tooltipTimer->setInterval(300);
  connect(_tooltipTimer, &QTimer::timeout, this, [this] { QToolTip::showText(_tooltipAt, _pendingTooltip, this); });
  if (_group)
    connect(_group, &HorizontalGroup::offsetChanged, this, [this] {
      _placeEditor();
      update();
    });

  auto rowsOf = [this](const std::optional<std::string>& a, const std::optional<std::string>& b) {
    _updateRowOf(a);
    _updateRowOf(b);
  };
  _selected = _container.read(state::selectedRowProvider);
  _focused = _container.read(state::focusedCellProvider);
  _editing = _container.read(state::editingCellProvider);
  _subs.push_back(_container.listen(state::selectedRowProvider, [this, rowsOf](const auto& v) {
    auto old = std::exchange(_selected, v);
    rowsOf(old, v);
  }));
  auto idOf = [](const std::optional<state::CellAddress>& c) {
    return c ? std::optional<std::string>(c->tradeId) : std::nullopt;
  };
  _subs.push_back(_container.listen(state::focusedCellProvider, [this, rowsOf, idOf](const auto& v) {
    auto old = std::exchange(_focused, v);
    rowsOf(idOf(old), idOf(v));
  }));
  _subs.push_back(_container.listen(state::editingCellProvider, [this, rowsOf, idOf](const auto& v) {
    auto old = std::exchange(_editing, v);
    rowsOf(idOf(old), idOf(v));
    _scheduleEditorSync();
  }));
  auto mergeChanged = [this](const auto&) {
    _refreshMergeView();
    update();
  };
  _subs.push_back(_container.listen(state::mergeAnchorIdProvider, mergeChanged));
  _subs.push_back(_container.listen(state::mergeSelectedChildrenIdsProvider, mergeChanged));
  _subs.push_back(_container.listen(state::mergeAnchorTickerProvider, mergeChanged));
  _subs.push_back(_container.listen(state::mergeAnchorDirectionProvider, mergeChanged));
  _subs.push_back(_container.listen(state::allColumnsProvider, mergeChanged));
  _refreshMergeView();

  auto contextChanged = [this](const auto&) {
    _rebuildCellContext();
    update();
  };
  _subs.push_back(_container.listen(state::allColumnsProvider, contextChanged));
  _subs.push_back(_container.listen(state::templateColumnsProvider, contextChanged));
  _subs.push_back(_container.listen(state::propRiskPerTradeProvider, contextChanged));
  _subs.push_back(_container.listen(state::excludedCommissionSemsProvider, contextChanged));
  _subs.push_back(_container.listen(state::dateTimeFormatterProvider, contextChanged));
  _subs.push_back(_container.listen(state::userSetupsProvider, contextChanged));
  _rebuildCellContext();
}

void TradesTableBody::_rebuildCellContext() {
  using Columns = state::StreamNotifier<state::ColumnList>;
  using Setups = state::StreamNotifier<state::SetupList>;
  _cellContext = std::make_shared<const TradeCellContext>(makeTradeCellContext(
      Columns::liveValue(_container.read(state::allColumnsProvider)),
      Columns::liveValue(_container.read(state::templateColumnsProvider)),
      _container.read(state::propRiskPerTradeProvider), _container.read(state::excludedCommissionSemsProvider),
      _container.read(state::dateTimeFormatterProvider), Setups::liveValue(_container.read(state::userSetupsProvider))));
  _cells.clear();
}

TradesTableBody::~TradesTableBody() = default;

void TradesTableBody::_refreshMergeView() {
  _merge.anchorId = _container.read(state::mergeAnchorIdProvider);
  _merge.chosen = _container.read(state::mergeSelectedChildrenIdsProvider);
  _merge.anchorTicker = _container.read(state::mergeAnchorTickerProvider);
  _merge.anchorDirection = _container.read(state::mergeAnchorDirectionProvider);
  const auto& all = state::StreamNotifier<state::ColumnList>::liveValue(_container.read(state::allColumnsProvider));
  _merge.tickerColumnId.reset();
  _merge.directionColumnId.reset();
  for (const auto& c : all) {
    if (!c.semanticType) continue;
    if (!_merge.tickerColumnId && *c.semanticType == "TICKER") _merge.tickerColumnId = c.id;
    if (!_merge.directionColumnId && *c.semanticType == "DIRECTION") _merge.directionColumnId = c.id;
  }
}

void TradesTableBody::setColumns(GridColumns columns) {
  _columns = std::move(columns);
  _cells.clear();
  _scheduleEditorSync();
  _placeEditor();
  update();
}

void TradesTableBody::setTrades(const state::TradeList& trades) {
  if (trades == _trades) return;  // the same rows, trade for trade
  // Mostly a row changed, went or came: only the rows between the ends both lists share
  // are replaced. A copy of every row (and letting go of the old ones) touched all 50,000
  // trades for it.
  const size_t shared = std::min(trades.size(), _trades.size());
  size_t head = 0;
  while (head < shared && _trades[head] == trades[head]) ++head;
  size_t tail = 0;
  while (tail < shared - head && _trades[_trades.size() - 1 - tail] == trades[trades.size() - 1 - tail]) ++tail;
  const auto from = static_cast<std::ptrdiff_t>(head);
  const auto keptTail = static_cast<std::ptrdiff_t>(tail);
  _trades.erase(_trades.begin() + from, _trades.end() - keptTail);
  _trades.insert(_trades.begin() + from, trades.begin() + from, trades.end() - keptTail);
  if (_hovered >= static_cast<int>(_trades.size())) _hovered = -1;
  _updateScrollRange();
  if (_offsetToRestore && !_trades.empty()) setVerticalOffset(*std::exchange(_offsetToRestore, std::nullopt));
  _scheduleIndicatorSync();
  _scheduleEditorSync();
  _placeEditor();
  update();
}

bool TradesTableBody::letGoOfTrades() {
  if (_editorAt || _unsaved || _container.read(state::editingCellProvider)) return false;
  if (_trades.empty()) return true;
  if (!_offsetToRestore) _offsetToRestore = _vOffset;
  state::TradeList().swap(_trades);
  _cells.clear();
  _hovered = -1;
  _rowHint = 0;
  return true;
}

void TradesTableBody::setLoading(bool loading) {
  if (_loading == loading) return;
  _loading = loading;
  if (_loading && !_spinnerTimer) _spinnerTimer = startTimer(16);
  if (!_loading && _spinnerTimer) {
    killTimer(_spinnerTimer);
    _spinnerTimer = 0;
  }
  update();
}

void TradesTableBody::timerEvent(QTimerEvent* e) {
  if (e->timerId() != _spinnerTimer) return QWidget::timerEvent(e);
  _spinnerAngle = (_spinnerAngle + 6) % 360;
  update();
}

int TradesTableBody::_contentHeight() const { return static_cast<int>(_trades.size()) * kRowHeight; }

void TradesTableBody::_updateScrollRange() {
  const int maximum = std::max(0, _contentHeight() - height());
  _vbar->setRange(0, maximum);
  _vbar->setPageStep(std::max(1, height()));
  _vbar->setVisible(maximum > 0 && !_loading);
  if (_vOffset > maximum) setVerticalOffset(maximum);
}

void TradesTableBody::setVerticalOffset(int offset) {
  offset = std::clamp(offset, 0, std::max(0, _contentHeight() - height()));
  if (offset == _vOffset) return;
  _vOffset = offset;
  if (_vbar->value() != offset) _vbar->setValue(offset);
  _scheduleIndicatorSync();
  _placeEditor();
  update();
}

int TradesTableBody::rowsPerPage() const { return std::max(1, height() / kRowHeight); }

void TradesTableBody::scrollIntoView(int rowIndex, int columnIndex) {
  if (rowIndex < 0 || rowIndex >= static_cast<int>(_trades.size())) return;
  const int top = rowIndex * kRowHeight;
  if (top < _vOffset) {
    setVerticalOffset(top);
  } else if (top + kRowHeight > _vOffset + height()) {
    setVerticalOffset(top + kRowHeight - height());
  }
  if (!_group || columnIndex < _columns.frozenCount || columnIndex >= static_cast<int>(_columns.columns.size())) return;
  int start = stripWidthFor(slotFor(*_trades[rowIndex]));
  if (_columns.frozenCount > 0) start += _columns.frozenWidth + kFrozenDividerWidth;
  const int view = width() - start - (_vbar->isVisible() ? kVerticalBarWidth : 0);
  if (view <= 0) return;
  const int left = _columns.left[columnIndex];
  const int right = left + _columns.widths[columnIndex];
  const int offset = _group->offset();
  if (left < offset || right - left > view) {
    _group->setOffset(left);
  } else if (right > offset + view) {
    _group->setOffset(right - view);
  }
}

void TradesTableBody::resizeEvent(QResizeEvent*) {
  _vbar->setGeometry(width() - kVerticalBarWidth, 0, kVerticalBarWidth, height());
  _updateScrollRange();
  _scheduleIndicatorSync();
  _placeEditor();
}

int TradesTableBody::rowAt(int y) const {
  if (y < 0) return -1;
  const int index = (y + _vOffset) / kRowHeight;
  return index < static_cast<int>(_trades.size()) ? index : -1;
}

QRect TradesTableBody::rowRect(int index) const {
  return QRect(0, index * kRowHeight - _vOffset, width(), kRowHeight);
}

QRect TradesTableBody::cellRect(int rowIndex, int columnIndex) const {
  if (rowIndex < 0 || rowIndex >= static_cast<int>(_trades.size())) return {};
  if (columnIndex < 0 || columnIndex >= static_cast<int>(_columns.columns.size())) return {};
  const int top = rowIndex * kRowHeight - _vOffset;
  int x = stripWidthFor(slotFor(*_trades[rowIndex]));
  if (columnIndex < _columns.frozenCount)
    return QRect(x + _columns.left[columnIndex], top, _columns.widths[columnIndex], kRowHeight);
  if (_columns.frozenCount > 0) x += _columns.frozenWidth + kFrozenDividerWidth;
  const int h = _group ? _group->offset() : 0;
  QRect r(x + _columns.left[columnIndex] - h, top, _columns.widths[columnIndex], kRowHeight);
  return r.intersected(QRect(x, top, std::max(0, width() - x), kRowHeight));
}

void TradesTableBody::_updateRow(int index) {
  if (index < 0) return;
  const QRect r = rowRect(index);
  if (r.bottom() >= 0 && r.top() < height()) update(r);
}

void TradesTableBody::_updateRowOf(const std::optional<std::string>& tradeId) {
  if (!tradeId) return;
  _updateRow(_rowOf(*tradeId));
}

int TradesTableBody::_rowOf(const std::string& tradeId) const {
  const size_t n = _trades.size();
  if (n == 0) return -1;
  // Outwards from the hint: a row that moved by a few places is found as soon.
  const size_t hint = std::min(_rowHint, n - 1);
  for (size_t step = 0; step < n; ++step) {
    const size_t below = hint + step;
    if (below < n && _trades[below]->id == tradeId) return static_cast<int>(_rowHint = below);
    if (step > 0 && step <= hint && _trades[hint - step]->id == tradeId) return static_cast<int>(_rowHint = hint - step);
    if (below >= n && step >= hint) break;
  }
  return -1;
}

MergeSlot TradesTableBody::slotFor(const db::Trade& trade) const {
  if (_merge.anchorId) return *_merge.anchorId == trade.id ? MergeSlot::anchor : MergeSlot::checkbox;
  return state::isMergedChildRow(trade) ? MergeSlot::mergedChild : MergeSlot::none;
}

MergeCheck TradesTableBody::_mergeCheck(const db::Trade& trade) const {
  return mergeCheckFor(trimmedCell(trade, _merge.tickerColumnId, false),
                       trimmedCell(trade, _merge.directionColumnId, true), _merge.anchorTicker,
                       _merge.anchorDirection);
}

RowIndicators TradesTableBody::indicatorsFor(const std::string& tradeId) const {
  auto it = _indicators.find(tradeId);
  return it != _indicators.end() ? it->second : RowIndicators{};
}

RowPaintInput TradesTableBody::_rowInput(int index) const {
  const auto& trade = *_trades[index];
  RowPaintInput in;
  in.trade = &trade;
  in.index = index;
  in.top = index * kRowHeight - _vOffset;
  in.width = width();
  const bool selected = _selected && *_selected == trade.id;
  const bool focusedHere = _focused && _focused->tradeId == trade.id;
  in.active = selected || focusedHere;
  in.hovered = index == _hovered;
  in.mergedChild = state::isMergedChildRow(trade);
  in.slot = slotFor(trade);
  if (in.slot == MergeSlot::checkbox) {
    in.chosen = std::find(_merge.chosen.begin(), _merge.chosen.end(), trade.id) != _merge.chosen.end();
    in.check = _mergeCheck(trade);
  }
  in.indicators = indicatorsFor(trade.id);
  if (focusedHere) {
    in.focusedColumnId = _focused->columnId;
    in.editing = _editing && *_editing == *_focused;
  } else if (_editing && _editing->tradeId == trade.id) {
    in.focusedColumnId = _editing->columnId;
    in.editing = true;
  }
  in.hOffset = _group ? _group->offset() : 0;
  in.context = _cellContext.get();
  auto cached = _cells.find(trade.id);
  if (cached == _cells.end()) {
    // A screenful or two of rows is plenty; scrolling far refills it.
    if (_cells.size() > 400) _cells.clear();
    cached = _cells.emplace(trade.id, RowCells{_trades[index], {}}).first;
  } else if (cached->second.trade != _trades[index]) {
    // A new object for the row: keep the cells only when nothing they show changed.
    const auto& was = *cached->second.trade;
    if (was.updatedAt != trade.updatedAt || was.source != trade.source || was.data != trade.data)
      cached->second.cells.clear();
    cached->second.trade = _trades[index];
  }
  if (cached->second.cells.size() != _columns.columns.size()) cached->second.cells.assign(_columns.columns.size(), std::nullopt);
  in.cells = &cached->second.cells;
  return in;
}

void TradesTableBody::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  _lastPaintedRows = 0;
  if (_loading) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(width() / 2.0 - 14, height() / 2.0 - 14, 28, 28);
    p.setPen(QPen(colors::accent, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(box, -_spinnerAngle * 16, 270 * 16);
    return;
  }
  if (_trades.empty()) {
    QFont f(QStringLiteral("Geist"));
    f.setPixelSize(13);
    p.setFont(f);
    p.setPen(kEmptyText);
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("No trades yet. Click \"+ Add Trade\" to start."));
    return;
  }
  const QRect dirty = e->rect();
  const int first = std::max(0, (dirty.top() + _vOffset) / kRowHeight);
  const int last = std::min(static_cast<int>(_trades.size()) - 1, (dirty.bottom() + _vOffset) / kRowHeight);
  for (int i = first; i <= last; ++i) {
    paintTradeRow(p, _columns, _rowInput(i));
    ++_lastPaintedRows;
  }
}

void TradesTableBody::mousePressEvent(QMouseEvent* e) {
  if (onPointerDown) onPointerDown();
  const bool opensMenu = e->button() == Qt::LeftButton || e->button() == Qt::RightButton;
  _pressedRow = opensMenu ? rowAt(e->position().toPoint().y()) : -2;
  e->accept();
}

void TradesTableBody::mouseReleaseEvent(QMouseEvent* e) {
  if ((e->button() != Qt::LeftButton && e->button() != Qt::RightButton) || _loading) return;
  const QPoint pos = e->position().toPoint();
  const int row = rowAt(pos.y());
  const int pressed = std::exchange(_pressedRow, -2);
  if (row != pressed) return;
  if (e->button() == Qt::RightButton) {
    // A right click anywhere on a row opens its menu, as the row number does.
    if (row < 0 || state::isMergedChildRow(*_trades[row])) return;
    if (onRowMenu) onRowMenu(_trades[row], e->globalPosition().toPoint());
    return;
  }
  if (row < 0) {
    // The filler below the rows.
    _container.notifier(state::focusedCellProvider).set(std::nullopt);
    _container.notifier(state::editingCellProvider).set(std::nullopt);
    _container.notifier(state::selectedRowProvider).set(std::nullopt);
    return;
  }
  const auto& trade = *_trades[row];
  if (state::isMergedChildRow(trade)) return;  // read-only: no pointer input at all
  const int h = _group ? _group->offset() : 0;
  _onTap(row, hitTestRow(_columns, slotFor(trade), pos.x(), h, width()), e->globalPosition().toPoint());
}

void TradesTableBody::_onTap(int row, const RowHit& hit, QPoint globalPos) {
  const state::TradePtr trade = _trades[row];
  const std::string id = trade->id;
  try {
    switch (hit.part) {
      case RowPart::rowNumber:
        if (onRowMenu) onRowMenu(trade, globalPos);
        break;
      case RowPart::mergeSlot: {
        if (slotFor(*trade) != MergeSlot::checkbox || _mergeCheck(*trade).blocked) break;
        auto chosen = _container.read(state::mergeSelectedChildrenIdsProvider);
        auto it = std::find(chosen.begin(), chosen.end(), id);
        if (it != chosen.end())
          chosen.erase(it);
        else
          chosen.push_back(id);
        _container.notifier(state::mergeSelectedChildrenIdsProvider).set(std::move(chosen));
        break;
      }
      case RowPart::image:
        if (_container.read(state::screenshotPreviewModeProvider)) {
          _container.notifier(state::selectedRowProvider).set(id);
          _container.notifier(state::focusedCellProvider).set(std::nullopt);
          _container.notifier(state::editingCellProvider).set(std::nullopt);
        } else {
          showTradeImagesPanel(this, _container, id);
        }
        break;
      case RowPart::comment:
        _container.notifier(state::commentLastReadProvider).markRead(id);
        showTradeCommentsPanel(this, _container, id);
        break;
      case RowPart::cell: {
        const db::TemplateColumn column = _columns.columns[hit.column];
        _onCellTap(trade, column);
        break;
      }
      case RowPart::source:
      case RowPart::none: break;
    }
  } catch (const std::exception& ex) {
    debugLog("Trades", std::string("row action failed: ") + ex.what());
    showSnackBar(this, QString::fromStdString(ex.what()), SnackKind::failure);
  }
}

void TradesTableBody::_onCellTap(const state::TradePtr& trade, const db::TemplateColumn& column) {
  const state::CellAddress cell{trade->id, column.id};
  _container.notifier(state::selectedRowProvider).set(std::nullopt);
  const CellClick click = decideCellClick(*trade, column, *_cellContext);
  const auto& editing = _container.read(state::editingCellProvider);
  if (editing && !(*editing == cell) && click.action != CellClickAction::edit)
    _container.notifier(state::editingCellProvider).set(std::nullopt);
  _container.notifier(state::focusedCellProvider).set(cell);
  switch (click.action) {
    case CellClickAction::focusOnly: break;
    case CellClickAction::autoComputeInfo: {
      const auto& f = click.autoCompute;
      showAutoComputeInfoDialog(this, f.hasPropRisk, f.hasStopTicksColumn, f.hasStopTicks, f.hasTickerColumn,
                                f.isUsFutures);
      break;
    }
    case CellClickAction::netRInfo: {
      const auto& f = click.netR;
      showNetRiskResultInfoDialog(this, f.hasStopInputs, f.hasPnlNetColumn, f.hasPnlNet, f.hasRiskColumn,
                                  f.hasNonZeroRisk);
      break;
    }
    case CellClickAction::edit: _container.notifier(state::editingCellProvider).set(cell); break;
  }
}

std::pair<int, int> TradesTableBody::_indexOfCell(const state::CellAddress& cell) const {
  const int row = _rowOf(cell.tradeId);
  if (row < 0) return {-1, -1};
  for (size_t i = 0; i < _columns.columns.size(); ++i)
    if (_columns.columns[i].id == cell.columnId) return {row, static_cast<int>(i)};
  return {row, -1};
}

void TradesTableBody::_scheduleEditorSync() {
  if (_editorSyncPending) return;
  _editorSyncPending = true;
  QTimer::singleShot(0, this, [this] { syncEditorNow(); });
}

void TradesTableBody::_closeEditor() {
  if (!_editor) {
    _editorAt.reset();
    return;
  }
  QWidget* editor = _editor;
  _editor = nullptr;
  _editorAt.reset();
  const bool hadFocus = editor->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == editor;
  editor->hide();
  editor->deleteLater();
  if (hadFocus && onEditorClosed) onEditorClosed();
}

void TradesTableBody::syncEditorNow() {
  _editorSyncPending = false;
  const auto editing = _editing;
  if (_editor && !(editing && _editorAt && *editing == *_editorAt)) _closeEditor();
  if (!editing || _loading) return;
  const auto [row, column] = _indexOfCell(*editing);
  if (row < 0 || column < 0) {
    // The trade or its column left the grid (a filter, a hidden column): editing ends.
    if (!_trades.empty() || !_columns.columns.empty()) _container.notifier(state::editingCellProvider).set(std::nullopt);
    return;
  }
  if (_editor) {
    _placeEditor();
    return;
  }
  const state::TradePtr trade = _trades[row];
  const db::TemplateColumn col = _columns.columns[column];
  // An inapplicable cell stays empty while it is the editing cell.
  if (!isCellApplicable(*trade, col, *_cellContext)) return;
  const state::CellAddress cell = *editing;
  // The editor shows an unsaved edit of this cell in place of the stored value.
  state::TradePtr shown = trade;
  if (_unsaved && _unsaved->cell == cell) {
    auto draft = std::make_shared<db::Trade>(*trade);
    if (!draft->data.is_object()) draft->data = Json::object();
    if (_unsaved->value) {
      draft->data[col.id] = *_unsaved->value;
    } else {
      draft->data.erase(col.id);
    }
    shown = std::move(draft);
  }
  QPointer<TradesTableBody> self(this);
  TradeCellEditorActions actions;
  actions.commit = [self, cell, trade](std::optional<Json> value) {
    if (self) self->_commitAndClose(cell, trade, std::move(value));
  };
  actions.cancel = [self] {
    if (self) self->_cancelEdit();
  };
  actions.moveDown = [self, cell] {
    if (self) self->_moveDown(cell);
  };
  QWidget* editor = nullptr;
  try {
    editor = buildTradeCellEditor(_container, *shown, col, *_cellContext, std::move(actions), this);
  } catch (const std::exception& e) {
    debugLog("Trades", std::string("cell editor failed: ") + e.what());
  }
  if (!editor) {
    _cancelEdit();  // nothing to edit: the computed value stays on show
    return;
  }
  _editor = editor;
  _editorAt = cell;
  _placeEditor();
}

void TradesTableBody::_placeEditor() {
  if (!_editor || !_editorAt) return;
  const auto [row, column] = _indexOfCell(*_editorAt);
  const QRect box = row >= 0 && column >= 0 ? cellRect(row, column) : QRect();
  // Inside the 2 px editing border.
  const QRect inner = box.adjusted(2, 2, -2, -2);
  if (inner.width() <= 0 || inner.height() <= 0 || box.bottom() < 0 || box.top() >= height()) {
    _editor->hide();
    return;
  }
  _editor->setGeometry(inner);
  if (!_editor->isVisible()) _editor->show();
}

void TradesTableBody::_commitAndClose(const state::CellAddress& cell, const state::TradePtr& trade,
                                      std::optional<Json> value) {
  // The settings as they are at the moment of the commit.
  const double propRisk = _container.read(state::propRiskPerTradeProvider);
  const std::set<std::string> excluded = _container.read(state::excludedCommissionSemsProvider);
  try {
    auto database = _container.read(state::databaseProvider);
    state::commitCellEdit(cell.columnId, *database, value, *trade, _container.notifier(state::undoRedoProvider),
                          excluded, propRisk);
    if (_unsaved && _unsaved->cell == cell) _unsaved.reset();
  } catch (const std::exception& e) {
    debugLog("Trades", std::string("cell edit failed: ") + e.what());
    showSnackBar(this, QStringLiteral("Edit failed: ") + QString::fromStdString(e.what()), SnackKind::failure);
    // The cell stays in editing with what the user typed; Enter does not move on.
    _unsaved = UnsavedEdit{cell, std::move(value)};
    if (_editorAt && *_editorAt == cell) _closeEditor();
    _container.notifier(state::editingCellProvider).set(cell);
    _scheduleEditorSync();
    return;
  }
  // The editor may have moved on to the next row meanwhile; that one stays open.
  const auto& editing = _container.read(state::editingCellProvider);
  if (editing && *editing == cell) _container.notifier(state::editingCellProvider).set(std::nullopt);
}

void TradesTableBody::_cancelEdit() {
  _unsaved.reset();
  _container.notifier(state::editingCellProvider).set(std::nullopt);
}

void TradesTableBody::_moveDown(const state::CellAddress& cell) {
  if (_unsaved && _unsaved->cell == cell) return;  // its save failed: it stays open
  const auto& trades = _container.read(state::displayTradesProvider);
  int at = -1;
  for (size_t i = 0; i < trades.size(); ++i)
    if (trades[i]->id == cell.tradeId) at = static_cast<int>(i);
  // Merged children are read-only: editing passes over them.
  int next = -1;
  if (at >= 0)
    for (size_t i = at + 1; i < trades.size() && next < 0; ++i)
      if (!state::isMergedChildRow(*trades[i])) next = static_cast<int>(i);
  if (next < 0) {
    _container.notifier(state::editingCellProvider).set(std::nullopt);
    return;
  }
  const state::CellAddress below{trades[next]->id, cell.columnId};
  _container.notifier(state::focusedCellProvider).set(below);
  _container.notifier(state::editingCellProvider).set(below);
}

void TradesTableBody::mouseMoveEvent(QMouseEvent* e) {
  const QString tip = _loading ? QString() : tooltipAt(e->position().toPoint());
  if (tip != _pendingTooltip) {
    _pendingTooltip = tip;
    QToolTip::hideText();
    if (tip.isEmpty()) {
      _tooltipTimer->stop();
    } else {
      // A date's full form waits 500 ms; the merge slot's notes 300 ms.
      const int row = rowAt(e->position().toPoint().y());
      const auto hit = row >= 0 ? hitTestRow(_columns, slotFor(*_trades[row]), e->position().toPoint().x(),
                                             _group ? _group->offset() : 0, width())
                                : RowHit{};
      _tooltipTimer->setInterval(hit.part == RowPart::cell ? 500 : 300);
      _tooltipTimer->start();
    }
  }
  _tooltipAt = e->globalPosition().toPoint();
  const int row = _loading ? -1 : rowAt(e->position().toPoint().y());
  if (row != _hovered) {
    const int old = std::exchange(_hovered, row);
    _updateRow(old);
    _updateRow(row);
  }
  // The cursor follows the part under the pointer, within a row too.
  bool pointer = false;
  if (row >= 0 && !state::isMergedChildRow(*_trades[row])) {
    const auto hit = hitTestRow(_columns, slotFor(*_trades[row]), e->position().toPoint().x(),
                                _group ? _group->offset() : 0, width());
    pointer = hit.part == RowPart::rowNumber || hit.part == RowPart::image || hit.part == RowPart::comment ||
              (hit.part == RowPart::mergeSlot && slotFor(*_trades[row]) == MergeSlot::checkbox);
    if (hit.part == RowPart::cell) {
      const auto& column = _columns.columns[hit.column];
      pointer = !isCellLocked(*_trades[row], column) && isCellApplicable(*_trades[row], column, *_cellContext);
    }
  }
  setCursor(pointer ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TradesTableBody::leaveEvent(QEvent*) {
  _tooltipTimer->stop();
  _pendingTooltip.clear();
  const int old = std::exchange(_hovered, -1);
  _updateRow(old);
}

void TradesTableBody::wheelEvent(QWheelEvent* e) {
  const QPoint pixels = e->pixelDelta();
  const QPoint angle = e->angleDelta();
  const int dx = !pixels.isNull() ? -pixels.x() : -angle.x() / 2;
  const int dy = !pixels.isNull() ? -pixels.y() : -angle.y() / 2;
  if (dx != 0 && onHorizontalWheel) onHorizontalWheel(dx);
  if (dy != 0) setVerticalOffset(_vOffset + dy);
  e->accept();
}

QString TradesTableBody::tooltipAt(const QPoint& pos) const {
  const int row = rowAt(pos.y());
  if (row < 0) return {};
  const auto& trade = *_trades[row];
  const MergeSlot slot = slotFor(trade);
  const auto hit = hitTestRow(_columns, slot, pos.x(), _group ? _group->offset() : 0, width());
  if (hit.part == RowPart::cell) {
    const auto& column = _columns.columns[hit.column];
    if (column.dataType != "date" || (_editing && _editing->tradeId == trade.id && _editing->columnId == column.id))
      return {};
    try {
      if (!isCellApplicable(trade, column, *_cellContext)) return {};
      return buildCellDisplay(trade, column, *_cellContext).tooltip;
    } catch (const std::exception&) {
      return {};
    }
  }
  if (hit.part != RowPart::mergeSlot) return {};
  if (slot == MergeSlot::mergedChild) return QStringLiteral("Merged into anchor \u00B7 read-only");
  if (slot == MergeSlot::checkbox) return _mergeCheck(trade).tooltip;
  return {};
}

bool TradesTableBody::event(QEvent* e) {
  // Tooltips come from their own timer, not the style's delay.
  if (e->type() == QEvent::ToolTip) return true;
  // The body never has the focus: a key reaching it is one an editor passed on (the
  // Enter that committed it, say), and must not act on the grid as well.
  if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
    e->accept();
    return true;
  }
  return QWidget::event(e);
}

void TradesTableBody::_scheduleIndicatorSync() {
  if (_indicatorSyncPending) return;
  _indicatorSyncPending = true;
  QTimer::singleShot(0, this, [this] { syncIndicatorsNow(); });
}

void TradesTableBody::syncIndicatorsNow() {
  _indicatorSyncPending = false;
  std::map<std::string, const db::Trade*> visible;
  if (!_trades.empty() && height() > 0) {
    const int first = std::max(0, _vOffset / kRowHeight);
    const int last = std::min(static_cast<int>(_trades.size()) - 1, (_vOffset + height()) / kRowHeight);
    for (int i = first; i <= last; ++i) visible.emplace(_trades[i]->id, _trades[i].get());
  }
  for (auto it = _indicatorSubs.begin(); it != _indicatorSubs.end();) {
    if (!visible.count(it->first)) {
      _indicators.erase(it->first);
      it = _indicatorSubs.erase(it);
    } else {
      ++it;
    }
  }
  auto database = _container.read(state::databaseProvider);
  for (const auto& [id, trade] : visible) {
    if (_indicatorSubs.count(id)) continue;
    auto& subs = _indicatorSubs[id];
    auto& ind = _indicators[id];
    const std::string tradeId = id;
    try {
      subs.push_back(_container.listen(state::tradeImageCountProvider(tradeId), [this, tradeId](int64_t n) {
        _indicators[tradeId].imageCount = n;
        _updateRowOf(tradeId);
      }));
      ind.imageCount = _container.read(state::tradeImageCountProvider(tradeId));
      subs.push_back(_container.listen(state::tradeCommentCountProvider(tradeId), [this, tradeId](int64_t n) {
        _indicators[tradeId].commentCount = n;
        _updateRowOf(tradeId);
      }));
      ind.commentCount = _container.read(state::tradeCommentCountProvider(tradeId));
      subs.push_back(_container.listen(state::tradeHasUnreadCommentsProvider(tradeId), [this, tradeId](bool u) {
        _indicators[tradeId].unreadComments = u;
        _updateRowOf(tradeId);
      }));
      ind.unreadComments = _container.read(state::tradeHasUnreadCommentsProvider(tradeId));
      if (db::tradeSourceFromString(trade->source) == db::TradeSource::userOrganized) {
        const auto anchorProvider = state::isMergeAnchorProvider(state::VerifiedFillCountArgs{database, tradeId});
        subs.push_back(_container.listen(anchorProvider, [this, tradeId](const state::AsyncValue<bool>& a) {
          _indicators[tradeId].mergeAnchor = a.value && *a.value;
          _updateRowOf(tradeId);
        }));
        const auto& anchor = _container.read(anchorProvider);
        ind.mergeAnchor = anchor.value && *anchor.value;
      }
    } catch (const std::exception& ex) {
      debugLog("Trades", std::string("row indicators failed: ") + ex.what());
    }
  }
  update();
}

}  // namespace vp
