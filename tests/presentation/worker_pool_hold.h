#pragma once
// Holds every thread of the app's worker pool until released (or destroyed), so a test can
// look at what a screen shows while its work is still on the way.
#include <QTest>

#include <atomic>
#include <future>
#include <memory>

#include "services/platform/worker_pool.h"

namespace vp::test {

class WorkerPoolHold {
 public:
  WorkerPoolHold() {
    _opened = _gate.get_future().share();
    const int threads = vp::workerPool().maxThreadCount();
    for (int i = 0; i < threads; ++i)
      vp::workerPool().start([opened = _opened, holding = _holding] {
        ++*holding;
        opened.wait();
      });
    (void)QTest::qWaitFor([&] { return _holding->load() == threads; }, 5000);
  }
  ~WorkerPoolHold() { release(); }
  WorkerPoolHold(const WorkerPoolHold&) = delete;
  WorkerPoolHold& operator=(const WorkerPoolHold&) = delete;

  void release() {
    if (_released) return;
    _released = true;
    _gate.set_value();
  }

 private:
  std::promise<void> _gate;
  std::shared_future<void> _opened;
  std::shared_ptr<std::atomic<int>> _holding = std::make_shared<std::atomic<int>>(0);
  bool _released = false;
};

}  // namespace vp::test
