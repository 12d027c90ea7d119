#pragma once
// One-shot timers of the live session behind an interface, so that tests step them.
#include <cstdint>
#include <functional>
#include <memory>

namespace vp::live {

class LiveTimers {
 public:
  using Id = int64_t;
  virtual ~LiveTimers() = default;
  // Calls `fire` once after `delayMs` on the owner's thread.
  virtual Id start(int delayMs, std::function<void()> fire) = 0;
  // A cancelled or fired id is ignored.
  virtual void cancel(Id id) = 0;
};

// Qt single-shot timers on the calling thread's event loop.
std::shared_ptr<LiveTimers> makeQtLiveTimers();

}  // namespace vp::live
