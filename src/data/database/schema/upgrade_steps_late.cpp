// Upgrade steps 66 to 118, with 63 after 68 and 90 after 92.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "data/database/connection.h"
#include "data/database/schema/upgrade_steps.h"
#include "data/database/seed/default_template.h"
#include "domain/psyche/trade_context_defaults.h"
#include "domain/utils/json.h"
#include "domain/utils/ulid.h"

namespace vp::db::upgrade {

namespace {

// This text is pasted into the parentheses of an IN test, so it has no closing semicolon. It has
// no deleted_at test, so s75 also converts live columns that belong to a soft-deleted default
// template.
constexpr const char* kDefaultSystemTemplates =
    "SELECT id FROM table_templates WHERE is_system = 1 AND is_default = 1";
// The extra deleted_at test keeps templates the user removed out of the steps that use this text.
// It ends inside the WHERE clause on purpose: ensureCol appends further AND terms straight to it.
constexpr const char* kLiveDefaultSystemTemplates =
    "SELECT id FROM table_templates WHERE is_system = 1 AND is_default = 1 AND "
    "deleted_at IS NULL";

// Turns {"SWAP", "SPREAD"} into 'SWAP','SPREAD' for use between the parentheses of an IN test. No
// quote is escaped, so the values must be plain codes; both callers pass fixed semantic type
// names. An empty vector gives an empty string, which s98 rules out before calling.
std::string inList(const std::vector<std::string>& values) {
  std::string out;
  for (const auto& v : values) out += (out.empty() ? "'" : ",'") + v + "'";
  return out;
}

// Brings three timestamp columns of two tables to integer Unix seconds, whether they held date
// text or milliseconds. Text goes first because SQLite sorts text above numbers: an unconverted
// '2024-01-05' would pass the second loop's > test and be divided to 2. Text that strftime cannot
// read becomes NULL.
void s66(StepContext& c) {
  for (const char* col : {"created_at", "updated_at", "deleted_at"}) {
    const std::string column = col;
    for (const char* table : {"template_columns", "table_templates"}) {
      c.db.execute(std::string("UPDATE ") + table + " SET " + column + " = CAST(strftime('%s', " +
                   column + ") AS INTEGER) WHERE typeof(" + column + ") = 'text'");
    }
    // Values above 10000000000 are taken for milliseconds: 1700000000000 becomes 1700000000. That
    // result is below the limit, so a repeat leaves it alone, and NULL fails the comparison.
    for (const char* table : {"template_columns", "table_templates"}) {
      c.db.execute(std::string("UPDATE ") + table + " SET " + column + " = " + column +
                   " / 1000 WHERE " + column + " > 10000000000");
    }
  }
}

// SQLite accepts a new NOT NULL column on an existing table only with a non-null default, so the
// default has to stay. It also makes existing rows read as visible.
void s67(StepContext& c) {
  for (const char* table : {"trade_images", "setup_images", "research_entries"}) {
    addColumnIfMissing(c.db, table, "annotations_json", "TEXT");
    addColumnIfMissing(c.db, table, "annotations_visible", "INTEGER NOT NULL DEFAULT 1");
  }
}

// Adds entry_at and fills it from entry_time, falling back to entry_date when the time is NULL.
// The entry_at IS NULL test keeps values that are already there, so a repeat overwrites nothing.
void s68(StepContext& c) {
  addColumnIfMissing(c.db, "trade_stats_data", "entry_at", "INTEGER");
  c.db.execute(
      "UPDATE trade_stats_data SET entry_at = COALESCE(entry_time, entry_date) WHERE "
      "entry_at IS NULL AND (entry_date IS NOT NULL OR entry_time IS NOT NULL)");
}

// Flags templates that are neither default nor system and are used by a study, a custom table or a
// broker-linked sheet. Sheets without a broker connection do not count, so a template used only by
// those keeps its flag as it was.
void s63(StepContext& c) {
  c.db.execute(
      "UPDATE table_templates SET is_auto_generated = 1 WHERE is_default = 0 AND is_system = 0 "
      "AND (id IN (SELECT template_id FROM research_studies) OR id IN (SELECT template_id FROM "
      "custom_tables) OR id IN (SELECT template_id FROM sheets WHERE broker_connection_id IS NOT "
      "NULL))");
}

// Renames the option "Profit" to "Win" in three places that have to agree: the registry defaults,
// the option list and colour keys of each column, and the values stored in cells.
void s69(StepContext& c) {
  Connection& db = c.db;
  db.run("UPDATE field_registry SET default_dropdown_options = ? WHERE semantic_type = "
         "'TRADE_RESULT'",
         jsonArrayText({"Win", "Loss", "Break-even"}));
  // The search text includes the JSON quotes, so only the whole string "Profit" matches: an option
  // such as "Profit Target" keeps its name. The same replacement on the colours renames the key,
  // so the option keeps its colour.
  db.run("UPDATE template_columns SET dropdown_options = REPLACE(dropdown_options, '\"Profit\"', "
         "'\"Win\"'), dropdown_option_colors = REPLACE(dropdown_option_colors, '\"Profit\"', "
         "'\"Win\"'), updated_at = ? WHERE semantic_type = 'TRADE_RESULT'",
         c.now);
  // Cells are found through the column ids, and this query does not filter on deleted_at, so
  // soft-deleted result columns are passed on too. With no such column there is nothing to
  // rewrite.
  const auto ids =
      queryTexts(db, "SELECT id FROM template_columns WHERE semantic_type = 'TRADE_RESULT'");
  if (!ids.empty()) rewriteLiveCells(c, ids, {{"Profit", "Win"}});
}

// Renames the type R_VALUE to RISK_RESULT in the registry and in the columns built from it. A
// second run finds no R_VALUE row and changes nothing.
void s70(StepContext& c) {
  c.db.execute(
      "UPDATE field_registry SET semantic_type = 'RISK_RESULT', default_display_name = "
      "'Risk Result' WHERE semantic_type = 'R_VALUE'");
  // The type changes on each matching row, but the title only where it is still a stock one: 'R'
  // becomes 'Risk Result', while a user's own title such as 'My R' stays.
  c.db.run("UPDATE template_columns SET semantic_type = 'RISK_RESULT', display_name = CASE WHEN "
           "display_name IN ('Risk (R)', 'R') THEN 'Risk Result' ELSE display_name END, "
           "updated_at = ? WHERE semantic_type = 'R_VALUE'",
           c.now);
}

void s71(StepContext& c) {
  for (const char* col : {"custom_sections_json", "section_title_overrides_json",
                          "custom_blocks_json", "category_title_overrides_json"}) {
    addColumnIfMissing(c.db, "setups", col, "TEXT");
  }
}

// The default puts rows already waiting in the queue into the 'general' namespace, the same value
// s117 writes for its own entries.
void s72(StepContext& c) {
  addColumnIfMissing(c.db, "sync_queue", "namespace", "TEXT NOT NULL DEFAULT 'general'");
}

void s73(StepContext& c) {
  c.db.execute("UPDATE trades SET source = 'csv_import' WHERE source = 'topstep_csv_import'");
}

// The order here is the order of the dropdown options that s74 stores. The vector is built on
// first use and lives until the program ends, so the returned reference stays valid.
const std::vector<std::string>& levelCodes() {
  static const std::vector<std::string> v = {"ORB", "PDH", "PWH", "PMH", "ATH", "PDL", "PWL",
                                             "PML", "ATL", "DO",  "WO",  "MO",  "IPO"};
  return v;
}

// Maps level codes to colours in four groups: one for ORB, then highs, lows and opens. Together
// the groups cover all 13 entries of levelCodes, so a code added there needs a colour here as
// well.
std::string levelColors() {
  Json o = Json::object();
  o["ORB"] = "#FFD966";
  for (const char* l : {"PDH", "PWH", "PMH", "ATH"}) o[l] = "#E06666";
  for (const char* l : {"PDL", "PWL", "PML", "ATL"}) o[l] = "#93C47D";
  for (const char* l : {"DO", "WO", "MO", "IPO"}) o[l] = "#6FA8DC";
  return toCompactJson(o);
}

// Turns the STYLE column of each default system template into Entry Level and puts a new Exit
// Level column directly after it. The converted row keeps its id, so whatever refers to the column
// by id still finds it.
void s74(StepContext& c) {
  Connection& db = c.db;
  struct Style {
    std::string id, templateId;
    int64_t sortOrder;
  };
  // The matches are copied out first, and the inner block ends both the statement and the lock
  // before the loop starts writing. Otherwise the updates would change template_columns while a
  // cursor is still reading it.
  std::vector<Style> styles;
  {
    std::lock_guard lock(db.mutex());
    Statement st = db.prepare(
        "SELECT c.id, c.template_id, c.sort_order FROM template_columns c JOIN table_templates t "
        "ON t.id = c.template_id WHERE c.semantic_type = 'STYLE' AND c.deleted_at IS NULL AND "
        "t.is_system = 1 AND t.is_default = 1");
    while (st.step()) styles.push_back({st.columnText(0), st.columnText(1), st.columnInt(2)});
  }
  const std::string options = jsonArrayText(levelCodes());
  const std::string colors = levelColors();
  for (const Style& s : styles) {
    // Opens a gap before the insert. With STYLE at 5, the columns at 6 and 7 move to 7 and 8, and
    // Exit Level takes 6. Done after the insert, this would push the new column along too.
    db.run("UPDATE template_columns SET sort_order = sort_order + 1 WHERE template_id = ? AND "
           "sort_order > ?",
           s.templateId, s.sortOrder);
    db.run("UPDATE template_columns SET display_name = 'Entry Level', semantic_type = "
           "'ENTRY_LEVEL', data_type = 'multiselect', dropdown_options = ?, "
           "dropdown_option_colors = ?, width = 150, updated_at = ? WHERE id = ?",
           options, colors, c.now, s.id);
    // Both level columns get the same options, colours and width. OR IGNORE lets the step go on if
    // a uniqueness rule rejects the row, for example because the template already has an
    // EXIT_LEVEL column.
    db.run("INSERT OR IGNORE INTO template_columns (id, template_id, display_name, "
           "semantic_type, data_type, sort_order, is_visible, is_required, dropdown_options, "
           "dropdown_option_colors, width, created_at, updated_at) VALUES (?, ?, 'Exit Level', "
           "'EXIT_LEVEL', 'multiselect', ?, 1, 0, ?, ?, 150, ?, ?)",
           newUlid(), s.templateId, s.sortOrder + 1, options, colors, c.now, c.now);
  }
}

// Adds storage for conditions and converts live TRIGGERS columns of default system templates in
// place. The old options and colours are cleared along with the type, so none of them linger under
// the new one.
void s75(StepContext& c) {
  addColumnIfMissing(c.db, "setups", "conditions_json", "TEXT");
  addColumnIfMissing(c.db, "trade_stats_data", "conditions", "TEXT");
  c.db.run(std::string("UPDATE template_columns SET display_name = 'Conditions', semantic_type = "
                       "'CONDITIONS', data_type = 'conditions', dropdown_options = NULL, "
                       "dropdown_option_colors = NULL, width = 180, updated_at = ? WHERE "
                       "semantic_type = 'TRIGGERS' AND deleted_at IS NULL AND template_id IN (") +
               kDefaultSystemTemplates + ")",
           c.now);
}

// The index is partial and holds only live rows, so SQLite can use it only for queries that also
// ask for deleted_at IS NULL. IF NOT EXISTS on both statements lets the step run again.
void s76(StepContext& c) {
  c.db.execute(
      "CREATE TABLE IF NOT EXISTS csv_import_templates (id TEXT NOT NULL PRIMARY KEY, "
      "user_id TEXT NOT NULL, name TEXT NOT NULL, mappings_json TEXT NOT NULL, "
      "delimiter TEXT NOT NULL DEFAULT ',', fallback_currency TEXT, "
      "header_row_index INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL, "
      "updated_at INTEGER NOT NULL, deleted_at INTEGER);"
      "CREATE INDEX IF NOT EXISTS idx_csv_import_templates_user ON csv_import_templates(user_id) "
      "WHERE deleted_at IS NULL");
}

// Gives reseedRegistry, which takes a connection, the signature the step table needs. Versions 77,
// 81, 89, 112, 113 and 114 consist of this call alone.
void reseed(StepContext& c) { reseedRegistry(c.db); }

// CONFIDENCE becomes a plain number and loses its options, while ENTRY_QUALITY gets the texts "1"
// to "10". There is no deleted_at test, so soft-deleted columns change as well. It is also called
// by s79.
void s78(StepContext& c) {
  std::vector<std::string> tens;
  for (int i = 1; i <= 10; ++i) tens.push_back(std::to_string(i));
  c.db.run("UPDATE template_columns SET data_type = 'number', dropdown_options = NULL, "
           "updated_at = ? WHERE semantic_type = 'CONFIDENCE'",
           c.now);
  c.db.run("UPDATE template_columns SET dropdown_options = ?, updated_at = ? WHERE "
           "semantic_type = 'ENTRY_QUALITY'",
           jsonArrayText(tens), c.now);
}

// Refreshes the registry and then applies s78 again. An upgrade that passes both versions runs
// those updates twice, which is harmless: they set fixed values, so only updated_at can differ.
void s79(StepContext& c) {
  reseedRegistry(c.db);
  s78(c);
}

// Retires the two column types that s78 and s79 reshape. The rows stay with deleted_at set, and
// the test for NULL keeps the deletion time of columns that were already gone.
void s80(StepContext& c) {
  c.db.run("UPDATE template_columns SET deleted_at = ?, updated_at = ? WHERE deleted_at IS NULL "
           "AND semantic_type IN ('CONFIDENCE', 'ENTRY_QUALITY')",
           c.now, c.now);
}

// Adds the type to the registry only; no template gains a column from this step.
void s82(StepContext& c) { registryInsert(c.db, "SWAP", "number", 0, 0, "Swap", "execution"); }

// Sets the lock flag on live columns of the listed types, in whichever template they stand. Later
// steps build on it: s96 adds first-price columns only next to an ENTRY_PRICE or EXIT_PRICE column
// that carries the flag.
void s83(StepContext& c) {
  c.db.execute(
      "UPDATE template_columns SET is_broker_locked = 1 WHERE deleted_at IS NULL AND "
      "semantic_type IN ('ENTRY_DATETIME', 'EXIT_DATETIME', 'HOLDING_TIME', 'TICKER', "
      "'DIRECTION', 'ENTRY_PRICE', 'EXIT_PRICE', 'QUANTITY', 'ENTRY_POSITION_SIZE', "
      "'TRADE_VALUE', 'PNL_GROSS', 'PNL_NET', 'FEE', 'COMMISSIONS', 'SWAP', 'FUNDING_FEE', "
      "'STRIKE_PRICE', 'EXPIRY_DATE', 'PUT_CALL', 'MULTIPLIER', 'UNDERLYING_SYMBOL')");
}

void s84(StepContext& c) {
  registryInsert(c.db, "ASSET_CLASS", "dropdown", 0, 0, "Asset Class", "core",
                 jsonArrayText({"Stocks", "Futures", "Crypto Spot", "Crypto Futures", "Forex",
                                "Options"}));
}

// Replaces the option list registered by s84 with a reordered one that includes ETF. Only the
// registry default changes here; dropdown_options already stored on template columns are not
// touched.
void s85(StepContext& c) {
  c.db.run("UPDATE field_registry SET default_dropdown_options = ? WHERE semantic_type = "
           "'ASSET_CLASS'",
           jsonArrayText({"Stocks", "ETF", "Futures", "Options", "Forex", "Crypto Spot",
                          "Crypto Futures"}));
}

// Drops ETF again and keeps the rest of the s85 order. An upgrade through steps 84 to 86 therefore
// ends with six options, the same six in the same order that s107 gives its new Asset Class
// columns.
void s86(StepContext& c) {
  c.db.run("UPDATE field_registry SET default_dropdown_options = ? WHERE semantic_type = "
           "'ASSET_CLASS'",
           jsonArrayText({"Stocks", "Futures", "Options", "Forex", "Crypto Spot",
                          "Crypto Futures"}));
}

void s87(StepContext& c) { addColumnIfMissing(c.db, "sheets", "broker_type", "TEXT"); }
void s88(StepContext& c) { addColumnIfMissing(c.db, "sheets", "import_settings", "TEXT"); }
void s91(StepContext& c) { addColumnIfMissing(c.db, "broker_connections", "sub_broker_id", "TEXT"); }
void s92(StepContext& c) { c.db.execute("DROP TABLE IF EXISTS specific_shared_trades"); }
void s90(StepContext& c) { registryInsert(c.db, "SPREAD", "number", 0, 0, "Spread", "execution"); }

// Creates the fills table with indexes over live rows. The unique index covers only live rows with
// an external_id, so fills without one may repeat, and a soft-deleted fill does not block a new
// one with the same id. The foreign key on sheet_id means that a sheet has to exist before fills
// point at it, wherever SQLite enforces such keys.
void s93(StepContext& c) {
  c.db.execute(
      "CREATE TABLE IF NOT EXISTS trade_fills (id TEXT NOT NULL PRIMARY KEY, "
      "trade_id TEXT NOT NULL, user_id TEXT NOT NULL, sheet_id TEXT REFERENCES sheets(id), "
      "external_id TEXT, fill_time INTEGER NOT NULL, side TEXT NOT NULL, price REAL NOT NULL, "
      "quantity REAL NOT NULL, commission REAL NOT NULL DEFAULT 0.0, raw_data TEXT, "
      "source TEXT NOT NULL DEFAULT 'api_sync', verified_hash TEXT, verified_at INTEGER, "
      "verification_version INTEGER DEFAULT 1, created_at INTEGER NOT NULL, "
      "updated_at INTEGER NOT NULL, deleted_at INTEGER, last_synced_at INTEGER);"
      "CREATE INDEX IF NOT EXISTS idx_trade_fills_trade ON trade_fills(trade_id) "
      "WHERE deleted_at IS NULL;"
      "CREATE INDEX IF NOT EXISTS idx_trade_fills_user ON trade_fills(user_id) "
      "WHERE deleted_at IS NULL;"
      "CREATE INDEX IF NOT EXISTS idx_trade_fills_sheet ON trade_fills(sheet_id) "
      "WHERE sheet_id IS NOT NULL AND deleted_at IS NULL;"
      "CREATE UNIQUE INDEX IF NOT EXISTS idx_trade_fills_external ON trade_fills(user_id, "
      "external_id) WHERE external_id IS NOT NULL AND deleted_at IS NULL");
}

// Removes trades that came from 'api_sync' for good, not by soft delete, and then clears the sync
// time of the connections. Each dependent delete finds its rows through a subquery on trades, so
// trades has to go last: with it emptied first, the subqueries would match nothing and the
// dependent rows would stay behind.
void s94(StepContext& c) {
  Connection& db = c.db;
  const char* synced = "(SELECT id FROM trades WHERE source = 'api_sync')";
  db.execute(std::string("DELETE FROM trade_stats_data WHERE trade_id IN ") + synced);
  db.execute(std::string("DELETE FROM trade_images WHERE trade_id IN ") + synced);
  db.execute(std::string("DELETE FROM sync_queue WHERE target_table IN ('trades', "
                         "'trade_stats_data', 'trade_images') AND record_id IN ") + synced);
  // Rows of other tables that point at these trades would block the delete.
  for (const char* table : {"trade_comments", "trade_privacy"}) {
    // A DELETE on a table that does not exist is an error in SQLite and would stop the step, hence
    // the check for each name.
    if (db.tableExists(table)) {
      db.execute(std::string("DELETE FROM ") + table + " WHERE trade_id IN " + synced);
    }
  }
  db.execute("DELETE FROM trades WHERE source = 'api_sync'");
  // With the trades gone, the recorded sync time no longer describes what is stored, so live
  // connections go back to having none.
  db.run("UPDATE broker_connections SET last_sync_at = NULL, updated_at = ? WHERE is_deleted = 0",
         c.now);
}

// For sheets of two broker types, the plain price columns become first-fill prices and the average
// columns take over the plain types. Take row a as ENTRY_PRICE and row b as ENTRY_PRICE_AVG: a
// gets a marker type, b becomes ENTRY_PRICE, then a becomes FIRST_ENTRY_PRICE. Both rows keep
// their ids throughout; exits work the same way.
void s95(StepContext& c) {
  Connection& db = c.db;
  reseedRegistry(db);
  const std::string brokerTemplates =
      "(SELECT template_id FROM sheets WHERE broker_type IN ('tradovate', 'ninjatrader') AND "
      "template_id IS NOT NULL)";
  // Each swap is done only while its result is not there yet, so the step can repeat.
  db.run("UPDATE template_columns SET semantic_type = '__SWAP_FIRST_ENTRY__', updated_at = ? "
         "WHERE semantic_type = 'ENTRY_PRICE' AND template_id IN " + brokerTemplates +
             " AND NOT EXISTS (SELECT 1 FROM template_columns f WHERE f.template_id = "
             "template_columns.template_id AND f.semantic_type = 'FIRST_ENTRY_PRICE')",
         c.now);
  // The guard also looks for LAST_EXIT_PRICE because s97 renames FIRST_EXIT_PRICE to that. Without
  // it, a repeat after s97 would take the already swapped average column for an unswapped one and
  // move it again.
  db.run("UPDATE template_columns SET semantic_type = '__SWAP_FIRST_EXIT__', updated_at = ? "
         "WHERE semantic_type = 'EXIT_PRICE' AND template_id IN " + brokerTemplates +
             " AND NOT EXISTS (SELECT 1 FROM template_columns f WHERE f.template_id = "
             "template_columns.template_id AND f.semantic_type IN ('FIRST_EXIT_PRICE', "
             "'LAST_EXIT_PRICE'))",
         c.now);
  // Works only after the marker update above has freed ENTRY_PRICE. The NOT EXISTS test has no
  // deleted_at filter, so even a soft-deleted ENTRY_PRICE row in the template holds the type and
  // stops the change.
  db.run("UPDATE template_columns SET semantic_type = 'ENTRY_PRICE', display_name = "
         "'Avg Entry Price', updated_at = ? WHERE semantic_type = 'ENTRY_PRICE_AVG' AND "
         "template_id IN " + brokerTemplates +
             " AND NOT EXISTS (SELECT 1 FROM template_columns f WHERE f.template_id = "
             "template_columns.template_id AND f.semantic_type = 'ENTRY_PRICE')",
         c.now);
  db.run("UPDATE template_columns SET semantic_type = 'EXIT_PRICE', display_name = "
         "'Avg Exit Price', updated_at = ? WHERE semantic_type = 'EXIT_PRICE_AVG' AND "
         "template_id IN " + brokerTemplates +
             " AND NOT EXISTS (SELECT 1 FROM template_columns f WHERE f.template_id = "
             "template_columns.template_id AND f.semantic_type = 'EXIT_PRICE')",
         c.now);
  // Turns the markers into their final type. No template filter is needed, since the marker is
  // written only by the first update of this step. The row gets its title and broker lock here
  // too, and s96 looks for that lock when it queues columns.
  db.run("UPDATE template_columns SET semantic_type = 'FIRST_ENTRY_PRICE', display_name = "
         "'First Entry Price', is_broker_locked = 1, updated_at = ? WHERE semantic_type = "
         "'__SWAP_FIRST_ENTRY__'",
         c.now);
  db.run("UPDATE template_columns SET semantic_type = 'FIRST_EXIT_PRICE', display_name = "
         "'First Exit Price', is_broker_locked = 1, updated_at = ? WHERE semantic_type = "
         "'__SWAP_FIRST_EXIT__'",
         c.now);
  // Unlike the swap, this covers all templates, not only those of the two broker types. It
  // replaces just the stock title or an empty one, so names chosen by users stay. The title is set
  // back by s99.
  db.run("UPDATE template_columns SET display_name = 'Avg Entry Price', updated_at = ? WHERE "
         "semantic_type = 'ENTRY_PRICE' AND (display_name = 'Entry Price' OR display_name IS NULL "
         "OR display_name = '')",
         c.now);
  db.run("UPDATE template_columns SET display_name = 'Avg Exit Price', updated_at = ? WHERE "
         "semantic_type = 'EXIT_PRICE' AND (display_name = 'Exit Price' OR display_name IS NULL "
         "OR display_name = '')",
         c.now);
  // Average columns still left were not part of a swap, either because their template is not in
  // the broker set or because the plain type was taken. They are soft-deleted, since ENTRY_PRICE
  // and EXIT_PRICE now carry that meaning.
  db.run("UPDATE template_columns SET deleted_at = ?, updated_at = ? WHERE deleted_at IS NULL AND "
         "semantic_type IN ('ENTRY_PRICE_AVG', 'EXIT_PRICE_AVG')",
         c.now, c.now);
}

// Adds first-price columns beside locked price columns that lack them, then queues those columns
// for sync. It covers templates that s95 left out, because it goes by the lock flag and not by
// broker type.
void s96(StepContext& c) {
  Connection& db = c.db;
  // One rule: a template with a live, locked column of type `from` should also have a column of
  // type `type`, titled `name`.
  struct Add {
    const char* from;
    const char* type;
    const char* name;
  };
  // OR IGNORE: a deleted column of the type holds the (template, type) pair, and the
  // user's deletion stands.
  static const Add adds[] = {
      {"ENTRY_PRICE", "FIRST_ENTRY_PRICE", "First Entry Price"},
      {"EXIT_PRICE", "FIRST_EXIT_PRICE", "First Exit Price"}};
  for (const Add& a : adds) {
    // The last condition matters only for the exit rule. It compares two literals, so for
    // FIRST_ENTRY_PRICE the subquery is always empty and blocks nothing. For FIRST_EXIT_PRICE it
    // skips templates that have a LAST_EXIT_PRICE column, live or deleted, which is what s97 turns
    // the type into.
    const auto templates = queryTexts(
        db,
        std::string("SELECT DISTINCT c.template_id FROM template_columns c WHERE "
                    "c.deleted_at IS NULL AND c.is_broker_locked = 1 AND c.semantic_type = '") +
            a.from +
            "' AND NOT EXISTS (SELECT 1 FROM template_columns f WHERE f.template_id = "
            "c.template_id AND f.deleted_at IS NULL AND f.semantic_type = '" + a.type +
            "') AND NOT EXISTS (SELECT 1 FROM template_columns l WHERE l.template_id = "
            "c.template_id AND l.semantic_type = 'LAST_EXIT_PRICE' AND '" + a.type +
            "' = 'FIRST_EXIT_PRICE')");
    for (const auto& templateId : templates) {
      // Puts the new column at the end: with a highest sort_order of 14 it gets 15. Deleted
      // columns count towards the maximum, so the number can leave a gap but does not collide with
      // an existing one.
      const int64_t sortOrder =
          db.queryInt("SELECT MAX(sort_order) + 1 FROM template_columns WHERE template_id = ?",
                      templateId)
              .value_or(1);
      db.run("INSERT OR IGNORE INTO template_columns (id, template_id, display_name, "
             "semantic_type, data_type, sort_order, is_visible, is_required, dropdown_options, "
             "dropdown_option_colors, default_value, formula, width, is_broker_locked, "
             "created_at, updated_at, deleted_at) VALUES (?, ?, ?, ?, 'number', ?, 1, 0, NULL, "
             "NULL, NULL, NULL, 120, 1, ?, ?, NULL)",
             newHexId32(), templateId, std::string(a.name), std::string(a.type), sortOrder,
             c.now, c.now);
    }
  }
  // Selects by state instead of remembering the inserts above, so columns that s95 converted to
  // these types are queued too. A column with any queue entry, whatever its operation, is skipped,
  // which keeps a repeat from queuing it twice.
  const auto columns = queryTexts(
      db,
      "SELECT id FROM template_columns c WHERE c.deleted_at IS NULL AND c.is_broker_locked = 1 "
      "AND c.semantic_type IN ('FIRST_ENTRY_PRICE', 'FIRST_EXIT_PRICE') AND NOT EXISTS "
      "(SELECT 1 FROM sync_queue q WHERE q.target_table = 'template_columns' AND "
      "q.record_id = c.id)");
  for (const auto& id : columns) enqueueColumnChange(db, id, "create", c.now);
}

// Queues `operation` for each column unless one of `blocking` operations is queued for it.
void enqueueUnlessQueued(StepContext& c, const std::string& columnSql,
                         const std::string& operation, const std::string& blocking) {
  // The SQL passed in has to name template_columns as c and end inside its WHERE clause, because
  // another AND term is appended. `blocking` goes into the IN list as it is, so it must arrive
  // quoted, as in "'create', 'update'".
  const auto columns = queryTexts(
      c.db, columnSql + " AND NOT EXISTS (SELECT 1 FROM sync_queue q WHERE q.target_table = "
                        "'template_columns' AND q.record_id = c.id AND q.operation IN (" +
                        blocking + "))");
  for (const auto& id : columns) enqueueColumnChange(c.db, id, operation, c.now);
}

// Renames the type FIRST_EXIT_PRICE to LAST_EXIT_PRICE on live columns, changing the title only
// where it is the stock one or empty. The registry is refreshed first. A column whose create from
// s96 is still queued gets no extra update entry.
void s97(StepContext& c) {
  reseedRegistry(c.db);
  c.db.run("UPDATE template_columns SET semantic_type = 'LAST_EXIT_PRICE', display_name = CASE "
           "WHEN display_name = 'First Exit Price' OR display_name IS NULL OR display_name = '' "
           "THEN 'Last Exit Price' ELSE display_name END, updated_at = ? WHERE semantic_type = "
           "'FIRST_EXIT_PRICE' AND deleted_at IS NULL",
           c.now);
  enqueueUnlessQueued(c,
                      "SELECT id FROM template_columns c WHERE c.deleted_at IS NULL AND "
                      "c.semantic_type = 'LAST_EXIT_PRICE'",
                      "update", "'create', 'update'");
}

// Hides columns that make no sense for the asset classes a broker connection imports. With
// settings that name only futures, MULTIPLIER stays visible and the other seven types in `needs`
// are hidden on the templates of that connection's live sheets.
void s98(StepContext& c) {
  Connection& db = c.db;
  std::vector<std::pair<std::string, std::string>> connections;
  {
    std::lock_guard lock(db.mutex());
    Statement st = db.prepare(
        "SELECT id, import_settings FROM broker_connections WHERE is_deleted = 0 AND "
        "import_settings IS NOT NULL AND import_settings <> ''");
    while (st.step()) connections.emplace_back(st.columnText(0), st.columnText(1));
  }
  static const std::pair<const char*, const char*> keys[] = {
      {"stocks", "Stocks"},           {"futures", "Futures"}, {"options", "Options"},
      {"forex", "Forex"},             {"crypto_spot", "Crypto Spot"},
      {"crypto_futures", "Crypto Futures"}};
  // A column type stays visible if the connection has at least one of its classes: MULTIPLIER is
  // kept for futures or options, SWAP for forex alone.
  struct Need {
    const char* type;
    std::vector<std::string> classes;
  };
  static const std::vector<Need> needs = {
      {"MULTIPLIER", {"Futures", "Options"}}, {"STRIKE_PRICE", {"Options"}},
      {"EXPIRY_DATE", {"Options"}},           {"PUT_CALL", {"Options"}},
      {"UNDERLYING_SYMBOL", {"Options"}},     {"FUNDING_FEE", {"Crypto Futures"}},
      {"SWAP", {"Forex"}},                    {"SPREAD", {"Forex"}}};
  for (const auto& [connectionId, settings] : connections) {
    // Settings that do not parse, or are not a JSON object, say nothing about asset classes, so
    // the columns of that connection are left as they are.
    auto parsed = parseJson(settings);
    if (!parsed || !parsed->is_object()) continue;
    std::set<std::string> classes;
    // The presence of a key is what counts; its value is not read.
    for (const auto& [key, cls] : keys) {
      if (parsed->contains(key)) classes.insert(cls);
    }
    // Settings without any known key must stop here. With an empty set, no type would count as
    // used and all eight would be hidden.
    if (classes.empty()) continue;
    std::vector<std::string> hidden;
    for (const Need& n : needs) {
      bool used = false;
      for (const auto& cls : n.classes) used = used || classes.count(cls) > 0;
      if (!used) hidden.push_back(n.type);
    }
    if (hidden.empty()) continue;
    std::vector<std::string> columns;
    {
      // The ids are collected and the statement is closed before the rows are updated. The type
      // list is built as text because its length varies, while the connection id is bound. Columns
      // that are already hidden are left out, so a repeat neither touches nor queues them.
      std::lock_guard lock(db.mutex());
      Statement st = db.prepare(
          "SELECT c.id FROM template_columns c WHERE c.is_visible = 1 AND c.deleted_at IS NULL "
          "AND c.semantic_type IN (" + inList(hidden) + ") AND c.template_id IN (SELECT "
          "template_id FROM sheets WHERE deleted_at IS NULL AND broker_connection_id = ?)");
      st.bind(1, connectionId);
      while (st.step()) columns.push_back(st.columnText(0));
    }
    for (const auto& id : columns) {
      db.run("UPDATE template_columns SET is_visible = 0, updated_at = ? WHERE id = ?", c.now, id);
      // An entry for create or update that is already waiting is enough, so a second one is added
      // only if neither exists. A queued delete does not count.
      const bool queued = db.queryInt(
          "SELECT 1 FROM sync_queue WHERE target_table = 'template_columns' AND record_id = ? "
          "AND operation IN ('create', 'update') LIMIT 1",
          id).has_value();
      if (!queued) enqueueColumnChange(db, id, "update", c.now);
    }
  }
}

// Undoes the 'Avg' titles of s95 and retires LAST_EXIT_PRICE, both as a column and as a registry
// entry. Only stock or empty titles change, so a column the user named keeps its name.
void s99(StepContext& c) {
  Connection& db = c.db;
  db.run("UPDATE template_columns SET display_name = 'Entry Price', updated_at = ? WHERE "
         "deleted_at IS NULL AND semantic_type = 'ENTRY_PRICE' AND (display_name = "
         "'Avg Entry Price' OR display_name IS NULL OR display_name = '')",
         c.now);
  db.run("UPDATE template_columns SET display_name = 'Exit Price', updated_at = ? WHERE "
         "deleted_at IS NULL AND semantic_type = 'EXIT_PRICE' AND (display_name = "
         "'Avg Exit Price' OR display_name IS NULL OR display_name = '')",
         c.now);
  db.execute(
      "UPDATE field_registry SET default_display_name = 'Entry Price' WHERE semantic_type = "
      "'ENTRY_PRICE';"
      "UPDATE field_registry SET default_display_name = 'Exit Price' WHERE semantic_type = "
      "'EXIT_PRICE'");
  const auto columns = queryTexts(
      db, "SELECT id FROM template_columns WHERE deleted_at IS NULL AND semantic_type = "
          "'LAST_EXIT_PRICE'");
  // Only a queued delete prevents another entry here. A waiting create or update does not stand
  // for the removal, so the delete is still queued behind it.
  for (const auto& id : columns) {
    db.run("UPDATE template_columns SET deleted_at = ?, updated_at = ? WHERE id = ?", c.now, c.now,
           id);
    const bool queued = db.queryInt(
        "SELECT 1 FROM sync_queue WHERE target_table = 'template_columns' AND record_id = ? "
        "AND operation = 'delete' LIMIT 1",
        id).has_value();
    if (!queued) enqueueColumnChange(db, id, "delete", c.now);
  }
  db.execute("DELETE FROM field_registry WHERE semantic_type = 'LAST_EXIT_PRICE'");
}

// Both columns are nullable and have no default, so import templates saved before this step read
// NULL for time zone and date format.
void s100(StepContext& c) {
  addColumnIfMissing(c.db, "csv_import_templates", "timezone", "TEXT");
  addColumnIfMissing(c.db, "csv_import_templates", "date_format", "TEXT");
}

// Retitles RISK_RESULT columns that still have the stock title or none. The queue query then
// selects by the new title, so columns with other custom titles are not sent.
void s101(StepContext& c) {
  reseedRegistry(c.db);
  c.db.run("UPDATE template_columns SET display_name = 'R Gross', updated_at = ? WHERE "
           "deleted_at IS NULL AND semantic_type = 'RISK_RESULT' AND (display_name = "
           "'Risk Result' OR display_name IS NULL OR display_name = '')",
           c.now);
  enqueueUnlessQueued(c,
                      "SELECT id FROM template_columns c WHERE c.deleted_at IS NULL AND "
                      "c.semantic_type = 'RISK_RESULT' AND c.display_name = 'R Gross'",
                      "update", "'create', 'update'");
}

void s102(StepContext& c) { addColumnIfMissing(c.db, "trade_stats_data", "r_value_net", "REAL"); }

// Carries the existing fee over as the starting total. The column has to be added first, and the
// total_fee IS NULL test keeps a repeat from replacing totals stored since then.
void s103(StepContext& c) {
  addColumnIfMissing(c.db, "trade_stats_data", "total_fee", "REAL");
  c.db.execute(
      "UPDATE trade_stats_data SET total_fee = fee WHERE total_fee IS NULL AND fee IS NOT NULL");
  reseedRegistry(c.db);
}

void s104(StepContext& c) {
  addColumnIfMissing(c.db, "trade_stats_data", "mae_r", "REAL");
  reseedRegistry(c.db);
}

void s105(StepContext& c) {
  c.db.run("UPDATE template_columns SET deleted_at = ?, updated_at = ? WHERE deleted_at IS NULL "
           "AND semantic_type = 'ACTUAL_RR'",
           c.now, c.now);
  reseedRegistry(c.db);
}

// The flag exists on the sheet and on each stats row. Both default to 0, so existing sheets and
// trades stay without planned risk until something sets it.
void s106(StepContext& c) {
  addColumnIfMissing(c.db, "sheets", "use_planned_risk", "INTEGER NOT NULL DEFAULT 0");
  addColumnIfMissing(c.db, "trade_stats_data", "planned_risk_dollars", "REAL");
  addColumnIfMissing(c.db, "trade_stats_data", "use_planned_risk", "INTEGER NOT NULL DEFAULT 0");
  reseedRegistry(c.db);
}

// Describes a column for ensureCol. An empty `options` means that no option list is stored.
// `sortOrder` is only a starting place, because s107 and s108 call reorder right after adding:
// SESSION goes in at 3 in s107 and ends at 4.
struct NewColumn {
  const char* type;
  const char* name;
  const char* dataType;
  int64_t sortOrder;
  int64_t width;
  std::vector<std::string> options;
};

// Adds the column to every live default system template without a live one of its type;
// a deleted one of the type keeps the pair, so the user's deletion stands.
void ensureCol(StepContext& c, const NewColumn& n) {
  // The type is bound to the single placeholder at the end of the combined text. Templates that
  // already have a live column of the type drop out here; the insert below deals with deleted ones
  // through OR IGNORE.
  const auto templates = queryTexts(
      c.db, std::string(kLiveDefaultSystemTemplates) +
                " AND NOT EXISTS (SELECT 1 FROM template_columns c WHERE c.template_id = "
                "table_templates.id AND c.deleted_at IS NULL AND c.semantic_type = ?)",
      n.type);
  // Left unset for an empty list, so that a number or boolean column gets no option list instead
  // of an empty JSON array.
  std::optional<std::string> options;
  if (!n.options.empty()) options = jsonArrayText(n.options);
  for (const auto& templateId : templates) {
    c.db.run("INSERT OR IGNORE INTO template_columns (id, template_id, display_name, "
             "semantic_type, data_type, sort_order, width, dropdown_options, is_visible, "
             "is_required, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, 0, ?, ?)",
             newUlid(), templateId, std::string(n.name), std::string(n.type),
             std::string(n.dataType), n.sortOrder, n.width, options, c.now, c.now);
  }
}

// Columns whose type is at position i get sort order i; the others move back by 100 unless
// an earlier run of this re-ordering already moved them.
void reorder(StepContext& c, const std::vector<std::string>& types, int64_t movedFloor) {
  const std::string liveCols =
      std::string("deleted_at IS NULL AND template_id IN (") + kLiveDefaultSystemTemplates +
      " AND deleted_at IS NULL)";
  // The NULL test is needed because NULL NOT IN (...) is not true in SQL, so columns without a
  // type would stay among the listed ones. With a floor of 100, a column at 12 moves to 112, and a
  // repeat finds 112 and leaves it.
  c.db.run("UPDATE template_columns SET sort_order = sort_order + 100, updated_at = ? WHERE " +
               liveCols + " AND (semantic_type IS NULL OR semantic_type NOT IN (" +
               inList(types) + ")) AND sort_order < ?",
           c.now, movedFloor);
  for (size_t i = 0; i < types.size(); ++i) {
    c.db.run("UPDATE template_columns SET sort_order = ?, updated_at = ? WHERE " + liveCols +
                 " AND semantic_type = ?",
             static_cast<int64_t>(i), c.now, types[i]);
  }
}

// Reshapes the live default system templates in a fixed order: retire columns, add new ones, then
// reorder. The new columns have to exist before reorder runs or they would keep their starting
// places, and retired ones are skipped there because it touches live columns only.
void s107(StepContext& c) {
  Connection& db = c.db;
  db.run("UPDATE template_columns SET display_name = 'Stop ATR Multiple' WHERE deleted_at IS NULL "
         "AND semantic_type = 'STOP_ATR' AND display_name = 'Stop ATR'");
  db.run(std::string("UPDATE template_columns SET deleted_at = ?, updated_at = ? WHERE "
                     "deleted_at IS NULL AND semantic_type IN ('RISK_RESULT', 'FEE') AND "
                     "template_id IN (") + kLiveDefaultSystemTemplates + ")",
         c.now, c.now);
  static const std::vector<NewColumn> listW = {
      {"ASSET_CLASS", "Asset Class", "dropdown", 2, 110,
       {"Stocks", "Futures", "Options", "Forex", "Crypto Spot", "Crypto Futures"}},
      {"SESSION", "Session", "dropdown", 3, 120, {"London", "NY AM", "NY PM", "Asian", "Chicago"}},
      {"TOTAL_FEE", "Total Fee", "number", 9, 90, {}},
      {"RISK_DOLLARS", "Risk $", "number", 12, 90, {}},
      {"PLANNED_RISK_DOLLARS", "Planned Risk $", "number", 13, 110, {}},
  };
  for (const auto& n : listW) ensureCol(c, n);
  // The index in this list becomes the sort order, 0 to 27, so moving a name moves the column for
  // users. Live columns of types not listed end up behind these.
  static const std::vector<std::string> listX = {
      "ENTRY_DATETIME", "TICKER",          "ASSET_CLASS",  "DIRECTION",      "SESSION",
      "ENTRY_PRICE",    "EXIT_DATETIME",   "EXIT_PRICE",   "HOLDING_TIME",   "QUANTITY",
      "TOTAL_FEE",      "PNL_GROSS",       "PNL_NET",      "RISK_DOLLARS",   "PLANNED_RISK_DOLLARS",
      "NET_RISK_RESULT", "ONE_TO_ONE",     "MAX_R",        "MAE_R",          "STOP_TICKS",
      "STOP_ATR",       "TRADE_RESULT",    "SCENARIO_RESULT", "SETUP",       "CONDITIONS",
      "ENTRY_LEVEL",    "EXIT_LEVEL",      "EXIT_REASON"};
  reorder(c, listX, 100);
}

// Leaves each user with one live default system template, adds the self-assessment columns and
// sets a new order. Duplicates are removed before ensureCol and reorder, which look only at live
// templates and so do no work on the ones just retired.
void s108(StepContext& c) {
  Connection& db = c.db;
  reseedRegistry(db);
  db.run(std::string("UPDATE template_columns SET deleted_at = ?, updated_at = ? WHERE "
                     "deleted_at IS NULL AND semantic_type IN ('FIRST_ENTRY_PRICE', "
                     "'LAST_EXIT_PRICE') AND template_id IN (") + kLiveDefaultSystemTemplates + ")",
         c.now, c.now);
  const auto users = queryTexts(
      db, std::string("SELECT user_id FROM table_templates WHERE is_system = 1 AND is_default = 1 "
                      "AND deleted_at IS NULL GROUP BY user_id HAVING COUNT(*) > 1"));
  for (const auto& userId : users) {
    // The first row is the template to keep: the one with the most live columns, then the older,
    // then the lower rowid. Of three with 30, 33 and 33 columns, the older of the two with 33
    // stays.
    const auto templates = queryTexts(
        db,
        "SELECT t.id FROM table_templates t WHERE t.is_system = 1 AND t.is_default = 1 AND "
        "t.deleted_at IS NULL AND t.user_id = ? ORDER BY (SELECT COUNT(*) FROM template_columns "
        "c WHERE c.template_id = t.id AND c.deleted_at IS NULL) DESC, t.created_at ASC, t.rowid",
        userId);
    // Starts at 1 to spare the template that is kept. Columns are soft-deleted along with their
    // template, so queries that look only at a column's own deleted_at do not pick them up.
    for (size_t i = 1; i < templates.size(); ++i) {
      db.run("UPDATE template_columns SET deleted_at = ?, updated_at = ? WHERE template_id = ? "
             "AND deleted_at IS NULL",
             c.now, c.now, templates[i]);
      db.run("UPDATE table_templates SET deleted_at = ?, updated_at = ? WHERE id = ?", c.now,
             c.now, templates[i]);
    }
  }
  // The starting places 28 to 32 already equal the positions of these types in listZ below. A type
  // added here should be added there too, or reorder treats it as an unlisted column and moves it
  // back.
  static const std::vector<NewColumn> listY = {
      {"RIGHT_LEVEL", "Right Level", "boolean", 28, 90, {}},
      {"RIGHT_BIAS", "Right Bias", "boolean", 29, 90, {}},
      {"RIGHT_SETUP", "Right Execution", "boolean", 30, 110, {}},
      {"MISTAKE_TAGS", "Mistakes", "multiselect", 31, 160,
       {"Early Entry", "Late Entry", "Moved Stop", "No Stop", "Overtraded", "Revenge Trade",
        "FOMO", "Ignored Rules"}},
      {"FOLLOWED_PLAN", "Followed Plan", "boolean", 32, 100, {}},
  };
  for (const auto& n : listY) ensureCol(c, n);
  // An unlisted column that began at 12 stands at 112 after s107. If both steps run in one
  // upgrade, the floor of 200 lets it move on to 212; if s107 ran in an earlier upgrade, the floor
  // of 100 leaves it at 112.
  static const std::vector<std::string> listZ = {
      "ENTRY_DATETIME", "TICKER",       "ASSET_CLASS",  "SESSION",      "DIRECTION",
      "ENTRY_PRICE",    "QUANTITY",     "EXIT_DATETIME", "EXIT_PRICE",  "HOLDING_TIME",
      "TOTAL_FEE",      "PNL_GROSS",    "PNL_NET",      "PLANNED_RISK_DOLLARS", "RISK_DOLLARS",
      "NET_RISK_RESULT", "ONE_TO_ONE",  "MAX_R",        "MAE_R",        "STOP_TICKS",
      "STOP_ATR",       "TRADE_RESULT", "EXIT_REASON",  "SCENARIO_RESULT", "SETUP",
      "CONDITIONS",     "ENTRY_LEVEL",  "EXIT_LEVEL",   "RIGHT_LEVEL",  "RIGHT_BIAS",
      "RIGHT_SETUP",    "MISTAKE_TAGS", "FOLLOWED_PLAN"};
  // Step 107 of the same upgrade already moved the other columns back by 100 once.
  reorder(c, listZ, c.from < 107 ? 200 : 100);
  // Only the stock name 'My Sheet' is replaced, so a template the user renamed keeps its name.
  db.run(std::string("UPDATE table_templates SET name = 'Vorn Plix Template', updated_at = ? "
                     "WHERE name = 'My Sheet' AND id IN (") + kLiveDefaultSystemTemplates + ")",
         c.now);
}

// Current s108 inserts already use the title 'Right Execution', so this catches columns that still
// have 'Right Setup'. Title and width change together, and a column with another title keeps its
// width.
void s109(StepContext& c) {
  c.db.run("UPDATE template_columns SET display_name = 'Right Execution', width = 110, "
           "updated_at = ? WHERE deleted_at IS NULL AND semantic_type = 'RIGHT_SETUP' AND "
           "display_name = 'Right Setup'",
           c.now);
  c.db.execute("UPDATE field_registry SET default_display_name = 'Right Execution' WHERE "
               "semantic_type = 'RIGHT_SETUP'");
}

void s110(StepContext& c) {
  addColumnIfMissing(c.db, "broker_connections", "webhook_signing_key", "TEXT");
}

// semantic_type may be NULL here, so a custom column need not belong to a registry type. As in
// s76, the index holds live rows only.
void s111(StepContext& c) {
  c.db.execute(
      "CREATE TABLE IF NOT EXISTS user_custom_columns (id TEXT NOT NULL PRIMARY KEY, "
      "user_id TEXT NOT NULL, display_name TEXT NOT NULL, data_type TEXT NOT NULL, "
      "semantic_type TEXT, dropdown_options TEXT, dropdown_option_colors TEXT, "
      "default_value TEXT, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, "
      "deleted_at INTEGER);"
      "CREATE INDEX IF NOT EXISTS idx_user_custom_columns_user ON user_custom_columns(user_id) "
      "WHERE deleted_at IS NULL");
}

// Adds option categories and fills them for trade context columns. The column has to be added
// first, since the later update both writes and tests it. The two title changes replace only the
// old stock names.
void s115(StepContext& c) {
  Connection& db = c.db;
  addColumnIfMissing(db, "template_columns", "dropdown_option_categories", "TEXT");
  db.run("UPDATE template_columns SET display_name = 'Stop Loss Price', updated_at = ? WHERE "
         "semantic_type = 'STOP_LOSS_PRICE' AND display_name = 'Stop Loss'",
         c.now);
  db.run("UPDATE template_columns SET display_name = 'Take Profit Price', updated_at = ? WHERE "
         "semantic_type = 'TAKE_PROFIT_PRICE' AND display_name = 'Take Profit'",
         c.now);
  const Json colors = tradeContextDefaultsJson(kTradeContextDefaultColors);
  const Json categories = tradeContextDefaultsJson(kTradeContextDefaultCategories);
  // Missing categories mark a column that has not been converted, so a repeat leaves it alone.
  // Colours are replaced in the same update and so match the default set the categories come from.
  db.run("UPDATE template_columns SET dropdown_option_colors = ?, dropdown_option_categories = ?, "
         "updated_at = ? WHERE semantic_type = 'TRADE_CONTEXT' AND "
         "dropdown_option_categories IS NULL",
         toCompactJson(colors), toCompactJson(categories), c.now);
  reseedRegistry(db);
}

// SQLite can hold text in a column declared as a number, and such values sort after all real
// numbers. This turns '12' into 12 in the listed places; text that does not start with a number
// becomes 0.
void s116(StepContext& c) {
  static const std::pair<const char*, const char*> pairs[] = {
      {"template_columns", "sort_order"}, {"template_columns", "width"},
      {"trades", "sort_order"},           {"sheets", "entry_count"},
      {"setups", "sort_order"},           {"setup_images", "sort_order"},
      {"setup_images", "file_size"},      {"trade_images", "file_size"},
      {"research_groups", "sort_order"},  {"research_entries", "sort_order"},
      {"research_studies", "entry_count"}, {"custom_tables", "sort_order"},
      {"custom_tables", "entry_count"}};
  for (const auto& [table, column] : pairs) {
    const std::string col = column;
    // The try sits inside the loop so that a failure for one pair does not keep the others from
    // being converted.
    try {
      c.db.execute(std::string("UPDATE ") + table + " SET " + col + " = CAST(" + col +
                   " AS INTEGER) WHERE typeof(" + col + ") = 'text'");
    } catch (const std::exception&) {
      // A table or column this file never had: nothing to convert.
    }
  }
}

// Imports of earlier versions could store trades without a sheet, where no screen shows
// them: each owner's are moved into a sheet of their own on the default template.
void s117(StepContext& c) {
  Connection& db = c.db;
  // Carries one placeholder for the user, so each statement that embeds it has to bind userId
  // after its own values. It matches only while the trades have no sheet, which fixes the order of
  // the updates below.
  constexpr const char* kStranded =
      "SELECT id FROM trades WHERE user_id = ? AND sheet_id IS NULL AND deleted_at IS NULL AND "
      "source = 'csv_import'";
  // Only users with stranded trades are listed. After a full run there are none left, so a repeat
  // creates no second 'Recovered trades' sheet.
  const auto owners = queryTexts(
      db, "SELECT DISTINCT user_id FROM trades WHERE sheet_id IS NULL AND deleted_at IS NULL AND "
          "source = 'csv_import' ORDER BY user_id");
  for (const auto& userId : owners) {
    // Takes the user's newest live default template, system or not. A user without one gets it
    // inserted, because the new sheet is given a template id either way.
    const auto templates = queryTexts(
        db, "SELECT id FROM table_templates WHERE user_id = ? AND is_default = 1 AND deleted_at IS NULL "
            "ORDER BY created_at DESC, rowid DESC",
        userId);
    const std::string templateId = templates.empty() ? insertDefaultTemplate(db, userId, c.now) : templates.front();
    // The new sheet becomes the default only for a user who has none, so an existing default keeps
    // its role.
    const bool hasDefaultSheet =
        db.queryInt("SELECT COUNT(*) FROM sheets WHERE user_id = ? AND is_default = 1 AND deleted_at IS NULL",
                    userId)
            .value_or(0) > 0;
    const std::string sheetId = newUlid();
    // The sheet row has to come before the updates below, since sheet_id in trade_fills refers to
    // sheets.
    db.run("INSERT INTO sheets (id, user_id, template_id, name, is_default, created_at, updated_at) "
           "VALUES (?, ?, ?, 'Recovered trades', ?, ?, ?)",
           sheetId, userId, templateId, int64_t(hasDefaultSheet ? 0 : 1), c.now, c.now);
    // The ids are read now because the trades update below empties this query, and the queue
    // entries at the end still need them.
    const auto tradeIds = queryTexts(db, kStranded, userId);
    const std::string stranded = std::string("(") + kStranded + ")";
    // Fills and stats have to be moved before the trades, as they find their rows through the same
    // query on sheetless trades. Rows that already have a sheet keep it.
    db.run("UPDATE trade_fills SET sheet_id = ?, updated_at = ? WHERE sheet_id IS NULL AND trade_id IN " + stranded,
           sheetId, c.now, userId);
    db.run("UPDATE trade_stats_data SET sheet_id = ? WHERE sheet_id IS NULL AND trade_id IN " + stranded, sheetId,
           userId);
    db.run(std::string("UPDATE trades SET sheet_id = ?, updated_at = ? WHERE id IN ") + stranded, sheetId, c.now,
           userId);
    // Writes one queue entry for the current user, with a fresh id and an empty JSON object as
    // payload, so the entry itself carries no changed values. The sheet is queued ahead of the
    // trades that now point to it.
    auto enqueue = [&](const char* table, const std::string& id, const char* operation) {
      db.run("INSERT INTO sync_queue (id, target_table, record_id, operation, payload, created_at, retry_count, "
             "last_error, user_id, namespace) VALUES (?, ?, ?, ?, '{}', ?, 0, NULL, ?, 'general')",
             newHexId32(), std::string(table), id, std::string(operation), c.now, userId);
    };
    enqueue("sheets", sheetId, "create");
    for (const auto& id : tradeIds) enqueue("trades", id, "update");
  }
}

// The pull's fill merge looks fills up by external id (deleted ones too), and the pusher
// reads a user's outbox by namespace in creation order.
void s118(StepContext& c) {
  // Unlike the unique index of s93, the one on external_id has no WHERE clause, so it also serves
  // lookups that include deleted fills. It is not unique, because a deleted fill and a live one
  // may share an id.
  c.db.execute(
      "CREATE INDEX IF NOT EXISTS idx_trade_fills_user_external ON trade_fills(user_id, external_id);"
      "CREATE INDEX IF NOT EXISTS idx_sync_queue_user_ns_created ON sync_queue(user_id, namespace, "
      "created_at)");
}

}  // namespace

// Pairs each version with its function. The place in the list matters, not only the number: 63 and
// 90 stand after higher versions, and several steps rely on earlier ones, such as s96 on the lock
// flags of s83 and s97 on the columns of s96. A new step needs both a function and an entry here.
// The list is built once and returned by reference.
const std::vector<UpgradeStep>& lateUpgradeSteps() {
  static const std::vector<UpgradeStep> steps = {
      {66, s66},   {67, s67},   {68, s68},   {63, s63},   {69, s69},   {70, s70},
      {71, s71},   {72, s72},   {73, s73},   {74, s74},   {75, s75},   {76, s76},
      {77, reseed}, {78, s78},  {79, s79},   {80, s80},   {81, reseed}, {82, s82},
      {83, s83},   {84, s84},   {85, s85},   {86, s86},   {87, s87},   {88, s88},
      {89, reseed}, {91, s91},  {92, s92},   {90, s90},   {93, s93},   {94, s94},
      {95, s95},   {96, s96},   {97, s97},   {98, s98},   {99, s99},   {100, s100},
      {101, s101}, {102, s102}, {103, s103}, {104, s104}, {105, s105}, {106, s106},
      {107, s107}, {108, s108}, {109, s109}, {110, s110}, {111, s111}, {112, reseed},
      {113, reseed}, {114, reseed}, {115, s115}, {116, s116}, {117, s117}, {118, s118},
  };
  return steps;
}

}  // namespace vp::db::upgrade
