#include "data/database/helpers/parked_threads.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace vp::db {

namespace {

// Enough for two reads' helpers at once; more jobs wait for one of these.
constexpr size_t kMostParkedThreads = 8;

class ParkedThreads {
 public:
  bool run(std::function<void()> job) {
    std::unique_lock hold(_mutex);
    if (_idle <= _jobs.size() && _threads < kMostParkedThreads) {
      try {
        std::thread([this] { _loop(); }).detach();
        ++_threads;
        ++_idle;  // counted from its start, so that the next job does not start another
      } catch (const std::system_error&) {
        if (_threads == 0) return false;  // nothing will ever take it
      }
    }
    _jobs.push_back(std::move(job));
    hold.unlock();
    _ready.notify_one();
    return true;
  }

 private:
  void _loop() {
    std::unique_lock hold(_mutex);
    for (;;) {
      _ready.wait(hold, [this] { return !_jobs.empty(); });
      --_idle;
      std::function<void()> job = std::move(_jobs.front());
      _jobs.pop_front();
      hold.unlock();
      try {
        job();
      } catch (...) {
        // Jobs catch and hand on their own failures; nothing is left to tell here.
      }
      job = nullptr;  // what it holds goes before the thread waits again
      hold.lock();
      ++_idle;
    }
  }

  std::mutex _mutex;
  std::condition_variable _ready;
  std::deque<std::function<void()>> _jobs;
  size_t _threads = 0;
  size_t _idle = 0;
};

// Never destroyed: the threads wait on it until the process ends.
ParkedThreads& parkedThreads() {
  static ParkedThreads* threads = new ParkedThreads();
  return *threads;
}

}  // namespace

bool runOnParkedThread(std::function<void()> job) { return parkedThreads().run(std::move(job)); }

}  // namespace vp::db
