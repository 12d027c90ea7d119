/*
 * Reads one execution per CSV row and runs them through the shared stock fill import.
 * extractExecutions does two jobs in one pass: it builds the fills and, when given an
 * ExecutionAmounts, records each row's fee total under the fill's id. run owns that object and
 * reads it back when the cells of a paired trade are written, so the extraction has to come before
 * the money cells.
 */
#include "services/import/importers/tradezero_csv_importer.h"

#include "domain/utils/import_format.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"
#include "services/import/reading/csv_rows.h"
#include "services/import/statement/execution_amounts.h"
#include "services/import/statement/statement_csv.h"
#include "services/import/statement/stock_statement_import.h"
#include "domain/utils/ascii.h"

namespace vp {

namespace {

const std::vector<std::string_view> kTradezeroCsvRequired = {"T/D", "Side", "Symbol", "Qty", "Price", "Exec Time", "Comm"};
// These columns are optional: validate does not ask for them, and those absent from the header add
// nothing to the fee.
const std::string_view kTradezeroCsvFeeColumns[] = {"SEC", "TAF", "NSCC", "Nasdaq", "ECN Remove", "ECN Add"};

// minDigits to maxDigits digits at pos as a number; -1 when fewer.
int readField(std::string_view s, size_t& pos, size_t minDigits, size_t maxDigits) {
  const size_t start = pos;
  int v = 0;
  while (pos < s.size() && isDigit(s[pos]) && pos - start < maxDigits) v = v * 10 + (s[pos++] - '0');
  // No digits can give a negative value, so -1 is free to mean failure. The callers allow at most
  // four digits, which keeps v far from overflow. pos has moved even when the read fails, so a
  // caller must give up rather than try again from it.
  if (pos - start < minDigits) return -1;
  return v;
}

}  // namespace

bool TradeZeroCsvImporter::validate(std::string_view content) { return headerHasAll(content, kTradezeroCsvRequired); }

std::optional<int64_t> TradeZeroCsvImporter::parseDateTime(std::string_view tradeDate, std::string_view execTime) {
  const std::string d = trimCell(tradeDate), t = trimCell(execTime);
  if (d.empty() || t.empty()) return std::nullopt;
  DateTimeFields f;
  size_t p = 0;
  if ((f.month = readField(d, p, 1, 2)) < 0 || !skipChar(d, p, '/') || (f.day = readField(d, p, 1, 2)) < 0 ||
      !skipChar(d, p, '/'))
    return std::nullopt;
  // "5/3/24" (20YY) and "08/08/2022" both; three digits are no year.
  const size_t yearStart = p;
  // Requiring the cursor at the end rejects trailing text: "12/5/20245" reads 2024, leaves a digit
  // over and fails.
  if ((f.year = readField(d, p, 2, 4)) < 0 || p != d.size() || p - yearStart == 3) return std::nullopt;
  if (p - yearStart == 2) f.year += 2000;
  // The same cursor now walks the time cell. The hour may have one digit but minute and second
  // need two, so "9:30:05" passes and "9:5:05" does not.
  p = 0;
  if ((f.hour = readField(t, p, 1, 2)) < 0 || !skipChar(t, p, ':') || (f.minute = readField(t, p, 2, 2)) < 0 ||
      !skipChar(t, p, ':') || (f.second = readField(t, p, 2, 2)) < 0 || p != t.size())
    return std::nullopt;
  return epochMsFromUtcFields(f);
}

std::vector<Execution> TradeZeroCsvImporter::extractExecutions(std::string_view content, ExecutionAmounts* amounts) {
  std::vector<Execution> out;
  const CsvTable rows = readCsvRows(content);
  if (rows.size() < 2) return out;
  const StatementHeader header(rows.row(0));
  const int date = header.indexOf("T/D"), side = header.indexOf("Side"), sym = header.indexOf("Symbol"),
            qty = header.indexOf("Qty"), price = header.indexOf("Price"), time = header.indexOf("Exec Time"),
            comm = header.indexOf("Comm");
  // Comm is left out of this test, although validate requires it.
  for (int idx : {date, side, sym, qty, price, time})
    if (idx < 0) return out;
  std::vector<int> feeColumns;
  for (std::string_view name : kTradezeroCsvFeeColumns)
    if (const int idx = header.indexOf(name); idx >= 0) feeColumns.push_back(idx);

  for (size_t r = 1; r < rows.size(); ++r) {
    const CsvRowView row = rows.row(r);
    Execution e;
    const std::string s = toUpperUtf8(cellAt(row, side));
    // Four codes fold into two sides, so the execution does not say whether a fill opens or closes
    // a position; that is left to the pairing.
    if (s == "B" || s == "BC") {
      e.side = "Buy";
    } else if (s == "S" || s == "SS") {
      e.side = "Sell";
    } else {
      continue;
    }
    e.symbol = cellAt(row, sym);
    if (e.symbol.empty()) continue;
    const auto q = parseStatementNumber(cellAt(row, qty));
    // Written as a negated comparison, the test also drops a quantity that is not a number.
    if (!q || !(*q > 0)) continue;
    const auto p = parseStatementNumber(cellAt(row, price));
    if (!p) continue;
    const auto at = parseDateTime(cellAt(row, date), cellAt(row, time));
    if (!at) continue;
    e.quantity = *q;
    e.price = *p;
    e.time = *at;
    // An unreadable commission counts as zero and does not cost the row.
    e.commission = parseStatementNumber(cellAt(row, comm)).value_or(0.0);
    // The first data row has r = 1 and gets "tradezero:row2". Such an id depends on the row's
    // place in the file, which positionalId records: a row inserted above changes it.
    e.externalId = "tradezero:row" + std::to_string(r + 1);
    e.positionalId = true;
    // Fees are filed under externalId, so the id must be set before this step, and the step must
    // come before e is moved away. A row with SEC 0.02, TAF 0.01 and blanks elsewhere records
    // 0.03.
    if (amounts) {
      double fee = 0;
      for (int idx : feeColumns) fee += parseStatementNumber(cellAt(row, idx)).value_or(0.0);
      amounts->add(*e.externalId, 0.0, fee, e.quantity);
    }
    out.push_back(std::move(e));
  }
  return out;
}

std::string TradeZeroCsvImporter::displayLine(const PairedTrade& trade) { return standardDisplayLine(trade); }

ImportResult TradeZeroCsvImporter::run(std::string_view content, const StatementProgress& onProgress,
                                       const std::string& sheetId, const std::string& userId) {
  // Both lambdas below refer to this object, one filling it and the other reading it, so it is
  // declared here to outlive the whole import call.
  ExecutionAmounts amounts;
  StockImporterConstants k;
  k.parseLabel = "Parsing TradeZero trades\u2026";
  // FEE is asked for here because moneyCells writes to it.
  k.ensureColumns = standardColumnsOf({"COMMISSIONS", "FEE"});
  k.writesCommissions = true;
  k.externalIdPrefix = "tradezero:";
  k.keyPrefix = "tradezero_";
  k.sourceLabel = "TradeZero Trades";
  k.noTradesMessage =
      "No closed trades found in the TradeZero CSV. Make sure the date range includes complete round-trip pairs.";
  k.debugTag = "tradezero";
  k.moneyCells = [&amounts](const PairedTrade& t, const StatementColumns& cols, Json& data) {
    cols.put(data, "FEE", stringifyAmount(amounts.feeOf(t)));
  };
  return runStockFillImport(
      _db, k, [&] { return extractExecutions(content, &amounts); }, onProgress, sheetId, userId);
}

}  // namespace vp
