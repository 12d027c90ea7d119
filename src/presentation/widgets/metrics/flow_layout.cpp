/*
 * Arranges items in wrapped lines. _arrange serves both heightForWidth, which only measures, and
 * setGeometry, which also places, so the two agree.
 */
#include "presentation/widgets/metrics/flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace vp {

FlowLayout::FlowLayout(int horizontalGap, int verticalGap, QWidget* parent)
    : QLayout(parent), _hGap(horizontalGap), _vGap(verticalGap) {
  setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items, so it deletes them itself; takeAt(0) returns null once the list is
// empty and ends the loop.
FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { _items.append(item); }

QLayoutItem* FlowLayout::takeAt(int index) {
  if (index < 0 || index >= _items.size()) return nullptr;
  return _items.takeAt(index);
}

// The largest single item is enough, because items can wrap onto lines of their own.
QSize FlowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : _items) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
  // One line of everything: the width the items would like.
  int width = 0, height = 0;
  for (const QLayoutItem* item : _items) {
    if (item->isEmpty()) continue;
    if (width) width += _hGap;
    width += item->sizeHint().width();
    height = std::max(height, item->sizeHint().height());
  }
  const QMargins m = contentsMargins();
  return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  _arrange(rect, true);
}

int FlowLayout::_arrange(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  int x = area.x(), y = area.y(), lineHeight = 0;
  bool lineEmpty = true;
  for (QLayoutItem* item : _items) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    // With a gap of 20 and an area 100 wide, items of 60 and 50 wrap, since 80 + 50 > 100. The
    // first item of a line never wraps, however wide. The + 1 is there because QRect::right() is x
    // + width - 1.
    if (!lineEmpty && x + hint.width() > area.right() + 1) {
      x = area.x();
      y += lineHeight + _vGap;
      lineHeight = 0;
      lineEmpty = true;
    }
    if (apply) item->setGeometry(QRect(QPoint(x, y), QSize(std::min(hint.width(), area.width()), hint.height())));
    x += hint.width() + _hGap;
    lineHeight = std::max(lineHeight, hint.height());
    lineEmpty = false;
  }
  const QMargins m = contentsMargins();
  return y + lineHeight - rect.y() + m.bottom();
}

}  // namespace vp
