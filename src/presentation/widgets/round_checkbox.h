#pragma once
#include <functional>

#include "presentation/widgets/kit_control.h"

namespace vp {

// A round check box: a ring, and a centred dot of half the diameter when checked.
// It never changes itself: a tap reports the opposite value to its owner.
class RoundCheckbox : public KitControl {
  Q_OBJECT
 public:
  RoundCheckbox(bool value, std::function<void(bool)> onChanged, int size = 16, QWidget* parent = nullptr);
  void setValue(bool value) { _value = value; update(); }
  void setOnChanged(std::function<void(bool)> onChanged) { _onChanged = std::move(onChanged); refreshInteractivity(); }
  bool value() const { return _value; }
  QColor ringColor() const;
  QColor dotColor() const;  // transparent when unchecked
  double dotDiameter() const { return _size / 2.0; }
  KitRole accessibleRole() const override { return KitRole::checkBox; }
  std::optional<bool> accessibleChecked() const override { return _value; }

 protected:
  bool acceptsPointer() const override { return bool(_onChanged); }
  void tapped() override { if (_onChanged) _onChanged(!_value); }
  void paintEvent(QPaintEvent*) override;
  double focusRingRadius() const override { return height() / 2.0; }
  // The ring alone would lie on the box's own ring: a green halo fills it while focused.
  bool event(QEvent* e) override;

 private:
  bool _value;
  std::function<void(bool)> _onChanged;
  int _size;
};

}  // namespace vp
