/*
 * Reads the filled rows of an orders report into executions, and separately runs an import that
 * pairs executions into trades and writes each trade as column cells with its ids, fingerprint and
 * fills. The import is a set of callbacks on one config: `read` fills the local `trips`, and
 * `buildTrade` and `errorContext` index that same vector, so `read` has to run before them. The
 * number of trips that `read` returns is the number of units to build. The executions arrive
 * through the `executions` callback, so the pairing and writing do not depend on the report layout
 * they came from.
 */
#include "services/import/statement/futures_orders_import.h"

#include "domain/utils/import_format.h"
#include "domain/utils/statement_format.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"
#include "services/import/fingerprint/fingerprint_service.h"
#include "services/import/pairing/execution_pairer.h"
#include "services/import/reading/csv_rows.h"
#include "services/import/statement/fill_statement_import.h"
#include "services/import/statement/forex_statement.h"
#include "services/import/statement/statement_csv.h"

namespace vp {

namespace {

// Matched without regard to case or order, and extra columns are allowed. `readOrdersTab` looks up
// these same seven names, so a change here needs the same change there.
const std::vector<std::string_view> kOrdersTabHeaders = {"orderId",   "B/S",       "Product", "avgPrice",
                                                         "filledQty", "Fill Time", "Status"};

// Average prices of the matched orders, without their arithmetic's noise.
std::string futuresOrdersImportNum(double v) { return *stringifyNumTwoDecimals(roundStatementAmount(v)); }

}  // namespace

// Copies the first eight of the fill columns once and returns that same vector on each call. It
// relies on `fillColumnSpecs` holding at least eight entries with the wanted ones in front, so
// reordering that list changes what is seeded here.
const std::vector<ColumnSpec>& futuresOrderColumnSpecs() {
  static const std::vector<ColumnSpec> specs(fillColumnSpecs().begin(), fillColumnSpecs().begin() + 8);
  return specs;
}

std::string futuresOrderDisplayLine(const PairedTrade& t) {
  return joinDisplayParts({displayMonthDayTime(t.entryTime), t.symbol, t.direction, futuresOrdersImportNum(t.quantity),
                           futuresOrdersImportNum(t.avgEntryPrice) + "\u2192" + futuresOrdersImportNum(t.avgExitPrice)});
}

bool isOrdersTabReport(std::string_view text) { return headerHasAll(text, kOrdersTabHeaders); }

std::vector<Execution> readOrdersTab(std::string_view content, const std::string& timezone) {
  std::vector<Execution> out;
  const date::time_zone* zone = statementZone(timezone, WallTimeFallback::utc);
  const CsvTable rows = readCsvRows(content);
  if (rows.size() < 2) return out;
  const StatementHeader header(rows.row(0));
  const int orderId = header.indexOf("orderId"), side = header.indexOf("B/S"), product = header.indexOf("Product"),
            price = header.indexOf("avgPrice"), qty = header.indexOf("filledQty"),
            fillTime = header.indexOf("Fill Time"), status = header.indexOf("Status");
  // One absent column ends the read with no executions, since no row could pass the tests below.
  for (int idx : {orderId, side, product, price, qty, fillTime, status})
    if (idx < 0) return out;

  out.reserve(rows.size() - 1);
  for (size_t r = 1; r < rows.size(); ++r) {
    const CsvRowView row = rows.row(r);
    // Lower-casing lets "Filled" and "FILLED" through, while a status with any other wording drops
    // the row.
    if (toLowerUtf8(cellAt(row, status)) != "filled") continue;
    Execution e;
    e.side = cellAt(row, side);
    if (e.side.empty()) continue;
    e.symbol = cellAt(row, product);
    if (e.symbol.empty()) continue;
    const auto p = parseStatementNumber(cellAt(row, price));
    if (!p) continue;
    const auto q = parseStatementNumber(cellAt(row, qty));
    // The quantity must be above zero, whereas the price only has to be a number, so zero and
    // negative prices are kept.
    if (!q || *q <= 0) continue;
    const auto fields = parseSlashDateTime(cellAt(row, fillTime));
    if (!fields) continue;
    e.price = *p;
    e.quantity = *q;
    e.time = statementInstant(*fields, zone, WallTimeFallback::utc);
    std::string id = cellAt(row, orderId);
    if (!id.empty()) e.externalId = std::move(id);
    out.push_back(std::move(e));
  }
  return out;
}

ImportResult runFuturesOrdersImport(db::AppDatabase& db, const FuturesOrdersImport& import,
                                    const StatementProgress& onProgress, const std::string& sheetId,
                                    const std::string& userId) {
  std::vector<PairedTrade> trips;
  StatementImportConfig c;
  c.parseLabel = "Parsing " + import.platform + " orders\u2026";
  c.readLabel = "Pairing fills FIFO\u2026";
  c.seedColumns = futuresOrderColumnSpecs();
  c.noUnitsMessage = import.noTradesMessage;
  c.sourceLabel = import.sourceLabel;
  c.debugTag = import.debugTag;
  // The callbacks capture locals by reference. That holds because `run` is called below, before
  // this function returns.
  c.read = [&] {
    trips = pairStatementExecutions(import.executions(), pairExecutionsFifo);
    return trips.size();
  };
  c.buildTrade = [&](size_t i, const StatementColumns& cols) {
    const PairedTrade& t = trips[i];
    StatementTrade out;
    cols.put(out.data, "TICKER", t.symbol);
    cols.put(out.data, "ENTRY_DATETIME", isoUtcMs(t.entryTime));
    cols.put(out.data, "EXIT_DATETIME", isoUtcMs(t.exitTime));
    cols.put(out.data, "ENTRY_PRICE", futuresOrdersImportNum(t.avgEntryPrice));
    cols.put(out.data, "EXIT_PRICE", futuresOrdersImportNum(t.avgExitPrice));
    cols.put(out.data, "FIRST_ENTRY_PRICE", futuresOrdersImportNum(t.firstEntryPrice));
    cols.put(out.data, "LAST_EXIT_PRICE", futuresOrdersImportNum(t.lastExitPrice));
    cols.put(out.data, "QUANTITY", futuresOrdersImportNum(t.quantity));
    cols.put(out.data, "DIRECTION", t.direction);
    cols.put(out.data, "HOLDING_TIME", formatMinuteHoldingTime(t.entryTime, t.exitTime));
    // With no cell written, the trade goes back bare, without id, fingerprint or fills.
    if (out.data.empty()) return out;
    const std::string entryId = t.entryExternalId.value_or(""), exitId = t.exitExternalId.value_or("");
    // One known id is enough: entry "17" with no exit id gives "ntord:17-". With neither, the
    // external id stays unset.
    if (!entryId.empty() || !exitId.empty()) out.externalId = import.idPrefix + ":" + entryId + "-" + exitId;
    out.externalIdIsPositional = t.positionalIds;
    // The fingerprint is given the unrounded averages, not the two-decimal cell texts. The empty
    // argument is the place where the P&L goes, which these orders do not have.
    out.fingerprint = FingerprintService::computeStrict(t.symbol, t.direction, t.entryTime, t.avgEntryPrice,
                                                        t.exitTime, t.avgExitPrice, std::nullopt, t.quantity);
    out.displayLine = futuresOrderDisplayLine(t);
    out.fills = t.fills;
    return out;
  };
  c.candidateKey = [&](size_t i) { return import.idPrefix + "_" + std::to_string(i); };
  c.errorContext = [&](size_t i) { return Json{{"symbol", trips[i].symbol}, {"qty", trips[i].quantity}}; };
  return StatementImportRunner(db).run(c, onProgress, sheetId, userId);
}

}  // namespace vp
