/*
 * Draws the toolbar's icons as strokes and simple fills, with no image files. One entry point has
 * beginGlyphGrid set up the painter for the target box and colour, then a switch draws the chosen
 * shape in fixed coordinates on a grid 24 units wide. Shapes needed twice, the funnel and the
 * curved arrow, come from local helpers. The painter's state is restored once, after the switch.
 */
#include "presentation/screens/trades/widgets/toolbar_glyphs.h"

#include <QPainter>
#include <QPainterPath>

#include "presentation/utils/kit_glyphs.h"

namespace vp {

namespace {

QPainterPath funnelPath() {
  QPainterPath path;
  path.moveTo(4, 5);
  path.lineTo(20, 5);
  path.lineTo(14, 12.5);
  path.lineTo(14, 19);
  path.lineTo(10, 17);
  path.lineTo(10, 12.5);
  path.closeSubpath();
  return path;
}

// A curved arrow from the right to the left (undo), or mirrored (redo).
void curvedArrow(QPainter& p, bool mirrored) {
  p.save();
  // Qt applies the later call to the points first, so x becomes -x and then 24 - x: the arrow tip
  // at 5 lands on 19. Swapping the two calls would move the arrow off the grid.
  if (mirrored) {
    p.translate(24, 0);
    p.scale(-1, 1);
  }
  QPainterPath arc;
  arc.moveTo(5, 10);
  arc.lineTo(14, 10);
  arc.cubicTo(17.5, 10, 20, 12.5, 20, 15);
  arc.cubicTo(20, 17.5, 17.5, 19, 14, 19);
  arc.lineTo(9, 19);
  p.drawPath(arc);
  QPainterPath head;
  // The middle point of the head repeats the start of the arc, (5, 10); move both together or the
  // tip comes apart.
  head.moveTo(9, 6);
  head.lineTo(5, 10);
  head.lineTo(9, 14);
  p.drawPath(head);
  p.restore();
}

}  // namespace

// Each case must leave by break, since an early return would skip the restore at the end. A value
// without a case draws nothing.
void paintToolbarGlyph(QPainter& p, ToolbarGlyph glyph, const QRectF& box, const QColor& color) {
  beginGlyphGrid(p, box, color);
  switch (glyph) {
    case ToolbarGlyph::notes:
      for (double y : {6.0, 10.0, 14.0}) p.drawLine(QPointF(4, y), QPointF(20, y));
      p.drawLine(QPointF(4, 18), QPointF(14, 18));
      break;
    case ToolbarGlyph::viewColumn:
      p.drawRoundedRect(QRectF(3, 5, 18, 14), 1.5, 1.5);
      p.drawLine(QPointF(9, 5), QPointF(9, 19));
      p.drawLine(QPointF(15, 5), QPointF(15, 19));
      break;
    case ToolbarGlyph::funnelOutlined:
      p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPath(funnelPath());
      break;
    case ToolbarGlyph::funnelFilled:
      p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(color);
      p.drawPath(funnelPath());
      break;
    case ToolbarGlyph::undo: curvedArrow(p, false); break;
    case ToolbarGlyph::redo: curvedArrow(p, true); break;
    case ToolbarGlyph::uploadFile: {
      QPainterPath page;
      page.moveTo(14, 3);
      page.lineTo(6, 3);
      page.lineTo(6, 21);
      page.lineTo(18, 21);
      page.lineTo(18, 7);
      // Closing the path draws the slanted edge from (18, 7) to (14, 3), the page's cut corner.
      page.closeSubpath();
      p.drawPath(page);
      p.drawLine(QPointF(12, 17.5), QPointF(12, 10.5));
      p.drawLine(QPointF(9, 13.5), QPointF(12, 10.5));
      p.drawLine(QPointF(15, 13.5), QPointF(12, 10.5));
      break;
    }
    case ToolbarGlyph::download:
      p.drawLine(QPointF(12, 4), QPointF(12, 15));
      p.drawLine(QPointF(7.5, 10.5), QPointF(12, 15));
      p.drawLine(QPointF(16.5, 10.5), QPointF(12, 15));
      p.drawLine(QPointF(5, 19.5), QPointF(19, 19.5));
      break;
    case ToolbarGlyph::tune:
      p.drawLine(QPointF(4, 7), QPointF(20, 7));
      p.drawLine(QPointF(4, 12), QPointF(20, 12));
      p.drawLine(QPointF(4, 17), QPointF(20, 17));
      p.setBrush(color);
      p.drawEllipse(QPointF(15, 7), 2, 2);
      p.drawEllipse(QPointF(8, 12), 2, 2);
      p.drawEllipse(QPointF(13, 17), 2, 2);
      break;
    case ToolbarGlyph::hourglass: {
      p.drawLine(QPointF(6, 3.5), QPointF(18, 3.5));
      p.drawLine(QPointF(6, 20.5), QPointF(18, 20.5));
      QPainterPath glass;
      glass.moveTo(7.5, 3.5);
      glass.cubicTo(7.5, 9, 12, 10, 12, 12);
      glass.cubicTo(12, 14, 7.5, 15, 7.5, 20.5);
      // A second moveTo keeps the two sides separate; they touch only at the waist, (12, 12).
      glass.moveTo(16.5, 3.5);
      glass.cubicTo(16.5, 9, 12, 10, 12, 12);
      glass.cubicTo(12, 14, 16.5, 15, 16.5, 20.5);
      p.drawPath(glass);
      break;
    }
    case ToolbarGlyph::syncArrow: {
      const QRectF ring(5, 5, 14, 14);
      // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock. The arcs
      // cover 30 to 180 and 210 to 360 degrees, leaving two 30-degree gaps.
      p.drawArc(ring, 30 * 16, 150 * 16);
      p.drawArc(ring, 210 * 16, 150 * 16);
      // The heads sit where the arcs start: with centre 12 and radius 7, 30 degrees gives about
      // (18.1, 8.5). Changing the ring means recomputing these points.
      p.drawLine(QPointF(18.1, 8.5), QPointF(18.3, 4.5));
      p.drawLine(QPointF(18.1, 8.5), QPointF(14.2, 8.0));
      p.drawLine(QPointF(5.9, 15.5), QPointF(5.7, 19.5));
      p.drawLine(QPointF(5.9, 15.5), QPointF(9.8, 16.0));
      break;
    }
    case ToolbarGlyph::merge: {
      QPainterPath path;
      path.moveTo(7, 4);
      path.lineTo(7, 9);
      path.cubicTo(7, 12, 12, 12, 12, 15);
      path.lineTo(12, 20);
      path.moveTo(17, 4);
      path.lineTo(17, 9);
      path.cubicTo(17, 12, 12, 12, 12, 15);
      p.drawPath(path);
      p.drawLine(QPointF(9, 18), QPointF(12, 21));
      p.drawLine(QPointF(15, 18), QPointF(12, 21));
      break;
    }
  }
  // Pairs with the save expected from beginGlyphGrid, and also drops the pens and brushes set by
  // single cases.
  p.restore();
}

}  // namespace vp
