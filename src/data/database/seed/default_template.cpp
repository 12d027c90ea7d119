/*
 * Builds the starting template of a user from a constant table of column descriptions and stores
 * it. createDefaultTemplate opens the transaction and looks for an existing default; only when
 * there is none does insertDefaultTemplate write the template row, followed by the columns that
 * buildDefaultTemplateColumns derives from the table. The new template id links the rows, and one
 * time value stamps them all. The table is built once per process and stays constant, so all calls
 * share it.
 */
#include "data/database/seed/default_template.h"

#include <optional>
#include <utility>

#include "data/database/app_database.h"
#include "data/database/daos/template_dao.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/ulid.h"

namespace vp::db {

namespace {

// One column before it has an id, a template or a position. The pointers refer to string literals,
// which live as long as the process. A color belongs to its option by exact text, so renaming an
// option means renaming its color key too.
struct ColumnSeed {
  const char* name;
  const char* semanticType;
  const char* dataType;
  int64_t width;
  bool required;
  std::vector<std::string> options;
  std::vector<std::pair<std::string, std::string>> colors;
};

constexpr const char* kGreen = "#93C47D";
constexpr const char* kRed = "#E06666";
constexpr const char* kYellow = "#FFD966";
constexpr const char* kBlue = "#6FA8DC";

// Entry Level and Exit Level both take this list, so a level added here reaches both; it needs an
// entry in levelColors() as well to have a color.
std::vector<std::string> levels() {
  return {"ORB", "PDH", "PWH", "PMH", "ATH", "PDL", "PWL", "PML", "ATL", "DO", "WO", "MO", "IPO"};
}

// Covers each text of levels() once, 1 + 4 + 4 + 4 = 13 pairs, with one color per group. The keys
// have to stay equal to the texts there.
std::vector<std::pair<std::string, std::string>> levelColors() {
  std::vector<std::pair<std::string, std::string>> out{{"ORB", kYellow}};
  for (const char* l : {"PDH", "PWH", "PMH", "ATH"}) out.emplace_back(l, kRed);
  for (const char* l : {"PDL", "PWL", "PML", "ATL"}) out.emplace_back(l, kGreen);
  for (const char* l : {"DO", "WO", "MO", "IPO"}) out.emplace_back(l, kBlue);
  return out;
}

// The local static is filled on the first call, and the language guarantees that concurrent first
// calls fill it once. Callers get a const reference, so the nested vectors are not copied.
const std::vector<ColumnSeed>& seeds() {
  // List position becomes sort order. Codes and data types repeat those of the field registry
  // seed, while options may differ: Mistakes offers eight here and ten there. An option may go
  // without a color, as Trailed, Time-based and News do. Break-even in Result, Breakeven in Exit
  // Reason and BE in Scenario are three separate texts.
  static const std::vector<ColumnSeed> all = {
      {"Entry Date, Time", "ENTRY_DATETIME", "datetime", 150, true, {}, {}},
      {"Ticker", "TICKER", "autocomplete", 120, true, {}, {}},
      {"Asset Class", "ASSET_CLASS", "dropdown", 110, false,
       {"Stocks", "Futures", "Options", "Forex", "Crypto Spot", "Crypto Futures"}, {}},
      {"Session", "SESSION", "dropdown", 120, false,
       {"London", "NY AM", "NY PM", "Asian", "Chicago"}, {}},
      {"Direction", "DIRECTION", "dropdown", 120, true, {"Long", "Short"},
       {{"Long", kGreen}, {"Short", kRed}}},
      {"Entry Price", "ENTRY_PRICE", "number", 100, false, {}, {}},
      {"Quantity", "QUANTITY", "number", 80, false, {}, {}},
      {"Exit Date, Time", "EXIT_DATETIME", "datetime", 150, false, {}, {}},
      {"Exit Price", "EXIT_PRICE", "number", 100, false, {}, {}},
      {"Holding Time", "HOLDING_TIME", "computed", 120, false, {}, {}},
      {"Total Fee", "TOTAL_FEE", "number", 90, false, {}, {}},
      {"Gross PnL", "PNL_GROSS", "number", 100, false, {}, {}},
      {"Net PnL", "PNL_NET", "number", 100, false, {}, {}},
      {"Planned Risk $", "PLANNED_RISK_DOLLARS", "number", 110, false, {}, {}},
      {"Risk $", "RISK_DOLLARS", "number", 90, false, {}, {}},
      {"Net R", "NET_RISK_RESULT", "number", 80, false, {}, {}},
      {"1:1R", "ONE_TO_ONE", "boolean", 60, false, {}, {}},
      {"Raw MFE R", "MAX_R", "number", 90, false, {}, {}},
      {"Raw MAE R", "MAE_R", "number", 90, false, {}, {}},
      {"Stop Ticks", "STOP_TICKS", "number", 100, false, {}, {}},
      {"Stop ATR Multiple", "STOP_ATR", "number", 100, false, {}, {}},
      {"Result", "TRADE_RESULT", "dropdown", 120, false, {"Win", "Loss", "Break-even"},
       {{"Win", kGreen}, {"Loss", kRed}, {"Break-even", kYellow}}},
      {"Exit Reason", "EXIT_REASON", "dropdown", 120, false,
       {"Take Profit", "Stop Loss", "Close Session", "Manual Profit", "Manual Loss", "Trailed",
        "Time-based", "News", "Breakeven"},
       {{"Take Profit", kGreen},
        {"Stop Loss", kRed},
        {"Close Session", "#76A5AF"},
        {"Manual Profit", "#B6D7A8"},
        {"Manual Loss", "#F6B26B"},
        {"Breakeven", kYellow}}},
      {"Scenario", "SCENARIO_RESULT", "dropdown", 120, false, {"Win", "Loss", "BE"},
       {{"Win", kGreen}, {"Loss", kRed}, {"BE", kYellow}}},
      {"Setup", "SETUP", "dropdown", 120, false, {}, {}},
      {"Conditions", "CONDITIONS", "conditions", 180, false, {}, {}},
      {"Entry Level", "ENTRY_LEVEL", "multiselect", 150, false, levels(), levelColors()},
      {"Exit Level", "EXIT_LEVEL", "multiselect", 150, false, levels(), levelColors()},
      {"Right Level", "RIGHT_LEVEL", "boolean", 90, false, {}, {}},
      {"Right Bias", "RIGHT_BIAS", "boolean", 90, false, {}, {}},
      {"Right Execution", "RIGHT_SETUP", "boolean", 110, false, {}, {}},
      {"Mistakes", "MISTAKE_TAGS", "multiselect", 160, false,
       {"Early Entry", "Late Entry", "Moved Stop", "No Stop", "Overtraded", "Revenge Trade", "FOMO",
        "Ignored Rules"},
       {}},
      {"Followed Plan", "FOLLOWED_PLAN", "boolean", 100, false, {}, {}},
  };
  return all;
}

}  // namespace

std::vector<TemplateColumnsCompanion> buildDefaultTemplateColumns(const std::string& templateId,
                                                                  int64_t time) {
  std::vector<TemplateColumnsCompanion> out;
  out.reserve(seeds().size());
  int64_t sortOrder = 0;
  for (const ColumnSeed& s : seeds()) {
    TemplateColumnsCompanion c;
    c.id = newUlid();
    c.templateId = templateId;
    c.displayName = std::string(s.name);
    c.semanticType = std::optional<std::string>(s.semanticType);
    c.dataType = std::string(s.dataType);
    // The old value is stored before the increment: Entry Date, Time gets 0, Ticker 1 and Followed
    // Plan 32.
    c.sortOrder = sortOrder++;
    c.isVisible = true;
    c.isRequired = s.required;
    // A column without options, such as Ticker or Setup, gets an empty optional and not an empty
    // JSON array.
    if (s.options.empty()) {
      c.dropdownOptions = std::optional<Json>();
    } else {
      c.dropdownOptions = std::optional<Json>(Json(s.options));
    }
    if (s.colors.empty()) {
      c.dropdownOptionColors = std::optional<Json>();
    } else {
      // Turns the pairs into an object keyed by option: for Direction, Long maps to #93C47D and
      // Short to #E06666. If an option were listed twice, the last color would win.
      Json colors = Json::object();
      for (const auto& [option, color] : s.colors) colors[option] = color;
      c.dropdownOptionColors = std::optional<Json>(std::move(colors));
    }
    c.dropdownOptionCategories = std::optional<Json>();
    c.defaultValue = std::optional<std::string>();
    c.width = s.width;
    c.formula = std::optional<Json>();
    c.isBrokerLocked = false;
    c.createdAt = time;
    c.updatedAt = time;
    c.deletedAt = std::optional<int64_t>();
    out.push_back(std::move(c));
  }
  return out;
}

std::string insertDefaultTemplate(Connection& conn, const std::string& userId, int64_t now) {
  const std::string id = newUlid();
  TableTemplatesCompanion t;
  t.id = id;
  t.userId = userId;
  t.name = std::string(kDefaultTemplateName);
  t.description = std::optional<std::string>();
  t.isSystem = true;
  t.isDefault = true;
  t.isAutoGenerated = false;
  t.createdAt = now;
  t.updatedAt = now;
  t.copiedFromId = std::optional<std::string>();
  t.deletedAt = std::optional<int64_t>();
  // The template row goes in before the column rows that carry its id. Both use the caller's
  // connection, and so its transaction.
  tableTemplatesTable().insert(conn, t);
  for (const auto& c : buildDefaultTemplateColumns(id, now)) templateColumnsTable().insert(conn, c);
  return id;
}

std::string createDefaultTemplate(AppDatabase& db, const std::string& userId) {
  return db.transaction([&] {
    // Lookup and insert share one transaction, so a repeated call finds the first template and
    // returns its id.
    if (auto existing = db.templateDao().getDefaultTemplate(userId)) return existing->id;
    return insertDefaultTemplate(db.connection(), userId, nowSeconds());
  });
}

}  // namespace vp::db
