/*
 * Paints a fixed-size button as a rounded hover square under a glyph or a ready-made icon, and
 * leaves pointer, hover and tap handling to KitControl, steered by the overrides in its header.
 */
#include "presentation/widgets/app_icon_button.h"

#include <QPainter>

#include "presentation/theme/app_colors.h"

namespace vp {

AppIconButton::AppIconButton(Glyph icon, std::function<void()> onPressed, int size, int iconSize, QWidget* parent)
    : KitControl(parent), _icon(icon), _onPressed(std::move(onPressed)), _iconSize(iconSize) {
  setFixedSize(size, size);
  refreshInteractivity();
}

QColor AppIconButton::iconColor() const { return _color.value_or(colors::secondaryText); }

QColor AppIconButton::hoverSquareColor() const {
  if (!hovered() || !interactive()) return Qt::transparent;
  return colors::withOpacity(_hoverColor.value_or(colors::accent), 0.18);
}

void AppIconButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Mixed by hover progress, so the square fades in and out; hoverSquareColor gives only the end
  // colour.
  const QColor square = interactive() ? mix(QColor(Qt::transparent), colors::withOpacity(_hoverColor.value_or(colors::accent), 0.18), hoverProgress()) : QColor(Qt::transparent);
  if (square.alpha()) {
    p.setPen(Qt::NoPen);
    p.setBrush(square);
    p.drawRoundedRect(QRectF(rect()), 6, 6);
  }
  // Set after the square is drawn, so 0.4 for a disabled button dims the icon alone.
  p.setOpacity(iconOpacity());
  const QRectF box((width() - _iconSize) / 2.0, (height() - _iconSize) / 2.0, _iconSize, _iconSize);
  if (_customIcon) {
    _customIcon->paint(&p, box.toAlignedRect());
    return;
  }
  paintGlyph(p, _icon, box, iconColor());
}

}  // namespace vp
