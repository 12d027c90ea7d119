#pragma once
// Tap surfaces: `AppInkWell` (rounded hover/press highlight, hand cursor, can take focus
// but never takes it by itself) and `Clickable` (a bare tap wrapper).
#include <QWidget>

#include <functional>
#include <optional>

namespace vp {

// The kit's click cursor: the hand for an enabled control, the basic arrow otherwise.
Qt::CursorShape handClickableCursor(bool enabled);

class AppInkWell : public QWidget {
  Q_OBJECT
 public:
  explicit AppInkWell(QWidget* child, std::function<void()> onTap = {}, double borderRadius = 6, QWidget* parent = nullptr);
  void setOnTap(std::function<void()> onTap);
  void setHoverColor(std::optional<QColor> color) { _hoverColor = color; update(); }
  bool hovered() const { return _hovered; }

 protected:
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void paintEvent(QPaintEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;

 private:
  std::function<void()> _onTap;
  double _radius;
  std::optional<QColor> _hoverColor;
  bool _hovered = false, _pressed = false;
};

// A painted surface that knows whether it is hovered and runs `onTap` on a left click
// released over it; subclasses paint by `_hovered`.
class HoverTapSurface : public QWidget {
  Q_OBJECT
 public:
  explicit HoverTapSurface(std::function<void()> onTap = {}, QWidget* parent = nullptr);
  bool hovered() const { return _hovered; }

 protected:
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  // Tab reaches it; Space and Return tap it; a ring shows keyboard focus.
  bool event(QEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

  std::function<void()> _onTap;
  bool _hovered = false;
};

class Clickable : public QWidget {
  Q_OBJECT
 public:
  explicit Clickable(QWidget* child, std::function<void()> onTap = {}, QWidget* parent = nullptr);
  void setOnTap(std::function<void()> onTap);

 protected:
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  // With a tap, Tab reaches it and Space and Return tap it; a ring shows keyboard focus.
  bool event(QEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  std::function<void()> _onTap;
  bool _pressed = false;
};

}  // namespace vp
