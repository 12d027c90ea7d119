/*
 * Reads a journal CSV whose cells sit at fixed positions and imports its trades through the shared
 * statement runner. The header names are checked in validate alone; extractTrades skips the first
 * row and goes by position. The callbacks set up in run share one vector, which read fills before
 * the others index it. The net result is derived by netPnl for both the sheet and the display
 * line, and holdingTime prefers the file's own duration to the two timestamps.
 */
#include "services/import/importers/ftmo_csv_importer.h"

#include <cmath>
#include <limits>

#include "domain/utils/import_format.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"
#include "services/import/fingerprint/fingerprint_service.h"
#include "services/import/parsing/value_parser.h"
#include "services/import/reading/csv_rows.h"
#include "services/import/statement/forex_statement.h"
#include "services/import/statement/statement_csv.h"

namespace vp {

namespace {

// Cells 0 to 14 are read by index, so a row has to be at least this long before one is touched.
constexpr size_t kCells = 15;
constexpr int64_t kY2kMs = 946'684'800'000;  // 2000-01-01 00:00:00 UTC

// A whole number of seconds: an optional sign and digits only ("3600.5" is none).
std::optional<int64_t> wholeSeconds(std::string_view s) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // An empty cell and a lone sign both end here.
  if (i == s.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    // Tested before each digit is added, so that value * 10 + 9 cannot exceed the largest int64
    // divided by 1000. The seconds can then be multiplied by 1000 without overflow.
    if (value > (std::numeric_limits<int64_t>::max() / 1000 - 9) / 10) return std::nullopt;
    value = value * 10 + (s[i] - '0');
  }
  return negative ? -value : value;
}

// Takes a zone already looked up, so extractTrades resolves the name once for all its rows instead
// of once per cell.
std::optional<int64_t> wallInstant(std::string_view text, const date::time_zone* zone) {
  const auto fields = parseDashDateTime(text, /*twoDigitFields=*/true, /*fraction=*/false);
  if (!fields) return std::nullopt;
  return statementInstant(*fields, zone, WallTimeFallback::local);
}

}  // namespace

bool FtmoCsvImporter::validate(std::string_view content) {
  if (content.empty()) return false;
  const CsvTable rows = readCsvRows(content);
  if (rows.empty()) return false;
  const CsvRowView header = rows[0];
  // Has to precede the name checks, which index the header up to cell 12.
  if (header.size() < kCells) return false;
  auto is = [&](size_t i, std::string_view name) { return toLowerUtf8(trimCell(header[i])) == name; };
  return is(0, "ticket") && is(4, "symbol") && is(2, "type") && is(10, "swap") && is(11, "commissions") &&
         is(12, "profit");
}

std::optional<int64_t> FtmoCsvImporter::parseDateTime(std::string_view text, const std::string& timezone) {
  return wallInstant(text, statementZone(timezone, WallTimeFallback::local));
}

std::vector<FtmoTrade> FtmoCsvImporter::extractTrades(std::string_view content, const std::string& timezone) {
  std::vector<FtmoTrade> out;
  const CsvTable rows = readCsvRows(content);
  if (rows.size() < 2) return out;
  const date::time_zone* zone = statementZone(timezone, WallTimeFallback::local);
  for (size_t r = 1; r < rows.size(); ++r) {
    const CsvRowView row = rows[r];
    if (row.size() < kCells) continue;
    auto cell = [&](size_t i) { return trimCell(row[i]); };
    FtmoTrade t;
    // A row without a ticket is a trade matched by its fingerprint.
    t.ticket = cell(0);
    const std::optional<int64_t> open = wallInstant(cell(1), zone);
    // A row without a readable opening time is dropped, while an unreadable closing time only
    // leaves closeTime empty.
    if (!open) continue;
    t.openTime = *open;
    t.closeTime = wallInstant(cell(8), zone);
    const std::string type = toLowerUtf8(cell(2));
    // The whole cell has to be one of the two words, so a type such as "buy limit" is skipped.
    if (type != "buy" && type != "sell") continue;
    t.direction = type == "sell" ? "Short" : "Long";
    t.volume = readOptionalNumericCell(cell(3));
    t.symbol = cell(4);
    t.openPrice = readOptionalNumericCell(cell(5));
    t.closePrice = readOptionalNumericCell(cell(9));
    t.swap = readOptionalNumericCell(cell(10));
    t.commissions = readOptionalNumericCell(cell(11));
    t.profit = readOptionalNumericCell(cell(12));
    t.pips = readOptionalNumericCell(cell(13));
    t.durationSeconds = wholeSeconds(cell(14));
    out.push_back(std::move(t));
  }
  return out;
}

std::optional<double> FtmoCsvImporter::netPnl(const FtmoTrade& t) {
  // Only a missing profit leaves the net unknown; a missing swap or commission counts as 0. Profit
  // 100, swap -2.5 and commission -7 give 90.5, and so does a commission of +7.
  if (!t.profit) return std::nullopt;
  // The export writes costs negative: a commission is always a cost, whatever its sign;
  // a swap keeps its sign (negative is a cost, positive a credit).
  return roundStatementAmount(*t.profit + t.swap.value_or(0) - std::fabs(t.commissions.value_or(0)));
}

std::optional<std::string> FtmoCsvImporter::holdingTime(const FtmoTrade& t) {
  // formatHoldingTime takes two instants, so the span is laid out from a fixed one: 3600 s runs
  // from 946,684,800,000 to 946,688,400,000 ms.
  if (t.durationSeconds) return formatHoldingTime(kY2kMs, kY2kMs + *t.durationSeconds * 1000);
  return formatHoldingTime(t.openTime, t.closeTime);
}

std::string FtmoCsvImporter::displayLine(const FtmoTrade& t) {
  return forexDisplayLine({t.openTime, t.symbol, t.direction, stringifyNum(t.volume), stringifyNum(t.openPrice),
                           stringifyNum(t.closePrice), netPnl(t)});
}

const std::vector<ColumnSpec>& FtmoCsvImporter::columnSpecs() {
  return metaTraderColumnSpecsWithQuantity();
}

ImportResult FtmoCsvImporter::run(std::string_view content, const StatementProgress& onProgress,
                                  const std::string& sheetId, const std::string& timezone, const std::string& userId) {
  // Captured by reference in the callbacks below, so it has to outlive the runner's call at the
  // end.
  std::vector<FtmoTrade> trades;
  StatementImportConfig c;
  c.parseLabel = "Parsing FTMO journal\u2026";
  c.seedColumns = columnSpecs();
  c.ensureColumns = {{"Commissions", "number", "COMMISSIONS", std::nullopt, 100},
                     {"Swap", "number", "SWAP", std::nullopt, 80}};
  c.ensureAfterSeeding = false;
  c.ensureNamedColumns = {pipsColumnSpec()};
  c.noUnitsMessage = kHelpText;
  c.sourceLabel = "FTMO Journal";
  c.debugTag = "ftmo";
  c.read = [&]() -> size_t {
    trades = extractTrades(content, timezone);
    return trades.size();
  };
  c.buildTrade = [&](size_t i, const StatementColumns& cols) {
    const FtmoTrade& t = trades[i];
    StatementTrade out;
    cols.put(out.data, "TICKER", t.symbol);
    cols.put(out.data, "ENTRY_DATETIME", isoUtcMs(t.openTime));
    if (t.closeTime) cols.put(out.data, "EXIT_DATETIME", isoUtcMs(*t.closeTime));
    cols.put(out.data, "ENTRY_PRICE", stringifyNum(t.openPrice));
    cols.put(out.data, "EXIT_PRICE", stringifyNum(t.closePrice));
    cols.put(out.data, "QUANTITY", stringifyNum(t.volume));
    cols.put(out.data, "DIRECTION", t.direction);
    cols.put(out.data, "COMMISSIONS", stringifyNum(t.commissions));
    cols.put(out.data, "SWAP", stringifyNum(t.swap));
    // The gross is the profit as the file gives it; the net beside it also takes in swap and
    // commission, so a profit of 100 can stand next to a net of 90.5.
    cols.put(out.data, "PNL_GROSS", stringifyNum(t.profit));
    cols.put(out.data, "PNL_NET", stringifyNum(netPnl(t)));
    cols.put(out.data, "HOLDING_TIME", holdingTime(t));
    cols.putNamed(out.data, kPipsColumnName, stringifyNum(t.pips));
    // If no column took a value, the trade goes back without id, fingerprint or display line.
    if (out.data.empty()) return out;
    if (!t.ticket.empty()) {
      out.externalId = "ftmo:" + t.ticket;
      out.externalIdNamesTrade = true;  // a ticket is one trade: two alike tickets are two trades
    }
    // The profit goes in as read, not the derived net, so a change to netPnl leaves fingerprints
    // as they are.
    out.fingerprint = FingerprintService::computeStrict(t.symbol, t.direction, t.openTime, t.openPrice, t.closeTime,
                                                        t.closePrice, t.profit, t.volume);
    out.displayLine = displayLine(t);
    return out;
  };
  // The position alone makes the key, since a ticket may be empty: the first trade is "ftmo_0".
  c.candidateKey = [](size_t i) { return "ftmo_" + std::to_string(i); };
  c.errorContext = [&](size_t i) { return Json{{"ticket", trades[i].ticket}, {"symbol", trades[i].symbol}}; };
  return StatementImportRunner(_db).run(c, onProgress, sheetId, userId);
}

}  // namespace vp
