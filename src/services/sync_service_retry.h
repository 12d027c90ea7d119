#pragma once
// When the outbox may be tried again after a failed push. One per backend client, kept for
// the process, so a new service over the same client (a mode change) keeps the waits of the
// old one; lost on restart, when every entry may go once at once and then waits again from
// its stored try count.
//
// Two kinds of wait, both 800 ms x 2^n plus 0-399 ms of jitter, capped:
// - the server: no answer at all (refused, reset, timed out) or a server error (5xx, 408,
//   429) holds the whole outbox, since every other entry would fail the same way. n counts
//   the failed rounds in a row; the first answer of the server lifts it.
// - one entry: after each counted failure the entry waits from its own try count, so a row
//   the server keeps failing neither blocks the others nor is tried back to back.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace vp {

class SyncRetrySchedule {
 public:
  static constexpr int64_t kBaseMs = 800;
  static constexpr int64_t kJitterMs = 400;
  // The server is asked again at least once a minute: an edit goes soon after it is back.
  static constexpr int64_t kServerCapMs = 60'000;
  // A failing entry: about an hour from its first failure to its 20th.
  static constexpr int64_t kEntryCapMs = 5 * 60'000;

  // The schedule of the client `key` (any stable address), made on first use.
  static std::shared_ptr<SyncRetrySchedule> forKey(const void* key);

  // Milliseconds on a clock that never goes back.
  static int64_t nowMs();

  // The wait before try `n` + 1 (n from 0), jitter included.
  static int64_t delayMs(int64_t n, int64_t capMs, int64_t jitterMs);

  // A round that met no answer or a server error: the whole outbox waits.
  void serverFailed();
  // The server answered (whatever it said about the row): the outbox may go on.
  void serverAnswered();
  // How long the outbox still waits for the server; 0 when it need not.
  int64_t serverWaitMs() const;
  bool serverUnreachable() const;

  // An entry failed for the `tries`-th time (counted): it waits.
  void entryFailed(const std::string& entryId, int64_t tries);
  // The entry went or was dropped.
  void entryDone(const std::string& entryId);
  // The entries still waiting now; the rest may go.
  std::unordered_set<std::string> waitingEntries() const;
  // The earliest moment, from now, at which something waiting may go; none when nothing waits.
  std::optional<int64_t> nextDueInMs() const;
  // A read of the outbox found nothing it may send and saw these waiting entries: the
  // others are gone from the outbox and wait for nothing.
  void retainOnly(const std::unordered_set<std::string>& seenWaiting);

  // A manual sync: everything may be tried at once.
  void clear();
  // Every schedule of the process: tests start clean.
  static void clearAllForTesting();
  // Tests step time instead of waiting for it.
  static void advanceForTesting(int64_t ms);

  SyncRetrySchedule() = default;

 private:
  int64_t _jitter() const;

  mutable std::mutex _mutex;
  int64_t _serverFailures = 0;
  int64_t _serverNotBefore = 0;
  std::unordered_map<std::string, int64_t> _entryNotBefore;
};

// How far this machine's clock is from the server's, as the last pull showed: the times of
// edits sent to the cloud are moved by it, so a clock minutes off neither wins nor loses a
// conflict it should not. Offsets under 5 s count as none (the way there and back).
class SyncServerClock {
 public:
  static constexpr int64_t kToleranceMs = 5'000;
  static SyncServerClock& instance();
  // The server said `serverMs` when this machine's clock said `localMs`.
  void observe(int64_t serverMs, int64_t localMs);
  // Add to a local time to get the server's; 0 within the tolerance.
  int64_t offsetMs() const;
  // The server's clock was seen at least once in this run.
  bool observed() const { return _observed; }
  void resetForTesting();

 private:
  SyncServerClock() = default;
  std::atomic<int64_t> _offsetMs{0};
  std::atomic<bool> _observed{false};
};

}  // namespace vp
