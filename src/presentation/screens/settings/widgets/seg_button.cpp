/*
 * Paints segment buttons and lays them out in a row. A tap only runs the owner's callback; the
 * look changes when the owner calls select() or setSelected(), so a choice that was not accepted
 * is not shown as selected.
 */
#include "presentation/screens/settings/widgets/seg_button.h"

#include <QHBoxLayout>
#include <QPainter>

#include "presentation/screens/settings/widgets/settings_font.h"
#include "presentation/theme/app_colors.h"

namespace vp {

SegButton::SegButton(const QString& label, bool selected, std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _label(label), _selected(selected), _onTap(std::move(onTap)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFixedHeight(28);
}

void SegButton::setSelected(bool selected) {
  if (_selected == selected) return;
  _selected = selected;
  updateGeometry();  // the bold label is wider
  update();
}

// Must not be used for measuring: its weight follows the selection, while sizeHint() takes the
// bold width in both states.
QFont SegButton::_font() const { return settingsFont(font(), 11, _selected ? QFont::DemiBold : QFont::Medium); }

QSize SegButton::sizeHint() const {
  // Measured in the bold face so selecting a segment does not move its neighbours.
  return {QFontMetrics(settingsFont(font(), 11, QFont::DemiBold)).horizontalAdvance(_label) + 24, 28};
}

QColor SegButton::fillColor() const {
  if (_selected) return colors::withOpacity(colors::accent, 0.3);
  // An unselected button fades from no fill to a faint accent as the hover progress rises; a
  // selected one ignores hovering.
  return mix(QColor(Qt::transparent), colors::withOpacity(colors::accent, 0.1), hoverProgress());
}

QColor SegButton::labelColor() const {
  if (_selected) return colors::accent;
  return mix(colors::secondaryText, colors::text, hoverProgress());
}

void SegButton::tapped() {
  if (_onTap) _onTap();
}

void SegButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fillColor());
  p.drawRoundedRect(QRectF(rect()), 6, 6);
  p.setFont(_font());
  p.setPen(labelColor());
  p.drawText(rect(), Qt::AlignCenter, _label);
}

SegRow::SegRow(QWidget* parent) : QWidget(parent), _row(new QHBoxLayout(this)) {
  _row->setContentsMargins(0, 0, 0, 0);
  _row->setSpacing(5);
  // The stretch stays last and takes up the spare width, which keeps the buttons packed to the
  // left.
  _row->addStretch(1);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

SegButton* SegRow::addButton(const QString& label, bool selected, std::function<void()> onTap) {
  auto* button = new SegButton(label, selected, std::move(onTap), this);
  // The count of buttons so far is the index just before the stretch: the third button goes in at
  // 2.
  _row->insertWidget(static_cast<int>(_buttons.size()), button);
  _buttons.push_back(button);
  return button;
}

void SegRow::select(int index) {
  for (size_t i = 0; i < _buttons.size(); ++i) _buttons[i]->setSelected(static_cast<int>(i) == index);
}

}  // namespace vp
