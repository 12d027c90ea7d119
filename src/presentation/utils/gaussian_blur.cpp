#include "presentation/utils/gaussian_blur.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>

namespace vp {

QPixmap blurredPixmap(const QPixmap& source, double sigma) {
  if (source.isNull() || sigma <= 0) return source;
  QGraphicsScene scene;
  auto* item = new QGraphicsPixmapItem(source);
  auto* blur = new QGraphicsBlurEffect;
  // Qt's radius spans about three sigmas.
  blur->setBlurRadius(sigma * 3);
  blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
  item->setGraphicsEffect(blur);
  scene.addItem(item);
  QImage out(source.size() * source.devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  scene.render(&p, QRectF(), QRectF(QPointF(0, 0), QSizeF(source.size())));
  p.end();
  QPixmap pm = QPixmap::fromImage(out);
  pm.setDevicePixelRatio(source.devicePixelRatio());
  return pm;
}

}  // namespace vp
