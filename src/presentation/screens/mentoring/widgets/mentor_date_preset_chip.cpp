/*
 * Draws a small text chip whose fill and label colours follow selection and hover. The same font
 * feeds the size hint and the painting, so the DemiBold text of a selected chip is measured as it
 * is drawn.
 */
#include "presentation/screens/mentoring/widgets/mentor_date_preset_chip.h"

#include <QPainter>

#include "presentation/theme/app_colors.h"

namespace vp {

MentorDatePresetChip::MentorDatePresetChip(const QString& label, bool selected, std::function<void()> onTap,
                                           QWidget* parent)
    : KitControl(parent), _label(label), _selected(selected), _onTap(std::move(onTap)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
}

QFont MentorDatePresetChip::labelFont() const {
  QFont f = font();
  f.setPixelSize(10);
  f.setWeight(_selected ? QFont::DemiBold : QFont::Normal);
  return f;
}

QColor MentorDatePresetChip::fillColor() const {
  if (_selected) return colors::withOpacity(colors::accent, 0.3);
  return mix(Qt::transparent, colors::withOpacity(colors::accent, 0.1), hoverProgress());
}

QColor MentorDatePresetChip::labelColor() const {
  if (_selected) return colors::accent;
  return mix(colors::secondaryText, colors::text, hoverProgress());
}

QSize MentorDatePresetChip::sizeHint() const {
  QFontMetrics fm(labelFont());
  // The centred label gets 6 px at each side and 3 px above and below: a 30 px text in a 12 px
  // line gives 42 by 18.
  return {fm.horizontalAdvance(_label) + 12, fm.height() + 6};
}

void MentorDatePresetChip::paintEvent(QPaintEvent*) {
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
