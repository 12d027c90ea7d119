#include "services/platform/timer_clock.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace vp {

namespace {
int64_t timerClockMonotonicMs() {
  static QElapsedTimer started = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return started.elapsed();
}
}  // namespace

QtTimerClock::QtTimerClock() : _owner(std::make_unique<QObject>()) {}

QtTimerClock::~QtTimerClock() = default;

int64_t QtTimerClock::nowMs() const { return timerClockMonotonicMs(); }

TimerClock::TimerId QtTimerClock::startTimer(int64_t delayMs, std::function<void()> fire) {
  const TimerId id = _next++;
  auto* timer = new QTimer(_owner.get());
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, fire = std::move(fire)] {
    _timers.erase(id);
    timer->deleteLater();
    fire();
  });
  _timers.emplace(id, timer);
  timer->start(static_cast<int>(std::clamp<int64_t>(delayMs, 0, std::numeric_limits<int>::max())));
  return id;
}

void QtTimerClock::cancelTimer(TimerId id) {
  const auto found = _timers.find(id);
  if (found == _timers.end()) return;
  QObject* timer = found->second;
  _timers.erase(found);
  static_cast<QTimer*>(timer)->stop();
  timer->deleteLater();
}

TimerClock::TimerId ManualTimerClock::startTimer(int64_t delayMs, std::function<void()> fire) {
  const TimerId id = _next++;
  _timers.emplace(id, Pending{_now + std::max<int64_t>(delayMs, 0), std::move(fire)});
  return id;
}

void ManualTimerClock::advance(int64_t ms) {
  const int64_t end = _now + std::max<int64_t>(ms, 0);
  for (;;) {
    auto next = _timers.end();
    for (auto it = _timers.begin(); it != _timers.end(); ++it) {
      if (it->second.due <= end && (next == _timers.end() || it->second.due < next->second.due)) next = it;
    }
    if (next == _timers.end()) break;
    _now = std::max(_now, next->second.due);
    std::function<void()> fire = std::move(next->second.fire);
    _timers.erase(next);
    fire();
  }
  _now = end;
}

}  // namespace vp
