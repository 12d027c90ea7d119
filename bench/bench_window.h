#pragma once
// What the screen benchmarks share: the UI thread's own processor time, and a window already
// on screen to open a screen in, as a route opens in the app's window.
#include <QApplication>
#include <QSize>
#include <QWidget>

#include <time.h>

#include <map>
#include <utility>

namespace vp::bench {

// The calling thread's processor time in milliseconds.
inline double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// One shown window per size, made at the first call (never freed: it goes with the process).
inline QWidget& hostWindow(int width, int height) {
  static std::map<std::pair<int, int>, QWidget*> windows;
  QWidget*& window = windows[{width, height}];
  if (!window) {
    window = new QWidget;
    window->resize(width, height);
    window->show();
    QApplication::processEvents();
  }
  return *window;
}

}  // namespace vp::bench
