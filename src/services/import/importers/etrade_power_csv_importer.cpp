/*
 * Reads an orders CSV into executions and leaves the pairing into trades to the shared stock
 * import. The run method passes extractExecutions as a callback; it keeps filled orders, and
 * parseDescription decides whether a row is an option, whose symbol is then rewritten to name
 * expiry, strike and right. Reading also fills a map of multipliers by option symbol, which
 * multiplierOf consults with the paired trade's symbol, so the orders have to be read before a
 * multiplier is asked for.
 */
#include "services/import/importers/etrade_power_csv_importer.h"

#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"
#include "services/import/parsing/value_parser.h"
#include "services/import/reading/csv_rows.h"
#include "services/import/statement/fill_statement_import.h"
#include "services/import/statement/statement_csv.h"
#include "services/import/statement/statement_text_scan.h"
#include "services/import/statement/stock_statement_import.h"

namespace vp {

namespace {

// The names validate insists on. Reading is less strict: extractExecutions gives up without one of
// the first five, but not without ID.
const std::vector<std::string_view> kEtradePowerCsvRequired = {"Symbol", "Status", "Fill", "Description", "Time", "ID"};

bool isWordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

std::string twoDigits(int v) { return v < 10 ? "0" + std::to_string(v) : std::to_string(v); }

// "Buy" or "Sell" in any case at the start (after blanks), as a whole word.
std::optional<std::string_view> leadingSide(std::string_view text) {
  TextScan s(text);
  s.blanks(false);
  const size_t start = s.position();
  if (!s.word("buy") && !s.word("sell")) return std::nullopt;
  const std::string_view rest = s.rest();
  // The side has to end here: "Buyback 5" is refused, while "Buy, 5" passes because a comma is no
  // word character.
  if (!rest.empty() && isWordChar(rest.front())) return std::nullopt;
  // The view points into the caller's text and keeps its spelling, so the text has to outlive it.
  return text.substr(start, s.position() - start);
}

// "qty @ price" with digits and points only.
bool readFill(std::string_view text, double& qty, double& price) {
  TextScan s(text);
  std::string_view q, p;
  if (!s.digitsAndPoints(q) || !s.blanks(false) || !s.literal('@') || !s.blanks(false) || !s.digitsAndPoints(p) ||
      !s.atEnd())
    return false;
  const auto qv = parseStatementNumber(q), pv = parseStatementNumber(p);
  // A quantity has to be above zero, while a price of zero is accepted. The outputs are written
  // only after this test, so a failed read leaves them as they were.
  if (!qv || !pv || !(*qv > 0)) return false;
  qty = *qv;
  price = *pv;
  return true;
}

}  // namespace

bool EtradePowerCsvImporter::validate(std::string_view content) {
  if (content.empty()) return false;
  const CsvTable rows = readCsvRows(content);
  if (rows.size() < 2) return false;
  const StatementHeader header(rows.row(1));
  for (std::string_view name : kEtradePowerCsvRequired)
    if (header.indexOf(name) < 0) return false;
  return true;
}

std::optional<EtradePowerDescription> EtradePowerCsvImporter::parseDescription(std::string_view description,
                                                                               std::string_view underlying) {
  const auto side = leadingSide(description);
  if (!side) return std::nullopt;
  TextScan s(description);
  s.blanks(false);
  // This steps over the side that leadingSide has just matched at the same place, so its result
  // needs no test.
  s.word(*side);
  int contracts = 0, day = 0, year = 0;
  std::string_view month, strike;
  // In "Buy 2 Mar-15-24 180 Puts" this reads 2 contracts, month Mar, day 15, year 24 and strike
  // 180, and stops before the last word.
  if (!s.blanks() || !s.digits(1, 9, contracts) || !s.blanks() || !s.letters(3, month) || !s.literal('-') ||
      !s.digits(1, 2, day) || !s.literal('-') || !s.digits(2, 2, year) || !s.blanks() || !s.digitsAndPoints(strike) ||
      !s.blanks())
    return std::nullopt;
  bool call = false;
  // Only the start of the word is matched, so "Call" and "Calls" both pass, and text after it is
  // not examined.
  if (s.word("call")) {
    call = true;
  } else if (!s.word("put")) {
    return std::nullopt;
  }
  const int monthNumber = import_parsing::monthAbbrToInt(month);
  // The scan accepts any three letters, so a word that is no month is turned away here.
  if (monthNumber == 0) return std::nullopt;
  EtradePowerDescription d;
  d.side = std::string(*side);
  d.quantity = contracts;
  // Executions of one contract need the same symbol to be paired, hence the fixed order of
  // underlying, date, strike and right. Month and day are padded, so Mar-5-24 becomes 24-03-05;
  // the strike is copied as written.
  d.symbol = std::string(underlying) + " " + twoDigits(year) + "-" + twoDigits(monthNumber) + "-" + twoDigits(day) +
             " " + std::string(strike) + (call ? "C" : "P");
  return d;
}

std::optional<int64_t> EtradePowerCsvImporter::parseDateTime(std::string_view text) {
  const std::string trimmed = trimCell(text);
  if (trimmed.empty()) return std::nullopt;
  TextScan s(trimmed);
  DateTimeFields f;
  bool pm = false;
  if (!s.digits(1, 2, f.month) || !s.literal('/') || !s.digits(1, 2, f.day) || !s.literal('/') ||
      !s.digits(4, 4, f.year) || !s.literal(',') || !s.blanks() || !s.digits(1, 2, f.hour) || !s.literal(':') ||
      !s.digits(2, 2, f.minute) || !s.literal(':') || !s.digits(2, 2, f.second) || !s.blanks(false) ||
      !s.meridiem(pm) || !s.atEnd())
    return std::nullopt;
  // The fields carry no AM or PM mark, so the hour has to be converted before the instant is
  // computed: 04:15:00 PM becomes hour 16.
  f.hour = hourOf12(f.hour, pm);
  return epochMsFromUtcFields(f);
}

std::vector<Execution> EtradePowerCsvImporter::extractExecutions(std::string_view content,
                                                                std::map<std::string, double>* multipliers) {
  std::vector<Execution> out;
  const CsvTable rows = readCsvRows(content);
  if (rows.size() < 3) return out;
  const StatementHeader header(rows.row(1));
  const int sym = header.indexOf("Symbol"), status = header.indexOf("Status"), fill = header.indexOf("Fill"),
            desc = header.indexOf("Description"), time = header.indexOf("Time"), id = header.indexOf("ID");
  for (int idx : {sym, status, fill, desc, time})
    if (idx < 0) return out;

  for (size_t r = 2; r < rows.size(); ++r) {
    const CsvRowView row = rows.row(r);
    // The whole status has to match, in any case; a status that merely contains the word is passed
    // over.
    if (toLowerUtf8(cellAt(row, status)) != "filled") continue;
    Execution e;
    e.symbol = cellAt(row, sym);
    if (e.symbol.empty()) continue;
    if (!readFill(cellAt(row, fill), e.quantity, e.price)) continue;
    const std::string description = cellAt(row, desc);
    // Tried before the plain side because an option's description starts with Buy or Sell too, and
    // would otherwise be taken as stock of the underlying.
    if (auto option = parseDescription(description, e.symbol)) {
      // Has to come before the next line: here e.symbol is still the underlying and option->symbol
      // has not been moved from.
      if (multipliers) (*multipliers)[option->symbol] = optionContractMultiplier(e.symbol);
      e.symbol = std::move(option->symbol);
      e.side = std::move(option->side);
    } else if (const auto side = leadingSide(description)) {
      e.side = toLowerUtf8(*side);
      // The text is lower case by now, so moving its first letter to upper case is enough: "SELL"
      // becomes "sell", then "Sell".
      e.side[0] = char(e.side[0] - 'a' + 'A');
    } else {
      continue;
    }
    const auto at = parseDateTime(cellAt(row, time));
    if (!at) continue;
    e.time = *at;
    const std::string orderId = cellAt(row, id);
    if (orderId.empty()) {
      // r counts from 0 and the id from 1, so the first order, at r = 2, becomes "etrade:row3".
      // Such an id depends on the row's place in the file, which positionalId records.
      e.externalId = "etrade:row" + std::to_string(r + 1);
      e.positionalId = true;
    } else {
      e.externalId = "etrade:" + orderId;
    }
    out.push_back(std::move(e));
  }
  return out;
}

std::string EtradePowerCsvImporter::displayLine(const PairedTrade& trade) { return standardDisplayLine(trade); }

ImportResult EtradePowerCsvImporter::run(std::string_view content, const StatementProgress& onProgress,
                                         const std::string& sheetId, const std::string& userId) {
  // Belongs to one run: both callbacks hold it by reference, one filling it and the other looking
  // symbols up.
  std::map<std::string, double> multipliers;
  StockImporterConstants k;
  k.parseLabel = "Parsing E*TRADE orders\u2026";
  k.externalIdPrefix = "etrade:";
  k.keyPrefix = "etrade_";
  k.sourceLabel = "E*TRADE Power Orders";
  k.noTradesMessage =
      "No closed trades found in the E*TRADE CSV. The file may contain only Cancelled orders, or all rows are on the "
      "same side (open positions). Re-export with a wider date range.";
  k.debugTag = "etrade";
  k.multiplierOf = [&multipliers](const PairedTrade& t) {
    const auto it = multipliers.find(t.symbol);
    // Only options are entered in the map, so a stock's amounts are multiplied by 1.
    return it == multipliers.end() ? 1.0 : it->second;
  };
  return runStockFillImport(
      _db, k, [&] { return extractExecutions(content, &multipliers); }, onProgress, sheetId, userId);
}

}  // namespace vp
