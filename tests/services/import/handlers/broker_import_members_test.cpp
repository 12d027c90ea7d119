/*
 * Guards the table that describes how each broker's export file is imported: its texts, how the
 * file is read, which options apply and which importers are tried. The expected texts are a second
 * copy kept here, compared entry by entry with the real table, and lookups by key or handler name
 * must lead back to the same entries. Further tests build every importer through the factory and
 * check the progress and fallback texts. The last one covers how an account id is sorted into
 * demo, live or unknown.
 */
#include "services/import/handlers/broker_import_members.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "data/database/app_database.h"
#include "services/broker_adapters/ib_account_type.h"

namespace vp {
namespace {

// What is expected of one importer of a member. Two members may differ only in these flags, so
// they are listed for each importer and not once for the broker: the three ninjatrader importers,
// for instance, have three different combinations of zone and plan.
struct Importer {
  const char* sourceLabel;
  bool zone;
  // Set for the position history importers of tradovate and ninjatrader and for no other entry. In
  // both, the importer that takes a plan also takes a zone.
  bool plan;
};
// One entry of the second copy. Entries are matched with the real table by position, so a broker
// added or moved there must be added or moved at the same place here.
struct Expected {
  const char* handler;
  const char* key;
  // Empty where no validating text may be set, which is the case for ctrader alone. That differs
  // from an empty string, which the comparison would reject.
  std::optional<std::string> validating;
  const char* help;
  const char* title;
  // Order counts, since importers are compared by index and code elsewhere in this test refers to
  // them by index too.
  std::vector<Importer> importers;
};

// Every text as the user must see it, written out once more so that an edit of the table
// shows up here.
const std::vector<Expected> kExpected = {
    {"runSilexxImportFromPickedFile", "silexx", "Validating Silexx CSV…",
     "This file doesn't look like a Silexx OEMS export. Open Silexx → export your trades as a CSV and try again.",
     "Silexx Import", {{"Silexx", false, false}}},
    {"runSierraChartImportFromPickedFile", "sierra_chart", "Validating Sierra Chart export…",
     "This file doesn't look like a Sierra Chart Trade Activity log. Use Trade → Trade Activity → Fills → File → Save Log As (.txt).",
     "Sierra Chart Import", {{"Sierra Chart Fills", false, false}}},
    {"runSterlingTraderImportFromPickedFile", "sterling_trader", "Validating Sterling export…",
     "This file doesn't look like a Sterling Trader Pro export. Configure the columns in this order: Date, Time, Symbol, Shares (Qty), Exe Price, Side; save the log as .txt and try again.",
     "Sterling Trader Import", {{"Sterling Trader Pro", false, false}}},
    {"runOandaImportFromPickedFile", "oanda", "Validating OANDA CSV…",
     "This file doesn't look like an OANDA transaction history CSV. Export from Menu → Transaction History → Export to CSV.",
     "OANDA Import", {{"OANDA Transactions", true, false}}},
    {"runTc2000ImportFromPickedFile", "tc2000", "Validating TC2000 CSV…",
     "This file doesn't look like a TC2000 trade history CSV. Export from Trading → Export Trade History → file type \"Comma delimited\".",
     "TC2000 Import", {{"TC2000 Trade History", false, false}}},
    {"runTastytradeImportFromPickedFile", "tastytrade", "Validating Tastytrade CSV…",
     "This file doesn't look like a Tastytrade transaction CSV. Open the desktop app → History → Transactions and use the CSV download button on the right.",
     "Tastytrade Import", {{"Tastytrade Transactions", false, false}}},
    {"runThinkorSwimImportFromPickedFile", "thinkorswim", "Validating ThinkorSwim CSV…",
     "This file doesn't look like a ThinkorSwim Account Statement. Export from Monitor → Account Statement → Actions → Export to File and make sure the \"Cash Balance\" section is included.",
     "ThinkorSwim Import", {{"ThinkorSwim Account Statement", true, false}}},
    {"runTdDirectImportFromPickedFile", "td_direct", "Validating TD Direct CSV…",
     "This file doesn't look like a TD Direct Investments CSV. Export from the Advanced Dashboard → Historical Orders → Custom Date Range → Order Detail = YES → Export List as CSV.",
     "TD Direct Import", {{"TD Direct Orders", false, false}}},
    {"runTradeZeroImportFromPickedFile", "tradezero", "Validating TradeZero CSV…",
     "This file doesn't look like a TradeZero Trades CSV. Export from the TradeZero web platform → Portfolio → Trades → date range → Excel icon.",
     "TradeZero Import", {{"TradeZero Trades", false, false}}},
    {"runRithmicImportFromPickedFile", "rithmic", "Validating Rithmic CSV…",
     "This file doesn't look like a Rithmic R Trader Order History CSV. Export from R Trader: Order History → date range → Save as CSV. The file should have both a \"Working Orders\" and \"Completed Orders\" section.",
     "Rithmic Import", {{"Rithmic Completed Orders", false, false}}},
    {"runLightspeedImportFromPickedFile", "lightspeed", "Validating Lightspeed CSV…",
     "This file doesn't look like a Lightspeed Blotter CSV. Export from Lightspeed → Reports → Account List → click your account number → Blotter → date range → CSV button.",
     "Lightspeed Import", {{"Lightspeed Blotter", true, false}}},
    {"runMoomooImportFromPickedFile", "moomoo", "Validating Moomoo CSV…",
     "This file doesn't look like a Moomoo Filled History CSV. Export from Moomoo desktop: Accounts → Securities → History → set date range → Export (above the orders table) → Export to CSV.",
     "Moomoo Import", {{"Moomoo Filled History", false, false}}},
    {"runQuestradeImportFromPickedFile", "questrade", "Validating Questrade CSV…",
     "This file doesn't look like a Questrade IQ Edge Orders CSV. Export from IQ Edge → Tools → Account → right-click Orders → Edit Columns (select all) → Range → Export.",
     "Questrade Import", {{"Questrade Orders", false, false}}},
    {"runEtradePowerImportFromPickedFile", "etrade_power", "Validating E*TRADE Power CSV…",
     "This file doesn't look like a Power E*TRADE Orders CSV. Export from Power E*TRADE → Account → Orders → download icon. The first row should be the \"Account ... Orders\" banner.",
     "E*TRADE Power Import", {{"E*TRADE Power Orders", false, false}}},
    {"runTradingViewImportFromPickedFile", "tradingview", "Validating TradingView CSV…",
     "This file doesn't look like a TradingView Order History CSV. Open Paper/Live Trading → Order History → three-dots menu → check ALL boxes including Side/Type/Quantity/Fill price/Status/Commission/Closing time/Order ID, then Export → Order History.",
     "TradingView Import", {{"TradingView Orders", true, false}}},
    {"runWebullImportFromPickedFile", "webull", "Validating Webull CSV…",
     "This file doesn't look like a Webull Order History CSV. Export from the Webull mobile app: Account → HISTORY → Filter (Order Status = Fully Filled) → download arrow → email.",
     "Webull Import", {{"Webull Orders", true, false}}},
    {"runCapitalComImportFromPickedFile", "capital_com", "Validating Capital.com CSV…",
     "This file doesn't look like a Capital.com Trades CSV. Export from Reports → Trades with \"all statuses\" selected, then re-import the email attachment.",
     "Capital.com Import", {{"Capital.com Trades", false, false}}},
    {"runQuantowerImportFromPickedFile", "quantower", "Validating Quantower CSV…",
     "This file doesn't look like a Quantower Trades CSV. Export from Quantower menu → TRADES → right-click Trade tab → Export data → check ALL columns + comma separated.",
     "Quantower Import", {{"Quantower Trades", false, false}}},
    {"runMotiveWaveImportFromPickedFile", "motivewave", "Validating MotiveWave CSV…",
     "This file doesn't look like a MotiveWave Trades CSV. Export from the Account tab → Trades sub-tab → top-right Export → save as CSV. Rows must use the BOT/SLD action notation.",
     "MotiveWave Import", {{"MotiveWave Trades", false, false}}},
    {"runTickblazeImportFromPickedFile", "tickblaze", "Validating Tickblaze CSV…",
     "This file doesn't look like a Tickblaze Filled Orders CSV. Make sure you exported from Orders → Filled Orders with the default column layout (Symbol, Action Type, Qty. Filled, Price, Update Date/Time (E), Commission).",
     "Tickblaze Import", {{"Tickblaze Fills", false, false}}},
    {"runTefsEvolutionImportFromPickedFile", "tefs_evolution", "Validating TEFS CSV…",
     "This file doesn't look like a TEFS Evolution Orders History CSV. Make sure you exported from Terminal → Orders History with the default semicolon-delimited settings.",
     "TEFS Import", {{"TEFS Evolution", false, false}}},
    {"runIbkrFlexImportFromPickedFile", "ibkr_flex", "Validating IBKR Flex export…",
     "This file doesn't look like an IBKR Flex Trade Confirmation export. In Client Portal → Performance & Statements → Flex Queries, create a Trade Confirmation query (Sections → Trade Confirmation → Executions: Select All), set Format = XML, Date/Time format \"yyyyMMdd\" / \"HHmmss TimeZone\" with separator \";\", and download as XML.",
     "IBKR Flex Import", {{"IBKR Flex Query", false, false}}},
    {"runFtmoImportFromPickedFile", "ftmo", "Validating FTMO CSV…",
     "This file doesn't look like an FTMO Trading Journal CSV. Export from FTMO Client Area → Accounts → MetriX → Trading Journal → blue Export button (CSV).",
     "FTMO Import", {{"FTMO Journal", true, false}}},
    {"runMatchTraderImportFromPickedFile", "match_trader", "Validating Match-Trader HTML…",
     "This file doesn't look like a Match-Trader closed-positions HTML. In Match-Trader: bottom panel → Closed positions tab → pick date range → Download → HTML.",
     "Match-Trader Import", {{"Match-Trader Closed", true, false}}},
    {"runCqgImportFromPickedFile", "cqg", "Validating CQG XLSX…",
     "This file doesn't look like a CQG Desktop Orders report. In CQG Desktop: Orders Filled tab → three-dots → \"Download orders in view\" → save as .xlsx.",
     "CQG Import", {{"CQG Orders", true, false}}},
    {"runAtasImportFromPickedFile", "atas", "Validating ATAS XLSX…",
     "This file doesn't look like an ATAS Statistics XLSX. Make sure you exported with English-language headers, and that the workbook has an \"Executions\" sheet.",
     "ATAS Import", {{"ATAS Executions", false, false}}},
    {"runTradovateImportFromPickedFile", "tradovate", "Validating Tradovate CSV…",
     "This file doesn't look like a Tradovate CSV. Export from web platform → Position History → Download Report, or use the desktop Orders tab.",
     "Tradovate Import", {{"Tradovate Position History", true, true}, {"Tradovate Orders", true, false}}},
    {"runNinjaTraderImportFromPickedFile", "ninjatrader", "Validating NinjaTrader CSV…",
     "This file doesn't look like a NinjaTrader CSV. Export from:\n• Web: Orders → Download Report (recommended), or\n• Web: Positions → Position History → Download Report, or\n• Desktop V8: Control Center → Trade Performance → Trades → Generate → Right-click Export.",
     "NinjaTrader Import", {{"NinjaTrader Orders", false, false}, {"NinjaTrader Position History", true, true}, {"NinjaTrader Grid", true, false}}},
    {"runCtraderImportFromPickedFile", "ctrader", std::nullopt,
     "This file doesn't look like a cTrader Statement. In cTrader Web: History → click Save as HTML, then click Save in the new tab — the file downloads as a CSV. Pick that file here.",
     "cTrader Import", {{"cTrader Statement", false, false}, {"cTrader Statement", false, false}}},
    {"runTopStepImportFromPickedFile", "topstep", "Validating TopStep format…",
     "This file doesn't look like a TopStep export. Export from your TopStepX dashboard → Orders tab → Export (recommended) or → Trades tab → Export. Use Import CSV for generic imports.",
     "TopStep Import", {{"TopStep Orders", false, false}, {"TopStep Prop", false, false}}},
    {"runMt5ImportFromPickedFile", "mt5", "Validating MT5 Trade History format…",
     "This file doesn't look like an MT5/MT4 Trade History Report. Export from MetaTrader → History tab → Save As Report (HTML).",
     "MT5 Import", {{"MT5 Report", true, false}}},
    {"runMt4ImportFromPickedFile", "mt4", "Validating MT4 Statement format…",
     "This file doesn't look like an MT4 Statement. Export from MetaTrader 4 → History tab → right-click → Save As Detailed Report (HTML).",
     "MT4 Import", {{"MT4 Statement", true, false}}},
};

// Walks both tables side by side. Texts are compared to the byte, including arrows, curly quotes
// and the one-character ellipsis, so a visually similar replacement such as three dots fails.
TEST(BrokerImportMembersTest, EveryMemberTextByteForByte) {
  const auto& members = brokerImportMembers();
  // Stops the test if the sizes differ, because the loop indexes kExpected with positions of the
  // other table and could otherwise run past its end.
  ASSERT_EQ(members.size(), kExpected.size());
  for (size_t i = 0; i < members.size(); ++i) {
    const BrokerImportMember& m = members[i];
    const Expected& e = kExpected[i];
    // Adds the handler name to every failure inside the loop, since an index alone would not tell
    // which of the 32 entries is wrong.
    SCOPED_TRACE(e.handler);
    EXPECT_EQ(m.handlerName, e.handler);
    EXPECT_EQ(m.key, e.key);
    EXPECT_EQ(m.validatingText, e.validating);
    EXPECT_EQ(m.helpText, e.help);
    EXPECT_EQ(m.resultTitle, e.title);
    // Fatal for the same reason as the size check above: the inner loop indexes m.importers up to
    // the expected count.
    ASSERT_EQ(m.importers.size(), e.importers.size());
    for (size_t j = 0; j < e.importers.size(); ++j) {
      EXPECT_EQ(m.importers[j].sourceLabel, e.importers[j].sourceLabel) << j;
      EXPECT_EQ(m.importers[j].takesZone, e.importers[j].zone) << j;
      EXPECT_EQ(m.importers[j].takesPlan, e.importers[j].plan) << j;
    }
    // Compares addresses, not contents. The lookup must return the table's own entry, which means
    // brokerImportMembers gives out one lasting table by reference. It also catches a repeated
    // key, because a lookup can return only one of two entries that share it. The same holds for
    // handler names on the next line.
    EXPECT_EQ(brokerImportMemberForKey(e.key), &m);
    EXPECT_EQ(brokerImportMemberNamed(e.handler), &m);
  }
  // "topstepx" is a second name for the "topstep" entry and has no entry of its own. Two null
  // results would also compare equal, but the loop has already shown that "topstep" is found. Keys
  // must match in full: "ib_flex" is not "ibkr_flex", and an unknown or empty key gives null,
  // which callers have to handle.
  EXPECT_EQ(brokerImportMemberForKey("topstepx"), brokerImportMemberForKey("topstep"));
  EXPECT_EQ(brokerImportMemberForKey("ib_flex"), nullptr);
  EXPECT_EQ(brokerImportMemberForKey(""), nullptr);

  // This entry has a second help text for a file that is recognised as the broker's but is the
  // wrong kind of export. The pointer needs no null check because the loop above has looked up the
  // same key.
  const auto* td = brokerImportMemberForKey("td_direct");
  EXPECT_EQ(td->summaryHelpText,
            "This is the TD Direct summary export (\"As of Date\" header) which doesn't carry per-order detail. "
            "Re-export from the Advanced Dashboard → Historical Orders → Custom Date Range → Order Detail = YES → "
            "Export List as CSV.");
  // Both importers of this entry carry the same source label, so the label can't tell them apart.
  // Only the importing text shows that index 0 is the CSV reader and index 1 the HTML reader;
  // swapping them would pass the loop above and fail here.
  const auto* ct = brokerImportMemberForKey("ctrader");
  EXPECT_EQ(ct->importers[0].importingText, "Importing cTrader Statement CSV…");
  EXPECT_EQ(ct->importers[1].importingText, "Importing cTrader Statement HTML…");
}

// Checks the fields that steer the import instead of being shown as help. Entries whose importers
// take a zone have an options source other than none, and those with O::none have no such
// importer. The 15 brokers absent from this list are covered only by the flag check at the end.
TEST(BrokerImportMembersTest, DeparturesReadingAndOptions) {
  // A local copy of the fields that decide how a file is read and which options it gets.
  struct Case {
    const char* key;
    BrokerFileReading reading;
    BrokerOptionsSource options;
    // Filled exactly when options is wallClock, and then it equals the member's own key. For the
    // other sources it is empty.
    const char* wallClockKey;
    // The words before the count in the result, with the trailing space included. Only mt5, which
    // counts positions, and topstep, which counts rows, differ from "Total trades: ".
    const char* totalPrefix;
  };
  using R = BrokerFileReading;
  using O = BrokerOptionsSource;
  const Case cases[] = {
      {"sterling_trader", R::decodedBytes, O::none, "", "Total trades: "},
      {"cqg", R::bytes, O::wallClock, "cqg", "Total trades: "},
      {"atas", R::bytes, O::none, "", "Total trades: "},
      {"tradovate", R::text, O::tradovate, "", "Total trades: "},
      {"ninjatrader", R::text, O::ninjaTrader, "", "Total trades: "},
      {"oanda", R::text, O::oanda, "", "Total trades: "},
      {"lightspeed", R::text, O::lightspeed, "", "Total trades: "},
      {"tradingview", R::text, O::tradingView, "", "Total trades: "},
      {"webull", R::text, O::webull, "", "Total trades: "},
      {"ftmo", R::text, O::wallClock, "ftmo", "Total trades: "},
      {"match_trader", R::text, O::wallClock, "match_trader", "Total trades: "},
      {"mt5", R::text, O::wallClock, "mt5", "Total positions: "},
      {"mt4", R::text, O::wallClock, "mt4", "Total trades: "},
      {"thinkorswim", R::text, O::wallClock, "thinkorswim", "Total trades: "},
      {"topstep", R::text, O::none, "", "Total rows: "},
      {"ctrader", R::text, O::none, "", "Total trades: "},
      {"ibkr_flex", R::text, O::none, "", "Total trades: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const BrokerImportMember* m = brokerImportMemberForKey(c.key);
    // Fatal, because the following lines read through the pointer and a mistyped key would crash
    // the whole test program.
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->reading, c.reading);
    EXPECT_EQ(m->options, c.options);
    EXPECT_EQ(m->wallClockKey, c.wallClockKey);
    EXPECT_EQ(m->totalPrefix, c.totalPrefix);
  }
  // Collects every flag that is set on any member as "flag:key" and compares the whole set. A flag
  // missing from its member fails, and so does one set by mistake on another, which a check of the
  // three expected members alone would miss. For example, a copied entry that kept checksAccount
  // would add a second "account:" item.
  std::set<std::string> flagged;
  for (const auto& m : brokerImportMembers()) {
    if (m.unsetZoneMeansNone) flagged.insert("zone:" + m.key);
    if (m.readsBeforeProgress) flagged.insert("early:" + m.key);
    if (m.checksAccount) flagged.insert("account:" + m.key);
  }
  EXPECT_EQ(flagged, (std::set<std::string>{"zone:webull", "early:tradingview", "account:ibkr_flex"}));
}

// Asks the factory for all 37 importers the table names, so a kind that was added to the table
// without a matching branch in the factory is found here and not when a user picks a file.
TEST(BrokerImportMembersTest, FactoryMakesAnImporterOfEveryMember) {
  const auto root = std::filesystem::temp_directory_path() / "vp_members_factory";
  std::filesystem::create_directories(root);
  {
    // The database lives in an inner block so that it is closed and destroyed before its directory
    // is deleted; open files could make the removal fail on some systems. The lambda hands it the
    // directory to use.
    db::AppDatabase db([root] { return root; });
    auto factory = statementImporterFactory();
    for (const auto& m : brokerImportMembers())
      for (const auto& choice : m.importers) {
        auto importer = factory->make(choice.kind, db);
        ASSERT_NE(importer, nullptr) << m.key;
        // No importer may claim an empty file. Where an entry has several importers, one that
        // accepted everything could take files meant for another.
        EXPECT_FALSE(importer->validate("")) << m.key;
      }
    db.close();
  }
  std::filesystem::remove_all(root);
}

// A count is shown only when the total is positive: 3 of 12 gives "Importing 3/12…". With a total
// of 0 or -1 there is nothing meaningful to divide by, so the step's own text is shown unchanged.
TEST(BrokerImportMembersTest, TextsOfProgressAndFallback) {
  EXPECT_EQ(brokerImportProgressText(3, 12, "Pairing…"), "Importing 3/12…");
  EXPECT_EQ(brokerImportProgressText(0, 0, "Parsing CSV…"), "Parsing CSV…");
  EXPECT_EQ(brokerImportProgressText(1, -1, "x"), "x");
  // Without a broker name the sentence says "this broker"; with one, the name takes its place. The
  // curly apostrophes and the dash are written as escapes here, so they can't be mistaken for
  // their plain forms.
  EXPECT_EQ(brokerFileImportFallbackText(std::nullopt),
            "We haven\u2019t written step-by-step instructions for this broker yet \u2014 coming soon. For now, "
            "click \"Choose File\" on the left and select the broker\u2019s exported trade-history file.");
  // rfind with position 0 can match only at the very start, so a result of 0 means the text begins
  // with this sentence. Any other text gives npos.
  EXPECT_EQ(brokerFileImportFallbackText(std::string("Acme")).rfind(
                "We haven\u2019t written step-by-step instructions for Acme yet \u2014", 0),
            0u);
}

// Spaces around the id are ignored, then the prefix decides: DU means demo and U means live. Case
// counts, so "u123" is unknown, and D without the U is not enough. A missing, empty or blank id is
// unknown too and not an error.
TEST(IbAccountTypeTest, PrefixesDecide) {
  const std::pair<std::optional<std::string>, const char*> cases[] = {
      {std::nullopt, "unknown"}, {"", "unknown"},      {"   ", "unknown"}, {"DU123", "demo"},
      {" DU9 ", "demo"},         {"U123", "live"},     {"u123", "unknown"}, {"F123", "unknown"},
      {"D123", "unknown"},
  };
  // A missing id is printed as "none", because reading an empty optional for the failure message
  // would be undefined behaviour.
  for (const auto& [id, type] : cases) EXPECT_EQ(ibAccountTypeFor(id), type) << (id ? *id : "none");
}

}  // namespace
}  // namespace vp
