/*
 * Sizes a text-only button to its label and paints the label in a colour that follows
 * interactivity and hover. The width is fixed from sizeHint, so it has to be set again whenever
 * the label changes.
 */
#include "presentation/widgets/secondary_button.h"

#include <QPainter>

#include "presentation/theme/app_colors.h"

namespace vp {

SecondaryButton::SecondaryButton(const QString& label, std::function<void()> onPressed, QWidget* parent)
    : KitControl(parent), _label(label), _onPressed(std::move(onPressed)) {
  setFixedHeight(32);
  setFixedWidth(sizeHint().width());
  refreshInteractivity();
}

void SecondaryButton::setLabel(const QString& label) {
  _label = label;
  setFixedWidth(sizeHint().width());
  update();
}

void SecondaryButton::setOnPressed(std::function<void()> onPressed) {
  _onPressed = std::move(onPressed);
  refreshInteractivity();
}

QFont SecondaryButton::labelFont() const {
  QFont f = font();
  f.setPixelSize(13);
  f.setWeight(QFont::Medium);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.01);
  return f;
}

QColor SecondaryButton::labelColor() const {
  if (!interactive()) return colors::disabledText;
  return hovered() ? colors::text : colors::secondaryText;
}

// The 28 px are 14 on each side of the text.
QSize SecondaryButton::sizeHint() const { return {QFontMetrics(labelFont()).horizontalAdvance(_label) + 28, 32}; }

void SecondaryButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(labelFont());
  // Painting blends the two colours by the hover progress, whereas labelColor() gives just the end
  // state.
  p.setPen(interactive() ? mix(colors::secondaryText, colors::text, hoverProgress()) : colors::disabledText);
  p.drawText(rect(), Qt::AlignCenter, _label);
}

}  // namespace vp
