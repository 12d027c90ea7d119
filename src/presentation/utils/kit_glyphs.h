#pragma once
// Small vector glyphs of the kit, painted in any colour at any size.
#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace vp {

enum class Glyph {
  none, chevronUp, chevronDown, chevronLeft, chevronRight, dropDown, moreVert, moreHoriz,
  plus, minus, close, check, search, columns, calendar, clock, trash, edit, copy,
  save, settings, personAdd, linkOff, people,  // outlined
};

void paintGlyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& color);
// Saves the painter and maps a 24-unit grid, centred, into the box, with a 2-unit round pen
// in `color` and no brush; the caller paints in grid units and restores the painter.
void beginGlyphGrid(QPainter& painter, const QRectF& box, const QColor& color);
QIcon glyphIcon(Glyph glyph, const QColor& color, int size = 16);

}  // namespace vp
