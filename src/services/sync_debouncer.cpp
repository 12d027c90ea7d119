/*
 * Restarts one timer on each trigger and, when it fires, starts the job unless a run is still
 * going; the job's `finished` callback clears the busy mark for the next run.
 */
#include "services/sync_debouncer.h"

#include "services/platform/timer_clock.h"

namespace vp {

SyncDebouncer::SyncDebouncer(std::shared_ptr<TimerClock> clock, int64_t delayMs, Job job)
    : _clock(std::move(clock)), _delayMs(delayMs), _job(std::move(job)) {}

SyncDebouncer::~SyncDebouncer() {
  *_alive = false;
  cancel();
}

void SyncDebouncer::cancel() {
  if (_timer != 0 && _clock) _clock->cancelTimer(_timer);
  _timer = 0;
}

void SyncDebouncer::trigger() { triggerAfter(_delayMs); }

void SyncDebouncer::triggerAfter(int64_t delayMs) {
  if (!_clock) return;
  cancel();
  _timer = _clock->startTimer(delayMs, [this] {
    // Cleared before the job runs, so a trigger from inside the job does not cancel a timer that
    // has already fired.
    _timer = 0;
    _fire();
  });
}

void SyncDebouncer::_fire() {
  if (_busy || !_job) return;
  _busy = true;
  ++_runs;
  std::weak_ptr<bool> alive = _alive;
  // Holds the flag weakly, so a job that ends after the debouncer is gone touches no member.
  auto finished = [this, alive] {
    const auto token = alive.lock();
    if (!token || !*token) return;
    _busy = false;
  };
  try {
    _job(finished);
  } catch (...) {
    // The job reports its own errors; the mark must not stay set.
    _busy = false;
  }
}

}  // namespace vp
