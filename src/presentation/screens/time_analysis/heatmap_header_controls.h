#pragma once
// The controls at the right of the heatmap's title: the "Show values" pill and the bucket
// picker bound to the heatmap's own bucket size.
#include <QWidget>

#include <functional>

#include "presentation/widgets/kit_control.h"
#include "state/container/provider_container.h"

namespace vp {

class HourlyBucketPicker;

class ShowValuesToggle : public KitControl {
  Q_OBJECT
 public:
  ShowValuesToggle(bool isOn, std::function<void()> onTap, QWidget* parent = nullptr);
  bool isOn() const { return _isOn; }
  void setOn(bool on);
  QColor background() const;
  QSize sizeHint() const override;
  KitRole accessibleRole() const override { return KitRole::checkBox; }
  QString accessibleLabel() const override { return QStringLiteral("Show values"); }
  std::optional<bool> accessibleChecked() const override { return _isOn; }

 protected:
  void tapped() override {
    if (_onTap) _onTap();
  }
  int hoverAnimationMs() const override { return 150; }
  void paintEvent(QPaintEvent*) override;

 private:
  bool _isOn;
  std::function<void()> _onTap;
};

class HeatmapHeaderControls : public QWidget {
  Q_OBJECT
 public:
  // `container` is not owned and outlives the controls.
  explicit HeatmapHeaderControls(state::ProviderContainer& container, QWidget* parent = nullptr);
  ShowValuesToggle* toggle() const { return _toggle; }
  HourlyBucketPicker* picker() const { return _picker; }

 private:
  state::ProviderContainer& _container;
  state::Subscription _subscription;
  ShowValuesToggle* _toggle;
  HourlyBucketPicker* _picker;
};

}  // namespace vp
