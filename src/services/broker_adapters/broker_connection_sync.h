#pragma once
// Broker connection work the shell starts: the sheet broker-type back-fill and the sync of
// every connection. Until the broker-sync client exists, a sync reports each connection as
// not synced instead of reaching out.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "data/database/tables/broker_connections.h"

namespace vp::db {
class AppDatabase;
}

namespace vp {

inline constexpr const char* kBrokerSyncUnreachable = "broker-sync server unreachable";

struct ConnectionSyncResult {
  std::string connectionId;
  int tradesSynced = 0;
  std::vector<std::string> errors;
  bool ok() const { return errors.empty(); }
};

// Results by connection id; never throws for a single connection.
std::map<std::string, ConnectionSyncResult> syncAllConnections(
    const std::vector<db::BrokerConnection>& connections);

// Pushes one changed row: (table, row id).
using PushOne = std::function<void(const std::string& table, const std::string& id)>;

// Stamps the broker type of its connection on each of the user's live sheets that has a
// connection but no broker type; answers how many changed. `pushOne` may be empty.
int backfillSheetBrokerTypes(db::AppDatabase& database, const PushOne& pushOne,
                             const std::string& userId);

}  // namespace vp
