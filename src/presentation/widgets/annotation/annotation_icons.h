#pragma once
// The editor's tool icons drawn from inline SVG text in any colour, plus the laser glyph.
#include <QColor>
#include <QPixmap>
#include <QString>

namespace vp::annotation {

class AnnotationIcons {
 public:
  // Each returns size × size logical pixels at `dpr` (0: the application's pixel ratio).
  static QPixmap cursorIcon(const QColor& color, int size, qreal dpr = 0);
  static QPixmap arrowIcon(const QColor& color, int size, qreal dpr = 0);
  static QPixmap lineIcon(const QColor& color, int size, qreal dpr = 0);
  static QPixmap horizontalRayIcon(const QColor& color, int size, qreal dpr = 0);
  static QPixmap horizontalLineIcon(const QColor& color, int size, qreal dpr = 0);
  // Three fixed colours; `color` is ignored.
  static QPixmap stretchIcon(const QColor& color, int size, qreal dpr = 0);
  static QPixmap eraserIcon(const QColor& color, int size, qreal dpr = 0);
  static QPixmap laserIcon(const QColor& color, int size, qreal dpr = 0);

  // "#rrggbb" in lower case; alpha is dropped.
  static QString hex(const QColor& color);
  // Every "currentColor" of `text` replaced by hex(color), rendered into a size × size square.
  static QPixmap svg(const QString& text, const QColor& color, int size, qreal dpr = 0);
};

}  // namespace vp::annotation
