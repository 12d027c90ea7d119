#pragma once
// The header row of the mentor's table of a mentee, one painted surface: the 40 px
// row-number header (the hidden-trades control), the frozen column headers and the
// scrolling ones on the offset the body shares. Sorting, resizing and auto-fit at the
// 12 px grip, long-press reordering, the column menu: all write the mentee's in-memory
// view state or the table's width overrides, never the mentee's template.
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "domain/utils/json.h"
#include "presentation/screens/mentoring/widgets/mentor_table_header_ops.h"
#include "state/container/provider_container.h"

namespace vp {

namespace grid {
class HorizontalGroup;
}

struct MentorHeaderModel {
  std::vector<Json> columns;  // shown, in order
  std::vector<double> widths;  // each column's effective width
  int frozenCount = 0;        // stored count; clamped to the columns here
  // The processed rows as shown (filtered, hidden ones out, limited, sorted); not null.
  std::shared_ptr<const std::vector<Json>> rows = std::make_shared<const std::vector<Json>>();
  // When set, asked for the rows instead at the moment they are needed (auto-fit, a filter
  // popup), so a table need not copy its rows at every change.
  std::function<std::shared_ptr<const std::vector<Json>>()> rowsSource;
  // Room after the row-number header that the host fills (the table's indicator columns).
  int leadingGap = 0;
  // A 1 px line after the frozen columns when any is frozen.
  bool frozenDivider = false;
};

class MentorTableHeader : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kLongPressMs = 500;

  // `container` is not owned and outlives the header; `group` (optional) carries the
  // horizontal offset shared with the body.
  MentorTableHeader(state::ProviderContainer& container, std::string menteeId, grid::HorizontalGroup* group = nullptr,
                    QWidget* parent = nullptr);
  ~MentorTableHeader() override;

  void setModel(MentorHeaderModel model);
  const MentorHeaderModel& model() const { return _model; }
  void setHorizontalOffset(int offset);
  QSize sizeHint() const override { return {0, kMentorHeaderHeight}; }

  // Called with a column id and its new width, or none to go back to the template width.
  std::function<void(const std::string& columnId, std::optional<double> width)> onWidthOverride;

  // Geometry in the header's coordinates; empty when the column is not shown.
  int frozenCount() const;
  QRect columnRect(int index) const;
  QRect gripRect(int index) const;
  QRect rowNumberRect() const { return {0, 0, kMentorRowNumberWidth, kMentorHeaderHeight}; }
  int columnAt(QPoint pos) const;  // -1 off the columns
  // The width the header shows for a column (the drag width while resizing it).
  double currentWidth(int index) const;
  bool resizing() const { return _resizeIndex >= 0; }
  // A cancelled resize: the column returns to its template width.
  void cancelResize();
  int hoverIndex() const { return _hoverIndex; }
  int draggedColumn() const { return _dragIndex; }
  int dropTarget() const { return _dropIndex; }
  // Starts the reorder drag as the long press does (tests and the timer).
  void beginReorderDrag(int index, QPoint pos);
  // The row-number header's tooltip; empty with no hidden trades.
  QString rowNumberTooltip() const;
  // Opens the column menu as a right click does.
  void showContextMenu(int index);

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  std::string _idAt(int index) const;
  int _columnsLeft() const { return kMentorRowNumberWidth + _model.leadingGap; }
  int _frozenRight() const;
  const std::vector<Json>& _rows();
  void _paintCell(QPainter& p, int index, const QRect& box, bool ghost);
  void _paintRowNumber(QPainter& p);
  void _setHover(int index);
  void _toggleSort(int index);
  void _autoFit(int index);
  void _onMenuChosen(int index, const std::string& columnId, const std::string& value, QPoint fallback);
  void _finishReorder(bool drop);
  void _updateCursor(QPoint pos);

  state::ProviderContainer& _container;
  std::string _menteeId;
  QPointer<grid::HorizontalGroup> _group;
  MentorHeaderModel _model;
  int _offset = 0;
  std::optional<state::MentorSortState> _sort;
  int _hiddenCount = 0;
  int _hoverIndex = -1;

  int _resizeIndex = -1;
  double _dragWidth = 0;
  double _lastX = 0;
  QTimer _longPress;
  int _pressIndex = -1;
  bool _pressOnRowNumber = false;
  QPoint _pressPos;
  int _dragIndex = -1;
  int _dropIndex = -1;
  QPoint _dragPos;
  int _dragGrabOffset = 0;
  std::vector<state::Subscription> _subs;
};

}  // namespace vp
