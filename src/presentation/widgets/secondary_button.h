/*
 * Declares a button that holds a label and a tap handler; the handler's presence decides whether
 * it can be used.
 */
#pragma once
#include <functional>

#include "presentation/widgets/kit_control.h"

namespace vp {

// A text-only button: no fill, no border; "Cancel" and "Close" in dialogs.
class SecondaryButton : public KitControl {
  Q_OBJECT
 public:
  explicit SecondaryButton(const QString& label = {}, std::function<void()> onPressed = {}, QWidget* parent = nullptr);
  void setLabel(const QString& label);
  void setOnPressed(std::function<void()> onPressed);
  QColor labelColor() const;
  QFont labelFont() const;
  QSize sizeHint() const override;
  QString accessibleLabel() const override { return _label; }

 protected:
  // An empty handler disables the button, which is why setOnPressed must refresh the
  // interactivity.
  bool acceptsPointer() const override { return bool(_onPressed); }
  void tapped() override { if (_onPressed) _onPressed(); }
  int hoverAnimationMs() const override { return 100; }
  void paintEvent(QPaintEvent*) override;

 private:
  QString _label;
  // May be empty; tapped() checks before calling.
  std::function<void()> _onPressed;
};

}  // namespace vp
