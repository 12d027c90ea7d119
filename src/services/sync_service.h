#pragma once
// The cloud sync engine. Every local change to a synced row is queued as a pointer entry
// (`enqueueRecord`); `push` sends a batch of them, `pull` brings the cloud's changes since
// the cursor and merges them table by table. The database work runs on a worker, the HTTP
// calls on the event loop of the thread that made the service; callbacks end there too.
// A new service is made for each storage mode; callers hold it shared, so a push under way
// ends on its own one. The engine never throws to its callers: it logs and answers booleans.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "domain/utils/json.h"

namespace vp::db {
class AppDatabase;
}
namespace vp::backend {
class CloudClient;
struct CloudError;
}  // namespace vp::backend

namespace vp {

class PreferencesStore;

class SyncService {
 public:
  // Asked at every use: the signed-in user of the backend session, none without one.
  using SessionUserId = std::function<std::optional<std::string>()>;
  using Namespaces = std::set<std::string>;
  using Done = std::function<void(bool)>;
  // Who marks the last sync (`sync_last_synced_at_`) after a batch that reached the cloud:
  // the push itself (the outbox pusher), or the caller, once its whole run completed (the
  // manual and start-up syncs, which stamp only after a complete pull).
  enum class LastSyncStamp { byPush, byCaller };

  // Over the backend client (held weakly; none or gone: nothing reaches the cloud) and the
  // push namespaces (none: every namespace, as the sign-out drain pushes). The cursor and
  // the last-sync time live in `preferences`. `dbOwner` keeps the database alive while
  // work of this service is still running.
  SyncService(db::AppDatabase& db, std::weak_ptr<backend::CloudClient> client,
              std::optional<Namespaces> pushNamespaces, std::shared_ptr<PreferencesStore> preferences,
              std::shared_ptr<void> dbOwner = {});
  // Without a backend: a fixed user, or none. Entries are queued; nothing is sent.
  explicit SyncService(db::AppDatabase& db, std::optional<std::string> fixedUserId = std::nullopt);
  virtual ~SyncService();
  SyncService(const SyncService&) = delete;
  SyncService& operator=(const SyncService&) = delete;

  std::optional<std::string> sessionUserId() const;
  bool isEnabled() const { return sessionUserId().has_value(); }
  // What a push may send: the set, empty for local only. With no set (every namespace)
  // this is empty too; see hasNamespaceSet.
  const Namespaces& pushNamespaces() const;
  bool hasNamespaceSet() const;
  // The session's user; throws std::logic_error without one.
  std::string userId() const;

  // One "upsert" pointer entry for the row, with the row's namespace, at the local now.
  void enqueueRecord(const std::string& table, const std::string& recordId, bool silent = false);
  // The same at a given time (Unix seconds), so one bulk run can share its stamp.
  void _enqueue(const std::string& table, const std::string& recordId, int64_t createdAt, bool silent = false);

  // One batch of at most kPushBatchSize pending entries, the rows of one table a request;
  // done(true) when a batch was taken, whatever became of its entries. Virtual for test
  // doubles.
  void push(Done done) { push(std::move(done), LastSyncStamp::byPush); }
  virtual void push(Done done, LastSyncStamp stamp);
  // The same, waiting for the batch under a local event loop: for callers that need the
  // rows in the cloud before they go on.
  virtual bool push();
  // When entries that failed lately may be tried again, from now; none when none waits.
  std::optional<int64_t> nextRetryInMs() const;
  // Lifts every wait: the next push tries the whole outbox (a manual sync).
  void retryNow();
  // The last push met no answer, or a server error, and none since.
  bool serverUnreachable() const;
  // One row at once, outside the outbox (a fill goes whole); true when it was written.
  void pushOne(const std::string& table, const std::string& recordId, Done done);
  // Every cloud change since the cursor, merged; true when every table merged and the
  // cursor moved on.
  virtual void pull(Done done);
  // ---- repairs of what the outbox missed ----
  // Refreshes the local broker trades from the cloud (the server wins for them), then sends
  // the complete id lists of the device with the pull cursor, so the cloud soft-deletes the
  // rows the device had seen and no longer has. Never fails: errors go to the sync log.
  // Without a cursor nothing is called.
  void reconcileCloudToLocal(std::function<void()> done, bool allowEmpty = false);
  // Each queues, silently, the local live rows of its table that the cloud lacks or holds
  // in an older version. Never fail: errors are debug lines.
  void enqueueOrphanSheets(std::function<void()> done);
  // Also queues, after the templates, every live column of the user's live templates that
  // the cloud has never held (enqueueOrphanTemplateColumns).
  void enqueueOrphanTemplates(std::function<void()> done);
  // The columns the cloud lacks, whatever their template's times: a cloud whose columns
  // never travelled gets them. Silent entries, like the scans above.
  void enqueueOrphanTemplateColumns(std::function<void()> done);
  void enqueueOrphanTrades(std::function<void()> done);
  void enqueueOrphanStats(std::function<void()> done);
  void enqueueOrphanSetups(std::function<void()> done);
  void enqueueOrphanResearch(std::function<void()> done);
  // Queues every row of the user and pushes at most 20 batches; the rest stays queued.
  // done gets the error of a local read, none when all went.
  void initialPush(std::function<void(std::optional<std::string> error)> done,
                   LastSyncStamp stamp = LastSyncStamp::byPush);
  // Whether the cloud holds any trade of the user, deleted ones included; false on errors.
  void hasRemoteData(Done done);
  // The same, none when the cloud could not be asked: an unreachable cloud is not an empty one.
  void remoteDataState(std::function<void(std::optional<bool>)> done);
  // Rows per page of the cloud reads above: the server's row cap.
  static constexpr int kCloudPageSize = 1000;

  // Sets the cursor (Unix milliseconds): the next pull asks for what changed after it.
  void resetLastPulledAt(int64_t epochMs);
  std::optional<int64_t> _getLastPulledAt() const;

  // The row's cloud form, deleted rows included; none when the row or the table's reader
  // is missing. Runs on the calling thread.
  std::optional<Json> _readLocalRecord(const std::string& table, const std::string& recordId);
  // Dropped for good rather than retried.
  static bool _isNonRetryable(const backend::CloudError& error);
  // The cloud refused the row because it holds a later edit of it: the push pulls instead.
  static bool _isNewerInCloud(const backend::CloudError& error);
  // Where the engine's rank of a table puts it in a batch (999 for tables it does not list).
  static int pushRank(const std::string& table);
  // Entries a push takes at most; the start-up and sign-out loops count their rounds in
  // batches of this size.
  static constexpr int64_t kPushBatchSize = 50;
  // The conflict column of a table's upsert.
  static const char* conflictColumn(const std::string& table);

  static std::string lastPulledAtKey(const std::string& userId) { return "sync_last_pulled_at_" + userId; }
  static std::string lastSyncedAtKey(const std::string& userId) { return "sync_last_synced_at_" + userId; }

  struct Core;
  static void enqueueOrphanTemplateColumnsWith(const std::shared_ptr<Core>& core, std::function<void()> done);

 private:
  std::shared_ptr<Core> _core;
};

}  // namespace vp
