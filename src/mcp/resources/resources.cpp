/*
 * Builds the JSON answers of three MCP resources and hands them to the server as callbacks.
 * Registration computes nothing: each callback runs its builder when called, so the builder
 * queries the database and resolves the user at that moment. The schema answer joins the fixed
 * text tables below with the columns of one template picked from the database. The summary and the
 * recent-trades answers load the resolved user's stats through one shared helper, so both start
 * from the same set of trades. Where there is no user or no template, the JSON carries an "error"
 * entry in place of the data.
 */
#include "mcp/resources/resources.h"

#include <mutex>
#include <vector>

#include "data/database/app_database.h"
#include "data/database/connection.h"
#include "data/database/daos/stats_dao.h"
#include "data/database/daos/template_dao.h"
#include "data/database/statement.h"
#include "mcp/tools/tool_conventions.h"

namespace vp::mcp {

namespace {

// Holds plain pointers, so both must outlive the struct. The string literals used here last for
// the whole program. The same pair serves a convention and a column description, and in both cases
// `key` becomes the JSON key.
struct KeyText {
  const char* key;
  const char* text;
};
// The vector lets tables list different numbers of columns, at the price of building the array at
// run time rather than as a compile-time constant.
struct TableText {
  const char* name;
  const char* description;
  std::vector<KeyText> columns;
};

// Times are INTEGER Unix seconds here, whatever an older release stored.
const KeyText kConventions[] = {
    {"readOnly",
     "This connection is READ-ONLY. Writes and schema changes are impossible."},
    {"rUnit",
     "R is the risk-multiple. The app's statistics use effectiveNetR = the fee-inclusive NET R. When a trade has use_planned_risk = 1, R is measured against planned_risk_dollars (the planned stop); otherwise against actual risk. r_value_net overrides r_value when present."},
    {"money",
     "P&L is NET (after fees/commissions) unless a column is explicitly named *_gross. Prefer pnl_net over pnl_gross."},
    {"fees",
     "total_fee is the canonical aggregated fee per trade; fee is a single leg. A trade may aggregate several partial fills."},
    {"currency",
     "No FX conversion is applied. Do NOT sum pnl_net / r_dollars across trades in different account currencies (common with mixed-currency crypto) — group by asset/currency first."},
    {"time",
     "entry_at is the UTC source of truth (v1.4.0+). entry_date / entry_time are local-derived and may be null for imported trades. Times are stored as INTEGER Unix seconds (UTC)."},
    {"dataModel",
     "The raw `trades` table stores fields in a JSON blob (`data`) keyed by template-column id (NOT human names). Decode it via `template_columns` (id → display_name, semantic_type, data_type). For analysis prefer `trade_stats_data`, a typed per-trade projection of the same data."},
    {"softDelete",
     "Rows are soft-deleted and HIDDEN in the app. `trade_stats_data` keeps orphaned rows for deleted trades, so EVERY run_select over trades / trade_stats_data MUST filter `deleted_at IS NULL` (join `trades` when reading trade_stats_data — it has no deleted_at of its own). The typed tools already exclude deleted trades."},
    {"resultClassification",
     "Win / Loss / Break-even is decided by the `trade_result` column (values such as take -> Win, stop -> Loss, breakeven -> Break-even), NOT by the sign of pnl_net. Never derive win/loss from P&L — it disagrees with the app."},
    {"preferTypedTools",
     "For any standard metric (win rate, counts, profit factor, R, expectancy, streaks) call the typed tools (get_statistics, list_trades, list_sheets, get_streaks); they use the app engine and match the screen exactly. Use run_select only for custom analysis the typed tools do not cover, and tell the user those numbers are ad-hoc."},
};

// These names are what an assistant copies into its own SQL, and tableSchemaJson sends them as
// written without comparing them with the database. A renamed or added column therefore has to be
// changed here by hand as well. The order in each entry is name, description, columns, and a
// column name must be unique within its table because it becomes a JSON key.
const TableText kTables[] = {
    {"trade_stats_data",
     "RECOMMENDED for analysis. One typed row per trade with the denormalized stats fields. Primary key: trade_id.",
     {
         {"trade_id", "Trade id (PK, → trades.id)."},
         {"user_id", "Owner user id."},
         {"sheet_id", "Sheet the trade belongs to (→ sheets.id)."},
         {"entry_date", "Local entry date (may be null)."},
         {"entry_time", "Local entry time (may be null)."},
         {"entry_at", "UTC entry timestamp — source of truth."},
         {"exit_time", "Exit timestamp (may be null)."},
         {"ticker", "Instrument symbol, e.g. MNQ."},
         {"asset", "Asset/market class."},
         {"session", "Trading session label."},
         {"direction", "Long / Short."},
         {"scenario_result", "Scenario outcome label."},
         {"trade_result", "Trade outcome label."},
         {"r_value", "R multiple (gross-ish; see r_value_net / conventions)."},
         {"r_value_net", "Fee-inclusive Net R override (prefer when present)."},
         {"one_to_one", "1 if the trade reached 1:1, else 0."},
         {"entry_quality", "Integer entry-quality grade."},
         {"max_r", "Max favourable excursion in R (MFE)."},
         {"mae_r", "Max adverse excursion in R (MAE)."},
         {"style", "Trade style label."},
         {"stop_type", "Stop type label."},
         {"risk_dollars", "Actual risk in account currency."},
         {"planned_risk_dollars", "Planned risk (planned stop) in account currency."},
         {"use_planned_risk", "1 → R is measured vs planned_risk_dollars."},
         {"quantity", "Position size."},
         {"fee", "Single-leg fee."},
         {"total_fee", "Canonical aggregated fee for the trade."},
         {"pnl_gross", "Gross P&L (before fees)."},
         {"pnl_net", "Net P&L (after fees) — prefer this."},
         {"r_dollars", "Dollar value of 1R for the trade."},
         {"setup", "Setup label."},
         {"followed_plan", "1/0 — did the trader follow plan."},
         {"emotion_before", "Emotion tag before entry."},
         {"mistake_tags", "JSON array of mistake tags."},
         {"conditions", "JSON array of condition tags."},
         {"planned_rr", "Planned reward:risk."},
         {"higher_tf_bias", "Higher timeframe bias label."},
     }},
    {"trades",
     "Raw trades. The `data` column is a JSON blob keyed by template-column id — decode via template_columns. Filter deleted_at IS NULL.",
     {
         {"id", "Trade id (PK)."},
         {"user_id", "Owner user id."},
         {"sheet_id", "Sheet id (→ sheets.id)."},
         {"data", "JSON blob: {columnId: value}."},
         {"sort_order", "Manual ordering."},
         {"created_at", "Created timestamp."},
         {"updated_at", "Updated timestamp."},
         {"deleted_at", "Soft-delete timestamp (null = active)."},
     }},
    {"template_columns",
     "Column definitions per template. Maps a trades.data key (id) to its meaning (semantic_type) and type.",
     {
         {"id", "Column id — this is the key used inside trades.data."},
         {"template_id", "Owning template (→ table_templates.id)."},
         {"display_name", "Human label."},
         {"semantic_type", "Semantic meaning, e.g. TICKER, RISK_RESULT, DIRECTION."},
         {"data_type", "text / number / date / time / boolean / dropdown."},
         {"sort_order", "Column order."},
         {"is_visible", "Visible in the UI."},
         {"is_required", "Required field."},
         {"dropdown_options", "JSON array of options (dropdown columns)."},
     }},
    {"table_templates",
     "A trade template (the column set). Filter deleted_at IS NULL.",
     {
         {"id", "Template id (PK)."},
         {"user_id", "Owner user id."},
         {"name", "Template name."},
         {"is_default", "1 → the user's default template."},
         {"deleted_at", "Soft-delete timestamp."},
     }},
    {"sheets",
     "A sheet groups trades and belongs to a template. A trade → sheet → template. Filter deleted_at IS NULL.",
     {
         {"id", "Sheet id (PK)."},
         {"template_id", "Template the sheet uses (→ table_templates.id)."},
         {"user_id", "Owner user id."},
         {"name", "Sheet name."},
         {"deleted_at", "Soft-delete timestamp."},
     }},
};

const char* const kIntrospection =
    "You can also introspect live via run_select, e.g. SELECT name FROM sqlite_master WHERE type='table' ORDER BY "
    "name; or SELECT name, type FROM pragma_table_info('trade_stats_data'). SQL identifiers are snake_case.";
// Says semanticType, not semantic_type, because it sits beside the camelCase column objects built
// in tableSchemaJson. Keep its wording in step with the keys used there.
const char* const kTemplateNote =
    "The raw `trades.data` JSON blob is keyed by these column `id`s. Map id → semanticType to understand each "
    "field. For analysis, prefer the typed `trade_stats_data` table instead.";

// Every template row of every user, deleted ones too, in the table's own order: the first
// live default, else the first live one, else the first.
std::optional<std::pair<std::string, std::string>> activeTemplate(db::AppDatabase& database,
                                                                  const CurrentUserFn& currentUser) {
  // The lock is held until the function returns, so it covers the name lookup as well as the whole
  // stepping loop on the shared connection.
  auto& conn = database.connection();
  std::lock_guard lock(conn.mutex());
  // The template the trades are keyed by comes first: a sheet on its "(Custom)" copy keys
  // its trades by the copy's column ids, not by those of the default template.
  if (auto id = activeSheetTemplateId(database, resolveUserId(database, std::nullopt, currentUser))) {
    // An id whose template row is gone gives no name, and control then falls through to the scan
    // below instead of returning an id without a name. Deletion is not tested here, so a
    // soft-deleted template still wins while its row exists.
    if (auto name = conn.queryText("SELECT name FROM table_templates WHERE id = ?", *id))
      return std::make_pair(*id, *name);
  }
  // Ordering by rowid makes "first" mean the same row on each call; without it SQLite promises no
  // order and the fallback could change between reads.
  auto st = conn.prepare("SELECT id, name, is_default, deleted_at FROM table_templates ORDER BY rowid");
  // Three candidates are gathered in a single pass. For rows A (deleted, default), B (live, not
  // default) and C (live, default), they end as first = A, firstLive = B and liveDefault = C, so C
  // is returned. Without C the answer is B, and with A alone it is A.
  std::optional<std::pair<std::string, std::string>> first, firstLive, liveDefault;
  while (st.step()) {
    std::pair<std::string, std::string> row{st.columnText(0), st.columnText(1)};
    // Whether deleted_at holds a value is what counts, not which value, so a timestamp of 0 would
    // still mean deleted.
    const bool live = !st.columnOptInt(3).has_value();
    if (!first) first = row;
    if (live && !firstLive) firstLive = row;
    // A NULL is_default reads as 0, that is, not the default. The scan can stop at the first match
    // because no later row can outrank it.
    if (live && st.columnOptInt(2).value_or(0) != 0) {
      liveDefault = row;
      break;
    }
  }
  // On an empty table all three are unset, so the result is empty and the caller keeps its error
  // object.
  if (liveDefault) return liveDefault;
  return firstLive ? firstLive : first;
}

// Shared by the summary and the recent trades, so a change in which trades count reaches both
// answers together.
std::vector<TradeStats> liveStatsOfUser(db::AppDatabase& database, const std::string& user) {
  return toTradeStats(database.statsDao().getActiveStatsForUser(user));
}

// The builder is moved into the returned reader, which owns it from then on and can call it
// repeatedly. It goes through jsonResult, the helper from the tool code, and keeps just the text,
// since a resource answers with a string and a MIME type.
McpResource jsonResource(std::string name, std::string uri, std::string description, std::function<Json()> answer) {
  return {std::move(name), std::move(uri), std::move(description), "application/json",
          [answer = std::move(answer)] { return jsonResult(answer()).text; }};
}

}  // namespace

// Only the activeTemplate part and its columns come from the database; the rest is constant text
// and the schema version.
Json tableSchemaJson(db::AppDatabase& database, const CurrentUserFn& currentUser) {
  Json conventions = Json::object();
  // Assignment by key means that a repeated key in the table would silently replace the earlier
  // text.
  for (const auto& c : kConventions) conventions[c.key] = c.text;
  Json tables = Json::object();
  for (const auto& t : kTables) {
    Json columns = Json::object();
    for (const auto& c : t.columns) columns[c.key] = c.text;
    tables[t.name] = {{"description", t.description}, {"columns", std::move(columns)}};
  }
  // Starts as the error and is replaced only when a template is found, so a database without
  // templates still gets the conventions and table descriptions.
  Json active = {{"error", "No template found"}};
  if (auto tpl = activeTemplate(database, currentUser)) {
    Json columns = Json::array();
    for (const auto& c : database.templateDao().getColumnsForTemplate(tpl->first)) {
      // `id` is the key found inside trades.data, which makes these objects the decoding table for
      // that blob. An absent semantic type or option list is sent as null, so each object has the
      // same keys.
      columns.push_back({{"id", c.id},
                         {"displayName", c.displayName},
                         {"semanticType", orNull(c.semanticType)},
                         {"dataType", c.dataType},
                         {"sortOrder", c.sortOrder},
                         {"isVisible", c.isVisible},
                         {"isRequired", c.isRequired},
                         {"dropdownOptions", orNull(c.dropdownOptions)}});
    }
    active = {{"templateId", tpl->first},
              {"templateName", tpl->second},
              {"note", kTemplateNote},
              {"columns", std::move(columns)}};
  }
  return {{"schemaVersion", db::AppDatabase::schemaVersion},
          {"readOnly", true},
          {"conventions", std::move(conventions)},
          {"tables", std::move(tables)},
          {"introspection", kIntrospection},
          {"activeTemplate", std::move(active)}};
}

// Having no user is reported as data rather than thrown, so the reader still gets valid JSON.
Json statisticsSummaryJson(db::AppDatabase& database, const CurrentUserFn& currentUser) {
  auto user = resolveUserId(database, std::nullopt, currentUser);
  if (!user) return {{"error", "No user found"}};
  return summaryJson(liveStatsOfUser(database, *user));
}

Json recentTradesJson(db::AppDatabase& database, const CurrentUserFn& currentUser) {
  auto user = resolveUserId(database, std::nullopt, currentUser);
  // The empty `trades` array stays beside the error so that a client looping over it needs no
  // special case.
  if (!user) return {{"error", "No user found"}, {"trades", Json::array()}};
  std::vector<TradeStats> trades = liveStatsOfUser(database, *user);
  // Sorting must come before the cut to 50, otherwise the rows kept would depend on the order in
  // which the stats were loaded.
  sortByEntryDate(trades, /*newestFirst=*/true);
  // With 120 trades, kept is 50 and the answer says total 120, showing 50; with 12 trades both are
  // 12. With none, the list is empty and no error is set.
  const size_t kept = std::min<size_t>(trades.size(), 50);
  Json list = Json::array();
  for (size_t i = 0; i < kept; ++i) {
    const TradeStats& t = trades[i];
    // Missing values become null instead of dropping their key, so a row always has the same
    // fields.
    list.push_back({{"tradeId", t.tradeId},
                    {"entryDate", isoUtcOrNull(t.entryDate)},
                    {"ticker", orNull(t.ticker)},
                    {"direction", orNull(t.direction)},
                    {"session", orNull(t.session)},
                    {"rValue", orNull(t.rValue)},
                    {"scenarioResult", orNull(t.scenarioResult)},
                    {"tradeResult", orNull(t.tradeResult)},
                    {"entryQuality", orNull(t.entryQuality)},
                    {"pnlNet", orNull(t.pnlNet)}});
  }
  // `total` is the count before the cut, which lets a reader see that older trades were left out.
  return {{"total", trades.size()}, {"showing", kept}, {"trades", std::move(list)}};
}

// Each callback holds its own copy of currentUser but only a pointer to the database. Because the
// user is looked up inside the callback, a change of user shows in the next answer without
// registering again.
void registerResources(McpServer& server, db::AppDatabase& database, CurrentUserFn currentUser) {
  db::AppDatabase* dbp = &database;
  server.registerResource(jsonResource(
      "Table Schema", "vorn-plix://schema",
      "Data model, key SQL tables/columns (for run_select), semantic types, and unit conventions",
      [dbp, currentUser] { return tableSchemaJson(*dbp, currentUser); }));
  server.registerResource(jsonResource("Statistics Summary", "vorn-plix://statistics/summary",
                                       "Summary statistics for all trades",
                                       [dbp, currentUser] { return statisticsSummaryJson(*dbp, currentUser); }));
  server.registerResource(jsonResource("Recent Trades", "vorn-plix://trades/recent",
                                       "Last 50 trades sorted by date descending",
                                       [dbp, currentUser] { return recentTradesJson(*dbp, currentUser); }));
}

}  // namespace vp::mcp
