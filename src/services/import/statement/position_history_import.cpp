/*
 * Reads a report whose rows are already closed round trips and writes each one as a trade, with no
 * pairing step. `readPositionHistory` settles direction, entry and exit from the two timestamps,
 * and the import then turns each trip into cells, ids and a fingerprint through callbacks on one
 * config. `read` fills both `trips` and `fileCommissions`, which `buildTrade` relies on, so the
 * whole file is read before the first trade is built. That order is what lets one commission
 * anywhere in the file decide the commission source for all its trips.
 */
#include "services/import/statement/position_history_import.h"

#include <algorithm>
#include <cmath>

#include "domain/utils/statement_format.h"
#include "services/import/fingerprint/fingerprint_service.h"
#include "services/import/reading/csv_rows.h"
#include "services/import/statement/statement_csv.h"

namespace vp {

namespace {

// All twelve are needed to recognise the report, but "Position ID" is not used when the rows are
// read.
const std::vector<std::string_view> kReportHeaders = {
    "Position ID", "Buy Fill ID", "Sell Fill ID", "Avg. Buy", "Avg. Sell",        "Product",
    "Paired Qty",  "Buy Price",   "Sell Price",   "P/L",      "Bought Timestamp", "Sold Timestamp"};

std::optional<std::string> num(std::optional<double> v) { return stringifyNumTwoDecimals(v); }

std::optional<int64_t> positionHistoryImportReadTime(std::string_view cell, const StatementZone& zone) {
  const auto fields = parseSlashDateTime(cell);
  if (!fields) return std::nullopt;
  return zone.instantOf(*fields);
}

// `parseStatementNumber` refuses commas, so "1,234.50" has to become "1234.50" before it is
// parsed.
std::string withoutCommas(std::string text) {
  std::erase(text, ',');
  return text;
}

}  // namespace

bool isPositionHistoryReport(std::string_view text) { return headerHasAll(text, kReportHeaders); }

// A rate of 0.85 for 3 contracts gives 0.85 * 3 * 2 = 5.10.
double planCommission(double ratePerSide, double quantity) {
  return std::round(ratePerSide * quantity * 2 * 100) / 100;
}

std::vector<PosHistRoundTrip> readPositionHistory(std::string_view content, const StatementZone& zone) {
  std::vector<PosHistRoundTrip> out;
  const CsvTable rows = readCsvRows(content);
  if (rows.size() < 2) return out;
  const StatementHeader header(rows.row(0));
  const int product = header.indexOf("Product"), qty = header.indexOf("Paired Qty"),
            buyPrice = header.indexOf("Buy Price"), sellPrice = header.indexOf("Sell Price"),
            avgBuy = header.indexOf("Avg. Buy"), avgSell = header.indexOf("Avg. Sell"), pnl = header.indexOf("P/L"),
            bought = header.indexOf("Bought Timestamp"), sold = header.indexOf("Sold Timestamp"),
            buyId = header.indexOf("Buy Fill ID"), sellId = header.indexOf("Sell Fill ID");
  // The commission columns are left out of this test because a report may lack them.
  for (int idx : {product, qty, buyPrice, sellPrice, avgBuy, avgSell, pnl, bought, sold, buyId, sellId})
    if (idx < 0) return out;
  // The first of "commissions" and "commission", whichever comes first.
  const int plural = header.indexOf("commissions"), singular = header.indexOf("commission");
  // With "commission" at 9 and "commissions" at 12 the result is 9. With neither it is -1, and the
  // rows then get no commission.
  const int commission = plural < 0 ? singular : (singular < 0 ? plural : std::min(plural, singular));

  out.reserve(rows.size() - 1);
  for (size_t r = 1; r < rows.size(); ++r) {
    const CsvRowView row = rows.row(r);
    PosHistRoundTrip t;
    t.symbol = cellAt(row, product);
    if (t.symbol.empty()) continue;
    const auto q = parseStatementNumber(cellAt(row, qty));
    if (!q || *q <= 0) continue;
    const auto bp = parseStatementNumber(cellAt(row, buyPrice));
    if (!bp) continue;
    const auto sp = parseStatementNumber(cellAt(row, sellPrice));
    if (!sp) continue;
    const auto buyTime = positionHistoryImportReadTime(cellAt(row, bought), zone);
    if (!buyTime) continue;
    const auto sellTime = positionHistoryImportReadTime(cellAt(row, sold), zone);
    if (!sellTime) continue;
    // The averages, the P/L and the commission may be missing or unreadable without dropping the
    // row, unlike the cells tested above.
    const auto ab = parseStatementNumber(cellAt(row, avgBuy));
    const auto as = parseStatementNumber(cellAt(row, avgSell));
    t.quantity = *q;
    t.pnl = parseStatementNumber(withoutCommas(cellAt(row, pnl)));
    if (commission >= 0) t.commission = parseStatementNumber(cellAt(row, commission));
    // The ids stay by side and are not swapped for a short, so the external id reads buy then sell
    // in both directions.
    t.buyFillId = cellAt(row, buyId);
    t.sellFillId = cellAt(row, sellId);
    // Bought at 10:05 for 4500 and sold at 10:00 for 4510 makes a Short that enters at 10:00 for
    // 4510 and exits at 10:05 for 4500. Equal times count as Long. Times, prices and averages
    // below must all swap on this one flag, or entry and exit would mix the two fills.
    const bool isShort = *buyTime > *sellTime;
    t.direction = isShort ? "Short" : "Long";
    t.entryTime = isShort ? *sellTime : *buyTime;
    t.exitTime = isShort ? *buyTime : *sellTime;
    t.entryPrice = isShort ? *sp : *bp;
    t.exitPrice = isShort ? *bp : *sp;
    t.avgEntryPrice = isShort ? as : ab;
    t.avgExitPrice = isShort ? ab : as;
    out.push_back(std::move(t));
  }
  return out;
}

std::string positionHistoryDisplayLine(const PosHistRoundTrip& t, const date::time_zone* zone) {
  return joinDisplayParts({displayMonthDayTime(t.entryTime, zone), t.symbol, t.direction, *num(t.quantity),
                           *num(t.entryPrice) + "\u2192" + *num(t.exitPrice)});
}

ImportResult runPositionHistoryImport(db::AppDatabase& db, std::string_view content,
                                      const StatementProgress& onProgress, const PositionHistoryImport& import,
                                      const std::string& sheetId, const std::string& timezoneId,
                                      const std::string& userId) {
  // `read` and `buildTrade` share this zone by reference, so the display line shows the same wall
  // clock the timestamps were read in.
  const StatementZone zone(timezoneId, import.debugTag);
  std::vector<PosHistRoundTrip> trips;
  bool fileCommissions = false;
  StatementImportConfig c;
  c.parseLabel = "Parsing " + import.platform + " Position History\u2026";
  c.readLabel = "Reading round-trips\u2026";
  c.seedColumns = import.columns;
  c.ensureColumns = import.columns;
  c.noUnitsMessage = import.noRoundTripsMessage;
  c.sourceLabel = import.platform + " Position History";
  c.debugTag = import.debugTag;
  c.read = [&] {
    trips = readPositionHistory(content, zone);
    // One empty cell must not discard the file's other commissions.
    for (const auto& t : trips) fileCommissions = fileCommissions || t.commission.has_value();
    return trips.size();
  };
  c.buildTrade = [&](size_t i, const StatementColumns& cols) {
    const PosHistRoundTrip& t = trips[i];
    StatementTrade out;
    cols.put(out.data, "TICKER", t.symbol);
    cols.put(out.data, "ENTRY_DATETIME", isoUtcMs(t.entryTime));
    cols.put(out.data, "EXIT_DATETIME", isoUtcMs(t.exitTime));
    // Each row's own fills: the averages are the whole position's, written on every row
    // of it, and disagree with the row's own P&L.
    cols.put(out.data, "ENTRY_PRICE", num(t.entryPrice));
    cols.put(out.data, "EXIT_PRICE", num(t.exitPrice));
    cols.put(out.data, "FIRST_ENTRY_PRICE", num(t.entryPrice));
    cols.put(out.data, "LAST_EXIT_PRICE", num(t.exitPrice));
    cols.put(out.data, "QUANTITY", num(t.quantity));
    cols.put(out.data, "DIRECTION", t.direction);
    cols.put(out.data, "HOLDING_TIME", formatSecondHoldingTime(t.entryTime, t.exitTime));
    cols.put(out.data, "PNL_GROSS", num(t.pnl));
    std::optional<double> commission;
    // Once the file has any commission, the plan is not consulted: a trip with an empty cell gets
    // neither a commission nor a net P&L. Mixing both sources would blend charged and estimated
    // costs in one import.
    if (fileCommissions) {
      commission = t.commission;
    } else if (auto rate = import.ratePerSide(t.symbol)) {
      commission = planCommission(*rate, t.quantity);
    }
    if (commission) {
      cols.put(out.data, "COMMISSIONS", num(commission));
      // The net needs both parts: a P&L of 100 and a commission of 5.10 give 94.90. Without a P&L
      // only the commission is written.
      if (t.pnl) cols.put(out.data, "PNL_NET", num(*t.pnl - *commission));
    }
    // Nothing was written for this trip, so it goes back without an id, fingerprint or display
    // line.
    if (out.data.empty()) return out;
    if (!t.buyFillId.empty() || !t.sellFillId.empty())
      out.externalId = import.idPrefix + ":" + t.buyFillId + "-" + t.sellFillId;
    // It is given the fills' own prices and the file's P&L before commission. Commission is not
    // among the arguments, so a different plan rate does not change the inputs.
    out.fingerprint = FingerprintService::computeStrict(t.symbol, t.direction, t.entryTime, t.entryPrice, t.exitTime,
                                                        t.exitPrice, t.pnl, t.quantity);
    out.displayLine = positionHistoryDisplayLine(t, zone.zone());
    return out;
  };
  // The key is built from the trip's index among the kept rows, so dropped rows do not count in
  // it.
  c.candidateKey = [&](size_t i) { return import.idPrefix + "_" + std::to_string(i); };
  c.errorContext = [&](size_t i) { return Json{{"symbol", trips[i].symbol}, {"qty", trips[i].quantity}}; };
  return StatementImportRunner(db).run(c, onProgress, sheetId, userId);
}

}  // namespace vp
