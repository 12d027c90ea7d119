/*
 * Reads and changes broker connection rows through the shared table object. The reads skip rows
 * flagged as deleted; the field updates and the soft delete go through one helper that stamps the
 * time of change, while the hard delete removes the row itself.
 */
#include "data/database/daos/broker_connections_dao.h"

#include "data/database/app_database.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"

namespace vp::db {

namespace {

// Overwrites any updatedAt the caller set. The condition is the id alone, so a row already flagged
// as deleted is changed too.
void updateById(AppDatabase& db, BrokerConnectionsCompanion changes, const std::string& id) {
  changes.updatedAt = nowSeconds();
  brokerConnectionsTable().update(db.connection(), changes, "id = ?", id);
}

}  // namespace

BrokerConnectionsDao::Rows BrokerConnectionsDao::getConnectionsForUser(const std::string& userId) {
  // Created in the same second, the later one still comes first.
  return brokerConnectionsTable().select(_db.connection(),
                                         "WHERE user_id = ? AND is_deleted = 0 ORDER BY created_at DESC, rowid DESC",
                                         userId);
}

std::unique_ptr<WatchQuery> BrokerConnectionsDao::watchConnections(
    const std::string& userId, std::function<void(const Rows&)> onRows) {
  // The closure keeps this DAO's pointer, so the DAO must outlive the watch.
  auto run = [this, userId, onRows = std::move(onRows)] { onRows(getConnectionsForUser(userId)); };
  auto watch = _db.watchTables({"broker_connections"}, run);
  // Runs after the watch is registered, so a write between the two is not missed. The first rows
  // reach onRows before the caller holds the returned watch.
  run();
  return watch;
}

BrokerConnectionsDao::Rows BrokerConnectionsDao::getConnectionsByType(const std::string& userId,
                                                                      const std::string& brokerType) {
  return brokerConnectionsTable().select(
      _db.connection(), "WHERE user_id = ? AND broker_type = ? AND is_deleted = 0", userId,
      brokerType);
}

std::optional<BrokerConnection> BrokerConnectionsDao::getConnection(const std::string& id) {
  return brokerConnectionsTable().selectOne(_db.connection(), "WHERE id = ? AND is_deleted = 0", id);
}

void BrokerConnectionsDao::insertConnection(const BrokerConnectionsCompanion& connection) {
  brokerConnectionsTable().insert(_db.connection(), connection);
}

// Takes no status: it writes "connected" whatever the row held.
void BrokerConnectionsDao::updateStatus(const std::string& id) {
  BrokerConnectionsCompanion c;
  c.status = std::string("connected");
  updateById(_db, std::move(c), id);
}

// Joins without escaping, so an id must not contain a comma: A1 and B2 become "A1,B2". An empty
// list stores an empty text, which firstAccountId reads as no account.
void BrokerConnectionsDao::updateAccountIds(const std::string& id,
                                            const std::vector<std::string>& accountIds) {
  std::string joined;
  for (size_t i = 0; i < accountIds.size(); ++i) {
    if (i) joined += ",";
    joined += accountIds[i];
  }
  BrokerConnectionsCompanion c;
  c.accountIds.emplace(joined);
  updateById(_db, std::move(c), id);
}

void BrokerConnectionsDao::updateImportSettings(const std::string& id, const std::string& settingsJson) {
  BrokerConnectionsCompanion c;
  c.importSettings.emplace(settingsJson);
  updateById(_db, std::move(c), id);
}

void BrokerConnectionsDao::updateWebhookSigningKey(const std::string& id,
                                                   const std::optional<std::string>& key) {
  BrokerConnectionsCompanion c;
  // Sets the field even when key is nullopt, which keeps clearing the key distinct from leaving it
  // untouched.
  c.webhookSigningKey.emplace(key);
  updateById(_db, std::move(c), id);
}

void BrokerConnectionsDao::deleteConnection(const std::string& id) {
  BrokerConnectionsCompanion c;
  c.isDeleted = true;
  updateById(_db, std::move(c), id);
}

void BrokerConnectionsDao::hardDeleteConnection(const std::string& id) {
  brokerConnectionsTable().deleteWhere(_db.connection(), "id = ?", id);
}

std::optional<std::string> BrokerConnectionsDao::firstAccountId(
    const std::optional<std::string>& accountIds) {
  if (!accountIds) return std::nullopt;
  // Without a comma, find gives npos and substr takes the whole text. "A1,B2" gives "A1", but
  // ",B2" gives nullopt: later ids are not tried.
  std::string first = trimUtf8(accountIds->substr(0, accountIds->find(',')));
  if (first.empty()) return std::nullopt;
  return first;
}

}  // namespace vp::db
