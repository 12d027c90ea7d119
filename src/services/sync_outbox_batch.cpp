#include "services/sync_outbox_batch.h"

#include "data/database/app_database.h"
#include "data/database/daos/sync_queue_dao.h"
#include "services/push_scope_helper.h"

namespace vp {

void enqueueRecordsInOneTransaction(db::AppDatabase& db, const std::string& userId, const std::string& table,
                                    const std::vector<std::string>& recordIds, int64_t createdAt, bool silent) {
  if (recordIds.empty()) return;
  db.transaction([&] {
    PushScopeHelper scope(db);
    std::vector<db::SyncQueueCompanion> entries;
    entries.reserve(recordIds.size());
    for (const auto& id : recordIds)
      entries.push_back(db::makeOutboxEntry(table, id, "upsert", userId, createdAt, scope.namespaceFor(table, id)));
    db.syncQueueDao().enqueueMany(entries, true);
  });
  if (!silent) db::SyncQueueDao::onEnqueue().notify();
}

}  // namespace vp
