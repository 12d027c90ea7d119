#include "presentation/screens/trades/widgets/toolbar_icon_button.h"

#include <QPainter>

#include "presentation/theme/app_colors.h"

namespace vp {

ToolbarIconButton::ToolbarIconButton(ToolbarGlyph glyph, std::function<void()> onTap, int size, int iconSize,
                                     QWidget* parent)
    : KitControl(parent), _glyph(glyph), _onTap(std::move(onTap)), _iconSize(iconSize), _color(colors::secondaryText) {
  setFixedSize(size, size);
  refreshInteractivity();
}

void ToolbarIconButton::setButtonEnabled(bool enabled) {
  _enabled = enabled;
  refreshInteractivity();
  update();
}

QColor ToolbarIconButton::hoverSquareColor() const {
  if (!hovered() || !interactive()) return Qt::transparent;
  return colors::withOpacity(colors::accent, 0.18);
}

void ToolbarIconButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (interactive() && hoverProgress() > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(mix(QColor(Qt::transparent), colors::withOpacity(colors::accent, 0.18), hoverProgress()));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
  }
  p.setOpacity(iconOpacity());
  const QRectF box((width() - _iconSize) / 2.0, (height() - _iconSize) / 2.0, _iconSize, _iconSize);
  if (_painter) {
    _painter(p, box, _color);
  } else {
    paintToolbarGlyph(p, _glyph, box, _color);
  }
}

}  // namespace vp
