/*
 * Holds back pushes after failures by storing moments in time, not timers: a failure writes the
 * moment before which nothing should go, and readers compare it with nowMs(). One moment covers
 * the server, and a map holds one for each failed entry. Schedules are shared through a
 * process-wide map, so each one guards its state with its own mutex. The server clock offset at
 * the end is separate and uses atomics instead.
 */
#include "services/sync_service_retry.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>
#include <random>

namespace vp {

namespace {

std::atomic<int64_t> testOffsetMs{0};

std::mutex& schedulesMutex() {
  static std::mutex m;
  return m;
}

std::map<const void*, std::shared_ptr<SyncRetrySchedule>>& schedules() {
  static std::map<const void*, std::shared_ptr<SyncRetrySchedule>> byKey;
  return byKey;
}

}  // namespace

// The map keeps its own reference, so a schedule outlives the services that use it, and the same
// key finds the same waits again.
std::shared_ptr<SyncRetrySchedule> SyncRetrySchedule::forKey(const void* key) {
  std::lock_guard lock(schedulesMutex());
  auto& slot = schedules()[key];
  if (!slot) slot = std::make_shared<SyncRetrySchedule>();
  return slot;
}

// Empties the schedules but leaves them in the map, so holders of a pointer see the reset too. The
// map's mutex is taken before a schedule's; keep that order.
void SyncRetrySchedule::clearAllForTesting() {
  std::lock_guard lock(schedulesMutex());
  for (auto& [key, schedule] : schedules()) schedule->clear();
}

void SyncRetrySchedule::advanceForTesting(int64_t ms) { testOffsetMs += ms; }

int64_t SyncRetrySchedule::nowMs() {
  const int64_t steady =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
  return steady + testOffsetMs;
}

// Doubling stops at the cap, so a huge `n` cannot overflow. With n = 7 and a cap of 60000, 800
// grows to 102400 and is cut to 60000; jitter comes on top, so the result may pass the cap.
int64_t SyncRetrySchedule::delayMs(int64_t n, int64_t capMs, int64_t jitterMs) {
  int64_t wait = kBaseMs;
  for (int64_t i = 0; i < n && wait < capMs; ++i) wait *= 2;
  return std::min(wait, capMs) + jitterMs;
}

int64_t SyncRetrySchedule::_jitter() const {
  thread_local std::mt19937 random{std::random_device{}()};
  return std::uniform_int_distribution<int64_t>(0, kJitterMs - 1)(random);
}

void SyncRetrySchedule::serverFailed() {
  std::lock_guard lock(_mutex);
  // Uses the count before it is raised: the first failure waits 800 ms plus jitter, the second
  // 1600.
  _serverNotBefore = nowMs() + delayMs(_serverFailures, kServerCapMs, _jitter());
  ++_serverFailures;
}

void SyncRetrySchedule::serverAnswered() {
  std::lock_guard lock(_mutex);
  _serverFailures = 0;
  _serverNotBefore = 0;
}

int64_t SyncRetrySchedule::serverWaitMs() const {
  std::lock_guard lock(_mutex);
  return std::max<int64_t>(0, _serverNotBefore - nowMs());
}

bool SyncRetrySchedule::serverUnreachable() const {
  std::lock_guard lock(_mutex);
  return _serverFailures > 0;
}

void SyncRetrySchedule::entryFailed(const std::string& entryId, int64_t tries) {
  std::lock_guard lock(_mutex);
  // `tries` counts from 1, so the first failure gets n = 0.
  _entryNotBefore[entryId] = nowMs() + delayMs(std::max<int64_t>(0, tries - 1), kEntryCapMs, _jitter());
}

void SyncRetrySchedule::entryDone(const std::string& entryId) {
  std::lock_guard lock(_mutex);
  _entryNotBefore.erase(entryId);
}

std::unordered_set<std::string> SyncRetrySchedule::waitingEntries() const {
  std::lock_guard lock(_mutex);
  const int64_t now = nowMs();
  std::unordered_set<std::string> out;
  for (const auto& [id, notBefore] : _entryNotBefore)
    if (notBefore > now) out.insert(id);
  return out;
}

// A moment already past still counts and gives 0, meaning due now; none means nothing is stored.
std::optional<int64_t> SyncRetrySchedule::nextDueInMs() const {
  std::lock_guard lock(_mutex);
  const int64_t now = nowMs();
  std::optional<int64_t> next;
  if (_serverNotBefore > 0) next = _serverNotBefore;
  for (const auto& [id, notBefore] : _entryNotBefore) next = next ? std::min(*next, notBefore) : notBefore;
  if (!next) return std::nullopt;
  return std::max<int64_t>(0, *next - now);
}

void SyncRetrySchedule::retainOnly(const std::unordered_set<std::string>& seenWaiting) {
  std::lock_guard lock(_mutex);
  for (auto it = _entryNotBefore.begin(); it != _entryNotBefore.end();)
    it = seenWaiting.count(it->first) ? std::next(it) : _entryNotBefore.erase(it);
}

void SyncRetrySchedule::clear() {
  std::lock_guard lock(_mutex);
  _serverFailures = 0;
  _serverNotBefore = 0;
  _entryNotBefore.clear();
}

SyncServerClock& SyncServerClock::instance() {
  static SyncServerClock clock;
  return clock;
}

void SyncServerClock::observe(int64_t serverMs, int64_t localMs) {
  const int64_t offset = serverMs - localMs;
  // Exactly 5000 ms either way still counts as 0; 5001 is kept whole.
  _offsetMs = offset > kToleranceMs || offset < -kToleranceMs ? offset : 0;
  _observed = true;
}

int64_t SyncServerClock::offsetMs() const { return _offsetMs; }

void SyncServerClock::resetForTesting() {
  _offsetMs = 0;
  _observed = false;
}

}  // namespace vp
