#pragma once
// Base of the kit's controls: one hover flag of its own, a tap (press and release inside the
// box, or Space / Return while it holds keyboard focus), the hand cursor while interactive,
// the basic arrow otherwise. Tab reaches an interactive control (a click leaves focus where
// it was, as on the desktop's own buttons); a ring in the app's green shows keyboard focus.
#include <QWidget>

#include <functional>
#include <optional>

#include "presentation/widgets/kit_accessible.h"

namespace vp {

// Whether the last key or button press came from the keyboard: a menu or list opened by
// keys takes the keyboard with it, one opened by a click leaves it where it was.
bool keyboardDriven();

// The keyboard focus ring: 2 px of the app's green inside `box`.
void paintFocusRing(class QPainter& painter, const QRectF& box, double radius);

class KitControl : public QWidget {
  Q_OBJECT
 public:
  explicit KitControl(QWidget* parent = nullptr);

  bool hovered() const { return _hovered; }
  // Whether taps and hover count: the control's own rule and the widget's enabled state.
  bool interactive() const { return isEnabled() && acceptsPointer(); }
  // Taps the control as a click would (keyboard and assistive technology); nothing while
  // it is not interactive.
  void activate();
  // A control that must never hold focus (it would take it from an open editor) says so.
  void setKeyboardFocusable(bool focusable);

  // What a screen reader hears: the role, the control's own label and its checked state.
  virtual KitRole accessibleRole() const { return KitRole::button; }
  virtual QString accessibleLabel() const { return {}; }
  virtual std::optional<bool> accessibleChecked() const { return std::nullopt; }
  // A fold's header says whether its section is open; none for other controls.
  virtual std::optional<bool> accessibleExpanded() const { return std::nullopt; }

 protected:
  virtual bool acceptsPointer() const { return true; }
  virtual void tapped() {}
  // Call after anything that changes acceptsPointer().
  void refreshInteractivity();
  // Hover fades over this many milliseconds (0: at once); paint with hoverProgress().
  virtual int hoverAnimationMs() const { return 0; }
  double hoverProgress() const { return _progress; }
  static QColor mix(const QColor& from, const QColor& to, double t);
  // Segments and tabs: the arrow keys move to the neighbouring control of the same kind
  // and choose it, as radio buttons and tab bars do.
  virtual bool arrowKeysSelect() const { return false; }
  // The focus ring's corner radius, inset 1 px in the control's box.
  virtual double focusRingRadius() const { return 6; }
  bool focusRingShown() const { return hasFocus() && _keyboardFocus; }

  bool event(QEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void keyReleaseEvent(QKeyEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;

  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  void animateHover();
  bool _hovered = false;
  bool _pressed = false;
  bool _spaceDown = false;
  bool _focusable = true;
  bool _keyboardFocus = false;
  double _progress = 0;
  class QVariantAnimation* _anim = nullptr;
};

}  // namespace vp
