/*
 * Reads an order history, keeps the filled rows as executions and leaves the pairing and writing
 * to runStockFillImport. Each row yields one execution whose commission is the sum of its fee
 * columns, and run writes that amount to the FEE column. No order number is read, so the ids of
 * all executions come from row positions. Rows that fail a check are skipped without a report.
 */
#include "services/import/importers/moomoo_csv_importer.h"

#include "domain/utils/import_format.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"
#include "services/import/parsing/value_parser.h"
#include "services/import/reading/csv_rows.h"
#include "services/import/statement/statement_csv.h"
#include "services/import/statement/statement_text_scan.h"
#include "services/import/statement/stock_statement_import.h"
#include "domain/utils/ascii.h"

namespace vp {

namespace {

const std::vector<std::string_view> kMoomooCsvRequired = {"Side", "Symbol", "Status", "Fill Qty", "Fill Price", "Fill Time"};
const std::string_view kFeeColumns[] = {"consolidated audit trail fees", "trading activity fees",
                                        "options regulatory fees", "occ fees"};

}  // namespace

bool MoomooCsvImporter::validate(std::string_view content) {
  if (content.empty()) return false;
  // The byte order mark is stripped here and again in extractExecutions, so that both look up the
  // first column name in the same text.
  return headerHasAll(stripBom(content), kMoomooCsvRequired);
}

std::optional<int64_t> MoomooCsvImporter::parseDateTime(std::string_view text) {
  // Kept in a named variable because the scan and the month view below may point into it until the
  // end of the function.
  const std::string trimmed = trimCell(text);
  if (trimmed.empty()) return std::nullopt;
  TextScan s(trimmed);
  std::string_view month;
  DateTimeFields f;
  // For "Jan 5, 2024 09:30:15 ET" this consumes everything up to the seconds and leaves " ET" for
  // the next step. The comma has to follow the day directly.
  if (!s.letters(3, month) || !s.blanks() || !s.digits(1, 2, f.day) || !s.literal(',') || !s.blanks() ||
      !s.digits(4, 4, f.year) || !s.blanks() || !s.digits(1, 2, f.hour) || !s.literal(':') ||
      !s.digits(2, 2, f.minute) || !s.literal(':') || !s.digits(2, 2, f.second))
    return std::nullopt;
  if (!s.atEnd()) {
    // One trailing word, such as the zone "ET", is passed over unread.
    if (!s.blanks()) return std::nullopt;
    // A blank inside the remainder means a second word, so "09:30:15 ET" is accepted and "09:30:15
    // ET late" is not.
    for (char c : s.rest())
      if (isAsciiSpace(c)) return std::nullopt;
  }
  f.month = import_parsing::monthAbbrToInt(month);
  // Three letters are enough for the scan, so an unknown name such as "Abc" is caught here, where
  // 0 means no month.
  if (f.month == 0) return std::nullopt;
  return epochMsFromUtcFields(f);
}

double MoomooCsvImporter::sumFeeColumns(const CsvRowView& row, const StatementHeader& header) {
  double total = 0;
  for (std::string_view name : kFeeColumns) {
    const int idx = header.indexOf(name);
    if (idx < 0) continue;
    if (const auto v = parseStatementNumber(cellAt(row, idx))) total += *v;
  }
  return total;
}

std::vector<Execution> MoomooCsvImporter::extractExecutions(std::string_view content) {
  std::vector<Execution> out;
  const CsvTable rows = readCsvRows(stripBom(content));
  if (rows.size() < 2) return out;
  const StatementHeader header(rows.row(0));
  const int side = header.indexOf("Side"), sym = header.indexOf("Symbol"), status = header.indexOf("Status"),
            qty = header.indexOf("Fill Qty"), price = header.indexOf("Fill Price"), time = header.indexOf("Fill Time");
  // All six columns are needed to build an execution. The fee columns aren't tested because
  // sumFeeColumns copes without them.
  for (int idx : {side, sym, status, qty, price, time})
    if (idx < 0) return out;

  for (size_t r = 1; r < rows.size(); ++r) {
    const CsvRowView row = rows.row(r);
    // The whole status has to be "filled", in any case; rows with another status leave no trace in
    // the result.
    if (toLowerUtf8(cellAt(row, status)) != "filled") continue;
    Execution e;
    e.symbol = cellAt(row, sym);
    if (e.symbol.empty()) continue;
    const std::string s = toLowerUtf8(cellAt(row, side));
    if (s == "buy") {
      e.side = "Buy";
    } else if (s == "sell" || s == "short sell") {
      // A short sale is stored like an ordinary sale, so an Execution doesn't show whether it
      // opened a position.
      e.side = "Sell";
    } else {
      continue;
    }
    const auto q = parseStatementNumber(cellAt(row, qty));
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused along with zero and negative quantities.
    if (!q || !(*q > 0)) continue;
    const auto p = parseStatementNumber(cellAt(row, price));
    if (!p) continue;
    const auto at = parseDateTime(cellAt(row, time));
    if (!at) continue;
    e.quantity = *q;
    e.price = *p;
    e.time = *at;
    e.commission = sumFeeColumns(row, header);
    // The header is row 1, so the first data row gives "moomoo:row2". Skipped rows keep their
    // numbers, so gaps between ids are normal.
    e.externalId = "moomoo:row" + std::to_string(r + 1);
    e.positionalId = true;
    out.push_back(std::move(e));
  }
  return out;
}

std::string MoomooCsvImporter::displayLine(const PairedTrade& trade) { return standardDisplayLine(trade); }

ImportResult MoomooCsvImporter::run(std::string_view content, const StatementProgress& onProgress,
                                    const std::string& sheetId, const std::string& userId) {
  StockImporterConstants k;
  k.parseLabel = "Parsing Moomoo orders\u2026";
  k.ensureColumns = standardColumnsOf({"FEE"});
  k.externalIdPrefix = "moomoo:";
  k.keyPrefix = "moomoo_";
  k.sourceLabel = "Moomoo Filled History";
  k.noTradesMessage =
      "No closed trades found in the Moomoo CSV. The export may contain only Failed/Cancelled rows, or all fills are "
      "on the same side. Re-export with a wider date range.";
  k.debugTag = "moomoo";
  // FEE is the one money cell set here; it takes the trade's commission, which began as the sum of
  // the fee columns.
  k.moneyCells = [](const PairedTrade& t, const StatementColumns& cols, Json& data) {
    cols.put(data, "FEE", stringifyNum(t.commission));
  };
  return runStockFillImport(
      _db, k, [&] { return extractExecutions(content); }, onProgress, sheetId, userId);
}

}  // namespace vp
