#pragma once
// The push namespace ("general", "broker" or "mentor") of one local row, for writers of the
// data layer that queue their own outbox entries (copy-on-write, merge, split). The sync
// engine's PushScopeHelper gives the same answers.
#include <cstdint>
#include <string>

namespace vp::db {

class AppDatabase;

// "general" for unknown tables and on any error. Broker trades, and the trades the user
// merged or split from them (they keep the broker connection), are "broker". Rows of a
// trade (statistics, fills, screenshots) follow the trade; a template and its columns are "mentor" while a sheet or
// study on it is shared on an active relationship.
std::string outboxNamespaceFor(AppDatabase& db, const std::string& table, const std::string& recordId);

// One outbox entry for the row under its namespace, stamped `createdAt` (Unix seconds).
// Errors of the insert reach the caller.
void enqueueUnderRowNamespace(AppDatabase& db, const std::string& table, const std::string& recordId,
                              const std::string& operation, const std::string& userId, int64_t createdAt,
                              bool silent = false);

}  // namespace vp::db
