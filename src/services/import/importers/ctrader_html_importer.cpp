/*
 * Turns an HTML account statement into trade records and hands them to the shared statement
 * runner. Control starts in run, which wraps extractTrades in a callback for runWith; the config
 * built there reads the trades and then serves each one by index. Extraction finds the header row
 * by its column names, resolves the positions once into a layout, and reads the later rows through
 * it. The trades vector in runWith is the state its callbacks share, so read has to fill it before
 * an index-based callback is used.
 */
#include "services/import/importers/ctrader_html_importer.h"

#include <algorithm>
#include <chrono>

#include "domain/compute/duration_format.h"
#include "domain/utils/import_format.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"
#include "services/import/fingerprint/fingerprint_service.h"
#include "services/import/parsing/value_parser.h"
#include "services/import/reading/html_document.h"
#include "services/import/statement/forex_statement.h"
#include "services/import/statement/html_statement_table.h"
#include "domain/utils/ascii.h"

namespace vp {

namespace {

// Blanks as a browser's \s counts the common ones: ASCII white space and U+00A0.
size_t skipBlanks(std::string_view s, size_t i) {
  while (i < s.size()) {
    if (isAsciiSpace(s[i])) {
      ++i;
    } else if (s.compare(i, 2, "\xC2\xA0") == 0) {
      // The no-break space is two bytes in UTF-8, so both are stepped over together; a single step
      // would stop the scan on the second byte.
      i += 2;
    } else {
      break;
    }
  }
  return i;
}

// Every " Stakes" removed, then trimmed.
std::string withoutStakes(std::string text) {
  static constexpr std::string_view kStakes = " Stakes";
  // The search resumes at the place of the cut, not behind it, so repeated words go too: "5 Stakes
  // Stakes" becomes "5". The match is case-sensitive and needs the leading space.
  for (size_t at = text.find(kStakes); at != std::string::npos; at = text.find(kStakes, at)) {
    text.erase(at, kStakes.size());
  }
  return trimUtf8(text);
}

// Column positions taken from the header row. The plain ones are filled only after all five names
// were found, so 0 there is a real position; an empty optional means the header has no such
// column, and the trade's field then stays empty as well.
struct CtraderHtmlLayout {
  size_t id = 0, symbol = 0, openTime = 0, closeTime = 0, direction = 0;
  std::optional<size_t> entryPrice, closePrice, quantity, swap, commission, pips, net, gross;
};

// The net and gross columns: those of the statement's currency, else the first names of
// the form "net xxx" and "gross xxx".
void findPnlColumns(const HeaderPositions& header, const std::optional<std::string>& currency, CtraderHtmlLayout& l) {
  // A currency that no column bears leaves both positions empty, and the general search below
  // still gets its turn.
  if (currency) {
    const std::string code = toLowerUtf8(*currency);
    l.net = header.find("net " + code);
    l.gross = header.find("gross " + code);
  }
  // The sizes are the prefix plus a three-byte code: "net usd" is 4 + 3 = 7 and "gross usd" is 6 +
  // 3 = 9, so a longer name beginning with "net " does not match. Testing for an empty position
  // first keeps the earliest match and leaves a column found by currency alone.
  for (const std::string& name : header.names()) {
    if (!l.net && name.size() == 7 && name.compare(0, 4, "net ") == 0) l.net = header.find(name);
    if (!l.gross && name.size() == 9 && name.compare(0, 6, "gross ") == 0) l.gross = header.find(name);
  }
}

}  // namespace

bool CtraderHtmlImporter::validate(std::string_view content) {
  if (utf16Length(content) < 200) return false;
  // A screening by words alone: no markup is parsed, so content that passes can still yield no
  // trades.
  return containsCaseless(content, "account statement") && containsCaseless(content, "datatable") &&
         (containsCaseless(content, "ctrader") || containsCaseless(content, "opening direction"));
}

std::optional<std::string> CtraderHtmlImporter::currencyIn(std::string_view text) {
  static constexpr std::string_view kWord = "Currency";
  // A hit that fails a test below moves the search on instead of ending it: "Currency pair,
  // Currency: EUR" still gives EUR. The word is matched in exactly this case.
  for (size_t at = text.find(kWord); at != std::string_view::npos; at = text.find(kWord, at + 1)) {
    size_t i = skipBlanks(text, at + kWord.size());
    if (i >= text.size() || text[i] != ':') continue;
    i = skipBlanks(text, i + 1);
    // With fewer than three bytes left, substr would return a shorter piece, and "Currency: US"
    // would pass the capitals test as "US".
    if (i + 3 > text.size()) continue;
    const std::string_view code = text.substr(i, 3);
    // Lower case is refused, and what follows the third letter is not examined.
    if (std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) return std::string(code);
  }
  return std::nullopt;
}

std::optional<std::string> CtraderHtmlImporter::parseHeaderCurrency(const HtmlDocument& document) {
  for (const HtmlElement& row : document.rows()) {
    if (auto code = currencyIn(row.text(false))) return code;
  }
  return std::nullopt;
}

std::optional<int64_t> CtraderHtmlImporter::parseDateTime(std::string_view s) {
  DateTimeFields f;
  size_t i = 0;
  // The day comes before the month: "03/04/2024" is 3 April. Each reader moves i forward, and the
  // chain stops at the first part that does not fit.
  if (!readFixedDigits(s, i, 2, f.day) || !skipChar(s, i, '/') || !readFixedDigits(s, i, 2, f.month) || !skipChar(s, i, '/') ||
      !readFixedDigits(s, i, 4, f.year)) {
    return std::nullopt;
  }
  const size_t before = i;
  while (i < s.size() && isAsciiSpace(s[i])) ++i;
  // Date and time need at least one blank between them, but may have several.
  if (i == before) return std::nullopt;
  if (!readFixedDigits(s, i, 2, f.hour) || !skipChar(s, i, ':') || !readFixedDigits(s, i, 2, f.minute) || !skipChar(s, i, ':') ||
      !readFixedDigits(s, i, 2, f.second)) {
    return std::nullopt;
  }
  if (i < s.size() && s[i] == '.') {
    // The fraction is stepped over and dropped, so 10:00:00.750 gives the same instant as
    // 10:00:00. A point with no digit after it makes the whole text invalid.
    const size_t start = ++i;
    while (i < s.size() && isDigit(s[i])) ++i;
    if (i == start) return std::nullopt;
  }
  // Text left over is refused too. extractTrades relies on the nullopt to tell trade rows from
  // other rows.
  if (i != s.size()) return std::nullopt;
  return epochMsFromUtcFields(f);
}

std::vector<CtraderTrade> CtraderHtmlImporter::extractTrades(std::string_view content) {
  return extractTrades(HtmlDocument(content));
}

std::vector<CtraderTrade> CtraderHtmlImporter::extractTrades(const HtmlDocument& doc) {
  std::vector<CtraderTrade> out;
  const std::vector<HtmlElement> rows = doc.rows();
  // One past the last row stands for "no header found" and is tested after the loop.
  size_t headerRow = rows.size();
  HeaderPositions header;
  for (size_t r = 0; r < rows.size(); ++r) {
    const std::vector<HtmlElement> tds = rows[r].children("td");
    // The cell count is checked first, so text is extracted only from rows wide enough, and not
    // too wide, to be the header.
    if (tds.size() < 18 || tds.size() > 30) continue;
    std::vector<std::string> cells;
    cells.reserve(tds.size());
    for (const HtmlElement& td : tds) cells.push_back(td.text(true));
    HeaderPositions candidate(cells);
    // Both names have to stand in the same row. The first such row is taken as the header, and the
    // rows after it are then the candidates for trades.
    if (candidate.contains("opening direction") && candidate.contains("closing quantity")) {
      header = std::move(candidate);
      headerRow = r;
      break;
    }
  }
  if (headerRow == rows.size()) return out;

  CtraderHtmlLayout l;
  const auto id = header.find("id");
  const auto symbol = header.find("symbol");
  const auto openTime = header.findAny({"opening time (utc+0)", "opening time"});
  const auto closeTime = header.findAny({"closing time (utc+0)", "closing time"});
  const auto direction = header.find("opening direction");
  // A header lacking one of these five gives an empty list, not an exception, so the caller sees a
  // statement without trades. The columns looked up below may be absent.
  if (!id || !symbol || !openTime || !closeTime || !direction) return out;
  l.id = *id;
  l.symbol = *symbol;
  l.openTime = *openTime;
  l.closeTime = *closeTime;
  l.direction = *direction;
  l.entryPrice = header.find("entry price");
  l.closePrice = header.find("closing price");
  l.quantity = header.find("closing quantity");
  l.swap = header.find("swap");
  l.commission = header.find("commission");
  l.pips = header.find("pips");
  // The statement's currency matters when the header has several net columns: with "Currency:
  // EUR", "net eur" is taken even if "net usd" stands before it.
  findPnlColumns(header, parseHeaderCurrency(doc), l);

  const size_t least = header.size();
  for (size_t r = headerRow + 1; r < rows.size(); ++r) {
    // Only the cells in use are turned into text.
    const std::vector<HtmlElement> tds = rows[r].children("td");
    // Rows narrower than the header are passed over before a cell is read.
    if (tds.size() < least) continue;
    // Counted from the header, so the row right below it is 1: with the header at index 4, index 7
    // is data row 3.
    const size_t dataRow = r - headerRow;
    auto cell = [&](size_t position, std::string_view column) {
      return cellOrThrow(tds, position, dataRow, column).text(true);
    };
    // A column the header lacks gives nullopt without touching the row.
    auto optionalNumber = [&](const std::optional<size_t>& position, std::string_view column) {
      return position ? statementCellNumber(cell(*position, column)) : std::nullopt;
    };
    // The opening time decides whether the row is a trade: without a readable one the row is
    // skipped whole, while an unreadable closing time only leaves closeTime empty.
    const std::optional<int64_t> open = parseDateTime(cell(l.openTime, "opening time"));
    if (!open) continue;
    CtraderTrade t;
    t.id = cell(l.id, "id");
    t.symbol = cell(l.symbol, "symbol");
    t.openTime = *open;
    t.closeTime = parseDateTime(cell(l.closeTime, "closing time"));
    // Only "sell" makes a Short; other text, an empty cell included, becomes Long.
    t.direction = equalsCaseless(cell(l.direction, "opening direction"), "sell") ? "Short" : "Long";
    t.entryPrice = optionalNumber(l.entryPrice, "entry price");
    t.closePrice = optionalNumber(l.closePrice, "closing price");
    // Read apart from the other numbers because the cell may carry a unit word: "2 Stakes" has to
    // become "2" before it is read as a number.
    if (l.quantity) t.quantity = statementCellNumber(withoutStakes(cell(*l.quantity, "closing quantity")));
    t.swap = optionalNumber(l.swap, "swap");
    t.commission = optionalNumber(l.commission, "commission");
    t.grossPnl = optionalNumber(l.gross, "gross");
    t.netPnl = optionalNumber(l.net, "net");
    t.pips = optionalNumber(l.pips, "pips");
    out.push_back(std::move(t));
  }
  return out;
}

const std::vector<ColumnSpec>& CtraderHtmlImporter::columnSpecs() {
  // Built on the first call and shared by later ones. The upper-case keys are those buildTrade
  // writes under, so a key changed here has to change there too; pips is the exception, written by
  // column name.
  static const std::vector<ColumnSpec> specs = {
      {"Entry Date, Time", "datetime", "ENTRY_DATETIME", std::nullopt, 150},
      {"Ticker", "autocomplete", "TICKER", std::nullopt, 100},
      {"Direction", "dropdown", "DIRECTION", std::vector<std::string>{"Long", "Short"}, 100},
      {"Quantity", "number", "QUANTITY", std::nullopt, 100},
      {"Entry Price", "number", "ENTRY_PRICE", std::nullopt, 100},
      {"Exit Date, Time", "datetime", "EXIT_DATETIME", std::nullopt, 150},
      {"Exit Price", "number", "EXIT_PRICE", std::nullopt, 100},
      {"Holding Time", "computed", "HOLDING_TIME", std::nullopt, 110},
      {"Commissions", "number", "COMMISSIONS", std::nullopt, 100},
      {"Swap", "number", "SWAP", std::nullopt, 80},
      {"PnL Gross", "number", "PNL_GROSS", std::nullopt, 110},
      {"PnL Net", "number", "PNL_NET", std::nullopt, 110},
      pipsColumnSpec(),
  };
  return specs;
}

std::string CtraderHtmlImporter::displayLine(const CtraderTrade& t) {
  return forexDisplayLine({t.openTime, t.symbol, t.direction, stringifyNum(t.quantity), stringifyNum(t.entryPrice),
                           stringifyNum(t.closePrice), t.netPnl});
}

// Maps one trade onto the sheet's columns, then adds what identifies it. The exit time and the
// holding time are written only for a trade with a closing time.
StatementTrade CtraderHtmlImporter::buildTrade(const CtraderTrade& t, const StatementColumns& cols) {
  StatementTrade out;
  cols.put(out.data, "TICKER", t.symbol);
  cols.put(out.data, "ENTRY_DATETIME", isoUtcMs(t.openTime));
  if (t.closeTime) cols.put(out.data, "EXIT_DATETIME", isoUtcMs(*t.closeTime));
  cols.put(out.data, "ENTRY_PRICE", stringifyNum(t.entryPrice));
  cols.put(out.data, "EXIT_PRICE", stringifyNum(t.closePrice));
  cols.put(out.data, "QUANTITY", stringifyNum(t.quantity));
  cols.put(out.data, "DIRECTION", t.direction);
  cols.put(out.data, "COMMISSIONS", stringifyNum(t.commission));
  cols.put(out.data, "SWAP", stringifyNum(t.swap));
  cols.put(out.data, "PNL_GROSS", stringifyNum(t.grossPnl));
  cols.put(out.data, "PNL_NET", stringifyNum(t.netPnl));
  if (t.closeTime) {
    // The cast drops the part below a second: 90,999 ms is held for 90 s.
    const auto held =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::milliseconds(*t.closeTime - t.openTime));
    cols.put(out.data, "HOLDING_TIME", formatDurationCompact(held));
  }
  cols.putNamed(out.data, kPipsColumnName, stringifyNum(t.pips));
  // If no column took a value, the trade goes back without id, fingerprint or display line.
  if (out.data.empty()) return out;
  if (!t.id.empty()) out.externalId = t.id;
  out.externalIdNamesTrade = out.externalId.has_value();  // a position id: alike positions are two
  // Computed from the trade's own values and not from out.data, so the columns a sheet happens to
  // have do not change it.
  out.fingerprint = FingerprintService::computeStrict(t.symbol, t.direction, t.openTime, t.entryPrice, t.closeTime,
                                                      t.closePrice, t.grossPnl, t.quantity);
  out.displayLine = displayLine(t);
  return out;
}

ImportResult CtraderHtmlImporter::runWith(db::AppDatabase& db,
                                          const std::function<std::vector<CtraderTrade>()>& extract,
                                          const StatementProgress& onProgress, const std::string& sheetId,
                                          const std::string& userId, const std::string& helpText,
                                          const std::string& debugTag) {
  // The callbacks below capture this by reference, so it has to live until the runner returns.
  std::vector<CtraderTrade> trades;
  StatementImportConfig c;
  c.parseLabel = "Parsing cTrader statement\u2026";
  c.seedColumns = columnSpecs();
  c.ensureColumns = commissionAndSwapColumnSpecs();
  c.ensureAfterSeeding = false;
  c.ensureNamedColumns = {pipsColumnSpec()};
  c.noUnitsMessage = helpText;
  c.sourceLabel = "cTrader Statement";
  c.debugTag = debugTag;
  // The count returned here is the number of trades; the callbacks below index the vector with i
  // and do not check its range.
  c.read = [&]() -> size_t {
    trades = extract();
    return trades.size();
  };
  c.buildTrade = [&](size_t i, const StatementColumns& cols) { return buildTrade(trades[i], cols); };
  // The id makes the key where there is one, else the position does: id 981 gives "ct_981", and a
  // third trade without an id gives "ct_2".
  c.candidateKey = [&](size_t i) { return trades[i].id.empty() ? "ct_" + std::to_string(i) : "ct_" + trades[i].id; };
  c.errorContext = [&](size_t i) { return Json{{"id", trades[i].id}, {"symbol", trades[i].symbol}}; };
  return StatementImportRunner(db).run(c, onProgress, sheetId, userId);
}

ImportResult CtraderHtmlImporter::run(std::string_view content, const StatementProgress& onProgress,
                                      const std::string& sheetId, const std::string& userId) {
  // The content is parsed inside runWith, not here, so the text behind the view has to stay valid
  // until this call returns.
  return runWith(
      _db, [&] { return extractTrades(content); }, onProgress, sheetId, userId, kHelpText, "ctrader");
}

}  // namespace vp
