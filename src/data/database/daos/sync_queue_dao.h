#pragma once
// The sync outbox: one entry per changed local row that still has to reach the cloud.
// An entry only points at its row (table and id); the pusher reads the row at push time.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/database/tables/sync_queue.h"

namespace vp::db {

class AppDatabase;

// Process-wide "something was enqueued" signal. Carries no value and keeps nothing for
// listeners that subscribe later. Listeners are called on the enqueuing thread after the
// insert, outside the database lock; the pusher debounces them.
class EnqueueSignal {
 public:
  int listen(std::function<void()> listener);
  void unlisten(int id);
  void notify();

 private:
  std::mutex _mutex;
  int _nextId = 1;
  std::map<int, std::shared_ptr<std::function<void()>>> _listeners;
};

// One outbox pointer entry with a new id and payload "{}"; `createdAt` in Unix seconds.
// Without a namespace the column default ("general") applies.
SyncQueueCompanion makeOutboxEntry(const std::string& table, const std::string& recordId,
                                   const std::string& operation, const std::string& userId, int64_t createdAt,
                                   const std::optional<std::string>& ns = std::nullopt);

class SyncQueueDao {
 public:
  // An entry is tried at most this many times.
  static constexpr int64_t kMaxRetries = 20;

  explicit SyncQueueDao(AppDatabase& db) : _db(db) {}
  SyncQueueDao(const SyncQueueDao&) = delete;
  SyncQueueDao& operator=(const SyncQueueDao&) = delete;

  static EnqueueSignal& onEnqueue();

  // Inserts the entry and, unless silent, wakes the listeners. Returns its row id.
  // A failed insert (missing column, duplicate id) throws and wakes nobody.
  int64_t enqueue(const SyncQueueCompanion& entry, bool silent = false);
  // The same for several entries, in order, in as few statements as their columns allow;
  // wakes the listeners once. A failure throws after the statements before the failing one
  // have written their entries: call it inside a transaction that a throw rolls back.
  void enqueueMany(const std::vector<SyncQueueCompanion>& entries, bool silent = false);
  // The user's entries, oldest first, at most `limit`; only those of `namespaces` when
  // given (an empty set gives nothing).
  std::vector<SyncQueueData> getPending(int64_t limit, const std::string& userId,
                                        const std::optional<std::set<std::string>>& namespaces = {});
  // The record ids of the user's entries for one table, however many.
  std::set<std::string> getPendingRecordIds(const std::string& userId, const std::string& table);
  int dequeue(const std::string& id);
  // Counts a failed push. Only a row the server `refused` (a lasting 4xx answer) is dropped,
  // at its 20th failure, with a sync-log line; any other failure (no answer, a server error,
  // an answer cut short) keeps the edit however often it fails. Gives the count after this
  // failure while the entry stays, 0 when it was dropped or is gone.
  int64_t markRetry(const std::string& id, const std::string& error, bool refused = false);
  // The entry leaves because the server refused its row for good: logged and counted.
  int refuse(const std::string& id, const std::string& error);
  // The user's entries; only those of `namespaces` when given: what a storage mode never
  // pushes is not waiting for the push.
  int64_t getPendingCount(const std::string& userId,
                          const std::optional<std::set<std::string>>& namespaces = std::nullopt);
  int purgeAll(const std::string& userId);
  // Age alone never drops an edit: only entries older than 7 days whose last failure was a
  // lasting refusal by the server (a 4xx answer other than 401, 403, 408 and 429) go.
  int purgeStale(const std::string& userId);
  // Whether a stored failure text ("HTTP 400 PGRST204: ...") is such a refusal.
  static bool isRefusalText(const std::string& error);
  // Entries of the user dropped in this run because the server refused their rows.
  static int64_t refusedCount(const std::string& userId);
  static void resetRefusedForTesting();

 protected:
  AppDatabase& _db;  // not owned; outlives the DAO
};

}  // namespace vp::db
