#pragma once
// Decides which push namespace ("general", "broker" or "mentor") a queued row belongs to,
// so that a storage mode can keep whole kinds of data on this machine.
#include <cstdint>
#include <optional>
#include <string>

namespace vp::db {
class AppDatabase;
}

namespace vp {

class PushScopeHelper {
 public:
  explicit PushScopeHelper(db::AppDatabase& db) : _db(db) {}

  // The namespace of one local row (db::outboxNamespaceFor); "general" for unknown tables
  // and on any error. Rows of a trade (statistics, fills, screenshots) follow the trade; a template and its columns
  // are "mentor" while a sheet or study on it is shared on an active relationship.
  std::string namespaceFor(const std::string& table, const std::string& recordId);
  // The namespace namespaceFor gives a trade row of that source and sheet, asked before
  // the row is written.
  std::string namespaceForNewTrade(const std::string& source, const std::optional<std::string>& sheetId);

  // Queues one "trades" entry with the trade's namespace and returns its row key. Errors
  // of the insert reach the caller.
  static int64_t enqueueWithNamespace(db::AppDatabase& db, const std::string& tradeId, const std::string& userId,
                                      const std::string& operation = "upsert", bool silent = false);

 private:
  db::AppDatabase& _db;  // not owned
};

}  // namespace vp
