/*
 * Reads one execution per row and, alongside, collects each row's commission and regulatory fee in
 * a table keyed by the execution's id. run owns that table and lends it to two callbacks:
 * extraction fills it, and moneyCells later uses it to write a trade's shares. Extraction
 * therefore has to run before the first money cell is written. Without a table, extractExecutions
 * still returns the same executions.
 */
#include "services/import/importers/silexx_csv_importer.h"

#include <cmath>

#include "domain/utils/unicode.h"
#include "services/import/reading/csv_rows.h"
#include "services/import/statement/execution_amounts.h"
#include "services/import/statement/statement_csv.h"
#include "services/import/statement/stock_statement_import.h"
#include "domain/utils/ascii.h"

namespace vp {

namespace {

const std::vector<std::string_view> kSilexxCsvRequired = {"Trade Date", "Market Symbol", "Buy/Sell", "QTY", "Price"};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Without a trailing " EST" (two or three capitals after white space).
std::string_view withoutZoneToken(std::string_view s) {
  // Counting goes on to four so that a longer run of capitals can be told from a three-letter
  // zone: " EST" gives 3 and is cut, " ABCD" gives 4 and is kept.
  size_t n = 0;
  while (n < s.size() && n < 4 && isAsciiUpper(s[s.size() - 1 - n])) ++n;
  // The size test must come before the isBlank test: if the whole text were capitals, size - 1 - n
  // would wrap around and index out of range.
  if (n < 2 || n > 3 || s.size() == n || !isBlank(s[s.size() - 1 - n])) return s;
  s.remove_suffix(n);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

bool SilexxCsvImporter::validate(std::string_view content) { return headerHasAll(content, kSilexxCsvRequired); }

std::optional<int64_t> SilexxCsvImporter::parseDateTime(std::string_view text) {
  // Kept in a named string because withoutZoneToken returns a view into it.
  const std::string trimmed = trimCell(text);
  if (trimmed.empty()) return std::nullopt;
  const std::string rest = trimCell(withoutZoneToken(trimmed));
  const auto f = parseSlashDateTime(rest);
  if (!f) return std::nullopt;
  return epochMsFromUtcFields(*f);
}

std::vector<Execution> SilexxCsvImporter::extractExecutions(std::string_view content, ExecutionAmounts* amounts) {
  std::vector<Execution> out;
  const CsvTable rows = readCsvRows(content);
  if (rows.size() < 2) return out;
  const StatementHeader header(rows.row(0));
  const int date = header.indexOf("Trade Date"), sym = header.indexOf("Market Symbol"),
            side = header.indexOf("Buy/Sell"), qty = header.indexOf("QTY"), price = header.indexOf("Price"),
            comm = header.indexOf("Comm"), fee = header.indexOf("Reg Fee");
  // Comm and Reg Fee are optional, here as in validate.
  for (int idx : {date, sym, side, qty, price})
    if (idx < 0) return out;

  for (size_t r = 1; r < rows.size(); ++r) {
    const CsvRowView row = rows.row(r);
    Execution e;
    const std::string s = toUpperUtf8(cellAt(row, side));
    if (s == "B") {
      e.side = "Buy";
    } else if (s == "S") {
      e.side = "Sell";
    } else {
      continue;
    }
    e.symbol = cellAt(row, sym);
    if (e.symbol.empty()) continue;
    const auto q = parseNumberWithoutCommas(cellAt(row, qty));
    // The negated comparison also refuses NaN.
    if (!q || !(*q > 0)) continue;
    // The sign is dropped, so -12.5 counts as 12.5. parseSignedDollar returns a plain number, so
    // the test for more than zero is the only check on the price.
    const double p = std::abs(parseSignedDollar(cellAt(row, price)));
    if (!(p > 0)) continue;
    const auto at = parseDateTime(cellAt(row, date));
    if (!at) continue;
    e.quantity = *q;
    e.price = p;
    e.time = *at;
    // No order id is read from the export, so every execution is named by its row; the first data
    // row is silexx:row2.
    e.externalId = "silexx:row" + std::to_string(r + 1);
    e.positionalId = true;
    e.commission = std::abs(parseSignedDollar(cellAt(row, comm)));
    // Has to follow the assignment of externalId, which is the key, and precede the move of e
    // below. The whole row's amounts are stored together with its quantity.
    if (amounts) amounts->add(*e.externalId, e.commission, std::abs(parseSignedDollar(cellAt(row, fee))), e.quantity);
    out.push_back(std::move(e));
  }
  return out;
}

std::string SilexxCsvImporter::displayLine(const PairedTrade& trade) { return standardDisplayLine(trade); }

ImportResult SilexxCsvImporter::run(std::string_view content, const StatementProgress& onProgress,
                                    const std::string& sheetId, const std::string& userId) {
  // Declared ahead of the callbacks, which hold it by reference, and alive until the runner has
  // returned.
  ExecutionAmounts amounts;
  StockImporterConstants k;
  k.parseLabel = "Parsing Silexx CSV\u2026";
  k.ensureColumns = standardColumnsOf({"COMMISSIONS", "FEE"});
  k.externalIdPrefix = "silexx:";
  k.keyPrefix = "silexx_";
  k.sourceLabel = "Silexx";
  k.noTradesMessage =
      "No closed trades found in the Silexx CSV. Make sure the date range covers a round-trip \u2014 both an "
      "opening fill and an opposing closing fill must be present.";
  k.debugTag = "silexx";
  // Captured by reference because the table is still empty here; a copy would stay empty.
  k.moneyCells = [&amounts](const PairedTrade& t, const StatementColumns& cols, Json& data) {
    putNonZeroShares(amounts, t, cols, data);
  };
  return runStockFillImport(
      _db, k, [&] { return extractExecutions(content, &amounts); }, onProgress, sheetId, userId);
}

}  // namespace vp
