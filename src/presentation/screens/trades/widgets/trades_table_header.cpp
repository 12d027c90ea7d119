#include "presentation/screens/trades/widgets/trades_table_header.h"

#include <QFontMetrics>
#include <QPainter>
#include <QWheelEvent>

#include "presentation/theme/app_colors.h"

namespace vp {

using namespace grid;

TradesTableHeader::TradesTableHeader(HorizontalGroup* group, QWidget* parent) : QWidget(parent), _group(group) {
  setObjectName(QStringLiteral("vpTradesTableHeader"));
  setFixedHeight(kHeaderHeight);
  if (_group) connect(_group, &HorizontalGroup::offsetChanged, this, [this] { update(); });
}

void TradesTableHeader::setColumns(GridColumns columns) {
  _columns = std::move(columns);
  update();
}

void TradesTableHeader::setMergeMode(bool mergeMode) {
  if (_mergeMode == mergeMode) return;
  _mergeMode = mergeMode;
  update();
}

void TradesTableHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QFont f(QStringLiteral("Geist"));
  f.setPixelSize(11);
  f.setWeight(QFont::Medium);
  p.setFont(f);
  const QFontMetrics fm(f);
  auto name = [&](int i, const QRect& box) {
    p.setPen(colors::secondaryText);
    const QRect inner = box.adjusted(8, 0, -8, 0);
    p.drawText(inner, Qt::AlignVCenter | Qt::AlignLeft,
               fm.elidedText(QString::fromStdString(_columns.columns[i].displayName), Qt::ElideRight, inner.width()));
  };
  int x = _mergeMode ? kStripWidthWithMergeSlot : kStripWidth;
  for (int i = 0; i < _columns.frozenCount; ++i) name(i, QRect(x + _columns.left[i], 0, _columns.widths[i], height()));
  if (_columns.frozenCount > 0) {
    x += _columns.frozenWidth;
    p.fillRect(QRect(x, 0, kFrozenDividerWidth, height()), colors::divider);
    x += kFrozenDividerWidth;
  }
  const int offset = _group ? _group->offset() : 0;
  p.setClipRect(QRect(x, 0, std::max(0, width() - x), height()));
  for (int i = _columns.frozenCount; i < static_cast<int>(_columns.columns.size()); ++i) {
    const int cx = x + _columns.left[i] - offset;
    if (cx >= width()) break;
    if (cx + _columns.widths[i] <= x) continue;
    name(i, QRect(cx, 0, _columns.widths[i], height()));
  }
  p.setClipping(false);
  p.fillRect(QRect(0, height() - 1, width(), 1), colors::divider);
}

void TradesTableHeader::wheelEvent(QWheelEvent* e) {
  const QPoint pixels = e->pixelDelta();
  const int dx = !pixels.isNull() ? -pixels.x() : -e->angleDelta().x() / 2;
  if (dx != 0 && onHorizontalWheel) onHorizontalWheel(dx);
  e->accept();
}

}  // namespace vp
