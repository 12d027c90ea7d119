#pragma once
// A two-digit vertical spinner for one field of a time of day. It holds no value of its
// own: each step hands the wrapped neighbour to `onChanged`, and the owner passes the new
// value back with setValue (a wheel whose owner does not keeps showing the old value).
#include <QWidget>
#include <functional>

class QTimer;

namespace vp {

class DigitWheel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRepeatMs = 120;
  static constexpr double kDragStep = 12.0;
  static constexpr int kArrowHeight = 28;
  static constexpr int kValueHeight = 36;

  DigitWheel(int value, int minValue, int maxValue, std::function<void(int)> onChanged, int width = 52,
             QWidget* parent = nullptr);
  ~DigitWheel() override;

  void setValue(int value);
  int value() const { return _value; }
  QString valueText() const;
  double accumulatedDrag() const { return _drag; }
  bool isRepeating() const;

  // One vertical drag update (logical pixels, positive downwards) and the drag's end.
  void dragUpdate(double dy);
  void dragEnd();

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;

 private:
  enum class Area { up, value, down };
  Area areaAt(double y) const;
  void increment();
  void decrement();
  void startRepeat(void (DigitWheel::*step)());
  void stopRepeat();

  int _value, _min, _max;
  std::function<void(int)> _onChanged;
  int _width;
  double _drag = 0.0;
  QTimer* _repeat = nullptr;
  void (DigitWheel::*_repeatStep)() = nullptr;
  bool _pressed = false, _dragging = false;
  Area _pressArea = Area::value;
  double _pressY = 0, _lastY = 0;
};

}  // namespace vp
