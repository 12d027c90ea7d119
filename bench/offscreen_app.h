#pragma once
// The one QApplication of a widget benchmark, made on first use: on the offscreen platform,
// or on the one VP_BENCH_PLATFORM names (xcb under an X server, for a trial in a real window).
// VP_BENCH_WINDOW=<width>x<height> sizes the journal benchmarks' windows instead of their own.
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QSize>
#include <QString>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "event_loop_wait.h"
#include "presentation/theme/app_theme.h"

namespace vp::bench {

// The platform plugin the benchmarks' application runs on.
inline QByteArray benchPlatform() {
  const QByteArray named = qgetenv("VP_BENCH_PLATFORM");
  return named.isEmpty() ? QByteArray("offscreen") : named;
}

// Sets the platform for the QApplication about to be made.
inline void useBenchPlatform() { qputenv("QT_QPA_PLATFORM", benchPlatform()); }

// The window size VP_BENCH_WINDOW gives ("1920x1080"), or the case's own. A value that is
// not a size stops the run: a trial measured at the wrong size would read as a real one.
inline QSize benchWindowSize(int width, int height) {
  const char* named = std::getenv("VP_BENCH_WINDOW");
  if (!named || !*named) return {width, height};
  int w = 0, h = 0;
  char rest = 0;
  if (std::sscanf(named, "%dx%d%c", &w, &h, &rest) != 2 || w < 100 || h < 100) {
    std::fprintf(stderr, "VP_BENCH_WINDOW=%s is not a size such as 1920x1080\n", named);
    std::exit(2);
  }
  return {w, h};
}

// Shows the window and turns the event loop until the platform has mapped and exposed it
// (on an X server: the window is on the screen, and paints reach it). False after 10 s.
inline bool showExposed(QWidget& window) {
  window.show();
  QElapsedTimer t;
  t.start();
  while (!(window.windowHandle() && window.windowHandle()->isExposed())) {
    if (t.elapsed() > 10000) {
      std::fprintf(stderr, "the window was never exposed on the %s platform\n", benchPlatform().constData());
      return false;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  QCoreApplication::processEvents();
  return true;
}

// The label a case's results carry: the platform and the window's size as shown.
inline std::string windowLabel(const QWidget& window) {
  return benchPlatform().toStdString() + " " + std::to_string(window.width()) + "x" + std::to_string(window.height());
}

// A PNG of the window as it is on the screen: on a real display, the screen's pixels of the
// mapped window (what the server shows, not a fresh render); on offscreen, Qt's render of it.
inline bool savePicture(QWidget& window, const QString& path) {
  QPixmap picture;
  if (benchPlatform() != "offscreen" && window.windowHandle())
    if (QScreen* screen = window.windowHandle()->screen())
      picture = screen->grabWindow(window.winId());
  if (picture.isNull()) picture = window.grab();
  return picture.save(path, "PNG");
}

inline QApplication& offscreenApp(const char* name, bool darkTheme = true) {
  static int argc = 1;
  static char* argv[] = {const_cast<char*>(name), nullptr};
  static QApplication* app = [darkTheme] {
    useBenchPlatform();
    auto* created = new QApplication(argc, argv);
    if (darkTheme) AppTheme::installDark(*created);
    return created;
  }();
  return *app;
}

}  // namespace vp::bench
