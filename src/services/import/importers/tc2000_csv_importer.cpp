/*
 * Reads TC2000's fill rows into executions, each with its own commission, and passes them to the
 * shared stock fill import. extractExecutions finds its columns by header name and drops a row
 * whose side, symbol, quantity, price or time cannot be used, without reporting it. run supplies
 * the labels and key prefixes and defers the reading to a callback.
 */
#include "services/import/importers/tc2000_csv_importer.h"

#include "domain/broker/contract_specs.h"
#include "domain/utils/unicode.h"
#include "services/import/reading/csv_rows.h"
#include "services/import/statement/statement_csv.h"
#include "services/import/statement/stock_statement_import.h"

namespace vp {

namespace {

const std::vector<std::string_view> kTc2000CsvRequired = {"Sym", "Time", "Bot/Sld", "Price", "Quantity"};

}  // namespace

bool Tc2000CsvImporter::validate(std::string_view content) { return headerHasAll(content, kTc2000CsvRequired); }

std::optional<int64_t> Tc2000CsvImporter::parseDateTime(std::string_view text) {
  // The time has minutes but no seconds, and an AM or PM suffix.
  SlashDateTimeForm form;
  form.withSeconds = false;
  form.twelveHour = true;
  return parseSlashInstant(text, form);
}

std::vector<Execution> Tc2000CsvImporter::extractExecutions(std::string_view content) {
  std::vector<Execution> out;
  const CsvTable rows = readCsvRows(content);
  if (rows.size() < 2) return out;
  const StatementHeader header(rows.row(0));
  const int sym = header.indexOf("Sym"), time = header.indexOf("Time"), side = header.indexOf("Bot/Sld"),
            price = header.indexOf("Price"), qty = header.indexOf("Quantity"), comm = header.indexOf("Commision");
  // The commission column is not checked here, since files without it are still read.
  for (int idx : {sym, time, side, price, qty})
    if (idx < 0) return out;

  for (size_t r = 1; r < rows.size(); ++r) {
    const CsvRowView row = rows.row(r);
    Execution e;
    const std::string s = toLowerUtf8(cellAt(row, side));
    if (s == "bot") {
      e.side = "Buy";
    } else if (s == "sld") {
      e.side = "Sell";
    } else {
      continue;
    }
    e.symbol = cellAt(row, sym);
    if (!e.symbol.empty() && e.symbol.front() == '#') e.symbol = stripFuturesExpiry(e.symbol.substr(1));
    // Tested after the "#" handling, so a symbol with nothing left once it is cut is skipped as
    // well.
    if (e.symbol.empty()) continue;
    const auto q = parseNumberWithoutCommas(cellAt(row, qty));
    if (!q || *q <= 0) continue;
    const auto p = parseNumberWithoutCommas(cellAt(row, price));
    // Unlike the quantity, the price is not tested for its sign, so 0 and negative prices are
    // kept.
    if (!p) continue;
    const auto at = parseDateTime(cellAt(row, time));
    if (!at) continue;
    e.quantity = *q;
    e.price = *p;
    e.time = *at;
    // A missing column or an unreadable cell counts as no commission, and the fill is kept.
    e.commission = comm < 0 ? 0.0 : parseNumberWithoutCommas(cellAt(row, comm)).value_or(0.0);
    // r counts from the header at 0, so the first fill gets tc2000:row2. The id depends on the
    // row's place in the file, which positionalId records.
    e.externalId = "tc2000:row" + std::to_string(r + 1);
    e.positionalId = true;
    out.push_back(std::move(e));
  }
  return out;
}

std::string Tc2000CsvImporter::displayLine(const PairedTrade& trade) { return standardDisplayLine(trade); }

ImportResult Tc2000CsvImporter::run(std::string_view content, const StatementProgress& onProgress,
                                    const std::string& sheetId, const std::string& userId) {
  StockImporterConstants k;
  k.parseLabel = "Parsing TC2000 trade history\u2026";
  k.ensureColumns = standardColumnsOf({"COMMISSIONS"});
  // The commissions come with the executions themselves, so no callback for money cells is needed.
  k.writesCommissions = true;
  k.externalIdPrefix = "tc2000:";
  k.keyPrefix = "tc2000_";
  k.sourceLabel = "TC2000 Trade History";
  k.noTradesMessage =
      "No closed trades found in the TC2000 CSV. Make sure the date range covers at least one full round-trip "
      "(entry + opposing close fill).";
  k.debugTag = "tc2000";
  return runStockFillImport(
      _db, k, [&] { return extractExecutions(content); }, onProgress, sheetId, userId);
}

}  // namespace vp
