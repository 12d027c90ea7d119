#include "presentation/widgets/clickable.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "presentation/theme/app_colors.h"
#include "presentation/widgets/kit_control.h"

namespace vp {

Qt::CursorShape handClickableCursor(bool enabled) { return enabled ? Qt::PointingHandCursor : Qt::ArrowCursor; }

namespace {
bool activatesByKey(const QKeyEvent* e) {
  const bool key = e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
  return key && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// Paints the ring over what the widget painted, while it holds the keyboard.
void ringAfterPaint(QWidget* self, QEvent* e, double radius) {
  if (e->type() != QEvent::Paint || !self->hasFocus()) return;
  QPainter p(self);
  paintFocusRing(p, QRectF(self->rect()), radius);
}

void wrap(QWidget* self, QWidget* child) {
  auto* layout = new QGridLayout(self);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child) layout->addWidget(child, 0, 0);
}
}  // namespace

AppInkWell::AppInkWell(QWidget* child, std::function<void()> onTap, double borderRadius, QWidget* parent)
    : QWidget(parent), _radius(borderRadius) {
  wrap(this, child);
  setFocusPolicy(Qt::TabFocus);
  setKitAccessible(this, KitRole::button);
  setOnTap(std::move(onTap));
}

void AppInkWell::setOnTap(std::function<void()> onTap) {
  _onTap = std::move(onTap);
  setCursor(handClickableCursor(bool(_onTap)));
}

void AppInkWell::enterEvent(QEnterEvent*) {
  if (_onTap && !_hovered) { _hovered = true; update(); }
}
void AppInkWell::leaveEvent(QEvent*) {
  if (_hovered) { _hovered = false; update(); }
  _pressed = false;
}
void AppInkWell::mousePressEvent(QMouseEvent* e) {
  if (!_onTap || e->button() != Qt::LeftButton) return e->ignore();
  _pressed = true;
  update();
}
void AppInkWell::mouseReleaseEvent(QMouseEvent* e) {
  const bool was = _pressed;
  _pressed = false;
  update();
  if (was && _onTap && rect().contains(e->position().toPoint())) _onTap();
}
void AppInkWell::keyPressEvent(QKeyEvent* e) {
  if (_onTap && activatesByKey(e)) {
    if (!e->isAutoRepeat()) _onTap();
    return;
  }
  QWidget::keyPressEvent(e);
}
void AppInkWell::focusInEvent(QFocusEvent* e) {
  update();
  QWidget::focusInEvent(e);
}
void AppInkWell::focusOutEvent(QFocusEvent* e) {
  update();
  QWidget::focusOutEvent(e);
}
void AppInkWell::paintEvent(QPaintEvent*) {
  if (!_hovered && !_pressed && !hasFocus()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const QColor base = _hoverColor.value_or(colors::white);
  p.setBrush(colors::withOpacity(base, _pressed ? 0.10 : 0.04));
  p.drawRoundedRect(QRectF(rect()), _radius, _radius);
  if (hasFocus()) paintFocusRing(p, QRectF(rect()), _radius);
}

Clickable::Clickable(QWidget* child, std::function<void()> onTap, QWidget* parent) : QWidget(parent) {
  wrap(this, child);
  setKitAccessible(this, KitRole::button);
  setOnTap(std::move(onTap));
}

void Clickable::setOnTap(std::function<void()> onTap) {
  _onTap = std::move(onTap);
  // Without a tap the surroundings decide the cursor.
  if (_onTap) setCursor(Qt::PointingHandCursor); else unsetCursor();
  setFocusPolicy(_onTap ? Qt::TabFocus : Qt::NoFocus);
}

bool Clickable::event(QEvent* e) {
  const bool handled = QWidget::event(e);
  if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) update();
  ringAfterPaint(this, e, 6);
  return handled;
}

void Clickable::keyPressEvent(QKeyEvent* e) {
  if (_onTap && activatesByKey(e)) {
    if (!e->isAutoRepeat()) _onTap();
    return;
  }
  QWidget::keyPressEvent(e);
}

void Clickable::mousePressEvent(QMouseEvent* e) {
  if (!_onTap || e->button() != Qt::LeftButton) return e->ignore();
  _pressed = true;
}
void Clickable::mouseReleaseEvent(QMouseEvent* e) {
  const bool was = _pressed;
  _pressed = false;
  if (!was) return e->ignore();
  if (_onTap && rect().contains(e->position().toPoint())) _onTap();
}

HoverTapSurface::HoverTapSurface(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _onTap(std::move(onTap)) {
  setKitAccessible(this, KitRole::button);
  if (_onTap) setFocusPolicy(Qt::TabFocus);
}

bool HoverTapSurface::event(QEvent* e) {
  const bool handled = QWidget::event(e);
  if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) update();
  ringAfterPaint(this, e, 6);
  return handled;
}

void HoverTapSurface::keyPressEvent(QKeyEvent* e) {
  if (_onTap && activatesByKey(e)) {
    if (!e->isAutoRepeat()) _onTap();
    return;
  }
  QWidget::keyPressEvent(e);
}

void HoverTapSurface::enterEvent(QEnterEvent*) {
  _hovered = true;
  update();
}

void HoverTapSurface::leaveEvent(QEvent*) {
  _hovered = false;
  update();
}

void HoverTapSurface::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
}

}  // namespace vp
