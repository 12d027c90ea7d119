/*
 * Small painted parts for the column dialogs: icons, an icon-and-text button, a colour swatch and
 * a requirement line. The widgets draw their icons through paintColumnDialogIcon(), which either
 * forwards to a shared kit glyph or strokes the shape itself on a 24-unit grid. Sizes are fixed at
 * construction, and the paint code derives its positions from them.
 */
#include "presentation/screens/trades/dialogs/column_dialog_parts.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "presentation/theme/app_colors.h"
#include "presentation/utils/kit_glyphs.h"

namespace vp {

namespace {

constexpr int kButtonIcon = 16;
constexpr int kButtonGap = 6;

QFont buttonFont(const QFont& base) {
  QFont f = base;
  f.setPixelSize(13);
  f.setWeight(QFont::Medium);
  return f;
}

}  // namespace

void paintColumnDialogIcon(QPainter& p, ColumnDialogIcon icon, const QRectF& box, const QColor& color) {
  switch (icon) {
    // These icons are plain kit glyphs and return before the grid is set up, so they must not
    // reach the restore() at the end.
    case ColumnDialogIcon::add: paintGlyph(p, Glyph::plus, box, color); return;
    case ColumnDialogIcon::close: paintGlyph(p, Glyph::close, box, color); return;
    case ColumnDialogIcon::check: paintGlyph(p, Glyph::check, box, color); return;
    case ColumnDialogIcon::search: paintGlyph(p, Glyph::search, box, color); return;
    case ColumnDialogIcon::column: paintGlyph(p, Glyph::columns, box, color); return;
    default: break;
  }
  // From here the painter state belongs to the grid, and the restore() at the end closes it. Cases
  // below must therefore break, not return, or the caller would keep the altered pen, brush and
  // scale. An icon without a case draws nothing but still passes through restore().
  beginGlyphGrid(p, box, color);  // 24-unit grid, 2-unit pen
  switch (icon) {
    case ColumnDialogIcon::palette:
      p.drawEllipse(QPointF(12, 12), 9, 9);
      // The ring uses the pen; the dots are filled only, so the pen goes off first and they keep
      // their 1.4-unit radius.
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      for (QPointF dot : {QPointF(8, 9), QPointF(12, 7), QPointF(16, 9), QPointF(8.5, 14)}) p.drawEllipse(dot, 1.4, 1.4);
      break;
    case ColumnDialogIcon::swap:
      p.drawLine(QPointF(4, 9), QPointF(19, 9));
      p.drawPolyline(QPolygonF({QPointF(15, 5), QPointF(19, 9), QPointF(15, 13)}));
      p.drawLine(QPointF(5, 15), QPointF(20, 15));
      p.drawPolyline(QPolygonF({QPointF(9, 11), QPointF(5, 15), QPointF(9, 19)}));
      break;
    case ColumnDialogIcon::tune:
      for (double y : {6.0, 12.0, 18.0}) p.drawLine(QPointF(3, y), QPointF(21, y));
      // The brush fills the three knobs, whose centres lie on the lines at y = 6, 12 and 18.
      p.setBrush(color);
      p.drawEllipse(QPointF(15, 6), 2, 2);
      p.drawEllipse(QPointF(8, 12), 2, 2);
      p.drawEllipse(QPointF(13, 18), 2, 2);
      break;
    case ColumnDialogIcon::function: {
      QPainterPath f;
      f.moveTo(14, 4);
      f.cubicTo(10, 3, 10, 7, 9.5, 11);
      f.lineTo(8.5, 18);
      f.cubicTo(8, 21, 6, 21, 4.5, 20);
      p.drawPath(f);
      p.drawLine(QPointF(6, 10), QPointF(13, 10));
      p.drawLine(QPointF(14, 13), QPointF(20, 19));
      p.drawLine(QPointF(20, 13), QPointF(14, 19));
      break;
    }
    case ColumnDialogIcon::checkCircle:
      p.setBrush(color);
      p.setPen(Qt::NoPen);
      p.drawEllipse(QPointF(12, 12), 10, 10);
      // The tick takes the surface colour so that it looks cut out of the disc, which suits a
      // surface-coloured background. The brush may stay set, because drawPolyline() does not fill.
      p.setPen(QPen(colors::surface, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPolyline(QPolygonF({QPointF(7.5, 12.5), QPointF(10.5, 15.5), QPointF(16.5, 9)}));
      break;
    case ColumnDialogIcon::removeCircle:
      p.drawEllipse(QPointF(12, 12), 9, 9);
      p.drawLine(QPointF(8, 12), QPointF(16, 12));
      break;
    case ColumnDialogIcon::blockCircle:
      p.drawEllipse(QPointF(12, 12), 9, 9);
      // Each end lies 6.2 units from the centre on both axes, about 8.8 along the diagonal, so the
      // slash stops just inside the ring of radius 9.
      p.drawLine(QPointF(5.8, 18.2), QPointF(18.2, 5.8));
      break;
    default: break;
  }
  p.restore();
}

// ---------------------------------------------------------------- glyph

ColumnDialogGlyph::ColumnDialogGlyph(ColumnDialogIcon icon, int size, QColor color, QWidget* parent)
    : QWidget(parent), _icon(icon), _color(color) {
  setFixedSize(size, size);
  // Clicks pass through to the widget underneath, so a glyph inside a tappable row does not block
  // the tap.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ColumnDialogGlyph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  paintColumnDialogIcon(p, _icon, rect(), _color);
}

// ---------------------------------------------------------------- icon and text

IconTextButton::IconTextButton(ColumnDialogIcon icon, const QString& label, QColor color,
                               std::function<void()> onPressed, QWidget* parent)
    : KitControl(parent), _icon(icon), _label(label), _color(color), _onPressed(std::move(onPressed)) {
  // The font must be set before sizeHint() is called, since the label is measured with it. The
  // size is then fixed.
  setFont(buttonFont(font()));
  setFixedSize(sizeHint());
  refreshInteractivity();
}

QSize IconTextButton::sizeHint() const {
  const QFontMetrics fm(font());
  // Margin, icon, gap, text and margin: a label 50 px wide gives 8 + 16 + 6 + 50 + 8 = 88 px.
  // paintEvent() uses the same offsets, so the text starts at x = 30; change both together.
  return {8 + kButtonIcon + kButtonGap + fm.horizontalAdvance(_label) + 8, 30};
}

void IconTextButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (hoverProgress() > 0) {
    p.setPen(Qt::NoPen);
    // The tint follows the hover animation: at progress 0.5 its opacity is 0.12 × 0.5 = 0.06.
    p.setBrush(colors::withOpacity(_color, 0.12 * hoverProgress()));
    p.drawRoundedRect(rect(), 6, 6);
  }
  const QRectF iconBox(8, (height() - kButtonIcon) / 2.0, kButtonIcon, kButtonIcon);
  paintColumnDialogIcon(p, _icon, iconBox, _color);
  p.setPen(_color);
  p.setFont(font());
  p.drawText(QRect(8 + kButtonIcon + kButtonGap, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, _label);
}

// ---------------------------------------------------------------- swatch

ColorSwatch::ColorSwatch(std::optional<QColor> color, int diameter, ColumnDialogIcon emptyIcon,
                         std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _color(color), _diameter(diameter), _emptyIcon(emptyIcon), _onTap(std::move(onTap)) {
  setFixedSize(diameter, diameter);
  refreshInteractivity();
}

void ColorSwatch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The 1 px inset leaves room for the 2 px selection ring, half of which falls outside the
  // circle's edge and would otherwise be clipped.
  const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
  // With no colour, the swatch shows an outline and the empty icon and returns, so the selection
  // mark is not drawn even when _selected is set.
  if (!_color) {
    p.setPen(QPen(hovered() ? colors::secondaryText : colors::hoveredBorder, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(circle);
    const double icon = _diameter * 0.55;
    paintColumnDialogIcon(p, _emptyIcon, QRectF((width() - icon) / 2, (height() - icon) / 2, icon, icon),
                          colors::secondaryText);
    return;
  }
  p.setPen(Qt::NoPen);
  p.setBrush(*_color);
  p.drawEllipse(circle);
  // Selection wins over hover, so a selected swatch does not change under the pointer. For a
  // diameter of 20 the tick is 12 px, placed 4 px in from each side.
  if (_selected) {
    p.setPen(QPen(colors::white, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(circle.adjusted(0, 0, 0, 0));
    const double icon = _diameter * 0.6;
    paintGlyph(p, Glyph::check, QRectF((width() - icon) / 2, (height() - icon) / 2, icon, icon), colors::white);
  } else if (hovered()) {
    p.setPen(QPen(colors::withOpacity(colors::white, 0.5), 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(circle);
  }
}

// ---------------------------------------------------------------- requirement line

CheckRow::CheckRow(const QString& text, bool met, QWidget* parent) : QWidget(parent), _met(met) {
  setObjectName(QStringLiteral("vpCheckRow"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 2, 0, 2);
  row->setSpacing(8);
  auto* icon = new ColumnDialogGlyph(met ? ColumnDialogIcon::checkCircle : ColumnDialogIcon::blockCircle, 16,
                                     met ? colors::accent : colors::secondaryText, this);
  if (!met) {
    auto* fade = new QGraphicsOpacityEffect(icon);
    // Fades the icon alone; the label keeps its full opacity. The effect belongs to the icon and
    // is deleted with it.
    fade->setOpacity(0.5);
    icon->setGraphicsEffect(fade);
  }
  row->addWidget(icon, 0, Qt::AlignTop);
  _label = new QLabel(text, this);
  _label->setWordWrap(true);
  QFont f = _label->font();
  f.setPixelSize(13);
  _label->setFont(f);
  // name() yields #RRGGBB without alpha, so a translucent colour would come out opaque here.
  _label->setStyleSheet(QStringLiteral("color: %1;").arg((met ? colors::text : colors::secondaryText).name()));
  row->addWidget(_label, 1);
}

QString CheckRow::text() const { return _label->text(); }

}  // namespace vp
