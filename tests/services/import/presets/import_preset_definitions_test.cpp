/*
 * Holds the import dialog's presets to fixed texts: each row of a table names a key, and the
 * preset found by it must carry the same title, pick label, instructions and extra panel. A second
 * table adds the time zone note of the wall-clock presets, and a count ties it to the first, so
 * the two have to change together. Further tests pin the fallback of the lookup, some file
 * extensions and the button and card wording that follows from them. The tests share nothing but
 * constant tables and can run in any order.
 */
#include "services/import/presets/import_preset_definitions.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <set>
#include <string>

namespace vp {
namespace {

using Panel = ImportExtrasPanel;
// A row with this value expects the preset to have no extras at all, which is a different claim
// from having extras of some panel kind. Giving the absence a name lets a row state it as plainly
// as it states a panel.
constexpr std::optional<Panel> kNoPanel = std::nullopt;

// One expected preset. The key is both the argument of the lookup and an expected value, so a row
// cannot be satisfied by the generic preset by accident: for a key the lookup does not know, the
// returned key is "unknown" and the comparison fails.
struct PresetCase {
  // Has to be unique in the table, since the closing check counts distinct keys, and has to be in
  // the exact lower-case spelling, because the lookup finds "mt4" but not "MT4".
  const char* key;
  const char* title;
  const char* pickLabel;
  // Empty where the preset has no extra panel. The "topstep" row leaves it empty and the
  // "tradovate" row names Panel::tradovate; the test compares presence first and the kind of panel
  // second.
  std::optional<Panel> panel;
  // Compared as a whole, so the indentation of continuation lines, the arrows and dashes and the
  // newline after the last line all count. The rows use raw strings, which let quotation marks
  // stand without escapes, but that also means a line re-indented to look tidier in the source
  // changes the expected text.
  const char* instructions;
};

// Every preset, with its texts exactly as the dialog must show them.
const PresetCase kPresets[] = {
    {"mt4", "MetaTrader 4 Statement",
     "Select your MT4 .htm statement", Panel::wallClock,
     R"txt(1. Open MetaTrader 4.
2. Click the "Account History" tab in the bottom Terminal panel.
3. Right-click anywhere in the history → "Save as Detailed Report".
4. Choose any time range and save the file (.htm or .html).
5. Confirm the timezone in the panel below — MT4 writes broker-server
   wall-clock without a zone marker.
6. Click "Choose File" and select the saved file.

We import the "Closed Transactions" section automatically.
Cancelled orders and deposit/withdrawal rows are skipped.
)txt"},
    {"mt5", "MetaTrader 5 Report",
     "Select your MT5 .html report", Panel::wallClock,
     R"txt(1. Open MetaTrader 5.
2. Click the "History" tab in the bottom Toolbox panel.
3. Right-click anywhere in the history → "Save As Report".
4. Choose any time range and save the file (.html).
5. Confirm the timezone in the panel below — MT5 writes broker-server
   wall-clock without a zone marker.
6. Click "Choose File" and select the saved file.

We import the "Positions" section (round-trip trades) automatically.
)txt"},
    {"topstep", "TopStep Prop CSV",
     "Select your TopStep trades.csv", kNoPanel,
     R"txt(Where to find this file

1. Log in to your TopstepX account.
2. Navigate to the "Trades" tab.
3. Click "Export" at the bottom right corner of the Trades tab.
4. Select the date range you want to export and click "Export."
   If your file is empty after exporting, try selecting a longer date range — e.g., for today's data start yesterday and end two days from now.
5. Save the exported file in CSV format to your desktop.
)txt"},
    {"ibkr_flex", "IBKR Flex Query",
     "Select your IBKR Flex XML export", kNoPanel,
     R"txt(Where to Find This File

1. Log in to the IBKR Client Portal.
2. Go to Performance & Statements → Flex Queries.
3. Create a new Trade Confirmation query.
   Enter "Vorn_plix" as the Query Name.
   Under Sections, select Trade Confirmation.
   In the pop-up window, click Symbol Summary, Order, Executions and make sure "Select All" is checked.
   Scroll down and click Save.
   Delivery Configuration:
   Format: XML
   General Configuration:
   Date Format: yyyyMMdd
   Time Format: HHmmss TimeZone
   Date/Time Separator: ; (semi-colon)
   Click "Continue", review the query settings, then click "Create". When the confirmation window appears, click "OK".
4. You will be redirected back to the Flex Queries page. Find the query named Vorn_plix. Click the blue arrow icon next to it.
5. Select the trade date range you want to export (for example, Last 365 Calendar Days). Set the file format to XML. Click Run. The XML file will then be downloaded to your computer.

Tip: if you connected IBKR via Auto-Sync, you don't need this — trades come down from the broker's server automatically.
)txt"},
    {"topstepx", "TopStepX Trades CSV",
     "Select your TopStepX .csv", kNoPanel,
     R"txt(1. Log in to your TopStepX account.
2. Navigate to the Trades tab.
3. Click Export at the bottom right.
4. Pick a date range (start one day before your first trade and end two days after your last).
5. Click Export → save the CSV.
6. Click "Choose File".
)txt"},
    {"tradovate", "Tradovate CSV",
     "Select your Tradovate .csv", Panel::tradovate,
     R"txt(Where to find this file

1. Open the Tradovate web platform.
2. Left side menu → Position History.
3. Enter your date range → click Go.
4. Click "Download Report" to save the CSV.
5. Click "Choose File".

Tradovate's CSV doesn't include commissions — pick your plan (Free / Monthly / Lifetime) in the panel below and we'll apply the official rate sheet to compute Net PnL. If your file already has a Commissions column we'll use those values instead.
)txt"},
    {"ninjatrader", "NinjaTrader CSV",
     "Select your NinjaTrader .csv", Panel::ninjaTrader,
     R"txt(Where to find this file

NinjaTrader Desktop V8 (Trade Performance — recommended):
1. Open NinjaTrader Desktop.
2. Control Center → New → Trade Performance.
3. Choose your Account and date range.
4. Open the "Trades" tab.
5. Right-click the table → "Export…" → save as .csv.
6. Click "Choose File".

NinjaTrader Web also works: sign in to the NinjaTrader web app → Positions → Position History → Download Report. Either file shape is detected automatically.
)txt"},
    {"rithmic", "Rithmic R | Trader CSV",
     "Select your Rithmic .csv", kNoPanel,
     R"txt(1. Open R | Trader.
2. File → Orders History.
3. Pick your account and one day at a time.
4. In "Completed Orders", right-click column headings.
5. "Add/Remove columns" → include Account, Status, Remarks, Buy/Sell, Qty To Fill, Symbol, Qty Filled, Avg Fill Price, Limit Price, Order Number, Create Time, Update Time, Commission.
6. Export to CSV → click "Choose File".

Rithmic exports one day at a time — you may need multiple files.
)txt"},
    {"sierra_chart", "Sierra Chart Fills TXT",
     "Select your Sierra Chart .txt", kNoPanel,
     R"txt(1. Open Sierra Chart desktop.
2. Trade menu (top) → Trade Activity.
3. Select "Fills" from the dropdown → click Apply.
4. Use filters to narrow the display if needed.
5. File menu → "Save Log As" → save as a .txt file.
6. Click "Choose File".
)txt"},
    {"atas", "ATAS Statistics XLSX",
     "Select your ATAS .xlsx", kNoPanel,
     R"txt(1. Open ATAS desktop and go to the Home tab.
2. Statistics tab (top menu) → click the activate-window button.
3. Click "History" → select date range and account → Load.
4. Open the "Executions" tab.
5. Click the gear icon (far right) → "Export Statistics".
6. Save the .xlsx to your desktop.
7. Click "Choose File".

We read the "Executions" sheet. Headers must be in English.
)txt"},
    {"cqg", "CQG Desktop Orders XLSX",
     "Select your CQG .xlsx", Panel::wallClock,
     R"txt(1. Log in to your CQG Desktop account.
2. Open the "Orders Filled" tab.
3. Make sure the visible columns match this view:
   Account · Status · B/S · Qty · UnFld · Symbol · Avg Fill P · Type ·
   LMT P · DUR · Fld · Place T · # · User · Fill T · Fee · Trade Date.
4. Click the three-dots icon next to the "Orders Filled" tab and select
   "Download orders in view".
5. Save the .xlsx to your desktop.
6. Click "Choose File".

Tip: To export a specific date range, set it inside CQG before
downloading.

Notes:
• CQG's report does NOT include a PnL column — we compute Gross PnL
  from your fills for known futures contracts (ES/NQ/CL/GC/etc.).
  Glance over the imported trades and fill in the PnL by hand where
  it lands blank (options on futures, exotic roots) or where it looks
  off.
• Trade Date is the calendar day of the round-trip. If you correct
  it, Holding Time recalculates automatically.
)txt"},
    {"quantower", "Quantower Trades CSV",
     "Select your Quantower .csv", kNoPanel,
     R"txt(1. Open the Quantower desktop app.
2. Quantower menu → TRADES.
3. Pick your date range.
4. Right-click the Trade tab → "Export data".
5. In the popup, check ALL columns and pick "comma separated".
6. Click "Export File" to download.
7. Click "Choose File".
)txt"},
    {"motivewave", "MotiveWave Executions CSV",
     "Select your MotiveWave .csv", kNoPanel,
     R"txt(1. Launch MotiveWave desktop.
2. Bottom-left → Account tab.
3. Click the Executions / Trades sub-tab.
4. Above the list on the right, click Export → save as CSV.
5. Click "Choose File".

We split your rows by Exchange into Stocks / Futures / Options /
Forex / Crypto (filter via the Asset Class dropdown after import).
The timezone in the file is used to convert to UTC — no picker
needed.

MotiveWave quirks worth knowing:
 · Forex K-shorthand (4K, 5.5K, 12.4K) is auto-converted to units.
 · Fractional crypto (<1 coin) is exported with a blank Quantity —
   we skip the row and list it as an error so you can add it
   manually. Crypto qty ≥1 is silently rounded by MotiveWave
   (e.g. 2.6 → 3); double-check the numbers after import.
 · MotiveWave caps exports at 2000 executions by default — raise
   the Trade History limit if you need more.
)txt"},
    {"tickblaze", "Tickblaze Filled Orders CSV",
     "Select your Tickblaze .csv", kNoPanel,
     R"txt(1. Open the Tickblaze Standard or Strategy desktop.
2. Orders tab → Filled Orders.
3. Make sure these columns are visible: Symbol, Instrument,
   Action Type, Qty. Filled, Price, Update Date/Time (E),
   Update Date/Time (L), Commission.
4. If missing, right-click → Table Settings → Visible Columns.
5. Right-click the orders list → Export → save as CSV.
6. Click "Choose File".
)txt"},
    {"alpha_ticks", "Alpha Futures Alpha Ticks CSV",
     "Select your Alpha Ticks .csv", kNoPanel,
     R"txt(1. Log in to your Alpha Futures Alpha Ticks account.
2. Navigate to the Trades tab.
3. Click EXPORT at the bottom right.
4. Pick a date range → click Export.
5. Save the file as CSV.
6. Click "Choose File".

If your file is empty, widen the date range — start a day
before your first trade, end a few days after your last.
)txt"},
    {"silexx", "Silexx CSV",
     "Select your Silexx .csv", kNoPanel,
     R"txt(A full Silexx export guide is still being written.
For now, export your trades from Silexx as a CSV and upload it here.
If the columns can't be matched, the file goes to the generic column-mapping flow.
)txt"},
    {"thinkorswim", "ThinkorSwim Account Statement",
     "Select your ThinkorSwim export", Panel::wallClock,
     R"txt(1. Launch the ThinkorSwim desktop app.
2. Monitor → Account Statement.
3. Choose your date range.
4. Next to "Cash and Sweep Vehicle" select "Transactions" → Reset.
5. Click the gear next to "Trade History" → Customize → Load Defaults.
6. Top-right Actions menu → Export to File → save as CSV.
7. Click "Choose File".
)txt"},
    {"sterling_trader", "Sterling Trader Pro TXT",
     "Select your Sterling .txt", kNoPanel,
     R"txt(1. Launch Sterling Trader Pro and log in.
2. Open Trading Monitor or Position Manager.
3. View → Settings → Columns tab.
4. Select: Date, Time, Symbol, Shares (Qty), Exe Price, Side.
5. Drag columns to match that exact order.
6. Click OK.
7. Actions → Save → save as a .txt file.
8. Click "Choose File".

Use execution price (not order price). Save as .txt only.
)txt"},
    {"tc2000", "TC2000 CSV",
     "Select your TC2000 .csv", kNoPanel,
     R"txt(1. Launch the TC2000 desktop app.
2. Pick your brokerage / paper account in the dropdown.
3. Trading menu → Export Trade History.
4. Click the Export dropdown.
5. Pick date range; use "Trades In Date Range" for a span.
6. File type = "Comma delimited".
7. Click Export, pick a folder, Save.
8. Click "Choose File".
)txt"},
    {"tastytrade", "Tastytrade CSV",
     "Select your Tastytrade .csv", kNoPanel,
     R"txt(1. Open the Tastytrade desktop app.
2. Click the History tab (clock icon).
3. Click "Transactions" on the left.
4. Make sure "year-to-date" is OFF, then pick your date range.
5. On the right, click the CSV button to download.
6. Click "Choose File".

Use the desktop app, not the browser — the web export is different.
)txt"},
    {"td_direct", "TD Direct Investments CSV",
     "Select your TD Direct .csv", kNoPanel,
     R"txt(1. Log in to the TD Advanced Dashboard.
2. Go to Historical Orders.
3. Pick a Custom Date Range — start at the account inception
   date (the earliest the system allows), end at today.
4. Set Order Detail to YES.
5. Click the gear next to "Account Detail" → Export List as CSV.
6. Click "Choose File".
)txt"},
    {"tradezero", "TradeZero CSV",
     "Select your TradeZero .csv", kNoPanel,
     R"txt(1. Log in to the TradeZero customer portal.
2. Click the Portfolio tab.
3. Inside Portfolio, click Trades.
4. Choose your date range.
5. Click the Excel icon to download the CSV.
6. Click "Choose File".
)txt"},
    {"lightspeed", "Lightspeed Blotter CSV",
     "Select your Lightspeed .csv", Panel::lightspeed,
     R"txt(1. Log in to the Lightspeed website.
2. Reports → Account List → click your account number.
3. Click "Blotter" and pick your date range.
4. Click the CSV button and save the file.
5. Click "Choose File".

We currently import stocks only — option rows on the blotter are
skipped. The Lightspeed CSV has ~46 columns; that's normal.
Tip: Lightspeed writes execution times in the local timezone of the
machine that ran the export (no marker on the row). Pick that
timezone in the panel below.
)txt"},
    {"moomoo", "Moomoo Filled History CSV",
     "Select your Moomoo .csv", kNoPanel,
     R"txt(1. Launch Moomoo desktop and log in.
2. Left sidebar → Accounts → Securities.
3. Under account summary, open History.
4. Above the orders table, set the date range.
5. Find the Export icon next to the symbol search bar.
6. Click Export → Export to CSV → save.
7. Click "Choose File".

Must be from Accounts → History → Filled (not the Orders tab).
)txt"},
    {"questrade", "Questrade IQ Edge CSV",
     "Select your Questrade .csv", kNoPanel,
     R"txt(1. Open IQ Edge.
2. Tools menu (top) → Account.
3. Right-click the Orders tab → Edit Columns.
4. Select ALL available columns → OK.
5. Click "Range" and pick the date range.
6. Right-click "Orders" again → Export.
7. Save the file, then click "Choose File".

Note: Questrade caps some accounts at the last 30 days of history.
)txt"},
    {"etrade_power", "Power E*TRADE CSV",
     "Select your Power E*TRADE .csv", kNoPanel,
     R"txt(1. Log in to your E*TRADE account.
2. Top nav → Trading → Power E*TRADE.
3. Account tab → Orders.
4. Choose your date range.
5. Click the download icon (right side of the panel).
6. Click "Choose File".

Old E*TRADE PRO trades may lack execution times — that's by design.
)txt"},
    {"tradingview", "TradingView Paper / Live CSV",
     "Select your TradingView .csv", Panel::tradingView,
     R"txt(Works for TradingView Paper / Live Trading AND for any broker
connected through TradingView (Alpaca, OANDA, TradeStation,
Binance, Coinbase, Tradier, …).

1. Open the Paper / Live Trading panel at the bottom of the chart.
2. Open the Order History tab.
3. Click the three-dots menu → Export data → Order History → Export.
4. Click "Choose File" below.

PnL is calculated from price × quantity × contract size.
Tip: TradingView writes timestamps in the timezone of the
machine that did the export. Pick that timezone in the panel
below so trades land at the right hour.
)txt"},
    {"webull", "Webull CSV",
     "Select your Webull .csv from email", Panel::webull,
     R"txt(1. Open the Webull mobile app.
2. Tap Account (or the Webull logo at the bottom).
3. Tap HISTORY (not "Orders").
4. Tap Filter → date range → Order Status = "Fully Filled".
5. Tap the download arrow (top right) → Submit.
6. Check your email — Webull sends the CSV there.
7. Click "Choose File".

Currently only **stocks** are imported — option rows in the file are
skipped. Webull's CSV writes Filled Time in Eastern Time; if your account
exports in a different zone, set it in the timezone picker below.

PnL Gross is computed from price × quantity. Webull doesn't include
commissions in this export, so PnL Net and Commissions stay blank — set
a default commission in Settings if you need them.
)txt"},
    {"tefs_evolution", "TEFS Evolution CSV",
     "Select your TEFS .csv", kNoPanel,
     R"txt(1. Log in to TEFS Evolution.
2. Menu → Terminal.
3. Select Orders History.
4. Right-click and select Export. Use the standard settings.
5. Click "Choose File".
)txt"},
    {"tradestation", "TradeStation CSV",
     "Select your TradeStation .csv", kNoPanel,
     R"txt(1. Open TradeStation's web client center.
2. Header → Accounts → Equities Accounts (left panel).
3. Under your account, open Tax Center.
4. Download Tax Activity → choose "Microsoft Excel CSV".
5. Pick a date range. Check "Exclude Broken/Canceled Trades".
6. Click Download and save.
7. Click "Choose File".

Note: stocks and options only. For futures use the auto-sync path.
TradeStation also caps downloads at 6 months at a time.
)txt"},
    {"das_trader", "DAS Trader Pro CSV",
     "Select your DAS Trader .csv", kNoPanel,
     R"txt(1. Open DAS Trader Pro.
2. Open the Trades window in your layout.
3. Right-click the Trades window → Config → Columns.
4. Add: Time, Symb, Side, Price, Qty, Route, Broker,
   Account, Type, Cloid. (EcnFees optional.)
5. Export the data as a CSV file.
6. Click "Choose File".

Options traders: enable "Use Full Option Symbol" before export.
)txt"},
    {"coinbase", "Coinbase Statements CSV",
     "Select your Coinbase .csv", kNoPanel,
     R"txt(1. Log in to your Coinbase account.
2. Sidebar → See All → Taxes → Statements tab.
3. On the Statements page, click "Generate Custom Statement".
4. Assets = All; Transaction Types = All; Date Range = Custom.
5. Start date = account opening date, End date = today.
6. Format = CSV → click GENERATE.
7. Click "Choose File".

If your Coinbase account is connected via auto-sync, you don't
need this — trades come in from Coinbase Advanced automatically.
)txt"},
    {"oanda", "OANDA Transaction History CSV",
     "Select your OANDA .csv", Panel::oanda,
     R"txt(1. Log in to OANDA's web trading platform.
2. Menu → Transaction History.
3. Pick the trading account you want to export.
4. Choose start and end dates → click "Show Transactions".
5. Hit "Export to CSV".
6. Confirm the timezone in the panel below — OANDA exports timestamps
   in the timezone of the machine you used. Default uses Settings or
   the CSV tag (CDT, EDT, UTC…).
7. Click "Choose File".
)txt"},
    {"capital_com", "Capital.com Trades CSV",
     "Select your Capital.com .csv from email", kNoPanel,
     R"txt(1. Log in to your Capital.com account.
2. Open the Reports section.
3. Sidebar → Trades.
4. Make sure "all statuses" is selected.
5. Pick your date range (a full range is recommended).
6. Click "Send report" — Capital.com emails you the CSV.
7. Click "Choose File".
)txt"},
    {"ftmo", "FTMO Trading Journal CSV",
     "Select your FTMO .csv", Panel::wallClock,
     R"txt(1. Log in to your FTMO Client Area.
2. Left panel → Accounts Overview.
3. Under the account you want to export, click MetriX.
4. Scroll down to "Trading Journal".
5. Click the blue Export button → choose CSV.
6. Confirm the timezone in the panel below — FTMO writes account-local
   wall-clock without a zone marker.
7. Click "Choose File".
)txt"},
    {"match_trader", "Match-Trader HTML",
     "Select your Match-Trader .html", Panel::wallClock,
     R"txt(For closed trades:
1. Log in to MatchTrader.
2. Navigate to the Closed positions tab at the bottom.
3. Pick the date range.
4. Click the Download icon → select HTML.

For open trades, repeat from the Open tab.

Important: Match-Trader requires HTML — CSV won't import.
Match-Trader's HTML writes times in the prop firm's server timezone
with no zone marker — pick your account's timezone in the selector
below if it differs from Settings → Display Timezone.
)txt"},
    {"ctrader", "cTrader Statement CSV",
     "Select your cTrader .csv statement", kNoPanel,
     R"txt(1. Open cTrader (web or desktop).
2. Find the History tab at the bottom.
3. Right-click the column headers → make sure ALL columns
   are selected.
4. Switch to the Positions tab → right-click columns → enable all.
5. Back on History, pick "All History" (or a custom range).
   Leave "All Directions" selected.
6. Click the green Statement button. The label says
   "Save as HTML" — but cTrader opens the report in a new tab;
   press Save there and it downloads as a CSV file.
7. Click "Choose File" and pick that CSV.
)txt"},
    {"unknown", "Generic CSV",
     "Select your broker's export file", kNoPanel,
     R"txt(1. Export your trades from your broker's website or trading
   platform as a CSV file.
2. Click "Choose File" and select it.
3. After the file is loaded, you'll map each column (Symbol,
   Side, Qty, Price, P&L, …) to a Vorn Plix field.

If your broker has a dedicated importer (TopStep, MT5, IBKR,
NinjaTrader, Tradovate, …) pick that one from the menu — it
skips the column-mapping step.
)txt"},
};

// The note expected in the extras of one wall-clock preset. As in PresetCase the key finds the
// preset, and here the extras must repeat that key as well.
struct NoteCase {
  const char* key;
  // Must match the stored note in full, the arrow in "Settings → Display Timezone" included. Notes
  // of other panel kinds have no row here.
  const char* note;
};

// Six rows, one for each preset whose expected panel is Panel::wallClock: mt4, mt5, cqg, ftmo,
// match_trader and thinkorswim. The order differs from kPresets without effect, because each row
// is looked up by key. The notes look alike but do not come from one template: the one for mt4
// speaks of broker-server time, the one for cqg of account-local time and the zone the account is
// set to. That is why each is written out in full.
const NoteCase kWallClockNotes[] = {
    {"mt4",
     "MT4's statement writes the broker-server wall-clock with no timezone marker. Pick the zone the statement was exported in so trades land at the right hour. Default uses Settings → Display Timezone."},
    {"mt5",
     "MT5's report writes the broker-server wall-clock with no timezone marker. Pick the zone the report was exported in so trades land at the right hour. Default uses Settings → Display Timezone."},
    {"cqg",
     "CQG Desktop's Orders report writes account-local wall-clock with no timezone marker. Pick the zone your CQG account is set to so trades land at the right hour. Default uses Settings → Display Timezone."},
    {"ftmo",
     "FTMO's MetriX export writes account-local wall-clock with no timezone marker. Pick the zone the export was generated in so trades land at the right hour. Default uses Settings → Display Timezone."},
    {"match_trader",
     "Match-Trader's HTML writes account-local wall-clock with no timezone marker. Pick the zone the prop firm's server runs in so trades land at the right hour. Default uses Settings → Display Timezone."},
    {"thinkorswim",
     "ThinkorSwim's Account Statement writes account-local wall-clock with no timezone marker. Pick the zone the statement was exported in so trades land at the right hour. Default uses Settings → Display Timezone."},
};

// The loop visits the keys listed in kPresets and cannot discover a preset that exists in the
// definitions alone. Adding one therefore means adding a row and raising both counts, and a change
// of wording in the definitions has to be repeated in its row before this test passes again.
TEST(ImportPresets, EveryPresetCarriesItsExactTexts) {
  // A dropped row would leave 37 and fail here, although each remaining row would still match.
  // Being an EXPECT, it lets the loop run anyway, so differences in the texts show up in the same
  // run.
  EXPECT_EQ(std::size(kPresets), 38u);
  // A set drops repeats, so 38 rows with one key entered twice would end as 37 entries. The row
  // count alone could not show that.
  std::set<std::string> keys;
  for (const PresetCase& c : kPresets) {
    // Adds the key to the failures reported until the end of this iteration. All rows run through
    // the same lines, so without it a failed extension check would not tell which preset it
    // belongs to.
    SCOPED_TRACE(c.key);
    keys.insert(c.key);
    // Bound by reference, so the long instruction text is not copied, and the checks below all
    // look at the one preset this lookup returned.
    const ImportPresetInfo& preset = getImportPreset(c.key);
    // This check tells a real hit from the fallback. If "atas" were missing from the definitions,
    // the lookup would still return a complete preset, but its key would be "unknown".
    EXPECT_EQ(preset.key, c.key);
    EXPECT_EQ(preset.title, c.title);
    EXPECT_EQ(preset.pickLabel, c.pickLabel);
    EXPECT_EQ(preset.instructions, c.instructions);
    // Presence has to agree in both directions, so a lost panel and an unexpected one both fail.
    // It is an ASSERT because the next step reads through preset.extras. A failure leaves the
    // whole test, not just this row, so the rows after it are not visited in that run.
    ASSERT_EQ(preset.extras.has_value(), c.panel.has_value());
    // Both optionals are known to agree at this point, so testing one of them covers reading both.
    // With neither set there is no panel to compare, and the row goes straight on to its
    // extensions.
    if (c.panel) {
      EXPECT_EQ(preset.extras->panel, *c.panel);
    }
    // An empty list would slip through the loop below, which would then have nothing to look at.
    // The generic preset needs an extension as much as the broker ones do.
    ASSERT_FALSE(preset.extensions.empty());
    // Only the form of the entries is checked here, for every preset in the table. The exact lists
    // of mt4, mt5, topstep and ibkr_flex are pinned in FixedExtensionsAndAvailability.
    for (const std::string& ext : preset.extensions) {
      EXPECT_FALSE(ext.empty());
      // Extensions are stored bare, "csv" and not ".csv". The button text puts the dot in front
      // itself, as in "Choose File (.CSV)", so an entry that already had one could show it twice.
      EXPECT_EQ(ext.find('.'), std::string::npos) << ext;
      // Refuses ASCII capitals and nothing else, so digits may appear in an extension. Capitals
      // belong to the display: "html" is stored in lower case and turned into ".HTML" when the
      // button text is made.
      for (char ch : ext) EXPECT_FALSE(ch >= 'A' && ch <= 'Z') << ext;
    }
  }
  // Together with the row count this shows that no key is listed twice. It is reached only when no
  // ASSERT inside the loop has ended the test.
  EXPECT_EQ(keys.size(), 38u);
}

// Files of these sources give times with no zone marker, so the dialog has to ask for the zone,
// and the note tells the user which one to pick. The test starts from the notes, goes by key to
// the preset and checks that its extras are complete. Panels of other kinds, such as
// Panel::webull, are not examined here.
TEST(ImportPresets, WallClockPanelsCarryTheirKeyAndNote) {
  size_t wallClockCount = 0;
  for (const PresetCase& c : kPresets) {
    // Comparing an optional with a plain value is false when the optional is empty, so rows with
    // kNoPanel are passed over without a test of their own and without reading a missing value.
    if (c.panel == Panel::wallClock) ++wallClockCount;
  }
  // Six on both sides. If another row of kPresets took the wall-clock panel and got no note, this
  // would be seven against six. The count does not compare keys; whether each note belongs to a
  // preset of the right kind is settled in the loop below.
  EXPECT_EQ(wallClockCount, std::size(kWallClockNotes));
  for (const NoteCase& c : kWallClockNotes) {
    SCOPED_TRACE(c.key);
    const ImportPresetInfo& preset = getImportPreset(c.key);
    // Guards the three reads through extras that follow. A preset that lost its extras ends the
    // test here, with its key in the trace, before an empty optional is dereferenced.
    ASSERT_TRUE(preset.extras.has_value());
    // Catches what the count cannot. Were the "ftmo" row replaced by one for "oanda", there would
    // still be six notes, but that preset has a panel of its own kind and would fail at this line.
    EXPECT_EQ(preset.extras->panel, Panel::wallClock);
    // The extras hold their own copy of the preset's key, and the two must not drift apart. The
    // panel kind is the same for all six presets, so it could not tell "mt4" from "mt5"; the key
    // can.
    EXPECT_EQ(preset.extras->key, c.key);
    EXPECT_EQ(preset.extras->note, c.note);
  }
}

// The lookup has no failure result: an absent key and an unmatched one both end at the generic
// preset. A caller gets something it can show without checking first, and has to compare the
// returned key if it needs to know that its own key was not found.
TEST(ImportPresets, UnknownKeysFallBackToTheGenericPreset) {
  // The argument is optional, so a caller that has no key yet can pass that state on directly and
  // does not have to invent a key for it.
  EXPECT_EQ(getImportPreset(std::nullopt).key, "unknown");
  EXPECT_EQ(getImportPreset("").key, "unknown");
  // Broker type, not a preset key: callers map it to "ibkr_flex" first.
  EXPECT_EQ(getImportPreset("ib_flex").key, "unknown");
  // Keys are matched exactly, with no folding of case. A caller holding a name in another spelling
  // has to bring it to the stored form before the lookup, or its user is shown the generic
  // instructions.
  EXPECT_EQ(getImportPreset("MT4").key, "unknown");
  // The counterpart to the checks above: a lookup that answered every key with the generic preset
  // would satisfy those, but not this one.
  EXPECT_EQ(getImportPreset("mt4").title, "MetaTrader 4 Statement");
  // Compares addresses, not contents. Different misses must lead to the very same object and not
  // to equal copies, which also requires the function to return a reference; returning by value
  // would not compile here.
  EXPECT_EQ(&getImportPreset("nope"), &getImportPreset(std::nullopt));
}

// Pins complete lists for a few presets, beyond the rules of form that the table test applies to
// every entry. Vectors compare element by element, so an added, missing or reordered extension
// fails.
TEST(ImportPresets, FixedExtensionsAndAvailability) {
  using Exts = std::vector<std::string>;
  // The order counts, because the button text lists extensions as they are stored, with .HTML
  // before .HTM. The parentheses around Exts{...} are needed as well: the preprocessor does not
  // treat braces as grouping and would split the macro's arguments at the comma inside them.
  EXPECT_EQ(getImportPreset("mt4").extensions, (Exts{"html", "htm"}));
  EXPECT_EQ(getImportPreset("mt5").extensions, (Exts{"html", "htm"}));
  EXPECT_EQ(getImportPreset("topstep").extensions, (Exts{"csv"}));
  // The key must be the preset's own. With the broker type "ib_flex" the lookup would return the
  // generic preset, and this would compare that preset's extensions instead.
  EXPECT_EQ(getImportPreset("ibkr_flex").extensions, (Exts{"xml"}));
  // These three must stay available, so setting the flag on one of them fails here. The key is
  // added to the message because all three share one line; the flag of other presets is not pinned
  // by this loop.
  for (const char* key : {"mt4", "mt5", "topstep"}) {
    EXPECT_FALSE(getImportPreset(key).isComingSoon) << key;
  }
}

// Both helpers build their text from the preset they are given. The two samples differ in the
// number of extensions and in the format, so together they cover a joined list and a single entry.
TEST(ImportPresets, PickerButtonAndCardTitleFollowTheExtensions) {
  const ImportPresetInfo& mt4 = getImportPreset("mt4");
  // From {"html", "htm"} each entry gets a dot and capitals, the two are joined with " / ", and
  // the result goes in parentheses after "Choose File".
  EXPECT_EQ(importPresetPickerButtonText(mt4), "Choose File (.HTML / .HTM)");
  // With the html and htm pair the title names no format; the button already lists both.
  EXPECT_EQ(importPresetCardTitle(mt4), "Import File");
  const ImportPresetInfo& topstep = getImportPreset("topstep");
  // A single entry is shown without a separator, so nothing may trail after ".CSV" inside the
  // parentheses.
  EXPECT_EQ(importPresetPickerButtonText(topstep), "Choose File (.CSV)");
  // Where csv is the only extension, the title does name the format. The title of a preset with
  // another single extension, such as xml for ibkr_flex, is not pinned by this test.
  EXPECT_EQ(importPresetCardTitle(topstep), "Import CSV File");
}

}  // namespace
}  // namespace vp
