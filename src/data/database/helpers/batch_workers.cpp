#include "data/database/helpers/batch_workers.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace vp::db {

namespace {
// Workers beside the producer. More slow the producer (the machine's cores share their
// caches and, often, their execution units) more than they add: three read rows faster
// than one thread copies them.
constexpr size_t kMaxWorkers = 3;
}

BatchWorkers::~BatchWorkers() { _stop(); }

void BatchWorkers::post(void* batch) {
  bool start = false;
  {
    std::lock_guard lock(_mutex);
    if (_error) return;  // finish() reports it
    _queue.push_back(batch);
    start = ++_posted == _startAfter;
  }
  if (start) _start();
  _ready.notify_one();
}

void BatchWorkers::_start() {
  // Asked once: the answer reads a file each time.
  static const size_t cores = std::max<size_t>(1, std::thread::hardware_concurrency());
  // The producer keeps one core until it calls finish().
  const size_t workers = std::min(kMaxWorkers, cores - 1);
  try {
    for (size_t i = 0; i < workers; ++i) _threads.emplace_back([this] { _work(); });
  } catch (const std::system_error&) {
    // No more threads to be had: those started and the caller's finish() share the rest.
  }
}

void BatchWorkers::_work() {
  for (;;) {
    void* batch = nullptr;
    {
      std::unique_lock lock(_mutex);
      _ready.wait(lock, [this] { return !_queue.empty() || _closed; });
      if (_queue.empty()) return;
      batch = _queue.front();
      _queue.pop_front();
    }
    try {
      _body(batch);
    } catch (...) {
      std::lock_guard lock(_mutex);
      if (!_error) _error = std::current_exception();
      _queue.clear();
    }
  }
}

void BatchWorkers::finish() {
  {
    std::lock_guard lock(_mutex);
    _closed = true;
  }
  _ready.notify_all();
  _work();
  for (auto& t : _threads) t.join();
  _threads.clear();
  if (_error) std::rethrow_exception(std::exchange(_error, nullptr));
}

void BatchWorkers::_stop() {
  {
    std::lock_guard lock(_mutex);
    _queue.clear();
    _closed = true;
  }
  _ready.notify_all();
  for (auto& t : _threads) t.join();
  _threads.clear();
}

}  // namespace vp::db
