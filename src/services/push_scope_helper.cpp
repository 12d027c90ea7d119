#include "services/push_scope_helper.h"

#include <mutex>

#include "data/database/app_database.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/database/helpers/outbox_namespace.h"
#include "domain/utils/time_utils.h"

namespace vp {

std::string PushScopeHelper::namespaceForNewTrade(const std::string& source,
                                                  const std::optional<std::string>& sheetId) {
  try {
    if (source == "api_sync") return "broker";
    if (sheetId && _db.connection().queryInt(
                       "SELECT EXISTS(SELECT 1 FROM shared_trade_sheets WHERE sheet_id = ? AND is_shared = 1)",
                       *sheetId) == std::optional<int64_t>(1)) {
      return "mentor";
    }
  } catch (const std::exception&) {
    // Advice for the pusher, as namespaceFor's.
  }
  return "general";
}

std::string PushScopeHelper::namespaceFor(const std::string& table, const std::string& recordId) {
  return db::outboxNamespaceFor(_db, table, recordId);
}

int64_t PushScopeHelper::enqueueWithNamespace(db::AppDatabase& db, const std::string& tradeId,
                                              const std::string& userId, const std::string& operation,
                                              bool silent) {
  std::string ns = PushScopeHelper(db).namespaceFor("trades", tradeId);
  return db.syncQueueDao().enqueue(db::makeOutboxEntry("trades", tradeId, operation, userId, nowSeconds(), ns),
                                   silent);
}

}  // namespace vp
