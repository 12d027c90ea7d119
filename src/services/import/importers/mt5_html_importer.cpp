/*
 * Reads the Positions table of an MT5 report and turns each usable row into one trade, with no
 * grouping of rows. A section flag switched by heading rows selects the table, parsePositionRow
 * picks the visible cells, and run hands the results to StatementImportRunner through callbacks.
 * The read callback fills the positions vector that the others index, so it has to run first.
 * Missing amounts stay nullopt up to the point of writing, and the asset class is worked out from
 * the symbol's spelling alone.
 */
#include "services/import/importers/mt5_html_importer.h"

#include <algorithm>

#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"
#include "services/import/fingerprint/fingerprint_service.h"
#include "services/import/importers/mt4_html_importer.h"
#include "services/import/parsing/value_parser.h"
#include "services/import/reading/html_document.h"
#include "services/import/statement/forex_statement.h"
#include "domain/utils/ascii.h"

namespace vp {

namespace {

constexpr size_t kMt5HtmlRowCells = 13;

// Falls back to UTC, as does the statementZone call in extractPositions; the two have to agree.
std::optional<int64_t> mt5HtmlDateTime(const std::string& text, const date::time_zone* zone) {
  return dottedInstant(text, zone, WallTimeFallback::utc);
}

// Fields are found by their place among the visible cells, so hidden ones must be skipped before
// counting or each later field would shift. Open time, position number and symbol are required; a
// missing close time or amount stays nullopt. Visible cells 6 and 7 are not read.
std::optional<Mt5Position> parsePositionRow(const std::vector<HtmlElement>& all, const date::time_zone* zone) {
  std::vector<std::string> cells;
  for (const HtmlElement& cell : all) {
    if (cell.hasClass("hidden")) continue;
    cells.push_back(cell.text());
    if (cells.size() == kMt5HtmlRowCells) break;  // later cells are never read
  }
  // Thirteen visible cells are a minimum, not an exact width: a longer row is still accepted and
  // its extra cells ignored.
  if (cells.size() < kMt5HtmlRowCells) return std::nullopt;
  const std::optional<int64_t> open = mt5HtmlDateTime(cells[0], zone);
  if (!open || cells[1].empty() || cells[2].empty()) return std::nullopt;
  Mt5Position p;
  p.openTime = *open;
  p.positionId = cells[1];
  p.symbol = cells[2];
  p.type = cells[3];
  p.volume = readOptionalNumericCell(cells[4]);
  p.openPrice = readOptionalNumericCell(cells[5]);
  p.closeTime = mt5HtmlDateTime(cells[8], zone);
  p.closePrice = readOptionalNumericCell(cells[9]);
  p.commission = readOptionalNumericCell(cells[10]);
  p.swap = readOptionalNumericCell(cells[11]);
  p.profit = readOptionalNumericCell(cells[12]);
  return p;
}

// The letters are the usual delivery month codes of futures contracts, F for January through Z for
// December.
bool isMonthCode(char c) { return std::string_view("FGHJKMNQUVXZ").find(c) != std::string_view::npos; }
bool mt5HtmlEndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// "ES.H24": letters, a point, a month code, two digits.
bool isDottedFuture(std::string_view s) {
  const size_t dot = s.find('.');
  // The length test makes the three reads after the point stay in range. It also rejects a symbol
  // with a second point, as only the first is looked for.
  if (dot == std::string_view::npos || dot == 0 || s.size() != dot + 4) return false;
  for (size_t i = 0; i < dot; ++i) {
    if (!isAsciiUpper(s[i])) return false;
  }
  return isMonthCode(s[dot + 1]) && isDigit(s[dot + 2]) && isDigit(s[dot + 3]);
}

// "NQZ4": two to four letters, a month code, one or two digits.
bool isCompactFuture(std::string_view s) {
  size_t digits = 0;
  while (digits < s.size() && isDigit(s[s.size() - 1 - digits])) ++digits;
  // The size test comes before the subtraction below, which could otherwise wrap around, as sizes
  // are unsigned. For "NQZ4" there is 1 digit, so 4 - 1 - 1 = 2 letters and the month code is at
  // index 2; "ESH24" has 2 digits and also 2 letters.
  if (digits < 1 || digits > 2 || s.size() < digits + 3) return false;
  const size_t letters = s.size() - digits - 1;
  if (letters < 2 || letters > 4 || !isMonthCode(s[letters])) return false;
  for (size_t i = 0; i < letters; ++i) {
    if (!isAsciiUpper(s[i])) return false;
  }
  return true;
}

}  // namespace

bool Mt5HtmlImporter::validate(std::string_view content) {
  if (utf16Length(content) < 200) return false;
  return containsCaseless(content, "<title>") && containsCaseless(content, "trade history") &&
         (containsCaseless(content, ">positions<") || containsCaseless(content, ">deals<"));
}

std::vector<Mt5Position> Mt5HtmlImporter::extractPositions(std::string_view content, const std::string& timezone) {
  return extractPositions(HtmlDocument(content), timezone);
}

// Nothing is read until a "Positions" heading, and reading pauses at "Orders" or "Deals". The
// heading must match in full apart from case.
std::vector<Mt5Position> Mt5HtmlImporter::extractPositions(const HtmlDocument& doc, const std::string& timezone) {
  const date::time_zone* zone = statementZone(timezone, WallTimeFallback::utc);
  std::vector<Mt5Position> out;
  bool positions = false;
  for (const HtmlElement& row : doc.rows()) {
    // Two header cells are enough to tell a section heading, which has just one, from a row of
    // column titles, which leaves the flag alone.
    const std::vector<HtmlElement> headers = row.descendants({"th"}, 2);
    if (headers.size() == 1) {
      const std::string heading = toLowerUtf8(headers[0].text());
      if (heading == "positions") {
        positions = true;
        continue;
      }
      if (heading == "orders" || heading == "deals") {
        positions = false;
        continue;
      }
    }
    if (!positions) continue;
    // Asked for without a limit, because hidden cells are among them and the number needed to
    // reach 13 visible ones is not known here.
    const std::vector<HtmlElement> cells = row.descendants({"td"});
    if (cells.empty()) continue;
    if (auto p = parsePositionRow(cells, zone)) out.push_back(std::move(*p));
  }
  return out;
}

// The order of the tests matters. Coins come first because "BTCUSD" is also six capital letters
// and would otherwise be Forex. The symbol is put in upper case beforehand, so "eurusd" is Forex
// as well, while "EURUSD.m" fits no rule and gives "".
std::string Mt5HtmlImporter::inferAssetClass(std::string_view symbol) {
  if (symbol.empty()) return "";
  const std::string s = toUpperUtf8(symbol);
  for (std::string_view coin : {"BTC", "ETH", "XRP", "LTC", "DOGE", "SOL", "BNB", "ADA"}) {
    if (s.find(coin) != std::string::npos) return "Crypto Spot";
  }
  if (s.front() == '#') return "Stocks";
  for (std::string_view market : {".US", ".DE", ".HK", ".UK", ".JP", ".FR", ".NL"}) {
    if (mt5HtmlEndsWith(s, market)) return "Stocks";
  }
  if (isDottedFuture(s) || isCompactFuture(s)) return "Futures";
  if (s.size() == 6 && std::all_of(s.begin(), s.end(), isAsciiUpper)) return "Forex";
  return "";
}

std::string Mt5HtmlImporter::displayLine(const Mt5Position& p, const std::string& direction, double net) {
  return forexDisplayLine({p.openTime, p.symbol, direction, fiveDecimalText(p.volume), fiveDecimalText(p.openPrice),
                           fiveDecimalText(p.closePrice), net});
}

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid.
const std::vector<ColumnSpec>& Mt5HtmlImporter::ensuredColumnSpecs() {
  static const std::vector<ColumnSpec> specs = [] {
    std::vector<ColumnSpec> s = commissionAndSwapColumnSpecs();
    s.push_back({"Asset Class", "dropdown", "ASSET_CLASS",
                 std::vector<std::string>{"Stocks", "Futures", "Options", "Forex", "Crypto Spot", "Crypto Futures"},
                 110});
    return s;
  }();
  return specs;
}

ImportResult Mt5HtmlImporter::run(std::string_view content, const StatementProgress& onProgress,
                                  const std::string& sheetId, const std::string& timezone,
                                  const std::string& userId) {
  std::vector<Mt5Position> positions;
  StatementImportConfig c;
  c.parseLabel = "Parsing MT5 report\u2026";
  c.seedColumns = metaTraderColumnSpecs();
  c.ensureColumns = ensuredColumnSpecs();
  c.ensureAfterSeeding = false;
  c.noUnitsMessage = kHelpText;
  c.sourceLabel = "MT5 Report";
  c.debugTag = "mt5";
  c.debugUnit = "position ";
  c.progressPrefix = "Importing position ";
  c.read = [&]() -> size_t {
    positions = extractPositions(content, timezone);
    return positions.size();
  };
  c.buildTrade = [&](size_t i, const StatementColumns& cols) {
    const Mt5Position& p = positions[i];
    // Only "sell", in any case, makes a Short; every other type counts as Long.
    const std::string direction = toLowerUtf8(p.type) == "sell" ? "Short" : "Long";
    // A missing amount counts as 0 in the net, although its own column is given the empty value.
    // Commission and swap are added with the sign they have in the report: 50, -4 and -1 net 45.
    const double net = p.profit.value_or(0) + p.commission.value_or(0) + p.swap.value_or(0);
    StatementTrade out;
    cols.put(out.data, "TICKER", p.symbol);
    cols.put(out.data, "ENTRY_DATETIME", isoUtcMs(p.openTime));
    // Exit and holding time are written only for a row whose close time could be read.
    if (p.closeTime) cols.put(out.data, "EXIT_DATETIME", isoUtcMs(*p.closeTime));
    cols.put(out.data, "ENTRY_PRICE", fiveDecimalText(p.openPrice));
    cols.put(out.data, "EXIT_PRICE", fiveDecimalText(p.closePrice));
    cols.put(out.data, "QUANTITY", fiveDecimalText(p.volume));
    cols.put(out.data, "DIRECTION", direction);
    cols.put(out.data, "COMMISSIONS", fiveDecimalText(p.commission));
    cols.put(out.data, "SWAP", fiveDecimalText(p.swap));
    cols.put(out.data, "PNL_GROSS", fiveDecimalText(p.profit));
    cols.put(out.data, "PNL_NET", netPnlText(net));
    if (p.closeTime) cols.put(out.data, "HOLDING_TIME", Mt4HtmlImporter::_formatDuration(p.openTime, *p.closeTime));
    cols.put(out.data, "ASSET_CLASS", inferAssetClass(p.symbol));
    if (out.data.empty()) return out;
    out.externalId = p.positionId;
    // Two positions opened and closed alike are two trades when their numbers differ.
    out.externalIdNamesTrade = true;
    // Optional values go in as they are, so a missing price or profit is not replaced by 0
    // beforehand.
    out.fingerprint = FingerprintService::computeStrict(p.symbol, direction, p.openTime, p.openPrice, p.closeTime,
                                                        p.closePrice, p.profit, p.volume);
    out.displayLine = displayLine(p, direction, net);
    return out;
  };
  c.candidateKey = [&](size_t i) {
    // parsePositionRow turns away rows without a position number, so the index is only a fallback.
    return positions[i].positionId.empty() ? "pos_" + std::to_string(i) : "pos_" + positions[i].positionId;
  };
  c.errorContext = [&](size_t i) {
    return Json{{"positionId", positions[i].positionId}, {"symbol", positions[i].symbol}};
  };
  return StatementImportRunner(_db).run(c, onProgress, sheetId, userId);
}

}  // namespace vp
