#pragma once
// The grid's header row, 28 px: the left strip, the frozen column names, the divider and
// the scrolling names on the shared horizontal offset.
#include <QPointer>
#include <QWidget>

#include <functional>

#include "presentation/screens/trades/widgets/trades_grid_model.h"

namespace vp {

class TradesTableHeader : public QWidget {
  Q_OBJECT
 public:
  explicit TradesTableHeader(grid::HorizontalGroup* group, QWidget* parent = nullptr);
  void setColumns(grid::GridColumns columns);
  void setMergeMode(bool mergeMode);
  QSize sizeHint() const override { return {0, grid::kHeaderHeight}; }

  std::function<void(int)> onHorizontalWheel;

 protected:
  void paintEvent(QPaintEvent*) override;
  void wheelEvent(QWheelEvent*) override;

 private:
  QPointer<grid::HorizontalGroup> _group;
  grid::GridColumns _columns;
  bool _mergeMode = false;
};

}  // namespace vp
