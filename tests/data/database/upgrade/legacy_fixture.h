/*
 * Builds the schema of an old database file by working backwards from the current table
 * declarations. createLegacySchema picks from additions() what came after the wanted version,
 * walks the declared tables and writes a CREATE TABLE for each that remains, without its later
 * columns and with the few old names and constraints put back by hand. A table or column added by
 * a new step therefore needs an entry in the list, or the old files would already contain it. The
 * connection must be to an empty file, because the tables are created without IF NOT EXISTS.
 */
#pragma once
// Database files as older builds left them: the final tables without what the upgrade
// steps after `version` added (their tables, their columns, their renames), stamped with
// `version`. Shared by the upgrade tests and the upgrade benchmark.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/database/connection.h"
#include "data/database/table.h"
#include "data/database/tables/all_tables.h"

namespace vp::db::legacy {

struct Addition {
  // The step that brings the table or column in; files at this version or above have it. With 12
  // for sheets, a file at 11 lacks the table and one at 12 has it.
  int version;
  const char* table;
  const char* column;  // nullptr: the whole table
};

// What each step added to the final tables (tables created by creation are there at 1).
inline const std::vector<Addition>& additions() {
  // Names are the current ones, even where a thing was first added under another: sheet_id stands
  // at 12, though files at 12 and 13 call it journal_id. A table may appear both whole and by
  // column, as sheets does at 12 and 14; below 12 the column entries then have no effect, since
  // the table is left out.
  static const std::vector<Addition> a = {
      {2, "template_columns", "dropdown_option_colors"},
      {7, "sync_queue", "user_id"},
      {8, "field_registry", "is_recommended"},
      {8, "field_registry", "default_dropdown_options"},
      {9, "broker_connections", nullptr},
      {9, "trades", "external_id"},
      {9, "trades", "broker_connection_id"},
      {9, "trades", "imported_at"},
      {9, "trades", "raw_data"},
      {10, "trades", "context"},
      {10, "trades", "source"},
      {10, "trades", "source_label"},
      {10, "trades", "is_edited"},
      {10, "trades", "user_edited_at"},
      {10, "trades", "original_data"},
      {10, "trades", "fingerprint"},
      {10, "trades", "linked_trade_ids"},
      {10, "trades", "last_synced_at"},
      {10, "research_studies", nullptr},
      {10, "research_entries", nullptr},
      {10, "custom_tables", nullptr},
      {10, "custom_entries", nullptr},
      {12, "sheets", nullptr},
      {12, "trades", "sheet_id"},
      {12, "trade_stats_data", "sheet_id"},
      {13, "table_templates", "description"},
      {13, "table_templates", "is_system"},
      {14, "sheets", "type"},
      {14, "sheets", "description"},
      {14, "sheets", "icon"},
      {14, "sheets", "color"},
      {14, "sheets", "entry_count"},
      {14, "sheets", "filter_ticker"},
      {14, "sheets", "filter_date_from"},
      {14, "sheets", "filter_date_to"},
      {17, "setups", nullptr},
      {17, "setup_images", nullptr},
      {18, "trade_images", "uploaded_at"},
      {18, "setup_images", "uploaded_at"},
      {19, "setups", "market_context"},
      {19, "setups", "entry_rules"},
      {19, "setups", "exit_rules"},
      {19, "setup_images", "category"},
      {19, "setup_images", "caption"},
      {19, "setup_images", "updated_at"},
      {19, "trade_stats_data", "setup"},
      {20, "mentor_relationships", nullptr},
      {20, "invite_codes", nullptr},
      {20, "trade_comments", nullptr},
      {20, "trade_privacy", nullptr},
      {21, "table_templates", "copied_from_id"},
      {22, "research_studies", "source"},
      {22, "research_studies", "trade_filter"},
      {22, "research_entries", "trade_id"},
      {23, "research_groups", nullptr},
      {23, "research_studies", "group_id"},
      {24, "mentor_relationships", "share_trades"},
      {24, "mentor_relationships", "share_setup"},
      {24, "mentor_relationships", "real_time_sync"},
      {24, "shared_trade_sheets", nullptr},
      {25, "mentor_relationships", "share_research"},
      {26, "research_entries", "screenshot_storage_path"},
      {27, "shared_setups", nullptr},
      {27, "shared_studies", nullptr},
      {28, "mentor_relationships", "mentor_notes"},
      {29, "saved_filters", nullptr},
      {31, "mentor_hidden_items", nullptr},
      {32, "trade_stats_data", "followed_plan"},
      {32, "trade_stats_data", "emotion_before"},
      {32, "trade_stats_data", "mistake_tags"},
      {32, "trade_stats_data", "planned_rr"},
      {32, "trade_stats_data", "higher_tf_bias"},
      {33, "trade_stats_data", "exit_time"},
      {37, "mentor_relationships", "data_retention_mode"},
      {44, "template_columns", "is_broker_locked"},
      {44, "sheets", "broker_connection_id"},
      {44, "sheets", "instrument_type"},
      {44, "broker_connections", "import_settings"},
      {46, "trades", "verified_hash"},
      {46, "trades", "verified_at"},
      {46, "trades", "verification_version"},
      {51, "trades", "entry_timezone"},
      {58, "trade_stats_data", "asset"},
      {61, "sheets", "default_currency"},
      {62, "table_templates", "is_auto_generated"},
      {67, "trade_images", "annotations_json"},
      {67, "trade_images", "annotations_visible"},
      {67, "setup_images", "annotations_json"},
      {67, "setup_images", "annotations_visible"},
      {67, "research_entries", "annotations_json"},
      {67, "research_entries", "annotations_visible"},
      {68, "trade_stats_data", "entry_at"},
      {71, "setups", "custom_sections_json"},
      {71, "setups", "section_title_overrides_json"},
      {71, "setups", "custom_blocks_json"},
      {71, "setups", "category_title_overrides_json"},
      {72, "sync_queue", "namespace"},
      {75, "setups", "conditions_json"},
      {75, "trade_stats_data", "conditions"},
      {76, "csv_import_templates", nullptr},
      {87, "sheets", "broker_type"},
      {88, "sheets", "import_settings"},
      {91, "broker_connections", "sub_broker_id"},
      {93, "trade_fills", nullptr},
      {100, "csv_import_templates", "timezone"},
      {100, "csv_import_templates", "date_format"},
      {102, "trade_stats_data", "r_value_net"},
      {103, "trade_stats_data", "total_fee"},
      {104, "trade_stats_data", "mae_r"},
      {106, "sheets", "use_planned_risk"},
      {106, "trade_stats_data", "planned_risk_dollars"},
      {106, "trade_stats_data", "use_planned_risk"},
      {110, "broker_connections", "webhook_signing_key"},
      {111, "user_custom_columns", nullptr},
      {115, "template_columns", "dropdown_option_categories"},
  };
  return a;
}

// Creates the tables of a file at `version` and stamps it; the caller adds rows.
inline void createLegacySchema(Connection& db, int version) {
  std::set<std::string> missingTables;
  std::map<std::string, std::set<std::string>> missingColumns;
  for (const Addition& a : additions()) {
    // What the file's own version added is already there, so a file at 14 keeps the sheets columns
    // of step 14 and loses those of 44.
    if (a.version <= version) continue;
    if (a.column) {
      missingColumns[a.table].insert(a.column);
    } else {
      missingTables.insert(a.table);
    }
  }
  db.execute("PRAGMA foreign_keys = OFF");
  for (const TableCore* table : allTables()) {
    std::string name = table->name();
    if (missingTables.count(name)) continue;
    // This holds for versions 12 and 13, as below 12 the table has been skipped already. Only the
    // local name changes; the checks below go on using table->name(), which stays sheets.
    if (name == "sheets" && version < 14) name = "journals";
    std::string sql = "CREATE TABLE " + name + " (";
    bool first = true;
    auto add = [&](const std::string& def) {
      sql += (first ? "" : ", ") + def;
      first = false;
    };
    for (const ColumnSpec& spec : table->columnSpecs()) {
      // operator[] makes an empty set for a table without later columns, so the count is 0 and the
      // column stays.
      if (missingColumns[table->name()].count(spec.name)) continue;
      // Reached only at 12 and 13, because below 12 the check above has dropped sheet_id. A file
      // at 13 gets journal_id, one at 14 gets sheet_id. The reference has to name journals, the
      // table as it is called in that file.
      if (spec.name == "sheet_id" && version < 14 &&
          (table->name() == "trades" || table->name() == "trade_stats_data")) {
        add("journal_id TEXT REFERENCES journals(id)");
        continue;
      }
      // Step 43 renames these two columns, so a file at 42 has trade_date and trade_time where one
      // at 43 has entry_date and entry_time.
      if (table->name() == "trade_stats_data" && version < 43 && spec.name == "entry_date") {
        add("trade_date INTEGER");
        continue;
      }
      if (table->name() == "trade_stats_data" && version < 43 && spec.name == "entry_time") {
        add("trade_time INTEGER");
        continue;
      }
      // Step 40 lifts this NOT NULL, and a fixture with the current definition would leave it
      // nothing to do.
      if (table->name() == "research_entries" && version < 40 && spec.name == "ticker") {
        add("ticker TEXT NOT NULL");
        continue;
      }
      add(spec.definitionSql());
    }
    if (table->name() == "trades" && version < 15) add("template_id TEXT");
    // The column is not among the declared ones, so it is added by hand to files from 32 on; a
    // declared column of the same name would make the CREATE TABLE fail as a duplicate.
    if (table->name() == "trade_stats_data" && version >= 32) add("actual_rr REAL");
    // A constraint over two columns cannot be part of one column's definition. It comes last
    // because SQL takes table constraints after the columns.
    if (table->name() == "template_columns") add("UNIQUE (template_id, semantic_type)");
    db.execute(sql + ")");
  }
  // A table that files from 24 to 91 have and the current declarations do not, so it is spelled
  // out here.
  if (version >= 24 && version < 92) {
    db.execute(
        "CREATE TABLE specific_shared_trades (id TEXT NOT NULL PRIMARY KEY, connection_id TEXT "
        "NOT NULL, trade_id TEXT NOT NULL, message TEXT, is_viewed INTEGER NOT NULL DEFAULT 0, "
        "viewed_at INTEGER, created_at INTEGER NOT NULL)");
  }
  // The checks are on when this returns; a caller that wants to add rows regardless of their
  // parents has to switch them off again, as makeFixture does.
  db.execute("PRAGMA foreign_keys = ON");
  // An upgrade through AppDatabase starts from this number, so it has to match the shape built
  // above.
  db.setUserVersion(version);
}

}  // namespace vp::db::legacy
