#include "data/database/helpers/outbox_namespace.h"

#include <initializer_list>
#include <mutex>
#include <optional>

#include "data/database/app_database.h"
#include "data/database/connection.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/database/statement.h"

namespace vp::db {

namespace {

// One prepared query per rule, each at a fixed address so the connection finds it without
// reading the text. Existence tests answer one row with the EXISTS value under `v`.
// A trade the user merged or split keeps the broker connection of the trades it came from,
// and stays with the broker data as they do.
const std::string kTradeRule =
    "SELECT CASE WHEN t.source = 'api_sync' OR (t.source = 'user_organized' AND t.broker_connection_id IS NOT NULL) "
    "THEN 'api_sync' ELSE t.source END, EXISTS(SELECT 1 FROM shared_trade_sheets s WHERE s.is_shared = 1 AND "
    "s.sheet_id = t.sheet_id) AS v FROM trades t WHERE t.id = ?";
const std::string kSheetShared =
    "SELECT EXISTS(SELECT 1 FROM shared_trade_sheets WHERE sheet_id = ? AND is_shared = 1) AS v";
const std::string kSheetSources =
    "SELECT COUNT(*), COALESCE(SUM(CASE WHEN source = 'api_sync' OR (source = 'user_organized' AND "
    "broker_connection_id IS NOT NULL) THEN 1 ELSE 0 END), 0) FROM trades WHERE sheet_id = ?";
const std::string kSetupShared = "SELECT EXISTS(SELECT 1 FROM shared_setups WHERE setup_id = ?) AS v";
const std::string kStudyShared = "SELECT EXISTS(SELECT 1 FROM shared_studies WHERE study_id = ?) AS v";
// A template follows the sheets and studies on it that are shared on a live relationship.
const std::string kTemplateShared =
    "SELECT EXISTS(SELECT 1 FROM sheets sh JOIN shared_trade_sheets s ON s.sheet_id = sh.id AND s.is_shared = 1 "
    "JOIN mentor_relationships r ON r.id = s.connection_id AND r.status = 'active' WHERE sh.template_id = ?1) "
    "OR EXISTS(SELECT 1 FROM research_studies st JOIN shared_studies s ON s.study_id = st.id "
    "JOIN mentor_relationships r ON r.id = s.connection_id AND r.status = 'active' WHERE st.template_id = ?1) AS v";

const std::string kFillTrade = "SELECT trade_id FROM trade_fills WHERE id = ?";
const std::string kImageTrade = "SELECT trade_id FROM trade_images WHERE id = ?";
const std::string kSetupImageSetup = "SELECT setup_id FROM setup_images WHERE id = ?";
const std::string kEntryStudy = "SELECT study_id FROM research_entries WHERE id = ?";
const std::string kColumnTemplate = "SELECT template_id FROM template_columns WHERE id = ?";

bool isOneOf(const std::string& table, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (table == n) return true;
  }
  return false;
}

class Rules {
 public:
  explicit Rules(Connection& c) : _c(c) {}

  bool exists(const std::string& sql, const std::string& id) {
    std::lock_guard lock(_c.mutex());
    Statement st = _c.prepareStatic(sql);
    st.bindAll(id);
    return st.step() && st.columnOptInt(0).value_or(0) == 1;
  }

  std::optional<std::string> parentId(const std::string& sql, const std::string& id) {
    std::lock_guard lock(_c.mutex());
    Statement st = _c.prepareStatic(sql);
    st.bindAll(id);
    if (!st.step()) return std::nullopt;
    return st.columnOptText(0);
  }

  std::string trade(const std::string& tradeId) {
    std::lock_guard lock(_c.mutex());
    Statement st = _c.prepareStatic(kTradeRule);
    st.bindAll(tradeId);
    if (!st.step()) return "general";
    // Broker-synced trades stay with the broker data even on a shared sheet.
    if (st.columnOptText(0) == "api_sync") return "broker";
    return st.columnOptInt(1).value_or(0) == 1 ? "mentor" : "general";
  }

  std::string sheet(const std::string& sheetId) {
    if (exists(kSheetShared, sheetId)) return "mentor";
    std::lock_guard lock(_c.mutex());
    Statement st = _c.prepareStatic(kSheetSources);
    st.bindAll(sheetId);
    if (!st.step()) return "general";
    const int64_t total = st.columnOptInt(0).value_or(0);
    const int64_t broker = st.columnOptInt(1).value_or(0);
    return total > 0 && total == broker ? "broker" : "general";
  }

  std::string sharedOrGeneral(const std::string& sql, const std::optional<std::string>& id) {
    return id && exists(sql, *id) ? "mentor" : "general";
  }

 private:
  Connection& _c;
};

}  // namespace

std::string outboxNamespaceFor(AppDatabase& db, const std::string& table, const std::string& recordId) {
  try {
    Rules rules(db.connection());
    if (table == "trades" || table == "trade_stats_data") return rules.trade(recordId);
    // Rows that belong to a trade go where the trade goes.
    if (table == "trade_images" || table == "trade_fills") {
      auto tradeId = rules.parentId(table == "trade_images" ? kImageTrade : kFillTrade, recordId);
      return tradeId ? rules.trade(*tradeId) : "general";
    }
    if (table == "sheets") return rules.sheet(recordId);
    if (table == "table_templates") return rules.sharedOrGeneral(kTemplateShared, recordId);
    if (table == "template_columns")
      return rules.sharedOrGeneral(kTemplateShared, rules.parentId(kColumnTemplate, recordId));
    if (table == "setups") return rules.sharedOrGeneral(kSetupShared, recordId);
    if (table == "setup_images") return rules.sharedOrGeneral(kSetupShared, rules.parentId(kSetupImageSetup, recordId));
    if (table == "research_studies") return rules.sharedOrGeneral(kStudyShared, recordId);
    if (table == "research_entries") return rules.sharedOrGeneral(kStudyShared, rules.parentId(kEntryStudy, recordId));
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

void enqueueUnderRowNamespace(AppDatabase& db, const std::string& table, const std::string& recordId,
                              const std::string& operation, const std::string& userId, int64_t createdAt,
                              bool silent) {
  db.syncQueueDao().enqueue(
      makeOutboxEntry(table, recordId, operation, userId, createdAt, outboxNamespaceFor(db, table, recordId)), silent);
}

}  // namespace vp::db
