/*
 * Sizes and paints a filled button whose content is an optional spinner or icon followed by a
 * label. Setters that can affect size or interactivity go through relayout, which derives the
 * height from the variant and the width from sizeHint or the requested width. The painting repeats
 * the measures used by sizeHint, so the two must change together. While loading, a timer turns the
 * spinner, which takes the place of the icon.
 */
#include "presentation/widgets/primary_button.h"

#include <QPainter>
#include <QTimerEvent>

#include <cmath>

#include "presentation/theme/app_colors.h"

namespace vp {

PrimaryButton::PrimaryButton(const QString& label, std::function<void()> onPressed, QWidget* parent)
    : KitControl(parent), _label(label), _onPressed(std::move(onPressed)) {
  relayout();
}

void PrimaryButton::setLabel(const QString& label) { _label = label; relayout(); }
void PrimaryButton::setOnPressed(std::function<void()> onPressed) { _onPressed = std::move(onPressed); relayout(); }
void PrimaryButton::setIcon(Glyph icon) { _icon = icon; relayout(); }
void PrimaryButton::setLarge(bool large) { _large = large; relayout(); }
void PrimaryButton::setCompact(bool compact) { _compact = compact; relayout(); }
// Only the colours depend on this flag, so a repaint is enough.
void PrimaryButton::setDestructive(bool destructive) { _destructive = destructive; update(); }
void PrimaryButton::setButtonWidth(std::optional<double> width) { _width = width; relayout(); }

void PrimaryButton::setLoading(bool loading) {
  _loading = loading;
  // A zero id means that no timer runs. The check keeps a repeated setLoading(true) from starting
  // a second timer whose predecessor could no longer be stopped.
  if (_loading && !_spinnerTimer) _spinnerTimer = startTimer(16);
  if (!_loading && _spinnerTimer) { killTimer(_spinnerTimer); _spinnerTimer = 0; }
  relayout();
}

void PrimaryButton::timerEvent(QTimerEvent*) {
  // 12 degrees every 16 ms makes a full turn in 30 ticks, about half a second.
  _spinnerAngle = (_spinnerAngle + 12) % 360;
  update();
}

PrimaryButton::Variant PrimaryButton::variant() const {
  // Large wins when both flags are set.
  if (_large) return Variant::large;
  return _compact ? Variant::compact : Variant::regular;
}

int PrimaryButton::variantHeight() const {
  switch (variant()) {
    case Variant::large: return 44;
    case Variant::regular: return 32;
    case Variant::compact: return 28;
  }
  return 32;
}

int PrimaryButton::iconSize() const { return variant() == Variant::large ? 18 : 16; }

QFont PrimaryButton::labelFont() const {
  QFont f = font();
  f.setPixelSize(variant() == Variant::large ? 14 : 13);
  // The weight follows the compact flag alone, even for the large variant.
  f.setWeight(_compact ? QFont::Normal : QFont::Medium);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.01);
  return f;
}

QColor PrimaryButton::fillColor() const { return _destructive ? colors::destructive : colors::primary; }

QColor PrimaryButton::foregroundColor() const {
  return (_destructive || (hovered() && interactive())) ? colors::white : colors::onPrimary;
}

// Adds the lead, an 8 px gap if there is also a label, the label and the padding on both sides. A
// regular button with an icon and a 60 px label is 16 + 8 + 60 + 28 = 112 wide. A finite requested
// width replaces the sum; an infinite one leaves the content width as the hint.
QSize PrimaryButton::sizeHint() const {
  const int pad = variant() == Variant::large ? 22 : variant() == Variant::regular ? 14 : 12;
  int content = 0;
  const bool lead = _loading || _icon != Glyph::none;
  if (_loading) content += 14;
  else if (_icon != Glyph::none) content += iconSize();
  if (lead && !_label.isEmpty()) content += 8;
  if (!_label.isEmpty()) content += QFontMetrics(labelFont()).horizontalAdvance(_label);
  int w = content + 2 * pad;
  if (_width && std::isfinite(*_width)) w = int(*_width);
  return {w, variantHeight()};
}

void PrimaryButton::relayout() {
  setFixedHeight(variantHeight());
  if (_width && std::isinf(*_width)) {
    // These two calls lift the limits that an earlier setFixedWidth left behind; without them the
    // button could not grow with its parent.
    setMinimumWidth(0);
    setMaximumWidth(QWIDGETSIZE_MAX);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  } else {
    setFixedWidth(sizeHint().width());
  }
  // Whether the button accepts the pointer depends on the handler and the loading flag, both of
  // which may just have changed.
  refreshInteractivity();
  updateGeometry();
}

void PrimaryButton::tapped() {
  if (_onPressed) _onPressed();
}

void PrimaryButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(paintOpacity());
  p.setPen(Qt::NoPen);
  p.setBrush(fillColor());
  p.drawRoundedRect(QRectF(rect()), 6, 6);
  // The label whitens with the hover fade; destructive labels are always white.
  const QColor fg = _destructive ? colors::white : mix(colors::onPrimary, colors::white, interactive() ? hoverProgress() : 0);
  const QFont f = labelFont();
  const int textW = _label.isEmpty() ? 0 : QFontMetrics(f).horizontalAdvance(_label);
  const int leadW = _loading ? 14 : (_icon != Glyph::none ? iconSize() : 0);
  const int gap = (leadW && textW) ? 8 : 0;
  // Lead, gap and label are centred as one block.
  double x = (width() - (leadW + gap + textW)) / 2.0;
  const double cy = height() / 2.0;
  if (_loading) {
    p.setPen(QPen(fg, 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the negated start
    // turns the arc clockwise. The 270 degree span leaves a quarter open, which makes the turning
    // visible.
    p.drawArc(QRectF(x + 1, cy - 6, 12, 12), -_spinnerAngle * 16, 270 * 16);
  } else if (_icon != Glyph::none) {
    paintGlyph(p, _icon, QRectF(x, cy - leadW / 2.0, leadW, leadW), fg);
  }
  x += leadW + gap;
  if (textW) {
    p.setFont(f);
    p.setPen(fg);
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(f).elidedText(_label, Qt::ElideRight, int(width() - x)));
  }
}

}  // namespace vp
