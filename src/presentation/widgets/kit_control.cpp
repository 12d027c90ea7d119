#include "presentation/widgets/kit_control.h"

#include <QEvent>
#include <QMouseEvent>
#include <QVariantAnimation>

namespace vp {

KitControl::KitControl(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::PointingHandCursor);
}

void KitControl::refreshInteractivity() {
  setCursor(interactive() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (!interactive()) _pressed = false;
  update();
}

QColor KitControl::mix(const QColor& from, const QColor& to, double t) {
  auto lerp = [t](float a, float b) { return a + (b - a) * float(t); };
  return QColor::fromRgbF(lerp(from.redF(), to.redF()), lerp(from.greenF(), to.greenF()),
                          lerp(from.blueF(), to.blueF()), lerp(from.alphaF(), to.alphaF()));
}

void KitControl::animateHover() {
  const double target = _hovered ? 1.0 : 0.0;
  if (hoverAnimationMs() <= 0) {
    _progress = target;
    update();
    return;
  }
  if (!_anim) {
    _anim = new QVariantAnimation(this);
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      _progress = v.toDouble();
      update();
    });
  }
  _anim->stop();
  _anim->setStartValue(_progress);
  _anim->setEndValue(target);
  _anim->setDuration(int(hoverAnimationMs() * std::abs(target - _progress)));
  _anim->start();
}

void KitControl::enterEvent(QEnterEvent*) {
  if (interactive() && !_hovered) {
    _hovered = true;
    animateHover();
  }
}

void KitControl::leaveEvent(QEvent*) {
  if (_hovered) {
    _hovered = false;
    animateHover();
  }
}

void KitControl::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !interactive()) {
    e->ignore();
    return;
  }
  _pressed = true;
  e->accept();
}

void KitControl::mouseReleaseEvent(QMouseEvent* e) {
  const bool wasPressed = _pressed;
  _pressed = false;
  if (!wasPressed || e->button() != Qt::LeftButton || !interactive()) {
    e->ignore();
    return;
  }
  e->accept();
  if (rect().contains(e->position().toPoint())) tapped();
}

void KitControl::changeEvent(QEvent* e) {
  if (e->type() == QEvent::EnabledChange) refreshInteractivity();
  QWidget::changeEvent(e);
}

}  // namespace vp
