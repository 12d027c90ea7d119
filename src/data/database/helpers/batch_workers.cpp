#include "data/database/helpers/batch_workers.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "data/database/helpers/parked_threads.h"
#include "domain/utils/trade_cells.h"

namespace vp::db {

namespace {
// Workers beside the producer. More slow the producer (the machine's cores share their
// caches and, often, their execution units) more than they add: three read rows faster
// than one thread copies them.
constexpr size_t kMaxBatchWorkers = 3;
}  // namespace

struct BatchWorkers::Shared {
  explicit Shared(std::function<void(void*)> b) : body(std::move(b)) {}
  std::function<void(void*)> body;
  std::mutex mutex;
  std::condition_variable ready;
  std::condition_variable helpersDone;
  std::deque<void*> queue;
  bool closed = false;
  std::exception_ptr error;
  size_t helping = 0;  // helpers inside work()

  // Runs batches until the queue is closed and empty.
  void work() {
    for (;;) {
      void* batch = nullptr;
      {
        std::unique_lock lock(mutex);
        ready.wait(lock, [this] { return !queue.empty() || closed; });
        if (queue.empty()) return;
        batch = queue.front();
        queue.pop_front();
      }
      try {
        body(batch);
      } catch (...) {
        std::lock_guard lock(mutex);
        if (!error) error = std::current_exception();
        queue.clear();
      }
    }
  }

  // A helper's turn: nothing once the work is over (it may start long after).
  void help() {
    {
      std::lock_guard lock(mutex);
      if (closed && queue.empty()) return;
      ++helping;
    }
    work();
    // Done with the read: what this thread kept of the cells it read goes (the read's list
    // may be let go long before the thread reads again).
    forgetRecentCellTexts();
    std::lock_guard lock(mutex);
    if (--helping == 0) helpersDone.notify_all();
  }

  // Closes the queue (emptied first when `drop`) and waits for the helpers inside.
  void close(bool drop) {
    std::unique_lock lock(mutex);
    if (drop) queue.clear();
    closed = true;
    ready.notify_all();
    if (!drop) {
      lock.unlock();
      work();
      lock.lock();
    }
    helpersDone.wait(lock, [this] { return helping == 0; });
  }
};

BatchWorkers::BatchWorkers(std::function<void(void* batch)> body, size_t startAfter)
    : _shared(std::make_shared<Shared>(std::move(body))), _startAfter(std::max<size_t>(1, startAfter)) {}

BatchWorkers::~BatchWorkers() { _stop(); }

void BatchWorkers::post(void* batch) {
  bool start = false;
  {
    std::lock_guard lock(_shared->mutex);
    if (_shared->error) return;  // finish() reports it
    _shared->queue.push_back(batch);
    start = ++_posted == _startAfter;
  }
  if (start) _start();
  _shared->ready.notify_one();
}

void BatchWorkers::_start() {
  // Asked once: the answer reads a file each time.
  static const size_t cores = std::max<size_t>(1, std::thread::hardware_concurrency());
  // The producer keeps one core until it calls finish().
  const size_t workers = std::min(kMaxBatchWorkers, cores - 1);
  for (size_t i = 0; i < workers; ++i) {
    // No thread to be had: those asked for and the caller's finish() share the rest.
    if (!runOnParkedThread([shared = _shared] { shared->help(); })) break;
  }
}

void BatchWorkers::finish() {
  _shared->close(/*drop=*/false);
  // A bulk read (helpers were asked for) lets go as the helpers do; a small one keeps the
  // few texts it read for the next.
  if (_posted >= _startAfter) forgetRecentCellTexts();
  std::lock_guard lock(_shared->mutex);
  if (_shared->error) std::rethrow_exception(std::exchange(_shared->error, nullptr));
}

void BatchWorkers::_stop() { _shared->close(/*drop=*/true); }

}  // namespace vp::db
