#include "services/push_scope_helper.h"

#include "data/database/app_database.h"
#include "data/database/daos/sync_queue_dao.h"
#include "domain/utils/time_utils.h"

namespace vp {

namespace {

bool isOneOf(const std::string& table, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (table == n) return true;
  }
  return false;
}

}  // namespace

bool PushScopeHelper::_exists(const std::string& sql, const std::string& id) {
  return _db.connection().queryInt("SELECT EXISTS(" + sql + ") AS v", id).value_or(0) == 1;
}

std::string PushScopeHelper::_tradeRule(const std::string& tradeId) {
  auto source = _db.connection().queryText("SELECT source FROM trades WHERE id = ?", tradeId);
  if (!source) {
    // A row whose source is NULL still exists; tell it apart from a missing row.
    if (!_exists("SELECT 1 FROM trades WHERE id = ?", tradeId)) return "general";
  }
  if (source && *source == "api_sync") return "broker";
  if (_exists("SELECT 1 FROM shared_trade_sheets WHERE is_shared = 1 AND sheet_id = "
              "(SELECT sheet_id FROM trades WHERE id = ?)",
              tradeId)) {
    return "mentor";
  }
  return "general";
}

std::string PushScopeHelper::namespaceForNewTrade(const std::string& source,
                                                  const std::optional<std::string>& sheetId) {
  try {
    if (source == "api_sync") return "broker";
    if (sheetId && _exists("SELECT 1 FROM shared_trade_sheets WHERE is_shared = 1 AND sheet_id = ?", *sheetId))
      return "mentor";
  } catch (const std::exception&) {
    // Advice for the pusher, as namespaceFor's.
  }
  return "general";
}

std::string PushScopeHelper::_sheetRule(const std::string& sheetId) {
  if (_exists("SELECT 1 FROM shared_trade_sheets WHERE sheet_id = ? AND is_shared = 1", sheetId)) return "mentor";
  auto& c = _db.connection();
  std::lock_guard lock(c.mutex());
  db::Statement st = c.prepare(
      "SELECT COUNT(*), COALESCE(SUM(CASE WHEN source = 'api_sync' THEN 1 ELSE 0 END), 0) FROM trades WHERE "
      "sheet_id = ?");
  st.bindAll(sheetId);
  if (!st.step()) return "general";
  int64_t total = st.columnOptInt(0).value_or(0);
  int64_t broker = st.columnOptInt(1).value_or(0);
  return total > 0 && total == broker ? "broker" : "general";
}

std::string PushScopeHelper::namespaceFor(const std::string& table, const std::string& recordId) {
  try {
    if (table == "trades" || table == "trade_stats_data") return _tradeRule(recordId);
    if (table == "trade_images") {
      auto tradeId = _db.connection().queryText("SELECT trade_id FROM trade_images WHERE id = ?", recordId);
      return tradeId ? _tradeRule(*tradeId) : "general";
    }
    if (table == "sheets") return _sheetRule(recordId);
    if (table == "setups") {
      return _exists("SELECT 1 FROM shared_setups WHERE setup_id = ?", recordId) ? "mentor" : "general";
    }
    if (table == "setup_images") {
      auto setupId = _db.connection().queryText("SELECT setup_id FROM setup_images WHERE id = ?", recordId);
      if (!setupId) return "general";
      return _exists("SELECT 1 FROM shared_setups WHERE setup_id = ?", *setupId) ? "mentor" : "general";
    }
    if (table == "research_studies") {
      return _exists("SELECT 1 FROM shared_studies WHERE study_id = ?", recordId) ? "mentor" : "general";
    }
    if (table == "research_entries") {
      auto studyId = _db.connection().queryText("SELECT study_id FROM research_entries WHERE id = ?", recordId);
      if (!studyId) return "general";
      return _exists("SELECT 1 FROM shared_studies WHERE study_id = ?", *studyId) ? "mentor" : "general";
    }
    if (isOneOf(table, {"broker_connections", "broker_credentials"})) return "broker";
    if (isOneOf(table, {"mentor_relationships", "invite_codes", "shared_trade_sheets", "shared_setups",
                        "shared_studies", "trade_comments", "trade_privacy", "mentor_hidden_items"})) {
      return "mentor";
    }
  } catch (const std::exception&) {
    // A namespace is advice for the pusher; a failed look-up must not block the write.
  }
  return "general";
}

int64_t PushScopeHelper::enqueueWithNamespace(db::AppDatabase& db, const std::string& tradeId,
                                              const std::string& userId, const std::string& operation,
                                              bool silent) {
  std::string ns = PushScopeHelper(db).namespaceFor("trades", tradeId);
  return db.syncQueueDao().enqueue(db::makeOutboxEntry("trades", tradeId, operation, userId, nowSeconds(), ns),
                                   silent);
}

}  // namespace vp
