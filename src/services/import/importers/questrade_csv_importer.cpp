/*
 * Reads an orders export, keeps the executed orders and passes them to the shared stock-fill
 * runner, which gets extraction as a callback. Each row goes through a chain of checks in
 * extractExecutions, and the first one that fails drops it silently. The order of those checks
 * matters, because an order id is recorded as seen partway through the chain. The fee read there
 * as commission is what the moneyCells hook later writes to the FEE column.
 */
#include "services/import/importers/questrade_csv_importer.h"

#include <unordered_set>

#include "domain/utils/import_format.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"
#include "services/import/parsing/value_parser.h"
#include "services/import/reading/csv_rows.h"
#include "services/import/statement/statement_csv.h"
#include "services/import/statement/statement_text_scan.h"
#include "services/import/statement/stock_statement_import.h"

namespace vp {

namespace {

const std::vector<std::string_view> kQuestradeCsvRequired = {"Symbol",     "Status",      "Action",  "Fill qty",
                                                 "Fill price", "Time placed", "Order ID"};

}  // namespace

bool QuestradeCsvImporter::validate(std::string_view content) { return headerHasAll(content, kQuestradeCsvRequired); }

std::optional<int64_t> QuestradeCsvImporter::parseDateTime(std::string_view text) {
  const std::string trimmed = trimCell(text);
  if (trimmed.empty()) return std::nullopt;
  TextScan s(trimmed);
  std::string_view month;
  DateTimeFields f;
  bool pm = false;
  // The scanner advances with each call, so the order of this chain is the grammar itself: day,
  // month letters, year, time, AM or PM, end of text. The first mismatch ends it, and text left
  // over after the meridiem is refused too.
  if (!s.digits(1, 2, f.day) || !s.blanks() || !s.letters(3, month) || !s.blanks() || !s.digits(4, 4, f.year) ||
      !s.blanks() || !s.digits(1, 2, f.hour) || !s.literal(':') || !s.digits(2, 2, f.minute) || !s.literal(':') ||
      !s.digits(2, 2, f.second) || !s.blanks(false) || !s.meridiem(pm) || !s.atEnd())
    return std::nullopt;
  // The scan accepts three letters of whatever kind, so a word that is no month gets this far and
  // is caught by the 0.
  f.month = import_parsing::monthAbbrToInt(month);
  if (f.month == 0) return std::nullopt;
  // Needs both the hour and the meridiem, hence after the full scan: 9 with PM becomes 21.
  f.hour = hourOf12(f.hour, pm);
  return epochMsFromUtcFields(f);
}

std::vector<Execution> QuestradeCsvImporter::extractExecutions(std::string_view content) {
  std::vector<Execution> out;
  const CsvTable rows = readCsvRows(content);
  if (rows.size() < 2) return out;
  const StatementHeader header(rows.row(0));
  const int sym = header.indexOf("Symbol"), status = header.indexOf("Status"), action = header.indexOf("Action"),
            qty = header.indexOf("Fill qty"), price = header.indexOf("Fill price"),
            time = header.indexOf("Time placed"), fees = header.indexOf("Total fees"), id = header.indexOf("Order ID");
  // Total fees and Order ID may be absent here; validate asks for Order ID but not for Total fees.
  for (int idx : {sym, status, action, qty, price, time})
    if (idx < 0) return out;

  // Rows without an order id never enter this set, so they are not treated as duplicates of one
  // another.
  std::unordered_set<std::string> seen;
  for (size_t r = 1; r < rows.size(); ++r) {
    const CsvRowView row = rows.row(r);
    // Tested before the id is recorded, so a cancelled row doesn't use up its order: Cancelled 7
    // followed by Executed 7 still yields an execution.
    if (toLowerUtf8(cellAt(row, status)) != "executed") continue;
    std::string orderId = cellAt(row, id);
    // Commas go before the duplicate check, so "1,234" and "1234" count as the same order.
    std::erase(orderId, ',');
    // An order's later rows never count, whatever became of its first.
    if (!orderId.empty() && !seen.insert(orderId).second) continue;
    Execution e;
    e.symbol = cellAt(row, sym);
    if (e.symbol.empty()) continue;
    const std::string a = toUpperUtf8(cellAt(row, action));
    // Opening and closing actions fold into plain sides; which fill opens a trade is left to the
    // pairing.
    if (a == "BTO" || a == "BTC") {
      e.side = "Buy";
    } else if (a == "STC" || a == "STO") {
      e.side = "Sell";
    } else {
      continue;
    }
    const auto q = parseStatementNumber(cellAt(row, qty));
    // Written as a negated comparison so that NaN is refused as well, which a test for <= 0 would
    // let through.
    if (!q || !(*q > 0)) continue;
    const auto p = parseStatementNumber(cellAt(row, price));
    if (!p) continue;
    const auto at = parseDateTime(cellAt(row, time));
    if (!at) continue;
    e.quantity = *q;
    e.price = *p;
    e.time = *at;
    e.commission = parseStatementNumber(cellAt(row, fees)).value_or(0.0);
    if (orderId.empty()) {
      e.externalId = "questrade:row" + std::to_string(r + 1);
      e.positionalId = true;
    } else {
      e.externalId = "questrade:" + orderId;
    }
    out.push_back(std::move(e));
  }
  return out;
}

std::string QuestradeCsvImporter::displayLine(const PairedTrade& trade) { return standardDisplayLine(trade); }

ImportResult QuestradeCsvImporter::run(std::string_view content, const StatementProgress& onProgress,
                                       const std::string& sheetId, const std::string& userId) {
  StockImporterConstants k;
  k.parseLabel = "Parsing Questrade orders\u2026";
  // The name must match the one moneyCells puts below.
  k.ensureColumns = standardColumnsOf({"FEE"});
  k.externalIdPrefix = "questrade:";
  k.keyPrefix = "questrade_";
  k.sourceLabel = "Questrade Orders";
  k.noTradesMessage =
      "No closed trades found in the Questrade CSV. The export may contain only Cancelled/Replaced rows, or all "
      "fills are on the same side. Make sure your date range covers complete round-trips.";
  k.debugTag = "questrade";
  k.moneyCells = [](const PairedTrade& t, const StatementColumns& cols, Json& data) {
    cols.put(data, "FEE", stringifyNum(t.commission));
  };
  return runStockFillImport(
      _db, k, [&] { return extractExecutions(content); }, onProgress, sheetId, userId);
}

}  // namespace vp
