#pragma once
// The wait for work a benchmark's screens or holders hand to the event loop or to workers.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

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

}  // namespace vp::bench
