// Upgrade steps 2 to 62.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "data/database/connection.h"
#include "data/database/schema/upgrade_steps.h"
#include "domain/utils/json.h"

namespace vp::db::upgrade {

namespace {

using Options = std::vector<std::string>;
using Colors = std::vector<std::pair<std::string, std::string>>;

// An empty list is stored as NULL, not as "[]", so a layout entry without options clears whatever
// the column held. {"Long", "Short"} becomes ["Long","Short"].
std::optional<std::string> optionsText(const Options& options) {
  if (options.empty()) return std::nullopt;
  return jsonArrayText(options);
}

// Same rule as optionsText: no colours means NULL. The pairs become one JSON object from option
// name to colour, so a name listed twice would keep its last colour.
std::optional<std::string> colorsText(const Colors& colors) {
  if (colors.empty()) return std::nullopt;
  Json o = Json::object();
  for (const auto& [k, v] : colors) o[k] = v;
  return toCompactJson(o);
}

// Shared by the layout, step 52 and step 54, so all three write the same options in the same
// order. A change here alters what each of them stores in an upgraded file.
const Options& exitReasons() {
  static const Options e = {"Take Profit", "Stop Loss", "Close Session", "Manual Profit",
                            "Manual Loss", "Trailed",   "Time-based",    "News",
                            "Breakeven"};
  return e;
}

// One column of the layout that steps 56 and 62 apply. `type` is the key an existing column is
// matched by, and the position in the list becomes its sort_order, so neither is stored twice
// here.
struct LayoutEntry {
  const char* type;
  const char* name;
  const char* dataType;
  int64_t width;
  int required;
  Options options;
  Colors colors;
};

// The order matters twice: an index is written as sort_order (ENTRY_DATETIME 0, TICKER 1, up to
// FEE 21), and step 62 compares a template's types with it position by position. Each type may
// appear only once, since steps 56 and 62 look columns up by type.
const std::vector<LayoutEntry>& layoutL1() {
  static const std::vector<LayoutEntry> l = {
      {"ENTRY_DATETIME", "Entry Date, Time", "datetime", 150, 1, {}, {}},
      {"TICKER", "Ticker", "autocomplete", 120, 1, {}, {}},
      {"DIRECTION", "Direction", "dropdown", 120, 1, {"Long", "Short"},
       {{"Long", "#93C47D"}, {"Short", "#E06666"}}},
      {"QUANTITY", "Quantity", "number", 80, 0, {}, {}},
      {"ENTRY_PRICE", "Entry Price", "number", 100, 0, {}, {}},
      {"STYLE", "Style", "dropdown", 120, 0, {"Breakout", "Pullback", "ORB", "ATR High/Low", "Bounce"},
       {{"Breakout", "#E06666"}, {"Pullback", "#6FA8DC"}, {"ORB", "#8E7CC3"},
        {"ATR High/Low", "#F6B26B"}, {"Bounce", "#93C47D"}}},
      {"SETUP", "Setup", "dropdown", 120, 0, {}, {}},
      {"TRIGGERS", "Triggers", "multiselect", 150, 0,
       {"Retest", "Squeeze", "Divergence", "Double Tap", "Engulfing"}, {}},
      {"STOP_TICKS", "Stop Ticks", "number", 100, 0, {}, {}},
      {"STOP_ATR", "Stop ATR", "number", 100, 0, {}, {}},
      {"EXIT_DATETIME", "Exit Date, Time", "datetime", 150, 0, {}, {}},
      {"EXIT_PRICE", "Exit Price", "number", 100, 0, {}, {}},
      {"EXIT_REASON", "Exit Reason", "dropdown", 120, 0, exitReasons(),
       {{"Take Profit", "#93C47D"}, {"Stop Loss", "#E06666"}, {"Close Session", "#76A5AF"},
        {"Manual Profit", "#B6D7A8"}, {"Manual Loss", "#F6B26B"}, {"Breakeven", "#FFD966"}}},
      {"HOLDING_TIME", "Holding Time", "text", 120, 0, {}, {}},
      {"SCENARIO_RESULT", "Scenario", "dropdown", 120, 0, {"Win", "Loss", "BE"},
       {{"Win", "#93C47D"}, {"Loss", "#E06666"}, {"BE", "#FFD966"}}},
      {"TRADE_RESULT", "Result", "dropdown", 120, 0, {"Profit", "Loss", "Break-even"},
       {{"Profit", "#93C47D"}, {"Loss", "#E06666"}, {"Break-even", "#FFD966"}}},
      {"ONE_TO_ONE", "1:1R", "boolean", 60, 0, {}, {}},
      {"R_VALUE", "Risk (R)", "number", 80, 1, {}, {}},
      {"MAX_R", "Max R", "number", 80, 0, {}, {}},
      {"PNL_GROSS", "PnL Gross", "number", 100, 0, {}, {}},
      {"PNL_NET", "PnL Net", "number", 100, 0, {}, {}},
      {"FEE", "Fee", "number", 80, 0, {}, {}},
  };
  return l;
}

// Existing columns start with NULL colours. Steps 3, 34, 35 and 52 name this column in their SQL,
// so they rely on it being here already.
void s2(StepContext& c) {
  addColumnIfMissing(c.db, "template_columns", "dropdown_option_colors", "TEXT NULL");
}

// Autocomplete columns take no fixed list, so options and colours are cleared along with the type
// change. Template columns and registry are changed together so that both agree on the data type.
void s3(StepContext& c) {
  c.db.execute(
      "UPDATE template_columns SET data_type = 'autocomplete', dropdown_options = NULL, "
      "dropdown_option_colors = NULL WHERE semantic_type = 'TICKER'");
  c.db.execute("UPDATE field_registry SET data_type = 'autocomplete' WHERE semantic_type = 'TICKER'");
}

// Statistics rows are derived from trades and can be rebuilt, so they are removed outright, while
// the trades themselves are only marked as deleted.
void s4(StepContext& c) {
  c.db.execute(
      "DELETE FROM trade_stats_data WHERE trade_id IN "
      "(SELECT id FROM trades WHERE deleted_at IS NOT NULL)");
}

// Carries a soft delete from the parent to its children: trades to images, templates to columns.
// Children already deleted keep their own time because of the deleted_at IS NULL test, which also
// makes a second run change nothing.
void s5(StepContext& c) {
  c.db.run(
      "UPDATE trade_images SET deleted_at = ? WHERE deleted_at IS NULL AND trade_id IN "
      "(SELECT id FROM trades WHERE deleted_at IS NOT NULL)",
      c.now);
  c.db.run(
      "UPDATE template_columns SET deleted_at = ?, updated_at = ? WHERE deleted_at IS NULL AND "
      "template_id IN (SELECT id FROM table_templates WHERE deleted_at IS NOT NULL)",
      c.now, c.now);
}

// Queue entries written before this step get an empty user id from the default.
void s7(StepContext& c) {
  addColumnIfMissing(c.db, "sync_queue", "user_id", "TEXT NOT NULL DEFAULT ''");
}

// Both columns are added before the reseed. registryInsert names them too, so every later step
// that calls it depends on this one. The reseed drops all registry rows, including ones that are
// not part of the seed.
void s8(StepContext& c) {
  addColumnIfMissing(c.db, "field_registry", "is_recommended", "INTEGER NOT NULL DEFAULT 0");
  addColumnIfMissing(c.db, "field_registry", "default_dropdown_options", "TEXT");
  reseedRegistry(c.db);
}

// The connections table is created ahead of the trades column that refers to it. That column has
// no default, so existing trades hold NULL; with foreign keys on, SQLite accepts no other default
// for an added REFERENCES column.
void s9(StepContext& c) {
  c.db.execute(
      "CREATE TABLE IF NOT EXISTS broker_connections (id TEXT NOT NULL PRIMARY KEY, "
      "user_id TEXT NOT NULL, broker_type TEXT NOT NULL, display_name TEXT NOT NULL, "
      "status TEXT NOT NULL DEFAULT 'disconnected', credential_ref TEXT NOT NULL, "
      "last_sync_at INTEGER, last_sync_result TEXT, account_ids TEXT, "
      "created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, "
      "is_deleted INTEGER NOT NULL DEFAULT 0)");
  addColumnIfMissing(c.db, "trades", "external_id", "TEXT");
  addColumnIfMissing(c.db, "trades", "broker_connection_id",
                     "TEXT REFERENCES broker_connections(id)");
  addColumnIfMissing(c.db, "trades", "imported_at", "INTEGER");
  addColumnIfMissing(c.db, "trades", "raw_data", "TEXT");
  c.db.execute(
      "CREATE INDEX IF NOT EXISTS idx_broker_conn_user ON broker_connections(user_id) "
      "WHERE is_deleted = 0;"
      "CREATE INDEX IF NOT EXISTS idx_broker_conn_type ON broker_connections(user_id, "
      "broker_type) WHERE is_deleted = 0;"
      "CREATE INDEX IF NOT EXISTS idx_trades_external ON trades(external_id, "
      "broker_connection_id) WHERE deleted_at IS NULL;"
      "CREATE INDEX IF NOT EXISTS idx_trades_connection ON trades(broker_connection_id) "
      "WHERE deleted_at IS NULL");
}

// Gives trades their origin and edit fields and creates the research and custom tables. Only the
// source backfill is tied to a fresh column; the rest is guarded statement by statement and can
// run again.
void s10(StepContext& c) {
  Connection& db = c.db;
  addColumnIfMissing(db, "trades", "context", "TEXT NOT NULL DEFAULT 'live'");
  // The backfill belongs to the addition: run again later it would relabel trades that
  // later steps have moved on.
  const bool addedSource =
      addColumnIfMissing(db, "trades", "source", "TEXT NOT NULL DEFAULT 'manual'");
  addColumnIfMissing(db, "trades", "source_label", "TEXT");
  addColumnIfMissing(db, "trades", "is_edited", "INTEGER NOT NULL DEFAULT 0");
  addColumnIfMissing(db, "trades", "user_edited_at", "INTEGER");
  addColumnIfMissing(db, "trades", "original_data", "TEXT");
  addColumnIfMissing(db, "trades", "fingerprint", "TEXT");
  addColumnIfMissing(db, "trades", "linked_trade_ids", "TEXT");
  addColumnIfMissing(db, "trades", "last_synced_at", "INTEGER");
  // The two updates cover separate groups: a trade with a broker connection becomes 'api_sync' and
  // takes the connection's name as label, and an imported trade without one becomes 'csv_import'.
  // What is left keeps the default 'manual'.
  if (addedSource) {
    db.execute(
        "UPDATE trades SET source = 'api_sync', source_label = (SELECT b.display_name FROM "
        "broker_connections b WHERE b.id = trades.broker_connection_id) "
        "WHERE broker_connection_id IS NOT NULL");
    db.execute(
        "UPDATE trades SET source = 'csv_import' WHERE imported_at IS NOT NULL AND "
        "broker_connection_id IS NULL");
  }
  // These are the tables as they stood at this version: entry_date and ticker of research_entries
  // are still NOT NULL here, and step 40 rebuilds the table to lift that. Later columns are added
  // by their own steps.
  db.execute(
      "CREATE INDEX IF NOT EXISTS idx_trades_context ON trades(user_id, context) "
      "WHERE deleted_at IS NULL;"
      "CREATE INDEX IF NOT EXISTS idx_trades_source ON trades(user_id, source) "
      "WHERE deleted_at IS NULL;"
      "CREATE INDEX IF NOT EXISTS idx_trades_fingerprint ON trades(user_id, fingerprint) "
      "WHERE deleted_at IS NULL;"
      "CREATE TABLE IF NOT EXISTS research_studies (id TEXT NOT NULL PRIMARY KEY, "
      "user_id TEXT NOT NULL, name TEXT NOT NULL, description TEXT, template_id TEXT NOT NULL "
      "REFERENCES table_templates(id), ticker TEXT, date_from INTEGER, date_to INTEGER, "
      "icon TEXT NOT NULL DEFAULT '📊', color TEXT, entry_count INTEGER NOT NULL DEFAULT 0, "
      "created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, deleted_at INTEGER);"
      "CREATE TABLE IF NOT EXISTS research_entries (id TEXT NOT NULL PRIMARY KEY, "
      "study_id TEXT NOT NULL REFERENCES research_studies(id), user_id TEXT NOT NULL, "
      "entry_date INTEGER NOT NULL, ticker TEXT NOT NULL, session TEXT, data TEXT NOT NULL, "
      "screenshot_path TEXT, notes TEXT, sort_order INTEGER, created_at INTEGER NOT NULL, "
      "updated_at INTEGER NOT NULL, deleted_at INTEGER);"
      "CREATE TABLE IF NOT EXISTS custom_tables (id TEXT NOT NULL PRIMARY KEY, "
      "user_id TEXT NOT NULL, name TEXT NOT NULL, description TEXT, template_id TEXT NOT NULL "
      "REFERENCES table_templates(id), icon TEXT NOT NULL DEFAULT '📋', color TEXT, "
      "entry_count INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL, "
      "updated_at INTEGER NOT NULL, deleted_at INTEGER);"
      "CREATE TABLE IF NOT EXISTS custom_entries (id TEXT NOT NULL PRIMARY KEY, "
      "table_id TEXT NOT NULL REFERENCES custom_tables(id), user_id TEXT NOT NULL, "
      "data TEXT NOT NULL, sort_order INTEGER, created_at INTEGER NOT NULL, "
      "updated_at INTEGER NOT NULL, deleted_at INTEGER);"
      "CREATE INDEX IF NOT EXISTS idx_research_studies_user ON research_studies(user_id) "
      "WHERE deleted_at IS NULL;"
      "CREATE INDEX IF NOT EXISTS idx_research_entries_study ON research_entries(study_id) "
      "WHERE deleted_at IS NULL;"
      "CREATE INDEX IF NOT EXISTS idx_custom_tables_user ON custom_tables(user_id) "
      "WHERE deleted_at IS NULL;"
      "CREATE INDEX IF NOT EXISTS idx_custom_entries_table ON custom_entries(table_id) "
      "WHERE deleted_at IS NULL");
}

// Serves steps 11 and 16. It only sets a flag, because upgradeSchema rebuilds after the last step;
// a file that passes 11, 16, 19, 32 and 33 in one upgrade is therefore rebuilt once, not five
// times.
void rebuildStep(StepContext& c) { c.fullRebuild = true; }

// Gives each live template a journal and links trades and statistics to it. The journal reuses the
// template's id, so a trade with template_id 'T1' simply gets journal_id 'T1' and no mapping table
// is needed.
void s12(StepContext& c) {
  Connection& db = c.db;
  // Once step 14 has turned journals into sheets, journals must not come back.
  if (db.tableExists("sheets")) return;
  db.execute(
      "CREATE TABLE IF NOT EXISTS journals (id TEXT NOT NULL PRIMARY KEY, user_id TEXT NOT NULL, "
      "template_id TEXT NOT NULL REFERENCES table_templates(id), name TEXT NOT NULL, "
      "is_default INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL, "
      "updated_at INTEGER NOT NULL, deleted_at INTEGER)");
  addColumnIfMissing(db, "trades", "journal_id", "TEXT REFERENCES journals(id)");
  addColumnIfMissing(db, "trade_stats_data", "journal_id", "TEXT REFERENCES journals(id)");
  // OR IGNORE lets a second run pass over the journals the first one made.
  db.execute(
      "INSERT OR IGNORE INTO journals (id, user_id, template_id, name, is_default, created_at, "
      "updated_at) SELECT id, user_id, id, name, is_default, created_at, updated_at "
      "FROM table_templates WHERE deleted_at IS NULL");
  // Only trades whose template is live and belongs to the same user are linked. For the others
  // this UPDATE writes nothing, since a journal_id taken from a deleted template would name a
  // journal the insert above never made.
  db.execute(
      "UPDATE trade_stats_data SET journal_id = (SELECT tr.template_id FROM trades tr "
      "WHERE tr.id = trade_stats_data.trade_id) WHERE trade_id IN (SELECT tr.id FROM trades tr "
      "JOIN table_templates t ON t.id = tr.template_id AND t.user_id = tr.user_id "
      "WHERE t.deleted_at IS NULL)");
  // Applies the same template test to the trades as the statement above does to their statistics,
  // so both end up with the same journal.
  db.execute(
      "UPDATE trades SET journal_id = template_id WHERE EXISTS (SELECT 1 FROM table_templates t "
      "WHERE t.id = trades.template_id AND t.user_id = trades.user_id AND t.deleted_at IS NULL)");
  db.execute(
      "CREATE INDEX IF NOT EXISTS idx_journals_user ON journals(user_id) WHERE deleted_at IS NULL;"
      "CREATE INDEX IF NOT EXISTS idx_journals_template ON journals(template_id) "
      "WHERE deleted_at IS NULL;"
      "CREATE INDEX IF NOT EXISTS idx_trades_journal ON trades(journal_id) "
      "WHERE deleted_at IS NULL;"
      "CREATE INDEX IF NOT EXISTS idx_stats_journal ON trade_stats_data(journal_id)");
}

// Finds live trades that have a template but got no journal in step 12, and links them to a
// journal of that template and user, creating one where none is live.
void s13(StepContext& c) {
  Connection& db = c.db;
  addColumnIfMissing(db, "table_templates", "description", "TEXT");
  addColumnIfMissing(db, "table_templates", "is_system", "INTEGER NOT NULL DEFAULT 0");
  // On a repeated run step 14 may already have renamed the table and the column, and step 15 may
  // have dropped template_id. The queries below name all three, so the block is skipped unless all
  // are still there.
  if (db.tableExists("journals") && db.columnExists("trades", "template_id") &&
      db.columnExists("trades", "journal_id")) {
    // The pairs are collected and the statement closed before the loop starts changing the same
    // trades.
    std::vector<std::pair<std::string, std::string>> pairs;
    {
      std::lock_guard lock(db.mutex());
      Statement st = db.prepare(
          "SELECT DISTINCT template_id, user_id FROM trades WHERE deleted_at IS NULL AND "
          "template_id IS NOT NULL AND journal_id IS NULL");
      while (st.step()) pairs.emplace_back(st.columnText(0), st.columnText(1));
    }
    for (const auto& [templateId, userId] : pairs) {
      // A live journal the user already has for this template is preferred, so the 'Migrated' one
      // is made only as a fallback.
      std::optional<std::string> journal = db.queryText(
          "SELECT id FROM journals WHERE template_id = ? AND user_id = ? AND deleted_at IS NULL "
          "LIMIT 1",
          templateId, userId);
      if (!journal) {
        // The new journal takes the template's id, as in step 12.
        db.run(
            "INSERT OR IGNORE INTO journals (id, user_id, template_id, name, is_default, "
            "created_at, updated_at) VALUES (?, ?, ?, 'Migrated', 0, ?, ?)",
            templateId, userId, templateId, c.now, c.now);
        journal = templateId;
      }
      // There is no test on deleted_at here, so soft-deleted trades of the same template and user
      // are linked along with the live ones.
      db.run(
          "UPDATE trades SET journal_id = ? WHERE template_id = ? AND user_id = ? AND "
          "journal_id IS NULL",
          *journal, templateId, userId);
    }
  }
  // SQLite refuses to drop a column that an index uses, so an index on template_id has to go
  // before step 15 tries to drop it.
  db.execute("DROP INDEX IF EXISTS idx_trades_template");
}

// Turns journals into sheets: table, columns and indexes change name while ids and rows stay. From
// here on the existence of `sheets` is what keeps step 12 from creating journals again.
void s14(StepContext& c) {
  Connection& db = c.db;
  // Renames only when the old table is there and the new one is not, so a second run goes straight
  // to the guarded additions.
  if (db.tableExists("journals") && !db.tableExists("sheets")) {
    db.execute("ALTER TABLE journals RENAME TO sheets");
  }
  addColumnIfMissing(db, "sheets", "type", "TEXT NOT NULL DEFAULT 'journal'");
  addColumnIfMissing(db, "sheets", "description", "TEXT");
  addColumnIfMissing(db, "sheets", "icon", "TEXT DEFAULT '📖'");
  addColumnIfMissing(db, "sheets", "color", "TEXT");
  addColumnIfMissing(db, "sheets", "entry_count", "INTEGER NOT NULL DEFAULT 0");
  addColumnIfMissing(db, "sheets", "filter_ticker", "TEXT");
  addColumnIfMissing(db, "sheets", "filter_date_from", "INTEGER");
  addColumnIfMissing(db, "sheets", "filter_date_to", "INTEGER");
  renameColumnIfPresent(db, "trades", "journal_id", "sheet_id");
  renameColumnIfPresent(db, "trade_stats_data", "journal_id", "sheet_id");
  // Indexes follow a renamed table but keep their old names, so the journal ones are dropped and
  // created again under sheet names. Without the drops each would exist twice.
  db.execute(
      "DROP INDEX IF EXISTS idx_journals_user;"
      "DROP INDEX IF EXISTS idx_journals_template;"
      "DROP INDEX IF EXISTS idx_trades_journal;"
      "DROP INDEX IF EXISTS idx_stats_journal;"
      "CREATE INDEX IF NOT EXISTS idx_sheets_user ON sheets(user_id) WHERE deleted_at IS NULL;"
      "CREATE INDEX IF NOT EXISTS idx_sheets_template ON sheets(template_id) "
      "WHERE deleted_at IS NULL;"
      "CREATE INDEX IF NOT EXISTS idx_sheets_type ON sheets(type) WHERE deleted_at IS NULL;"
      "CREATE INDEX IF NOT EXISTS idx_trades_sheet ON trades(sheet_id) WHERE deleted_at IS NULL;"
      "CREATE INDEX IF NOT EXISTS idx_stats_sheet ON trade_stats_data(sheet_id)");
  // The count is taken afresh from live trades, not adjusted, so running it again gives the same
  // number. A sheet with five trades of which two are soft-deleted gets 3.
  db.execute(
      "UPDATE sheets SET entry_count = (SELECT COUNT(*) FROM trades t WHERE t.sheet_id = "
      "sheets.id AND t.deleted_at IS NULL)");
}

// Any std::exception from the statement is swallowed and the upgrade goes on, so later steps must
// not count on template_id being gone. Step 13 tests for the column for that reason.
void s15(StepContext& c) {
  try {
    c.db.execute("ALTER TABLE trades DROP COLUMN template_id");
  } catch (const std::exception&) {
    // Older engines cannot drop it; the column is then simply unused.
  }
}

// setups comes first because setup_images refers to it. The registry row for SETUP is added as
// recommended but not required, and only if no such row exists.
void s17(StepContext& c) {
  c.db.execute(
      "CREATE TABLE IF NOT EXISTS setups (id TEXT NOT NULL PRIMARY KEY, user_id TEXT NOT NULL, "
      "identifier TEXT NOT NULL, name TEXT NOT NULL, description TEXT, color TEXT, "
      "sort_order INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL, "
      "updated_at INTEGER NOT NULL, deleted_at INTEGER);"
      "CREATE TABLE IF NOT EXISTS setup_images (id TEXT NOT NULL PRIMARY KEY, "
      "setup_id TEXT NOT NULL REFERENCES setups(id), user_id TEXT NOT NULL, "
      "storage_path TEXT NOT NULL, local_path TEXT, file_name TEXT NOT NULL, file_size INTEGER, "
      "sort_order INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL, deleted_at INTEGER);"
      "CREATE INDEX IF NOT EXISTS idx_setups_user ON setups(user_id) WHERE deleted_at IS NULL;"
      "CREATE INDEX IF NOT EXISTS idx_setup_images_setup ON setup_images(setup_id) "
      "WHERE deleted_at IS NULL");
  registryInsert(c.db, "SETUP", "dropdown", 0, 1, "Setup", "core");
}

// Existing images get NULL here. The second addition needs the setup_images table from step 17.
void s18(StepContext& c) {
  addColumnIfMissing(c.db, "trade_images", "uploaded_at", "INTEGER");
  addColumnIfMissing(c.db, "setup_images", "uploaded_at", "INTEGER");
}

// The setup text lives in the trades' own data; the new statistics column is empty when it is
// added, so the step asks for a rebuild to fill it.
void s19(StepContext& c) {
  Connection& db = c.db;
  addColumnIfMissing(db, "setups", "market_context", "TEXT");
  addColumnIfMissing(db, "setups", "entry_rules", "TEXT");
  addColumnIfMissing(db, "setups", "exit_rules", "TEXT");
  addColumnIfMissing(db, "setup_images", "category", "TEXT NOT NULL DEFAULT 'general'");
  addColumnIfMissing(db, "setup_images", "caption", "TEXT");
  addColumnIfMissing(db, "setup_images", "updated_at", "INTEGER");
  addColumnIfMissing(db, "trade_stats_data", "setup", "TEXT");
  db.execute(
      "CREATE INDEX IF NOT EXISTS idx_stats_user_setup ON trade_stats_data(user_id, setup) "
      "WHERE setup IS NOT NULL");
  c.fullRebuild = true;
}

// At this version one mentor and student pair can have a single row, whatever its status; step 38
// lifts that. trade_privacy has the trade id as its key, so a trade has at most one entry. The
// indexes on relationships and invite codes cover only active rows, so look-ups benefit only when
// they carry the same condition.
void s20(StepContext& c) {
  c.db.execute(
      "CREATE TABLE IF NOT EXISTS mentor_relationships (id TEXT NOT NULL PRIMARY KEY, "
      "mentor_id TEXT NOT NULL, student_id TEXT NOT NULL, invite_code TEXT NOT NULL, "
      "status TEXT NOT NULL DEFAULT 'active', hide_dollars INTEGER NOT NULL DEFAULT 0, "
      "created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, disconnected_at INTEGER, "
      "UNIQUE(mentor_id, student_id));"
      "CREATE TABLE IF NOT EXISTS invite_codes (id TEXT NOT NULL PRIMARY KEY, "
      "mentor_id TEXT NOT NULL, code TEXT NOT NULL UNIQUE, label TEXT, "
      "uses_count INTEGER NOT NULL DEFAULT 0, max_uses INTEGER, expires_at INTEGER, "
      "is_active INTEGER NOT NULL DEFAULT 1, created_at INTEGER NOT NULL);"
      "CREATE TABLE IF NOT EXISTS trade_comments (id TEXT NOT NULL PRIMARY KEY, "
      "trade_id TEXT NOT NULL REFERENCES trades(id), author_id TEXT NOT NULL, "
      "content TEXT NOT NULL, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, "
      "deleted_at INTEGER);"
      "CREATE TABLE IF NOT EXISTS trade_privacy (trade_id TEXT NOT NULL PRIMARY KEY "
      "REFERENCES trades(id), user_id TEXT NOT NULL, is_private INTEGER NOT NULL DEFAULT 1, "
      "created_at INTEGER NOT NULL);"
      "CREATE INDEX IF NOT EXISTS idx_mentor_rel_mentor ON mentor_relationships(mentor_id) "
      "WHERE status = 'active';"
      "CREATE INDEX IF NOT EXISTS idx_mentor_rel_student ON mentor_relationships(student_id) "
      "WHERE status = 'active';"
      "CREATE INDEX IF NOT EXISTS idx_invite_codes_mentor ON invite_codes(mentor_id) "
      "WHERE is_active = 1;"
      "CREATE INDEX IF NOT EXISTS idx_invite_codes_code ON invite_codes(code) "
      "WHERE is_active = 1;"
      "CREATE INDEX IF NOT EXISTS idx_trade_comments_trade ON trade_comments(trade_id) "
      "WHERE deleted_at IS NULL;"
      "CREATE INDEX IF NOT EXISTS idx_trade_comments_author ON trade_comments(author_id) "
      "WHERE deleted_at IS NULL;"
      "CREATE INDEX IF NOT EXISTS idx_trade_privacy_user ON trade_privacy(user_id)");
}

// The marking runs only when the column is new, so a repeated step does not mark templates that
// were named 'My Sheet' and made default later. Step 56 looks for is_system = 1, and step 62 for
// the same mark with this name, so both depend on it.
void s21(StepContext& c) {
  if (addColumnIfMissing(c.db, "table_templates", "copied_from_id",
                         "TEXT REFERENCES table_templates(id)")) {
    c.db.execute(
        "UPDATE table_templates SET is_system = 1 WHERE deleted_at IS NULL AND "
        "name = 'My Sheet' AND is_default = 1 AND is_system = 0");
  }
  c.db.execute(
      "CREATE INDEX IF NOT EXISTS idx_templates_copied_from ON table_templates(copied_from_id) "
      "WHERE copied_from_id IS NOT NULL AND deleted_at IS NULL");
}

// Studies that already exist count as made from charts through the default. trade_id is added
// without a foreign key, so an entry can outlive its trade; step 40 copies this column by name.
void s22(StepContext& c) {
  addColumnIfMissing(c.db, "research_studies", "source", "TEXT NOT NULL DEFAULT 'charts'");
  addColumnIfMissing(c.db, "research_studies", "trade_filter", "TEXT");
  addColumnIfMissing(c.db, "research_entries", "trade_id", "TEXT");
}

// The groups table is created before the column that refers to it. Existing studies get NULL,
// which leaves them without a group, and the second index skips those rows.
void s23(StepContext& c) {
  c.db.execute(
      "CREATE TABLE IF NOT EXISTS research_groups (id TEXT NOT NULL PRIMARY KEY, "
      "user_id TEXT NOT NULL, name TEXT NOT NULL, sort_order INTEGER NOT NULL DEFAULT 0, "
      "created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, deleted_at INTEGER)");
  addColumnIfMissing(c.db, "research_studies", "group_id", "TEXT REFERENCES research_groups(id)");
  c.db.execute(
      "CREATE INDEX IF NOT EXISTS idx_research_groups_user ON research_groups(user_id) "
      "WHERE deleted_at IS NULL;"
      "CREATE INDEX IF NOT EXISTS idx_research_studies_group ON research_studies(group_id) "
      "WHERE group_id IS NOT NULL AND deleted_at IS NULL");
}

// The defaults decide what existing relationships share: trades and real-time sync are on, setups
// are off. Both new tables cascade on the relationship, so deleting a relationship row removes its
// shares; step 38 has to keep that from happening while it swaps the parent table.
void s24(StepContext& c) {
  addColumnIfMissing(c.db, "mentor_relationships", "share_trades", "INTEGER NOT NULL DEFAULT 1");
  addColumnIfMissing(c.db, "mentor_relationships", "share_setup", "INTEGER NOT NULL DEFAULT 0");
  addColumnIfMissing(c.db, "mentor_relationships", "real_time_sync", "INTEGER NOT NULL DEFAULT 1");
  c.db.execute(
      "CREATE TABLE IF NOT EXISTS shared_trade_sheets (id TEXT NOT NULL PRIMARY KEY, "
      "connection_id TEXT NOT NULL REFERENCES mentor_relationships(id) ON DELETE CASCADE, "
      "sheet_id TEXT NOT NULL, is_shared INTEGER NOT NULL DEFAULT 1, "
      "created_at INTEGER NOT NULL, UNIQUE(connection_id, sheet_id));"
      "CREATE TABLE IF NOT EXISTS specific_shared_trades (id TEXT NOT NULL PRIMARY KEY, "
      "connection_id TEXT NOT NULL REFERENCES mentor_relationships(id) ON DELETE CASCADE, "
      "trade_id TEXT NOT NULL, message TEXT, is_viewed INTEGER NOT NULL DEFAULT 0, "
      "viewed_at INTEGER, created_at INTEGER NOT NULL);"
      "CREATE INDEX IF NOT EXISTS idx_shared_sheets_conn ON shared_trade_sheets(connection_id);"
      "CREATE INDEX IF NOT EXISTS idx_shared_sheets_sheet ON shared_trade_sheets(sheet_id);"
      "CREATE INDEX IF NOT EXISTS idx_specific_trades_conn ON "
      "specific_shared_trades(connection_id);"
      "CREATE INDEX IF NOT EXISTS idx_specific_trades_trade ON specific_shared_trades(trade_id);"
      "CREATE UNIQUE INDEX IF NOT EXISTS idx_specific_trades_unique ON "
      "specific_shared_trades(connection_id, trade_id)");
}

// Off by default, so no existing relationship starts to share research through the upgrade. Step
// 38 copies this column by name.
void s25(StepContext& c) {
  addColumnIfMissing(c.db, "mentor_relationships", "share_research", "INTEGER NOT NULL DEFAULT 0");
}
// Step 40 copies this column by name when it rebuilds research_entries, so it has to be added
// before that.
void s26(StepContext& c) {
  addColumnIfMissing(c.db, "research_entries", "screenshot_storage_path", "TEXT");
}

// Unlike the tables of step 24, these references have no cascade: with foreign keys on, SQLite
// rejects deleting a relationship that still has rows here.
void s27(StepContext& c) {
  c.db.execute(
      "CREATE TABLE IF NOT EXISTS shared_setups (id TEXT NOT NULL PRIMARY KEY, "
      "connection_id TEXT NOT NULL REFERENCES mentor_relationships(id), "
      "setup_id TEXT NOT NULL, created_at INTEGER NOT NULL);"
      "CREATE TABLE IF NOT EXISTS shared_studies (id TEXT NOT NULL PRIMARY KEY, "
      "connection_id TEXT NOT NULL REFERENCES mentor_relationships(id), "
      "study_id TEXT NOT NULL, created_at INTEGER NOT NULL)");
}

// Step 38 names this column when it copies the table, so it must run after this one.
void s28(StepContext& c) { addColumnIfMissing(c.db, "mentor_relationships", "mentor_notes", "TEXT"); }

// IF NOT EXISTS keeps the filters already saved when the step runs again.
void s29(StepContext& c) {
  c.db.execute(
      "CREATE TABLE IF NOT EXISTS saved_filters (id TEXT NOT NULL PRIMARY KEY, "
      "user_id TEXT NOT NULL, name TEXT NOT NULL, filter_data TEXT NOT NULL, "
      "created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, deleted_at INTEGER);"
      "CREATE INDEX IF NOT EXISTS idx_saved_filters_user ON saved_filters(user_id) "
      "WHERE deleted_at IS NULL");
}

// Only the id is unique, so the table itself does not stop one item from being hidden twice for
// the same pair. Step 39 empties the table later in the same upgrade.
void s31(StepContext& c) {
  c.db.execute(
      "CREATE TABLE IF NOT EXISTS mentor_hidden_items (id TEXT NOT NULL PRIMARY KEY, "
      "mentor_id TEXT NOT NULL, mentee_id TEXT NOT NULL, item_type TEXT NOT NULL, "
      "item_id TEXT NOT NULL, hidden_at INTEGER NOT NULL);"
      "CREATE INDEX IF NOT EXISTS idx_hidden_items_mentor_mentee ON "
      "mentor_hidden_items(mentor_id, mentee_id)");
}

// runPerOpenFixups in schema.cpp adds the same six columns at every open, and both check first, so
// either may come first. The rebuild is asked for even when no column was missing, because an
// existing column may still be unfilled.
void s32(StepContext& c) {
  static const std::pair<const char*, const char*> cols[] = {
      {"followed_plan", "INTEGER"}, {"emotion_before", "TEXT"}, {"mistake_tags", "TEXT"},
      {"planned_rr", "REAL"},       {"actual_rr", "REAL"},      {"higher_tf_bias", "TEXT"}};
  for (const auto& [name, type] : cols) addColumnIfMissing(c.db, "trade_stats_data", name, type);
  c.fullRebuild = true;
}

// Changes the colour only where Long has exactly this value: {"Long":"#6FA8DC"} becomes
// {"Long":"#93C47D"}. The LIKE merely narrows the rows; the quoted pair in REPLACE keeps other
// options that use the same colour as they are.
void s34(StepContext& c) {
  c.db.run(
      "UPDATE template_columns SET dropdown_option_colors = REPLACE(dropdown_option_colors, "
      "'\"Long\":\"#6FA8DC\"', '\"Long\":\"#93C47D\"'), updated_at = ? "
      "WHERE semantic_type = 'DIRECTION' AND dropdown_option_colors LIKE '%6FA8DC%'",
      c.now);
}

// Renames result values in three places that must agree: the options of the columns, the cells of
// live trades and the keys of the colour map. No new name is also an old name in the list, so
// neither the order of the pairs nor a second run changes the outcome.
void s35(StepContext& c) {
  Connection& db = c.db;
  reseedRegistry(db);
  static const std::pair<const char*, const char*> pairs[] = {
      {"TP HIT", "Take Profit"}, {"SL HIT", "Sell Stop"}, {"Stop Loss", "Sell Stop"}};
  // The quotes make REPLACE hit whole JSON strings only: "Stop Loss" is replaced, "Stop Loss
  // Moved" is not.
  auto quoted = [](const std::string& s) { return "\"" + s + "\""; };
  for (const auto& [from, to] : pairs) {
    db.run(
        "UPDATE template_columns SET dropdown_options = REPLACE(dropdown_options, ?, ?), "
        "updated_at = ? WHERE semantic_type = 'TRADE_RESULT' AND dropdown_options LIKE ?",
        quoted(from), quoted(to), c.now, std::string("%") + from + "%");
  }
  // Columns that are soft-deleted are included, so their cells are renamed as well.
  const auto columnIds =
      queryTexts(db, "SELECT id FROM template_columns WHERE semantic_type = 'TRADE_RESULT'");
  for (const auto& id : columnIds) {
    // Trade data is keyed by column id, so a column with id c1 is addressed as $.c1.
    const std::string path = "$." + id;
    for (const auto& [from, to] : pairs) {
      // json_extract raises an error on malformed text, which would abort the whole step;
      // json_valid leaves such trades out. A trade whose cell does not equal the old value keeps
      // its updated_at.
      db.run(
          "UPDATE trades SET data = json_set(data, ?, ?), updated_at = ? WHERE "
          "deleted_at IS NULL AND json_valid(data) AND json_extract(data, ?) = ?",
          path, std::string(to), c.now, path, std::string(from));
    }
  }
  // Colours are keyed by option name, so a renamed option would lose its colour without this pass.
  for (const auto& [from, to] : pairs) {
    db.run(
        "UPDATE template_columns SET dropdown_option_colors = REPLACE(dropdown_option_colors, "
        "?, ?), updated_at = ? WHERE semantic_type = 'TRADE_RESULT' AND "
        "dropdown_option_colors LIKE ?",
        quoted(from), quoted(to), c.now, std::string("%") + from + "%");
  }
}

// Turns text dates into Unix seconds, read as UTC: '2024-01-02 00:00:00' becomes 1704153600. The
// typeof test leaves numeric values alone, so converted rows are not touched again. Text that
// strftime cannot parse yields NULL.
void s36(StepContext& c) {
  c.db.execute(
      "UPDATE template_columns SET updated_at = CAST(strftime('%s', updated_at) AS INTEGER) "
      "WHERE typeof(updated_at) = 'text';"
      "UPDATE trades SET updated_at = CAST(strftime('%s', updated_at) AS INTEGER) "
      "WHERE typeof(updated_at) = 'text'");
}

// Existing relationships become 'persistent' through the default. This has to run before step 38,
// whose copy names the column.
void s37(StepContext& c) {
  addColumnIfMissing(c.db, "mentor_relationships", "data_retention_mode",
                     "TEXT NOT NULL DEFAULT 'persistent'");
}

// Listed after step 37 and so run after it, despite the lower number. The column is empty when
// added, and the rebuild at the end of the upgrade fills it.
void s33(StepContext& c) {
  addColumnIfMissing(c.db, "trade_stats_data", "exit_time", "INTEGER");
  c.fullRebuild = true;
}

// Runs with foreign keys off and outside a transaction, so dropping the old table
// cascades into nothing.
void s38(StepContext& c) {
  Connection& db = c.db;
  db.execute("PRAGMA foreign_keys = OFF");
  try {
    db.transaction([&] {
      if (db.tableExists("mentor_relationships")) {
        // The new table has the same columns but no UNIQUE on mentor and student, so a pair can
        // have more than one row. SQLite cannot drop such a constraint in place, hence the copy.
        // The columns are copied by name, so steps 24, 25, 28 and 37 must have added theirs. A
        // leftover temporary table is dropped first, or the CREATE would fail.
        db.execute(
            "DROP TABLE IF EXISTS mentor_relationships_tmp;"
            "CREATE TABLE mentor_relationships_tmp (id TEXT NOT NULL PRIMARY KEY, "
            "mentor_id TEXT NOT NULL, student_id TEXT NOT NULL, invite_code TEXT NOT NULL, "
            "status TEXT NOT NULL DEFAULT 'active', hide_dollars INTEGER NOT NULL DEFAULT 0, "
            "created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, disconnected_at INTEGER, "
            "share_trades INTEGER NOT NULL DEFAULT 1, share_setup INTEGER NOT NULL DEFAULT 0, "
            "real_time_sync INTEGER NOT NULL DEFAULT 1, share_research INTEGER NOT NULL DEFAULT 0, "
            "mentor_notes TEXT, data_retention_mode TEXT NOT NULL DEFAULT 'persistent');"
            "INSERT OR IGNORE INTO mentor_relationships_tmp (id, mentor_id, student_id, "
            "invite_code, status, hide_dollars, created_at, updated_at, disconnected_at, "
            "share_trades, share_setup, real_time_sync, share_research, mentor_notes, "
            "data_retention_mode) SELECT id, mentor_id, student_id, invite_code, status, "
            "hide_dollars, created_at, updated_at, disconnected_at, share_trades, share_setup, "
            "real_time_sync, share_research, mentor_notes, data_retention_mode "
            "FROM mentor_relationships;"
            "DROP TABLE mentor_relationships;"
            "ALTER TABLE mentor_relationships_tmp RENAME TO mentor_relationships");
      } else if (db.tableExists("mentor_relationships_tmp")) {
        // Only the temporary table is left when the old one was dropped but the rename never
        // happened; the rename then finishes the swap.
        db.execute("ALTER TABLE mentor_relationships_tmp RENAME TO mentor_relationships");
      }
    });
  } catch (...) {
    // The setting belongs to the connection and outlasts the step, so it is restored on failure
    // too, before the error goes on to the caller.
    db.execute("PRAGMA foreign_keys = ON");
    throw;
  }
  db.execute("PRAGMA foreign_keys = ON");
  // The indexes of step 20 went away with the dropped table, so they are created again on the new
  // one.
  db.execute(
      "CREATE INDEX IF NOT EXISTS idx_mentor_rel_mentor ON mentor_relationships(mentor_id) "
      "WHERE status = 'active';"
      "CREATE INDEX IF NOT EXISTS idx_mentor_rel_student ON mentor_relationships(student_id) "
      "WHERE status = 'active'");
}

// Removes every row, so whatever mentors had hidden shows again.
void s39(StepContext& c) { c.db.execute("DELETE FROM mentor_hidden_items"); }

// Lets research entries go without a ticker and an entry date. SQLite cannot remove NOT NULL from
// a column in place, so the table is rebuilt, and only if the ticker still has the constraint.
void s40(StepContext& c) {
  Connection& db = c.db;
  std::optional<int64_t> notNull;
  {
    std::lock_guard lock(db.mutex());
    Statement st = db.prepare("PRAGMA table_info('research_entries')");
    // table_info gives the column name at index 1 and the NOT NULL flag at index 3. notNull stays
    // empty if no column is called ticker.
    while (st.step()) {
      if (st.columnText(1) == "ticker") notNull = st.columnInt(3);
    }
  }
  // A table without this column is not the one the copy below expects, so the upgrade stops here
  // instead of guessing.
  if (!notNull) throw SqlError(0, "research_entries.ticker missing during v40 migration");
  // A flag of 0 means the table already has its new form, so a repeated run skips the rebuild and
  // only checks the index.
  if (*notNull != 0) {
    // Must be set before the transaction begins, as in step 38; the step table marks this step
    // `false` for it.
    db.execute("PRAGMA foreign_keys = OFF");
    try {
      db.transaction([&] {
        if (!db.tableExists("research_entries_old")) {
          db.execute("ALTER TABLE research_entries RENAME TO research_entries_old");
        }
        // Copies by name, including trade_id from step 22 and screenshot_storage_path from step
        // 26. The old table is dropped in the same transaction, so a failure leaves the entries
        // where they were.
        db.execute(
            "CREATE TABLE IF NOT EXISTS research_entries (id TEXT NOT NULL PRIMARY KEY, "
            "study_id TEXT NOT NULL REFERENCES research_studies(id), user_id TEXT NOT NULL, "
            "trade_id TEXT, entry_date INTEGER, ticker TEXT, session TEXT, data TEXT NOT NULL, "
            "screenshot_path TEXT, screenshot_storage_path TEXT, notes TEXT, sort_order INTEGER, "
            "created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, deleted_at INTEGER);"
            "INSERT OR IGNORE INTO research_entries (id, study_id, user_id, trade_id, entry_date, "
            "ticker, session, data, screenshot_path, screenshot_storage_path, notes, sort_order, "
            "created_at, updated_at, deleted_at) SELECT id, study_id, user_id, trade_id, "
            "entry_date, ticker, session, data, screenshot_path, screenshot_storage_path, notes, "
            "sort_order, created_at, updated_at, deleted_at FROM research_entries_old;"
            "DROP TABLE research_entries_old");
      });
    } catch (...) {
      // Restored before the error leaves the step, so the connection does not go on without
      // foreign key checks.
      db.execute("PRAGMA foreign_keys = ON");
      throw;
    }
    db.execute("PRAGMA foreign_keys = ON");
  }
  // An index stays with its table through a rename and was dropped along with the old one, so the
  // rebuilt table needs it again.
  db.execute(
      "CREATE INDEX IF NOT EXISTS idx_research_entries_study ON research_entries(study_id) "
      "WHERE deleted_at IS NULL");
}

// Deleting a sheet takes its trades along. The trades are marked first because the two statements
// below select by deleted trades and must see the ones just marked. Already deleted trades keep
// their time.
void s41(StepContext& c) {
  c.db.run(
      "UPDATE trades SET deleted_at = ?, updated_at = ? WHERE deleted_at IS NULL AND sheet_id IN "
      "(SELECT id FROM sheets WHERE deleted_at IS NOT NULL)",
      c.now, c.now);
  // Repeats step 4 for the trades marked above and for any others deleted since.
  c.db.execute(
      "DELETE FROM trade_stats_data WHERE trade_id IN "
      "(SELECT id FROM trades WHERE deleted_at IS NOT NULL)");
  c.db.run(
      "UPDATE trade_images SET deleted_at = ? WHERE deleted_at IS NULL AND trade_id IN "
      "(SELECT id FROM trades WHERE deleted_at IS NOT NULL)",
      c.now);
}

// Converts times stored in milliseconds to seconds: 1700000000000 becomes 1700000000. As seconds
// the limit lies in the year 2286, so an ordinary time in seconds stays below it. A converted
// value does too, which keeps a second run from dividing again.
void s42(StepContext& c) {
  c.db.execute(
      "UPDATE trades SET deleted_at = deleted_at / 1000 WHERE deleted_at > 10000000000;"
      "UPDATE trades SET updated_at = updated_at / 1000 WHERE updated_at > 10000000000;"
      "UPDATE trade_images SET deleted_at = deleted_at / 1000 WHERE deleted_at > 10000000000");
}

// Template columns are renamed only where they still carry the old default name, so a name the
// user chose stays. The registry holds the defaults themselves and is set without that test.
void s43(StepContext& c) {
  Connection& db = c.db;
  renameColumnIfPresent(db, "trade_stats_data", "trade_date", "entry_date");
  renameColumnIfPresent(db, "trade_stats_data", "trade_time", "entry_time");
  db.execute(
      "UPDATE template_columns SET display_name = 'Entry Date' WHERE semantic_type = "
      "'TRADE_DATE' AND display_name = 'Date';"
      "UPDATE template_columns SET display_name = 'Entry Time' WHERE semantic_type = "
      "'TRADE_TIME' AND display_name = 'Time';"
      "UPDATE field_registry SET default_display_name = 'Entry Date' WHERE semantic_type = "
      "'TRADE_DATE';"
      "UPDATE field_registry SET default_display_name = 'Entry Time' WHERE semantic_type = "
      "'TRADE_TIME'");
}

// Later steps build on these columns: 58 to 61 read the sheet's broker connection, 58 and 59 its
// instrument type, and step 60 writes is_broker_locked. Existing template columns start unlocked.
void s44(StepContext& c) {
  addColumnIfMissing(c.db, "template_columns", "is_broker_locked", "INTEGER NOT NULL DEFAULT 0");
  addColumnIfMissing(c.db, "sheets", "broker_connection_id", "TEXT");
  addColumnIfMissing(c.db, "sheets", "instrument_type", "TEXT");
  addColumnIfMissing(c.db, "broker_connections", "import_settings", "TEXT");
  registryInsert(c.db, "TRADE_VALUE", "number", 0, 0, "Trade Value", "execution");
  registryInsert(c.db, "FUNDING_FEE", "number", 0, 0, "Funding Fee", "execution");
}

// registryInsert would leave an existing TRADE_VALUE row alone, so the new name needs an UPDATE.
// Template columns follow only where the name is still the one step 44 introduced.
void s45(StepContext& c) {
  registryInsert(c.db, "ENTRY_POSITION_SIZE", "number", 0, 0, "Entry Position Size", "execution");
  c.db.execute(
      "UPDATE field_registry SET default_display_name = 'Total Trade Value' WHERE "
      "semantic_type = 'TRADE_VALUE';"
      "UPDATE template_columns SET display_name = 'Total Trade Value' WHERE semantic_type = "
      "'TRADE_VALUE' AND display_name = 'Trade Value'");
}

// Existing trades get version 1 from the default but no hash, so the version alone does not show
// that a trade was verified.
void s46(StepContext& c) {
  addColumnIfMissing(c.db, "trades", "verified_hash", "TEXT");
  addColumnIfMissing(c.db, "trades", "verified_at", "INTEGER");
  addColumnIfMissing(c.db, "trades", "verification_version", "INTEGER DEFAULT 1");
}

// ENTRY_DATETIME enters the registry as required for statistics, EXIT_DATETIME as optional. The
// names given here are replaced by step 48.
void s47(StepContext& c) {
  c.db.execute(
      "UPDATE field_registry SET default_display_name = 'PnL Gross' WHERE semantic_type = "
      "'PNL_GROSS';"
      "UPDATE field_registry SET default_display_name = 'PnL Net' WHERE semantic_type = 'PNL_NET';"
      "UPDATE field_registry SET default_display_name = 'PnL %' WHERE semantic_type = "
      "'PNL_PERCENT'");
  registryInsert(c.db, "ENTRY_DATETIME", "datetime", 1, 0, "Entry Time", "core");
  registryInsert(c.db, "EXIT_DATETIME", "datetime", 0, 0, "Exit Time", "core");
}

// Here the template columns are renamed whatever they were called, including names the user typed;
// steps 43 and 45 spare those.
void s48(StepContext& c) {
  c.db.execute(
      "UPDATE field_registry SET default_display_name = 'Entry Date, Time' WHERE semantic_type = "
      "'ENTRY_DATETIME';"
      "UPDATE field_registry SET default_display_name = 'Exit Date, Time' WHERE semantic_type = "
      "'EXIT_DATETIME';"
      "UPDATE template_columns SET display_name = 'Entry Date, Time' WHERE semantic_type = "
      "'ENTRY_DATETIME';"
      "UPDATE template_columns SET display_name = 'Exit Date, Time' WHERE semantic_type = "
      "'EXIT_DATETIME'");
}

// PUT_CALL is the one dropdown among these and gets ["Put","Call"] as its options; the others
// leave the options NULL.
void s49(StepContext& c) {
  registryInsert(c.db, "MULTIPLIER", "number", 0, 0, "Multiplier", "execution");
  registryInsert(c.db, "EXPIRY_DATE", "date", 0, 0, "Expiry", "execution");
  registryInsert(c.db, "STRIKE_PRICE", "number", 0, 0, "Strike Price", "execution");
  registryInsert(c.db, "PUT_CALL", "dropdown", 0, 0, "Put/Call", "execution",
                 jsonArrayText({"Put", "Call"}));
  registryInsert(c.db, "UNDERLYING_SYMBOL", "text", 0, 0, "Underlying", "execution");
}

// Changes only the registry defaults; columns already in templates keep their names.
void s50(StepContext& c) {
  c.db.execute(
      "UPDATE field_registry SET default_display_name = 'Risk (R)' WHERE semantic_type = "
      "'R_VALUE';"
      "UPDATE field_registry SET default_display_name = '1:1R' WHERE semantic_type = "
      "'ONE_TO_ONE'");
}

// Sets the zone of synced trades from their broker's type. The CASE has no ELSE and would give
// NULL for another broker, so the final IN test limits the update to the two types it knows. A
// zone that is already set is kept.
void s51(StepContext& c) {
  addColumnIfMissing(c.db, "trades", "entry_timezone", "TEXT");
  c.db.execute(
      "UPDATE trades SET entry_timezone = CASE (SELECT b.broker_type FROM broker_connections b "
      "WHERE b.id = trades.broker_connection_id) WHEN 'binance' THEN 'UTC' "
      "WHEN 'ib_flex' THEN 'America/New_York' END WHERE source = 'api_sync' AND "
      "entry_timezone IS NULL AND (SELECT b.broker_type FROM broker_connections b WHERE "
      "b.id = trades.broker_connection_id) IN ('binance', 'ib_flex')");
}

// Runs rewriteLiveCells once per group, and each run reads all live trades again, so a later group
// works on what an earlier one saved. Groups without columns are skipped to spare that full read.
void rewriteCellsByColumnGroups(
    StepContext& c,
    const std::vector<std::pair<std::vector<std::string>,
                                std::vector<std::pair<std::string, std::string>>>>& groups) {
  bool any = false;
  for (const auto& g : groups) any = any || !g.first.empty();
  if (!any) return;
  for (const auto& [ids, pairs] : groups) {
    if (!ids.empty()) rewriteLiveCells(c, ids, pairs);
  }
}

// Moves results and exit reasons to their new names in registry, columns, colours and trade cells.
// Result columns get the fixed list outright, while exit reason columns keep the user's own
// options and have only the old names replaced.
void s52(StepContext& c) {
  Connection& db = c.db;
  const std::string results = jsonArrayText({"Profit", "Loss", "Break-even"});
  db.run("UPDATE field_registry SET default_dropdown_options = ? WHERE semantic_type = 'TRADE_RESULT'",
         results);
  db.run("UPDATE field_registry SET default_dropdown_options = ? WHERE semantic_type = 'EXIT_REASON'",
         jsonArrayText(exitReasons()));
  db.run("UPDATE template_columns SET dropdown_options = ?, updated_at = ? WHERE "
         "semantic_type = 'TRADE_RESULT'",
         results, c.now);
  // All columns are read before the first UPDATE, so the loop does not change a table it is still
  // stepping through.
  std::vector<std::tuple<std::string, std::optional<std::string>, std::optional<std::string>>> cols;
  {
    std::lock_guard lock(db.mutex());
    Statement st = db.prepare(
        "SELECT id, dropdown_options, dropdown_option_colors FROM template_columns WHERE "
        "semantic_type = 'EXIT_REASON'");
    while (st.step()) cols.emplace_back(st.columnText(0), st.columnOptText(1), st.columnOptText(2));
  }
  // Continues behind the inserted text, so a replacement that contained the search text would not
  // be replaced again.
  auto replaceAll = [](std::string text, const std::string& from, const std::string& to) {
    for (size_t pos = text.find(from); pos != std::string::npos;
         pos = text.find(from, pos + to.size())) {
      text.replace(pos, from.size(), to);
    }
    return text;
  };
  for (const auto& [id, options, colors] : cols) {
    std::string newOptions;
    // A column without options gets the full default list, which already includes "Close Session".
    if (!options || options->empty()) {
      newOptions = jsonArrayText(exitReasons());
    } else {
      newOptions = replaceAll(*options, "\"TP Hit\"", "\"Take Profit\"");
      newOptions = replaceAll(newOptions, "\"SL Hit\"", "\"Stop Loss\"");
      if (newOptions.find("\"Close Session\"") == std::string::npos) {
        size_t end = newOptions.find(']');
        if (end != std::string::npos) {
          // Nothing but blanks and the opening bracket before the closing one means an empty
          // array, which takes no comma: [] becomes ["Close Session"], while ["News"] becomes
          // ["News","Close Session"].
          const bool empty = newOptions.find_first_not_of(" \t\n\r[", 0) == end;
          newOptions.insert(end, empty ? "\"Close Session\"" : ",\"Close Session\"");
        }
      }
    }
    // NULL or empty colours are written back as they were. Only the keys of renamed options
    // change; the added "Close Session" gets no colour here.
    std::optional<std::string> newColors = colors;
    if (colors && !colors->empty()) {
      std::string t = replaceAll(*colors, "\"TP Hit\"", "\"Take Profit\"");
      t = replaceAll(t, "\"SL Hit\"", "\"Stop Loss\"");
      newColors = t;
    }
    db.run("UPDATE template_columns SET dropdown_options = ?, dropdown_option_colors = ?, "
           "updated_at = ? WHERE id = ?",
           newOptions, newColors, c.now, id);
  }
  const auto resultIds =
      queryTexts(db, "SELECT id FROM template_columns WHERE semantic_type = 'TRADE_RESULT'");
  const auto reasonIds =
      queryTexts(db, "SELECT id FROM template_columns WHERE semantic_type = 'EXIT_REASON'");
  // The pairs apply per column, so "Win" becomes "Profit" in result cells but stays "Win" in a
  // SCENARIO_RESULT column, where it is a valid option.
  rewriteCellsByColumnGroups(
      c, {{resultIds, {{"Win", "Profit"}}},
          {reasonIds, {{"TP Hit", "Take Profit"}, {"SL Hit", "Stop Loss"}}}});
}

// Only the type names change. Trade cells are keyed by column id, not by type, so the trades need
// no rewrite. Steps 55 and 57 select by the new names.
void s53(StepContext& c) {
  c.db.execute(
      "UPDATE field_registry SET semantic_type = 'ENTRY_DATE' WHERE semantic_type = 'TRADE_DATE';"
      "UPDATE field_registry SET semantic_type = 'ENTRY_TIME' WHERE semantic_type = 'TRADE_TIME'");
  c.db.run("UPDATE template_columns SET semantic_type = 'ENTRY_DATE', updated_at = ? WHERE "
           "semantic_type = 'TRADE_DATE'",
           c.now);
  c.db.run("UPDATE template_columns SET semantic_type = 'ENTRY_TIME', updated_at = ? WHERE "
           "semantic_type = 'TRADE_TIME'",
           c.now);
}

// Fills in the default options only where there are none; a stored list stays as it is, even an
// empty array.
void s54(StepContext& c) {
  c.db.run("UPDATE template_columns SET dropdown_options = ?, updated_at = ? WHERE "
           "semantic_type = 'EXIT_REASON' AND dropdown_options IS NULL",
           jsonArrayText(exitReasons()), c.now);
  c.db.run("UPDATE template_columns SET dropdown_options = ?, updated_at = ? WHERE "
           "semantic_type = 'TRADE_RESULT' AND dropdown_options IS NULL",
           jsonArrayText({"Profit", "Loss", "Break-even"}), c.now);
}

// ENTRY_DATE stops being required because step 47 brought in ENTRY_DATETIME as the required field;
// step 57 then removes the older type from the registry.
void s55(StepContext& c) {
  c.db.execute("UPDATE field_registry SET is_required_for_stats = 0 WHERE semantic_type = 'ENTRY_DATE'");
  registryInsert(c.db, "TRIGGERS", "multiselect", 0, 0, "Triggers", "core",
                 jsonArrayText({"Retest", "Squeeze", "Divergence", "Double Tap", "Engulfing"}));
}

// Brings the columns of one system template into the L1 layout: matching types are updated in
// place, absent ones inserted and typed columns outside the layout removed.
void s56(StepContext& c) {
  Connection& db = c.db;
  // Run again after the later layout steps, it would hard-delete their columns: step 58's
  // column marks that they may have run.
  if (db.columnExists("trade_stats_data", "asset")) return;
  std::optional<std::string> templateId =
      db.queryText("SELECT id FROM table_templates WHERE is_system = 1 LIMIT 1");
  // A file without a system template has nothing to lay out, and the step counts as done.
  if (!templateId) return;
  // Maps type to column id. Columns without a type are not read, so neither the update nor the
  // delete below touches them.
  std::map<std::string, std::string> byType;
  {
    std::lock_guard lock(db.mutex());
    Statement st = db.prepare(
        "SELECT id, semantic_type FROM template_columns WHERE template_id = ? AND "
        "semantic_type IS NOT NULL");
    st.bind(1, *templateId);
    while (st.step()) byType[st.columnText(1)] = st.columnText(0);
  }
  const auto& layout = layoutL1();
  for (size_t i = 0; i < layout.size(); ++i) {
    const LayoutEntry& e = layout[i];
    auto found = byType.find(e.type);
    if (found != byType.end()) {
      // The column keeps its id, so the cells that trades store under that id stay attached to it.
      // Empty options and colours are written as NULL and so clear old ones.
      db.run("UPDATE template_columns SET display_name = ?, data_type = ?, sort_order = ?, "
             "width = ?, is_required = ?, is_visible = 1, dropdown_options = ?, "
             "dropdown_option_colors = ?, updated_at = ? WHERE id = ?",
             std::string(e.name), std::string(e.dataType), static_cast<int64_t>(i), e.width,
             e.required, optionsText(e.options), colorsText(e.colors), c.now, found->second);
    } else {
      // The id joins the type and the step's start time, for example v56_FEE_1700000000. It is
      // unique within the run because a type occurs once in the layout and only one template is
      // handled.
      db.run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, "
             "data_type, sort_order, is_visible, is_required, width, dropdown_options, "
             "dropdown_option_colors, created_at, updated_at) "
             "VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?)",
             "v56_" + std::string(e.type) + "_" + std::to_string(c.now), *templateId,
             std::string(e.name), std::string(e.type), std::string(e.dataType),
             static_cast<int64_t>(i), e.required, e.width, optionsText(e.options),
             colorsText(e.colors), c.now, c.now);
    }
  }
  // These rows are deleted for good, not marked, which is why the guard at the top must keep the
  // step from running after later layouts.
  for (const auto& [type, id] : byType) {
    bool inLayout = false;
    for (const auto& e : layout) inLayout = inLayout || type == e.type;
    if (!inLayout) db.run("DELETE FROM template_columns WHERE id = ?", id);
  }
}

// Only the registry loses these types; template columns that use them are left alone.
void s57(StepContext& c) {
  c.db.execute(
      "DELETE FROM field_registry WHERE semantic_type IN ('ENTRY_DATE', 'EXIT_DATE', "
      "'ENTRY_TIME', 'EXIT_TIME')");
}

// The backfill belongs to the addition: steps 59 and 61 change this column afterwards, and a
// second run would put USDT on rows that step 59 had cleared. The column also tells step 56 that
// it must not run again.
void s58(StepContext& c) {
  if (addColumnIfMissing(c.db, "trade_stats_data", "asset", "TEXT")) {
    c.db.execute(
        "UPDATE trade_stats_data SET asset = 'USDT' WHERE asset IS NULL AND trade_id IN "
        "(SELECT t.id FROM trades t JOIN sheets s ON s.id = t.sheet_id WHERE "
        "t.deleted_at IS NULL AND s.instrument_type = 'futures' AND "
        "s.broker_connection_id IS NOT NULL)");
  }
}

// Takes the currency away from statistics that do not belong to a Binance sheet. The LEFT JOINs
// keep trades without a sheet or connection in the selection, and IS NOT compares without turning
// NULL into a miss.
void s59(StepContext& c) {
  c.db.execute(
      "UPDATE trade_stats_data SET asset = NULL WHERE asset IS NOT NULL AND trade_id IN "
      "(SELECT t.id FROM trades t LEFT JOIN sheets s ON s.id = t.sheet_id "
      "LEFT JOIN broker_connections b ON b.id = s.broker_connection_id "
      "WHERE b.id IS NULL OR b.broker_type IS NOT 'binance')");
  c.db.execute(
      "UPDATE sheets SET name = 'Binance USDT-M Futures' WHERE instrument_type = 'futures' AND "
      "broker_connection_id IN (SELECT id FROM broker_connections WHERE broker_type = 'binance')");
  // Asks only for these trades; if another step has asked for the full rebuild, that one runs
  // instead and covers them.
  c.binanceRebuild = true;
}

// Adds a locked Currency column to the templates of ib_flex sheets that have none.
void s60(StepContext& c) {
  Connection& db = c.db;
  // DISTINCT returns a template shared by several sheets once, so it gets one column. NOT EXISTS
  // leaves out templates that have an ASSET column already, soft-deleted ones included, so a
  // second run adds nothing.
  const auto templates = queryTexts(
      db,
      "SELECT DISTINCT s.template_id FROM sheets s JOIN broker_connections b ON "
      "b.id = s.broker_connection_id WHERE b.broker_type = 'ib_flex' AND s.template_id IS NOT "
      "NULL AND NOT EXISTS (SELECT 1 FROM template_columns c WHERE c.template_id = "
      "s.template_id AND c.semantic_type = 'ASSET')");
  for (const auto& templateId : templates) {
    // Places the column behind the last one: with a highest sort_order of 21 it gets 22. If the
    // query gives no value the column gets 1.
    const int64_t sortOrder =
        db.queryInt("SELECT MAX(sort_order) + 1 FROM template_columns WHERE template_id = ?",
                    templateId)
            .value_or(1);
    // The template id is part of the new id because all templates in this loop share the same
    // start time.
    db.run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, "
           "data_type, sort_order, is_visible, is_required, is_broker_locked, created_at, "
           "updated_at) VALUES (?, ?, 'Currency', 'ASSET', 'text', ?, 1, 0, 1, ?, ?)",
           "v60_ASSET_" + templateId + "_" + std::to_string(c.now), templateId, sortOrder,
           c.now, c.now);
  }
}

// Sheets without a broker connection count in US dollars. Their statistics get USD only where no
// currency is set, which includes the rows step 59 cleared, so this has to run after it.
void s61(StepContext& c) {
  addColumnIfMissing(c.db, "sheets", "default_currency", "TEXT");
  c.db.execute(
      "UPDATE sheets SET default_currency = 'USD' WHERE deleted_at IS NULL AND "
      "broker_connection_id IS NULL");
  c.db.execute(
      "UPDATE trade_stats_data SET asset = 'USD' WHERE asset IS NULL AND trade_id IN "
      "(SELECT t.id FROM trades t JOIN sheets s ON s.id = t.sheet_id WHERE "
      "s.deleted_at IS NULL AND s.broker_connection_id IS NULL)");
}

// Marks the templates behind live studies and custom tables as generated, then restores the L1
// layout on the default 'My Sheet' system templates that differ from it.
void s62(StepContext& c) {
  Connection& db = c.db;
  addColumnIfMissing(db, "table_templates", "is_auto_generated", "INTEGER NOT NULL DEFAULT 0");
  // Default and system templates are excluded even if a study uses them. Running this again sets
  // the same flag on the same kind of rows.
  db.execute(
      "UPDATE table_templates SET is_auto_generated = 1 WHERE is_default = 0 AND is_system = 0 "
      "AND (id IN (SELECT template_id FROM research_studies WHERE deleted_at IS NULL) OR "
      "id IN (SELECT template_id FROM custom_tables WHERE deleted_at IS NULL))");
  // Later steps re-type layout columns; restoring the layout after them would undo them.
  if (db.columnExists("trade_images", "annotations_json")) return;
  const auto templates = queryTexts(
      db,
      "SELECT id FROM table_templates WHERE deleted_at IS NULL AND name = 'My Sheet' AND "
      "is_default = 1 AND is_system = 1");
  const auto& layout = layoutL1();
  for (const auto& templateId : templates) {
    const auto types = queryTexts(
        db,
        "SELECT semantic_type FROM template_columns WHERE template_id = ? AND deleted_at IS NULL "
        "AND semantic_type IS NOT NULL ORDER BY sort_order",
        templateId);
    // The sizes are compared first, so the loop can index both lists with i. A template passes
    // only if the same types stand in the same order; names, widths and options are not compared.
    bool same = types.size() == layout.size();
    for (size_t i = 0; same && i < types.size(); ++i) same = types[i] == layout[i].type;
    // A template that already matches is left alone, including its updated_at.
    if (same) continue;
    for (size_t i = 0; i < layout.size(); ++i) {
      const LayoutEntry& e = layout[i];
      // The search includes soft-deleted columns, so a column the user removed is revived by the
      // UPDATE below, with its old id and therefore its old cells, instead of being added a second
      // time.
      std::optional<std::string> existing = db.queryText(
          "SELECT id FROM template_columns WHERE template_id = ? AND semantic_type = ?",
          templateId, std::string(e.type));
      if (existing) {
        db.run("UPDATE template_columns SET display_name = ?, data_type = ?, sort_order = ?, "
               "is_required = ?, dropdown_options = ?, dropdown_option_colors = ?, width = ?, "
               "is_visible = 1, deleted_at = NULL, updated_at = ? WHERE id = ?",
               std::string(e.name), std::string(e.dataType), static_cast<int64_t>(i), e.required,
               optionsText(e.options), colorsText(e.colors), e.width, c.now, *existing);
      } else {
        // The id joins the template and the position, so FEE in template T1 becomes T1_v62_21 and
        // no two templates collide.
        db.run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, "
               "data_type, sort_order, is_visible, is_required, width, dropdown_options, "
               "dropdown_option_colors, created_at, updated_at) "
               "VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?)",
               templateId + "_v62_" + std::to_string(i), templateId, std::string(e.name),
               std::string(e.type), std::string(e.dataType), static_cast<int64_t>(i), e.required,
               e.width, optionsText(e.options), colorsText(e.colors), c.now, c.now);
      }
    }
    // Builds 'ENTRY_DATETIME','TICKER' and so on. The values are constants of the layout, so they
    // go into the SQL text directly.
    std::string inList;
    for (const auto& e : layout) inList += std::string(inList.empty() ? "" : ",") + "'" + e.type + "'";
    // NOT IN yields NULL for a column without a type, so those need the separate IS NULL test to
    // be caught. The columns are only marked as deleted here, unlike in step 56, so their rows
    // remain.
    db.run("UPDATE template_columns SET deleted_at = ?, updated_at = ? WHERE template_id = ? AND "
           "deleted_at IS NULL AND (semantic_type IS NULL OR semantic_type NOT IN (" +
               inList + "))",
           c.now, c.now, templateId);
    // Reached only for templates whose columns were changed above.
    db.run("UPDATE table_templates SET updated_at = ? WHERE id = ?", c.now, templateId);
  }
}

}  // namespace

// The order of entries is the order of execution, and upgradeSchema skips by version, not by
// position. Steps 38 and 40 carry `false` because they switch foreign keys off, which has no
// effect inside a transaction. Versions 6 and 30 have no entry, so a file passes them without
// work.
const std::vector<UpgradeStep>& earlyUpgradeSteps() {
  static const std::vector<UpgradeStep> steps = {
      {2, s2},   {3, s3},   {4, s4},   {5, s5},   {7, s7},          {8, s8},   {9, s9},
      {10, s10}, {11, rebuildStep},    {12, s12}, {13, s13},        {14, s14}, {15, s15},
      {16, rebuildStep},    {17, s17}, {18, s18}, {19, s19},        {20, s20}, {21, s21},
      {22, s22}, {23, s23}, {24, s24}, {25, s25}, {26, s26},        {27, s27}, {28, s28},
      {29, s29}, {31, s31}, {32, s32}, {34, s34}, {35, s35},        {36, s36}, {37, s37},
      {33, s33}, {38, s38, false},     {39, s39}, {40, s40, false}, {41, s41}, {42, s42},
      {43, s43}, {44, s44}, {45, s45}, {46, s46}, {47, s47},        {48, s48}, {49, s49},
      {50, s50}, {51, s51}, {52, s52}, {53, s53}, {54, s54},        {55, s55}, {56, s56},
      {57, s57}, {58, s58}, {59, s59}, {60, s60}, {61, s61},        {62, s62},
  };
  return steps;
}

}  // namespace vp::db::upgrade
