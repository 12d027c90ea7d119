#include "services/sync_service.h"

#include <stdexcept>

#include "data/database/app_database.h"
#include "data/database/daos/sync_queue_dao.h"
#include "domain/utils/time_utils.h"
#include "services/push_scope_helper.h"

namespace vp {

std::string SyncService::userId() const {
  auto id = sessionUserId();
  if (!id) throw std::logic_error("SyncService.userId: no signed-in user");
  return *id;
}

void SyncService::enqueueRecord(const std::string& table, const std::string& recordId, bool silent) {
  _db.syncQueueDao().enqueue(db::makeOutboxEntry(table, recordId, "upsert", userId(), nowSeconds(),
                                                PushScopeHelper(_db).namespaceFor(table, recordId)),
                             silent);
}

bool SyncService::push() { return false; }

}  // namespace vp
