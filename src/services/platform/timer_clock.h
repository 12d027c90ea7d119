#pragma once
// One-shot timers and a monotonic "now" behind one interface, so that debounces, throttles,
// heartbeats and back-offs can be stepped by a test instead of waited for.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

class QObject;

namespace vp {

class TimerClock {
 public:
  using TimerId = int;
  virtual ~TimerClock() = default;
  // Milliseconds on a clock that never goes back; only differences mean anything.
  virtual int64_t nowMs() const = 0;
  // Runs `fire` once after `delayMs` on the owning thread's event loop; 0 is never a valid id.
  virtual TimerId startTimer(int64_t delayMs, std::function<void()> fire) = 0;
  // A cancelled or already fired id is ignored.
  virtual void cancelTimer(TimerId id) = 0;
};

// Over QTimer on the event loop of the thread that made it; timers die with the clock.
class QtTimerClock final : public TimerClock {
 public:
  QtTimerClock();
  ~QtTimerClock() override;
  int64_t nowMs() const override;
  TimerId startTimer(int64_t delayMs, std::function<void()> fire) override;
  void cancelTimer(TimerId id) override;

 private:
  std::unique_ptr<QObject> _owner;  // parent of every pending QTimer
  std::map<TimerId, QObject*> _timers;
  TimerId _next = 1;
};

// Time moves only through advance(): for tests and benchmarks.
class ManualTimerClock final : public TimerClock {
 public:
  int64_t nowMs() const override { return _now; }
  TimerId startTimer(int64_t delayMs, std::function<void()> fire) override;
  void cancelTimer(TimerId id) override { _timers.erase(id); }
  // Moves time on by `ms`, firing every timer that falls due, earliest first, each at its
  // own moment (a timer started by a firing one fires too when it falls inside the step).
  void advance(int64_t ms);
  size_t pendingTimers() const { return _timers.size(); }

 private:
  struct Pending {
    int64_t due = 0;
    std::function<void()> fire;
  };
  int64_t _now = 0;
  std::map<TimerId, Pending> _timers;
  TimerId _next = 1;
};

}  // namespace vp
