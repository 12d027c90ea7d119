#include "services/import/importers/tradovate_csv_importer.h"

#include "domain/utils/statement_format.h"
#include "domain/utils/time_utils.h"
#include "services/import/fingerprint/fingerprint_service.h"
#include "services/import/pairing/execution_pairer.h"
#include "services/import/reading/csv_rows.h"
#include "services/import/statement/statement_csv.h"

namespace vp {

namespace {

const std::vector<std::string_view> kRequired = {"orderId",   "B/S",       "Product", "avgPrice",
                                                 "filledQty", "Fill Time", "Status"};

bool isFilled(std::string_view status) {
  constexpr std::string_view kFilled = "filled";
  if (status.size() != kFilled.size()) return false;
  for (size_t i = 0; i < status.size(); ++i) {
    char c = status[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kFilled[i]) return false;
  }
  return true;
}

std::string num(double v) { return *stringifyNumTwoDecimals(v); }

}  // namespace

bool TradovateCsvImporter::validate(std::string_view text) { return headerHasAll(text, kRequired); }

const std::vector<ColumnSpec>& TradovateCsvImporter::futuresColumnSpecs() {
  static const std::vector<ColumnSpec> specs = {
      {"Entry Date, Time", "datetime", "ENTRY_DATETIME", std::nullopt, 150},
      {"Ticker", "autocomplete", "TICKER", std::nullopt, 100},
      {"Direction", "dropdown", "DIRECTION", std::vector<std::string>{"Long", "Short"}, 100},
      {"Quantity", "number", "QUANTITY", std::nullopt, 100},
      {"Entry Price", "number", "ENTRY_PRICE", std::nullopt, 100},
      {"Exit Date, Time", "datetime", "EXIT_DATETIME", std::nullopt, 150},
      {"Exit Price", "number", "EXIT_PRICE", std::nullopt, 100},
      {"Holding Time", "text", "HOLDING_TIME", std::nullopt, 110},
  };
  return specs;
}

std::vector<Execution> TradovateCsvImporter::extractExecutions(std::string_view content) {
  std::vector<Execution> out;
  const CsvTable rows = readCsvRows(content);
  if (rows.size() < 2) return out;
  const StatementHeader header(rows.row(0));
  const int orderId = header.indexOf("orderId"), side = header.indexOf("B/S"), product = header.indexOf("Product"),
            price = header.indexOf("avgPrice"), qty = header.indexOf("filledQty"),
            fillTime = header.indexOf("Fill Time"), status = header.indexOf("Status");
  for (int idx : {orderId, side, product, price, qty, fillTime, status})
    if (idx < 0) return out;

  out.reserve(rows.size() - 1);
  for (size_t r = 1; r < rows.size(); ++r) {
    const CsvRowView row = rows.row(r);
    if (!isFilled(cellAt(row, status))) continue;
    Execution e;
    e.side = cellAt(row, side);
    if (e.side.empty()) continue;
    e.symbol = cellAt(row, product);
    if (e.symbol.empty()) continue;
    const auto p = parseStatementNumber(cellAt(row, price));
    if (!p) continue;
    const auto q = parseStatementNumber(cellAt(row, qty));
    if (!q || *q <= 0) continue;
    const auto fields = parseSlashDateTime(cellAt(row, fillTime));
    if (!fields) continue;
    e.price = *p;
    e.quantity = *q;
    e.time = epochMsFromUtcFields(*fields);
    std::string id = cellAt(row, orderId);
    if (!id.empty()) e.externalId = std::move(id);
    out.push_back(std::move(e));
  }
  return out;
}

std::string TradovateCsvImporter::displayLine(const PairedTrade& t) {
  return joinDisplayParts({displayMonthDayTime(t.entryTime), t.symbol, t.direction, num(t.quantity),
                           num(t.avgEntryPrice) + "\u2192" + num(t.avgExitPrice)});
}

ImportResult TradovateCsvImporter::run(std::string_view content, const StatementProgress& onProgress,
                                       const std::string& sheetId, const std::string& userId) {
  std::vector<PairedTrade> trips;
  StatementImportConfig c;
  c.parseLabel = "Parsing Tradovate orders\u2026";
  c.readLabel = "Pairing fills FIFO\u2026";
  c.seedColumns = futuresColumnSpecs();
  c.noUnitsMessage =
      "No closed Filled orders found in the Tradovate CSV. Make sure you exported the Orders tab with the right "
      "date range and that the file has rows with Status='Filled'.";
  c.sourceLabel = "Tradovate Orders";
  c.debugTag = "tradovate";
  c.read = [&] {
    trips = pairStatementExecutions(extractExecutions(content), pairExecutionsFifo);
    return trips.size();
  };
  c.buildTrade = [&](size_t i, const StatementColumns& cols) {
    const PairedTrade& t = trips[i];
    StatementTrade out;
    cols.put(out.data, "TICKER", t.symbol);
    cols.put(out.data, "ENTRY_DATETIME", isoUtcMs(t.entryTime));
    cols.put(out.data, "EXIT_DATETIME", isoUtcMs(t.exitTime));
    cols.put(out.data, "ENTRY_PRICE", num(t.avgEntryPrice));
    cols.put(out.data, "EXIT_PRICE", num(t.avgExitPrice));
    cols.put(out.data, "FIRST_ENTRY_PRICE", num(t.firstEntryPrice));
    cols.put(out.data, "LAST_EXIT_PRICE", num(t.lastExitPrice));
    cols.put(out.data, "QUANTITY", num(t.quantity));
    cols.put(out.data, "DIRECTION", t.direction);
    cols.put(out.data, "HOLDING_TIME", formatMinuteHoldingTime(t.entryTime, t.exitTime));
    if (out.data.empty()) return out;
    const std::string entryId = t.entryExternalId.value_or(""), exitId = t.exitExternalId.value_or("");
    if (!entryId.empty() || !exitId.empty()) out.externalId = "tv:" + entryId + "-" + exitId;
    out.externalIdIsPositional = t.positionalIds;
    out.fingerprint = FingerprintService::computeStrict(t.symbol, t.direction, t.entryTime, t.avgEntryPrice,
                                                        t.exitTime, t.avgExitPrice, std::nullopt, t.quantity);
    out.displayLine = displayLine(t);
    out.fills = t.fills;
    return out;
  };
  c.candidateKey = [](size_t i) { return "tv_" + std::to_string(i); };
  c.errorContext = [&](size_t i) { return Json{{"symbol", trips[i].symbol}, {"qty", trips[i].quantity}}; };
  return StatementImportRunner(_db).run(c, onProgress, sheetId, userId);
}

}  // namespace vp
