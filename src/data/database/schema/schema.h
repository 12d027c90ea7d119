#pragma once
// The schema of the local database: what a new file is created with, the upgrade steps
// of older files, and the fix-ups that run at every open.
namespace vp::db {

class Connection;

inline constexpr int kSchemaVersion = 118;

// Creates every table, index and seed row of a new file.
void createSchema(Connection& db);
// Brings a file of version `from` (1 <= from < kSchemaVersion) to `to`.
void upgradeSchema(Connection& db, int from, int to);
// Runs at every open, after creation or upgrade.
void runPerOpenFixups(Connection& db);

}  // namespace vp::db
