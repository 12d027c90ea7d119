#include "presentation/widgets/layout/layout_containers.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "presentation/theme/app_colors.h"

namespace vp {

CenteredContent::CenteredContent(QWidget* child, double maxWidth, ContentAlignment alignment, QWidget* parent)
    : QWidget(parent), _child(child), _maxWidth(maxWidth), _alignment(alignment) {
  _child->setParent(this);
}

QSize CenteredContent::sizeHint() const { return _child->sizeHint(); }

void CenteredContent::resizeEvent(QResizeEvent*) {
  const double extra = width() - _maxWidth;
  int left = 0, w = width();
  if (extra > 0) {
    w = int(_maxWidth);
    switch (_alignment) {
      case ContentAlignment::center: left = int(extra / 2); break;
      case ContentAlignment::start: left = 0; break;
      case ContentAlignment::end: left = int(extra); break;
    }
  }
  _child->setGeometry(left, 0, w, height());
}

WorkspaceCanvas::WorkspaceCanvas(QWidget* child, bool framed, QWidget* parent)
    : QWidget(parent), _child(child), _framed(framed) {
  _panel = new QWidget(this);
  auto* layout = new QVBoxLayout(_panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_child);
  relayout();
}

void WorkspaceCanvas::setFramed(bool framed) {
  _framed = framed;
  relayout();
}

void WorkspaceCanvas::relayout() {
  // Margin 0 left, 0 top, 8 right, 8 bottom when framed; nothing at all otherwise.
  const QRect inner = _framed ? rect().adjusted(0, 0, -8, -8) : rect();
  _panel->setGeometry(inner);
  if (_framed && inner.width() > 0 && inner.height() > 0) {
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, inner.width(), inner.height()), radius, radius);
    _panel->setMask(QRegion(path.toFillPolygon().toPolygon()));
  } else {
    _panel->clearMask();
  }
  update();
}

void WorkspaceCanvas::resizeEvent(QResizeEvent*) { relayout(); }

void WorkspaceCanvas::paintEvent(QPaintEvent*) {
  if (!_framed) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colors::surface);
  p.drawRoundedRect(QRectF(_panel->geometry()), radius, radius);
}

SelectableListContainer::SelectableListContainer(const QList<QWidget*>& children, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 4, 4, 4);
  column->setSpacing(0);
  for (QWidget* child : children) column->addWidget(child);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SelectableListContainer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colors::elevated);
  p.drawRoundedRect(QRectF(rect()), 10, 10);
}

}  // namespace vp
