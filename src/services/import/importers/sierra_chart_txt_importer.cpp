/*
 * Picks the fill rows out of an activity log and turns them into executions, which run pairs and
 * passes to the shared fill-statement runner. sierraNumber and sierraSymbol normalise the cells
 * first, so pairing sees plain numbers and bare roots. extractExecutions drops a row at the first
 * check it fails and reports nothing, so an export without usable fills simply gives an empty
 * list. No fee is read at any point.
 */
#include "services/import/importers/sierra_chart_txt_importer.h"

#include <algorithm>

#include "domain/broker/contract_specs.h"
#include "domain/utils/unicode.h"
#include "services/import/pairing/execution_pairer.h"
#include "services/import/reading/csv_rows.h"
#include "services/import/statement/fill_statement_import.h"
#include "services/import/statement/statement_csv.h"

namespace vp {

namespace {

const std::vector<std::string_view> kSierraChartTxtRequired = {"ActivityType", "DateTime",       "Symbol",         "BuySell",
                                                 "FillPrice",    "FilledQuantity", "InternalOrderID"};

// Thousands commas are dropped before the plain decimal reading.
std::optional<double> sierraNumber(std::string text) {
  // "1,250.50" becomes 1250.5. A decimal comma would vanish the same way, so "1,5" reads as 15.
  std::erase(text, ',');
  return parseStatementNumber(text);
}

// Exchange suffix after the first "." (not a leading one), then the contract month.
std::string sierraSymbol(const std::string& cell) {
  std::string s = cell;
  const size_t dot = s.find('.');
  // The suffix has to go first, since the contract month is only at the end of the text once it is
  // gone. A dot at position 0 is left alone, because cutting there would leave an empty symbol and
  // lose the row.
  if (dot != std::string::npos && dot > 0) s.resize(dot);
  return stripFuturesExpiry(s);
}

}  // namespace

bool SierraChartTxtImporter::validate(std::string_view text) { return headerHasAll(text, kSierraChartTxtRequired); }

std::optional<int64_t> SierraChartTxtImporter::parseDateTime(std::string_view text) {
  const auto f = parseDashDateTime(text, /*twoDigitFields=*/true, /*fraction=*/true);
  if (!f) return std::nullopt;
  return epochMsFromUtcFields(*f);
}

std::vector<Execution> SierraChartTxtImporter::extractExecutions(std::string_view content) {
  std::vector<Execution> out;
  const CsvTable rows = readCsvRows(content);
  if (rows.size() < 2) return out;
  const StatementHeader header(rows.row(0));
  const int activity = header.indexOf("ActivityType"), dateTime = header.indexOf("DateTime"),
            symbol = header.indexOf("Symbol"), buySell = header.indexOf("BuySell"),
            price = header.indexOf("FillPrice"), qty = header.indexOf("FilledQuantity"),
            orderId = header.indexOf("InternalOrderID");
  // InternalOrderID is missing from this list on purpose of the fallback below: rows without it
  // get an id from their position.
  for (int idx : {activity, dateTime, symbol, buySell, price, qty})
    if (idx < 0) return out;

  for (size_t r = 1; r < rows.size(); ++r) {
    const CsvRowView row = rows.row(r);
    // The log can hold other kinds of activity; they are passed over before their remaining cells
    // are read.
    if (toLowerUtf8(cellAt(row, activity)) != "fills") continue;
    const std::string side = toLowerUtf8(cellAt(row, buySell));
    Execution e;
    if (side == "buy") {
      e.side = "Buy";
    } else if (side == "sell") {
      e.side = "Sell";
    } else {
      continue;
    }
    e.symbol = sierraSymbol(cellAt(row, symbol));
    if (e.symbol.empty()) continue;
    const auto q = sierraNumber(cellAt(row, qty));
    if (!q || *q <= 0) continue;
    const auto p = sierraNumber(cellAt(row, price));
    // The price must be above zero too, so a fill at 0 or at a negative price is dropped.
    if (!p || *p <= 0) continue;
    const auto time = parseDateTime(cellAt(row, dateTime));
    if (!time) continue;
    e.quantity = *q;
    e.price = *p;
    e.time = *time;
    const std::string id = cellAt(row, orderId);
    if (id.empty()) {
      // The header is row 1, so the first data row gives sierra:row2. The count includes rows
      // skipped above, which keeps an id tied to the row's place rather than to the number of
      // fills before it.
      e.externalId = "sierra:row" + std::to_string(r + 1);
      e.positionalId = true;
    } else {
      // Rows that share an order id are neither merged nor dropped here; each becomes an execution
      // with that same id.
      e.externalId = "sierra:" + id;
    }
    out.push_back(std::move(e));
  }
  return out;
}

std::string SierraChartTxtImporter::displayLine(const PairedTrade& trade) { return fillDisplayLine(trade); }

ImportResult SierraChartTxtImporter::run(std::string_view content, const StatementProgress& onProgress,
                                         const std::string& sheetId, const std::string& userId) {
  FillImportSettings s;
  s.parseLabel = "Parsing Sierra Chart fills\u2026";
  // Neither ensureColumns nor money is set, so the defaults of FillImportSettings apply to both.
  s.seedColumns = fillColumnSpecs();
  s.noTradesMessage =
      "No closed trades found in the Sierra Chart export. Make sure ActivityType=Fills is selected and the date "
      "range covers both opening and closing fills.";
  s.sourceLabel = "Sierra Chart Fills";
  s.debugTag = "sierra";
  s.externalIdPrefix = "sierra:";
  s.keyPrefix = "sierra_";
  // Runs when the runner asks for the trades; content is held by reference and must still be valid
  // then.
  s.roundTrips = [&] { return pairStatementExecutions(extractExecutions(content), pairExecutionsFifo); };
  return runFillStatementImport(_db, s, onProgress, sheetId, userId);
}

}  // namespace vp
