#pragma once
// The vertically scrolling rows of the trades grid, painted in one widget: only the rows
// and columns that meet the visible area are drawn. Hover, selection and focus changes
// repaint only the rows concerned; a horizontal move repaints without rebuilding anything.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "presentation/screens/trades/widgets/trades_grid_model.h"
#include "presentation/screens/trades/widgets/trades_table_row.h"
#include "state/container/provider_container.h"

class QScrollBar;
class QTimer;

namespace vp {

class TradesTableBody : public QWidget {
  Q_OBJECT
 public:
  // `container` and `group` are not owned and outlive the body.
  TradesTableBody(state::ProviderContainer& container, grid::HorizontalGroup* group, QWidget* parent = nullptr);
  ~TradesTableBody() override;

  void setColumns(grid::GridColumns columns);
  void setTrades(const state::TradeList& trades);
  // The screen was left: lets go of the rows (and their prepared cells) so the sheet's
  // trades can be freed, keeping the scroll position for when they come back. Refused
  // (false) while a cell is being edited or holds an edit whose save failed.
  bool letGoOfTrades();
  // While the sheet's first trades are read: a progress indicator instead of rows.
  void setLoading(bool loading);
  bool loading() const { return _loading; }

  const grid::GridColumns& columns() const { return _columns; }
  const state::TradeList& trades() const { return _trades; }
  int verticalOffset() const { return _vOffset; }
  void setVerticalOffset(int offset);
  // Whole rows that fit in the body's height, at least one: what a page key moves by.
  int rowsPerPage() const;
  // Scrolls the least that shows the whole row and, for a column index of 0 or more, the
  // whole cell (frozen columns always show; a cell wider than the view shows its left edge).
  void scrollIntoView(int rowIndex, int columnIndex = -1);
  // The index of the shown trade under a body position, or -1 (the filler below the rows).
  int rowAt(int y) const;
  QRect rowRect(int index) const;
  // The box of a shown column of a row in body coordinates (clipped to the body), or empty.
  QRect cellRect(int rowIndex, int columnIndex) const;
  QString tooltipAt(const QPoint& pos) const;
  int hoveredRow() const { return _hovered; }
  grid::MergeSlot slotFor(const db::Trade& trade) const;
  grid::RowIndicators indicatorsFor(const std::string& tradeId) const;
  // Rows painted by the last paint event (for tests and the benchmark).
  int lastPaintedRows() const { return _lastPaintedRows; }
  // Subscribes the visible rows' indicators now instead of after the current event.
  void syncIndicatorsNow();

  // Called with a shown trade and the global position when its row number is released.
  std::function<void(const state::TradePtr&, QPoint)> onRowMenu;
  // A horizontal wheel delta over the body.
  std::function<void(int)> onHorizontalWheel;
  // Any press: the grid takes the keyboard focus.
  std::function<void()> onPointerDown;
  // An open editor went away: the grid takes the keyboard focus back.
  std::function<void()> onEditorClosed;

  // The open cell editor, or null.
  QWidget* editor() const { return _editor; }
  const grid::TradeCellContext& cellContext() const { return *_cellContext; }
  // Creates, moves or removes the editor now instead of after the current event.
  void syncEditorNow();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  bool event(QEvent*) override;
  void timerEvent(QTimerEvent*) override;

 private:
  struct MergeView {
    std::optional<std::string> anchorId;
    std::vector<std::string> chosen;
    std::optional<std::string> anchorTicker, anchorDirection;
    std::optional<std::string> tickerColumnId, directionColumnId;
  };
  grid::RowPaintInput _rowInput(int index) const;
  grid::MergeCheck _mergeCheck(const db::Trade& trade) const;
  void _refreshMergeView();
  void _updateRowOf(const std::optional<std::string>& tradeId);
  void _updateRow(int index);
  void _updateScrollRange();
  void _scheduleIndicatorSync();
  void _onTap(int row, const grid::RowHit& hit, QPoint globalPos);
  void _onCellTap(const state::TradePtr& trade, const db::TemplateColumn& column);
  int _contentHeight() const;
  void _rebuildCellContext();
  void _scheduleEditorSync();
  void _placeEditor();
  void _closeEditor();
  void _commitAndClose(const state::CellAddress& cell, const state::TradePtr& trade, std::optional<Json> value);
  void _cancelEdit();
  void _moveDown(const state::CellAddress& cell);
  // Where a shown cell is: its row and column index, or -1s.
  std::pair<int, int> _indexOfCell(const state::CellAddress& cell) const;
  // The row of a trade id, or -1.
  int _rowOf(const std::string& tradeId) const;

  state::ProviderContainer& _container;
  QPointer<grid::HorizontalGroup> _group;
  QScrollBar* _vbar = nullptr;
  grid::GridColumns _columns;
  state::TradeList _trades;
  // Where the last looked-up trade was: the rows asked for are mostly the same few (the
  // editing cell, the hovered row), so a scan from there mostly stops at once. An index of
  // every id, made again with each change of the rows, held the thread far longer.
  mutable size_t _rowHint = 0;
  MergeView _merge;
  bool _loading = false;
  int _vOffset = 0;
  // The scroll position the rows had when they were let go of, until they are back.
  std::optional<int> _offsetToRestore;
  int _hovered = -1;
  int _pressedRow = -2;
  int _spinnerTimer = 0;
  int _spinnerAngle = 0;
  int _lastPaintedRows = 0;
  bool _indicatorSyncPending = false;
  std::unordered_map<std::string, grid::RowIndicators> _indicators;
  // Prepared cells of recently painted trades by trade id, valid while the trade is the
  // same (every change of a row makes a new trade object); dropped when the columns or
  // a setting the display reads change.
  struct RowCells {
    state::TradePtr trade;
    std::vector<std::optional<grid::PreparedCell>> cells;
  };
  mutable std::unordered_map<std::string, RowCells> _cells;
  std::shared_ptr<const grid::TradeCellContext> _cellContext;
  QPointer<QWidget> _editor;
  std::optional<state::CellAddress> _editorAt;
  bool _editorSyncPending = false;
  // An edit whose save failed: the cell's editor opens with it again (instead of the
  // stored value) until it is saved or cancelled, so the user's input is not lost.
  struct UnsavedEdit {
    state::CellAddress cell;
    std::optional<Json> value;
  };
  std::optional<UnsavedEdit> _unsaved;
  std::map<std::string, std::vector<state::Subscription>> _indicatorSubs;
  std::vector<state::Subscription> _subs;
  QTimer* _tooltipTimer = nullptr;  // shows a badge's or check box's tooltip after 300 ms
  QString _pendingTooltip;
  QPoint _tooltipAt;
  std::optional<std::string> _selected;
  std::optional<state::CellAddress> _focused, _editing;
};

}  // namespace vp
