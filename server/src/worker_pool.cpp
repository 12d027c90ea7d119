#include "worker_pool.h"

#include <chrono>

namespace vp::cloud {

namespace {
constexpr std::chrono::microseconds kIdleSpin{500};
}  // namespace

WorkerPool::WorkerPool(int workerCount, const std::string& conninfo) {
  const int count = workerCount < 1 ? 1 : workerCount;
  for (int i = 0; i < count; ++i) {
    _connections.push_back(std::make_unique<PgConnection>(conninfo));
  }
  for (auto& connection : _connections) {
    PgConnection* db = connection.get();
    _threads.emplace_back([this, db] { run(*db); });
  }
}

WorkerPool::~WorkerPool() { stop(); }

void WorkerPool::post(Job job) {
  {
    std::lock_guard lock(_mutex);
    if (_stopping) return;
    _queue.push_back(std::move(job));
  }
  _wake.notify_one();
}

void WorkerPool::stop() {
  {
    std::lock_guard lock(_mutex);
    _stopping = true;
    _queue.clear();
  }
  _wake.notify_all();
  for (auto& thread : _threads) {
    if (thread.joinable()) thread.join();
  }
  _threads.clear();
}

void WorkerPool::run(PgConnection& db) {
  for (;;) {
    Job job;
    // Waking a sleeping thread costs more than a one-row request on a virtual machine, and a
    // client's next request usually follows within a few hundred microseconds: look for it
    // a moment (yielding the core) before going to sleep.
    const auto until = std::chrono::steady_clock::now() + kIdleSpin;
    while (std::chrono::steady_clock::now() < until) {
      {
        std::lock_guard lock(_mutex);
        if (_stopping || !_queue.empty()) break;
      }
      std::this_thread::yield();
    }
    {
      std::unique_lock lock(_mutex);
      _wake.wait(lock, [this] { return _stopping || !_queue.empty(); });
      if (_stopping) break;
      job = std::move(_queue.front());
      _queue.pop_front();
    }
    job(db);
  }
  db.close();
}

}  // namespace vp::cloud
