#pragma once
// The stats share card of the dashboard. Until the card lands the dialog has nothing to
// show: opening it completes at once.
#include <functional>

#include "state/container/provider_container.h"

class QWidget;

namespace vp {

// `onClosed` runs once the dialog has closed.
void showShareStatsDialog(QWidget* context, state::ProviderContainer& container, std::function<void()> onClosed = {});

}  // namespace vp
