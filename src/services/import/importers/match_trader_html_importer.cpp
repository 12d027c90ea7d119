/*
 * Finds the closed-positions table in an HTML page and imports each usable row as one finished
 * trade, with no pairing of fills. extractTrades looks for the first row that passes isHeader,
 * maps column names to positions and reads the rows after it through those positions. The zone is
 * resolved once per extraction and used for both times of a row. run keeps the trades in a local
 * vector shared by its callbacks, so read has to run before buildTrade and errorContext use an
 * index.
 */
#include "services/import/importers/match_trader_html_importer.h"

#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"
#include "services/import/fingerprint/fingerprint_service.h"
#include "services/import/importers/mt4_html_importer.h"
#include "services/import/parsing/value_parser.h"
#include "services/import/reading/html_document.h"
#include "services/import/statement/forex_statement.h"
#include "services/import/statement/html_statement_table.h"
#include "domain/utils/ascii.h"

namespace vp {

namespace {

// The least a row needs to be taken for the header. extractTrades goes on to require the side and
// both prices too, and returns nothing when the chosen header lacks one of them.
constexpr std::string_view kMatchTraderHtmlRequired[] = {"symbol", "open time", "close time", "profit"};

bool isHeader(const HeaderPositions& h, size_t cells) {
  if (cells < 10 || cells > 20) return false;
  for (std::string_view name : kMatchTraderHtmlRequired) {
    if (!h.contains(name)) return false;
  }
  return true;
}

// Reads day before month, so "5.1.2024 9:30:15" is 5 January. Minutes and seconds need two digits
// each, and seconds can't be left out. This checks the form of the text and leaves the conversion
// to an instant to the caller.
std::optional<DateTimeFields> wallFields(std::string_view s) {
  DateTimeFields f;
  size_t i = 0;
  if (!readDigitRun(s, i, 1, 2, f.day) || !skipChar(s, i, '.') || !readDigitRun(s, i, 1, 2, f.month) || !skipChar(s, i, '.') ||
      !readDigitRun(s, i, 4, 4, f.year)) {
    return std::nullopt;
  }
  // At least one blank has to part the date from the time; several are accepted.
  const size_t before = i;
  while (i < s.size() && isAsciiSpace(s[i])) ++i;
  if (i == before) return std::nullopt;
  // Reaching the end of the text is part of the match, so anything after the seconds, even a
  // blank, makes the whole value unreadable.
  if (!readDigitRun(s, i, 1, 2, f.hour) || !skipChar(s, i, ':') || !readDigitRun(s, i, 2, 2, f.minute) || !skipChar(s, i, ':') ||
      !readDigitRun(s, i, 2, 2, f.second) || i != s.size()) {
    return std::nullopt;
  }
  return f;
}

std::optional<int64_t> matchTraderHtmlWallInstant(std::string_view text, const date::time_zone* zone) {
  const std::optional<DateTimeFields> f = wallFields(text);
  if (!f) return std::nullopt;
  return statementInstant(*f, zone, WallTimeFallback::local);
}

}  // namespace

// A cheap text search that doesn't parse the page. A page can pass here and still yield no trades,
// in which case the import relies on kHelpText.
bool MatchTraderHtmlImporter::validate(std::string_view content) {
  if (utf16Length(content) < 200) return false;
  return containsCaseless(content, "closed positions") && containsCaseless(content, "<table") &&
         (containsCaseless(content, "open price") || containsCaseless(content, "close price"));
}

std::optional<int64_t> MatchTraderHtmlImporter::parseDateTime(std::string_view text, const std::string& timezone) {
  return matchTraderHtmlWallInstant(text, statementZone(timezone, WallTimeFallback::local));
}

// The temporary document lasts until the inner call returns. That is enough, because MtTrade holds
// its own strings and numbers and nothing that points into the page.
std::vector<MtTrade> MatchTraderHtmlImporter::extractTrades(std::string_view content, const std::string& timezone) {
  return extractTrades(HtmlDocument(content), timezone);
}

std::vector<MtTrade> MatchTraderHtmlImporter::extractTrades(const HtmlDocument& doc, const std::string& timezone) {
  std::vector<MtTrade> out;
  const std::vector<HtmlElement> rows = doc.rows();
  // One past the last row stands for "no header found" and is tested after the loop.
  size_t headerRow = rows.size();
  HeaderPositions header;
  for (size_t r = 0; r < rows.size(); ++r) {
    const std::vector<HtmlElement> tds = rows[r].children("td");
    // The same limits as in isHeader, applied first so that rows of other tables aren't turned
    // into text for nothing.
    if (tds.size() < 10 || tds.size() > 20) continue;
    std::vector<std::string> cells;
    cells.reserve(tds.size());
    for (const HtmlElement& td : tds) cells.push_back(td.text(true));
    HeaderPositions candidate(cells);
    if (isHeader(candidate, cells.size())) {
      header = std::move(candidate);
      headerRow = r;
      // The first match wins: a later table with a suitable header is not tried, even if this one
      // turns out to have no usable rows.
      break;
    }
  }
  if (headerRow == rows.size()) return out;

  const auto symbol = header.find("symbol");
  const auto openTime = header.find("open time");
  const auto closeTime = header.find("close time");
  const auto side = header.find("side");
  const auto openPrice = header.find("open price");
  const auto closePrice = header.find("close price");
  // id, volume, swap, commission and profit are looked up after this test because a trade may lack
  // them. Of these, isHeader has already made sure of profit.
  if (!symbol || !openTime || !closeTime || !side || !openPrice || !closePrice) return out;
  const auto id = header.find("id");
  const auto volume = header.find("volume");
  const auto swap = header.find("swap");
  const auto commission = header.find("commission");
  const auto profit = header.find("profit");
  const date::time_zone* zone = statementZone(timezone, WallTimeFallback::local);

  const size_t least = header.size();
  for (size_t r = headerRow + 1; r < rows.size(); ++r) {
    // Only the cells in use are turned into text.
    const std::vector<HtmlElement> tds = rows[r].children("td");
    // Rows with fewer cells than the header's size, such as a total that spans columns, are passed
    // over before a cell is read by position.
    if (tds.size() < least) continue;
    // Counted from the header: with the header at index 3, the row at index 5 is data row 2. The
    // number is handed to cellOrThrow along with the column name.
    const size_t dataRow = r - headerRow;
    auto cell = [&](size_t position, std::string_view column) {
      return cellOrThrow(tds, position, dataRow, column).text(true);
    };
    auto optionalNumber = [&](const std::optional<size_t>& position, std::string_view column) {
      return position ? statementCellNumber(cell(*position, column)) : std::nullopt;
    };
    auto instant = [&](const std::string& text) { return matchTraderHtmlWallInstant(text, zone); };
    const std::optional<int64_t> open = instant(cell(*openTime, "open time"));
    // A readable open time is required, while an unreadable close time further down leaves
    // closeTime empty and keeps the trade.
    if (!open) continue;
    const std::string sideText = cell(*side, "side");
    const bool sell = equalsCaseless(sideText, "sell");
    // Rows with another side are dropped here, so the direction below can treat whatever isn't
    // "sell" as a buy.
    if (!sell && !equalsCaseless(sideText, "buy")) continue;
    MtTrade t;
    t.id = id ? cell(*id, "id") : "";
    t.symbol = cell(*symbol, "symbol");
    t.openTime = *open;
    t.direction = sell ? "Short" : "Long";
    t.volume = optionalNumber(volume, "volume");
    t.closeTime = instant(cell(*closeTime, "close time"));
    t.openPrice = optionalNumber(openPrice, "open price");
    t.closePrice = optionalNumber(closePrice, "close price");
    t.swap = optionalNumber(swap, "swap");
    t.commission = optionalNumber(commission, "commission");
    t.profit = optionalNumber(profit, "profit");
    out.push_back(std::move(t));
  }
  return out;
}

// The profit column is treated as the net result, so the costs are taken back out with their
// signs. A profit of 95 with swap -2 and commission -3 gives a gross of 95 + 2 + 3 = 100.
std::optional<double> MatchTraderHtmlImporter::grossPnl(const MtTrade& t) {
  if (!t.profit) return std::nullopt;
  return *t.profit - t.swap.value_or(0) - t.commission.value_or(0);
}

// The close time is part of the id, so two rows that share a platform id but closed at different
// times get different ids.
std::optional<std::string> MatchTraderHtmlImporter::externalId(const MtTrade& t, size_t index) {
  if (t.id.empty()) return std::nullopt;
  return "mt:" + t.id + "@" + (t.closeTime ? isoUtcMs(*t.closeTime) : std::to_string(index));
}

std::string MatchTraderHtmlImporter::displayLine(const MtTrade& t) {
  return forexDisplayLine({t.openTime, t.symbol, t.direction, fiveDecimalText(t.volume), fiveDecimalText(t.openPrice),
                           fiveDecimalText(t.closePrice), t.profit});
}

const std::vector<ColumnSpec>& MatchTraderHtmlImporter::columnSpecs() {
  return metaTraderColumnSpecsWithQuantity();
}

ImportResult MatchTraderHtmlImporter::run(std::string_view content, const StatementProgress& onProgress,
                                          const std::string& sheetId, const std::string& timezone,
                                          const std::string& userId) {
  std::vector<MtTrade> trades;
  StatementImportConfig c;
  c.parseLabel = "Parsing Match-Trader statement\u2026";
  c.seedColumns = columnSpecs();
  c.ensureColumns = commissionAndSwapColumnSpecs();
  c.ensureAfterSeeding = false;
  c.noUnitsMessage = kHelpText;
  c.sourceLabel = "Match-Trader Closed";
  c.debugTag = "match_trader";
  c.read = [&]() -> size_t {
    trades = extractTrades(content, timezone);
    return trades.size();
  };
  // PNL_NET takes the profit as the report gives it and PNL_GROSS the value derived from it.
  // Missing numbers are passed on as empty optionals rather than as 0.
  c.buildTrade = [&](size_t i, const StatementColumns& cols) {
    const MtTrade& t = trades[i];
    const std::optional<double> gross = grossPnl(t);
    StatementTrade out;
    cols.put(out.data, "TICKER", t.symbol);
    cols.put(out.data, "ENTRY_DATETIME", isoUtcMs(t.openTime));
    if (t.closeTime) cols.put(out.data, "EXIT_DATETIME", isoUtcMs(*t.closeTime));
    cols.put(out.data, "ENTRY_PRICE", fiveDecimalText(t.openPrice));
    cols.put(out.data, "EXIT_PRICE", fiveDecimalText(t.closePrice));
    cols.put(out.data, "QUANTITY", fiveDecimalText(t.volume));
    cols.put(out.data, "DIRECTION", t.direction);
    cols.put(out.data, "COMMISSIONS", fiveDecimalText(t.commission));
    cols.put(out.data, "SWAP", fiveDecimalText(t.swap));
    cols.put(out.data, "PNL_GROSS", fiveDecimalText(gross));
    cols.put(out.data, "PNL_NET", fiveDecimalText(t.profit));
    if (t.closeTime) cols.put(out.data, "HOLDING_TIME", Mt4HtmlImporter::_formatDuration(t.openTime, *t.closeTime));
    if (out.data.empty()) return out;
    out.externalId = externalId(t, i);
    // An id made of the list position names no position of the platform: such a trade
    // is a duplicate only when its fingerprint matches too.
    out.externalIdIsPositional = out.externalId && !t.closeTime;
    // The counterpart of the flag above: with an id present exactly one of the two is set,
    // depending on the close time, and without an id neither is.
    out.externalIdNamesTrade = out.externalId && t.closeTime;
    out.fingerprint = FingerprintService::computeStrict(t.symbol, t.direction, t.openTime, t.openPrice, t.closeTime,
                                                        t.closePrice, gross, t.volume);
    out.displayLine = displayLine(t);
    return out;
  };
  c.candidateKey = [](size_t i) { return "mt_" + std::to_string(i); };
  c.errorContext = [&](size_t i) { return Json{{"id", trades[i].id}, {"symbol", trades[i].symbol}}; };
  return StatementImportRunner(_db).run(c, onProgress, sheetId, userId);
}

}  // namespace vp
