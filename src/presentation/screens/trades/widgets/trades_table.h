#pragma once
// The trades screen's working area: on the workspace canvas, the grid of the current
// sheet (screenshot preview, header, body, horizontal scrollbar) with its keyboard
// handling, or the loading, error and no-columns views in its place.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "presentation/screens/trades/widgets/trades_grid_model.h"
#include "state/container/provider_container.h"

class QKeyEvent;
class QLabel;
class QScrollBar;
class QStackedWidget;
class QVBoxLayout;

namespace vp {

class MergeBottomBar;
class TradesTableBody;
class TradesTableHeader;
class TradesToolbar;
class WorkspaceCanvas;

class TradesTable : public QWidget {
  Q_OBJECT
 public:
  // `container` is not owned and outlives the table.
  explicit TradesTable(state::ProviderContainer& container, QWidget* parent = nullptr);
  ~TradesTable() override;

  // Which view the canvas shows.
  enum class View { loading, error, noColumns, grid };
  View view() const { return _view; }

  TradesTableBody* body() const { return _body; }
  TradesTableHeader* header() const { return _header; }
  QScrollBar* horizontalScrollbar() const { return _hbar; }
  QWidget* focusScope() const { return _scope; }
  TradesToolbar* toolbar() const { return _toolbar; }
  // Shown while merge mode lasts, else null.
  MergeBottomBar* mergeBar() const;
  QWidget* previewArea() const { return _preview; }
  grid::HorizontalGroup* horizontalGroup() const { return _group; }
  // Width of the scrollbar's content: scrolling columns + 130 + frozen columns.
  int scrollbarContentWidth() const;

  // The grid's key table; answers whether the event counts as handled.
  bool handleKey(QKeyEvent* event);
  // With no cell focused and no row selected, focuses the first cell of the first row in
  // view; answers whether it did.
  bool focusFirstCell();
  // The focused cell as (row, column) of the body's shown trades and columns, if any.
  std::optional<std::pair<int, int>> currentCellIndex() const;
  // The selected row's index among the shown trades, or -1.
  int selectedRowIndex() const;
  // A horizontal wheel delta over the header or the body.
  void handleHorizontalWheel(int delta);

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _onColumnsChanged();
  void _onTradesChanged();
  void _relayoutColumns();
  void _updateScrollbar();
  void _followSheet();
  void _followMergeMode();
  void _placeMergeBar();
  void _refreshPreview();
  void _handleKeyEvent(QKeyEvent* event);
  void _openRowMenuByKeys();
  void _deleteSelectedRow(const std::string& tradeId);
  void _clearFocusedCell(const state::CellAddress& cell);
  void _run(const char* what, const std::function<void()>& action);
  const state::TradeList& _shownTrades() const;

  state::ProviderContainer& _container;
  View _view = View::loading;
  grid::HorizontalGroup* _group = nullptr;
  WorkspaceCanvas* _canvas = nullptr;
  QStackedWidget* _stack = nullptr;
  QWidget* _loadingView = nullptr;
  QLabel* _errorView = nullptr;
  QWidget* _noColumnsView = nullptr;
  QWidget* _scope = nullptr;
  QVBoxLayout* _gridLayout = nullptr;
  QWidget* _preview = nullptr;
  TradesTableHeader* _header = nullptr;
  TradesTableBody* _body = nullptr;
  QScrollBar* _hbar = nullptr;
  TradesToolbar* _toolbar = nullptr;
  QPointer<QWidget> _mergeBar;  // a MergeBottomBar
  grid::GridColumns _columns;
  std::string _sheetId;
  std::vector<state::Subscription> _subs;
  state::Subscription _frozenSub;
  bool _followingFrozen = false;
  bool _previewMode = false;
  std::optional<std::string> _previewTradeId;
};

}  // namespace vp
