#pragma once
#include "presentation/widgets/app_icon_button.h"

namespace vp {

// The details switch of the metric banners: a chevron that points where the panel goes.
class MetricExpandToggle : public AppIconButton {
  Q_OBJECT
 public:
  MetricExpandToggle(bool expanded, std::function<void()> onToggle, QWidget* parent = nullptr);
  void setExpanded(bool expanded);
};

}  // namespace vp
