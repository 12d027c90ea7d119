#pragma once
// The grid's header row, 28 px: the left strip (hidden-rows control, preview switch), the
// frozen column headers, the divider and the scrolling headers on the shared horizontal
// offset. Every pointer gesture on a column lives here: the sort arrow, resizing and
// auto-fitting at the 12-px grip, renaming, the column menu and reordering by drag.
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "presentation/screens/trades/widgets/trades_grid_model.h"
#include "state/container/provider_container.h"
#include "state/providers/trades_table_sort.h"

namespace vp {

class TradesTableHeader : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kGripWidth = 12;
  static constexpr int kLongPressMs = 500;
  static constexpr int kAutoScrollStepMs = 33;
  static constexpr double kAutoScrollMaxStep = 20;

  // `container` is not owned and outlives the header.
  TradesTableHeader(state::ProviderContainer& container, grid::HorizontalGroup* group, QWidget* parent = nullptr);
  ~TradesTableHeader() override;
  void setColumns(grid::GridColumns columns);
  void setMergeMode(bool mergeMode);
  QSize sizeHint() const override { return {0, grid::kHeaderHeight}; }

  // Geometry, in the header's coordinates; an empty rect when the column is not shown.
  int stripWidth() const;
  int scrollingLeft() const;
  QRect columnRect(int index) const;
  QRect gripRect(int index) const;
  QRect sortArrowRect(int index) const;
  QRect rowNumberRect() const { return {0, 0, grid::kRowNumberWidth, grid::kHeaderHeight}; }
  QRect previewSwitchRect() const;
  // The shown column under x, -1 over the strip, the divider or past the last column.
  int columnAt(int x) const;

  // The reorder drag: the column held and the one it would land before (-1 for none).
  int draggedColumn() const { return _dragIndex; }
  int dropTarget() const { return _dropIndex; }
  bool resizing() const { return _resizeIndex >= 0; }
  // Cancels a running resize: the stored width shows again.
  void cancelResize();
  // Starts the reorder drag at once, as the long press does (for tests and the timer).
  void beginReorderDrag(int index, QPoint pos);

  std::function<void(int)> onHorizontalWheel;
  // Opens the column menu of a shown column; the default opens the app's column menu.
  std::function<void(int index, QPoint globalAnchor)> onColumnMenu;

 protected:
  void paintEvent(QPaintEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  void _followSheet();
  void _paintStrip(QPainter& p);
  void _paintCell(QPainter& p, int index, const QRect& box);
  void _setHover(int index);
  void _toggleSort(int index);
  void _commitResize();
  void _autoFit(int index);
  void _showColumnMenu(int index);
  void _finishReorder(bool drop);
  void _autoScrollTick();
  void _togglePreview();
  void _updateCursor(QPoint pos);
  void _snack(const std::string& text);

  state::ProviderContainer& _container;
  QPointer<grid::HorizontalGroup> _group;
  grid::GridColumns _columns;
  bool _mergeMode = false;
  std::string _sheetId;
  std::optional<state::SortState> _sort;
  int _hiddenCount = 0;
  bool _previewOn = false;
  int _hoverIndex = -1;
  bool _hoverPreview = false;

  // Resize: the column, its drag width and the pointer's x at the last movement.
  int _resizeIndex = -1;
  double _dragWidth = 0;
  double _lastX = 0;
  // A press on an arrow sorts on release over the same arrow.
  int _arrowPressIndex = -1;
  // Reorder.
  QTimer _longPress;
  int _pressIndex = -1;
  QPoint _pressPos;
  int _dragIndex = -1;
  int _dropIndex = -1;
  QPoint _dragPos;
  int _dragGrabOffset = 0;
  QTimer _autoScroll;
  double _scrollCarry = 0;

  std::vector<state::Subscription> _subs;
  state::Subscription _sortSub;
  std::string _sortSheetId;
  bool _sortFollowed = false;
};

}  // namespace vp
