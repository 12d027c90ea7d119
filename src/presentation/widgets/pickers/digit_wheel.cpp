/*
 * Draws a two-digit spinner and turns presses, drags and wheel turns into single steps. A press on
 * an arrow steps at once and starts a repeat timer; moving past the slop stops the timer and makes
 * the press a drag. Release ends both. The steps only report a new value, and the shown number
 * changes when setValue() is called.
 */
#include "presentation/widgets/pickers/digit_wheel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>

#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/kit_glyphs.h"

namespace vp {

namespace {
// Movement before a press on an arrow counts as a drag rather than a hold.
constexpr double kDragSlop = 2.0;
}  // namespace

DigitWheel::DigitWheel(int value, int minValue, int maxValue, std::function<void(int)> onChanged, int width,
                       QWidget* parent)
    : QWidget(parent), _value(value), _min(minValue), _max(maxValue), _onChanged(std::move(onChanged)), _width(width) {
  setFixedSize(sizeHint());
  // Without tracking, moves with no button held would not arrive and the cursor could not change
  // over the arrows.
  setMouseTracking(true);
}

DigitWheel::~DigitWheel() { stopRepeat(); }

// Does not call _onChanged, so an owner can call it from inside that callback without a loop.
void DigitWheel::setValue(int value) {
  if (value == _value) return;
  _value = value;
  update();
}

QString DigitWheel::valueText() const { return QString::number(_value).rightJustified(2, QLatin1Char('0')); }

bool DigitWheel::isRepeating() const { return _repeat != nullptr; }

QSize DigitWheel::sizeHint() const { return {_width, kArrowHeight * 2 + kValueHeight}; }

// With the present heights, up is below 28, the value runs from 28 to just under 64, and down
// starts at 64.
DigitWheel::Area DigitWheel::areaAt(double y) const {
  if (y < kArrowHeight) return Area::up;
  if (y >= kArrowHeight + kValueHeight) return Area::down;
  return Area::value;
}

// Wraps at the end: in a range of 0 to 59, 59 leads to 0. A range of one value reports nothing.
void DigitWheel::increment() {
  const int next = _value + 1 > _max ? _min : _value + 1;
  if (next != _value && _onChanged) _onChanged(next);
}

void DigitWheel::decrement() {
  const int next = _value - 1 < _min ? _max : _value - 1;
  if (next != _value && _onChanged) _onChanged(next);
}

void DigitWheel::startRepeat(void (DigitWheel::*step)()) {
  (this->*step)();
  // Must come before the new step is stored, since it clears _repeatStep as well as any earlier
  // timer.
  stopRepeat();
  _repeatStep = step;
  _repeat = new QTimer(this);
  _repeat->setInterval(kRepeatMs);
  connect(_repeat, &QTimer::timeout, this, [this] {
    if (_repeatStep) (this->*_repeatStep)();
  });
  _repeat->start();
}

void DigitWheel::stopRepeat() {
  if (!_repeat) return;
  _repeat->stop();
  // Deferred because a stop may come while this timer's own timeout is still running.
  _repeat->deleteLater();
  _repeat = nullptr;
  _repeatStep = nullptr;
}

// Sums small moves until they pass 12 pixels: three updates of -5 reach -15, give one increment
// and start again at 0. One large update still makes a single step.
void DigitWheel::dragUpdate(double dy) {
  _drag += dy;
  if (_drag < -kDragStep) {
    increment();
    _drag = 0.0;
  } else if (_drag > kDragStep) {
    decrement();
    _drag = 0.0;
  }
}

void DigitWheel::dragEnd() { _drag = 0.0; }

void DigitWheel::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  _pressed = true;
  _dragging = false;
  _pressY = _lastY = event->position().y();
  _pressArea = areaAt(_pressY);
  if (_pressArea == Area::up) startRepeat(&DigitWheel::decrement);
  if (_pressArea == Area::down) startRepeat(&DigitWheel::increment);
}

void DigitWheel::mouseMoveEvent(QMouseEvent* event) {
  const double y = event->position().y();
  if (!_pressed) {
    setCursor(areaAt(y) == Area::value ? Qt::ArrowCursor : Qt::PointingHandCursor);
    return;
  }
  if (!_dragging && std::abs(y - _pressY) > kDragSlop) {
    _dragging = true;
    stopRepeat();
    _lastY = _pressY;
  }
  if (_dragging) {
    // _lastY still holds the press position at the first update, so the slop distance counts
    // towards the drag.
    dragUpdate(y - _lastY);
    _lastY = y;
  } else if (areaAt(y) != _pressArea) {
    // A press near an edge can leave its arrow within the slop; the repeat then stops until the
    // next press.
    stopRepeat();
  }
}

void DigitWheel::mouseReleaseEvent(QMouseEvent*) {
  _pressed = false;
  stopRepeat();
  if (_dragging) dragEnd();
  _dragging = false;
}

// One step per event, whatever the size of the delta.
void DigitWheel::wheelEvent(QWheelEvent* event) {
  // Qt's delta is positive when the wheel turns away from the user (scrolling up).
  const int dy = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->pixelDelta().y();
  if (dy > 0) increment();
  else if (dy < 0) decrement();
  event->accept();
}

void DigitWheel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double w = width();
  paintGlyph(p, Glyph::chevronUp, QRectF(w / 2 - 10, 4, 20, 20), colors::secondaryText);
  // The half-pixel inset puts the one-pixel outline on whole pixels.
  const QRectF box(0.5, kArrowHeight + 0.5, w - 1, kValueHeight - 1);
  p.setPen(QPen(colors::withOpacity(colors::accent, 0.15), 1));
  p.setBrush(colors::withOpacity(colors::accent, 0.08));
  p.drawRoundedRect(box, 8, 8);
  QFont f = tabularFont(font());  // "11" as wide as "00"
  f.setPixelSize(20);
  f.setWeight(QFont::DemiBold);
  p.setFont(f);
  p.setPen(colors::text);
  p.drawText(box, Qt::AlignCenter, valueText());
  paintGlyph(p, Glyph::chevronDown, QRectF(w / 2 - 10, kArrowHeight + kValueHeight + 4, 20, 20),
             colors::secondaryText);
}

}  // namespace vp
