#pragma once
#include <functional>

#include "presentation/widgets/kit_control.h"
#include "presentation/widgets/metrics/metric_types.h"

namespace vp {

// The "R" / "$" switch. It shows the mode it is given and reports taps (also on the
// selected segment); the owner writes the mode to its state and calls setMode.
class MetricModeToggle : public QWidget {
  Q_OBJECT
 public:
  MetricModeToggle(MetricMode mode, std::function<void(MetricMode)> onSelect, QWidget* parent = nullptr);
  void setMode(MetricMode mode);
  MetricMode mode() const { return _mode; }
  QWidget* segment(MetricMode mode) const;

 private:
  MetricMode _mode;
  std::function<void(MetricMode)> _onSelect;
  class MetricModeSegment* _r;
  class MetricModeSegment* _pnl;
};

// One segment: green tint when selected, #1A1D22 while hovered.
class MetricModeSegment : public KitControl {
  Q_OBJECT
 public:
  MetricModeSegment(const QString& label, bool selected, std::function<void()> onTap, QWidget* parent = nullptr);
  void setSelected(bool selected) { _selected = selected; update(); }
  bool selected() const { return _selected; }
  QColor fillColor() const;
  QSize sizeHint() const override { return {28, 22}; }
  KitRole accessibleRole() const override { return KitRole::radioButton; }
  QString accessibleLabel() const override { return _label; }
  std::optional<bool> accessibleChecked() const override { return _selected; }

 protected:
  bool arrowKeysSelect() const override { return true; }
  void tapped() override { if (_onTap) _onTap(); }
  int hoverAnimationMs() const override { return 150; }
  void paintEvent(QPaintEvent*) override;

 private:
  QString _label;
  bool _selected;
  std::function<void()> _onTap;
};

}  // namespace vp
