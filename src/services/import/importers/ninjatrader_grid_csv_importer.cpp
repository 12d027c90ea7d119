/*
 * Reads the Trade Performance grid of NinjaTrader, where each row is already a complete round
 * trip, and stores each as one trade. Columns are found by name, so their order is free and some
 * may be absent. The Profit column is taken as net, and the gross result is rebuilt by adding the
 * fees back. Rows whose times cannot be read are collected as errors, while rows failing other
 * checks are passed over. In run, the read callback fills both the trips and the errors, so it
 * must precede the callbacks that use them.
 */
#include "services/import/importers/ninjatrader_grid_csv_importer.h"

#include <cctype>
#include <cmath>

#include "domain/models/bad_state_error.h"
#include "domain/utils/statement_format.h"
#include "domain/utils/unicode.h"
#include "services/import/fingerprint/fingerprint_service.h"
#include "services/import/importers/ninjatrader_position_history_csv_importer.h"
#include "services/import/reading/csv_rows.h"
#include "services/import/statement/statement_csv.h"
#include "services/import/statement/statement_zone.h"

namespace vp {

namespace {

constexpr const char* kTag = "ninjatrader-grid";

// The columns that carry a trade of the Trade Performance grid. The fee columns come
// only with some account connections, and a grid set to fewer columns may lack the
// trade number (trades are then numbered in file order) and the commission (0).
const std::vector<std::string_view> kHeaders = {"Instrument", "Market pos.", "Qty",       "Entry price",
                                                "Exit price", "Entry time",  "Exit time", "Profit"};

std::string ninjatraderGridCsvNum(double v) { return *stringifyNumTwoDecimals(v); }

// Clears the binary residue that sums of decimals leave, so 0.1 + 0.2 is stored as 0.3. Halves
// round away from zero.
double toCents(double v) { return std::round(v * 100) / 100; }

// Grids carry the computer's own clock format: 12-hour with AM/PM or 24-hour, with or
// without seconds, even mixed in one file.
std::optional<int64_t> readTime(std::string_view cell, const StatementZone& zone) {
  // Tries 12-hour with seconds, 12-hour without, 24-hour with and 24-hour without, and takes the
  // first form that fits. As this is done for each cell, one file may mix them.
  for (const bool twelveHour : {true, false}) {
    for (const bool withSeconds : {true, false}) {
      SlashDateTimeForm form;
      form.twelveHour = twelveHour;
      form.withSeconds = withSeconds;
      // The digits as UTC, then their (carried-over) fields on the zone's wall clock.
      if (const auto asUtc = parseSlashInstant(cell, form)) return zone.instantOf(utcFields(*asUtc));
    }
  }
  return std::nullopt;
}

// Cuts an instrument such as "ES 03-24" down to "ES". The cast is needed because isspace is
// undefined for negative char values, which bytes outside ASCII can be.
std::string firstWord(const std::string& text) {
  size_t end = 0;
  while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
  return text.substr(0, end);
}

// Takes a resolved zone so that run can use one for all its trades; the public displayLine builds
// its own on each call.
std::string gridDisplayLine(const NtGridRoundTrip& t, const date::time_zone* zone) {
  return joinDisplayParts({displayMonthDayTime(t.entryTime, zone), t.symbol, t.direction, ninjatraderGridCsvNum(t.quantity),
                           ninjatraderGridCsvNum(t.entryPrice) + "\u2192" + ninjatraderGridCsvNum(t.exitPrice)});
}

}  // namespace

// Asks for the same eight columns that extractRoundTrips cannot do without; keep the two lists in
// step.
bool NinjaTraderGridCsvImporter::validate(std::string_view text) { return headerHasAll(text, kHeaders); }

std::optional<double> NinjaTraderGridCsvImporter::parseUsDollarNumber(std::string_view text) {
  std::string t = trimCell(text);
  if (t.empty()) return std::nullopt;
  double sign = 1.0;
  // Accounting style marks a loss with parentheses: "($1,234.50)" gives sign -1 and, once the
  // dollar sign and comma are gone, 1234.50, so the result is -1234.5. "()" and a lone "$" end up
  // empty and give nullopt.
  if (t.size() >= 2 && t.front() == '(' && t.back() == ')') {
    sign = -1.0;
    t = trimCell(std::string_view(t).substr(1, t.size() - 2));
  }
  std::erase_if(t, [](char c) { return c == '$' || c == ','; });
  t = trimCell(t);
  if (t.empty()) return std::nullopt;
  const auto v = parseStatementNumber(t);
  if (!v) return std::nullopt;
  return sign * *v;
}

// Returns the usable rows in file order, or nothing when there is no data row or a required column
// is missing. `unreadable` may be null, in which case rows with bad times are dropped unreported.
std::vector<NtGridRoundTrip> NinjaTraderGridCsvImporter::extractRoundTrips(std::string_view content,
                                                                           const std::string& timezoneId,
                                                                           std::vector<ImportError>* unreadable) {
  std::vector<NtGridRoundTrip> out;
  const CsvTable rows = readCsvRows(content);
  if (rows.size() < 2) return out;
  const StatementHeader h(rows.row(0));
  const int number = h.indexOf("Trade number"), instrument = h.indexOf("Instrument"), pos = h.indexOf("Market pos."),
            qty = h.indexOf("Qty"), entryPrice = h.indexOf("Entry price"), exitPrice = h.indexOf("Exit price"),
            entryTime = h.indexOf("Entry time"), exitTime = h.indexOf("Exit time"), profit = h.indexOf("Profit"),
            commission = h.indexOf("Commission");
  // Trade number, commission and the fee columns are left out of this check, so their indexes may
  // be negative further down.
  for (int idx : {instrument, pos, qty, entryPrice, exitPrice, entryTime, exitTime, profit})
    if (idx < 0) return out;
  const int clearing = h.indexOf("Clearing Fee"), exchange = h.indexOf("Exchange Fee"), ipFee = h.indexOf("IP Fee"),
            nfaFee = h.indexOf("NFA Fee");
  // A clearing or exchange fee column the grid has must be read; one it lacks is 0.
  auto fee = [](const CsvRowView& row, int idx) -> std::optional<double> {
    if (idx < 0) return 0.0;
    return parseUsDollarNumber(cellAt(row, idx));
  };

  const StatementZone zone(timezoneId, kTag);
  out.reserve(rows.size() - 1);
  for (size_t r = 1; r < rows.size(); ++r) {
    const CsvRowView row = rows.row(r);
    NtGridRoundTrip t;
    // Without a number column the count runs over the trades kept so far, so a skipped row uses up
    // no number: if the second data row is dropped, the third becomes trade 2.
    t.tradeNumber = number < 0 ? std::to_string(out.size() + 1) : cellAt(row, number);
    t.symbol = firstWord(cellAt(row, instrument));
    if (t.tradeNumber.empty() || t.symbol.empty()) continue;
    const std::string side = toLowerUtf8(cellAt(row, pos));
    if (side != "long" && side != "short") continue;
    t.direction = side == "long" ? "Long" : "Short";
    const auto q = parseStatementNumber(cellAt(row, qty));
    // The side comes from the position column, never from the sign of the quantity, so zero and
    // negative quantities are turned away.
    if (!q || *q <= 0) continue;
    const auto ep = parseStatementNumber(cellAt(row, entryPrice));
    const auto xp = parseStatementNumber(cellAt(row, exitPrice));
    if (!ep || !xp) continue;
    const auto et = readTime(cellAt(row, entryTime), zone);
    const auto xt = readTime(cellAt(row, exitTime), zone);
    // Checked after side, quantity and prices, so that only a row that otherwise looks like a
    // trade is reported. When both times fail, the message names the entry time.
    if (!et || !xt) {
      if (unreadable) {
        const bool entry = !et;
        unreadable->push_back(ImportError{
            static_cast<int64_t>(r + 1),
            std::string("The ") + (entry ? "entry" : "exit") + " time \"" + cellAt(row, entry ? entryTime : exitTime) +
                "\" of " + t.symbol + " is not a time this grid can be read with (like 3/7/2024 2:05:09 PM or "
                "3/7/2024 14:05); the trade was left out.",
            Json{{"symbol", t.symbol}, {"qty", *q}}});
      }
      continue;
    }
    const auto net = parseUsDollarNumber(cellAt(row, profit));
    const auto comm = fee(row, commission);
    const auto clear = fee(row, clearing);
    const auto exch = fee(row, exchange);
    // A commission, clearing or exchange cell that exists but cannot be read drops the row, since
    // counting it as 0 would give a wrong gross result.
    if (!net || !comm || !clear || !exch) continue;
    // These two fees are treated more leniently: one that cannot be read counts as 0 and the trade
    // is kept.
    const double ip = parseUsDollarNumber(cellAt(row, ipFee)).value_or(0.0);
    const double nfa = parseUsDollarNumber(cellAt(row, nfaFee)).value_or(0.0);
    t.quantity = *q;
    t.entryPrice = *ep;
    t.exitPrice = *xp;
    t.entryTime = *et;
    t.exitTime = *xt;
    t.netPnl = *net;
    t.fees = toCents(*comm + *clear + *exch + ip + nfa);
    // Profit 95.80 with commission 3.00, clearing 0.40 and exchange 1.00 gives fees of 4.40 and a
    // gross result of 100.20.
    t.grossPnl = toCents(*net + t.fees);
    out.push_back(std::move(t));
  }
  return out;
}

std::string NinjaTraderGridCsvImporter::displayLine(const NtGridRoundTrip& t, const std::string& timezoneId) {
  return gridDisplayLine(t, StatementZone(timezoneId, kTag).zone());
}

ImportResult NinjaTraderGridCsvImporter::run(std::string_view content, const StatementProgress& onProgress,
                                             const std::string& sheetId, const std::string& timezoneId,
                                             const std::string& userId) {
  const StatementZone zone(timezoneId, kTag);
  std::vector<NtGridRoundTrip> trips;
  StatementImportConfig c;
  c.parseLabel = "Parsing NinjaTrader Grid\u2026";
  c.readLabel = "Reading round-trips\u2026";
  c.seedColumns = NinjaTraderPositionHistoryCsvImporter::columnSpecs();
  c.ensureColumns = c.seedColumns;
  c.noUnitsMessage =
      "No round-trips found in the NinjaTrader Grid CSV. Export from NinjaTrader Desktop V8 \u2192 Control Center "
      "\u2192 Trade Performance \u2192 Trades \u2192 Generate \u2192 Right-click Export.";
  c.sourceLabel = "NinjaTrader Grid";
  c.debugTag = kTag;
  // Filled by read and handed on by errorsBeforeUnits, so it has to outlive both callbacks.
  std::vector<ImportError> unreadable;
  c.read = [&] {
    trips = extractRoundTrips(content, timezoneId, &unreadable);
    // A grid whose every trade has a time the reader cannot read holds round trips all
    // the same: say which time, not that there were none.
    if (trips.empty() && !unreadable.empty())
    {
      // Keeps the message only up to its semicolon, because the ending about one trade left out is
      // replaced by one saying that nothing was imported.
      std::string what = unreadable.front().message.substr(0, unreadable.front().message.find(';'));
      what[0] = 't';  // "The entry time ..." inside the sentence
      throw BadStateError("Row " + std::to_string(unreadable.front().rowNumber) + " of the NinjaTrader Grid CSV: " + what +
                          "; nothing was imported.");
    }
    return trips.size();
  };
  c.errorsBeforeUnits = [&] { return unreadable; };
  c.buildTrade = [&](size_t i, const StatementColumns& cols) {
    const NtGridRoundTrip& t = trips[i];
    StatementTrade out;
    cols.put(out.data, "TICKER", t.symbol);
    cols.put(out.data, "ENTRY_DATETIME", isoUtcMs(t.entryTime));
    cols.put(out.data, "EXIT_DATETIME", isoUtcMs(t.exitTime));
    cols.put(out.data, "ENTRY_PRICE", ninjatraderGridCsvNum(t.entryPrice));
    cols.put(out.data, "EXIT_PRICE", ninjatraderGridCsvNum(t.exitPrice));
    cols.put(out.data, "QUANTITY", ninjatraderGridCsvNum(t.quantity));
    cols.put(out.data, "DIRECTION", t.direction);
    cols.put(out.data, "HOLDING_TIME", formatSecondHoldingTime(t.entryTime, t.exitTime));
    cols.put(out.data, "COMMISSIONS", ninjatraderGridCsvNum(t.fees));
    cols.put(out.data, "PNL_GROSS", ninjatraderGridCsvNum(t.grossPnl));
    cols.put(out.data, "PNL_NET", ninjatraderGridCsvNum(t.netPnl));
    if (out.data.empty()) return out;
    // Each generated report numbers its trades from 1: the number names no stored trade.
    out.externalId = "ntgrid:" + t.tradeNumber;
    out.externalIdIsPositional = true;
    out.externalIdNumbersTradeInFile = true;
    // The trade number is not part of the fingerprint, so the same round trip has the same one in
    // a later report that numbers it differently.
    out.fingerprint = FingerprintService::computeStrict(t.symbol, t.direction, t.entryTime, t.entryPrice, t.exitTime,
                                                        t.exitPrice, t.grossPnl, t.quantity);
    out.displayLine = gridDisplayLine(t, zone.zone());
    return out;
  };
  // Uses the index rather than the trade number, so keys stay distinct even if a grid repeats a
  // number.
  c.candidateKey = [](size_t i) { return "ntgrid_" + std::to_string(i); };
  c.errorContext = [&](size_t i) { return Json{{"symbol", trips[i].symbol}, {"qty", trips[i].quantity}}; };
  return StatementImportRunner(_db).run(c, onProgress, sheetId, userId);
}

}  // namespace vp
