#include "presentation/screens/connections/broker_header_chip.h"

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

namespace vp {

BrokerHeaderChip::BrokerHeaderChip(const QString& logo, int size, const QColor& background, double cornerRadius,
                                   QWidget* parent)
    : QWidget(parent), _background(background), _radius(cornerRadius) {
  setObjectName(QStringLiteral("vpBrokerHeaderChip"));
  setFixedSize(size, size);
  if (logo.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
    auto renderer = std::make_unique<QSvgRenderer>(logo);
    if (renderer->isValid()) _svg = std::move(renderer);
  } else if (!logo.isEmpty()) {
    _bitmap.load(logo);
  }
}

BrokerHeaderChip::~BrokerHeaderChip() = default;

void BrokerHeaderChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), _radius, _radius);
  p.fillPath(clip, _background);
  p.setClipPath(clip);
  // A little inset so that square logos do not touch the rounded corners.
  const QRectF inner = QRectF(rect()).adjusted(2, 2, -2, -2);
  if (_svg) {
    QSizeF art = _svg->defaultSize();
    if (art.isEmpty()) art = inner.size();
    art.scale(inner.size(), Qt::KeepAspectRatio);
    _svg->render(&p, QRectF(inner.center() - QPointF(art.width() / 2, art.height() / 2), art));
  } else if (!_bitmap.isNull()) {
    const QSize fitted = _bitmap.size().scaled(inner.size().toSize(), Qt::KeepAspectRatio);
    const QRectF target(inner.center() - QPointF(fitted.width() / 2.0, fitted.height() / 2.0), QSizeF(fitted));
    p.drawPixmap(target, _bitmap, QRectF(_bitmap.rect()));
  }
}

}  // namespace vp
