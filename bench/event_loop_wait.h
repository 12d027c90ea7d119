#pragma once
// The wait for work a benchmark's screens or holders hand to the event loop or to workers.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include <functional>

namespace vp::bench {

// Turns the event loop until `done` or `ms` passed; answers done(). A sheet of more than
// a few thousand trades is read on a worker, so its rows come a few turns later.
inline bool waitUntil(const std::function<bool()>& done, int ms = 30000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  return true;
}

// Turns the event loop until `done` (or 60 s); `longestMs` takes the longest gap between two
// ticks of a 1 ms timer: the longest the UI thread was held.
inline bool turnUntil(const std::function<bool()>& done, double& longestMs) {
  QElapsedTimer sinceTick, total;
  QTimer ticker;
  ticker.setInterval(1);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    longestMs = std::max(longestMs, sinceTick.nsecsElapsed() / 1e6);
    sinceTick.restart();
  });
  sinceTick.start();
  total.start();
  ticker.start();
  while (!done() && total.elapsed() < 60000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!done()) QThread::msleep(1);
  }
  longestMs = std::max(longestMs, sinceTick.nsecsElapsed() / 1e6);
  return done();
}

}  // namespace vp::bench
