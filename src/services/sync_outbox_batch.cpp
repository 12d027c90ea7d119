#include "services/sync_outbox_batch.h"

#include "data/database/app_database.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/database/daos/template_dao.h"
#include "domain/utils/time_utils.h"
#include "services/push_scope_helper.h"
#include "services/sync_service.h"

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

bool enqueueTemplateWithColumns(db::AppDatabase& db, SyncService* sync, const std::string& templateId,
                                bool silent) {
  if (!sync || !sync->isEnabled()) return false;
  const std::string userId = sync->userId();
  const int64_t now = nowSeconds();
  db.transaction([&] {
    std::vector<std::string> columnIds;
    for (const auto& c : db.templateDao().getColumnsForTemplate(templateId)) columnIds.push_back(c.id);
    enqueueRecordsInOneTransaction(db, userId, "table_templates", {templateId}, now, /*silent=*/true);
    enqueueRecordsInOneTransaction(db, userId, "template_columns", columnIds, now, /*silent=*/true);
  });
  // Inside a caller's transaction the caller wakes the pusher after its own commit.
  if (!silent && !db.connection().inTransaction()) db::SyncQueueDao::onEnqueue().notify();
  return true;
}

}  // namespace vp
