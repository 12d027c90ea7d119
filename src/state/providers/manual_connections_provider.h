#pragma once
// The user's file-import connections (status "manual") with the sheets they feed and the
// trades those hold, following the tables; and what the connections screen writes: a new
// manual connection, and removing one (its sheets and trades stay).
#include <cstdint>
#include <string>
#include <vector>

#include "data/database/tables/broker_connections.h"
#include "data/database/tables/sheets.h"
#include "domain/broker/broker_catalog.h"
#include "state/container/provider_container.h"
#include "state/providers/stream_notifier.h"

namespace vp::state {

inline constexpr const char* kManualConnectionStatus = "manual";

struct ManualConnectionRow {
  db::BrokerConnection connection;
  std::vector<db::Sheet> sheets;  // live sheets it feeds, by name; empty once deleted
  int64_t tradeCount = 0;         // live trades of those sheets
  bool operator==(const ManualConnectionRow&) const = default;
};
using ManualConnectionRows = std::vector<ManualConnectionRow>;

// Newest connection first; re-read after every commit to connections, sheets or trades.
extern const NotifierProvider<StreamNotifier<ManualConnectionRows>> manualConnectionsProvider;

// Inserts the manual connection `connectionId` of the entry's broker for the current user
// (named after the broker, its own id as credential reference, import settings
// {"mode":"manual","accountId":null}) and queues it while sync is on. Errors reach the
// caller.
void addManualConnection(ProviderContainer& container, const BrokerCatalogEntry& entry,
                         const std::string& connectionId);

struct ConnectionRemovalCounts {
  int64_t trades = 0;         // live trades in the connection's sheets
  int64_t userOrganized = 0;  // of those, the ones the user merged or split
  bool operator==(const ConnectionRemovalCounts&) const = default;
};
ConnectionRemovalCounts connectionRemovalCounts(ProviderContainer& container, const std::string& connectionId);
// Soft-deletes the connection alone and queues it while sync is on; its sheets keep their
// binding and trades.
void removeConnection(ProviderContainer& container, const std::string& connectionId);

}  // namespace vp::state
