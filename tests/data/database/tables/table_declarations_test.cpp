// The declared shape of the 30 tables as a created file holds it: required columns,
// defaults, references and unique keys, read back through PRAGMA.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/database/connection.h"
#include "data/database/table.h"
#include "data/database/tables/all_tables.h"

namespace vp::db {
namespace {

// Expected shape of one table, compared with what SQLite reports for a newly created one.
struct TableShape {
  const char* table;
  // Counts nullable and defaulted columns too, so adding such a column changes this number but not
  // the required set.
  size_t columnCount;
  // NOT NULL without a default: an insert must carry them.
  std::set<std::string> required;
};

// Rows are looked up by table name and the required names form a set, so neither order matters.
// For field_registry, 7 columns less 4 required and 2 with defaults leave one that is nullable.
const TableShape kShapes[] = {
    {"field_registry", 7, {"semantic_type", "data_type", "default_display_name", "category"}},
    {"table_templates", 11, {"id", "user_id", "name", "created_at", "updated_at"}},
    {"template_columns",
     18,
     {"id", "template_id", "display_name", "data_type", "sort_order", "created_at", "updated_at"}},
    {"sheets", 22, {"id", "user_id", "template_id", "name", "created_at", "updated_at"}},
    {"broker_connections",
     15,
     {"id", "user_id", "broker_type", "display_name", "credential_ref", "created_at",
      "updated_at"}},
    {"trades", 25, {"id", "user_id", "data", "created_at", "updated_at"}},
    {"trade_fills",
     19,
     {"id", "trade_id", "user_id", "fill_time", "side", "price", "quantity", "created_at",
      "updated_at"}},
    {"trade_stats_data", 37, {"trade_id", "user_id"}},
    {"trade_images", 12, {"id", "trade_id", "user_id", "storage_path", "file_name", "created_at"}},
    {"prop_settings", 12, {"id", "user_id", "template_id", "created_at", "updated_at"}},
    {"sync_queue", 10, {"id", "target_table", "record_id", "operation", "payload", "created_at"}},
    {"chat_history", 6, {"id", "user_id", "role", "content", "created_at"}},
    {"research_groups", 7, {"id", "user_id", "name", "created_at", "updated_at"}},
    {"research_studies", 17, {"id", "user_id", "name", "template_id", "created_at", "updated_at"}},
    {"research_entries", 17, {"id", "study_id", "user_id", "data", "created_at", "updated_at"}},
    {"custom_tables", 11, {"id", "user_id", "name", "template_id", "created_at", "updated_at"}},
    {"custom_entries", 8, {"id", "table_id", "user_id", "data", "created_at", "updated_at"}},
    {"setups", 18, {"id", "user_id", "identifier", "name", "created_at", "updated_at"}},
    {"setup_images", 16, {"id", "setup_id", "user_id", "storage_path", "file_name", "created_at"}},
    {"mentor_relationships",
     15,
     {"id", "mentor_id", "student_id", "invite_code", "created_at", "updated_at"}},
    {"invite_codes", 9, {"id", "mentor_id", "code", "created_at"}},
    {"trade_comments", 7, {"id", "trade_id", "author_id", "content", "created_at", "updated_at"}},
    {"trade_privacy", 4, {"trade_id", "user_id", "created_at"}},
    {"shared_trade_sheets", 5, {"id", "connection_id", "sheet_id", "created_at"}},
    {"shared_setups", 4, {"id", "connection_id", "setup_id", "created_at"}},
    {"shared_studies", 4, {"id", "connection_id", "study_id", "created_at"}},
    {"saved_filters", 7, {"id", "user_id", "name", "filter_data", "created_at", "updated_at"}},
    {"mentor_hidden_items",
     6,
     {"id", "mentor_id", "mentee_id", "item_type", "item_id", "hidden_at"}},
    {"csv_import_templates",
     12,
     {"id", "user_id", "name", "mappings_json", "created_at", "updated_at"}},
    {"user_custom_columns",
     11,
     {"id", "user_id", "display_name", "data_type", "created_at", "updated_at"}},
};

struct DefaultCase {
  const char* table;
  const char* column;
  // The default as SQL text, exactly as SQLite reports it: strings keep their inner quotes, as in
  // "'journal'", and "0.0" does not equal "0".
  const char* defaultSql;
  // False for the two verification_version columns: they have a default but still admit an
  // explicit NULL.
  bool notNull;
};

// Every column default of a created file.
const DefaultCase kDefaults[] = {
    {"field_registry", "is_required_for_stats", "0", true},
    {"field_registry", "is_recommended", "0", true},
    {"table_templates", "is_system", "0", true},
    {"table_templates", "is_default", "0", true},
    {"table_templates", "is_auto_generated", "0", true},
    {"template_columns", "is_visible", "1", true},
    {"template_columns", "is_required", "0", true},
    {"template_columns", "width", "120", true},
    {"template_columns", "is_broker_locked", "0", true},
    {"sheets", "type", "'journal'", true},
    {"sheets", "icon", "'book'", true},
    {"sheets", "entry_count", "0", true},
    {"sheets", "is_default", "0", true},
    {"sheets", "use_planned_risk", "0", true},
    {"broker_connections", "status", "'disconnected'", true},
    {"broker_connections", "is_deleted", "0", true},
    {"trades", "context", "'live'", true},
    {"trades", "source", "'manual'", true},
    {"trades", "is_edited", "0", true},
    {"trades", "verification_version", "1", false},
    {"trade_fills", "commission", "0.0", true},
    {"trade_fills", "source", "'api_sync'", true},
    {"trade_fills", "verification_version", "1", false},
    {"trade_stats_data", "use_planned_risk", "0", true},
    {"trade_images", "annotations_visible", "1", true},
    {"prop_settings", "profit_target", "9000.0", true},
    {"prop_settings", "max_drawdown", "4400.0", true},
    {"prop_settings", "daily_loss_limit", "2800.0", true},
    {"prop_settings", "safety_margin", "0.3", true},
    {"prop_settings", "risk_per_trade", "300.0", true},
    {"sync_queue", "retry_count", "0", true},
    {"sync_queue", "user_id", "''", true},
    {"sync_queue", "namespace", "'general'", true},
    {"research_groups", "sort_order", "0", true},
    {"research_studies", "source", "'charts'", true},
    {"research_studies", "icon", "'bar_chart'", true},
    {"research_studies", "entry_count", "0", true},
    {"research_entries", "annotations_visible", "1", true},
    {"custom_tables", "icon", "'checklist'", true},
    {"custom_tables", "entry_count", "0", true},
    {"setups", "sort_order", "0", true},
    {"setup_images", "category", "'general'", true},
    {"setup_images", "sort_order", "0", true},
    {"setup_images", "annotations_visible", "1", true},
    {"mentor_relationships", "status", "'active'", true},
    {"mentor_relationships", "hide_dollars", "0", true},
    {"mentor_relationships", "share_trades", "0", true},
    {"mentor_relationships", "share_setup", "0", true},
    {"mentor_relationships", "share_research", "0", true},
    {"mentor_relationships", "real_time_sync", "1", true},
    {"mentor_relationships", "data_retention_mode", "'persistent'", true},
    {"invite_codes", "uses_count", "0", true},
    {"invite_codes", "is_active", "1", true},
    {"trade_privacy", "is_private", "1", true},
    {"shared_trade_sheets", "is_shared", "1", true},
    {"csv_import_templates", "delimiter", "','", true},
    {"csv_import_templates", "header_row_index", "0", true},
};

// Every declared reference: "table.column -> target.column".
const std::set<std::string> kReferences = {
    "template_columns.template_id -> table_templates.id",
    "sheets.template_id -> table_templates.id",
    "trades.sheet_id -> sheets.id",
    "trades.broker_connection_id -> broker_connections.id",
    "trade_fills.sheet_id -> sheets.id",
    "trade_stats_data.trade_id -> trades.id",
    "trade_stats_data.sheet_id -> sheets.id",
    "trade_images.trade_id -> trades.id",
    "prop_settings.template_id -> table_templates.id",
    "research_studies.group_id -> research_groups.id",
    "research_studies.template_id -> table_templates.id",
    "research_entries.study_id -> research_studies.id",
    "custom_tables.template_id -> table_templates.id",
    "custom_entries.table_id -> custom_tables.id",
    "setup_images.setup_id -> setups.id",
    "trade_comments.trade_id -> trades.id",
    "shared_trade_sheets.connection_id -> mentor_relationships.id",
    "shared_setups.connection_id -> mentor_relationships.id",
    "shared_studies.connection_id -> mentor_relationships.id",
};

class TableDeclarationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = Connection::open(":memory:");
    createAllTables(*db);
  }

  struct ColumnInfo {
    std::string name;
    bool notNull = false;
    // Empty when the column has no default, which differs from a default of '' that arrives as the
    // two quote characters.
    std::optional<std::string> defaultSql;
    // Position of the column within the primary key counted from 1, or 0 when it is not part of
    // it.
    int primaryKey = 0;
  };
  // Returns the columns in table order. An unknown table yields no rows and so an empty list,
  // which then fails the count or key check of the caller.
  std::vector<ColumnInfo> columns(const std::string& table) {
    std::vector<ColumnInfo> out;
    Statement st =
        db->prepare("SELECT name, \"notnull\", dflt_value, pk FROM pragma_table_info(?)");
    st.bind(1, table);
    while (st.step()) {
      out.push_back({st.columnText(0), st.columnInt(1) != 0, st.columnOptText(2),
                     static_cast<int>(st.columnInt(3))});
    }
    return out;
  }

  std::unique_ptr<Connection> db;
};

TEST_F(TableDeclarationsTest, EachTableHasItsColumnsAndRequiredSet) {
  // Keeps the list itself complete: the loop checks only tables that are listed, so a dropped
  // entry would otherwise go unnoticed.
  ASSERT_EQ(std::size(kShapes), 30u);
  for (const TableShape& shape : kShapes) {
    SCOPED_TRACE(shape.table);
    const auto cols = columns(shape.table);
    EXPECT_EQ(cols.size(), shape.columnCount);
    std::set<std::string> required;
    for (const auto& c : cols) {
      // SQLite lets a non-integer primary key be NULL unless it is declared NOT NULL, so finding
      // "id" in this set also proves that declaration.
      if (c.notNull && !c.defaultSql) required.insert(c.name);
    }
    EXPECT_EQ(required, shape.required);
  }
}

TEST_F(TableDeclarationsTest, PrimaryKeysAreSingleColumns) {
  // Tables keyed by something other than "id"; a new table with another key needs an entry here.
  const std::map<std::string, std::string> unusualKeys = {{"field_registry", "semantic_type"},
                                                          {"trade_stats_data", "trade_id"},
                                                          {"trade_privacy", "trade_id"}};
  for (const std::string& table : allTableNames()) {
    SCOPED_TRACE(table);
    std::vector<std::string> keys;
    for (const auto& c : columns(table)) {
      // A key of several columns would put several names in the list and fail the comparison with
      // a single one.
      if (c.primaryKey) keys.push_back(c.name);
    }
    const auto it = unusualKeys.find(table);
    EXPECT_EQ(keys, std::vector<std::string>{it == unusualKeys.end() ? "id" : it->second});
  }
}

TEST_F(TableDeclarationsTest, DefaultsAreExactlyTheDeclaredOnes) {
  // Keyed as "table.column", for example "sheets.type". The pointers refer to the constant array,
  // which outlives the map.
  std::map<std::string, const DefaultCase*> expected;
  for (const DefaultCase& d : kDefaults) {
    expected[std::string(d.table) + "." + d.column] = &d;
  }
  // Counts the expected defaults that were met. The loop visits existing columns only, so an entry
  // whose column is gone would be missed without the final comparison.
  size_t seen = 0;
  for (const std::string& table : allTableNames()) {
    for (const auto& c : columns(table)) {
      const std::string key = table + "." + c.name;
      const auto it = expected.find(key);
      if (it == expected.end()) {
        // The streamed message is evaluated only when the check fails, that is when a default
        // exists, so the dereference is valid there.
        EXPECT_FALSE(c.defaultSql) << key << " has an unexpected default " << *c.defaultSql;
        continue;
      }
      ++seen;
      // The placeholder turns a lost default into an ordinary mismatch, without dereferencing an
      // empty optional.
      EXPECT_EQ(c.defaultSql.value_or("<none>"), it->second->defaultSql) << key;
      EXPECT_EQ(c.notNull, it->second->notNull) << key;
    }
  }
  EXPECT_EQ(seen, std::size(kDefaults));
}

TEST_F(TableDeclarationsTest, ReferencesAreExactlyTheDeclaredOnes) {
  // Comparing complete sets catches a missing reference as well as an undeclared one.
  std::set<std::string> found;
  for (const std::string& table : allTableNames()) {
    // The three column names are SQL keywords and must stay quoted.
    Statement st =
        db->prepare("SELECT \"from\", \"table\", \"to\" FROM pragma_foreign_key_list(?)");
    st.bind(1, table);
    while (st.step()) {
      // Builds the notation of the expected list, such as "trades.sheet_id -> sheets.id".
      found.insert(table + "." + st.columnText(0) + " -> " + st.columnText(1) + "." +
                   st.columnText(2));
    }
  }
  EXPECT_EQ(found, kReferences);
}

TEST_F(TableDeclarationsTest, OnlyTemplateColumnsCarryAUniqueKey) {
  std::vector<std::string> uniques;
  for (const std::string& table : allTableNames()) {
    // Origin 'u' selects indexes that come from a UNIQUE constraint. Those of primary keys and of
    // CREATE INDEX have other origins and are left out, so a unique index created separately would
    // not appear here.
    Statement st =
        db->prepare("SELECT il.name FROM pragma_index_list(?) AS il WHERE il.origin = 'u'");
    st.bind(1, table);
    while (st.step()) {
      std::string cols;
      // Ordered by position in the index, since the order of the columns is part of the expected
      // text.
      Statement info = db->prepare("SELECT name FROM pragma_index_info(?) ORDER BY seqno");
      info.bind(1, st.columnText(0));
      while (info.step()) cols += (cols.empty() ? "" : ",") + info.columnText(0);
      uniques.push_back(table + "(" + cols + ")");
    }
  }
  // The list is a vector, so a second UNIQUE constraint on any table makes it differ.
  EXPECT_EQ(uniques, std::vector<std::string>{"template_columns(template_id,semantic_type)"});
}

TEST_F(TableDeclarationsTest, BooleanColumnsAdmitOnlyZeroAndOne) {
  // Reference columns receive the filler 'x', which names no parent row; enforcement would refuse
  // the insert for that reason.
  db->execute("PRAGMA foreign_keys = OFF");
  size_t booleans = 0;
  for (const TableCore* table : allTables()) {
    for (const ColumnSpec& spec : table->columnSpecs()) {
      if (!spec.isBool) continue;
      ++booleans;
      SCOPED_TRACE(table->name() + "." + spec.name);
      // Every required column gets a filler, so only the flag can refuse the row.
      std::string names = "\"" + spec.name + "\"";
      // The flag comes first in both lists and is the only bound value; names and values have to
      // grow together.
      std::string values = "?";
      for (const ColumnSpec& other : table->columnSpecs()) {
        // Columns that are nullable or have a default are left out. No flag is among the required
        // names in kShapes, so the tested column is not listed twice.
        if (!other.required()) continue;
        names += ", \"" + other.name + "\"";
        // Text also fits the numeric columns, because SQLite keeps a value it cannot convert as it
        // is.
        values += ", 'x'";
      }
      const std::string insert =
          "INSERT INTO \"" + table->name() + "\" (" + names + ") VALUES (" + values + ")";
      try {
        db->run(insert, 2);
        ADD_FAILURE() << "accepted 2";
      } catch (const SqlError& e) {
        // The message must speak of a CHECK; a refusal through NOT NULL or a unique key would not
        // prove the rule.
        EXPECT_NE(std::string(e.what()).find("CHECK"), std::string::npos) << e.what();
      }
      // The same statement with 1 has to pass, which shows that the fillers were acceptable and
      // the 2 caused the refusal.
      EXPECT_NO_THROW(db->run(insert, 1));
      // The next flag of this table inserts the same key 'x' again and would clash with a row left
      // behind.
      db->execute("DELETE FROM \"" + table->name() + "\"");
    }
  }
  // Guards against a flag that loses its isBool mark, which the loop would skip silently. A new
  // flag column means raising this number.
  EXPECT_EQ(booleans, 26u);
}

}  // namespace
}  // namespace vp::db
