/*
 * Turns blotter text into executions, pairs them by position and imports one trade per closed
 * round trip. extractExecutions sends each row through classifySide and parseDateTimeUs and drops
 * rows it can't use without reporting them. The paired trips live in a local vector of run that
 * the config callbacks share by reference, so read has to fill it before buildTrade or
 * errorContext index into it. Commission and fee columns are merged into one cost per execution,
 * which is later taken off the gross result.
 */
#include "services/import/importers/lightspeed_csv_importer.h"

#include <cmath>

#include "domain/utils/import_format.h"
#include "domain/utils/unicode.h"
#include "services/import/fingerprint/fingerprint_service.h"
#include "services/import/pairing/execution_pairer.h"
#include "services/import/reading/csv_rows.h"
#include "services/import/statement/statement_csv.h"
#include "services/import/statement/stock_statement_import.h"
#include "services/import/statement/zoned_round_trips.h"

namespace vp {

namespace {

// validate asks for more than extractExecutions needs: "Side", "Trade Number" and "Commission
// Amount" can be missing there without stopping the extraction.
const std::vector<std::string_view> kLightspeedCsvRequired = {"Side",         "Symbol",            "Buy/Sell",      "Price",
                                                 "Qty",          "Trade Number",      "Commission Amount",
                                                 "Raw Exec. Time"};
const std::vector<std::string_view> kFees = {"FeeSEC", "FeeMF",    "Fee1",   "Fee2",
                                             "Fee3",   "FeeStamp", "FeeTAF", "Fee4"};

}  // namespace

bool LightspeedCsvImporter::validate(std::string_view content) { return headerHasAll(content, kLightspeedCsvRequired); }

// The whole trimmed label has to match, in any case, so a bare "Buy" gives nullopt. Whether the
// label opens or closes a position is not passed on: "Long Buy" and "Buy to Cover" both end as
// "Buy".
std::optional<std::string> LightspeedCsvImporter::classifySide(std::string_view label) {
  const std::string l = toLowerUtf8(trimUtf8(label));
  if (l == "long buy" || l == "buy to open (bto)" || l == "buy to cover" || l == "buy to close (btc)") return "Buy";
  if (l == "long sell" || l == "sell to close (stc)" || l == "short sale" || l == "sell to open (sto)" ||
      l == "sell to open (stc)")
    return "Sell";
  return std::nullopt;
}

std::optional<int64_t> LightspeedCsvImporter::parseDateTimeUs(std::string_view text, std::string_view timezone) {
  const auto fields = parseSlashDateTime(text);
  if (!fields) return std::nullopt;
  return wallClockInNamedZone(*fields, timezone);
}

std::vector<Execution> LightspeedCsvImporter::extractExecutions(std::string_view content,
                                                                std::string_view timezone) {
  std::vector<Execution> out;
  const CsvTable rows = readCsvRows(content);
  if (rows.size() < 2) return out;
  const StatementHeader h(rows.row(0));
  const int symbol = h.indexOf("Symbol"), side = h.indexOf("Buy/Sell"), price = h.indexOf("Price"),
            qty = h.indexOf("Qty"), time = h.indexOf("Raw Exec. Time"), trade = h.indexOf("Trade Number"),
            commission = h.indexOf("Commission Amount"), security = h.indexOf("Security Type");
  // Security Type, Trade Number and Commission Amount are left out of this test because their
  // absence is handled row by row below.
  for (int idx : {symbol, side, price, qty, time})
    if (idx < 0) return out;
  // Fee columns are looked up once here, and the ones the header lacks are left out, so the row
  // loop needs no further test for them.
  std::vector<int> fees;
  for (std::string_view fee : kFees)
    if (int i = h.indexOf(fee); i >= 0) fees.push_back(i);

  out.reserve(rows.size() - 1);
  for (size_t r = 1; r < rows.size(); ++r) {
    const CsvRowView row = rows.row(r);
    // Without this column, or with an empty cell in it, a row counts as stock. A filled cell with
    // another type, such as "Option", drops the row.
    if (security >= 0) {
      const std::string type = toLowerUtf8(cellAt(row, security));
      if (!type.empty() && type != "equity" && type != "stock" && type != "common stock") continue;
    }
    const auto s = classifySide(cellAt(row, side));
    if (!s) continue;
    Execution e;
    e.symbol = cellAt(row, symbol);
    if (e.symbol.empty()) continue;
    const auto q = parseStatementNumber(cellAt(row, qty));
    if (!q || *q == 0) continue;
    const auto p = parseStatementNumber(cellAt(row, price));
    if (!p) continue;
    const auto at = parseDateTimeUs(cellAt(row, time), timezone);
    if (!at) continue;
    e.side = *s;
    // Direction comes from the label alone, so a quantity of -100 is stored as 100.
    e.quantity = std::fabs(*q);
    e.price = *p;
    e.time = *at;
    // A missing column or an unreadable cell counts as 0, and -1.50 is stored as the cost 1.50.
    e.commission = commission < 0 ? 0.0 : std::fabs(parseStatementNumber(cellAt(row, commission)).value_or(0.0));
    for (int fee : fees) e.commission += parseStatementNumber(cellAt(row, fee)).value_or(0.0);
    const std::string id = cellAt(row, trade);
    if (!id.empty()) {
      e.externalId = "lightspeed:" + id;
    } else {
      // Numbered with the header as row 1, so the first data row gives "lightspeed:row2". The
      // number depends on what else the export holds, hence the positional mark.
      e.externalId = "lightspeed:row" + std::to_string(r + 1);
      e.positionalId = true;
    }
    out.push_back(std::move(e));
  }
  return out;
}

ImportResult LightspeedCsvImporter::run(std::string_view content, const StatementProgress& onProgress,
                                        const std::string& sheetId, const std::string& timezone,
                                        const std::string& userId) {
  std::vector<PairedTrade> trips;
  StatementImportConfig c;
  c.parseLabel = "Parsing Lightspeed blotter\u2026";
  c.readLabel = "Pairing fills (position-cycle)\u2026";
  c.seedColumns = standardSeedColumns();
  c.ensureColumns = standardColumnsOf({"COMMISSIONS", "PNL_GROSS", "PNL_NET"});
  c.noUnitsMessage =
      "No closed trades found in the Lightspeed CSV. Make sure the blotter date range covers complete round-trips "
      "(an opening fill + an opposing closing fill on the same symbol).";
  c.sourceLabel = "Lightspeed Blotter";
  c.debugTag = "lightspeed";
  c.read = [&] {
    trips = pairStatementExecutions(extractExecutions(content, timezone), &pairExecutionsByPosition);
    return trips.size();
  };
  c.buildTrade = [&](size_t i, const StatementColumns& cols) {
    const PairedTrade& t = trips[i];
    // Gross is rounded before costs come off, and the same rounded value goes into the
    // fingerprint. With a gross of 50 and costs of 1.02, PNL_NET becomes 48.98.
    const double gross = roundToFourDecimals(roundTripGross(t));
    StatementTrade out;
    cols.put(out.data, "TICKER", t.symbol);
    putRoundTripCells(cols, out.data, t, t.commission);
    cols.put(out.data, "PNL_GROSS", stringifyNum(gross));
    cols.put(out.data, "PNL_NET", stringifyNum(roundToFourDecimals(gross - t.commission)));
    cols.put(out.data, "HOLDING_TIME", formatHoldingTime(t.entryTime, t.exitTime));
    // With no cell written there is no trade to identify, so the result goes back without id,
    // fingerprint or fills.
    if (out.data.empty()) return out;
    out.externalId = roundTripExternalId("lightspeed:", t);
    out.externalIdIsPositional = t.positionalIds;
    out.fingerprint = FingerprintService::computeStrict(t.symbol, t.direction, t.entryTime, t.avgEntryPrice,
                                                        t.exitTime, t.avgExitPrice, gross, t.quantity);
    out.displayLine = standardDisplayLine(t);
    out.fills = t.fills;
    return out;
  };
  c.candidateKey = [](size_t i) { return "lightspeed_" + std::to_string(i); };
  c.errorContext = [&](size_t i) { return Json{{"symbol", trips[i].symbol}, {"qty", trips[i].quantity}}; };
  return StatementImportRunner(_db).run(c, onProgress, sheetId, userId);
}

}  // namespace vp
