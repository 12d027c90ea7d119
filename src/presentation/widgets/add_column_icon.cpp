/*
 * Draws a column glyph at the top left and a plus badge over its lower right corner. The widget
 * has a fixed size and ignores the mouse, so clicks reach whatever lies beneath it.
 */
#include "presentation/widgets/add_column_icon.h"

#include <QPainter>

#include "presentation/theme/app_colors.h"
#include "presentation/utils/kit_glyphs.h"

namespace vp {

AddColumnIcon::AddColumnIcon(QWidget* parent) : QWidget(parent) {
  setFixedSize(20, 20);  // the glyph's 18 plus the badge's 2 px overhang
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AddColumnIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  paintGlyph(p, Glyph::columns, QRectF(0, 0, 18, 18), colors::secondaryText);
  // The badge spans 9 to 20 both ways and overlaps the glyph. Its disc in the surface colour is
  // drawn first to cut the plus clear of the columns; the 1 px inset leaves a rim.
  const QRectF badge(20 - 11, 20 - 11, 11, 11);
  p.setPen(Qt::NoPen);
  p.setBrush(colors::surface);
  p.drawEllipse(badge);
  paintGlyph(p, Glyph::plus, badge.adjusted(1, 1, -1, -1), colors::accent);
}

}  // namespace vp
