/*
 * Draws small pictures as vector shapes in a 24-unit square and keeps rendered copies for repeated
 * use. paintGridGlyph gets its coordinates and starting pen from beginGlyphGrid, draws the shape
 * for the enum value and restores the painter. drawCachedGridGlyph runs that same code into a
 * pixmap the first time a key is asked for, and copies the pixmap from then on. The cache is one
 * static map shared by its callers, without a lock, so calls belong on the GUI thread.
 */
#include "presentation/screens/trades/widgets/grid_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPaintDevice>
#include <QPixmap>

#include <map>
#include <tuple>

#include <algorithm>

#include "presentation/utils/kit_glyphs.h"

namespace vp {

void paintGridGlyph(QPainter& p, GridGlyph glyph, const QRectF& box, const QColor& color) {
  beginGlyphGrid(p, box, color);
  switch (glyph) {
    case GridGlyph::merge: {
      QPainterPath path;
      path.moveTo(6, 4);
      path.cubicTo(6, 12, 12, 10, 12, 20);
      path.moveTo(18, 4);
      path.cubicTo(18, 12, 12, 10, 12, 20);
      p.drawPath(path);
      p.drawLine(QPointF(9, 17), QPointF(12, 20));
      p.drawLine(QPointF(15, 17), QPointF(12, 20));
      break;
    }
    case GridGlyph::imageFilled:
    case GridGlyph::imageOutlined: {
      const bool filled = glyph == GridGlyph::imageFilled;
      // Filled: a solid frame with the hills and sun in a fixed dark tone that ignores `color`.
      // Outlined: the frame is stroked with the starting pen first, and only then do pen and brush
      // switch to solid shapes.
      if (filled) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(3, 4, 18, 16), 2.5, 2.5);
        p.setBrush(QColor(0x13, 0x15, 0x19));
      } else {
        p.drawRoundedRect(QRectF(4, 5, 16, 14), 2, 2);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
      }
      QPainterPath hills;
      hills.moveTo(6, 17); hills.lineTo(10, 11.5); hills.lineTo(13, 15); hills.lineTo(15, 13); hills.lineTo(18, 17);
      hills.closeSubpath();
      p.drawPath(hills);
      p.drawEllipse(QPointF(15.5, 9), 1.6, 1.6);
      break;
    }
    case GridGlyph::chatOutlined: {
      QPainterPath bubble;
      bubble.moveTo(5, 5); bubble.lineTo(19, 5); bubble.lineTo(19, 16); bubble.lineTo(9, 16);
      bubble.lineTo(5, 19.5); bubble.closeSubpath();
      p.drawPath(bubble);
      break;
    }
    case GridGlyph::bellActive: {
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      QPainterPath bell;
      bell.moveTo(12, 3.5);
      bell.cubicTo(8, 3.5, 6.5, 7, 6.5, 10); bell.lineTo(6.5, 15); bell.lineTo(4.5, 17.5); bell.lineTo(19.5, 17.5);
      bell.lineTo(17.5, 15); bell.lineTo(17.5, 10); bell.cubicTo(17.5, 7, 16, 3.5, 12, 3.5);
      p.drawPath(bell);
      p.drawEllipse(QPointF(12, 19.8), 2, 2);
      // The body needed no pen, so the two side arcs have to set one again. Arc angles are
      // sixteenths of a degree, counter-clockwise from three o'clock: 100 to 180 degrees on the
      // left mirrors 0 to 80 on the right.
      p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      p.drawArc(QRectF(1.5, 4, 6, 10), 100 * 16, 80 * 16);
      p.drawArc(QRectF(16.5, 4, 6, 10), 0, 80 * 16);
      break;
    }
    case GridGlyph::sourceManual: {
      QPainterPath pen;
      pen.moveTo(5, 19); pen.lineTo(6, 15); pen.lineTo(16, 5); pen.lineTo(19, 8); pen.lineTo(9, 18);
      pen.closeSubpath();
      p.drawPath(pen);
      break;
    }
    case GridGlyph::sourceImport: {
      QPainterPath doc;
      doc.moveTo(6, 3.5); doc.lineTo(14, 3.5); doc.lineTo(18, 7.5); doc.lineTo(18, 20.5); doc.lineTo(6, 20.5);
      doc.closeSubpath();
      p.drawPath(doc);
      p.drawLine(QPointF(12, 9), QPointF(12, 17));
      p.drawLine(QPointF(9, 14), QPointF(12, 17));
      p.drawLine(QPointF(15, 14), QPointF(12, 17));
      break;
    }
    case GridGlyph::sourceSync: {
      // Two arcs of 150 degrees leave 30-degree gaps. The arrow heads sit where the arcs start: at
      // 30 degrees on a radius of 7 around (12, 12) that is about (18.1, 8.5).
      p.drawArc(QRectF(5, 5, 14, 14), 30 * 16, 150 * 16);
      p.drawArc(QRectF(5, 5, 14, 14), 210 * 16, 150 * 16);
      p.drawLine(QPointF(18, 4), QPointF(18.1, 8.6));
      p.drawLine(QPointF(18.1, 8.6), QPointF(13.8, 8.2));
      p.drawLine(QPointF(6, 20), QPointF(5.9, 15.4));
      p.drawLine(QPointF(5.9, 15.4), QPointF(10.2, 15.8));
      break;
    }
    case GridGlyph::sourceOrganized: {
      QPainterPath folder;
      folder.moveTo(3.5, 6); folder.lineTo(9.5, 6); folder.lineTo(11.5, 8); folder.lineTo(20.5, 8);
      folder.lineTo(20.5, 18.5); folder.lineTo(3.5, 18.5); folder.closeSubpath();
      p.drawPath(folder);
      break;
    }
    case GridGlyph::tableOutlined: {
      p.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
      p.drawLine(QPointF(3, 9.5), QPointF(21, 9.5));
      // Halfway between the header line and the bottom edge: 9.5 + 10.5 / 2.
      p.drawLine(QPointF(3, 14.75), QPointF(21, 14.75));
      p.drawLine(QPointF(9, 9.5), QPointF(9, 20));
      p.drawLine(QPointF(15, 9.5), QPointF(15, 20));
      break;
    }
    case GridGlyph::column: {
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawRoundedRect(QRectF(3, 3, 5, 18), 1.5, 1.5);
      p.drawRoundedRect(QRectF(9.5, 3, 5, 18), 1.5, 1.5);
      p.drawRoundedRect(QRectF(16, 3, 5, 18), 1.5, 1.5);
      break;
    }
  }
  // Nothing in this function saves the painter, so this pairs with the state pushed by
  // beginGlyphGrid. Cases therefore leave with break, not return.
  p.restore();
}

void drawCachedGridGlyph(QPainter& painter, GridGlyph glyph, const QPointF& topLeft, int size, const QColor& color) {
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  using Key = std::tuple<int, int, QRgb, int>;
  static std::map<Key, QPixmap> cache;
  // The ratio is stored as whole hundredths, so 1.25 becomes 125, and rgba() keeps colours that
  // differ only in alpha apart.
  const Key key{static_cast<int>(glyph), size, color.rgba(), static_cast<int>(ratio * 100)};
  auto it = cache.find(key);
  if (it == cache.end()) {
    // Sized in device pixels: size 16 at ratio 1.5 gives 24 x 24. With the ratio set on the
    // pixmap, the painting below still uses 0 to 16.
    QPixmap picture(QSize(size, size) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    paintGridGlyph(p, glyph, QRectF(0, 0, size, size), color);
    // The painter has to let go of the pixmap before it is moved into the cache.
    p.end();
    it = cache.emplace(key, std::move(picture)).first;
  }
  painter.drawPixmap(topLeft, it->second);
}

}  // namespace vp
