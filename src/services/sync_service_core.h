#pragma once
// What the sync engine's source files share: the state behind a SyncService and the way
// its database work goes to a worker and comes back to the service's thread.
#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "data/database/app_database.h"
#include "data/database/daos/sync_queue_dao.h"
#include "services/cloud/cloud_client.h"
#include "services/platform/worker_pool.h"
#include "services/push_scope_helper.h"
#include "services/sync_service.h"
#include "services/sync_service_retry.h"

namespace vp {

struct SyncService::Core {
  db::AppDatabase& db;
  std::shared_ptr<void> dbOwner;
  std::weak_ptr<backend::CloudClient> client;
  bool withBackend = false;
  std::optional<Namespaces> namespaces;
  std::shared_ptr<PreferencesStore> preferences;
  SessionUserId sessionUserId;
  // When failed pushes may be tried again: shared by every service over the same client.
  std::shared_ptr<SyncRetrySchedule> retries = std::make_shared<SyncRetrySchedule>();
  // Where results of worker jobs are handed back: the thread that made the service.
  QObject anchor;

  Core(db::AppDatabase& d) : db(d) {}

  std::optional<std::string> user() const {
    if (withBackend) {
      auto c = client.lock();
      return c ? c->currentUserId() : std::nullopt;
    }
    return sessionUserId ? sessionUserId() : std::nullopt;
  }
};

namespace sync_detail {

// Runs `job` on the worker pool and `then` with its result on the service's thread.
template <class R>
void onWorker(std::shared_ptr<SyncService::Core> core, std::function<R(SyncService::Core&)> job,
              std::function<void(R)> then) {
  workerPool().start([core = std::move(core), job = std::move(job), then = std::move(then)]() mutable {
    R result = job(*core);
    QObject* anchor = &core->anchor;
    QMetaObject::invokeMethod(
        anchor, [core = std::move(core), then = std::move(then), result = std::move(result)]() mutable {
          then(std::move(result));
        },
        Qt::QueuedConnection);
  });
}

inline std::string cloudErrorText(const backend::CloudError& e) {
  if (e.status == 0) return e.message;
  return "HTTP " + std::to_string(e.status) + " " + e.code + ": " + e.message;
}

// One batch of the outbox, as SyncService::push sends it; the service may go meanwhile.
void pushBatch(std::shared_ptr<SyncService::Core> core, SyncService::Done done,
               SyncService::LastSyncStamp stamp = SyncService::LastSyncStamp::byPush);

// The pull of SyncService::pull; the service may go meanwhile.
void pullWith(std::shared_ptr<SyncService::Core> core, SyncService::Done done);

// One "upsert" entry of the row with the row's namespace, asked on the calling thread.
inline void enqueueEntry(SyncService::Core& core, const std::string& userId, const std::string& table,
                         const std::string& recordId, int64_t createdAt, bool silent) {
  core.db.syncQueueDao().enqueue(db::makeOutboxEntry(table, recordId, "upsert", userId, createdAt,
                                                    PushScopeHelper(core.db).namespaceFor(table, recordId)),
                                 silent);
}

}  // namespace sync_detail
}  // namespace vp
