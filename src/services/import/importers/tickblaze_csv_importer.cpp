/*
 * Reads a table of single fills into executions, pairs them first in, first out and hands the
 * round trips to the shared fill import. extractExecutions drops a row it cannot read and carries
 * on, so one bad line does not stop the file. Parsing and pairing sit in a callback that run
 * passes on, and they happen when the import calls it.
 */
#include "services/import/importers/tickblaze_csv_importer.h"

#include <cmath>

#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"
#include "services/import/pairing/execution_pairer.h"
#include "services/import/reading/csv_rows.h"
#include "services/import/statement/fill_statement_import.h"
#include "services/import/statement/statement_csv.h"

namespace vp {

namespace {

// validate demands all six names, while extractExecutions gets by without Commission.
const std::vector<std::string_view> kTickblazeCsvRequired = {"Symbol", "Action Type",          "Qty. Filled",
                                                 "Price",  "Update Date/Time (E)", "Commission"};

}  // namespace

bool TickblazeCsvImporter::validate(std::string_view text) { return headerHasAll(text, kTickblazeCsvRequired); }

std::optional<int64_t> TickblazeCsvImporter::parseDateTimeUs(std::string_view text) {
  const auto f = parseSlashDateTime(text);
  if (!f) return std::nullopt;
  return epochMsFromUtcFields(*f);
}

std::vector<Execution> TickblazeCsvImporter::extractExecutions(std::string_view content) {
  std::vector<Execution> out;
  const CsvTable rows = readCsvRows(content);
  if (rows.size() < 2) return out;
  const StatementHeader header(rows.row(0));
  const int symbol = header.indexOf("Symbol"), action = header.indexOf("Action Type"),
            qty = header.indexOf("Qty. Filled"), price = header.indexOf("Price"),
            time = header.indexOf("Update Date/Time (E)"), fee = header.indexOf("Commission");
  // Commission is left out on purpose of the loop: without that column each fill simply costs 0.
  for (int idx : {symbol, action, qty, price, time})
    if (idx < 0) return out;

  for (size_t r = 1; r < rows.size(); ++r) {
    const CsvRowView row = rows.row(r);
    Execution e;
    e.symbol = cellAt(row, symbol);
    if (e.symbol.empty()) continue;
    const std::string side = toLowerUtf8(cellAt(row, action));
    if (side == "buy") {
      e.side = "Buy";
    } else if (side == "sell") {
      e.side = "Sell";
    } else {
      continue;
    }
    const auto q = parseStatementNumber(cellAt(row, qty));
    // A zero quantity marks a row where nothing was filled, which pairing could not use.
    if (!q || *q == 0) continue;
    const auto p = parseStatementNumber(cellAt(row, price));
    if (!p) continue;
    const auto at = parseDateTimeUs(cellAt(row, time));
    if (!at) continue;
    // The action already gives the direction, so a sell written as -5 is stored as a Sell of 5.
    e.quantity = std::fabs(*q);
    e.price = *p;
    e.time = *at;
    e.commission = parseStatementNumber(cellAt(row, fee)).value_or(0);
    // The file has no fill id: the row number stands in, and says nothing across files.
    e.externalId = "tickblaze:row" + std::to_string(r + 1);
    e.positionalId = true;
    out.push_back(std::move(e));
  }
  return out;
}

std::string TickblazeCsvImporter::displayLine(const PairedTrade& trade) { return fillDisplayLine(trade); }

ImportResult TickblazeCsvImporter::run(std::string_view content, const StatementProgress& onProgress,
                                       const std::string& sheetId, const std::string& userId) {
  FillImportSettings s;
  s.parseLabel = "Parsing Tickblaze fills\u2026";
  s.seedColumns = fillColumnSpecsWithPnl();
  // Picked by position, so this relies on the commissions column staying last in fillColumnSpecs.
  s.ensureColumns = {fillColumnSpecs().back()};  // Commissions
  s.noTradesMessage =
      "No closed trades found in the Tickblaze CSV. Tickblaze exports individual fills \u2014 make sure your file "
      "contains at least one pair of Buy + Sell rows on the same symbol.";
  s.sourceLabel = "Tickblaze Fills";
  s.debugTag = "tickblaze";
  s.externalIdPrefix = "tickblaze:";
  s.keyPrefix = "tickblaze_";
  s.money = FillImportSettings::Money::commissions;
  // Captures the content view by reference, which holds because the import below runs before this
  // method returns.
  s.roundTrips = [&] { return pairStatementExecutions(extractExecutions(content), pairExecutionsFifo); };
  return runFillStatementImport(_db, s, onProgress, sheetId, userId);
}

}  // namespace vp
