/*
 * Paints a ring and, when checked, a centred dot, with colours that follow the checked,
 * interactive and hover states. The focus halo is added in event(), after the normal painting.
 */
#include "presentation/widgets/round_checkbox.h"

#include <QPainter>

#include "presentation/theme/app_colors.h"

namespace vp {

RoundCheckbox::RoundCheckbox(bool value, std::function<void(bool)> onChanged, int size, QWidget* parent)
    : KitControl(parent), _value(value), _onChanged(std::move(onChanged)), _size(size) {
  setFixedSize(size, size);
  refreshInteractivity();
}

QColor RoundCheckbox::ringColor() const {
  // Being checked is tested first, so a checked box that is not interactive keeps its accent ring
  // while its dot turns grey.
  if (_value) return colors::accent;
  if (!interactive()) return colors::disabledText;  // faint, yet visible on a card
  return hovered() ? colors::text : colors::secondaryText;
}

QColor RoundCheckbox::dotColor() const {
  if (!_value) return Qt::transparent;
  return interactive() ? colors::accent : colors::secondaryText;
}

void RoundCheckbox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(ringColor(), 1.5));
  p.setBrush(Qt::NoBrush);
  // Half the 1.5 px pen falls outside the ellipse's outline, so the box is inset by 0.75 to keep
  // the stroke inside the widget.
  const QRectF box = QRectF(0, 0, _size, _size).adjusted(0.75, 0.75, -0.75, -0.75);
  p.drawEllipse(box);
  if (_value) {
    p.setPen(Qt::NoPen);
    p.setBrush(dotColor());
    const double d = dotDiameter();
    p.drawEllipse(QRectF((_size - d) / 2, (_size - d) / 2, d, d));
  }
}

bool RoundCheckbox::event(QEvent* e) {
  if (e->type() == QEvent::Paint && focusRingShown()) {
    // The base class paints first, so the translucent halo lies over the finished box.
    const bool handled = KitControl::event(e);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colors::withOpacity(colors::focusRing, 0.35));
    p.drawEllipse(QRectF(rect()));
    return handled;
  }
  return KitControl::event(e);
}

}  // namespace vp
