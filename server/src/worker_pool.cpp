#include "worker_pool.h"

#include <algorithm>
#include <chrono>

namespace vp::cloud {

namespace {
constexpr std::chrono::microseconds kIdleSpin{500};
// The server's own jobs share this lane, which no limit applies to.
const std::string kServerLane;
}  // namespace

int WorkerPool::callerConcurrencyFor(int configured, int workerCount) {
  if (configured > 0) return configured;
  if (workerCount <= 1) return 1;
  return std::clamp(workerCount / 4, 3, workerCount - 1);
}

WorkerPool::WorkerPool(int workerCount, const std::string& conninfo, Limits limits)
    : _limits(limits) {
  const int count = workerCount < 1 ? 1 : workerCount;
  for (int i = 0; i < count; ++i) {
    _connections.push_back(std::make_unique<PgConnection>(conninfo, limits.statementTimeoutMs));
  }
  for (auto& connection : _connections) {
    PgConnection* db = connection.get();
    _threads.emplace_back([this, db] { run(*db); });
  }
}

WorkerPool::~WorkerPool() { stop(); }

bool WorkerPool::mayStart(const std::string& caller, const Lane& lane) const {
  if (lane.waiting.empty()) return false;
  return caller == kServerLane || _limits.callerConcurrency <= 0 ||
         lane.running < _limits.callerConcurrency;
}

void WorkerPool::offerTurn(const std::string& caller, Lane& lane) {
  if (lane.inTurn || !mayStart(caller, lane)) return;
  lane.inTurn = true;
  _turns.push_back(caller);
}

void WorkerPool::post(Job job) { post(kServerLane, std::move(job)); }

bool WorkerPool::post(const std::string& caller, Job job) {
  {
    std::lock_guard lock(_mutex);
    if (_stopping) return true;  // dropped, as queued jobs are at a stop
    Lane& lane = _lanes[caller];
    if (caller != kServerLane && _limits.callerQueueLimit > 0 &&
        lane.waiting.size() >= static_cast<size_t>(_limits.callerQueueLimit)) {
      return false;
    }
    lane.waiting.push_back(std::move(job));
    offerTurn(caller, lane);
  }
  _wake.notify_one();
  return true;
}

void WorkerPool::stop() {
  {
    std::lock_guard lock(_mutex);
    _stopping = true;
    _lanes.clear();
    _turns.clear();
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
    std::string caller;
    // Waking a sleeping thread costs more than a one-row request on a virtual machine, and a
    // client's next request usually follows within a few hundred microseconds: look for it
    // a moment (yielding the core) before going to sleep.
    const auto until = std::chrono::steady_clock::now() + kIdleSpin;
    while (std::chrono::steady_clock::now() < until) {
      {
        std::lock_guard lock(_mutex);
        if (_stopping || !_turns.empty()) break;
      }
      std::this_thread::yield();
    }
    {
      std::unique_lock lock(_mutex);
      _wake.wait(lock, [this] { return _stopping || !_turns.empty(); });
      if (_stopping) break;
      caller = std::move(_turns.front());
      _turns.pop_front();
      Lane& lane = _lanes[caller];
      lane.inTurn = false;
      job = std::move(lane.waiting.front());
      lane.waiting.pop_front();
      ++lane.running;
      // Its next job waits behind every other caller's.
      offerTurn(caller, lane);
    }
    job(db);
    job = nullptr;  // what the job held goes before the next one is taken
    bool more = false;
    {
      std::lock_guard lock(_mutex);
      if (_stopping) break;
      const auto found = _lanes.find(caller);
      if (found != _lanes.end()) {
        Lane& lane = found->second;
        --lane.running;
        offerTurn(caller, lane);
        more = lane.inTurn;
        if (lane.running == 0 && lane.waiting.empty()) _lanes.erase(found);
      }
    }
    // Another worker may sleep while this lane's next job could start.
    if (more) _wake.notify_one();
  }
  db.close();
}

}  // namespace vp::cloud
