/*
 * Answers sync requests for broker connections without contacting a server, and copies missing
 * broker types from connections onto the sheets linked to them. The copying reads the candidate
 * sheets first, then looks up, updates and pushes them one by one.
 */
#include "services/broker_adapters/broker_connection_sync.h"

#include "data/database/app_database.h"
#include "data/database/daos/broker_connections_dao.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"

namespace vp {

std::map<std::string, ConnectionSyncResult> syncAllConnections(
    const std::vector<db::BrokerConnection>& connections) {
  std::map<std::string, ConnectionSyncResult> results;
  for (const auto& c : connections) {
    ConnectionSyncResult r;
    r.connectionId = c.id;
    // A single error is enough to make ok() false, and tradesSynced stays 0.
    r.errors.assign(1, std::string(kBrokerSyncUnreachable));
    results[c.id] = std::move(r);
  }
  return results;
}

int backfillSheetBrokerTypes(db::AppDatabase& database, const PushOne& pushOne,
                             const std::string& userId) {
  struct Pending {
    std::string sheetId;
    std::string connectionId;
  };
  // Gathered in full so that the SELECT is finished before the loop below updates the same table.
  std::vector<Pending> pending;
  {
    auto rows = database.connection().prepare(
        "SELECT id, broker_connection_id FROM sheets WHERE user_id = ? AND deleted_at IS NULL "
        "AND broker_connection_id IS NOT NULL AND broker_connection_id != '' "
        "AND (broker_type IS NULL OR broker_type = '')");
    rows.bindAll(userId);
    while (rows.step()) pending.push_back({rows.columnText(0), rows.columnText(1)});
  }
  int changed = 0;
  for (const auto& p : pending) {
    auto connection = database.brokerConnectionsDao().getConnection(p.connectionId);
    // A sheet whose connection is gone or has no type itself stays unstamped, so a later call
    // picks it up again.
    if (!connection || connection->brokerType.empty()) continue;
    database.connection().run("UPDATE sheets SET broker_type = ?, updated_at = ? WHERE id = ?",
                              connection->brokerType, nowSeconds(), p.sheetId);
    ++changed;
    // Called after the update, so the callback finds the new broker type in the row.
    if (pushOne) pushOne("sheets", p.sheetId);
  }
  if (changed > 0)
    debugLog("BrokerSync", "Sheet broker_type backfill: stamped " + std::to_string(changed) + " sheet(s)");
  return changed;
}

}  // namespace vp
