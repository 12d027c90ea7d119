#pragma once
// The screen of each route. Screens whose features have not landed show a titled empty page.
#include <QWidget>

#include <string>

namespace vp::app {

QWidget* buildRouteScreen(const std::string& location, QWidget* parent);

}  // namespace vp::app
