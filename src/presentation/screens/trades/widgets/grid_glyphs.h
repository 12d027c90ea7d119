#pragma once
// The small pictures of the trades grid's left strip and empty views, on a 24-unit grid.
#include <QColor>
#include <QRectF>

class QPainter;

namespace vp {

enum class GridGlyph {
  merge, imageFilled, imageOutlined, chatOutlined, bellActive,
  sourceManual, sourceImport, sourceSync, sourceOrganized, tableOutlined, column,
};

void paintGridGlyph(QPainter& painter, GridGlyph glyph, const QRectF& box, const QColor& color);
// The same from a picture made once per glyph, size, colour and pixel ratio: rows paint
// many of them per frame.
void drawCachedGridGlyph(QPainter& painter, GridGlyph glyph, const QPointF& topLeft, int size, const QColor& color);

}  // namespace vp
