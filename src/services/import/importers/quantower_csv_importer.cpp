/*
 * Turns an export with one execution per row into round trips and hands them to the shared
 * fill-statement runner. run fills a settings object whose roundTrips callback reads the rows with
 * extractExecutions and pairs them with pairExecutionsFifo, while the grossPnl hook prices a
 * finished pair. A row that can't be read is skipped without an error, so bad rows shorten the
 * result instead of stopping the import. The parsing functions are static and share no state; only
 * run touches the database reference.
 */
#include "services/import/importers/quantower_csv_importer.h"

#include <cmath>

#include "domain/broker/contract_specs.h"
#include "domain/utils/unicode.h"
#include "services/import/pairing/execution_pairer.h"
#include "services/import/reading/csv_rows.h"
#include "services/import/statement/fill_statement_import.h"
#include "services/import/statement/statement_csv.h"

namespace vp {

namespace {

const std::vector<std::string_view> kQuantowerCsvRequired = {"Date/Time", "Symbol", "Side", "Quantity", "Price", "Fee", "Trade ID"};

}  // namespace

bool QuantowerCsvImporter::validate(std::string_view text) { return headerHasAll(text, kQuantowerCsvRequired); }

std::optional<int64_t> QuantowerCsvImporter::parseDateTime(std::string_view text) {
  SlashDateTimeForm form;
  form.twelveHour = true;
  form.offset = SlashDateTimeForm::Offset::colon;
  return parseSlashInstant(text, form);
}

std::vector<Execution> QuantowerCsvImporter::extractExecutions(std::string_view content) {
  std::vector<Execution> out;
  const CsvTable rows = readCsvRows(content);  // skips a byte-order mark
  // Row 0 is the header, so one row means no data; the check also keeps row(0) from being asked of
  // an empty table.
  if (rows.size() < 2) return out;
  const StatementHeader header(rows.row(0));
  const int time = header.indexOf("Date/Time"), symbol = header.indexOf("Symbol"), side = header.indexOf("Side"),
            qty = header.indexOf("Quantity"), price = header.indexOf("Price"), fee = header.indexOf("Fee"),
            tradeId = header.indexOf("Trade ID");
  // Fee and Trade ID are not tested here, so extraction goes on without them although validate
  // demands both.
  for (int idx : {time, symbol, side, qty, price})
    if (idx < 0) return out;

  for (size_t r = 1; r < rows.size(); ++r) {
    const CsvRowView row = rows.row(r);
    Execution e;
    const auto at = parseDateTime(cellAt(row, time));
    if (!at) continue;
    e.symbol = cellAt(row, symbol);
    if (e.symbol.empty()) continue;
    const std::string s = toLowerUtf8(cellAt(row, side));
    if (s == "buy") {
      e.side = "Buy";
    } else if (s == "sell") {
      e.side = "Sell";
    } else {
      continue;
    }
    const auto q = parseStatementNumber(cellAt(row, qty));
    // Only zero or an unreadable quantity is refused. The sign is dropped below, so -2 counts as 2
    // and the direction comes from Side alone.
    if (!q || *q == 0) continue;
    const auto p = parseStatementNumber(cellAt(row, price));
    if (!p) continue;
    e.time = *at;
    e.quantity = std::fabs(*q);
    e.price = *p;
    // An unreadable fee counts as 0 rather than costing the row, and -1.25 is stored as 1.25.
    e.commission = std::fabs(parseStatementNumber(cellAt(row, fee)).value_or(0));
    const std::string id = cellAt(row, tradeId);
    if (id.empty()) {
      // r is 1 for the first data row, which therefore becomes quantower:row2. Such an id depends
      // on the row's place in the export, which positionalId records.
      e.externalId = "quantower:row" + std::to_string(r + 1);
      e.positionalId = true;
    } else {
      e.externalId = id;
    }
    out.push_back(std::move(e));
  }
  return out;
}

double QuantowerCsvImporter::grossPnl(const PairedTrade& trade) {
  const double points = priceGrossPnl(trade);
  // Only a symbol with a contract month is surely a future; "ES" alone may be anything.
  const std::string root = stripFuturesExpiry(trade.symbol);
  if (root == trade.symbol) return points;
  const auto multiplier = symbolMultiplier(root);
  // With a multiplier of 50, a gain of 2 points becomes 100; a root without a known multiplier
  // keeps its result in points.
  return multiplier ? points * *multiplier : points;
}

std::string QuantowerCsvImporter::displayLine(const PairedTrade& trade, double netPnl) {
  return fillDisplayLine(trade, netPnl);
}

ImportResult QuantowerCsvImporter::run(std::string_view content, const StatementProgress& onProgress,
                                       const std::string& sheetId, const std::string& userId) {
  FillImportSettings s;
  s.parseLabel = "Parsing Quantower trades\u2026";
  s.seedColumns = fillColumnSpecsWithPnl();
  const auto& all = fillColumnSpecsWithPnl();
  // Picks the last three specs by position, so reordering that shared list or appending to it
  // changes which columns are ensured.
  s.ensureColumns.assign(all.end() - 3, all.end());  // Fee, PnL Gross, PnL Net
  s.noTradesMessage =
      "No closed trades found in the Quantower CSV. Make sure your date range covers at least one round-trip and "
      "that the export includes ALL columns (Trades export \u2192 check all + comma separated).";
  s.sourceLabel = "Quantower Trades";
  s.debugTag = "quantower";
  s.externalIdPrefix = "quantower:";
  s.keyPrefix = "quantower_";
  s.money = FillImportSettings::Money::feeAndPnl;
  s.grossPnl = grossPnl;
  // The callback captures content by reference, so it must run before run returns.
  s.roundTrips = [&] { return pairStatementExecutions(extractExecutions(content), pairExecutionsFifo); };
  return runFillStatementImport(_db, s, onProgress, sheetId, userId);
}

}  // namespace vp
