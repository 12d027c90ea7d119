#include "services/import/handlers/broker_import_members.h"

#include <utility>

namespace vp {

namespace {

using K = BrokerImporterKind;
using O = BrokerOptionsSource;

BrokerImporterChoice plain(K kind, std::string label) { return {kind, std::move(label)}; }
BrokerImporterChoice zoned(K kind, std::string label) { return {kind, std::move(label), true}; }

BrokerImportMember simple(std::string handler, std::string key, std::string validating, BrokerImporterChoice importer,
                          std::string help, std::string title) {
  BrokerImportMember m;
  m.handlerName = std::move(handler);
  m.key = std::move(key);
  m.validatingText = std::move(validating);
  m.importers = {std::move(importer)};
  m.helpText = std::move(help);
  m.resultTitle = std::move(title);
  return m;
}

BrokerImportMember withOptions(BrokerImportMember m, O options, std::string wallClockKey = {}) {
  m.options = options;
  m.wallClockKey = std::move(wallClockKey);
  return m;
}

std::vector<BrokerImportMember> makeMembers() {
  std::vector<BrokerImportMember> all;
  all.push_back(simple("runSilexxImportFromPickedFile", "silexx", "Validating Silexx CSV…",
                       plain(K::silexx, "Silexx"), "This file doesn't look like a Silexx OEMS export. Open Silexx → export your trades as a CSV and try again.", "Silexx Import"));
  all.push_back(simple("runSierraChartImportFromPickedFile", "sierra_chart", "Validating Sierra Chart export…",
                       plain(K::sierraChart, "Sierra Chart Fills"), "This file doesn't look like a Sierra Chart Trade Activity log. Use Trade → Trade Activity → Fills → File → Save Log As (.txt).", "Sierra Chart Import"));
  {
    auto m = simple("runSterlingTraderImportFromPickedFile", "sterling_trader", "Validating Sterling export…",
                    plain(K::sterlingTrader, "Sterling Trader Pro"), "This file doesn't look like a Sterling Trader Pro export. Configure the columns in this order: Date, Time, Symbol, Shares (Qty), Exe Price, Side; save the log as .txt and try again.", "Sterling Trader Import");
    m.reading = BrokerFileReading::decodedBytes;
    all.push_back(std::move(m));
  }
  all.push_back(withOptions(simple("runOandaImportFromPickedFile", "oanda", "Validating OANDA CSV…",
                                   zoned(K::oanda, "OANDA Transactions"), "This file doesn't look like an OANDA transaction history CSV. Export from Menu → Transaction History → Export to CSV.", "OANDA Import"),
                            O::oanda));
  all.push_back(simple("runTc2000ImportFromPickedFile", "tc2000", "Validating TC2000 CSV…",
                       plain(K::tc2000, "TC2000 Trade History"), "This file doesn't look like a TC2000 trade history CSV. Export from Trading → Export Trade History → file type \"Comma delimited\".", "TC2000 Import"));
  all.push_back(simple("runTastytradeImportFromPickedFile", "tastytrade", "Validating Tastytrade CSV…",
                       plain(K::tastytrade, "Tastytrade Transactions"), "This file doesn't look like a Tastytrade transaction CSV. Open the desktop app → History → Transactions and use the CSV download button on the right.", "Tastytrade Import"));
  all.push_back(withOptions(simple("runThinkorSwimImportFromPickedFile", "thinkorswim", "Validating ThinkorSwim CSV…",
                                   zoned(K::thinkorswim, "ThinkorSwim Account Statement"), "This file doesn't look like a ThinkorSwim Account Statement. Export from Monitor → Account Statement → Actions → Export to File and make sure the \"Cash Balance\" section is included.", "ThinkorSwim Import"),
                            O::wallClock, "thinkorswim"));
  {
    auto m = simple("runTdDirectImportFromPickedFile", "td_direct", "Validating TD Direct CSV…",
                    plain(K::tdDirect, "TD Direct Orders"), "This file doesn't look like a TD Direct Investments CSV. Export from the Advanced Dashboard → Historical Orders → Custom Date Range → Order Detail = YES → Export List as CSV.", "TD Direct Import");
    m.summaryHelpText = "This is the TD Direct summary export (\"As of Date\" header) which doesn't carry per-order detail. Re-export from the Advanced Dashboard → Historical Orders → Custom Date Range → Order Detail = YES → Export List as CSV.";
    all.push_back(std::move(m));
  }
  all.push_back(simple("runTradeZeroImportFromPickedFile", "tradezero", "Validating TradeZero CSV…",
                       plain(K::tradeZero, "TradeZero Trades"), "This file doesn't look like a TradeZero Trades CSV. Export from the TradeZero web platform → Portfolio → Trades → date range → Excel icon.", "TradeZero Import"));
  all.push_back(simple("runRithmicImportFromPickedFile", "rithmic", "Validating Rithmic CSV…",
                       plain(K::rithmic, "Rithmic Completed Orders"), "This file doesn't look like a Rithmic R Trader Order History CSV. Export from R Trader: Order History → date range → Save as CSV. The file should have both a \"Working Orders\" and \"Completed Orders\" section.", "Rithmic Import"));
  all.push_back(withOptions(simple("runLightspeedImportFromPickedFile", "lightspeed", "Validating Lightspeed CSV…",
                                   zoned(K::lightspeed, "Lightspeed Blotter"), "This file doesn't look like a Lightspeed Blotter CSV. Export from Lightspeed → Reports → Account List → click your account number → Blotter → date range → CSV button.", "Lightspeed Import"),
                            O::lightspeed));
  all.push_back(simple("runMoomooImportFromPickedFile", "moomoo", "Validating Moomoo CSV…",
                       plain(K::moomoo, "Moomoo Filled History"), "This file doesn't look like a Moomoo Filled History CSV. Export from Moomoo desktop: Accounts → Securities → History → set date range → Export (above the orders table) → Export to CSV.", "Moomoo Import"));
  all.push_back(simple("runQuestradeImportFromPickedFile", "questrade", "Validating Questrade CSV…",
                       plain(K::questrade, "Questrade Orders"), "This file doesn't look like a Questrade IQ Edge Orders CSV. Export from IQ Edge → Tools → Account → right-click Orders → Edit Columns (select all) → Range → Export.", "Questrade Import"));
  all.push_back(simple("runEtradePowerImportFromPickedFile", "etrade_power", "Validating E*TRADE Power CSV…",
                       plain(K::etradePower, "E*TRADE Power Orders"), "This file doesn't look like a Power E*TRADE Orders CSV. Export from Power E*TRADE → Account → Orders → download icon. The first row should be the \"Account ... Orders\" banner.", "E*TRADE Power Import"));
  {
    auto m = withOptions(simple("runTradingViewImportFromPickedFile", "tradingview", "Validating TradingView CSV…",
                                zoned(K::tradingView, "TradingView Orders"), "This file doesn't look like a TradingView Order History CSV. Open Paper/Live Trading → Order History → three-dots menu → check ALL boxes including Side/Type/Quantity/Fill price/Status/Commission/Closing time/Order ID, then Export → Order History.", "TradingView Import"),
                         O::tradingView);
    m.readsBeforeProgress = true;
    all.push_back(std::move(m));
  }
  {
    auto m = withOptions(simple("runWebullImportFromPickedFile", "webull", "Validating Webull CSV…",
                                zoned(K::webull, "Webull Orders"), "This file doesn't look like a Webull Order History CSV. Export from the Webull mobile app: Account → HISTORY → Filter (Order Status = Fully Filled) → download arrow → email.", "Webull Import"),
                         O::webull);
    m.unsetZoneMeansNone = true;
    all.push_back(std::move(m));
  }
  all.push_back(simple("runCapitalComImportFromPickedFile", "capital_com", "Validating Capital.com CSV…",
                       plain(K::capitalCom, "Capital.com Trades"), "This file doesn't look like a Capital.com Trades CSV. Export from Reports → Trades with \"all statuses\" selected, then re-import the email attachment.", "Capital.com Import"));
  all.push_back(simple("runQuantowerImportFromPickedFile", "quantower", "Validating Quantower CSV…",
                       plain(K::quantower, "Quantower Trades"), "This file doesn't look like a Quantower Trades CSV. Export from Quantower menu → TRADES → right-click Trade tab → Export data → check ALL columns + comma separated.", "Quantower Import"));
  all.push_back(simple("runMotiveWaveImportFromPickedFile", "motivewave", "Validating MotiveWave CSV…",
                       plain(K::motiveWave, "MotiveWave Trades"), "This file doesn't look like a MotiveWave Trades CSV. Export from the Account tab → Trades sub-tab → top-right Export → save as CSV. Rows must use the BOT/SLD action notation.", "MotiveWave Import"));
  all.push_back(simple("runTickblazeImportFromPickedFile", "tickblaze", "Validating Tickblaze CSV…",
                       plain(K::tickblaze, "Tickblaze Fills"), "This file doesn't look like a Tickblaze Filled Orders CSV. Make sure you exported from Orders → Filled Orders with the default column layout (Symbol, Action Type, Qty. Filled, Price, Update Date/Time (E), Commission).", "Tickblaze Import"));
  all.push_back(simple("runTefsEvolutionImportFromPickedFile", "tefs_evolution", "Validating TEFS CSV…",
                       plain(K::tefsEvolution, "TEFS Evolution"), "This file doesn't look like a TEFS Evolution Orders History CSV. Make sure you exported from Terminal → Orders History with the default semicolon-delimited settings.", "TEFS Import"));
  {
    auto m = simple("runIbkrFlexImportFromPickedFile", "ibkr_flex", "Validating IBKR Flex export…",
                    plain(K::ibkrFlex, "IBKR Flex Query"), "This file doesn't look like an IBKR Flex Trade Confirmation export. In Client Portal → Performance & Statements → Flex Queries, create a Trade Confirmation query (Sections → Trade Confirmation → Executions: Select All), set Format = XML, Date/Time format \"yyyyMMdd\" / \"HHmmss TimeZone\" with separator \";\", and download as XML.", "IBKR Flex Import");
    m.checksAccount = true;
    all.push_back(std::move(m));
  }
  all.push_back(withOptions(simple("runFtmoImportFromPickedFile", "ftmo", "Validating FTMO CSV…",
                                   zoned(K::ftmo, "FTMO Journal"), "This file doesn't look like an FTMO Trading Journal CSV. Export from FTMO Client Area → Accounts → MetriX → Trading Journal → blue Export button (CSV).", "FTMO Import"),
                            O::wallClock, "ftmo"));
  all.push_back(withOptions(simple("runMatchTraderImportFromPickedFile", "match_trader",
                                   "Validating Match-Trader HTML…", zoned(K::matchTrader, "Match-Trader Closed"),
                                   "This file doesn't look like a Match-Trader closed-positions HTML. In Match-Trader: bottom panel → Closed positions tab → pick date range → Download → HTML.", "Match-Trader Import"),
                            O::wallClock, "match_trader"));
  {
    auto m = withOptions(simple("runCqgImportFromPickedFile", "cqg", "Validating CQG XLSX…",
                                zoned(K::cqg, "CQG Orders"), "This file doesn't look like a CQG Desktop Orders report. In CQG Desktop: Orders Filled tab → three-dots → \"Download orders in view\" → save as .xlsx.", "CQG Import"),
                         O::wallClock, "cqg");
    m.reading = BrokerFileReading::bytes;
    all.push_back(std::move(m));
  }
  {
    auto m = simple("runAtasImportFromPickedFile", "atas", "Validating ATAS XLSX…",
                    plain(K::atas, "ATAS Executions"), "This file doesn't look like an ATAS Statistics XLSX. Make sure you exported with English-language headers, and that the workbook has an \"Executions\" sheet.", "ATAS Import");
    m.reading = BrokerFileReading::bytes;
    all.push_back(std::move(m));
  }
  {
    auto m = withOptions(simple("runTradovateImportFromPickedFile", "tradovate", "Validating Tradovate CSV…",
                                {K::tradovatePositionHistory, "Tradovate Position History", true, true},
                                "This file doesn't look like a Tradovate CSV. Export from web platform → Position History → Download Report, or use the desktop Orders tab.", "Tradovate Import"),
                         O::tradovate);
    m.importers.push_back(zoned(K::tradovateOrders, "Tradovate Orders"));
    all.push_back(std::move(m));
  }
  {
    auto m = withOptions(simple("runNinjaTraderImportFromPickedFile", "ninjatrader", "Validating NinjaTrader CSV…",
                                plain(K::ninjaTraderOrders, "NinjaTrader Orders"), "This file doesn't look like a NinjaTrader CSV. Export from:\n• Web: Orders → Download Report (recommended), or\n• Web: Positions → Position History → Download Report, or\n• Desktop V8: Control Center → Trade Performance → Trades → Generate → Right-click Export.",
                                "NinjaTrader Import"),
                         O::ninjaTrader);
    m.importers.push_back({K::ninjaTraderPositionHistory, "NinjaTrader Position History", true, true});
    m.importers.push_back(zoned(K::ninjaTraderGrid, "NinjaTrader Grid"));
    all.push_back(std::move(m));
  }
  {
    auto m = simple("runCtraderImportFromPickedFile", "ctrader", "", plain(K::ctraderCsv, "cTrader Statement"),
                    "This file doesn't look like a cTrader Statement. In cTrader Web: History → click Save as HTML, then click Save in the new tab — the file downloads as a CSV. Pick that file here.", "cTrader Import");
    m.validatingText.reset();
    m.importers.front().importingText = "Importing cTrader Statement CSV…";
    auto html = plain(K::ctraderHtml, "cTrader Statement");
    html.importingText = "Importing cTrader Statement HTML…";
    m.importers.push_back(std::move(html));
    all.push_back(std::move(m));
  }
  {
    auto m = simple("runTopStepImportFromPickedFile", "topstep", "Validating TopStep format…",
                    plain(K::topStepOrders, "TopStep Orders"), "This file doesn't look like a TopStep export. Export from your TopStepX dashboard → Orders tab → Export (recommended) or → Trades tab → Export. Use Import CSV for generic imports.", "TopStep Import");
    m.otherKeys = {"topstepx"};
    m.importers.push_back(plain(K::topStepTrades, "TopStep Prop"));
    m.totalPrefix = "Total rows: ";
    all.push_back(std::move(m));
  }
  {
    auto m = withOptions(simple("runMt5ImportFromPickedFile", "mt5", "Validating MT5 Trade History format…",
                                zoned(K::mt5, "MT5 Report"), "This file doesn't look like an MT5/MT4 Trade History Report. Export from MetaTrader → History tab → Save As Report (HTML).", "MT5 Import"),
                         O::wallClock, "mt5");
    m.totalPrefix = "Total positions: ";
    all.push_back(std::move(m));
  }
  all.push_back(withOptions(simple("runMt4ImportFromPickedFile", "mt4", "Validating MT4 Statement format…",
                                   zoned(K::mt4, "MT4 Statement"), "This file doesn't look like an MT4 Statement. Export from MetaTrader 4 → History tab → right-click → Save As Detailed Report (HTML).", "MT4 Import"),
                            O::wallClock, "mt4"));
  return all;
}

}  // namespace

const std::vector<BrokerImportMember>& brokerImportMembers() {
  static const std::vector<BrokerImportMember> members = makeMembers();
  return members;
}

const BrokerImportMember* brokerImportMemberForKey(std::string_view key) {
  for (const auto& m : brokerImportMembers()) {
    if (m.key == key) return &m;
    for (const auto& other : m.otherKeys)
      if (other == key) return &m;
  }
  return nullptr;
}

const BrokerImportMember* brokerImportMemberNamed(std::string_view handlerName) {
  for (const auto& m : brokerImportMembers())
    if (m.handlerName == handlerName) return &m;
  return nullptr;
}

std::string brokerFileImportFallbackText(const std::optional<std::string>& brokerName) {
  return "We haven’t written step-by-step instructions for " + (brokerName && !brokerName->empty() ? *brokerName : std::string("this broker")) +
         " yet — coming soon. For now, click \"Choose File\" on the left and select the broker’s exported "
         "trade-history file.";
}

std::string brokerImportProgressText(int done, int total, const std::string& label) {
  if (total > 0) return "Importing " + std::to_string(done) + "/" + std::to_string(total) + "…";
  return label;
}

}  // namespace vp
