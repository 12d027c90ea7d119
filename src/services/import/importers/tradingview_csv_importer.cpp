/*
 * Turns an order history into paired trades with ticker, asset class, multiplier and P&L.
 * extractExecutions reads the filled rows and works out three things per symbol: a key for
 * pairing, a ticker for display and a class. run then pairs the fills by key and gives
 * StatementImportRunner callbacks that build each trade by its index. Those callbacks share the
 * local variables read and trips, which the read callback fills, so it has to run before the
 * others.
 */
#include "services/import/importers/tradingview_csv_importer.h"

#include <algorithm>
#include <array>
#include <regex>

#include "domain/broker/contract_specs.h"
#include "domain/utils/import_format.h"
#include "domain/utils/unicode.h"
#include "services/import/fingerprint/fingerprint_service.h"
#include "services/import/importers/ibkr_flex_csv_importer.h"
#include "services/import/pairing/execution_pairer.h"
#include "services/import/reading/csv_rows.h"
#include "services/import/statement/statement_csv.h"
#include "services/import/statement/stock_statement_import.h"
#include "services/import/statement/zoned_round_trips.h"

namespace vp {

namespace {

using Names = std::vector<std::string_view>;
// Each list holds the accepted spellings of one column in order of preference, since firstOf stops
// at the first one found. With both "Closing Time" and "Update Time" in the header, the closing
// time is used.
const Names kTradingviewCsvSymbol = {"Symbol"};
const Names kTradingviewCsvSide = {"Side"};
const Names kTradingviewCsvQuantity = {"Quantity", "Qty"};
const Names kFillPrice = {"Fill Price", "Fill price", "Avg Fill Price", "Avg fill price"};
const Names kStatus = {"Status"};
const Names kTradingviewCsvCommission = {"Commission", "Commission fee", "Fee"};
const Names kTradingviewCsvTime = {"Closing Time", "Closing time", "Update Time", "Update time", "Close time"};
const Names kOrderId = {"Order ID"};

// The order of the names decides, not the order of the columns in the file; -1 means that no
// spelling is present.
int firstOf(const StatementHeader& h, const Names& names) {
  for (std::string_view n : names)
    if (int i = h.indexOf(n); i >= 0) return i;
  return -1;
}

// The "!" of a continuous contract and the exchange prefix gone.
std::string withoutPrefix(std::string_view symbol) {
  // The prefix is cut at the first colon and then a single closing "!" is dropped, so
  // "CME_MINI:ES1!" becomes "ES1". The digit is left for cleanSymbol.
  std::string s = trimUtf8(symbol);
  if (const size_t colon = s.find(':'); colon != std::string::npos) s = s.substr(colon + 1);
  if (!s.empty() && s.back() == '!') s.pop_back();
  return s;
}

const std::regex& optionPattern() {
  // One to six capitals, six digits, C or P, then a strike that may have a decimal point. Group 1
  // is the underlying, which cleanSymbol returns: "AAPL240119C190" gives "AAPL". The expression is
  // static, so it is compiled once.
  static const std::regex re("^([A-Z]{1,6})\\d{6}[CP][\\d.]+$");
  return re;
}

// The position key of a symbol: an option contract keeps its own symbol, so that two
// strikes on one underlying never pair with each other or with the stock.
std::string contractKey(std::string_view raw) {
  // "AAPL240119C190" and "AAPL240119C200" stay two keys here, although cleanSymbol gives "AAPL"
  // for both.
  std::string s = withoutPrefix(raw);
  if (std::regex_match(s, optionPattern())) return s;
  return TradingViewCsvImporter::cleanSymbol(raw);
}

bool isPrefixedCryptoFuture(const std::string& rest) {
  // A dated contract ends in a month letter and four digits, as in "BTCUSDH2025". Together with
  // the two perpetual endings this separates futures from spot: "BTCUSDT.P" is a future, "BTCUSDT"
  // is not.
  static const std::regex dated("^[A-Z]+[FGHJKMNQUVXZ]\\d{4}$");
  auto endsWith = [&](std::string_view tail) {
    return rest.size() >= tail.size() && rest.compare(rest.size() - tail.size(), tail.size(), tail) == 0;
  };
  return endsWith(".P") || endsWith(".PERP") || std::regex_match(rest, dated);
}

bool contains(const std::vector<std::string_view>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

std::string TradingViewCsvImporter::cleanSymbol(std::string_view symbol) {
  std::string s = withoutPrefix(symbol);
  static const std::regex frontMonth("^([A-Z]{1,5})1$");
  std::smatch m;
  // str() makes a copy before s is overwritten. The match still points into the old text
  // afterwards, so m must not be read again until the next regex_match refills it.
  if (std::regex_match(s, m, frontMonth)) s = m[1].str();
  // Options are settled before the futures expiry rule, so that rule never sees a symbol of this
  // shape.
  if (std::regex_match(s, m, optionPattern())) return m[1].str();
  return stripFuturesExpiry(s);
}

std::optional<std::string> TradingViewCsvImporter::detectAssetClass(std::string_view rawSymbol) {
  const std::string s = trimUtf8(rawSymbol);
  const size_t colon = s.find(':');
  // With no colon, or nothing in front of it, only the shape of the symbol is left to go by.
  if (colon == std::string::npos || colon == 0) return detectAssetClassFlat(toUpperUtf8(s));
  const std::string prefix = toUpperUtf8(s.substr(0, colon));
  const std::string rest = toUpperUtf8(s.substr(colon + 1));
  static const std::vector<std::string_view> crypto = {"COINBASE", "BINANCE", "KRAKEN", "BITSTAMP", "BITFINEX",
                                                       "BYBIT",    "OKX",     "KUCOIN", "MEXC",     "GATEIO",
                                                       "BINGX",    "HTX",     "HUOBI",  "INDEX"};
  static const std::vector<std::string_view> stocks = {"AMEX", "NASDAQ", "NYSE", "BATS", "ARCA", "OTC"};
  static const std::vector<std::string_view> futures = {"CME",   "CME_MINI",   "CBOT",  "CBOT_MINI",
                                                        "NYMEX", "NYMEX_MINI", "COMEX", "COMEX_MINI",
                                                        "EUREX", "ICE",        "ICEUS"};
  static const std::vector<std::string_view> forex = {"FX", "FX_IDC", "OANDA", "FOREXCOM", "FXCM", "SAXO"};
  if (contains(crypto, prefix)) return isPrefixedCryptoFuture(rest) ? "Crypto Futures" : "Crypto Spot";
  if (contains(stocks, prefix)) return "Stocks";
  if (prefix == "OPRA") return "Options";
  if (contains(futures, prefix)) return "Futures";
  if (contains(forex, prefix)) return "Forex";
  // An exchange outside the lists gives no class, even where the shape alone would suggest one.
  // The trade is still imported, and run then looks for a multiplier by symbol alone.
  return std::nullopt;
}

// Expects upper case, as the patterns match capitals only. The tests run from the most specific
// shape to the loosest and their order matters, because a plain run of one to five letters counts
// as a stock at the end.
std::optional<std::string> TradingViewCsvImporter::detectAssetClassFlat(std::string_view upperSymbol) {
  const std::string s(upperSymbol);
  if (s.empty()) return std::nullopt;
  static const std::regex option("^[A-Z]{1,6}\\d{6}[CP]\\d+$");
  static const std::regex future("^[A-Z]{1,4}[FGHJKMNQUVXZ]\\d{1,2}$");
  static const std::regex stable("^[A-Z0-9]{2,10}(USDT|USDC|BUSD)$");
  static const std::regex sixLetters("^[A-Z]{6}$");
  static const std::regex stock("^[A-Z]{1,5}$");
  auto endsWith = [&](std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
  };
  if (std::regex_match(s, option)) return "Options";
  // Stands before the stock test, which would otherwise claim a symbol of five letters or fewer
  // that ends in PERP.
  if (endsWith("PERP") || endsWith(".P")) return "Crypto Futures";
  if (std::regex_match(s, future)) return "Futures";
  if (std::regex_match(s, stable)) return "Crypto Spot";
  static const std::vector<std::string_view> coins = {
      "BTC", "ETH", "SOL", "ADA", "DOGE", "XRP", "AVAX", "MATIC", "DOT",  "LINK", "LTC",  "BCH",  "UNI",  "ATOM", "FIL",
      "ICP", "NEAR", "ALGO", "XLM", "ETC", "TRX", "ARB", "OP", "APT", "SUI", "SHIB", "PEPE", "SAND", "MANA", "AAVE"};
  // "OPUSD" shows why this comes before the stock pattern: it has five letters, but "OP" is a
  // listed coin, so it is Crypto Spot. The size check keeps a bare "USD" from being split.
  if (s.size() > 3 && endsWith("USD") && contains(coins, std::string_view(s).substr(0, s.size() - 3)))
    return "Crypto Spot";
  static const std::vector<std::string_view> currencies = {"USD", "EUR", "GBP", "JPY", "AUD", "CAD", "CHF", "NZD",
                                                           "SEK", "NOK", "DKK", "SGD", "HKD", "MXN", "ZAR", "TRY",
                                                           "CNH", "CNY", "PLN", "HUF", "CZK", "THB"};
  // Both halves must be known currencies: "EURUSD" splits into EUR and USD and is Forex, while six
  // other letters fall through and end without a class.
  if (std::regex_match(s, sixLetters) && contains(currencies, std::string_view(s).substr(0, 3)) &&
      contains(currencies, std::string_view(s).substr(3)))
    return "Forex";
  if (std::regex_match(s, stock)) return "Stocks";
  return std::nullopt;
}

std::optional<int64_t> TradingViewCsvImporter::parseDateTimeIso(std::string_view text, std::string_view timezone) {
  const auto fields = parseDashDateTime(text, false, false);
  if (!fields) return std::nullopt;
  // The cell carries no offset, so the zone decides the instant: "2024-12-05 09:30:00" is 14:30
  // UTC in America/New_York and 09:30 UTC when no zone is given.
  return wallClockInNamedZone(*fields, timezone);
}

bool TradingViewCsvImporter::validate(std::string_view content) {
  if (content.empty()) return false;
  const CsvDialect dialect = chooseCsvDialect(content);
  CsvReader reader(content, dialect.delimiter, dialect.bodyStart);
  std::vector<std::string_view> cells;
  if (!reader.next(cells)) return false;
  CsvTable first;
  // The header cells go into a table of one row so that StatementHeader can look names up just as
  // it does in extractExecutions. No data row is taken from the reader.
  first.appendRow(cells);
  const StatementHeader h(first.row(0));
  // The commission group is not tested here, because a file without that column is still accepted
  // and its commissions count as zero.
  for (const Names* group : {&kTradingviewCsvSymbol, &kTradingviewCsvSide, &kTradingviewCsvQuantity, &kFillPrice, &kStatus, &kTradingviewCsvTime, &kOrderId})
    if (firstOf(h, *group) < 0) return false;
  return true;
}

TradingViewCsvImporter::Read TradingViewCsvImporter::extractExecutions(std::string_view content,
                                                                       std::string_view timezone) {
  Read out;
  const CsvTable rows = readCsvRows(content);
  if (rows.size() < 2) return out;
  const StatementHeader h(rows.row(0));
  const int symbol = firstOf(h, kTradingviewCsvSymbol), side = firstOf(h, kTradingviewCsvSide), qty = firstOf(h, kTradingviewCsvQuantity),
            price = firstOf(h, kFillPrice), status = firstOf(h, kStatus), commission = firstOf(h, kTradingviewCsvCommission),
            time = firstOf(h, kTradingviewCsvTime), orderId = firstOf(h, kOrderId);
  // Commission and order id are not among the columns that stop the read.
  for (int idx : {symbol, side, qty, price, status, time})
    if (idx < 0) return out;

  // Symbol rules are regular expressions: worked out once per distinct raw symbol.
  struct SymbolInfo {
    std::string key, ticker;
    std::optional<std::string> assetClass;
  };
  // The cache also holds symbols that turn out unusable, so their rows are turned away without
  // running the expressions again. References into an unordered_map survive later insertions,
  // which keeps info valid.
  std::unordered_map<std::string, SymbolInfo> symbols;
  out.executions.reserve(rows.size() - 1);
  for (size_t r = 1; r < rows.size(); ++r) {
    const CsvRowView row = rows.row(r);
    if (toLowerUtf8(cellAt(row, status)) != "filled") continue;
    const std::string raw = cellAt(row, symbol);
    auto [it, added] = symbols.try_emplace(raw);
    if (added) {
      it->second.ticker = cleanSymbol(raw);
      // A symbol with nothing left after cleaning, such as a bare "NASDAQ:", gets an empty key,
      // and its rows are skipped below.
      it->second.key = it->second.ticker.empty() ? std::string() : contractKey(raw);
      it->second.assetClass = detectAssetClass(raw);
    }
    const SymbolInfo& info = it->second;
    if (info.ticker.empty()) continue;
    const std::string s = toLowerUtf8(cellAt(row, side));
    if (s != "buy" && s != "sell") continue;
    const auto q = parseStatementNumber(cellAt(row, qty));
    if (!q || *q <= 0) continue;
    const auto p = parseStatementNumber(cellAt(row, price));
    if (!p) continue;
    const auto at = parseDateTimeIso(cellAt(row, time), timezone);
    if (!at) continue;

    Execution e;
    e.symbol = info.key;
    e.side = s == "buy" ? "Buy" : "Sell";
    e.quantity = *q;
    e.price = *p;
    e.time = *at;
    e.commission = commission < 0 ? 0.0 : parseStatementNumber(cellAt(row, commission)).value_or(0.0);
    const std::string id = cellAt(row, orderId);
    if (!id.empty()) {
      // The broker's order id is preferred because it does not depend on the row's place. Without
      // one the first data row becomes "tv:row2" and is marked positional.
      e.externalId = "tv:" + id;
    } else {
      e.externalId = "tv:row" + std::to_string(r + 1);
      e.positionalId = true;
    }
    // Several raw spellings can share a key, as "AAPL" and "NASDAQ:AAPL" do. try_emplace keeps the
    // first class found, and a row without a class leaves the place open for a later one.
    if (info.assetClass) out.assetClass.try_emplace(info.key, *info.assetClass);
    out.ticker.try_emplace(info.key, info.ticker);
    out.executions.push_back(std::move(e));
  }
  return out;
}

ImportResult TradingViewCsvImporter::run(std::string_view content, const StatementProgress& onProgress,
                                         const std::string& sheetId, const std::string& timezone,
                                         const std::string& userId) {
  // These two outlive the runner call at the end, and the callbacks hold references to them. An
  // index passed to a callback is a position in trips.
  Read read;
  std::vector<PairedTrade> trips;
  StatementImportConfig c;
  c.parseLabel = "Parsing TradingView orders\u2026";
  c.readLabel = "Grouping fills by position cycle\u2026";
  IbkrFlexCsvImporter::useUnifiedColumns(c);
  c.noUnitsMessage =
      "No closed trades found in the TradingView CSV. The file may contain only Cancelled/Placed orders, or all "
      "rows are on the same side. Make sure your Order History date range includes complete round-trip pairs.";
  c.sourceLabel = "TradingView Orders";
  c.debugTag = "tradingview";
  c.read = [&] {
    read = extractExecutions(content, timezone);
    trips = pairStatementExecutions(std::move(read.executions), &pairExecutionsByPosition);
    // The executions were moved into the pairing, so the member is set back to a plain empty list.
    // The ticker and class maps stay, as buildTrade still needs them.
    read.executions = {};
    return trips.size();
  };
  c.buildTrade = [&](size_t i, const StatementColumns& cols) {
    const PairedTrade& t = trips[i];
    // t.symbol is the pairing key, not the ticker; for an option it is the whole contract, so the
    // ticker has to be looked up.
    const auto tickerIt = read.ticker.find(t.symbol);
    const std::string ticker = tickerIt == read.ticker.end() ? t.symbol : tickerIt->second;
    const auto classIt = read.assetClass.find(t.symbol);
    const std::optional<std::string> assetClass =
        classIt == read.assetClass.end() ? std::nullopt : std::optional<std::string>(classIt->second);
    // A stock whose ticker spells a futures root (ZM, ES, NG) is no contract.
    std::optional<double> multiplier;
    if (!assetClass || *assetClass == "Futures" || *assetClass == "Options")
      multiplier = symbolMultiplier(t.symbol, assetClass ? std::optional<std::string_view>(*assetClass)
                                                         : std::nullopt);
    // Without a multiplier the P&L is plain price difference times quantity. With one of 50, a
    // long of 2 bought at 5000 and sold at 5010 makes 2 x 10 x 50 = 1000.
    const double gross = roundTripGross(t, multiplier.value_or(1.0));

    StatementTrade out;
    cols.put(out.data, "TICKER", ticker);
    cols.put(out.data, "ASSET_CLASS", assetClass);
    cols.put(out.data, "MULTIPLIER", stringifyNum(multiplier));
    putRoundTripCells(cols, out.data, t, t.commission);
    cols.put(out.data, "HOLDING_TIME", formatHoldingTime(t.entryTime, t.exitTime));
    cols.put(out.data, "PNL_GROSS", stringifyNum(roundToFourDecimals(gross)));
    // Rounding comes after the subtraction, so net is taken from the unrounded gross: 1000 less
    // 4.5 of commission gives 995.5.
    cols.put(out.data, "PNL_NET", stringifyNum(roundToFourDecimals(gross - t.commission)));
    // If no cell was written, the trade goes back without an id, fingerprint or fills.
    if (out.data.empty()) return out;
    out.externalId = roundTripExternalId("tv:", t);
    out.externalIdIsPositional = t.positionalIds;
    // The fingerprint takes the contract key and not the ticker, so two strikes traded at the same
    // times and prices remain different trades.
    out.fingerprint = FingerprintService::computeStrict(t.symbol, t.direction, t.entryTime, t.avgEntryPrice,
                                                        t.exitTime, t.avgExitPrice, std::nullopt, t.quantity);
    // The display line shows the ticker. The change is made on a copy because trips must keep the
    // key, which errorContext reports.
    PairedTrade shown = t;
    shown.symbol = ticker;
    out.displayLine = standardDisplayLine(shown);
    out.fills = t.fills;
    return out;
  };
  // The index makes this key unique within one run only.
  c.candidateKey = [](size_t i) { return "tv_" + std::to_string(i); };
  c.errorContext = [&](size_t i) { return Json{{"symbol", trips[i].symbol}, {"qty", trips[i].quantity}}; };
  return StatementImportRunner(_db).run(c, onProgress, sheetId, userId);
}

}  // namespace vp
