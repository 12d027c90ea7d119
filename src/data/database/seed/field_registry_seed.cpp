/*
 * Holds the catalogue of field types as code and writes it to the registry table.
 * getFieldRegistrySeedData lists the rows, each made by the helper field(), which also turns
 * preset options into JSON text; seedFieldRegistry then inserts them in list order within one
 * transaction. Nothing is kept between calls, and seeding again leaves existing codes untouched,
 * so it can be repeated. The default template seed uses the same codes for its columns.
 */
#include "data/database/seed/field_registry_seed.h"

#include <initializer_list>
#include <string>

#include "data/database/connection.h"
#include "domain/utils/json.h"

namespace vp::db {

namespace {

// Makes one insert row from literals, so that the catalogue reads as a table. The two flags sit
// side by side and have the same type: the first is requiredForStats, the second recommended, and
// swapping them still compiles. SESSION passes false, true and is therefore recommended but not
// required; no row sets both. Leaving out the last argument gives an empty list, which means no
// preset options.
FieldRegistryCompanion field(const char* code, const char* dataType, const char* displayName,
                             const char* category, bool requiredForStats, bool recommended,
                             std::initializer_list<const char*> defaultOptions = {}) {
  FieldRegistryCompanion row;
  // The code is what decides whether a row already exists when seeding runs again. Renaming one
  // here would therefore add a new row beside the old one in a database that was already seeded,
  // and the default template, which repeats the code as text, would need the same change.
  row.semanticType = code;
  row.dataType = dataType;
  row.defaultDisplayName = displayName;
  row.category = category;
  row.isRequiredForStats = requiredForStats;
  row.isRecommended = recommended;
  // Without options the field is not assigned at all. SETUP and ASSET are dropdowns of this kind:
  // their data type calls for options, but the catalogue presets none.
  if (defaultOptions.size() > 0) {
    Json options = Json::array();
    // Each option becomes a JSON string, even when it looks like a number: CONFIDENCE yields
    // ["1","2","3","4"], not four integers. The order of the arguments is kept.
    for (const char* option : defaultOptions) options.push_back(option);
    // The registry row takes the options as serialized text, whereas the template columns are
    // given a Json value. DIRECTION ends up as the text ["Long","Short"].
    row.defaultDropdownOptions = std::optional<std::string>(toCompactJson(options));
  }
  return row;
}

}  // namespace

// Rows are grouped by category, from core to meta. field() sets no position, so the place in this
// list is passed on only through the order of the inserts; a new field belongs at the place where
// it should appear in the catalogue.
std::vector<FieldRegistryCompanion> getFieldRegistrySeedData() {
  // Some display names differ from what the code suggests, and the code is the part to rely on:
  // RIGHT_SETUP is labelled Right Execution, ASSET is labelled Currency, and MAX_R is labelled Raw
  // MFE R. Labels and option texts repeated in the default template are separate copies, so a
  // change here does not reach that template. The required flag is separate as well: EXIT_DATETIME
  // is required for stats here, yet its template column is optional.
  return {
      field("ENTRY_DATETIME", "datetime", "Entry Date, Time", "core", true, false),
      field("EXIT_DATETIME", "datetime", "Exit Date, Time", "core", true, false),
      field("TICKER", "autocomplete", "Ticker", "core", true, false),
      field("DIRECTION", "dropdown", "Direction", "core", true, false, {"Long", "Short"}),
      field("ASSET_CLASS", "dropdown", "Asset Class", "core", false, false,
            {"Stocks", "Futures", "Options", "Forex", "Crypto Spot", "Crypto Futures"}),
      field("RISK_RESULT", "number", "Gross R", "core", false, false),
      field("NET_RISK_RESULT", "number", "Net R", "core", true, false),
      field("SESSION", "dropdown", "Session", "core", false, true,
            {"London", "NY AM", "NY PM", "Asian", "Chicago"}),
      field("SCENARIO_RESULT", "dropdown", "Scenario", "core", false, false, {"Win", "Loss", "BE"}),
      field("TRADE_RESULT", "dropdown", "Result", "core", true, false,
            {"Win", "Loss", "Break-even"}),
      field("ONE_TO_ONE", "boolean", "1:1R", "core", false, false),
      field("RIGHT_LEVEL", "boolean", "Right Level", "core", false, true),
      field("RIGHT_BIAS", "boolean", "Right Bias", "core", false, true),
      field("RIGHT_SETUP", "boolean", "Right Execution", "core", false, true),
      field("SETUP", "dropdown", "Setup", "core", true, false),
      field("TRIGGERS", "multiselect", "Triggers", "core", false, false,
            {"Retest", "Squeeze", "Divergence", "Double Tap", "Engulfing"}),
      field("CONDITIONS", "conditions", "Conditions", "core", true, false),
      field(
          "ENTRY_LEVEL", "multiselect", "Entry Level", "core", false, false,
          {"ORB", "PDH", "PWH", "PMH", "ATH", "PDL", "PWL", "PML", "ATL", "DO", "WO", "MO", "IPO"}),
      field(
          "EXIT_LEVEL", "multiselect", "Exit Level", "core", false, false,
          {"ORB", "PDH", "PWH", "PMH", "ATH", "PDL", "PWL", "PML", "ATL", "DO", "WO", "MO", "IPO"}),
      field("ASSET", "dropdown", "Currency", "core", false, false),
      field("ENTRY_PRICE", "number", "Entry Price", "prices", false, true),
      field("EXIT_PRICE", "number", "Exit Price", "prices", false, true),
      field("FIRST_ENTRY_PRICE", "number", "First Entry Price", "prices", false, false),
      field("STOP_LOSS_PRICE", "number", "Stop Loss Price", "prices", false, true),
      field("TAKE_PROFIT_PRICE", "number", "Take Profit Price", "prices", false, false),
      field("SETUP_TAGS", "multiselect", "Setup Tags", "tags", false, true,
            {"FVG", "OB", "BOS", "CHoCH", "EQH", "EQL", "Imbalance", "Liquidity Sweep", "MSS",
             "SMT", "Support", "Resistance"}),
      field("MISTAKE_TAGS", "multiselect", "Mistakes", "tags", false, true,
            {"Early Entry", "Late Entry", "Moved Stop", "No Stop", "Overtraded", "Revenge Trade",
             "FOMO", "Ignored Rules", "Wrong Size", "Poor R:R"}),
      field("TRADE_CONTEXT", "multiselect", "Trade Context", "tags", false, false,
            {"Gapped through stop", "Slippage", "News spike", "Wide spread", "Low liquidity",
             "Platform issue", "Held overnight", "Held over weekend", "Scaled in", "Scaled out",
             "Far target", "Breakeven stop", "Session-only exit", "Revenge entry", "FOMO / chased",
             "Oversized after win", "Hesitated / cut early", "Broke my rules"}),
      field("EMOTION_BEFORE", "dropdown", "Emotion Before", "psychology", false, true,
            {"Calm", "Confident", "Anxious", "Fearful", "Greedy", "Neutral", "Excited",
             "Frustrated"}),
      field("EMOTION_AFTER", "dropdown", "Emotion After", "psychology", false, false,
            {"Calm", "Confident", "Anxious", "Fearful", "Greedy", "Neutral", "Excited",
             "Frustrated"}),
      field("CONFIDENCE", "dropdown", "Confidence (1-4)", "psychology", false, true,
            {"1", "2", "3", "4"}),
      field("FOLLOWED_PLAN", "boolean", "Followed Plan", "psychology", false, true),
      field("PLANNED_RR", "number", "Planned R:R", "plan", false, false),
      field("EXIT_REASON", "dropdown", "Exit Reason", "plan", false, true,
            {"Take Profit", "Stop Loss", "Close Session", "Manual Profit", "Manual Loss", "Trailed",
             "Time-based", "News", "Breakeven"}),
      field("MARKET_CONDITION", "dropdown", "Market Condition", "context", false, false,
            {"Trending", "Ranging", "Choppy", "Volatile", "News-driven", "Low Volume"}),
      field("TIMEFRAME", "dropdown", "Timeframe", "context", false, false,
            {"1m", "5m", "15m", "30m", "1H", "4H", "D", "W"}),
      field("HIGHER_TF_BIAS", "dropdown", "Higher TF Bias", "context", false, false,
            {"Bullish", "Bearish", "Neutral", "Mixed"}),
      field("TRADE_TYPE", "dropdown", "Trade Type", "context", false, false,
            {"Scalp", "Day Trade", "Swing", "Position"}),
      field("ENTRY_QUALITY", "dropdown", "Entry Quality (1-4)", "analysis", false, false,
            {"1", "2", "3", "4"}),
      field("MAX_R", "number", "Raw MFE R", "analysis", false, false),
      field("MAE_R", "number", "Raw MAE R", "analysis", false, false),
      field("STYLE", "dropdown", "Style", "analysis", false, false,
            {"Breakout", "Pullback", "Reversal", "Range", "Momentum"}),
      field("STOP_TYPE", "dropdown", "Stop Type", "risk", false, false,
            {"Fixed", "ATR", "Structure", "Trailing"}),
      field("STOP_ATR", "number", "Stop ATR Multiple", "risk", false, false),
      field("STOP_TICKS", "number", "Stop Ticks", "risk", false, false),
      field("STOP_DOLLARS", "number", "Stop $", "risk", false, false),
      field("STOP_PERCENT", "number", "Stop %", "risk", false, false),
      field("RISK_DOLLARS", "number", "Risk $", "risk", true, false),
      field("PLANNED_RISK_DOLLARS", "number", "Planned Risk $", "risk", false, false),
      field("MAX_LOTS", "text", "Max Lots", "risk", false, false),
      field("UTILIZATION", "text", "Utilization $", "risk", false, false),
      field("RISK_LOAD", "text", "Risk Load", "risk", false, false),
      field("RISK_UTILIZATION", "text", "Utilization %", "risk", false, false),
      field("QUANTITY", "number", "Quantity", "execution", false, false),
      field("FEE", "number", "Fee", "execution", false, false),
      field("TOTAL_FEE", "number", "Total Fee", "execution", true, false),
      field("COMMISSIONS", "number", "Commissions", "execution", false, false),
      field("SWAP", "number", "Swap", "execution", false, false),
      field("SPREAD", "number", "Spread", "execution", false, false),
      field("PNL_GROSS", "number", "Gross PnL", "execution", true, false),
      field("PNL_NET", "number", "Net PnL", "execution", true, false),
      field("PNL_PERCENT", "number", "PnL %", "execution", false, false),
      field("ENTRY_POSITION_SIZE", "number", "Entry Position Size", "execution", false, false),
      field("TRADE_VALUE", "number", "Total Trade Value", "execution", false, false),
      field("FUNDING_FEE", "number", "Funding Fee", "execution", false, false),
      field("MULTIPLIER", "number", "Multiplier", "execution", false, false),
      field("EXPIRY_DATE", "date", "Expiry", "execution", false, false),
      field("STRIKE_PRICE", "number", "Strike Price", "execution", false, false),
      field("PUT_CALL", "dropdown", "Put/Call", "execution", false, false, {"Put", "Call"}),
      field("UNDERLYING_SYMBOL", "text", "Underlying", "execution", false, false),
      field("ACCOUNT", "autocomplete", "Account", "account", false, true),
      field("PRE_TRADE_PLAN", "longtext", "Pre-Trade Plan", "review", false, false),
      field("POST_TRADE_REVIEW", "longtext", "Post-Trade Review", "review", false, false),
      field("HOLDING_TIME", "computed", "Holding Time", "computed", false, false),
      field("PRICE_MOVE", "computed", "Price Move", "computed", false, false),
      field("NOTE", "text", "Note", "meta", false, false),
      field("SCREENSHOT", "file", "Screenshot", "meta", false, false),
  };
}

void seedFieldRegistry(Connection& db) {
  // The rows are built before the transaction opens, so it spans only the inserts and not the
  // creation of strings and JSON.
  const auto rows = getFieldRegistrySeedData();
  db.transaction([&] {
    // Existing codes win over the seed. A code added to the catalogue reaches an older database
    // the next time this runs, but a changed label, flag or option list does not, because the row
    // with that code is already there.
    for (const FieldRegistryCompanion& row : rows) fieldRegistryTable().insertOrIgnore(db, row);
  });
}

}  // namespace vp::db
