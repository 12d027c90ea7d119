/*
 * Keeps a fixed catalogue of trade-export formats and looks them up by key. The first lookup
 * builds the whole catalogue as a vector, indexes it by key and remembers where the "unknown"
 * entry sits; after that the table is constant and shared by every lookup. A lookup with no key,
 * or with a key the index does not hold, ends at that "unknown" entry, so callers need no
 * not-found branch. The two text builders at the end do not touch the table: they derive their
 * labels from the extension list of the preset they are given. The key strings hold the parts
 * together, so renaming one changes what callers must pass.
 */
#include "services/import/presets/import_preset_definitions.h"

#include <map>

#include "domain/utils/unicode.h"

namespace vp {

namespace {

using Panel = ImportExtrasPanel;

// Notes of the panels for files whose times carry no zone.
constexpr const char* kMt4Note =
    "MT4's statement writes the broker-server wall-clock with no timezone marker. Pick the zone the statement was exported in so trades land at the right hour. Default uses Settings → Display Timezone.";
// The zone the user picks decides which instant is stored, since trades are kept in UTC. A January
// trade written as 14:30 by a clock on New York time is 19:30 UTC, but read as if the clock were
// on London time it would be stored as 14:30 UTC, five hours early. Near midnight a wrong zone
// moves the trade to another day as well: 23:30 in New York is 04:30 UTC on the next date.
constexpr const char* kMt5Note =
    "MT5's report writes the broker-server wall-clock with no timezone marker. Pick the zone the report was exported in so trades land at the right hour. Default uses Settings → Display Timezone.";
// Asks for the zone set in the user's account, not the zone of the machine or of a server. The
// instructions of the "cqg" preset have no time-zone step, so this note is the one place in the
// preset that tells the user about it.
constexpr const char* kCqgNote =
    "CQG Desktop's Orders report writes account-local wall-clock with no timezone marker. Pick the zone your CQG account is set to so trades land at the right hour. Default uses Settings → Display Timezone.";
// The last numbered steps of the "ftmo" instructions make the same statement about account-local
// times, so a change to one text needs the same change in the other.
constexpr const char* kFtmoNote =
    "FTMO's MetriX export writes account-local wall-clock with no timezone marker. Pick the zone the export was generated in so trades land at the right hour. Default uses Settings → Display Timezone.";
// As with "cqg", the instructions of this preset do not mention time zones. Dropping the note
// would leave the user with no hint that the times in the file need one.
constexpr const char* kThinkorSwimNote =
    "ThinkorSwim's Account Statement writes account-local wall-clock with no timezone marker. Pick the zone the statement was exported in so trades land at the right hour. Default uses Settings → Display Timezone.";
// Here the zone that counts is that of the prop firm's server, which can differ from where the
// user sits. The closing paragraph of the "match_trader" instructions says this too, and the two
// should keep agreeing.
constexpr const char* kMatchTraderNote =
    "Match-Trader's HTML writes account-local wall-clock with no timezone marker. Pick the zone the prop firm's server runs in so trades land at the right hour. Default uses Settings → Display Timezone.";

// Builds the extras for a preset that shares the generic wall-clock panel. Several presets use
// this one panel kind, so the key tells them apart and the note supplies the wording that differs.
// Each caller passes its own preset key again, as in wallClock("mt4", kMt4Note) inside the "mt4"
// entry; nothing checks that the two spellings agree, so rename both together. Callers pass string
// literals, which live as long as the program, so the result stays valid whether the struct copies
// the text or merely refers to it.
ImportPresetExtras wallClock(const char* key, const char* note) {
  // Designated initializers must follow the order in which the struct declares its fields, so
  // reordering the fields in the header breaks the build here rather than swapping key and note
  // without a word.
  return ImportPresetExtras{.panel = Panel::wallClock, .key = key, .note = note};
}

// Builds the extras for a panel kind that belongs to a single preset, such as Panel::tradovate or
// Panel::oanda. The kind alone identifies the preset, so no key or note is needed. Do not use it
// with Panel::wallClock: the panel would then carry neither the key nor the note that wallClock()
// fills in.
ImportPresetExtras panel(Panel kind) {
  // An empty key and note mark these extras as carrying nothing but the panel kind. Code that
  // reads extras has to look at the kind before it relies on either text.
  return ImportPresetExtras{.panel = kind, .key = {}, .note = {}};
}

// Returns the catalogue in the order written here, with "unknown" last. A new entry needs a key
// that no other entry has, at least one extension, and extensions in lower case without the dot,
// because the button text adds the dot and the capitals itself. The "unknown" entry must stay,
// since building the table fails without it. Its position is free, as it is found by key.
// Instructions that send the user to a panel or picker "below" belong to entries whose extras are
// set; if the extras go, that wording has to go with them.
std::vector<ImportPresetInfo> makePresets() {
  // A vector built from a braced list copies its elements, because the elements of an initializer
  // list are const. Each entry is therefore constructed once in the list and once more in the
  // vector. That cost is paid a single time, when the static table is built, so it does not matter
  // for lookups. In each entry the fields must keep the declaration order of ImportPresetInfo, or
  // the designated initializers do not compile.
  return {
      {.key = "mt4",
       .title = "MetaTrader 4 Statement",
       .extensions = {"html", "htm"},
       .instructions =
         "1. Open MetaTrader 4.\n"
         "2. Click the \"Account History\" tab in the bottom Terminal panel.\n"
         "3. Right-click anywhere in the history → \"Save as Detailed Report\".\n"
         "4. Choose any time range and save the file (.htm or .html).\n"
         "5. Confirm the timezone in the panel below — MT4 writes broker-server\n"
         "   wall-clock without a zone marker.\n"
         "6. Click \"Choose File\" and select the saved file.\n"
         "\n"
         "We import the \"Closed Transactions\" section automatically.\n"
         "Cancelled orders and deposit/withdrawal rows are skipped.\n",
       .pickLabel = "Select your MT4 .htm statement",
       .isComingSoon = false,
       .extras = wallClock("mt4", kMt4Note)},
      {.key = "mt5",
       .title = "MetaTrader 5 Report",
       .extensions = {"html", "htm"},
       .instructions =
         "1. Open MetaTrader 5.\n"
         "2. Click the \"History\" tab in the bottom Toolbox panel.\n"
         "3. Right-click anywhere in the history → \"Save As Report\".\n"
         "4. Choose any time range and save the file (.html).\n"
         "5. Confirm the timezone in the panel below — MT5 writes broker-server\n"
         "   wall-clock without a zone marker.\n"
         "6. Click \"Choose File\" and select the saved file.\n"
         "\n"
         "We import the \"Positions\" section (round-trip trades) automatically.\n",
       .pickLabel = "Select your MT5 .html report",
       .isComingSoon = false,
       .extras = wallClock("mt5", kMt5Note)},
      {.key = "topstep",
       .title = "TopStep Prop CSV",
       .extensions = {"csv"},
       .instructions =
         "Where to find this file\n"
         "\n"
         "1. Log in to your TopstepX account.\n"
         "2. Navigate to the \"Trades\" tab.\n"
         "3. Click \"Export\" at the bottom right corner of the Trades tab.\n"
         "4. Select the date range you want to export and click \"Export.\"\n"
         "   If your file is empty after exporting, try selecting a longer date range — e.g., for today's data start yesterday and end two days from now.\n"
         "5. Save the exported file in CSV format to your desktop.\n",
       .pickLabel = "Select your TopStep trades.csv",
       .isComingSoon = false,
       .extras = std::nullopt},
      {.key = "ibkr_flex",
       .title = "IBKR Flex Query",
       .extensions = {"xml"},
       .instructions =
         "Where to Find This File\n"
         "\n"
         "1. Log in to the IBKR Client Portal.\n"
         "2. Go to Performance & Statements → Flex Queries.\n"
         "3. Create a new Trade Confirmation query.\n"
         "   Enter \"Vorn_plix\" as the Query Name.\n"
         "   Under Sections, select Trade Confirmation.\n"
         "   In the pop-up window, click Symbol Summary, Order, Executions and make sure \"Select All\" is checked.\n"
         "   Scroll down and click Save.\n"
         "   Delivery Configuration:\n"
         "   Format: XML\n"
         "   General Configuration:\n"
         "   Date Format: yyyyMMdd\n"
         "   Time Format: HHmmss TimeZone\n"
         "   Date/Time Separator: ; (semi-colon)\n"
         "   Click \"Continue\", review the query settings, then click \"Create\". When the confirmation window appears, click \"OK\".\n"
         "4. You will be redirected back to the Flex Queries page. Find the query named Vorn_plix. Click the blue arrow icon next to it.\n"
         "5. Select the trade date range you want to export (for example, Last 365 Calendar Days). Set the file format to XML. Click Run. The XML file will then be downloaded to your computer.\n"
         "\n"
         "Tip: if you connected IBKR via Auto-Sync, you don't need this — trades come down from the broker's server automatically.\n",
       .pickLabel = "Select your IBKR Flex XML export",
       .isComingSoon = false,
       .extras = std::nullopt},
      {.key = "topstepx",
       .title = "TopStepX Trades CSV",
       .extensions = {"csv"},
       .instructions =
         "1. Log in to your TopStepX account.\n"
         "2. Navigate to the Trades tab.\n"
         "3. Click Export at the bottom right.\n"
         "4. Pick a date range (start one day before your first trade and end two days after your last).\n"
         "5. Click Export → save the CSV.\n"
         "6. Click \"Choose File\".\n",
       .pickLabel = "Select your TopStepX .csv",
       .isComingSoon = false,
       .extras = std::nullopt},
      {.key = "tradovate",
       .title = "Tradovate CSV",
       .extensions = {"csv"},
       .instructions =
         "Where to find this file\n"
         "\n"
         "1. Open the Tradovate web platform.\n"
         "2. Left side menu → Position History.\n"
         "3. Enter your date range → click Go.\n"
         "4. Click \"Download Report\" to save the CSV.\n"
         "5. Click \"Choose File\".\n"
         "\n"
         "Tradovate's CSV doesn't include commissions — pick your plan (Free / Monthly / Lifetime) in the panel below and we'll apply the official rate sheet to compute Net PnL. If your file already has a Commissions column we'll use those values instead.\n",
       .pickLabel = "Select your Tradovate .csv",
       .isComingSoon = false,
       .extras = panel(Panel::tradovate)},
      {.key = "ninjatrader",
       .title = "NinjaTrader CSV",
       .extensions = {"csv"},
       .instructions =
         "Where to find this file\n"
         "\n"
         "NinjaTrader Desktop V8 (Trade Performance — recommended):\n"
         "1. Open NinjaTrader Desktop.\n"
         "2. Control Center → New → Trade Performance.\n"
         "3. Choose your Account and date range.\n"
         "4. Open the \"Trades\" tab.\n"
         "5. Right-click the table → \"Export…\" → save as .csv.\n"
         "6. Click \"Choose File\".\n"
         "\n"
         "NinjaTrader Web also works: sign in to the NinjaTrader web app → Positions → Position History → Download Report. Either file shape is detected automatically.\n",
       .pickLabel = "Select your NinjaTrader .csv",
       .isComingSoon = false,
       .extras = panel(Panel::ninjaTrader)},
      {.key = "rithmic",
       .title = "Rithmic R | Trader CSV",
       .extensions = {"csv"},
       .instructions =
         "1. Open R | Trader.\n"
         "2. File → Orders History.\n"
         "3. Pick your account and one day at a time.\n"
         "4. In \"Completed Orders\", right-click column headings.\n"
         "5. \"Add/Remove columns\" → include Account, Status, Remarks, Buy/Sell, Qty To Fill, Symbol, Qty Filled, Avg Fill Price, Limit Price, Order Number, Create Time, Update Time, Commission.\n"
         "6. Export to CSV → click \"Choose File\".\n"
         "\n"
         "Rithmic exports one day at a time — you may need multiple files.\n",
       .pickLabel = "Select your Rithmic .csv",
       .isComingSoon = false,
       .extras = std::nullopt},
      {.key = "sierra_chart",
       .title = "Sierra Chart Fills TXT",
       .extensions = {"txt"},
       .instructions =
         "1. Open Sierra Chart desktop.\n"
         "2. Trade menu (top) → Trade Activity.\n"
         "3. Select \"Fills\" from the dropdown → click Apply.\n"
         "4. Use filters to narrow the display if needed.\n"
         "5. File menu → \"Save Log As\" → save as a .txt file.\n"
         "6. Click \"Choose File\".\n",
       .pickLabel = "Select your Sierra Chart .txt",
       .isComingSoon = false,
       .extras = std::nullopt},
      {.key = "atas",
       .title = "ATAS Statistics XLSX",
       .extensions = {"xlsx"},
       .instructions =
         "1. Open ATAS desktop and go to the Home tab.\n"
         "2. Statistics tab (top menu) → click the activate-window button.\n"
         "3. Click \"History\" → select date range and account → Load.\n"
         "4. Open the \"Executions\" tab.\n"
         "5. Click the gear icon (far right) → \"Export Statistics\".\n"
         "6. Save the .xlsx to your desktop.\n"
         "7. Click \"Choose File\".\n"
         "\n"
         "We read the \"Executions\" sheet. Headers must be in English.\n",
       .pickLabel = "Select your ATAS .xlsx",
       .isComingSoon = false,
       .extras = std::nullopt},
      {.key = "cqg",
       .title = "CQG Desktop Orders XLSX",
       .extensions = {"xlsx"},
       .instructions =
         "1. Log in to your CQG Desktop account.\n"
         "2. Open the \"Orders Filled\" tab.\n"
         "3. Make sure the visible columns match this view:\n"
         "   Account · Status · B/S · Qty · UnFld · Symbol · Avg Fill P · Type ·\n"
         "   LMT P · DUR · Fld · Place T · # · User · Fill T · Fee · Trade Date.\n"
         "4. Click the three-dots icon next to the \"Orders Filled\" tab and select\n"
         "   \"Download orders in view\".\n"
         "5. Save the .xlsx to your desktop.\n"
         "6. Click \"Choose File\".\n"
         "\n"
         "Tip: To export a specific date range, set it inside CQG before\n"
         "downloading.\n"
         "\n"
         "Notes:\n"
         "• CQG's report does NOT include a PnL column — we compute Gross PnL\n"
         "  from your fills for known futures contracts (ES/NQ/CL/GC/etc.).\n"
         "  Glance over the imported trades and fill in the PnL by hand where\n"
         "  it lands blank (options on futures, exotic roots) or where it looks\n"
         "  off.\n"
         "• Trade Date is the calendar day of the round-trip. If you correct\n"
         "  it, Holding Time recalculates automatically.\n",
       .pickLabel = "Select your CQG .xlsx",
       .isComingSoon = false,
       .extras = wallClock("cqg", kCqgNote)},
      {.key = "quantower",
       .title = "Quantower Trades CSV",
       .extensions = {"csv"},
       .instructions =
         "1. Open the Quantower desktop app.\n"
         "2. Quantower menu → TRADES.\n"
         "3. Pick your date range.\n"
         "4. Right-click the Trade tab → \"Export data\".\n"
         "5. In the popup, check ALL columns and pick \"comma separated\".\n"
         "6. Click \"Export File\" to download.\n"
         "7. Click \"Choose File\".\n",
       .pickLabel = "Select your Quantower .csv",
       .isComingSoon = false,
       .extras = std::nullopt},
      {.key = "motivewave",
       .title = "MotiveWave Executions CSV",
       .extensions = {"csv"},
       .instructions =
         "1. Launch MotiveWave desktop.\n"
         "2. Bottom-left → Account tab.\n"
         "3. Click the Executions / Trades sub-tab.\n"
         "4. Above the list on the right, click Export → save as CSV.\n"
         "5. Click \"Choose File\".\n"
         "\n"
         "We split your rows by Exchange into Stocks / Futures / Options /\n"
         "Forex / Crypto (filter via the Asset Class dropdown after import).\n"
         "The timezone in the file is used to convert to UTC — no picker\n"
         "needed.\n"
         "\n"
         "MotiveWave quirks worth knowing:\n"
         " · Forex K-shorthand (4K, 5.5K, 12.4K) is auto-converted to units.\n"
         " · Fractional crypto (<1 coin) is exported with a blank Quantity —\n"
         "   we skip the row and list it as an error so you can add it\n"
         "   manually. Crypto qty ≥1 is silently rounded by MotiveWave\n"
         "   (e.g. 2.6 → 3); double-check the numbers after import.\n"
         " · MotiveWave caps exports at 2000 executions by default — raise\n"
         "   the Trade History limit if you need more.\n",
       .pickLabel = "Select your MotiveWave .csv",
       .isComingSoon = false,
       .extras = std::nullopt},
      {.key = "tickblaze",
       .title = "Tickblaze Filled Orders CSV",
       .extensions = {"csv"},
       .instructions =
         "1. Open the Tickblaze Standard or Strategy desktop.\n"
         "2. Orders tab → Filled Orders.\n"
         "3. Make sure these columns are visible: Symbol, Instrument,\n"
         "   Action Type, Qty. Filled, Price, Update Date/Time (E),\n"
         "   Update Date/Time (L), Commission.\n"
         "4. If missing, right-click → Table Settings → Visible Columns.\n"
         "5. Right-click the orders list → Export → save as CSV.\n"
         "6. Click \"Choose File\".\n",
       .pickLabel = "Select your Tickblaze .csv",
       .isComingSoon = false,
       .extras = std::nullopt},
      {.key = "alpha_ticks",
       .title = "Alpha Futures Alpha Ticks CSV",
       .extensions = {"csv"},
       .instructions =
         "1. Log in to your Alpha Futures Alpha Ticks account.\n"
         "2. Navigate to the Trades tab.\n"
         "3. Click EXPORT at the bottom right.\n"
         "4. Pick a date range → click Export.\n"
         "5. Save the file as CSV.\n"
         "6. Click \"Choose File\".\n"
         "\n"
         "If your file is empty, widen the date range — start a day\n"
         "before your first trade, end a few days after your last.\n",
       .pickLabel = "Select your Alpha Ticks .csv",
       .isComingSoon = false,
       .extras = std::nullopt},
      {.key = "silexx",
       .title = "Silexx CSV",
       .extensions = {"csv"},
       .instructions =
         "A full Silexx export guide is still being written.\n"
         "For now, export your trades from Silexx as a CSV and upload it here.\n"
         "If the columns can't be matched, the file goes to the generic column-mapping flow.\n",
       .pickLabel = "Select your Silexx .csv",
       .isComingSoon = false,
       .extras = std::nullopt},
      {.key = "thinkorswim",
       .title = "ThinkorSwim Account Statement",
       .extensions = {"csv"},
       .instructions =
         "1. Launch the ThinkorSwim desktop app.\n"
         "2. Monitor → Account Statement.\n"
         "3. Choose your date range.\n"
         "4. Next to \"Cash and Sweep Vehicle\" select \"Transactions\" → Reset.\n"
         "5. Click the gear next to \"Trade History\" → Customize → Load Defaults.\n"
         "6. Top-right Actions menu → Export to File → save as CSV.\n"
         "7. Click \"Choose File\".\n",
       .pickLabel = "Select your ThinkorSwim export",
       .isComingSoon = false,
       .extras = wallClock("thinkorswim", kThinkorSwimNote)},
      {.key = "sterling_trader",
       .title = "Sterling Trader Pro TXT",
       .extensions = {"txt"},
       .instructions =
         "1. Launch Sterling Trader Pro and log in.\n"
         "2. Open Trading Monitor or Position Manager.\n"
         "3. View → Settings → Columns tab.\n"
         "4. Select: Date, Time, Symbol, Shares (Qty), Exe Price, Side.\n"
         "5. Drag columns to match that exact order.\n"
         "6. Click OK.\n"
         "7. Actions → Save → save as a .txt file.\n"
         "8. Click \"Choose File\".\n"
         "\n"
         "Use execution price (not order price). Save as .txt only.\n",
       .pickLabel = "Select your Sterling .txt",
       .isComingSoon = false,
       .extras = std::nullopt},
      {.key = "tc2000",
       .title = "TC2000 CSV",
       .extensions = {"csv"},
       .instructions =
         "1. Launch the TC2000 desktop app.\n"
         "2. Pick your brokerage / paper account in the dropdown.\n"
         "3. Trading menu → Export Trade History.\n"
         "4. Click the Export dropdown.\n"
         "5. Pick date range; use \"Trades In Date Range\" for a span.\n"
         "6. File type = \"Comma delimited\".\n"
         "7. Click Export, pick a folder, Save.\n"
         "8. Click \"Choose File\".\n",
       .pickLabel = "Select your TC2000 .csv",
       .isComingSoon = false,
       .extras = std::nullopt},
      {.key = "tastytrade",
       .title = "Tastytrade CSV",
       .extensions = {"csv"},
       .instructions =
         "1. Open the Tastytrade desktop app.\n"
         "2. Click the History tab (clock icon).\n"
         "3. Click \"Transactions\" on the left.\n"
         "4. Make sure \"year-to-date\" is OFF, then pick your date range.\n"
         "5. On the right, click the CSV button to download.\n"
         "6. Click \"Choose File\".\n"
         "\n"
         "Use the desktop app, not the browser — the web export is different.\n",
       .pickLabel = "Select your Tastytrade .csv",
       .isComingSoon = false,
       .extras = std::nullopt},
      {.key = "td_direct",
       .title = "TD Direct Investments CSV",
       .extensions = {"csv"},
       .instructions =
         "1. Log in to the TD Advanced Dashboard.\n"
         "2. Go to Historical Orders.\n"
         "3. Pick a Custom Date Range — start at the account inception\n"
         "   date (the earliest the system allows), end at today.\n"
         "4. Set Order Detail to YES.\n"
         "5. Click the gear next to \"Account Detail\" → Export List as CSV.\n"
         "6. Click \"Choose File\".\n",
       .pickLabel = "Select your TD Direct .csv",
       .isComingSoon = false,
       .extras = std::nullopt},
      {.key = "tradezero",
       .title = "TradeZero CSV",
       .extensions = {"csv"},
       .instructions =
         "1. Log in to the TradeZero customer portal.\n"
         "2. Click the Portfolio tab.\n"
         "3. Inside Portfolio, click Trades.\n"
         "4. Choose your date range.\n"
         "5. Click the Excel icon to download the CSV.\n"
         "6. Click \"Choose File\".\n",
       .pickLabel = "Select your TradeZero .csv",
       .isComingSoon = false,
       .extras = std::nullopt},
      {.key = "lightspeed",
       .title = "Lightspeed Blotter CSV",
       .extensions = {"csv"},
       .instructions =
         "1. Log in to the Lightspeed website.\n"
         "2. Reports → Account List → click your account number.\n"
         "3. Click \"Blotter\" and pick your date range.\n"
         "4. Click the CSV button and save the file.\n"
         "5. Click \"Choose File\".\n"
         "\n"
         "We currently import stocks only — option rows on the blotter are\n"
         "skipped. The Lightspeed CSV has ~46 columns; that's normal.\n"
         "Tip: Lightspeed writes execution times in the local timezone of the\n"
         "machine that ran the export (no marker on the row). Pick that\n"
         "timezone in the panel below.\n",
       .pickLabel = "Select your Lightspeed .csv",
       .isComingSoon = false,
       .extras = panel(Panel::lightspeed)},
      {.key = "moomoo",
       .title = "Moomoo Filled History CSV",
       .extensions = {"csv"},
       .instructions =
         "1. Launch Moomoo desktop and log in.\n"
         "2. Left sidebar → Accounts → Securities.\n"
         "3. Under account summary, open History.\n"
         "4. Above the orders table, set the date range.\n"
         "5. Find the Export icon next to the symbol search bar.\n"
         "6. Click Export → Export to CSV → save.\n"
         "7. Click \"Choose File\".\n"
         "\n"
         "Must be from Accounts → History → Filled (not the Orders tab).\n",
       .pickLabel = "Select your Moomoo .csv",
       .isComingSoon = false,
       .extras = std::nullopt},
      {.key = "questrade",
       .title = "Questrade IQ Edge CSV",
       .extensions = {"csv"},
       .instructions =
         "1. Open IQ Edge.\n"
         "2. Tools menu (top) → Account.\n"
         "3. Right-click the Orders tab → Edit Columns.\n"
         "4. Select ALL available columns → OK.\n"
         "5. Click \"Range\" and pick the date range.\n"
         "6. Right-click \"Orders\" again → Export.\n"
         "7. Save the file, then click \"Choose File\".\n"
         "\n"
         "Note: Questrade caps some accounts at the last 30 days of history.\n",
       .pickLabel = "Select your Questrade .csv",
       .isComingSoon = false,
       .extras = std::nullopt},
      {.key = "etrade_power",
       .title = "Power E*TRADE CSV",
       .extensions = {"csv"},
       .instructions =
         "1. Log in to your E*TRADE account.\n"
         "2. Top nav → Trading → Power E*TRADE.\n"
         "3. Account tab → Orders.\n"
         "4. Choose your date range.\n"
         "5. Click the download icon (right side of the panel).\n"
         "6. Click \"Choose File\".\n"
         "\n"
         "Old E*TRADE PRO trades may lack execution times — that's by design.\n",
       .pickLabel = "Select your Power E*TRADE .csv",
       .isComingSoon = false,
       .extras = std::nullopt},
      {.key = "tradingview",
       .title = "TradingView Paper / Live CSV",
       .extensions = {"csv"},
       .instructions =
         "Works for TradingView Paper / Live Trading AND for any broker\n"
         "connected through TradingView (Alpaca, OANDA, TradeStation,\n"
         "Binance, Coinbase, Tradier, …).\n"
         "\n"
         "1. Open the Paper / Live Trading panel at the bottom of the chart.\n"
         "2. Open the Order History tab.\n"
         "3. Click the three-dots menu → Export data → Order History → Export.\n"
         "4. Click \"Choose File\" below.\n"
         "\n"
         "PnL is calculated from price × quantity × contract size.\n"
         "Tip: TradingView writes timestamps in the timezone of the\n"
         "machine that did the export. Pick that timezone in the panel\n"
         "below so trades land at the right hour.\n",
       .pickLabel = "Select your TradingView .csv",
       .isComingSoon = false,
       .extras = panel(Panel::tradingView)},
      {.key = "webull",
       .title = "Webull CSV",
       .extensions = {"csv"},
       .instructions =
         "1. Open the Webull mobile app.\n"
         "2. Tap Account (or the Webull logo at the bottom).\n"
         "3. Tap HISTORY (not \"Orders\").\n"
         "4. Tap Filter → date range → Order Status = \"Fully Filled\".\n"
         "5. Tap the download arrow (top right) → Submit.\n"
         "6. Check your email — Webull sends the CSV there.\n"
         "7. Click \"Choose File\".\n"
         "\n"
         "Currently only **stocks** are imported — option rows in the file are\n"
         "skipped. Webull's CSV writes Filled Time in Eastern Time; if your account\n"
         "exports in a different zone, set it in the timezone picker below.\n"
         "\n"
         "PnL Gross is computed from price × quantity. Webull doesn't include\n"
         "commissions in this export, so PnL Net and Commissions stay blank — set\n"
         "a default commission in Settings if you need them.\n",
       .pickLabel = "Select your Webull .csv from email",
       .isComingSoon = false,
       .extras = panel(Panel::webull)},
      {.key = "tefs_evolution",
       .title = "TEFS Evolution CSV",
       .extensions = {"csv"},
       .instructions =
         "1. Log in to TEFS Evolution.\n"
         "2. Menu → Terminal.\n"
         "3. Select Orders History.\n"
         "4. Right-click and select Export. Use the standard settings.\n"
         "5. Click \"Choose File\".\n",
       .pickLabel = "Select your TEFS .csv",
       .isComingSoon = false,
       .extras = std::nullopt},
      {.key = "tradestation",
       .title = "TradeStation CSV",
       .extensions = {"csv"},
       .instructions =
         "1. Open TradeStation's web client center.\n"
         "2. Header → Accounts → Equities Accounts (left panel).\n"
         "3. Under your account, open Tax Center.\n"
         "4. Download Tax Activity → choose \"Microsoft Excel CSV\".\n"
         "5. Pick a date range. Check \"Exclude Broken/Canceled Trades\".\n"
         "6. Click Download and save.\n"
         "7. Click \"Choose File\".\n"
         "\n"
         "Note: stocks and options only. For futures use the auto-sync path.\n"
         "TradeStation also caps downloads at 6 months at a time.\n",
       .pickLabel = "Select your TradeStation .csv",
       .isComingSoon = false,
       .extras = std::nullopt},
      {.key = "das_trader",
       .title = "DAS Trader Pro CSV",
       .extensions = {"csv"},
       .instructions =
         "1. Open DAS Trader Pro.\n"
         "2. Open the Trades window in your layout.\n"
         "3. Right-click the Trades window → Config → Columns.\n"
         "4. Add: Time, Symb, Side, Price, Qty, Route, Broker,\n"
         "   Account, Type, Cloid. (EcnFees optional.)\n"
         "5. Export the data as a CSV file.\n"
         "6. Click \"Choose File\".\n"
         "\n"
         "Options traders: enable \"Use Full Option Symbol\" before export.\n",
       .pickLabel = "Select your DAS Trader .csv",
       .isComingSoon = false,
       .extras = std::nullopt},
      {.key = "coinbase",
       .title = "Coinbase Statements CSV",
       .extensions = {"csv"},
       .instructions =
         "1. Log in to your Coinbase account.\n"
         "2. Sidebar → See All → Taxes → Statements tab.\n"
         "3. On the Statements page, click \"Generate Custom Statement\".\n"
         "4. Assets = All; Transaction Types = All; Date Range = Custom.\n"
         "5. Start date = account opening date, End date = today.\n"
         "6. Format = CSV → click GENERATE.\n"
         "7. Click \"Choose File\".\n"
         "\n"
         "If your Coinbase account is connected via auto-sync, you don't\n"
         "need this — trades come in from Coinbase Advanced automatically.\n",
       .pickLabel = "Select your Coinbase .csv",
       .isComingSoon = false,
       .extras = std::nullopt},
      {.key = "oanda",
       .title = "OANDA Transaction History CSV",
       .extensions = {"csv"},
       .instructions =
         "1. Log in to OANDA's web trading platform.\n"
         "2. Menu → Transaction History.\n"
         "3. Pick the trading account you want to export.\n"
         "4. Choose start and end dates → click \"Show Transactions\".\n"
         "5. Hit \"Export to CSV\".\n"
         "6. Confirm the timezone in the panel below — OANDA exports timestamps\n"
         "   in the timezone of the machine you used. Default uses Settings or\n"
         "   the CSV tag (CDT, EDT, UTC…).\n"
         "7. Click \"Choose File\".\n",
       .pickLabel = "Select your OANDA .csv",
       .isComingSoon = false,
       .extras = panel(Panel::oanda)},
      {.key = "capital_com",
       .title = "Capital.com Trades CSV",
       .extensions = {"csv"},
       .instructions =
         "1. Log in to your Capital.com account.\n"
         "2. Open the Reports section.\n"
         "3. Sidebar → Trades.\n"
         "4. Make sure \"all statuses\" is selected.\n"
         "5. Pick your date range (a full range is recommended).\n"
         "6. Click \"Send report\" — Capital.com emails you the CSV.\n"
         "7. Click \"Choose File\".\n",
       .pickLabel = "Select your Capital.com .csv from email",
       .isComingSoon = false,
       .extras = std::nullopt},
      {.key = "ftmo",
       .title = "FTMO Trading Journal CSV",
       .extensions = {"csv"},
       .instructions =
         "1. Log in to your FTMO Client Area.\n"
         "2. Left panel → Accounts Overview.\n"
         "3. Under the account you want to export, click MetriX.\n"
         "4. Scroll down to \"Trading Journal\".\n"
         "5. Click the blue Export button → choose CSV.\n"
         "6. Confirm the timezone in the panel below — FTMO writes account-local\n"
         "   wall-clock without a zone marker.\n"
         "7. Click \"Choose File\".\n",
       .pickLabel = "Select your FTMO .csv",
       .isComingSoon = false,
       .extras = wallClock("ftmo", kFtmoNote)},
      {.key = "match_trader",
       .title = "Match-Trader HTML",
       .extensions = {"html", "htm"},
       .instructions =
         "For closed trades:\n"
         "1. Log in to MatchTrader.\n"
         "2. Navigate to the Closed positions tab at the bottom.\n"
         "3. Pick the date range.\n"
         "4. Click the Download icon → select HTML.\n"
         "\n"
         "For open trades, repeat from the Open tab.\n"
         "\n"
         "Important: Match-Trader requires HTML — CSV won't import.\n"
         "Match-Trader's HTML writes times in the prop firm's server timezone\n"
         "with no zone marker — pick your account's timezone in the selector\n"
         "below if it differs from Settings → Display Timezone.\n",
       .pickLabel = "Select your Match-Trader .html",
       .isComingSoon = false,
       .extras = wallClock("match_trader", kMatchTraderNote)},
      {.key = "ctrader",
       .title = "cTrader Statement CSV",
       .extensions = {"csv"},
       .instructions =
         "1. Open cTrader (web or desktop).\n"
         "2. Find the History tab at the bottom.\n"
         "3. Right-click the column headers → make sure ALL columns\n"
         "   are selected.\n"
         "4. Switch to the Positions tab → right-click columns → enable all.\n"
         "5. Back on History, pick \"All History\" (or a custom range).\n"
         "   Leave \"All Directions\" selected.\n"
         "6. Click the green Statement button. The label says\n"
         "   \"Save as HTML\" — but cTrader opens the report in a new tab;\n"
         "   press Save there and it downloads as a CSV file.\n"
         "7. Click \"Choose File\" and pick that CSV.\n",
       .pickLabel = "Select your cTrader .csv statement",
       .isComingSoon = false,
       .extras = std::nullopt},
      {.key = "unknown",
       .title = "Generic CSV",
       .extensions = {"csv", "tsv", "txt"},
       .instructions =
         "1. Export your trades from your broker's website or trading\n"
         "   platform as a CSV file.\n"
         "2. Click \"Choose File\" and select it.\n"
         "3. After the file is loaded, you'll map each column (Symbol,\n"
         "   Side, Qty, Price, P&L, …) to a Vorn Plix field.\n"
         "\n"
         "If your broker has a dedicated importer (TopStep, MT5, IBKR,\n"
         "NinjaTrader, Tradovate, …) pick that one from the menu — it\n"
         "skips the column-mapping step.\n",
       .pickLabel = "Select your broker's export file",
       .isComingSoon = false,
       .extras = std::nullopt},
  };
}

// Joins the catalogue with the index that makes it searchable. The invariant is that every value
// in indexByKey, and unknownIndex too, is a valid position in presets. The constructor establishes
// it and nothing changes the table afterwards; code that inserted, removed or sorted presets later
// would have to rebuild both.
struct PresetTable {
  // This initializer runs before the constructor body, so the vector is already complete when the
  // body starts to index it.
  std::vector<ImportPresetInfo> presets = makePresets();
  // Maps a key to a position in presets, not to a pointer or iterator. Positions stay correct if
  // the table is copied or moved, whereas pointers would still refer to the vector of the old
  // table. std::less<> is a transparent comparator: it lets find() take a string_view directly,
  // with no temporary std::string for each lookup. With plain std::less<std::string> the lookup in
  // getImportPreset would not compile.
  std::map<std::string, size_t, std::less<>> indexByKey;
  // Zero is just a starting value until the constructor sets the real position. It must not be
  // left in place: position 0 is the "mt4" entry, so every unrecognised key would then be answered
  // with that preset instead of the generic one.
  size_t unknownIndex = 0;

  // Fills the index first and reads from it second; the order matters because the position of
  // "unknown" is taken from the finished index.
  PresetTable() {
    // Records each key with its position: "mt4" gets 0, "mt5" gets 1, and "unknown", the last of
    // the 38 entries, gets 37. emplace() does not overwrite an existing key, so if two entries
    // shared one, the earlier would win and the later could not be reached by a lookup, with no
    // error to show it. The map holds its own copy of the key text.
    for (size_t i = 0; i < presets.size(); ++i) indexByKey.emplace(presets[i].key, i);
    // at() throws std::out_of_range when there is no "unknown" entry, where operator[] would
    // insert the key with position 0 and quietly make the first preset the fallback. The exception
    // leaves through the first call of presetTable(), and since the static then counts as not
    // initialised, the next call tries again and fails the same way.
    unknownIndex = indexByKey.at("unknown");
  }
};

// The one access point to the table. The reference stays valid until the program's static objects
// are destroyed, which is what allows getImportPreset to hand out references into the table
// without copying a preset with its long instruction text.
const PresetTable& presetTable() {
  // Built when control first reaches this line, not at program start, so code that runs during the
  // initialisation of other static objects can already use it. The language guarantees that one
  // thread builds it while others arriving meanwhile wait; afterwards the object is const and can
  // be read from several threads without a lock. Nothing called while it is being built may call
  // presetTable() or getImportPreset(), because re-entering the initialisation of a local static
  // is undefined behaviour.
  static const PresetTable table;
  return table;
}

}  // namespace

// Finds a preset by exact key and falls back to the generic entry, so it never reports a miss.
// Comparison is by character and case-sensitive: "mt5" finds its entry, while "MT5" or "mt5 " with
// a trailing blank gets "unknown". A caller that must tell a real match from the fallback has to
// compare the key of the result with the one it asked for. The isComingSoon flag plays no part
// here; a preset with it set would be returned like any other. The result refers to shared,
// constant data, so a caller who wants to alter it must copy it first.
const ImportPresetInfo& getImportPreset(std::optional<std::string_view> key) {
  // Bound by reference on purpose: a plain local copy would duplicate the whole catalogue on each
  // call, and the reference returned below would point into an object that is gone once the
  // function ends.
  const PresetTable& table = presetTable();
  // Tests whether a key was passed at all, not whether it has text. Dereferencing an empty
  // optional is undefined behaviour, so the lookup must stay inside this check. An empty but
  // present key goes through find(), matches no entry and reaches the same fallback.
  if (key) {
    // find() leaves the map as it is when the key is absent, which a const table requires;
    // operator[] would insert and does not compile on a const map.
    auto it = table.indexByKey.find(*key);
    // No bounds check is needed, because the positions in the index come from the loop over this
    // same vector and the vector has not changed since.
    if (it != table.indexByKey.end()) return table.presets[it->second];
  }
  // Both misses meet here: no key given, and a key that is not in the index. The stored position
  // spares a second search for "unknown".
  return table.presets[table.unknownIndex];
}

// Lists every accepted extension in the order the preset gives them, so the first one listed in
// the catalogue is the first the user reads. For "mt4", with "html" and "htm", the result is
// "Choose File (.HTML / .HTM)"; for "unknown" it is "Choose File (.CSV / .TSV / .TXT)". An empty
// list would leave bare parentheses, "Choose File ()", which is one reason why each catalogue
// entry names at least one extension.
std::string importPresetPickerButtonText(const ImportPresetInfo& preset) {
  std::string text = "Choose File (";
  for (size_t i = 0; i < preset.extensions.size(); ++i) {
    // The separator goes in front of every extension but the first, so none is left dangling at
    // the end. With two extensions, the pass with i = 0 adds ".HTML" and the pass with i = 1 adds
    // " / " and then ".HTM".
    if (i > 0) text += " / ";
    // The dot is added here and not stored in the catalogue. An extension written there as ".csv"
    // would show up as "..CSV".
    text += "." + toUpperUtf8(preset.extensions[i]);
  }
  return text + ")";
}

// Names the file type in the title when there is exactly one, and stays general otherwise.
// "ibkr_flex" gives "Import XML File" and "atas" gives "Import XLSX File", while "mt5" with two
// extensions and "unknown" with three give "Import File".
std::string importPresetCardTitle(const ImportPresetInfo& preset) {
  // Testing for "not exactly one" covers the empty list along with the long ones. That matters for
  // the next line, because front() on an empty container is undefined behaviour; relaxing the test
  // to "more than one" would let an empty list through.
  if (preset.extensions.size() != 1) return "Import File";
  // Unlike the button text, the title shows the extension without a dot, since it reads as the
  // name of a format: "Import CSV File".
  return "Import " + toUpperUtf8(preset.extensions.front()) + " File";
}

}  // namespace vp
