#include "worker_pool.h"

#include <algorithm>
#include <chrono>

namespace vp::cloud {

namespace {
constexpr std::chrono::microseconds kIdleSpin{500};
// How long a caller's last end is remembered: a caller not served for this long counts as
// having paused this long.
constexpr std::chrono::seconds kServedMemory{1};
// The server's own jobs share this lane, which no limit applies to.
const std::string kServerLane;
}  // namespace

int WorkerPool::callerConcurrencyFor(int configured, int workerCount) {
  if (configured > 0) return configured;
  if (workerCount <= 1) return 1;
  return std::clamp(workerCount / 4, 3, workerCount - 1);
}

int WorkerPool::slowShareFor(int configured, int workerCount, int callerConcurrency) {
  if (configured > 0) return configured;
  if (workerCount <= 1) return 1;
  // One slow caller keeps what any caller may hold; all of them together get no more.
  return std::clamp(std::max(workerCount / 2, callerConcurrency), 1, workerCount - 1);
}

int WorkerPool::shortLaneFor(int configured, int workerCount) {
  if (configured >= 0) return configured;
  return workerCount >= 4 ? workerCount / 4 : 0;
}

WorkerPool::WorkerPool(int workerCount, const std::string& conninfo, Limits limits)
    : _limits(limits) {
  const int count = workerCount < 1 ? 1 : workerCount;
  _slowShare = slowShareFor(limits.slowShare, count, limits.callerConcurrency);
  _mainWorkers = count;
  const int all = count + shortLaneFor(limits.shortLaneWorkers, count);
  _running.resize(static_cast<size_t>(all));
  for (int i = 0; i < all; ++i) {
    _connections.push_back(std::make_unique<PgConnection>(conninfo, limits.statementTimeoutMs));
  }
  for (size_t i = 0; i < _connections.size(); ++i) {
    PgConnection* db = _connections[i].get();
    const bool shortLane = static_cast<int>(i) >= count;
    _threads.emplace_back([this, db, i, shortLane] { run(*db, i, shortLane); });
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
  (isSlow(caller, Clock::now()) ? _slowTurns : _turns).push_back({caller, _nextOrder++});
}

bool WorkerPool::isSlow(const std::string& caller, Clock::time_point now) const {
  if (caller == kServerLane || _slowUntil.empty()) return false;
  const auto found = _slowUntil.find(caller);
  return found != _slowUntil.end() && found->second > now;
}

bool WorkerPool::hasTurnToTake() const {
  return !_turns.empty() || (!_slowTurns.empty() && _slowRunning < _slowShare);
}

bool WorkerPool::takeTurn(std::string& caller, bool& slow) {
  const Clock::time_point now = Clock::now();
  noteOverdue(now);
  for (;;) {
    const bool slowOpen = !_slowTurns.empty() && _slowRunning < _slowShare;
    if (_turns.empty() && !slowOpen) return false;
    const bool fromSlow =
        slowOpen && (_turns.empty() || _slowTurns.front().order < _turns.front().order);
    std::deque<Turn>& turns = fromSlow ? _slowTurns : _turns;
    Turn turn = std::move(turns.front());
    turns.pop_front();
    if (!fromSlow && isSlow(turn.caller, now)) {
      // Became slow while it waited for its turn: it waits with the slow ones.
      _slowTurns.push_back(std::move(turn));
      continue;
    }
    caller = std::move(turn.caller);
    slow = fromSlow;
    return true;
  }
}

void WorkerPool::noteOverdue(Clock::time_point now) {
  if (_limits.slowAfterMs <= 0) return;
  const auto threshold = std::chrono::milliseconds(_limits.slowAfterMs);
  for (Running& job : _running) {
    if (!job.busy || job.overdue || job.caller == kServerLane || now - job.started < threshold) continue;
    job.overdue = true;
    _slowUntil[job.caller] = now + std::chrono::milliseconds(_limits.slowMemoryMs);
    if (!job.counted) {
      job.counted = true;
      ++_slowRunning;
    }
  }
}

const WorkerPool::Lane* WorkerPool::shortLaneOf(const std::string& caller, Clock::time_point now) const {
  if (caller == kServerLane || isSlow(caller, now)) return nullptr;
  const auto lane = _lanes.find(caller);
  if (lane == _lanes.end() || lane->second.running != 0) return nullptr;
  return &lane->second;
}

bool WorkerPool::hasShortTurn() const {
  if (_mainBusy < _mainWorkers) return false;
  const Clock::time_point now = Clock::now();
  for (const Turn& turn : _turns) {
    if (shortLaneOf(turn.caller, now)) return true;
  }
  return false;
}

bool WorkerPool::takeShortTurn(std::string& caller) {
  if (_mainBusy < _mainWorkers) return false;
  const Clock::time_point now = Clock::now();
  noteOverdue(now);
  // The caller that had paused longest goes first, however long the others have waited: a
  // person's app asking once, not a client reading back to back (oldest first among equals).
  auto pick = _turns.end();
  Clock::duration longest{};
  for (auto turn = _turns.begin(); turn != _turns.end(); ++turn) {
    const Lane* lane = shortLaneOf(turn->caller, now);
    if (!lane || (pick != _turns.end() && lane->pause <= longest)) continue;
    pick = turn;
    longest = lane->pause;
  }
  if (pick == _turns.end()) return false;
  caller = std::move(pick->caller);
  _turns.erase(pick);
  return true;
}

void WorkerPool::noteRun(const std::string& caller, Clock::duration ran, Clock::time_point now) {
  if (caller == kServerLane) return;
  if (_limits.shortLaneWorkers != 0) _lastEnded[caller] = now;
  if (_limits.slowAfterMs > 0 && ran >= std::chrono::milliseconds(_limits.slowAfterMs)) {
    _slowUntil[caller] = now + std::chrono::milliseconds(_limits.slowMemoryMs);
  }
  // Sign-ups are free: callers that stopped being slow, or were served long ago, are
  // forgotten, once a second at most.
  if (now >= _nextForget) {
    _nextForget = now + std::chrono::seconds(1);
    std::erase_if(_slowUntil, [now](const auto& entry) { return entry.second <= now; });
    std::erase_if(_lastEnded, [now](const auto& entry) { return now - entry.second >= kServedMemory; });
  }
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
    if (lane.running == 0 && lane.waiting.empty()) {
      const auto ended = _lastEnded.find(caller);
      lane.pause = ended == _lastEnded.end() ? kServedMemory : Clock::now() - ended->second;
    }
    lane.waiting.push_back(std::move(job));
    offerTurn(caller, lane);
    if (_mainBusy >= _mainWorkers) _shortWake.notify_one();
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
    _slowTurns.clear();
  }
  _wake.notify_all();
  _shortWake.notify_all();
  for (auto& thread : _threads) {
    if (thread.joinable()) thread.join();
  }
  _threads.clear();
}

void WorkerPool::run(PgConnection& db, size_t slot, bool shortLane) {
  for (;;) {
    Job job;
    std::string caller;
    bool slow = false;
    // Waking a sleeping thread costs more than a one-row request on a virtual machine, and a
    // client's next request usually follows within a few hundred microseconds: look for it
    // a moment (yielding the core) before going to sleep.
    const auto until = std::chrono::steady_clock::now() + kIdleSpin;
    while (!shortLane && std::chrono::steady_clock::now() < until) {
      {
        std::lock_guard lock(_mutex);
        if (_stopping || hasTurnToTake()) break;
      }
      std::this_thread::yield();
    }
    {
      std::unique_lock lock(_mutex);
      if (shortLane) {
        _shortWake.wait(lock, [this] { return _stopping || hasShortTurn(); });
        if (_stopping) break;
        if (!takeShortTurn(caller)) continue;
      } else {
        _wake.wait(lock, [this] { return _stopping || hasTurnToTake(); });
        if (_stopping) break;
        // A turn moved to the slow ones may leave none that may start now.
        if (!takeTurn(caller, slow)) continue;
        if (slow) ++_slowRunning;
        // Every other worker busy: the short lane may take what waits.
        if (++_mainBusy >= _mainWorkers && !_turns.empty()) _shortWake.notify_one();
      }
      Lane& lane = _lanes[caller];
      lane.inTurn = false;
      lane.pause = {};
      job = std::move(lane.waiting.front());
      lane.waiting.pop_front();
      ++lane.running;
      _running[slot] = {true, caller, Clock::now(), slow, false};
      // Its next job waits behind every other caller's.
      offerTurn(caller, lane);
    }
    const Clock::time_point started = Clock::now();
    job(db);
    job = nullptr;  // what the job held goes before the next one is taken
    const Clock::time_point ended = Clock::now();
    bool more = false;
    {
      std::lock_guard lock(_mutex);
      if (_stopping) break;
      slow = _running[slot].counted;
      _running[slot] = Running{};
      if (slow) --_slowRunning;
      if (!shortLane) --_mainBusy;
      noteRun(caller, ended - started, ended);
      const auto found = _lanes.find(caller);
      if (found != _lanes.end()) {
        Lane& lane = found->second;
        --lane.running;
        offerTurn(caller, lane);
        more = lane.inTurn;
        if (lane.running == 0 && lane.waiting.empty()) _lanes.erase(found);
      }
    }
    // Another worker may sleep while this lane's next job, or a slow caller's, could start.
    if (more || slow || shortLane) _wake.notify_one();
  }
  db.close();
}

}  // namespace vp::cloud
