#include "data/database/schema/schema.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "data/database/connection.h"
#include "data/database/schema/import_indexes.h"
#include "data/database/schema/upgrade_steps.h"
#include "data/database/seed/field_registry_seed.h"
#include "data/database/tables/all_tables.h"
#include "domain/utils/time_utils.h"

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
  createImportLookupIndexes(db);
  seedFieldRegistry(db);
}

void upgradeSchema(Connection& db, int from, int to) {
  if (from < 1 || to != kSchemaVersion) {
    throw std::invalid_argument("Cannot upgrade the database from version " +
                                std::to_string(from) + " to " + std::to_string(to));
  }
  upgrade::StepContext context{db, from};
  for (const upgrade::UpgradeStep& step : upgrade::upgradeSteps()) {
    if (step.version <= from || step.version > to) continue;
    context.now = nowSeconds();
    // One transaction per step: a cut leaves each step whole or not begun.
    if (step.inTransaction) {
      db.transaction([&] { step.run(context); });
    } else {
      step.run(context);
    }
    if (const auto& observer = upgrade::stepObserver()) observer(step.version);
  }
  // The rebuild reads the final form of the tables, so it runs once, after the last step.
  if (context.fullRebuild) {
    upgrade::rebuildAllLiveTradeStats(db);
  } else if (context.binanceRebuild) {
    upgrade::rebuildBinanceFuturesTradeStats(db);
  }
}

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
  // Duplicate look-ups of imports need these on every file, old or new.
  createImportLookupIndexes(db);
  // Only upgraded files got these from their steps; every study page reads its entries by
  // study and the research list the studies by user.
  db.execute(
      "CREATE INDEX IF NOT EXISTS idx_research_studies_user ON research_studies(user_id) "
      "WHERE deleted_at IS NULL");
  db.execute(
      "CREATE INDEX IF NOT EXISTS idx_research_entries_study ON research_entries(study_id) "
      "WHERE deleted_at IS NULL");
}

}  // namespace vp::db
