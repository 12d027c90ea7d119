#pragma once
// The pictures of the trades toolbar, its filter menu and the merge bar, on a 24-unit grid.
#include <QColor>
#include <QRectF>

class QPainter;

namespace vp {

enum class ToolbarGlyph {
  notes, viewColumn, funnelOutlined, funnelFilled, undo, redo, uploadFile, download, tune,
  hourglass, syncArrow, merge,
};

void paintToolbarGlyph(QPainter& painter, ToolbarGlyph glyph, const QRectF& box, const QColor& color);

}  // namespace vp
