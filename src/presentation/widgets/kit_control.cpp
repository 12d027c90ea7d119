#include "presentation/widgets/kit_control.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

#include "presentation/theme/app_colors.h"

namespace vp {

namespace {
bool gKeyboardDriven = false;

class InputKindTracker : public QObject {
 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress) gKeyboardDriven = true;
    else if (e->type() == QEvent::MouseButtonPress) gKeyboardDriven = false;
    return false;
  }
};
}  // namespace

bool keyboardDriven() { return gKeyboardDriven; }

void paintFocusRing(QPainter& p, const QRectF& box, double radius) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colors::focusRing, 2));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
  // A dark line inside keeps the ring apart from a green fill.
  p.setPen(QPen(colors::windowBackground, 1));
  const double inner = std::max(0.0, radius - 2);
  p.drawRoundedRect(box.adjusted(2.5, 2.5, -2.5, -2.5), inner, inner);
  p.restore();
}

KitControl::KitControl(QWidget* parent) : QWidget(parent) {
  installKitAccessibility();
  static InputKindTracker* tracker = [] {
    auto* t = new InputKindTracker;
    t->moveToThread(qApp->thread());
    qApp->installEventFilter(t);
    return t;
  }();
  (void)tracker;
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
}

void KitControl::refreshInteractivity() {
  setCursor(interactive() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setFocusPolicy(_focusable && interactive() ? Qt::TabFocus : Qt::NoFocus);
  if (!interactive()) _pressed = false;
  update();
}

void KitControl::setKeyboardFocusable(bool focusable) {
  _focusable = focusable;
  refreshInteractivity();
}

void KitControl::activate() {
  if (interactive()) tapped();
}

bool KitControl::event(QEvent* e) {
  // The subclass's rule for taps is known only once it is built.
  if (e->type() == QEvent::Polish) refreshInteractivity();
  const bool handled = QWidget::event(e);
  if (e->type() == QEvent::Paint && focusRingShown()) {
    QPainter p(this);
    paintFocusRing(p, QRectF(rect()), focusRingRadius());
  }
  return handled;
}

void KitControl::focusInEvent(QFocusEvent* e) {
  // A focus handed out by a click or by the window coming back shows no ring.
  _keyboardFocus = e->reason() != Qt::MouseFocusReason && e->reason() != Qt::ActiveWindowFocusReason;
  update();
  QWidget::focusInEvent(e);
}

void KitControl::focusOutEvent(QFocusEvent* e) {
  if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason) _keyboardFocus = false;
  _spaceDown = false;
  update();
  QWidget::focusOutEvent(e);
}

void KitControl::keyPressEvent(QKeyEvent* e) {
  const bool plain = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  if (plain && interactive()) {
    switch (e->key()) {
      case Qt::Key_Space:
        // As on a push button: the tap comes when the key is let go.
        if (!e->isAutoRepeat()) _spaceDown = true;
        e->accept();
        return;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (!e->isAutoRepeat()) {
          _keyboardFocus = true;
          activate();
        }
        e->accept();
        return;
      case Qt::Key_Left:
      case Qt::Key_Right:
      case Qt::Key_Up:
      case Qt::Key_Down:
        if (arrowKeysSelect() && parentWidget()) {
          QList<KitControl*> group;
          for (auto* sibling : parentWidget()->findChildren<KitControl*>(Qt::FindDirectChildrenOnly))
            if (sibling->metaObject() == metaObject() && sibling->isVisible() && sibling->interactive())
              group.append(sibling);
          std::sort(group.begin(), group.end(), [](const KitControl* a, const KitControl* b) {
            return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());  // reading order
          });
          const qsizetype at = group.indexOf(this);
          const int step = e->key() == Qt::Key_Left || e->key() == Qt::Key_Up ? -1 : 1;
          const qsizetype next = at + step;
          if (at >= 0 && next >= 0 && next < group.size()) {
            QPointer<KitControl> target(group[next]);
            target->setFocus(Qt::TabFocusReason);
            if (target) target->activate();
          }
          e->accept();
          return;
        }
        break;
      default:
        break;
    }
  }
  QWidget::keyPressEvent(e);
}

void KitControl::keyReleaseEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Space && !e->isAutoRepeat() && _spaceDown) {
    _spaceDown = false;
    e->accept();
    _keyboardFocus = true;
    activate();
    return;
  }
  QWidget::keyReleaseEvent(e);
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
