/*
 * Turns paired round trips into sheet trades by filling in the statement runner's configuration.
 * The runner calls back to read the file, to build each trade by its index and to name it in keys
 * and errors. These callbacks share one list of round trips, which the read step fills, so it has
 * to run before the others. Which money cells are written depends on the importer's settings, and
 * the display line, fingerprint and external id are made from the same round trip.
 */
#include "services/import/statement/fill_statement_import.h"

#include <cmath>

#include "domain/broker/contract_specs.h"
#include "domain/utils/import_format.h"
#include "domain/utils/number_text.h"
#include "domain/utils/time_utils.h"
#include "services/import/fingerprint/fingerprint_service.h"
#include "services/import/statement/statement_csv.h"

namespace vp {

namespace {

// Averages, sums and shares of the fills, without their arithmetic's noise.
std::string fillStatementImportNum(double v) { return *stringifyAmount(v); }

}  // namespace

double optionContractMultiplier(std::string_view underlying) {
  // Leading blanks and dots go first, so "./MESH4" is looked up as "/MESH4".
  std::string_view u = underlying;
  while (!u.empty() && (u.front() == ' ' || u.front() == '.')) u.remove_prefix(1);
  if (!u.empty() && u.front() == '/') return symbolMultiplier(u).value_or(1.0);
  return 100.0;
}

double priceGrossPnl(const PairedTrade& t) {
  // A Short gains when the price falls: in at 10, out at 8, quantity 3 gives (10 − 8) × 3 = 6. No
  // multiplier is applied here; callers do that.
  const double perUnit = t.direction == "Short" ? t.avgEntryPrice - t.avgExitPrice : t.avgExitPrice - t.avgEntryPrice;
  return perUnit * t.quantity;
}

std::string fillDisplayLine(const PairedTrade& t, std::optional<double> netPnl) {
  std::string net;
  if (netPnl) {
    const double v = *netPnl == 0 ? 0.0 : *netPnl;  // no "-0.00"
    net = (v >= 0 ? "+" : "") + fixedText(v, 2);
  }
  return joinDisplayParts({displayMonthDayTime(t.entryTime), t.symbol, t.direction, fillStatementImportNum(t.quantity),
                           fillStatementImportNum(t.avgEntryPrice) + "\u2192" + fillStatementImportNum(t.avgExitPrice), net});
}

const std::vector<ColumnSpec>& fillColumnSpecs() {
  static const std::vector<ColumnSpec> specs = {
      {"Entry Date, Time", "datetime", "ENTRY_DATETIME", std::nullopt, 150},
      {"Ticker", "autocomplete", "TICKER", std::nullopt, 100},
      {"Direction", "dropdown", "DIRECTION", std::vector<std::string>{"Long", "Short"}, 100},
      {"Quantity", "number", "QUANTITY", std::nullopt, 100},
      {"Entry Price", "number", "ENTRY_PRICE", std::nullopt, 100},
      {"Exit Date, Time", "datetime", "EXIT_DATETIME", std::nullopt, 150},
      {"Exit Price", "number", "EXIT_PRICE", std::nullopt, 100},
      {"Holding Time", "text", "HOLDING_TIME", std::nullopt, 110},
      {"Commissions", "number", "COMMISSIONS", std::nullopt, 100},
  };
  return specs;
}

const std::vector<ColumnSpec>& fillColumnSpecsWithPnl() {
  static const std::vector<ColumnSpec> specs = [] {
    // A copy is extended, so the shared nine-column list stays as it is. Both lists are built
    // once, on first use, and handed out by reference.
    std::vector<ColumnSpec> s = fillColumnSpecs();
    s.push_back({"Fee", "number", "FEE", std::nullopt, 80});
    s.push_back({"PnL Gross", "number", "PNL_GROSS", std::nullopt, 110});
    s.push_back({"PnL Net", "number", "PNL_NET", std::nullopt, 110});
    return s;
  }();
  return specs;
}

ImportResult runFillStatementImport(db::AppDatabase& db, const FillImportSettings& s,
                                    const StatementProgress& onProgress, const std::string& sheetId,
                                    const std::string& userId) {
  using Money = FillImportSettings::Money;
  // Captured by reference in the callbacks below, as are the settings; they hold only while this
  // function runs.
  std::vector<PairedTrade> trips;
  StatementImportConfig c;
  c.parseLabel = s.parseLabel;
  c.readLabel = s.pairingLabel;
  c.seedColumns = s.seedColumns;
  c.ensureColumns = s.ensureColumns;
  c.noUnitsMessage = s.noTradesMessage;
  c.sourceLabel = s.sourceLabel;
  c.debugTag = s.debugTag;
  c.read = [&] {
    trips = s.roundTrips();
    return trips.size();
  };
  c.buildTrade = [&](size_t i, const StatementColumns& cols) {
    const PairedTrade& t = trips[i];
    StatementTrade out;
    const double multiplier = s.multiplierOf ? s.multiplierOf(t) : 1.0;
    std::optional<double> gross, net;
    if (s.money == Money::feeAndPnl) {
      // A gross from the importer's own function is taken as it is, so it must already include the
      // multiplier; only the gross computed from prices is multiplied here.
      gross = s.grossPnl ? s.grossPnl(t) : priceGrossPnl(t) * multiplier;
      net = *gross - t.commission;
    }
    cols.put(out.data, "TICKER", t.symbol);
    if (s.assetClass) cols.put(out.data, "ASSET_CLASS", s.assetClass(t));
    cols.put(out.data, "ENTRY_DATETIME", isoUtcMs(t.entryTime));
    cols.put(out.data, "EXIT_DATETIME", isoUtcMs(t.exitTime));
    cols.put(out.data, "ENTRY_PRICE", fillStatementImportNum(t.avgEntryPrice));
    cols.put(out.data, "EXIT_PRICE", fillStatementImportNum(t.avgExitPrice));
    cols.put(out.data, "FIRST_ENTRY_PRICE", fillStatementImportNum(t.firstEntryPrice));
    cols.put(out.data, "LAST_EXIT_PRICE", fillStatementImportNum(t.lastExitPrice));
    cols.put(out.data, "QUANTITY", fillStatementImportNum(t.quantity));
    cols.put(out.data, "DIRECTION", t.direction);
    if (s.money == Money::commissions) cols.put(out.data, "COMMISSIONS", fillStatementImportNum(t.commission));
    if (s.money == Money::feeAndPnl) {
      // In this mode the round trip's commission goes into FEE, and COMMISSIONS is left to
      // moneyCells.
      cols.put(out.data, "FEE", fillStatementImportNum(t.commission));
      cols.put(out.data, "PNL_GROSS", stringifyAmount(gross));
      cols.put(out.data, "PNL_NET", stringifyAmount(net));
    }
    // Has to come before the multiplier step, which reads the COMMISSIONS and FEE cells back from
    // the data to work out a net.
    if (s.moneyCells) s.moneyCells(t, cols, out.data);
    if (multiplier != 1.0) {
      cols.put(out.data, "MULTIPLIER", stringifyNum(multiplier));
      // Without the multiplier's column the back-fill reads the multiplier from the symbol.
      if (s.money != Money::feeAndPnl && !cols.idFor("MULTIPLIER") &&
          symbolMultiplier(t.symbol, std::nullopt).value_or(1.0) != multiplier) {
        // Two option contracts bought at 1.50 and sold at 2.00 with multiplier 100 give 0.50 × 2 ×
        // 100 = 100.
        const double tripGross = priceGrossPnl(t) * multiplier;
        if (cols.idFor("PNL_GROSS")) {
          cols.put(out.data, "PNL_GROSS", stringifyAmount(tripGross));
        } else {
          // Without a gross column the net is written instead, less the fees already in the cells:
          // a gross of 100 and a commission of 1.30 give 98.70.
          double fees = 0;
          for (const char* type : {"COMMISSIONS", "FEE"}) {
            const std::string* id = cols.idFor(type);
            // A type without a column, or whose cell was not written as text, counts as no fee.
            if (!id || !out.data.contains(*id) || !out.data[*id].is_string()) continue;
            const auto v = parseStatementNumber(out.data[*id].get<std::string>());
            // The sign is dropped because a statement may write a cost as "-1.30" or "1.30"; both
            // lower the net.
            if (v) fees += std::fabs(*v);
          }
          cols.put(out.data, "PNL_NET", stringifyAmount(tripGross - fees));
        }
      }
    }
    cols.put(out.data, "HOLDING_TIME", formatHoldingTime(t.entryTime, t.exitTime));
    // With no cell written the trade goes back bare, without id, fingerprint, display line or
    // fills.
    if (out.data.empty()) return out;
    const std::string entryId = t.entryExternalId.value_or(""), exitId = t.exitExternalId.value_or("");
    if (s.externalIdOf) {
      // The importer's function decides alone: when it gives none, the prefixed form below is not
      // tried.
      out.externalId = s.externalIdOf(t);
    } else if (!entryId.empty() || !exitId.empty()) {
      // One missing id leaves its side empty, as in "sierra:12-"; with both missing no external id
      // is set.
      out.externalId = s.externalIdPrefix + entryId + "-" + exitId;
    }
    out.externalIdIsPositional = t.positionalIds;
    // The gross is empty unless the money mode is feeAndPnl. The multiplied gross written above
    // for a sheet without a multiplier column is not passed, so the fingerprint does not depend on
    // the sheet's columns.
    out.fingerprint = FingerprintService::computeStrict(t.symbol, t.direction, t.entryTime, t.avgEntryPrice,
                                                        t.exitTime, t.avgExitPrice, gross, t.quantity);
    out.displayLine = fillDisplayLine(t, net);
    out.fills = t.fills;
    return out;
  };
  // The index counts from 0 over the round trips, which keeps the keys of one run distinct.
  c.candidateKey = [&](size_t i) { return s.keyPrefix + std::to_string(i); };
  c.errorContext = [&](size_t i) { return Json{{"symbol", trips[i].symbol}, {"qty", trips[i].quantity}}; };
  // Set only when the importer gives one; otherwise the configuration keeps its default.
  if (s.errorsBeforeTrades) c.errorsBeforeUnits = s.errorsBeforeTrades;
  return StatementImportRunner(db).run(c, onProgress, sheetId, userId);
}

}  // namespace vp
