/*
 * Writes, reads and retires the outbox entries that tell the pusher which rows still have to go
 * out. An entry comes in through enqueue or enqueueMany, which wake the EnqueueSignal listeners
 * after the write, and is handed out by getPending. After a push it goes through dequeue, stays
 * with a higher count through markRetry, or is dropped through refuse. Drops made for a server
 * refusal, in refuse, markRetry and purgeStale, add to one per-user counter. The signal and that
 * counter are shared by the whole process and live in memory only, while the entries themselves
 * are in the sync_queue table.
 */
#include "data/database/daos/sync_queue_dao.h"

#include "domain/utils/ulid.h"

#include <algorithm>

#include "data/database/app_database.h"
#include "data/logging/sync_logger.h"
#include "domain/utils/time_utils.h"

namespace vp::db {

SyncQueueCompanion makeOutboxEntry(const std::string& table, const std::string& recordId,
                                   const std::string& operation, const std::string& userId, int64_t createdAt,
                                   const std::optional<std::string>& ns) {
  SyncQueueCompanion e;
  e.id = newUlid();
  e.targetTable = table;
  e.recordId = recordId;
  e.operation = operation;
  e.payload = std::string("{}");
  e.createdAt = createdAt;
  e.userId = userId;
  // Left unset when no namespace is given, so the insert omits the column and its default applies.
  if (ns) e.namespace_ = *ns;
  return e;
}

// Ids only count up and are not handed out again, so an unlisten with an old id erases nothing
// instead of hitting a newer listener.
int EnqueueSignal::listen(std::function<void()> listener) {
  std::lock_guard lock(_mutex);
  int id = _nextId++;
  _listeners.emplace(id, std::make_shared<std::function<void()>>(std::move(listener)));
  return id;
}

void EnqueueSignal::unlisten(int id) {
  std::lock_guard lock(_mutex);
  _listeners.erase(id);
}

// The listeners are copied under the lock and called after it is released, so a listener may
// itself call listen or unlisten without deadlocking. The shared pointers keep a function alive if
// it is removed meanwhile; such a listener can still get this one last call. An exception from a
// listener skips the rest and reaches the enqueuing caller, whose entry is already written.
void EnqueueSignal::notify() {
  std::vector<std::shared_ptr<std::function<void()>>> current;
  {
    std::lock_guard lock(_mutex);
    for (const auto& [id, listener] : _listeners) current.push_back(listener);
  }
  for (const auto& listener : current) (*listener)();
}

EnqueueSignal& SyncQueueDao::onEnqueue() {
  static EnqueueSignal signal;
  return signal;
}

int64_t SyncQueueDao::enqueue(const SyncQueueCompanion& entry, bool silent) {
  Connection& db = _db.connection();
  int64_t rowId = 0;
  {
    // Held over both calls: another thread's insert on this connection in between would change the
    // last row id.
    std::lock_guard lock(db.mutex());
    syncQueueTable().insert(db, entry);
    rowId = db.lastInsertRowId();
  }
  if (!silent) onEnqueue().notify();
  return rowId;
}

void SyncQueueDao::enqueueMany(const std::vector<SyncQueueCompanion>& entries, bool silent) {
  if (entries.empty()) return;
  syncQueueTable().insertBatch(_db.connection(), entries.data(), entries.size());
  if (!silent) onEnqueue().notify();
}

std::vector<SyncQueueData> SyncQueueDao::getPending(
    int64_t limit, const std::string& userId, const std::optional<std::set<std::string>>& namespaces) {
  // An empty set means that no namespace is wanted; only a missing set means all of them.
  if (namespaces && namespaces->empty()) return {};
  Connection& db = _db.connection();
  std::lock_guard lock(db.mutex());
  auto read = [&](const std::string& sql, const std::optional<std::string>& ns) {
    Statement st = db.prepare(sql);
    int index = 1;
    st.bind(index++, userId);
    if (ns) st.bind(index++, *ns);
    st.bind(index, limit);
    std::vector<SyncQueueData> rows;
    while (st.step()) rows.push_back(syncQueueTable().readRow(st));
    return rows;
  };
  // Oldest first, ties in the order queued. One read per namespace walks the index
  // (user, namespace, created_at) and stops at `limit`, so a large outbox costs no sort.
  // Without a set of namespaces, the user's own ones come from the same index, one seek
  // each (a DISTINCT would walk every entry).
  std::set<std::string> all;
  if (!namespaces) {
    Statement first = db.prepare("SELECT namespace FROM sync_queue WHERE user_id = ? ORDER BY namespace LIMIT 1");
    Statement after = db.prepare(
        "SELECT namespace FROM sync_queue WHERE user_id = ? AND namespace > ? ORDER BY namespace LIMIT 1");
    first.bind(1, userId);
    if (first.step()) all.insert(first.columnText(0));
    // Each round asks for the smallest namespace above the greatest one found. With entries under
    // a, a and b, the first query gives a, the next gives b, and the third finds nothing and ends
    // the loop. A user without entries never enters it.
    while (!all.empty()) {
      // SQLite accepts new bindings only on a statement that has been reset since its last step.
      after.reset();
      after.bind(1, userId);
      after.bind(2, *all.rbegin());
      if (!after.step()) break;
      all.insert(after.columnText(0));
    }
  }
  const std::string base = syncQueueTable().selectSql() + " WHERE user_id = ?";
  std::vector<SyncQueueData> rows;
  for (const auto& ns : namespaces ? *namespaces : all) {
    // Each read asks for the full limit because one namespace may hold all the oldest entries.
    // With a limit of 10 and three namespaces, up to 30 rows are merged and then cut to 10.
    auto part = read(base + " AND namespace = ? ORDER BY created_at ASC, rowid ASC LIMIT ?", ns);
    for (auto& row : part) rows.push_back(std::move(row));
  }
  // Must be stable: entries of one namespace with equal created_at then keep the rowid order of
  // their read.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.createdAt < b.createdAt; });
  if (static_cast<int64_t>(rows.size()) > limit) rows.resize(static_cast<size_t>(limit));
  return rows;
}

std::set<std::string> SyncQueueDao::getPendingRecordIds(const std::string& userId, const std::string& table) {
  Connection& db = _db.connection();
  std::lock_guard lock(db.mutex());
  Statement st = db.prepare("SELECT record_id FROM sync_queue WHERE user_id = ? AND target_table = ?");
  st.bind(1, userId);
  st.bind(2, table);
  std::set<std::string> ids;
  while (st.step()) ids.insert(st.columnText(0));
  return ids;
}

int SyncQueueDao::dequeue(const std::string& id) {
  return syncQueueTable().deleteWhere(_db.connection(), "id = ?", id);
}

namespace {

std::mutex& refusedMutex() {
  static std::mutex m;
  return m;
}
// Touch the map only while holding refusedMutex.
std::map<std::string, int64_t>& refusedByUser() {
  static std::map<std::string, int64_t> counts;
  return counts;
}
void countRefused(const std::string& userId, int64_t n) {
  if (n <= 0) return;
  std::lock_guard lock(refusedMutex());
  refusedByUser()[userId] += n;
}

}  // namespace

// Uses find, not the index operator, so that asking about a user adds no zero entry.
int64_t SyncQueueDao::refusedCount(const std::string& userId) {
  std::lock_guard lock(refusedMutex());
  auto it = refusedByUser().find(userId);
  return it == refusedByUser().end() ? 0 : it->second;
}

void SyncQueueDao::resetRefusedForTesting() {
  std::lock_guard lock(refusedMutex());
  refusedByUser().clear();
}

// The text needs "HTTP ", three digits starting with 4 and at least one more character. "HTTP 400
// PGRST204" is a refusal; "HTTP 503 x" fails at the 4, "HTTP 4x0 y" at the digit check, and a bare
// "HTTP 400" at the length. The length test comes first so that the later positions exist.
bool SyncQueueDao::isRefusalText(const std::string& error) {
  if (error.size() < 9 || error.compare(0, 5, "HTTP ") != 0 || error[5] != '4') return false;
  const std::string status = error.substr(5, 3);
  if (!std::all_of(status.begin(), status.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  // These four concern sign-in, permission, timeout and rate limiting, so the same row may well be
  // accepted later.
  return status != "401" && status != "403" && status != "408" && status != "429";
}

// The entry is read before it is deleted because the counter needs its user and the log its table
// and record. If the delete removes nothing, nothing is counted or logged.
int SyncQueueDao::refuse(const std::string& id, const std::string& error) {
  Connection& db = _db.connection();
  auto entry = syncQueueTable().selectOne(db, "WHERE id = ?", id);
  if (!entry) return 0;
  const int n = syncQueueTable().deleteWhere(db, "id = ?", id);
  if (n > 0) {
    countRefused(entry->userId, n);
    SyncLogger::log("Dropped queue entry " + entry->targetTable + "/" + entry->recordId +
                    ": the server refused it: " + error);
  }
  return n;
}

int64_t SyncQueueDao::markRetry(const std::string& id, const std::string& error, bool refused) {
  Connection& db = _db.connection();
  auto entry = syncQueueTable().selectOne(db, "WHERE id = ?", id);
  if (!entry) return 0;
  const int64_t count = entry->retryCount + 1;
  // Only the flag of the current failure matters. A stored count of 18 becomes 19 and the entry
  // stays either way. From 19 it becomes 20: a refused entry is dropped, any other is stored with
  // 20 and goes on to 21, and the first refusal after that drops it at once.
  if (count < kMaxRetries || !refused) {
    SyncQueueCompanion changes;
    changes.retryCount = count;
    changes.lastError.emplace(error);
    syncQueueTable().update(db, changes, "id = ?", id);
    return count;
  }
  syncQueueTable().deleteWhere(db, "id = ?", id);
  countRefused(entry->userId, 1);
  SyncLogger::log("Drop stuck queue entry " + entry->targetTable + "/" + entry->recordId +
                  " after " + std::to_string(count) + " retries: " + error);
  return 0;
}

int64_t SyncQueueDao::getPendingCount(const std::string& userId,
                                      const std::optional<std::set<std::string>>& namespaces) {
  if (!namespaces) return syncQueueTable().count(_db.connection(), "user_id = ?", userId);
  if (namespaces->empty()) return 0;
  Connection& db = _db.connection();
  // Two namespaces give "IN (?, ?)". The empty set has returned above, so the list has at least
  // one placeholder, and the values are bound in the same set order.
  std::string sql = "SELECT COUNT(*) FROM sync_queue WHERE user_id = ? AND namespace IN (";
  for (size_t i = 0; i < namespaces->size(); ++i) sql += i ? ", ?" : "?";
  sql += ")";
  std::lock_guard lock(db.mutex());
  Statement st = db.prepare(sql);
  int index = 1;
  st.bind(index++, userId);
  for (const auto& ns : *namespaces) st.bind(index++, ns);
  return st.step() ? st.columnOptInt(0).value_or(0) : 0;
}

// Clears every namespace and leaves the refused counter alone, since the server refused nothing
// here.
int SyncQueueDao::purgeAll(const std::string& userId) {
  int n = syncQueueTable().deleteWhere(_db.connection(), "user_id = ?", userId);
  if (n > 0) SyncLogger::log("User-cleared " + std::to_string(n) + " pending queue entries");
  return n;
}

int SyncQueueDao::purgeStale(const std::string& userId) {
  // Seven days in seconds (7 * 86400), the unit of created_at.
  const int64_t weekBound = nowSeconds() - 604800;
  Connection& db = _db.connection();
  std::vector<std::string> ids;
  {
    std::lock_guard lock(db.mutex());
    // The LIKE only narrows the rows: it also lets through texts such as "HTTP 429 ...", which
    // isRefusalText then rejects. markRetry overwrites last_error, so the text tested is that of
    // the latest recorded failure.
    Statement st = db.prepare(
        "SELECT id, last_error FROM sync_queue WHERE user_id = ? AND created_at < ? AND retry_count > 0 "
        "AND last_error LIKE 'HTTP 4%'");
    st.bind(1, userId);
    st.bind(2, weekBound);
    while (st.step())
      if (isRefusalText(st.columnText(1))) ids.push_back(st.columnText(0));
  }
  int n = 0;
  // Deletes run after the SELECT is finished, so the table does not change under an open read.
  // Summing the results counts only rows really removed.
  for (const auto& id : ids) n += syncQueueTable().deleteWhere(db, "id = ?", id);
  countRefused(userId, n);
  if (n > 0)
    SyncLogger::log("Purged " + std::to_string(n) + " queue entries the server refused (>7d); every other edit stays");
  return n;
}

}  // namespace vp::db
