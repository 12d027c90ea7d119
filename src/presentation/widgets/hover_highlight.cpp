/*
 * Wraps a child widget in a rounded background and border that fade in under the pointer. Entering
 * or leaving starts an animation whose progress, from 0 to 1, drives the painted mix of idle and
 * hover colours. Padding, the square mode and the enabled flag all pass through one relayout step
 * that sets margins and size limits. Disabled, it paints nothing and adds no padding.
 */
#include "presentation/widgets/hover_highlight.h"

#include <QGridLayout>
#include <QPainter>
#include <QVariantAnimation>

#include "presentation/theme/app_colors.h"

namespace vp {

HoverTintColors hoverTintColors(HoverTint tint) {
  switch (tint) {
    case HoverTint::neutral:
      return {Qt::transparent, colors::elevated, colors::divider, colors::hoveredBorder};
    case HoverTint::subtle:
      return {Qt::transparent, colors::elevated, Qt::transparent, Qt::transparent};
    case HoverTint::primaryBorderless:
      return {Qt::transparent, colors::withOpacity(colors::accent, 0.18), Qt::transparent, Qt::transparent};
  }
  return {};
}

HoverHighlight::HoverHighlight(QWidget* child, QWidget* parent) : QWidget(parent), _child(child) {
  auto* layout = new QGridLayout(this);
  layout->setSpacing(0);
  if (_child) layout->addWidget(_child, 0, 0, Qt::AlignCenter);
  relayout();
}

void HoverHighlight::setPadding(QMargins padding) {
  _padding = padding;
  relayout();
}

// Clearing the hover flag lets a later enter event start a fresh fade once the highlight is
// enabled again.
void HoverHighlight::setHighlightEnabled(bool enabled) {
  _enabled = enabled;
  if (!_enabled) _hovered = false;
  relayout();
}

void HoverHighlight::setSquare(bool square, int size, std::optional<QColor> color) {
  _square = square;
  _size = size;
  _squareColor = color;
  relayout();
}

// In square mode the fixed size alone decides the room around the centred child, so the padding is
// dropped.
QMargins HoverHighlight::effectivePadding() const {
  if (!_enabled || _square) return {};
  return _padding;
}

void HoverHighlight::relayout() {
  layout()->setContentsMargins(effectivePadding());
  if (_square && _enabled) {
    setFixedSize(_size, _size);
  } else {
    // Lifts the limits a former square mode left behind; without this the widget would stay at its
    // fixed size.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  update();
}

// Gives the colour the fade is heading for, not the mix on screen, since the hover flag flips at
// the start of the fade.
QColor HoverHighlight::currentBackground() const {
  if (!_enabled) return Qt::transparent;
  if (_square) return _hovered ? colors::withOpacity(_squareColor.value_or(colors::accent), 0.18) : QColor(Qt::transparent);
  const auto c = hoverTintColors(_tint);
  return _hovered ? c.hoverBackground : c.idleBackground;
}

QColor HoverHighlight::currentBorder() const {
  if (!_enabled || _square) return Qt::transparent;
  const auto c = hoverTintColors(_tint);
  return _hovered ? c.hoverBorder : c.idleBorder;
}

// The animation is created on first use and reused after that.
void HoverHighlight::fadeTo(bool hovered) {
  _hovered = hovered;
  if (!_fade) {
    _fade = new QVariantAnimation(this);
    connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      _progress = v.toDouble();
      update();
    });
  }
  _fade->stop();
  // Starting from the current progress avoids a jump when the pointer turns back midway: leaving
  // at 0.4 fades from 0.4 to 0, still over 150 ms.
  _fade->setStartValue(_progress);
  _fade->setEndValue(hovered ? 1.0 : 0.0);
  _fade->setDuration(150);
  _fade->start();
}

void HoverHighlight::enterEvent(QEnterEvent*) {
  // The flag check keeps a repeated enter event from restarting a fade.
  if (_enabled && !_hovered) fadeTo(true);
}
void HoverHighlight::leaveEvent(QEvent*) {
  if (_hovered) fadeTo(false);
}

void HoverHighlight::paintEvent(QPaintEvent*) {
  if (!_enabled) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Blends each channel linearly, alpha included: halfway from transparent to an alpha of 0.18
  // gives 0.09.
  auto mix = [t = _progress](const QColor& a, const QColor& b) {
    auto l = [t](float x, float y) { return x + (y - x) * float(t); };
    return QColor::fromRgbF(l(a.redF(), b.redF()), l(a.greenF(), b.greenF()), l(a.blueF(), b.blueF()),
                            l(a.alphaF(), b.alphaF()));
  };
  QColor bg, border;
  if (_square) {
    bg = mix(Qt::transparent, colors::withOpacity(_squareColor.value_or(colors::accent), 0.18));
    border = Qt::transparent;
  } else {
    const auto c = hoverTintColors(_tint);
    bg = mix(c.idleBackground, c.hoverBackground);
    border = mix(c.idleBorder, c.hoverBorder);
  }
  p.setBrush(bg);
  // A fully transparent border gets no pen at all.
  p.setPen(border.alpha() ? QPen(border, 1) : Qt::NoPen);
  const double r = _square ? 6 : _radius;
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

}  // namespace vp
