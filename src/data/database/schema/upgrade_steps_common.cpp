/*
 * Holds the combined upgrade step list, the slot for the step observer, and the helpers the steps
 * call. The list is joined once from the early and the late steps, and upgradeSchema walks it in
 * the stored order. Reading helpers copy their rows out before a caller writes, and the schema
 * helpers look at the current columns first, so a repeated step finds nothing to do. Statistics
 * rebuilds go through one TradeStatsRebuilder inside one transaction.
 */
#include <mutex>

#include "data/database/connection.h"
#include "data/database/helpers/sync_trade_stats.h"
#include "data/database/schema/upgrade_steps.h"
#include "data/database/seed/field_registry_seed.h"
#include "domain/utils/json.h"
#include "domain/utils/log.h"
#include "domain/utils/ulid.h"

namespace vp::db::upgrade {

namespace {

// The static lives inside the function, so it exists at first use whatever the order of static
// initialisation. While nothing is set the function is empty, and upgradeSchema then skips the
// call.
std::function<void(int)>& observerSlot() {
  static std::function<void(int)> observer;
  return observer;
}

}  // namespace

// List order is run order; nothing sorts by version, so the late steps must stay behind the early
// ones.
const std::vector<UpgradeStep>& upgradeSteps() {
  static const std::vector<UpgradeStep> all = [] {
    std::vector<UpgradeStep> out = earlyUpgradeSteps();
    const auto& late = lateUpgradeSteps();
    out.insert(out.end(), late.begin(), late.end());
    return out;
  }();
  return all;
}

void setStepObserverForTesting(std::function<void(int)> observer) {
  observerSlot() = std::move(observer);
}

const std::function<void(int)>& stepObserver() { return observerSlot(); }

// Callers use the result to tie a one-time backfill to the addition, as steps 10, 21 and 58 do.
// SQLite accepts an added NOT NULL column only with a non-null default.
bool addColumnIfMissing(Connection& db, const std::string& table, const std::string& column,
                        const std::string& definition) {
  if (db.columnExists(table, column)) return false;
  // Names and definitions are constants of the steps, never outside input.
  db.execute("ALTER TABLE " + table + " ADD COLUMN " + column + " " + definition);
  return true;
}

// When both names exist nothing is changed, so the data under either name stays as it is.
void renameColumnIfPresent(Connection& db, const std::string& table, const std::string& from,
                           const std::string& to) {
  if (!db.columnExists(table, from) || db.columnExists(table, to)) return;
  db.execute("ALTER TABLE " + table + " RENAME COLUMN " + from + " TO " + to);
}

// Delete and seed share a transaction, so a failure in the seed brings the old rows back. Steps 8
// and 35 call this from inside their own transaction, so it runs nested there.
void reseedRegistry(Connection& db) {
  db.transaction([&] {
    db.execute("DELETE FROM field_registry");
    seedFieldRegistry(db);
  });
}

// A row that already exists keeps its old values, so steps that want a new name or option list for
// it add an UPDATE.
void registryInsert(Connection& db, const std::string& type, const std::string& dataType,
                    int requiredForStats, int recommended, const std::string& name,
                    const std::string& category, const std::optional<std::string>& options) {
  db.run(
      "INSERT OR IGNORE INTO field_registry (semantic_type, data_type, is_required_for_stats, "
      "is_recommended, default_display_name, category, default_dropdown_options) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)",
      type, dataType, requiredForStats, recommended, name, category, options);
}

// The user is read through the column's row, so call this while that row and its template still
// exist; otherwise the queue entry carries an empty user id.
void enqueueColumnChange(Connection& db, const std::string& columnId,
                         const std::string& operation, int64_t now) {
  std::optional<std::string> userId = db.queryText(
      "SELECT t.user_id FROM template_columns c JOIN table_templates t ON t.id = c.template_id "
      "WHERE c.id = ?",
      columnId);
  db.run(
      "INSERT INTO sync_queue (id, target_table, record_id, operation, payload, created_at, "
      "retry_count, last_error, user_id, namespace) "
      "VALUES (?, 'template_columns', ?, ?, '{}', ?, 0, NULL, ?, 'broker')",
      newHexId32(), columnId, operation, now, userId.value_or(""));
}

std::vector<std::string> queryTexts(Connection& db, const std::string& sql) {
  std::lock_guard lock(db.mutex());
  Statement st = db.prepare(sql);
  std::vector<std::string> out;
  while (st.step()) out.push_back(st.columnText(0));
  return out;
}

std::vector<std::string> queryTexts(Connection& db, const std::string& sql,
                                    const std::string& bind) {
  std::lock_guard lock(db.mutex());
  Statement st = db.prepare(sql);
  st.bind(1, bind);
  std::vector<std::string> out;
  while (st.step()) out.push_back(st.columnText(0));
  return out;
}

// Trades are read in full before the first UPDATE. Pairs are applied in order on the same text, so
// a later pair also sees what an earlier one wrote. Matching is textual and expects no space
// around the colon.
void rewriteLiveCells(StepContext& c, const std::vector<std::string>& columnIds,
                      const std::vector<std::pair<std::string, std::string>>& pairs) {
  Connection& db = c.db;
  std::vector<std::pair<std::string, std::string>> trades;
  {
    std::lock_guard lock(db.mutex());
    Statement st = db.prepare("SELECT id, data FROM trades WHERE deleted_at IS NULL");
    while (st.step()) trades.emplace_back(st.columnText(0), st.columnText(1));
  }
  for (const auto& [id, data] : trades) {
    std::string text = data;
    for (const auto& columnId : columnIds) {
      for (const auto& [from, to] : pairs) {
        const std::string oldMember = "\"" + columnId + "\":\"" + from + "\"";
        const std::string newMember = "\"" + columnId + "\":\"" + to + "\"";
        // The search resumes behind the inserted text, so a new value that contains the old one
        // cannot loop.
        for (size_t pos = text.find(oldMember); pos != std::string::npos;
             pos = text.find(oldMember, pos + newMember.size())) {
          text.replace(pos, oldMember.size(), newMember);
        }
      }
    }
    if (text != data) {
      db.run("UPDATE trades SET data = ?, updated_at = ? WHERE id = ?", text, c.now, id);
    }
  }
}

std::string jsonArrayText(const std::vector<std::string>& values) {
  Json a = Json::array();
  for (const auto& v : values) a.push_back(v);
  return toCompactJson(a);
}

// Mirrors syncTradeStats, which needs the opened database object.
void rebuildTradeStats(Connection& db, const std::string& tradeId) { syncTradeStats(db, tradeId); }

// One transaction for all rows: a commit per trade would dominate large files.
void rebuildAllLiveTradeStats(Connection& db) {
  db.transaction([&] {
    TradeStatsRebuilder(db).rebuildAll(queryTexts(db, "SELECT id FROM trades WHERE deleted_at IS NULL"));
  });
}

// The inner joins leave out trades whose sheet has no broker connection. upgradeSchema calls this
// only when no step asked for the full rebuild.
void rebuildBinanceFuturesTradeStats(Connection& db) {
  const auto ids = queryTexts(
      db,
      "SELECT t.id FROM trades t JOIN sheets s ON s.id = t.sheet_id "
      "JOIN broker_connections b ON b.id = s.broker_connection_id "
      "WHERE t.deleted_at IS NULL AND b.broker_type = 'binance' "
      "AND s.instrument_type IN ('futures', 'usdcm_futures')");
  db.transaction([&] { TradeStatsRebuilder(db).rebuildAll(ids); });
}

}  // namespace vp::db::upgrade
