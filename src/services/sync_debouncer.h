#pragma once
// One pending timer and one busy mark: the push after the last enqueue and the pull after
// the last announced change. Each trigger restarts the timer; when it fires and no run is
// going, the job runs; a timer that fires while a run goes does nothing and is not made up
// (what changed meanwhile goes with a later round of the running job or the next trigger).
// Lives on the thread of its clock.
#include <cstdint>
#include <functional>
#include <memory>

namespace vp {

class TimerClock;

class SyncDebouncer {
 public:
  // The job calls `finished` once, on the clock's thread, when its run is over.
  using Job = std::function<void(std::function<void()> finished)>;

  SyncDebouncer(std::shared_ptr<TimerClock> clock, int64_t delayMs, Job job);
  // Cancels the timer; a run under way completes, its end is ignored.
  ~SyncDebouncer();
  SyncDebouncer(const SyncDebouncer&) = delete;
  SyncDebouncer& operator=(const SyncDebouncer&) = delete;

  void trigger();
  // The same after `delayMs` in place of the usual delay: a retry when a wait is over.
  void triggerAfter(int64_t delayMs);
  void cancel();
  bool busy() const { return _busy; }
  bool timerPending() const { return _timer != 0; }
  int64_t delayMs() const { return _delayMs; }
  // Runs started so far.
  int runs() const { return _runs; }

 private:
  void _fire();

  std::shared_ptr<TimerClock> _clock;
  int64_t _delayMs;
  Job _job;
  int _timer = 0;
  bool _busy = false;
  int _runs = 0;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace vp
