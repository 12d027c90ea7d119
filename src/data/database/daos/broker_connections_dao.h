#pragma once
// The local rows of the user's broker account links. Holds no broker logic and queues
// nothing for sync: callers mirror connection rows to the cloud themselves. The webhook
// signing key is a secret: the row's text and JSON forms show it masked.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/broker_connections.h"
#include "data/database/watch_query.h"

namespace vp::db {

class AppDatabase;

class BrokerConnectionsDao {
 public:
  using Rows = std::vector<BrokerConnection>;

  explicit BrokerConnectionsDao(AppDatabase& db) : _db(db) {}
  BrokerConnectionsDao(const BrokerConnectionsDao&) = delete;
  BrokerConnectionsDao& operator=(const BrokerConnectionsDao&) = delete;

  // Live rows of the user, newest created first.
  Rows getConnectionsForUser(const std::string& userId);
  // Emits the list at once and after every committed write to the table.
  std::unique_ptr<WatchQuery> watchConnections(const std::string& userId,
                                               std::function<void(const Rows&)> onRows);
  Rows getConnectionsByType(const std::string& userId, const std::string& brokerType);
  // nullopt when absent or soft-deleted.
  std::optional<BrokerConnection> getConnection(const std::string& id);
  void insertConnection(const BrokerConnectionsCompanion& connection);

  // Updates and deletes select by id alone (soft-deleted rows too); an unknown id changes
  // nothing. Each stamps updated_at with now.
  void updateStatus(const std::string& id);  // to "connected"
  void updateAccountIds(const std::string& id, const std::vector<std::string>& accountIds);
  void updateImportSettings(const std::string& id, const std::string& settingsJson);
  void updateWebhookSigningKey(const std::string& id, const std::optional<std::string>& key);
  void deleteConnection(const std::string& id);  // soft delete
  void hardDeleteConnection(const std::string& id);

  // The first id of an account_ids text; nullopt when there is none.
  static std::optional<std::string> firstAccountId(const std::optional<std::string>& accountIds);

 protected:
  AppDatabase& _db;  // not owned; outlives the DAO
};

}  // namespace vp::db
