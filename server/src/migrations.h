#pragma once
// The schema's SQL files, applied once each in name order and recorded with a hash of their
// text, so that a file edited after it was applied is noticed instead of silently skipped.
#include <QString>

#include <string>
#include <vector>

namespace vp::cloud {

struct MigrationFile {
  std::string name;    // "auth/0001_roles.sql", "migrations/0001_profiles.sql"
  std::string text;
  std::string sha256;  // lower-case hex of the text
};

// server/auth/*.sql, then server/migrations/*.sql, each folder in name order.
std::vector<MigrationFile> migrationFiles(const QString& sqlDir);

// Applies the files not yet recorded in vorn_plix.schema_migrations, each in its own
// transaction, as the owner role. Holds an advisory lock meanwhile, so a second server
// starting at the same time waits and then finds nothing left to do. Returns the names it
// applied. Throws std::runtime_error naming the file that failed or whose text changed.
std::vector<std::string> runMigrations(const std::string& ownerConninfo, const QString& sqlDir);

std::string sha256Hex(const std::string& text);

}  // namespace vp::cloud
