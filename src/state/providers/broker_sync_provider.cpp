/*
 * Runs the manual sync of one broker connection, publishes its progress, and separately checks
 * whether old verified trades still wait for recovery. syncConnection looks the connection up,
 * publishes a running progress, hands the connection to syncAllConnections and then publishes a
 * completed copy, with the outcome also recorded in the import analytics. isSyncingProvider is
 * derived from that same progress. The legacy check stands apart from this path: it only counts,
 * logs and answers.
 */
#include "state/providers/broker_sync_provider.h"

#include <chrono>
#include <stdexcept>

#include "data/database/app_database.h"
#include "data/database/daos/broker_connections_dao.h"
#include "data/logging/sync_logger.h"
#include "domain/utils/log.h"
#include "services/broker_adapters/broker_connection_sync.h"
#include "state/providers/database_provider.h"
#include "state/providers/import_analytics_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/sync_mode_provider.h"

namespace vp::state {

const Provider<bool> isSyncingProvider("isSyncingProvider", [](Ref& ref) {
  const auto& progress = ref.watch(syncProgressProvider);
  return progress.has_value() && !progress->isComplete;
});

const NotifierProvider<BrokerConnectionsNotifier> brokerConnectionsNotifierProvider(
    "brokerConnectionsNotifierProvider",
    [](Ref& ref) { return std::make_shared<BrokerConnectionsNotifier>(ref.container()); });

SyncResult BrokerConnectionsNotifier::syncConnection(const std::string& connectionId) {
  auto db = _container.read(databaseProvider);
  // A connection marked deleted is treated as missing. Both cases throw before the try block, so
  // neither touches the progress or the counters.
  const auto connection = db->brokerConnectionsDao().getConnection(connectionId);
  if (!connection || connection->isDeleted) throw std::runtime_error(kConnectionNotFound);
  // MetaTrader accounts push their own trades through the expert advisor.
  if (connection->brokerType == "mt4" || connection->brokerType == "mt5") return SyncResult{};

  auto& progress = _container.notifier(syncProgressProvider);
  // Kept as the base of both end states: success and failure copy it, so the id and name stay the
  // same throughout.
  SyncProgress running;
  running.connectionId = connection->id;
  running.connectionName = connection->displayName;
  running.message = "Connecting to " + connection->displayName + "...";
  progress.set(running);

  // Taken before the try so that the failure path can measure its duration too; a steady clock
  // ignores changes to the system time.
  const auto started = std::chrono::steady_clock::now();
  try {
    const auto results = syncAllConnections({*connection});
    // Results are keyed by connection id; no entry for this one counts as the server not being
    // reached. Throwing inside the try sends both cases through the common failure path below.
    const auto it = results.find(connection->id);
    if (it == results.end()) throw std::runtime_error(kBrokerSyncUnreachable);
    if (!it->second.ok()) throw std::runtime_error(it->second.errors.front());
    SyncResult result;
    result.imported = it->second.tradesSynced;
    result.duration = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    SyncProgress done = running;
    done.isComplete = true;
    done.message = "Sync complete";
    done.result = result;
    progress.set(done);
    _container.notifier(importAnalyticsProvider).recordSync(connection->brokerType, {}, true, result.imported);
    return result;
  } catch (const std::exception& e) {
    const std::string text = e.what();
    debugLog("BrokerSync", "Sync of " + connection->id + " failed: " + text);
    SyncResult failed;
    failed.errors = 1;
    failed.errorMessages = {text};
    failed.duration = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    SyncProgress done = running;
    done.isComplete = true;
    done.message = "Sync failed";
    done.result = failed;
    progress.set(done);
    _container.notifier(importAnalyticsProvider).recordSync(connection->brokerType, {text}, false, 0);
    // Rethrows the same exception after the dialog and the counters have been brought up to date.
    throw;
  }
}

bool BrokerLegacyReconcile::runOnce(ProviderContainer& container, db::AppDatabase& db, const std::string& userId) {
  try {
    auto prefs = container.read(preferencesStoreProvider);
    // Without a preferences store the flag counts as not set and the check goes on.
    if (prefs && prefs->getBool(kLegacyRelabelDoneKeyPrefix + userId).value_or(false)) return false;
    if (!container.read(brokerCloudEnabledProvider)) return false;
    // A missing version counts as old: NULL and 1 are counted, 2 is not, and a trade with an empty
    // hash is left out.
    const int64_t legacy =
        db.connection()
            .queryInt("SELECT COUNT(*) FROM trades WHERE user_id = ? AND deleted_at IS NULL AND source = 'api_sync' "
                      "AND verified_hash IS NOT NULL AND verified_hash <> '' "
                      "AND (verification_version IS NULL OR verification_version < 2)",
                      userId)
            .value_or(0);
    if (legacy == 0) return false;
    SyncLogger::log("P5: " + std::to_string(legacy) + " legacy verified trades wait for recovery");
    return true;
  } catch (const std::exception& e) {
    // A failed query gives the same false as finding nothing; only the log line tells them apart.
    SyncLogger::log(std::string("P5: legacy recovery deferred: ") + e.what());
    return false;
  }
}

}  // namespace vp::state
