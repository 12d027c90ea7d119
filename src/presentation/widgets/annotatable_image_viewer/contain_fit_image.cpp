/*
 * Draws one picture as large as fits whole and centred in the widget, or a glyph when there is
 * none. The placement is worked out anew from the widget's size and the insets, and painting lays
 * the view transform over it.
 */
#include "presentation/widgets/annotatable_image_viewer/contain_fit_image.h"

#include <QPainter>

#include <algorithm>

#include "presentation/theme/app_colors.h"
#include "presentation/utils/material_icons.h"

namespace vp::annotation {

ContainFitImage::ContainFitImage(const QImage& image, QWidget* parent) : QWidget(parent) {
  // An unusable image leaves the pixmap null, which is the state the other methods test for.
  if (!image.isNull() && image.width() > 0 && image.height() > 0) _pixmap = QPixmap::fromImage(image);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

ContainFitImage* ContainFitImage::fromBytes(const QByteArray& bytes, QWidget* parent) {
  return new ContainFitImage(QImage::fromData(bytes), parent);
}

void ContainFitImage::setView(std::optional<ViewTransform> view, QMarginsF insets) {
  // Insets count only together with a view. Dropping them before the comparison keeps a repeated
  // call without a view from repainting.
  if (!view) insets = {};
  if (_view == view && _insets == insets) return;
  _view = view;
  _insets = insets;
  update();
}

QRectF ContainFitImage::fittedRect() const {
  const double areaW = width() - _insets.left() - _insets.right();
  const double areaH = height() - _insets.top() - _insets.bottom();
  if (_pixmap.isNull() || !(areaW > 0) || !(areaH > 0)) return {};
  const double iw = _pixmap.width(), ih = _pixmap.height();
  // The smaller ratio keeps both sides inside: a 400 x 200 image in a 100 x 100 area gets k = 0.25
  // and lies at (0, 25) with a size of 100 x 50.
  const double k = std::min(areaW / iw, areaH / ih);
  return {(areaW - iw * k) / 2, (areaH - ih * k) / 2, iw * k, ih * k};
}

void ContainFitImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (_pixmap.isNull()) {
    const int side = std::min({48, width(), height()});
    paintMaterialIcon(p, QStringLiteral("broken_image"), QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side),
                      colors::secondaryText);
    return;
  }
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  if (_view) {
    // fittedRect measures from the inset corner, so the painter goes there before the view is
    // applied.
    p.translate(_insets.left(), _insets.top());
    p.scale(_view->scale, _view->scale);
    p.translate(_view->offset.x, _view->offset.y);
  }
  p.drawPixmap(fittedRect(), _pixmap, QRectF(_pixmap.rect()));
}

}  // namespace vp::annotation
