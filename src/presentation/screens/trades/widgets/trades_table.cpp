#include "presentation/screens/trades/widgets/trades_table.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "data/database/app_database.h"
#include "data/database/daos/trades_dao.h"
#include "domain/utils/log.h"
#include "presentation/screens/trades/dialogs/trade_column_dialogs.h"
#include "presentation/screens/trades/dialogs/trade_detail_dialogs.h"
#include "presentation/screens/trades/widgets/grid_glyphs.h"
#include "presentation/screens/trades/widgets/merge_bottom_bar.h"
#include "presentation/screens/trades/widgets/row_context_menu.h"
#include "presentation/screens/trades/widgets/sheet_selector.h"
#include "presentation/screens/trades/widgets/trades_grid_accessible.h"
#include "presentation/screens/trades/widgets/trades_metrics_banner.h"
#include "presentation/screens/trades/widgets/trades_table_body.h"
#include "presentation/screens/trades/widgets/trades_table_header.h"
#include "presentation/screens/trades/widgets/trades_toolbar.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/listen_while_shown.h"
#include "presentation/widgets/layout/layout_containers.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/progress_spinner.h"
#include "state/providers/database_provider.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/trade_detail_provider.h"
#include "state/providers/trades_table_prefs.h"
#include "state/providers/trades_table_provider.h"
#include "state/providers/trades_table_undo.h"
#include "state/providers/trades_table_view_state.h"

namespace vp {

using namespace grid;

namespace {

// The grid's focus scope: every key event goes to the frame's key table first. Tab,
// Ctrl+Tab and F6 (with Shift, backwards) leave the grid for the controls around it, as in
// any desktop table, except while a cell editor is open: the editor decides what they do.
class GridFocusScope : public QWidget {
 public:
  explicit GridFocusScope(TradesTable* table, QWidget* parent) : QWidget(parent), _table(table) {
    // Before anything asks what the scope is (a name change already does).
    exposeTradesGridAsTable(this, table);
    setObjectName(QStringLiteral("vpTradesGridScope"));
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Trades"));
  }

 protected:
  bool event(QEvent* e) override {
    // An open cell editor keeps every key: no window shortcut takes one from it.
    if (e->type() == QEvent::ShortcutOverride && _table->body()->editor()) {
      e->accept();
      return true;
    }
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
      if (_table->handleKey(static_cast<QKeyEvent*>(e))) {
        e->accept();
        return true;
      }
      if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const bool tab = k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab;
        if (_table->body()->editor()) {
          if (tab) return true;
        } else if ((tab && (k->modifiers() & Qt::ControlModifier)) || k->key() == Qt::Key_F6) {
          // Ctrl+Tab and F6 leave the grid for the next area, as Tab does; with Shift, the one before.
          const bool back = k->key() == Qt::Key_Backtab || (k->modifiers() & Qt::ShiftModifier);
          focusNextPrevChild(!back);
          return true;
        }
      }
    }
    if (e->type() == QEvent::FocusIn) {
      // Reached by the keyboard, the grid has a current cell at once.
      const auto reason = static_cast<QFocusEvent*>(e)->reason();
      if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
        _table->focusFirstCell();
    }
    return QWidget::event(e);
  }

 private:
  TradesTable* _table;
};

// The centred "no columns" view with its add button.
class NoColumnsView : public QWidget {
 public:
  NoColumnsView(state::ProviderContainer& container, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("vpNoColumnsView"));
    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto* icon = new QWidget(this);
    icon->setFixedSize(48, 48);
    icon->installEventFilter(this);
    _icon = icon;
    outer->addWidget(icon, 0, Qt::AlignHCenter);
    outer->addSpacing(12);
    auto* title = new QLabel(QStringLiteral("No columns yet"), this);
    QFont tf(QStringLiteral("Geist"));
    tf.setPixelSize(16);
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(colors::text.name()));
    outer->addWidget(title, 0, Qt::AlignHCenter);
    outer->addSpacing(4);
    auto* hint = new QLabel(QStringLiteral("Add columns to start tracking your trades."), this);
    QFont hf(QStringLiteral("Geist"));
    hf.setPixelSize(13);
    hint->setFont(hf);
    hint->setStyleSheet(QStringLiteral("color: %1;").arg(colors::secondaryText.name()));
    outer->addWidget(hint, 0, Qt::AlignHCenter);
    outer->addSpacing(16);
    auto* c = &container;
    auto* add = new PrimaryButton(QStringLiteral("Add Column"), [this, c] { showAddColumnDialog(this, *c); }, this);
    add->setObjectName(QStringLiteral("vpAddColumnButton"));
    add->setIcon(Glyph::plus);
    outer->addWidget(add, 0, Qt::AlignHCenter);
    outer->addStretch(1);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == _icon && e->type() == QEvent::Paint) {
      QPainter p(_icon);
      paintGridGlyph(p, GridGlyph::column, QRectF(0, 0, 48, 48), colors::divider);
      return true;
    }
    return QWidget::eventFilter(watched, e);
  }

 private:
  QWidget* _icon = nullptr;
};

bool isNavigationKey(int key) {
  switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Return:
    case Qt::Key_Menu:
    case Qt::Key_Escape:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End: return true;
    default: return false;
  }
}

int indexOfTrade(const state::TradeList& trades, const std::string& id) {
  for (size_t i = 0; i < trades.size(); ++i)
    if (trades[i]->id == id) return static_cast<int>(i);
  return -1;
}

// The next row from `from` in `step` direction that keys may land on (merged children are
// read-only and passed over); -1 when there is none.
int nextKeyRow(const state::TradeList& trades, int from, int step) {
  for (int i = from + step; i >= 0 && i < static_cast<int>(trades.size()); i += step)
    if (!state::isMergedChildRow(*trades[i])) return i;
  return -1;
}

// The row a jump of `rows` (signed) from `from` lands on: clamped to the list, moved on to
// the next row keys may land on, else back toward `from`; -1 when that is `from` itself.
int jumpKeyRow(const state::TradeList& trades, int from, int rows) {
  const int last = static_cast<int>(trades.size()) - 1;
  const int target = std::clamp(from + rows, 0, last);
  if (target == from) return -1;
  const int step = rows > 0 ? 1 : -1;
  int landing = state::isMergedChildRow(*trades[target]) ? nextKeyRow(trades, target, step) : target;
  if (landing < 0) landing = nextKeyRow(trades, target, -step);
  return landing >= 0 && landing != from ? landing : -1;
}

}  // namespace

TradesTable::TradesTable(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  setObjectName(QStringLiteral("vpTradesTable"));
  _group = new HorizontalGroup(this);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  _stack = new QStackedWidget;
  _loadingView = new ProgressSpinner;
  _errorView = new QLabel;
  _errorView->setObjectName(QStringLiteral("vpTradesTableError"));
  _errorView->setAlignment(Qt::AlignCenter);
  _errorView->setWordWrap(true);
  _errorView->setStyleSheet(QStringLiteral("color: %1;").arg(colors::error.name()));
  _noColumnsView = new NoColumnsView(container, nullptr);

  _scope = new GridFocusScope(this, nullptr);
  _gridLayout = new QVBoxLayout(_scope);
  _gridLayout->setContentsMargins(0, 0, 0, 0);
  _gridLayout->setSpacing(0);
  _header = new TradesTableHeader(container, _group);
  _body = new TradesTableBody(container, _group);
  _hbar = new QScrollBar(Qt::Horizontal);
  _hbar->setObjectName(QStringLiteral("vpTradesHorizontalScrollbar"));
  _hbar->setFixedHeight(kScrollbarHeight);
  _hbar->setFocusPolicy(Qt::NoFocus);
  _gridLayout->addWidget(new TradesMetricsBanner(container));
  _gridLayout->addWidget(_header);
  _gridLayout->addWidget(_body, 1);
  _gridLayout->addWidget(new RithmicTableStrip(container));
  _gridLayout->addWidget(_hbar);

  _stack->addWidget(_loadingView);
  _stack->addWidget(_errorView);
  _stack->addWidget(_noColumnsView);
  _stack->addWidget(_scope);
  _canvas = new WorkspaceCanvas(_stack, true);
  _toolbar = new TradesToolbar(container);
  _toolbar->setSheetSelector(new SheetSelector(container));
  outer->addWidget(_toolbar);
  outer->addWidget(_canvas, 1);
  // The merge bar floats over the grid's bottom edge while merge mode lasts.
  _scope->installEventFilter(this);

  connect(_hbar, &QScrollBar::valueChanged, _group, [this](int v) { _group->setOffset(v); });
  connect(_group, &HorizontalGroup::offsetChanged, _hbar, [this](int v) {
    if (_hbar->value() != v) _hbar->setValue(v);
  });
  _header->onHorizontalWheel = [this](int d) { handleHorizontalWheel(d); };
  _body->onHorizontalWheel = [this](int d) { handleHorizontalWheel(d); };
  _body->onPointerDown = [this] { _scope->setFocus(Qt::MouseFocusReason); };
  _body->onEditorClosed = [this] { _scope->setFocus(Qt::OtherFocusReason); };
  _body->onRowMenu = [this](const state::TradePtr& trade, QPoint globalPos) {
    const auto columns = _columns.columns;
    showRowContextMenu(_body, _container, trade, globalPos, columns);
  };

  _subs.push_back(_container.listen(state::templateColumnsProvider, [this](const auto&) { _onColumnsChanged(); }));
  // The rows are held while the screen shows: once it is left, the sheet's parsed trades
  // can go, and they are read again when it comes back.
  new ListenWhileShown(
      this,
      [this](std::vector<state::Subscription>& subs) {
        subs.push_back(_container.listen(state::displayTradesProvider, [this](const auto&) { _onTradesChanged(); }));
        subs.push_back(_container.listen(state::rawTradesProvider, [this](const auto&) { _onTradesChanged(); }));
      },
      [this] { _onTradesChanged(); }, [this] { _body->letGoOfTrades(); });
  _subs.push_back(_container.listen(state::columnWidthOverrideProvider, [this](const auto&) { _relayoutColumns(); }));
  _subs.push_back(_container.listen(state::currentSheetProvider, [this](const auto&) { _followSheet(); }));
  _subs.push_back(_container.listen(state::mergeAnchorIdProvider, [this](const auto& anchor) {
    _header->setMergeMode(anchor.has_value());
    _followMergeMode();
  }));
  _subs.push_back(_container.listen(state::screenshotPreviewModeProvider, [this](bool on) {
    const bool was = std::exchange(_previewMode, on);
    _refreshPreview();
    if (on && !was) _scope->setFocus(Qt::OtherFocusReason);
  }));
  _subs.push_back(_container.listen(state::selectedRowProvider, [this](const auto&) {
    if (_previewMode) _refreshPreview();
  }));
  // Large clears and deletes are written on a worker; the grid shows it is busy meanwhile
  // and reports a failure that arrives after the call returned.
  _subs.push_back(_container.listen(state::undoRedoProvider, [this](const state::UndoRedoState& s) {
    if (s.busy) {
      setCursor(Qt::BusyCursor);
    } else {
      unsetCursor();
    }
  }));
  {
    QPointer<TradesTable> guard(this);
    _container.notifier(state::undoRedoProvider).setFailureSink([guard](const std::string& error) {
      if (guard) showSnackBar(guard, QString::fromStdString(error), SnackKind::failure);
    });
  }
  _previewMode = _container.read(state::screenshotPreviewModeProvider);
  _header->setMergeMode(_container.read(state::mergeAnchorIdProvider).has_value());
  _followMergeMode();
  _followSheet();
  _onColumnsChanged();
  _onTradesChanged();
  _refreshPreview();
  _subs.push_back(_container.listen(state::focusedCellProvider, [this](const auto&) { announceTradesGridFocus(_scope); }));
  // The grid takes the keyboard focus when first shown.
  _scope->setFocus(Qt::OtherFocusReason);
}

TradesTable::~TradesTable() = default;

const state::TradeList& TradesTable::_shownTrades() const { return _container.read(state::displayTradesProvider); }

void TradesTable::_followSheet() {
  const auto& sheet = _container.read(state::currentSheetProvider);
  std::string id = sheet.value && *sheet.value ? (*sheet.value)->id : std::string();
  if (id == _sheetId && _followingFrozen) return;
  _followingFrozen = true;
  _sheetId = std::move(id);
  _frozenSub = _container.listen(state::frozenColumnProvider(_sheetId), [this](int) { _relayoutColumns(); });
  _relayoutColumns();
}

void TradesTable::_onColumnsChanged() {
  const auto& value = _container.read(state::templateColumnsProvider);
  View next;
  if (value.isLoading() && !value.hasValue()) {
    next = View::loading;
  } else if (value.hasError() && !value.hasValue()) {
    next = View::error;
    _errorView->setText(QStringLiteral("Error: ") + QString::fromStdString(value.error));
  } else if (!value.value || value.value->empty()) {
    next = View::noColumns;
  } else {
    next = View::grid;
  }
  _view = next;
  switch (next) {
    case View::loading: _stack->setCurrentWidget(_loadingView); break;
    case View::error: _stack->setCurrentWidget(_errorView); break;
    case View::noColumns: _stack->setCurrentWidget(_noColumnsView); break;
    case View::grid: _stack->setCurrentWidget(_scope); break;
  }
  _relayoutColumns();
}

void TradesTable::_relayoutColumns() {
  const auto& columns = state::StreamNotifier<state::ColumnList>::liveValue(_container.read(state::templateColumnsProvider));
  const int frozen = _container.read(state::frozenColumnProvider(_sheetId));
  _columns = layoutColumns(columns, frozen, _container.read(state::columnWidthOverrideProvider));
  _header->setColumns(_columns);
  _body->setColumns(_columns);
  _updateScrollbar();
}

void TradesTable::_onTradesChanged() {
  const auto& raw = _container.read(state::rawTradesProvider);
  _body->setLoading(raw.isLoading() && !raw.hasValue());
  _body->setTrades(_shownTrades());
}

int TradesTable::scrollbarContentWidth() const { return _columns.scrollingWidth + kStripWidth + _columns.frozenWidth; }

void TradesTable::_updateScrollbar() {
  const int viewport = std::max(1, _hbar->width());
  const int maximum = std::max(0, scrollbarContentWidth() - viewport);
  _group->setMaximum(maximum);
  _hbar->setRange(0, maximum);
  _hbar->setPageStep(viewport);
  _hbar->setSingleStep(24);
  _hbar->setValue(_group->offset());
}

void TradesTable::_followMergeMode() {
  const bool merging = _container.read(state::mergeAnchorIdProvider).has_value();
  if (merging == (_mergeBar != nullptr)) return;
  if (merging) {
    _mergeBar = new MergeBottomBar(_container, _scope);
    _placeMergeBar();
    _mergeBar->show();
    _mergeBar->raise();
  } else {
    // Later: the bar's own listeners of merge mode may still be called in this round.
    _mergeBar->hide();
    _mergeBar->deleteLater();
    _mergeBar = nullptr;
  }
}

MergeBottomBar* TradesTable::mergeBar() const { return static_cast<MergeBottomBar*>(_mergeBar.data()); }

void TradesTable::_placeMergeBar() {
  if (!_mergeBar) return;
  const int height = _mergeBar->sizeHint().height();
  _mergeBar->setGeometry(0, _scope->height() - height, _scope->width(), height);
}

bool TradesTable::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _scope && event->type() == QEvent::Resize) _placeMergeBar();
  return QWidget::eventFilter(watched, event);
}

void TradesTable::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  _updateScrollbar();
}

void TradesTable::handleHorizontalWheel(int delta) {
  if (delta == 0 || _group->maximum() <= 0) return;
  _group->setOffset(_group->offset() + delta);
}

void TradesTable::_refreshPreview() {
  const auto& selected = _container.read(state::selectedRowProvider);
  if (!_previewMode) {
    if (_preview) {
      _preview->deleteLater();
      _gridLayout->removeWidget(_preview);
      _preview = nullptr;
    }
    _gridLayout->setStretchFactor(_body, 1);
    return;
  }
  if (_preview && _previewTradeId == selected) return;
  if (_preview) {
    _gridLayout->removeWidget(_preview);
    _preview->deleteLater();
  }
  _previewTradeId = selected;
  if (selected) {
    _preview = new TradeScreenshotPreviewPanel(_container, *selected);
  } else {
    auto* hint = new QLabel(QStringLiteral("Select a row to preview screenshots"));
    hint->setObjectName(QStringLiteral("vpScreenshotPreviewHint"));
    hint->setAlignment(Qt::AlignCenter);
    QFont f(QStringLiteral("Geist"));
    f.setPixelSize(13);
    hint->setFont(f);
    hint->setStyleSheet(QStringLiteral("color: %1;").arg(colors::secondaryText.name()));
    _preview = hint;
  }
  _gridLayout->insertWidget(_gridLayout->indexOf(_header), _preview, 60);
  _gridLayout->setStretchFactor(_body, 40);
}

void TradesTable::_run(const char* what, const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    debugLog("Trades", std::string(what) + " failed: " + e.what());
    showSnackBar(this, QString::fromStdString(e.what()), SnackKind::failure);
  }
}

bool TradesTable::handleKey(QKeyEvent* e) {
  if (_container.read(state::editingCellProvider)) {
    if (_body->editor()) return false;  // the open editor has the keys
    // An editing cell without an editor (inapplicable): Escape leaves it.
    if (e->type() == QEvent::KeyPress && e->key() == Qt::Key_Escape)
      _container.notifier(state::editingCellProvider).set(std::nullopt);
    return e->key() == Qt::Key_Escape;
  }
  if (e->type() == QEvent::KeyPress) _handleKeyEvent(e);
  const bool rowMenuKey = e->key() == Qt::Key_F10 && (e->modifiers() & Qt::ShiftModifier);
  return isNavigationKey(e->key()) || rowMenuKey;
}

std::optional<std::pair<int, int>> TradesTable::currentCellIndex() const {
  const auto focused = _container.read(state::focusedCellProvider);
  if (!focused) return std::nullopt;
  const int row = indexOfTrade(_body->trades(), focused->tradeId);
  const auto& columns = _body->columns().columns;
  for (size_t i = 0; i < columns.size(); ++i)
    if (row >= 0 && columns[i].id == focused->columnId) return std::pair(row, static_cast<int>(i));
  return std::nullopt;
}

int TradesTable::selectedRowIndex() const {
  const auto selected = _container.read(state::selectedRowProvider);
  return selected ? indexOfTrade(_body->trades(), *selected) : -1;
}

bool TradesTable::focusFirstCell() {
  if (_container.read(state::focusedCellProvider) || _container.read(state::selectedRowProvider)) return false;
  const state::TradeList& trades = _shownTrades();
  const auto& columns = state::StreamNotifier<state::ColumnList>::liveValue(_container.read(state::templateColumnsProvider));
  if (trades.empty() || columns.empty()) return false;
  // The first row in view, so that reaching the grid does not scroll it.
  int row = std::max(0, _body->rowAt(0));
  if (row >= static_cast<int>(trades.size())) row = 0;
  if (state::isMergedChildRow(*trades[row])) row = nextKeyRow(trades, row, 1);
  if (row < 0) return false;
  _container.notifier(state::focusedCellProvider).set(state::CellAddress{trades[row]->id, columns.front().id});
  _body->scrollIntoView(row, 0);
  return true;
}

void TradesTable::_openRowMenuByKeys() {
  const state::TradeList& trades = _shownTrades();
  int row = -1, column = -1;
  if (const auto focused = _container.read(state::focusedCellProvider)) {
    row = indexOfTrade(trades, focused->tradeId);
    const auto& columns = _body->columns().columns;
    for (size_t i = 0; i < columns.size(); ++i)
      if (columns[i].id == focused->columnId) column = static_cast<int>(i);
  } else if (const auto selected = _container.read(state::selectedRowProvider)) {
    row = indexOfTrade(trades, *selected);
  }
  if (row < 0 || !_body->onRowMenu) return;
  _body->scrollIntoView(row, column);
  const QRect cell = column >= 0 ? _body->cellRect(row, column) : QRect();
  const QRect box = cell.isEmpty() ? _body->rowRect(row) : cell;
  _body->onRowMenu(trades[row], _body->mapToGlobal(QPoint(box.left() + 8, box.bottom())));
}

void TradesTable::_handleKeyEvent(QKeyEvent* e) {
  const int key = e->key();
  const auto mods = e->modifiers();
  const bool ctrl = mods & (Qt::ControlModifier | Qt::MetaModifier);
  const bool shift = mods & Qt::ShiftModifier;
  auto& undo = _container.notifier(state::undoRedoProvider);
  if (ctrl && key == Qt::Key_Z) {
    _run(shift ? "redo" : "undo", [&] { shift ? undo.redo() : undo.undo(); });
    return;
  }
  if (key == Qt::Key_Menu || (key == Qt::Key_F10 && shift)) {
    // The keyboard's way to the row menu: the focused cell's or the selected row's.
    if (!e->isAutoRepeat()) {
      focusFirstCell();
      _openRowMenuByKeys();
    }
    return;
  }
  if (key == Qt::Key_Escape && _container.read(state::mergeAnchorIdProvider)) {
    _container.notifier(state::mergeAnchorIdProvider).set(std::nullopt);
    _container.notifier(state::mergeSelectedChildrenIdsProvider).set({});
    return;
  }
  const state::TradeList trades = _shownTrades();
  const auto& columns = state::StreamNotifier<state::ColumnList>::liveValue(_container.read(state::templateColumnsProvider));
  if (trades.empty() || columns.empty()) return;
  const int lastColumn = static_cast<int>(columns.size()) - 1;
  auto& focusedHolder = _container.notifier(state::focusedCellProvider);
  auto& selectedHolder = _container.notifier(state::selectedRowProvider);
  // Every keyboard move brings what it lands on into view.
  auto focusCell = [&](int row, int column) {
    focusedHolder.set(state::CellAddress{trades[row]->id, columns[column].id});
    _body->scrollIntoView(row, column);
  };
  auto selectRow = [&](int row) {
    selectedHolder.set(trades[row]->id);
    _body->scrollIntoView(row);
  };
  const int page = _body->rowsPerPage();
  const int lastRow = static_cast<int>(trades.size()) - 1;
  // The first and the last row keys may land on (merged children are passed over).
  const int firstKeyRow = state::isMergedChildRow(*trades.front()) ? nextKeyRow(trades, 0, 1) : 0;
  const int lastKeyRow = state::isMergedChildRow(*trades.back()) ? nextKeyRow(trades, lastRow, -1) : lastRow;

  if (const auto focused = _container.read(state::focusedCellProvider)) {
    const int row = indexOfTrade(trades, focused->tradeId);
    int column = -1;
    for (int i = 0; i <= lastColumn; ++i)
      if (columns[i].id == focused->columnId) column = i;
    if (row < 0 || column < 0) return;
    const bool readOnly = state::isMergedChildRow(*trades[row]);
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      const int next = nextKeyRow(trades, row, key == Qt::Key_Up ? -1 : 1);
      if (next >= 0) focusCell(next, column);
    } else if (key == Qt::Key_Left) {
      if (column > 0) focusCell(row, column - 1);
    } else if (key == Qt::Key_Right) {
      if (column < lastColumn) focusCell(row, column + 1);
    } else if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
      const int next = jumpKeyRow(trades, row, key == Qt::Key_PageUp ? -page : page);
      if (next >= 0) focusCell(next, column);
    } else if (key == Qt::Key_Home || key == Qt::Key_End) {
      const bool home = key == Qt::Key_Home;
      const int toRow = ctrl ? (home ? firstKeyRow : lastKeyRow) : row;
      if (toRow >= 0) focusCell(toRow, home ? 0 : lastColumn);
    } else if (key == Qt::Key_Return || key == Qt::Key_F2) {
      if (!readOnly) _container.notifier(state::editingCellProvider).set(*focused);
    } else if (key == Qt::Key_Escape) {
      focusedHolder.set(std::nullopt);
    } else if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
      if (!readOnly) _clearFocusedCell(*focused);
    }
    return;
  }

  if (const auto selected = _container.read(state::selectedRowProvider)) {
    const int row = indexOfTrade(trades, *selected);
    if (row < 0) return;
    const bool readOnly = state::isMergedChildRow(*trades[row]);
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      const int next = nextKeyRow(trades, row, key == Qt::Key_Up ? -1 : 1);
      if (next >= 0) selectRow(next);
    } else if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
      const int next = jumpKeyRow(trades, row, key == Qt::Key_PageUp ? -page : page);
      if (next >= 0) selectRow(next);
    } else if (key == Qt::Key_Home || key == Qt::Key_End) {
      // A selected row has no column: both forms go to the first or last row.
      const int next = key == Qt::Key_Home ? firstKeyRow : lastKeyRow;
      if (next >= 0) selectRow(next);
    } else if (key == Qt::Key_Right || key == Qt::Key_Return) {
      selectedHolder.set(std::nullopt);
      focusCell(row, 0);
    } else if (key == Qt::Key_Left) {
      selectedHolder.set(std::nullopt);
      focusCell(row, lastColumn);
    } else if (key == Qt::Key_Escape) {
      selectedHolder.set(std::nullopt);
    } else if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
      if (!readOnly) _deleteSelectedRow(*selected);
    }
    return;
  }

  // Nothing current yet (the grid had the focus from the start): a moving or opening key
  // lands on the first cell in view.
  switch (key) {
    case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Return:
    case Qt::Key_F2: case Qt::Key_Home: case Qt::Key_End: case Qt::Key_PageUp: case Qt::Key_PageDown:
      focusFirstCell();
      break;
    default: break;
  }
}

void TradesTable::_deleteSelectedRow(const std::string& tradeId) {
  _run("deleting the row", [&] {
    auto db = _container.read(state::databaseProvider);
    auto trade = db->tradesDao().getTradeById(tradeId);
    if (!trade) return;
    state::deleteRowWithUndo(*db, _container.notifier(state::undoRedoProvider), *trade);
    _container.notifier(state::selectedRowProvider).set(std::nullopt);
  });
}

void TradesTable::_clearFocusedCell(const state::CellAddress& cell) {
  const auto& trades = _shownTrades();
  const int row = indexOfTrade(trades, cell.tradeId);
  if (row < 0) return;
  const state::TradePtr trade = trades[row];
  _run("clearing the cell", [&] {
    auto db = _container.read(state::databaseProvider);
    state::commitCellEdit(cell.columnId, *db, std::nullopt, *trade, _container.notifier(state::undoRedoProvider));
  });
}

}  // namespace vp
