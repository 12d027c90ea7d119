/*
 * Paints a small rounded chip whose font, fill and label colour follow from the selected flag
 * given at construction and the hover progress of the base control. A selected chip ignores hover.
 */
#include "presentation/screens/trades/widgets/filters/date_preset_chip.h"

#include <QPainter>

#include "presentation/theme/app_colors.h"

namespace vp {

DatePresetChip::DatePresetChip(const QString& label, bool selected, std::function<void()> onTap, QWidget* parent,
                               QFont::Weight unselectedWeight)
    : KitControl(parent),
      _label(label),
      _selected(selected),
      _onTap(std::move(onTap)),
      _unselectedWeight(unselectedWeight) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont DatePresetChip::labelFont() const {
  QFont f = font();
  f.setPixelSize(10);
  f.setWeight(_selected ? QFont::DemiBold : _unselectedWeight);
  return f;
}

QColor DatePresetChip::fillColor() const {
  if (_selected) return colors::withOpacity(colors::accent, 0.3);
  // At progress 0 the fill is fully transparent, so an idle unselected chip shows only its label.
  return mix(Qt::transparent, colors::withOpacity(colors::accent, 0.1), hoverProgress());
}

QColor DatePresetChip::labelColor() const {
  if (_selected) return colors::accent;
  return mix(colors::secondaryText, colors::text, hoverProgress());
}

// Measured with labelFont(), so the hint follows the selected weight. The extra 12 and 6 leave 6
// px at each side and 3 px above and below: a label 30 by 12 gives 42 by 18.
QSize DatePresetChip::sizeHint() const {
  QFontMetrics fm(labelFont());
  return {fm.horizontalAdvance(_label) + 12, fm.height() + 6};
}

void DatePresetChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fillColor());
  p.drawRoundedRect(QRectF(rect()), 4, 4);
  p.setFont(labelFont());
  p.setPen(labelColor());
  p.drawText(rect(), Qt::AlignCenter, _label);
}

}  // namespace vp
