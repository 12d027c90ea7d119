#include "presentation/utils/kit_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vp {

void beginGlyphGrid(QPainter& p, const QRectF& box, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const double u = std::min(box.width(), box.height()) / 24.0;
  p.translate(box.center().x() - 12 * u, box.center().y() - 12 * u);
  p.scale(u, u);
  p.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
}

void paintGlyph(QPainter& p, Glyph glyph, const QRectF& box, const QColor& color) {
  if (glyph == Glyph::none) return;
  beginGlyphGrid(p, box, color);
  auto poly = [&](std::initializer_list<QPointF> pts) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& pt : pts) {
      if (first) path.moveTo(pt); else path.lineTo(pt);
      first = false;
    }
    p.drawPath(path);
  };
  auto dots = [&](bool vertical) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    for (int i = -1; i <= 1; ++i) {
      const QPointF c = vertical ? QPointF(12, 12 + 6 * i) : QPointF(12 + 6 * i, 12);
      p.drawEllipse(c, 1.9, 1.9);
    }
  };
  switch (glyph) {
    case Glyph::chevronUp: poly({{6, 15}, {12, 9}, {18, 15}}); break;
    case Glyph::chevronDown: poly({{6, 9}, {12, 15}, {18, 9}}); break;
    case Glyph::chevronLeft: poly({{15, 6}, {9, 12}, {15, 18}}); break;
    case Glyph::chevronRight: poly({{9, 6}, {15, 12}, {9, 18}}); break;
    case Glyph::dropDown: {
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      QPainterPath tri;
      tri.moveTo(7, 10); tri.lineTo(17, 10); tri.lineTo(12, 15); tri.closeSubpath();
      p.drawPath(tri);
      break;
    }
    case Glyph::moreVert: dots(true); break;
    case Glyph::moreHoriz: dots(false); break;
    case Glyph::plus: p.drawLine(QPointF(12, 5), QPointF(12, 19)); p.drawLine(QPointF(5, 12), QPointF(19, 12)); break;
    case Glyph::minus: p.drawLine(QPointF(5, 12), QPointF(19, 12)); break;
    case Glyph::close: p.drawLine(QPointF(6, 6), QPointF(18, 18)); p.drawLine(QPointF(18, 6), QPointF(6, 18)); break;
    case Glyph::check: poly({{5, 12.5}, {10, 17}, {19, 7}}); break;
    case Glyph::search: p.drawEllipse(QPointF(10.5, 10.5), 6, 6); p.drawLine(QPointF(15, 15), QPointF(20, 20)); break;
    case Glyph::columns:
      p.drawRoundedRect(QRectF(3.5, 4.5, 17, 15), 2, 2);
      p.drawLine(QPointF(9.2, 4.5), QPointF(9.2, 19.5));
      p.drawLine(QPointF(14.8, 4.5), QPointF(14.8, 19.5));
      break;
    case Glyph::calendar:
      p.drawRoundedRect(QRectF(4, 5.5, 16, 14.5), 2, 2);
      p.drawLine(QPointF(4, 10), QPointF(20, 10));
      p.drawLine(QPointF(8.5, 3.5), QPointF(8.5, 7));
      p.drawLine(QPointF(15.5, 3.5), QPointF(15.5, 7));
      break;
    case Glyph::clock: p.drawEllipse(QPointF(12, 12), 8, 8); poly({{12, 7.5}, {12, 12}, {15, 14}}); break;
    case Glyph::trash:
      p.drawLine(QPointF(5, 7), QPointF(19, 7));
      poly({{7, 7}, {8, 20}, {16, 20}, {17, 7}});
      poly({{10, 7}, {10, 4.5}, {14, 4.5}, {14, 7}});
      break;
    case Glyph::edit: poly({{5, 19}, {5.5, 15.5}, {15.5, 5.5}, {18.5, 8.5}, {8.5, 18.5}, {5, 19}}); break;
    case Glyph::copy:
      p.drawRoundedRect(QRectF(8.5, 8.5, 11, 11), 2, 2);
      poly({{5, 15}, {4.5, 15}, {4.5, 4.5}, {15, 4.5}, {15, 5}});
      break;
    case Glyph::save:
      poly({{5, 4.5}, {16, 4.5}, {19.5, 8}, {19.5, 19.5}, {4.5, 19.5}, {4.5, 4.5}, {5, 4.5}});
      poly({{8, 4.5}, {8, 9}, {15, 9}, {15, 4.5}});
      p.drawEllipse(QPointF(12, 14.5), 2.3, 2.3);
      break;
    case Glyph::settings: {
      for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(12, 12);
        p.rotate(45.0 * i);
        p.drawLine(QPointF(0, -6.5), QPointF(0, -9));
        p.restore();
      }
      p.drawEllipse(QPointF(12, 12), 6.3, 6.3);
      p.drawEllipse(QPointF(12, 12), 2.6, 2.6);
      break;
    }
    case Glyph::personAdd:
      p.drawEllipse(QPointF(9.5, 8), 3.5, 3.5);
      p.drawArc(QRectF(3, 14, 13, 11), 0, 180 * 16);
      p.drawLine(QPointF(19, 7), QPointF(19, 13));
      p.drawLine(QPointF(16, 10), QPointF(22, 10));
      break;
    case Glyph::linkOff:
      poly({{10.5, 7.5}, {13, 5}, {15.5, 4.5}, {18, 5.5}, {19.5, 8}, {19, 10.5}, {16.5, 13}});
      poly({{13.5, 16.5}, {11, 19}, {8.5, 19.5}, {6, 18.5}, {4.5, 16}, {5, 13.5}, {7.5, 11}});
      p.drawLine(QPointF(4, 4), QPointF(20, 20));
      break;
    case Glyph::people:
      p.drawEllipse(QPointF(9, 8.5), 3.2, 3.2);
      p.drawArc(QRectF(3, 14, 12, 10), 0, 180 * 16);
      p.drawEllipse(QPointF(16.5, 9), 2.6, 2.6);
      p.drawArc(QRectF(14.5, 14.5, 7.5, 8), 0, 90 * 16);
      break;
    case Glyph::none: break;
  }
  p.restore();
}

QIcon glyphIcon(Glyph glyph, const QColor& color, int size) {
  QPixmap pm(size * 2, size * 2);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  paintGlyph(p, glyph, QRectF(0, 0, size * 2, size * 2), color);
  p.end();
  pm.setDevicePixelRatio(2.0);
  return QIcon(pm);
}

}  // namespace vp
