#pragma once
// The screen of each route. Screens whose features have not landed show a titled empty page.
#include <QWidget>

#include <string>

#include "app/router/branch_navigator.h"
#include "state/container/provider_container.h"

namespace vp::app {

// Screens that read state get it from `container` (not owned; outlives them). Without a
// container those screens show their titled empty page.
QWidget* buildRouteScreen(state::ProviderContainer* container, const std::string& location, QWidget* parent);
// The same without a container.
QWidget* buildRouteScreen(const std::string& location, QWidget* parent);
// The factory the shell builds its branches' screens with.
ScreenFactory routeScreenFactory(state::ProviderContainer& container);

}  // namespace vp::app
