/*
 * Supplies vector icons, styled labels and the card background for the import dialogs.
 * ImportIconWidget only stores an icon and a colour and leaves the drawing to paintImportIcon,
 * which can also paint straight into another painter. Icons are drawn in a 24-unit grid, so one
 * set of coordinates serves every size. The number label starts from the plain label and swaps its
 * font.
 */
#include "presentation/screens/import/import_dialog_parts.h"

#include <QPainter>
#include <QPainterPath>

#include "presentation/theme/app_fonts.h"

namespace vp {

ImportIconWidget::ImportIconWidget(ImportIcon icon, int size, const QColor& color, QWidget* parent)
    : QWidget(parent), _icon(icon), _color(color) {
  setFixedSize(size, size);
  setAttribute(Qt::WA_TranslucentBackground);
}

void ImportIconWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintImportIcon(p, _icon, QRectF(rect()), _color);
}

// Every case may change the pen and brush freely, as the outer save and restore pair gives the
// caller its painter back unchanged. A new icon needs coordinates within 0 to 24.
void paintImportIcon(QPainter& p, ImportIcon icon, const QRectF& box, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // The shorter side sets the scale and the drawing is centred, so a box that is not square does
  // not stretch the icon. A 48 by 24 box gives scale 1 and moves the origin 12 to the right. Pen
  // widths scale too: at 18 px a width of 2 becomes 1.5.
  const double s = std::min(box.width(), box.height()) / 24.0;
  p.translate(box.center().x() - 12 * s, box.center().y() - 12 * s);
  p.scale(s, s);
  QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // Restores the painter after the dot, so strokes drawn later still have the outline pen and no
  // fill.
  auto fillDot = [&](QPointF c, double r) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(c, r, r);
    p.restore();
  };
  switch (icon) {
    case ImportIcon::upload: {
      // A page with a folded corner and an arrow up.
      QPainterPath page;
      page.moveTo(14, 3);
      page.lineTo(6, 3);
      page.quadTo(4, 3, 4, 5);
      page.lineTo(4, 19);
      page.quadTo(4, 21, 6, 21);
      page.lineTo(18, 21);
      page.quadTo(20, 21, 20, 19);
      page.lineTo(20, 9);
      // Closing the path draws the slanted edge of the fold from (20, 9) back to (14, 3).
      page.closeSubpath();
      p.drawPath(page);
      p.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(14, 9), QPointF(20, 9)}));
      p.drawLine(QPointF(12, 18), QPointF(12, 12));
      p.drawPolyline(QPolygonF({QPointF(9.5, 14.5), QPointF(12, 12), QPointF(14.5, 14.5)}));
      break;
    }
    case ImportIcon::checkCircle:
      p.save();
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawEllipse(QPointF(12, 12), 10, 10);
      p.restore();
      // The mark uses the card's own colour, #131519, so on an import card it looks cut out of the
      // disc. The warning and error icons do the same.
      p.setPen(QPen(QColor(0x13, 0x15, 0x19), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPolyline(QPolygonF({QPointF(7.5, 12.5), QPointF(10.5, 15.5), QPointF(16.5, 9)}));
      break;
    case ImportIcon::warning: {
      QPainterPath tri;
      tri.moveTo(12, 2.5);
      tri.lineTo(22.5, 20.5);
      tri.lineTo(1.5, 20.5);
      tri.closeSubpath();
      p.save();
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawPath(tri);
      p.restore();
      p.setPen(QPen(QColor(0x13, 0x15, 0x19), 2.2, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(12, 9), QPointF(12, 13.5));
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0x13, 0x15, 0x19));
      p.drawEllipse(QPointF(12, 17), 1.3, 1.3);
      break;
    }
    case ImportIcon::error:
      p.save();
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawEllipse(QPointF(12, 12), 10, 10);
      p.restore();
      p.setPen(QPen(QColor(0x13, 0x15, 0x19), 2.2, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(12, 7), QPointF(12, 13));
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0x13, 0x15, 0x19));
      p.drawEllipse(QPointF(12, 16.5), 1.3, 1.3);
      break;
    case ImportIcon::errorOutline:
      p.drawEllipse(QPointF(12, 12), 9, 9);
      p.drawLine(QPointF(12, 7.5), QPointF(12, 12.5));
      fillDot(QPointF(12, 16), 1.2);
      break;
    case ImportIcon::check:
      p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(9.5, 17), QPointF(19, 7)}));
      break;
    case ImportIcon::skipNext: {
      QPainterPath tri;
      tri.moveTo(6, 6);
      tri.lineTo(15, 12);
      tri.lineTo(6, 18);
      tri.closeSubpath();
      p.save();
      // Only the brush changes here: the outline pen stays on, which rounds the triangle's corners
      // and makes it slightly larger than its path.
      p.setBrush(color);
      p.drawPath(tri);
      p.restore();
      p.drawLine(QPointF(18, 6), QPointF(18, 18));
      break;
    }
    case ImportIcon::copy:
      p.drawRoundedRect(QRectF(8, 8, 12, 13), 2, 2);
      // Only the top and left edges of the rear sheet are drawn, as the front one would cover the
      // rest.
      p.drawPolyline(QPolygonF({QPointF(16, 4), QPointF(6, 4), QPointF(4, 6), QPointF(4, 17)}));
      break;
    case ImportIcon::bookmarkAdd: {
      QPainterPath mark;
      mark.moveTo(13, 3);
      mark.lineTo(7, 3);
      mark.quadTo(5, 3, 5, 5);
      mark.lineTo(5, 21);
      mark.lineTo(12, 17);
      mark.lineTo(19, 21);
      mark.lineTo(19, 11);
      // The path is left open at the top right to make room for the plus sign centred on (19,
      // 5.5).
      p.drawPath(mark);
      p.drawLine(QPointF(19, 2.5), QPointF(19, 8.5));
      p.drawLine(QPointF(16, 5.5), QPointF(22, 5.5));
      break;
    }
    case ImportIcon::info:
      p.drawEllipse(QPointF(12, 12), 9, 9);
      p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
      fillDot(QPointF(12, 7.8), 1.2);
      break;
  }
  p.restore();
}

QLabel* importLabel(const QString& text, int pixelSize, const QColor& color, QWidget* parent, int weight,
                    bool italic) {
  auto* label = new QLabel(text, parent);
  QFont f = label->font();
  f.setPixelSize(pixelSize);
  f.setWeight(static_cast<QFont::Weight>(weight));
  f.setItalic(italic);
  label->setFont(f);
  // The name includes alpha, so a translucent colour keeps its opacity in the style sheet.
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
  return label;
}

QLabel* importNumberLabel(const QString& text, int pixelSize, const QColor& color, QWidget* parent, int weight) {
  QLabel* label = importLabel(text, pixelSize, color, parent, weight);
  QFont f = tabularFont(label->font());
  // Size and weight are set again after the font swap, so the requested values hold whatever the
  // tabular font brings along.
  f.setPixelSize(pixelSize);
  f.setWeight(static_cast<QFont::Weight>(weight));
  label->setFont(f);
  return label;
}

void styleImportCard(QWidget* card, const QString& objectName) {
  card->setObjectName(objectName);
  // A plain widget subclass paints no style sheet background without this attribute.
  card->setAttribute(Qt::WA_StyledBackground);
  // The id selector limits the fill and rounding to the card itself; without it the child widgets
  // would take them on as well.
  card->setStyleSheet(QStringLiteral("#%1 { background: #131519; border-radius: 16px; }").arg(objectName));
}

}  // namespace vp
