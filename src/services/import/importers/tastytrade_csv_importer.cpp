/*
 * Reads the trade rows of a Tastytrade CSV into executions and hands them to the shared stock fill
 * import. run owns three collectors (summed amounts, multipliers and expiration errors) that
 * extractExecutions fills through pointers and the callbacks given to the import read back, so
 * they hold data only once extraction has run. Extraction makes one pass over the rows, setting
 * expirations aside, then settles those against the positions the trades leave open. A row it
 * cannot read is skipped, but a Value that contradicts the contract size throws and ends the
 * import.
 */
#include "services/import/importers/tastytrade_csv_importer.h"

#include <algorithm>
#include <cmath>

#include "domain/models/bad_state_error.h"
#include "domain/utils/import_format.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"
#include "services/import/reading/csv_rows.h"
#include "domain/broker/contract_specs.h"
#include "services/import/statement/execution_amounts.h"
#include "services/import/statement/fill_statement_import.h"
#include "services/import/statement/statement_csv.h"
#include "services/import/statement/stock_statement_import.h"
#include "domain/utils/ascii.h"

namespace vp {

namespace {

// The headers a file needs to be recognised; Description, Multiplier, Value, Commissions, Fees and
// Sub Type are looked up later and may be missing.
const std::vector<std::string_view> kTastytradeCsvRequired = {"Date",     "Type",          "Action", "Symbol",
                                                 "Quantity", "Average Price", "Order #"};

// The digits and points after a final "@" and optional blanks ("... @ 2.35"); nullopt
// when the text does not end so.
std::optional<std::string_view> priceAfterAt(std::string_view s) {
  while (!s.empty() && isAsciiSpace(s.back())) s.remove_suffix(1);
  size_t start = s.size();
  while (start > 0 && (isDigit(s[start - 1]) || s[start - 1] == '.')) --start;
  if (start == s.size()) return std::nullopt;
  // In "Sold 2 @ 2.35" start rests on the "2" of "2.35"; at then steps back over the blank so that
  // the "@" is the character just before it.
  size_t at = start;
  while (at > 0 && isAsciiSpace(s[at - 1])) --at;
  if (at == 0 || s[at - 1] != '@') return std::nullopt;
  return s.substr(start);
}

// The contract multiplier a symbol implies when the file gives none: an OCC option
// (blanks padding the root) 100, a futures option ("./MESH4 EX2H4 240315C5100") its root's.
double impliedMultiplier(const std::string& symbol) {
  // "./MESH4 EX2H4 240315C5100" is cut to "./MESH4"; without a blank, find gives npos and the
  // whole symbol is passed.
  if (symbol.rfind("./", 0) == 0) return optionContractMultiplier(symbol.substr(0, symbol.find(' ')));
  std::string compact;
  for (char c : symbol)
    if (!isAsciiSpace(c)) compact += c;
  // A plain future is ruled out before the multiplier is compared, so a contract whose own size
  // happens to be 100 is not taken for an equity option.
  if (!isUsFuturesSymbol(compact) && symbolMultiplier(compact, std::nullopt) == 100.0) return 100.0;
  return 1.0;
}

// The case of the action does not matter; nullopt for other text makes the caller skip the row.
std::optional<std::string> tastytradeCsvSideOf(const std::string& action) {
  const std::string a = toUpperUtf8(action);
  // Futures legs say only BUY or SELL: the running position tells opening from closing.
  if (a == "BUY_TO_OPEN" || a == "BUY_TO_CLOSE" || a == "BUY") return "Buy";
  if (a == "SELL_TO_OPEN" || a == "SELL_TO_CLOSE" || a == "SELL") return "Sell";
  return std::nullopt;
}

}  // namespace

bool TastytradeCsvImporter::validate(std::string_view content) { return headerHasAll(content, kTastytradeCsvRequired); }

std::optional<int64_t> TastytradeCsvImporter::parseIsoDate(std::string_view text) {
  std::string s = trimCell(text);
  if (s.empty()) return std::nullopt;
  const size_t n = s.size();
  // An offset without a colon gets one before its last two digits: "-0500" becomes "-05:00". With
  // the colon already there, the fifth character from the end is a digit, so the text stays as it
  // is.
  if (n >= 5 && (s[n - 5] == '+' || s[n - 5] == '-') && isDigit(s[n - 4]) && isDigit(s[n - 3]) &&
      isDigit(s[n - 2]) && isDigit(s[n - 1]))
    s.insert(n - 2, ":");
  return parseIso8601Ms(s, localZone());
}

std::vector<Execution> TastytradeCsvImporter::extractExecutions(std::string_view content,
                                                               ExecutionAmounts* amounts,
                                                               std::map<std::string, double>* multipliers,
                                                               std::vector<ImportError>* errors) {
  std::vector<Execution> out;
  const CsvTable rows = readCsvRows(content);
  if (rows.size() < 2) return out;
  const StatementHeader header(rows.row(0));
  const int date = header.indexOf("Date"), type = header.indexOf("Type"), action = header.indexOf("Action"),
            sym = header.indexOf("Symbol"), desc = header.indexOf("Description"), qty = header.indexOf("Quantity"),
            avg = header.indexOf("Average Price"), mult = header.indexOf("Multiplier"),
            comm = header.indexOf("Commissions"), fees = header.indexOf("Fees"), order = header.indexOf("Order #"),
            value = header.indexOf("Value"), subType = header.indexOf("Sub Type");
  // A missing column here gives an empty list rather than an error. Order # is not among them,
  // because rows without one fall back to an id made from their position.
  for (int idx : {date, type, action, sym, qty, avg})
    if (idx < 0) return out;

  // What an expiration row must keep until the trades are read; row is the table index, one less
  // than the row number shown to the user.
  struct Expiration {
    size_t row;
    std::string symbol;
    double quantity;
    int64_t time;
  };
  std::vector<Expiration> expirations;
  for (size_t r = 1; r < rows.size(); ++r) {
    const CsvRowView row = rows.row(r);
    const std::string rowType = toLowerUtf8(cellAt(row, type));
    if (rowType == "receive deliver" && toLowerUtf8(cellAt(row, subType)) == "expiration") {
      const std::string symbol = cellAt(row, sym);
      const auto q = parseStatementNumber(cellAt(row, qty));
      const auto at = parseIsoDate(cellAt(row, date));
      // The sign of the quantity is dropped, since the side of the closing fill comes from the
      // open position.
      if (!symbol.empty() && q && std::fabs(*q) > 0 && at) expirations.push_back({r, symbol, std::fabs(*q), *at});
      continue;
    }
    if (rowType != "trade") continue;
    const auto side = tastytradeCsvSideOf(cellAt(row, action));
    if (!side) continue;
    std::string symbol = cellAt(row, sym);
    if (symbol.empty()) continue;
    const auto q = parseStatementNumber(cellAt(row, qty));
    // Written as a negated comparison so that NaN is refused too; the division by the quantity
    // further down relies on it being above zero.
    if (!q || !(*q > 0)) continue;

    std::optional<double> price;
    if (desc >= 0) {
      const std::string d = cellAt(row, desc);
      if (const auto text = priceAfterAt(d)) price = parseStatementNumber(*text);
    }
    std::optional<double> fileMultiplier;
    if (mult >= 0) {
      const auto m = parseNumberWithoutCommas(cellAt(row, mult));
      if (m && *m > 0) fileMultiplier = *m;
    }
    // Without the file's own column, an option's Average Price is per contract all the same.
    double multiplier = fileMultiplier ? *fileMultiplier : impliedMultiplier(symbol);
    // The row's Value is what the fill moved, price x quantity x multiplier: with the
    // price written in the description it proves the multiplier. Some exports write a
    // Multiplier of 1 on futures options whose Value is five or fifty times the premium.
    if (price && *price > 0 && value >= 0) {
      const std::string valueText = cellAt(row, value);
      const auto total = parseNumberWithoutCommas(valueText);
      // A Value that is empty, unreadable or 0 proves nothing, and the multiplier then stands as
      // chosen above.
      if (total && *total != 0) {
        const double moved = std::fabs(*total);
        // Cents of rounding in the file; a wrong multiplier is off by a whole factor.
        auto agrees = [&](double m) {
          // For 2 contracts at 2.35 and a Value of 470.00, a multiplier of 100 fits exactly and
          // the tolerance is 2.35, while a multiplier of 1 gives 4.70 and fails. Below a Value of
          // 3.00 the floor of 0.015 takes over.
          return std::fabs(moved - *price * *q * m) <= std::max(0.015, 0.005 * moved);
        };
        const double rootSize = impliedMultiplier(symbol);
        // The symbol's own size replaces the file's multiplier only when it alone fits; if both
        // fit, the file's stays.
        if (agrees(rootSize) && !agrees(multiplier)) {
          multiplier = rootSize;
        } else if (!agrees(multiplier)) {
          // This leaves the whole extraction, not just the row, so the caller gets no partial
          // list.
          throw BadStateError("Row " + std::to_string(r + 1) + " of the Tastytrade CSV: the Value " + valueText +
                              " of " + symbol + " matches neither its Multiplier " +
                              (mult >= 0 && !cellAt(row, mult).empty() ? cellAt(row, mult) : std::string("(none)")) +
                              " nor the contract size " + *stringifyNum(rootSize) +
                              " of its root for " + *stringifyNum(*q) + " at " + *stringifyNum(*price) +
                              ": nothing was imported.");
        }
      }
    }
    if (!price) {
      const auto average = parseNumberWithoutCommas(cellAt(row, avg));
      // With a multiplier of 100, an Average Price of -235.00 becomes 2.35. Signs are dropped
      // because the side already carries the direction.
      if (average) {
        // Average Price is per unit of the underlying (the row's total is in Value).
        price = std::abs(*average) / multiplier;
      } else if (const auto total = value >= 0 ? parseNumberWithoutCommas(cellAt(row, value)) : std::nullopt) {
        // Last resort, working back from the total: 470.00 for 2 contracts at a multiplier of 100
        // is 2.35.
        price = std::abs(*total) / (multiplier * *q);
      } else {
        continue;
      }
    }
    // A trade at 0 is left out; among the executions returned, a price of 0 comes from the
    // expirations below.
    if (!(*price > 0)) continue;
    const auto at = parseIsoDate(cellAt(row, date));
    if (!at) continue;

    if (multipliers) {
      // A multiplier of 1 need not be stored, because the lookup in run answers 1 for a symbol it
      // does not find.
      if (multiplier != 1.0) (*multipliers)[symbol] = multiplier;
    }
    Execution e;
    const std::string orderNo = cellAt(row, order);
    if (orderNo.empty()) {
      e.externalId = "tastytrade:row" + std::to_string(r + 1) + "|" + symbol;
      e.positionalId = true;
    } else {
      // Fills of one order in one symbol share this id on purpose, so their commissions, fees and
      // quantities add up under one key in amounts.
      e.externalId = "tastytrade:" + orderNo + "|" + symbol;
    }
    if (amounts)
      amounts->add(*e.externalId, parseNumberWithoutCommas(cellAt(row, comm)).value_or(0.0),
                   parseNumberWithoutCommas(cellAt(row, fees)).value_or(0.0), *q);
    // Moved from only now, after the multiplier map and the id have used it.
    e.symbol = std::move(symbol);
    e.side = *side;
    e.quantity = *q;
    e.price = *price;
    e.time = *at;
    out.push_back(std::move(e));
  }

  // An expired leg closes at 0, as the broker books it: the side and size are those of
  // the position open in the file at that time.
  std::stable_sort(expirations.begin(), expirations.end(),
                   [](const Expiration& a, const Expiration& b) { return a.time < b.time; });
  // Runs in time order, and each closing fill joins the list at once, so a later expiration of the
  // same symbol sees what is left. After buying 3, an expiration of 2 sells 2 and leaves 1 open
  // for the next.
  for (const Expiration& x : expirations) {
    double open = 0;
    for (const Execution& e : out)
      if (e.symbol == x.symbol && e.time <= x.time) open += e.side == "Buy" ? e.quantity : -e.quantity;
    // Sums of fractional quantities can leave a tiny remainder, so anything under 1e-9 counts as
    // flat.
    if (std::fabs(open) < 1e-9) {
      if (errors)
        errors->push_back(ImportError{
            0,
            "Row " + std::to_string(x.row + 1) + ": the expiration of " + x.symbol +
                " closes no position opened in this file; it was left out.",
            Json{{"symbol", x.symbol}, {"qty", x.quantity}}});
      continue;
    }
    Execution e;
    e.externalId = "tastytrade:row" + std::to_string(x.row + 1) + "|" + x.symbol;
    e.positionalId = true;
    e.symbol = x.symbol;
    e.side = open > 0 ? "Sell" : "Buy";
    // Capped at the open size so that an expiration cannot turn the position round: short 2 with
    // an expired quantity of 5 buys back 2.
    e.quantity = std::min(x.quantity, std::fabs(open));
    e.price = 0;
    e.time = x.time;
    out.push_back(std::move(e));
  }
  return out;
}

std::string TastytradeCsvImporter::displayLine(const PairedTrade& trade) { return standardDisplayLine(trade); }

ImportResult TastytradeCsvImporter::run(std::string_view content, const StatementProgress& onProgress,
                                        const std::string& sheetId, const std::string& userId) {
  // The callbacks below capture these locals by reference, so they must not be kept beyond this
  // call.
  ExecutionAmounts amounts;
  std::map<std::string, double> multipliers;
  std::vector<ImportError> expirationErrors;
  StockImporterConstants k;
  k.parseLabel = "Parsing Tastytrade transactions\u2026";
  k.ensureColumns = standardColumnsOf({"COMMISSIONS", "FEE"});
  k.externalIdPrefix = "tastytrade:";
  k.keyPrefix = "tastytrade_";
  k.sourceLabel = "Tastytrade Transactions";
  k.noTradesMessage =
      "No closed trades found in the Tastytrade CSV. Make sure the export covers a date range with both opening "
      "and closing legs of at least one position.";
  k.debugTag = "tastytrade";
  k.moneyCells = [&amounts](const PairedTrade& t, const StatementColumns& cols, Json& data) {
    putNonZeroShares(amounts, t, cols, data);
  };
  // Passed as a function rather than a list, because the errors are not there until extraction has
  // run.
  k.errorsBeforeTrades = [&expirationErrors] { return expirationErrors; };
  k.multiplierOf = [&multipliers](const PairedTrade& t) {
    const auto it = multipliers.find(t.symbol);
    return it == multipliers.end() ? 1.0 : it->second;
  };
  return runStockFillImport(
      _db, k, [&] { return extractExecutions(content, &amounts, &multipliers, &expirationErrors); }, onProgress,
      sheetId, userId);
}

}  // namespace vp
