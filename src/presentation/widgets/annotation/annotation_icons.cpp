/*
 * Turns a colour, a logical size and a pixel ratio into a pixmap for each drawing tool. Most icons
 * hold their SVG text in a static built on first use and hand it to svg(), which puts in the
 * colour and rasterises it. The laser icon instead comes from the material icon renderer.
 */
#include "presentation/widgets/annotation/annotation_icons.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

#include "presentation/utils/material_icons.h"

namespace vp::annotation {

namespace {

// Zero, negative and NaN ratios all fail the test and fall back to the application's ratio, or to
// 1 when there is no application object.
qreal ratio(qreal dpr) {
  if (dpr > 0) return dpr;
  return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
}

// An opening tag only; stroked() appends the shapes and the closing tag. Shapes inherit these
// attributes unless they set their own.
const char* const kStroked =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="currentColor" )"
    R"(stroke-width="2" stroke-linecap="round" stroke-linejoin="round">)";

QString stroked(const char* shapes) {
  return QString::fromLatin1(kStroked) + QLatin1String(shapes) + QStringLiteral("</svg>");
}

}  // namespace

QString AnnotationIcons::hex(const QColor& color) {
  auto two = [](double channel) {
    // Two digits padded with a zero keep the text at seven characters: a channel of 10 becomes 0a.
    return QStringLiteral("%1").arg(static_cast<int>(std::lround(channel * 255)), 2, 16, QLatin1Char('0'));
  };
  return QStringLiteral("#") + two(color.redF()) + two(color.greenF()) + two(color.blueF());
}

QPixmap AnnotationIcons::svg(const QString& text, const QColor& color, int size, qreal dpr) {
  dpr = ratio(dpr);
  // At least one pixel, so a size of 0 still gives a valid, transparent pixmap. Size 24 at ratio
  // 1.5 gives 36 pixels.
  const int px = std::max(1, static_cast<int>(std::lround(std::max(size, 0) * dpr)));
  QImage img(px, px, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised memory, so it must be cleared; this is also all that shows
  // when the SVG does not parse.
  img.fill(Qt::transparent);
  QString source = text;
  source.replace(QStringLiteral("currentColor"), hex(color));
  QSvgRenderer renderer(source.toUtf8());
  if (renderer.isValid() && size > 0) {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, px, px));
  }
  // Set after painting: the drawing above works in physical pixels, and a ratio set earlier would
  // make QPainter scale it again.
  img.setDevicePixelRatio(dpr);
  return QPixmap::fromImage(img);
}

QPixmap AnnotationIcons::cursorIcon(const QColor& color, int size, qreal dpr) {
  static const QString text = QStringLiteral(
      R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M5 3 L5 19 L9.5 15 L12 21 L14.5 20 L12 14 L18 14 Z" )"
      R"(fill="currentColor" stroke="currentColor" stroke-width="1.2" stroke-linejoin="round"/></svg>)");
  return svg(text, color, size, dpr);
}

QPixmap AnnotationIcons::arrowIcon(const QColor& color, int size, qreal dpr) {
  // The arrow head sets its own fill, overriding the inherited none.
  static const QString text = stroked(R"(<circle cx="5" cy="19" r="2"/><line x1="6.5" y1="17.5" x2="18" y2="6"/>)"
                                      R"(<polygon points="19,5 14,5 19,10" fill="currentColor"/>)");
  return svg(text, color, size, dpr);
}

QPixmap AnnotationIcons::lineIcon(const QColor& color, int size, qreal dpr) {
  static const QString text = stroked(
      R"(<circle cx="5" cy="19" r="2"/><circle cx="19" cy="5" r="2"/><line x1="6.5" y1="17.5" x2="17.5" y2="6.5"/>)");
  return svg(text, color, size, dpr);
}

QPixmap AnnotationIcons::horizontalRayIcon(const QColor& color, int size, qreal dpr) {
  static const QString text = stroked(R"(<circle cx="5" cy="12" r="2"/><line x1="7" y1="12" x2="21" y2="12"/>)");
  return svg(text, color, size, dpr);
}

QPixmap AnnotationIcons::horizontalLineIcon(const QColor& color, int size, qreal dpr) {
  // The two strokes stop at x 10 and 14, on the rim of the circle of radius 2 at 12, which leaves
  // its middle open.
  static const QString text = stroked(
      R"(<circle cx="12" cy="12" r="2"/><line x1="3" y1="12" x2="10" y2="12"/><line x1="14" y1="12" x2="21" y2="12"/>)");
  return svg(text, color, size, dpr);
}

QPixmap AnnotationIcons::stretchIcon(const QColor& color, int size, qreal dpr) {
  // The text has no currentColor to replace. From top to bottom, the colours are those the painter
  // uses for the take, entry and stop levels.
  static const QString text = QStringLiteral(
      R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke-width="2.4" )"
      R"(stroke-linecap="round" stroke-linejoin="round"><line x1="4" y1="6" x2="20" y2="6" stroke="#10B981"/>)"
      R"(<line x1="4" y1="12" x2="20" y2="12" stroke="#3B82F6"/><line x1="4" y1="18" x2="20" y2="18" stroke="#EF4444"/></svg>)");
  return svg(text, color, size, dpr);
}

QPixmap AnnotationIcons::eraserIcon(const QColor& color, int size, qreal dpr) {
  static const QString text =
      stroked(R"(<path d="m7 21-4.3-4.3c-1-1-1-2.5 0-3.4l9.6-9.6c1-1 2.5-1 3.4 0l5.6 5.6c1 1 1 2.5 0 3.4L13 21"/>)"
              R"(<path d="M22 21H7"/><path d="m5 11 9 9"/>)");
  return svg(text, color, size, dpr);
}

QPixmap AnnotationIcons::laserIcon(const QColor& color, int size, qreal dpr) {
  // This path bypasses svg(), so the ratio has to be resolved here.
  return QPixmap::fromImage(renderMaterialIcon(QStringLiteral("auto_fix_high"), color, size, ratio(dpr)));
}

}  // namespace vp::annotation
