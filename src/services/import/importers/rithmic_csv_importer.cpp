/*
 * Cuts one named section out of a multi-section export, turns its filled orders into executions
 * and sends the paired round trips to the shared fill-statement runner. validate and
 * extractExecutions both start from sectionRows, so they judge the same rows. Rows elsewhere in
 * the text never reach the table, and the section's own first row serves as the header. A row that
 * fails a check is skipped silently.
 */
#include "services/import/importers/rithmic_csv_importer.h"

#include <algorithm>

#include "domain/broker/contract_specs.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"
#include "services/import/pairing/execution_pairer.h"
#include "services/import/reading/csv_rows.h"
#include "services/import/reading/multi_section_csv.h"
#include "services/import/statement/fill_statement_import.h"
#include "services/import/statement/statement_csv.h"

namespace vp {

namespace {

constexpr std::string_view kSection = "Completed Orders";

const std::vector<std::string_view> kRithmicCsvRequired = {"Status",         "Buy/Sell",          "Symbol",    "Avg Fill Price",
                                                 "Order Number",   "Update Time (EDT)", "Qty Filled"};

CsvTable sectionRows(std::string_view content) {
  const auto section = extractCsvSection(content, kSection);
  // A missing section and an empty one both give an empty table, so callers must look at size()
  // before asking for row 0.
  if (!section || section->empty()) return {};
  return readCsvRows(*section);
}

// Takes its own copy of the cell because it removes the dollar sign in place: "$4.20" is read as
// 4.2. Text that is still no number gives nullopt.
std::optional<double> commission(std::string text) {
  std::erase(text, '$');
  return parseStatementNumber(text);
}

}  // namespace

bool RithmicCsvImporter::validate(std::string_view text) {
  const CsvTable rows = sectionRows(text);
  if (rows.size() == 0) return false;
  // The header is looked up in the section's rows, not at the top of the text, where other content
  // may stand.
  const StatementHeader header(rows.row(0));
  for (std::string_view name : kRithmicCsvRequired)
    if (header.indexOf(name) < 0) return false;
  return true;
}

std::optional<int64_t> RithmicCsvImporter::parseDateTimeIso(std::string_view text) {
  const auto f = parseDashDateTime(text, /*twoDigitFields=*/false, /*fraction=*/false);
  if (!f) return std::nullopt;
  return epochMsFromUtcFields(*f);
}

std::vector<Execution> RithmicCsvImporter::extractExecutions(std::string_view content) {
  std::vector<Execution> out;
  const CsvTable rows = sectionRows(content);
  if (rows.size() < 2) return out;
  const StatementHeader header(rows.row(0));
  const int status = header.indexOf("Status"), buySell = header.indexOf("Buy/Sell"), symbol = header.indexOf("Symbol"),
            price = header.indexOf("Avg Fill Price"), qty = header.indexOf("Qty Filled"),
            time = header.indexOf("Update Time (EDT)"), orderNumber = header.indexOf("Order Number"),
            fee = header.indexOf("Commission");
  // Order Number and Commission are left out: without an order number the id falls back to the
  // row, and without a readable commission the amount is 0.
  for (int idx : {status, buySell, symbol, price, qty, time})
    if (idx < 0) return out;

  for (size_t r = 1; r < rows.size(); ++r) {
    const CsvRowView row = rows.row(r);
    if (toLowerUtf8(cellAt(row, status)) != "filled") continue;
    const std::string side = cellAt(row, buySell);
    Execution e;
    // The match is exact apart from case, so a cell with the whole word "Buy" is skipped.
    if (side == "B" || side == "b") {
      e.side = "Buy";
    } else if (side == "S" || side == "s") {
      e.side = "Sell";
    } else {
      continue;
    }
    e.symbol = stripFuturesExpiry(cellAt(row, symbol));
    // Tested after the contract month is stripped, so a symbol of which nothing remains is dropped
    // as well.
    if (e.symbol.empty()) continue;
    const auto q = parseStatementNumber(cellAt(row, qty));
    if (!q || *q <= 0) continue;
    const auto p = parseStatementNumber(cellAt(row, price));
    if (!p) continue;
    const auto at = parseDateTimeIso(cellAt(row, time));
    if (!at) continue;
    e.quantity = *q;
    e.price = *p;
    e.time = *at;
    // The sign is kept as written; only an unreadable amount is replaced, by 0, so that it doesn't
    // cost the row.
    e.commission = commission(cellAt(row, fee)).value_or(0);
    const std::string id = cellAt(row, orderNumber);
    if (id.empty()) {
      // Rows are counted within the section, its header being row 1. The second order below the
      // header is rithmic:row3 wherever the section stands in the export.
      e.externalId = "rithmic:row" + std::to_string(r + 1);
      e.positionalId = true;
    } else {
      e.externalId = "rithmic:" + id;
    }
    out.push_back(std::move(e));
  }
  return out;
}

std::string RithmicCsvImporter::displayLine(const PairedTrade& trade) { return fillDisplayLine(trade); }

ImportResult RithmicCsvImporter::run(std::string_view content, const StatementProgress& onProgress,
                                     const std::string& sheetId, const std::string& userId) {
  FillImportSettings s;
  s.parseLabel = "Parsing Rithmic Completed Orders\u2026";
  s.seedColumns = fillColumnSpecs();
  // Relies on the commissions column being the last of the shared specs; a column appended there
  // would be ensured instead.
  s.ensureColumns = {fillColumnSpecs().back()};  // Commissions
  s.noTradesMessage =
      "No closed trades found in the Rithmic CSV. The Completed Orders section may contain only Cancelled rows, or "
      "all fills are on the same side. Make sure your date range covers complete round-trips.";
  s.sourceLabel = "Rithmic Completed Orders";
  s.debugTag = "rithmic";
  s.externalIdPrefix = "rithmic:";
  s.keyPrefix = "rithmic_";
  s.money = FillImportSettings::Money::commissions;
  // Extraction and pairing happen only when the runner calls this, and content is captured by
  // reference, so the call must come before run returns.
  s.roundTrips = [&] { return pairStatementExecutions(extractExecutions(content), pairExecutionsFifo); };
  return runFillStatementImport(_db, s, onProgress, sheetId, userId);
}

}  // namespace vp
