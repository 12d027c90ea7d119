#include "data/database/schema/schema.h"

#include <optional>
#include <string>

#include "data/database/connection.h"
#include "data/database/seed/field_registry_seed.h"
#include "data/database/tables/all_tables.h"

namespace vp::db {

namespace {

constexpr const char* kLevelOptions =
    R"(["ORB","PDH","PWH","PMH","ATH","PDL","PWL","PML","ATL","DO","WO","MO","IPO"])";

struct ColumnFix {
  const char* name;
  const char* type;
};

// Columns that older files may lack; added in this order.
constexpr ColumnFix kStatsColumnFixes[] = {
    {"followed_plan", "INTEGER"}, {"emotion_before", "TEXT"}, {"mistake_tags", "TEXT"},
    {"planned_rr", "REAL"},       {"actual_rr", "REAL"},      {"higher_tf_bias", "TEXT"},
};

void addColumnIfMissing(Connection& db, const char* table, const ColumnFix& column) {
  if (db.columnExists(table, column.name)) return;
  // Names come from the constants above, never from outside input.
  std::string sql = "ALTER TABLE ";
  sql += table;
  sql += " ADD COLUMN ";
  sql += column.name;
  sql += ' ';
  sql += column.type;
  db.execute(sql);
}

void insertRegistryRowIfAbsent(Connection& db, const char* code, const char* dataType,
                               const char* displayName, const char* options) {
  const std::string sql =
      "INSERT OR IGNORE INTO field_registry (semantic_type, data_type, is_required_for_stats, "
      "is_recommended, default_display_name, category, default_dropdown_options) "
      "VALUES (?, ?, 0, 0, ?, 'core', ?)";
  if (options) {
    db.run(sql, std::string(code), std::string(dataType), std::string(displayName),
           std::string(options));
  } else {
    db.run(sql, std::string(code), std::string(dataType), std::string(displayName),
           std::optional<std::string>());
  }
}

}  // namespace

void createSchema(Connection& db) {
  createAllTables(db);
  createIndexes(db);
  seedFieldRegistry(db);
}

void upgradeSchema(Connection&, int, int) {}

void runPerOpenFixups(Connection& db) {
  db.execute("PRAGMA foreign_keys = ON");
  for (const ColumnFix& column : kStatsColumnFixes) {
    addColumnIfMissing(db, "trade_stats_data", column);
  }
  addColumnIfMissing(db, "trade_stats_data", {"exit_time", "INTEGER"});

  insertRegistryRowIfAbsent(db, "ASSET", "text", "Currency", nullptr);
  db.execute(
      "UPDATE template_columns SET display_name = 'Currency' "
      "WHERE semantic_type = 'ASSET' AND display_name = 'Asset'");
  insertRegistryRowIfAbsent(db, "ENTRY_LEVEL", "multiselect", "Entry Level", kLevelOptions);
  insertRegistryRowIfAbsent(db, "EXIT_LEVEL", "multiselect", "Exit Level", kLevelOptions);
  insertRegistryRowIfAbsent(db, "CONDITIONS", "conditions", "Conditions", nullptr);
}

}  // namespace vp::db
