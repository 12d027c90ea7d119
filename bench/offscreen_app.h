#pragma once
// The one QApplication of a widget benchmark, on the offscreen platform, made on first use.
#include <QApplication>

#include "event_loop_wait.h"
#include "presentation/theme/app_theme.h"

namespace vp::bench {

inline QApplication& offscreenApp(const char* name, bool darkTheme = true) {
  static int argc = 1;
  static char* argv[] = {const_cast<char*>(name), nullptr};
  static QApplication* app = [darkTheme] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    auto* created = new QApplication(argc, argv);
    if (darkTheme) AppTheme::installDark(*created);
    return created;
  }();
  return *app;
}

}  // namespace vp::bench
