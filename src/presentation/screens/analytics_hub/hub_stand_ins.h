#pragma once
// Titled empty bodies for the time-analysis tab until its real views are in.
#include <QWidget>

#include "state/container/provider_container.h"

namespace vp {

class HubTimeAnalysisStandIn : public QWidget {
  Q_OBJECT
 public:
  explicit HubTimeAnalysisStandIn(state::ProviderContainer& container, QWidget* parent = nullptr);
};

class HubGuideStandIn : public QWidget {
  Q_OBJECT
 public:
  explicit HubGuideStandIn(state::ProviderContainer& container, QWidget* parent = nullptr);
};

}  // namespace vp
