/*
 * Reads the broker connections whose status is manual and writes single connections. The read side
 * is a stream over three tables that builds the whole row list again through readRows. The write
 * side changes one connection through its DAO and then gives its id to the sync service. In both
 * writers the local write comes first, so the queued id names a row that already holds its new
 * state. Nothing is queued while the sync service is absent or disabled.
 */
#include "state/providers/manual_connections_provider.h"

#include "data/database/app_database.h"
#include "data/database/daos/broker_connections_dao.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/trades_dao.h"
#include "domain/utils/json.h"
#include "domain/utils/time_utils.h"
#include "services/sync_service.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/sync_provider.h"

namespace vp::state {

namespace {

std::vector<std::string> sheetIdsOf(const std::vector<db::Sheet>& sheets) {
  std::vector<std::string> ids;
  ids.reserve(sheets.size());
  for (const auto& s : sheets) ids.push_back(s.id);
  return ids;
}

// Runs two queries for each manual connection, in the order in which the DAO lists them.
// Connections of another status are dropped before their queries run.
ManualConnectionRows readRows(db::AppDatabase& db, const std::string& userId) {
  ManualConnectionRows rows;
  for (auto& connection : db.brokerConnectionsDao().getConnectionsForUser(userId)) {
    if (connection.status != kManualConnectionStatus) continue;
    ManualConnectionRow row;
    row.sheets = db.sheetsDao().getSheetsForBrokerConnection(connection.id);
    row.tradeCount = db.tradesDao().getTradeCountForSheets(sheetIdsOf(row.sheets));
    // Moved last, because the sheet query above still needs the connection's id.
    row.connection = std::move(connection);
    rows.push_back(std::move(row));
  }
  return rows;
}

void queueConnection(ProviderContainer& container, const std::string& connectionId) {
  auto sync = container.read(syncServiceProvider);
  if (sync && sync->isEnabled()) sync->enqueueRecord("broker_connections", connectionId);
}

}  // namespace

const NotifierProvider<StreamNotifier<ManualConnectionRows>> manualConnectionsProvider(
    "manualConnectionsProvider", [](Ref& ref) {
      auto db = ref.watch(databaseProvider);
      std::string userId = ref.watch(currentUserIdProvider);
      // The database pointer and the user id are captured by value, since the reads run after this
      // initialiser has returned. A change of user rebuilds the provider with the new id.
      return StreamNotifier<ManualConnectionRows>::start([db, userId](auto onRows, auto onError) {
        return db->watchRows<ManualConnectionRows>(
            {"broker_connections", "sheets", "trades"}, [db, userId] { return readRows(*db, userId); },
            std::move(onRows), std::move(onError));
      });
    });

void addManualConnection(ProviderContainer& container, const BrokerCatalogEntry& entry,
                         const std::string& connectionId) {
  auto db = container.read(databaseProvider);
  const std::string& id = connectionId;
  // One reading of the clock serves both stamps, so a new connection has equal creation and update
  // times.
  const int64_t now = nowSeconds();
  db::BrokerConnectionsCompanion c;
  c.id = id;
  c.userId = container.read(currentUserIdProvider);
  c.brokerType = brokerTypeOf(entry);
  c.displayName = entry.name;
  c.status = std::string(kManualConnectionStatus);
  c.credentialRef = id;
  c.importSettings.emplace(toCompactJson(Json{{"mode", "manual"}, {"accountId", nullptr}}));
  c.createdAt = now;
  c.updatedAt = now;
  db->brokerConnectionsDao().insertConnection(c);
  queueConnection(container, id);
}

ConnectionRemovalCounts connectionRemovalCounts(ProviderContainer& container, const std::string& connectionId) {
  auto db = container.read(databaseProvider);
  // The sheet ids are read once, so both counts describe the same sheets.
  const auto ids = sheetIdsOf(db->sheetsDao().getSheetsForBrokerConnection(connectionId));
  return {db->tradesDao().getTradeCountForSheets(ids), db->tradesDao().countUserOrganizedForSheets(ids)};
}

void removeConnection(ProviderContainer& container, const std::string& connectionId) {
  container.read(databaseProvider)->brokerConnectionsDao().deleteConnection(connectionId);
  queueConnection(container, connectionId);
}

}  // namespace vp::state
