/*
 * Reads filled order rows into executions and hands them to the import shared by the futures order
 * exports. Control starts in run, which fills a FuturesOrdersImport whose executions callback
 * calls extractExecutions; that finds its columns by header name and uses parseFilledAt for the
 * time. A row that fails a test is skipped without a message, so a file with no usable row simply
 * gives an empty list.
 */
#include "services/import/importers/topstep_orders_csv_importer.h"

#include "domain/broker/contract_specs.h"
#include "domain/utils/unicode.h"
#include "services/import/reading/csv_rows.h"
#include "services/import/statement/futures_orders_import.h"
#include "services/import/statement/statement_csv.h"
#include "services/import/statement/stock_statement_import.h"

namespace vp {

namespace {

const std::vector<std::string_view> kTopstepOrdersCsvHeaders = {"Id",       "ContractName", "Status",      "Size",
                                                "Side",     "FilledAt",     "ExecutePrice"};

}  // namespace

// The byte-order mark goes first, as it would otherwise stick to the first header name and "Id"
// would not match.
bool TopStepOrdersCsvImporter::validate(std::string_view text) { return headerHasAll(stripBom(text), kTopstepOrdersCsvHeaders); }

std::optional<int64_t> TopStepOrdersCsvImporter::parseFilledAt(std::string_view text) {
  // The test below counts from the end, so blanks must be trimmed first: in "12/05/2024 09:30:15
  // -05:00" the sign is sixth from last and the colon third from last. The size check comes first
  // because t.size() - 6 is unsigned and would wrap on a short cell.
  const std::string t = trimCell(text);
  // The reader takes the offset as optional; here it is required.
  if (t.size() < 6 || (t[t.size() - 6] != '+' && t[t.size() - 6] != '-') || t[t.size() - 3] != ':')
    return std::nullopt;
  SlashDateTimeForm form;
  form.offset = SlashDateTimeForm::Offset::colon;
  return parseSlashInstant(t, form);
}

std::vector<Execution> TopStepOrdersCsvImporter::extractExecutions(std::string_view content) {
  std::vector<Execution> out;
  const CsvTable rows = readCsvRows(stripBom(content));
  if (rows.size() < 2) return out;
  const StatementHeader header(rows.row(0));
  const int id = header.indexOf("Id"), contract = header.indexOf("ContractName"), status = header.indexOf("Status"),
            size = header.indexOf("Size"), side = header.indexOf("Side"), filledAt = header.indexOf("FilledAt"),
            price = header.indexOf("ExecutePrice");
  // One missing column gives an empty result, so no row is read with an index of -1.
  for (int idx : {id, contract, status, size, side, filledAt, price})
    if (idx < 0) return out;

  out.reserve(rows.size() - 1);
  for (size_t r = 1; r < rows.size(); ++r) {
    const CsvRowView row = rows.row(r);
    if (toLowerUtf8(cellAt(row, status)) != "filled") continue;
    const std::string name = cellAt(row, contract);
    if (name.empty()) continue;
    const std::string bidAsk = toLowerUtf8(cellAt(row, side));
    if (bidAsk != "bid" && bidAsk != "ask") continue;
    const auto q = parseStatementNumber(cellAt(row, size));
    // Zero and negative sizes are dropped, while a price only has to be readable.
    if (!q || *q <= 0) continue;
    const auto p = parseStatementNumber(cellAt(row, price));
    if (!p) continue;
    const auto time = parseFilledAt(cellAt(row, filledAt));
    if (!time) continue;
    Execution e;
    e.symbol = stripFuturesExpiry(name);
    e.side = bidAsk == "bid" ? "Buy" : "Sell";
    e.quantity = *q;
    e.price = *p;
    e.time = *time;
    // A blank Id keeps the row but leaves externalId unset.
    std::string orderId = cellAt(row, id);
    if (!orderId.empty()) e.externalId = std::move(orderId);
    out.push_back(std::move(e));
  }
  return out;
}

std::string TopStepOrdersCsvImporter::displayLine(const PairedTrade& t) { return futuresOrderDisplayLine(t); }

ImportResult TopStepOrdersCsvImporter::run(std::string_view content, const StatementProgress& onProgress,
                                           const std::string& sheetId, const std::string& userId) {
  // The callback copies the view, not the text behind it, so the content must stay alive until the
  // import returns.
  FuturesOrdersImport import;
  import.platform = "TopStep";
  import.sourceLabel = "TopStep Orders";
  import.noTradesMessage =
      "No closed Filled orders found in the TopStep Orders CSV. Make sure you exported the Orders tab with the right "
      "date range and that the file has rows with Status='Filled'.";
  import.debugTag = "tsorders";
  import.idPrefix = "tsord";
  import.executions = [content] { return extractExecutions(content); };
  return runFuturesOrdersImport(_db, import, onProgress, sheetId, userId);
}

}  // namespace vp
