/*
 * Turns a statement made of several titled tables into executions and passes them to the shared
 * stock fill import. extractExecutions picks the source: one TRD row in the cash table is enough
 * to read that table through parseDescription, otherwise the leg rows of the trade history are
 * read. Both paths name options through optionSymbol, and that name is also the key under which a
 * contract multiplier is kept. The run that takes a timezone owns the fee sums and the multiplier
 * map; extraction fills them and the moneyCells and multiplierOf callbacks read them, so
 * extraction has to come first.
 */
#include "services/import/importers/thinkorswim_csv_importer.h"

#include <array>
#include <cmath>
#include <regex>

#include "domain/utils/number_text.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"
#include "services/import/parsing/value_parser.h"
#include "services/import/reading/csv_rows.h"
#include "services/import/reading/multi_section_csv.h"
#include "services/import/statement/execution_amounts.h"
#include "services/import/statement/fill_statement_import.h"
#include "services/import/statement/forex_statement.h"
#include "services/import/statement/statement_csv.h"
#include "services/import/statement/stock_statement_import.h"

namespace vp {

namespace {

constexpr std::string_view kThinkorswimCsvSection = "Cash Balance";
// AMOUNT serves only to recognise the table in validate; extraction takes quantity and price from
// the description and never reads it.
const std::vector<std::string_view> kThinkorswimCsvRequired = {"DATE", "TIME", "TYPE", "DESCRIPTION", "AMOUNT"};
// Paper accounts book no cash: their fills stand only in this table.
constexpr std::string_view kTradeHistory = "Account Trade History";
// Exp, Strike and Type are not demanded, so a table without them still validates; its rows then
// keep the bare symbol.
const std::vector<std::string_view> kTradeHistoryRequired = {"Exec Time", "Side", "Qty", "Symbol", "Price"};

// Digits with an optional sign, the whole text.
std::optional<int> wholeNumber(std::string_view s) {
  // The bounds make the narrowing to int lossless: 1000000 passes, 1000001 gives nullopt. They are
  // no calendar check, so a month of 13 gets through here.
  const auto v = parseInt(s);
  if (!v || *v < -1'000'000 || *v > 1'000'000) return std::nullopt;
  return int(*v);
}

// Empty pieces are kept, so "1//24" gives three fields and an empty text gives one empty field;
// callers rely on the count to judge the shape. The pieces are views into the text passed in,
// which has to outlive them.
std::vector<std::string_view> fieldsOf(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  // The index runs one past the last character so that the final field, which no separator closes,
  // is pushed too.
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == sep) {
      out.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

std::string padTwo(std::string_view s) { return s.size() < 2 ? "0" + std::string(s) : std::string(s); }

// A missing or empty section counts as a plain no, which lets validate go on to the other table.
bool sectionHeaderHasAll(std::string_view content, std::string_view title,
                         const std::vector<std::string_view>& names) {
  const auto section = extractCsvSection(content, title);
  return section && !section->empty() && headerHasAll(*section, names);
}

// The option symbol of both tables: "SPY 01-19-24 470C" from the underlying, the
// expiry's month, day and year (two or four digits), the strike as written and the type.
std::string optionSymbol(std::string_view underlying, std::string_view month, std::string_view day,
                         std::string_view year, std::string_view strike, bool call) {
  // Both spellings of a year end alike: "24" grows to "2024" and is cut back to "24" below, while
  // "2024" is only cut. One contract therefore gets one symbol whichever way its expiry was
  // written, and pairing and the multiplier lookup depend on that.
  std::string y(year);
  if (y.size() == 2) y = "20" + y;
  return std::string(underlying) + " " + padTwo(month) + "-" + padTwo(day) + "-" + (y.size() > 2 ? y.substr(2) : y) +
         " " + std::string(strike) + (call ? "C" : "P");
}

// "19 JAN 24" or "1/19/24" as month, day and year texts; nullopt for anything else.
std::optional<std::array<std::string, 3>> expiryParts(std::string_view text) {
  // The slashed form is taken as month, day, year and its pieces are passed on as they stand,
  // without a check that they are digits.
  const auto slashed = fieldsOf(text, '/');
  if (slashed.size() == 3) return std::array<std::string, 3>{std::string(slashed[0]), std::string(slashed[1]),
                                                              std::string(slashed[2])};
  // Day comes first in this form, so the pieces are reordered on return: "19 JAN 24" becomes "1",
  // "19", "24". Two blanks in a row would make a fourth field and the text would be refused.
  const auto spaced = fieldsOf(text, ' ');
  if (spaced.size() != 3) return std::nullopt;
  const int month = import_parsing::monthAbbrToInt(spaced[1]);
  if (month == 0) return std::nullopt;
  return std::array<std::string, 3>{std::to_string(month), std::string(spaced[0]), std::string(spaced[2])};
}

// Whether the Cash Balance table books any trade (a TRD row), read or not.
bool holdsTradeRows(const CsvTable& rows) {
  // Also covers the default-built table that extractExecutions passes when the section is absent.
  if (rows.size() < 2) return false;
  const int type = StatementHeader(rows.row(0)).indexOf("TYPE");
  if (type < 0) return false;
  // A single TRD row settles the choice, even if its description turns out unreadable later, so
  // fills of the two tables are never combined.
  for (size_t r = 1; r < rows.size(); ++r)
    if (toUpperUtf8(cellAt(rows.row(r), type)) == "TRD") return true;
  return false;
}

// The fills of the "Account Trade History" table: one execution per leg row; a leg row
// without its own time is a further leg of the order above and takes its time.
std::vector<Execution> tradeHistoryExecutions(std::string_view content, const date::time_zone* zone,
                                              std::map<std::string, double>* multipliers) {
  std::vector<Execution> out;
  const auto section = extractCsvSection(content, kTradeHistory);
  if (!section || section->empty()) return out;
  const CsvTable rows = readCsvRows(*section);
  if (rows.size() < 2) return out;
  const StatementHeader header(rows.row(0));
  const int time = header.indexOf("Exec Time"), side = header.indexOf("Side"), qty = header.indexOf("Qty"),
            symbol = header.indexOf("Symbol"), price = header.indexOf("Price"), exp = header.indexOf("Exp"),
            strike = header.indexOf("Strike"), type = header.indexOf("Type");
  // The option columns may be absent, but without one of these five no row could become a fill, so
  // the result stays empty.
  for (int idx : {time, side, qty, symbol, price})
    if (idx < 0) return out;
  // A row without a time belongs to the order above it. A value and a flag rather than an
  // optional carried across rows: GCC could not tell that its value is set whenever it is.
  int64_t orderTime = 0;
  // Zero is itself a valid instant, so orderTime alone could not tell that no time has been read
  // yet.
  bool hasOrderTime = false;
  for (size_t r = 1; r < rows.size(); ++r) {
    const CsvRowView row = rows.row(r);
    const std::string when = cellAt(row, time);
    if (!when.empty()) {
      // "2/5/24 09:32:01": the date, blanks, the time.
      const size_t blank = when.find_first_of(" \t");
      std::optional<int64_t> parsed;
      if (blank != std::string::npos)
        parsed = ThinkorSwimCsvImporter::parseDateTime(when.substr(0, blank), trimCell(when.substr(blank)), zone);
      // An unreadable time clears the flag as well, so the legs below it are skipped instead of
      // taking the time of an earlier order.
      hasOrderTime = parsed.has_value();
      if (parsed) orderTime = *parsed;
    }
    if (!hasOrderTime) continue;
    const std::string s = toUpperUtf8(cellAt(row, side));
    // The time was taken before this check, so a row skipped here still hands its time to the legs
    // below it.
    if (s != "BUY" && s != "SELL") continue;
    const auto q = parseNumberWithoutCommas(cellAt(row, qty));
    const auto p = parseStatementNumber(cellAt(row, price));
    std::string sym = cellAt(row, symbol);
    // Written as a negated comparison so that a NaN quantity is refused along with zero.
    if (!q || !(std::fabs(*q) > 0) || !p || sym.empty()) continue;
    const std::string kind = toUpperUtf8(cellAt(row, type));
    if (kind == "CALL" || kind == "PUT") {
      const auto expiry = expiryParts(cellAt(row, exp));
      const std::string strikeText = cellAt(row, strike);
      if (!expiry || strikeText.empty()) continue;
      // The lookup needs the underlying, so it has to happen before sym is overwritten with the
      // full option symbol.
      const double contract = optionContractMultiplier(sym);
      sym = optionSymbol(sym, (*expiry)[0], (*expiry)[1], (*expiry)[2], strikeText, kind == "CALL");
      if (multipliers) (*multipliers)[sym] = contract;
    }
    Execution e;
    // The number counts rows within this section, not within the whole file: the first row under
    // the header has r = 1 and gets "tos:row2".
    e.externalId = "tos:row" + std::to_string(r + 1);
    e.positionalId = true;
    e.symbol = std::move(sym);
    e.side = s == "SELL" ? "Sell" : "Buy";
    // The side already carries the direction, so the sign is dropped: SELL with -2 is stored as a
    // Sell of 2.
    e.quantity = std::fabs(*q);
    e.price = *p;
    e.time = orderTime;
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace

bool ThinkorSwimCsvImporter::validate(std::string_view content) {
  if (content.empty()) return false;
  return sectionHeaderHasAll(content, kThinkorswimCsvSection, kThinkorswimCsvRequired) ||
         sectionHeaderHasAll(content, kTradeHistory, kTradeHistoryRequired);
}

// Tries the three patterns from the plainest to the longest. Groups 1 and 2 are side and quantity
// in all of them, which is why the shared end can read them whichever matched; the later groups
// differ, so each branch picks its own symbol and price.
std::optional<TosDescription> ThinkorSwimCsvImporter::parseDescription(std::string_view text) {
  // A fill sent by a hot key starts with the key's name: "KEY: F2 SOLD -100 AMZN @9.65".
  static const std::regex stock(
      R"(^(?:KEY:\s*\S+\s+)?(BOT|SOLD)\s+[+-]?([\d,]+(?:\.\d+)?)\s+([A-Z.]+)\s+@\s*([\d.]+)$)");
  // For "SOLD -2 SPY 1/19/24 Call 470 @ 2.50" the groups from 3 on are SPY, 1/19/24, Call, 470 and
  // 2.50. The sign stands outside group 2, so the quantity read is 2.
  static const std::regex option(
      R"(^(?:KEY:\s*\S+\s+)?(BOT|SOLD)\s+[+-]?([\d,]+(?:\.\d+)?)\s+([A-Z.]+)\s+(\d{1,2}/\d{1,2}/\d{2,4})\s+(Call|Put)\s+([\d.]+)\s+@\s*([\d.]+)$)",
      std::regex::icase);
  // The statement's own option line: underlying, contract multiplier, an optional series
  // tag, day, month name, two-digit year, strike, CALL or PUT, price
  // ("BOT +2 SPY 100 (Weeklys) 19 JAN 24 470 CALL @2.50").
  static const std::regex statementOption(
      R"(^(?:KEY:\s*\S+\s+)?(BOT|SOLD)\s+[+-]?([\d,]+(?:\.\d+)?)\s+([A-Z.]+)\s+(\d+(?:\.\d+)?)\s+(?:\([^()]*\)\s+)?(\d{1,2})\s+([A-Z]{3})\s+(\d{2})\s+(\d+(?:\.\d+)?|\.\d+)\s+(CALL|PUT)\s+@\s*([\d.]+)$)",
      std::regex::icase);
  // The match results hold iterators into this string, so it must stay a named local that lives as
  // long as m does.
  const std::string s = trimUtf8(text);
  if (s.empty()) return std::nullopt;
  std::smatch m;
  TosDescription d;
  std::string priceText;
  if (std::regex_match(s, m, stock)) {
    d.symbol = m[3].str();
    priceText = m[4].str();
  } else if (std::regex_match(s, m, option)) {
    // Kept in a variable because fieldsOf returns views into it; splitting the temporary directly
    // would leave them dangling. The pattern guarantees two slashes, hence exactly three fields.
    const std::string expiryText = m[4].str();
    const auto expiry = fieldsOf(expiryText, '/');
    d.symbol = optionSymbol(m[3].str(), expiry[0], expiry[1], expiry[2], m[6].str(),
                            toUpperUtf8(m[5].str()).front() == 'C');
    priceText = m[7].str();
  } else if (std::regex_match(s, m, statementOption)) {
    const int month = import_parsing::monthAbbrToInt(m[6].str());
    const auto multiplier = parseStatementNumber(m[4].str());
    // The pattern accepts any three letters as a month and a multiplier of 0, so both are checked
    // here.
    if (month == 0 || !multiplier || !(*multiplier > 0)) return std::nullopt;
    d.symbol = optionSymbol(m[3].str(), std::to_string(month), m[5].str(), m[7].str(), m[8].str(),
                            toUpperUtf8(m[9].str()) == "CALL");
    // Only this form states a multiplier. The other option form leaves it empty and
    // extractExecutions then uses 100.
    d.multiplier = *multiplier;
    priceText = m[10].str();
  } else {
    return std::nullopt;
  }
  d.side = toUpperUtf8(m[1].str()) == "SOLD" ? "Sell" : "Buy";
  const auto qty = parseNumberWithoutCommas(m[2].str());
  const auto price = parseStatementNumber(priceText);
  // The price group matches any run of digits and dots, so the parsers decide whether the text is
  // a number at all. A zero quantity is refused, a zero price is not.
  if (!qty || !price || !(*qty > 0)) return std::nullopt;
  d.quantity = *qty;
  d.price = *price;
  return d;
}

std::optional<int64_t> ThinkorSwimCsvImporter::parseDateTime(std::string_view date, std::string_view time,
                                                             const date::time_zone* zone) {
  if (date.empty() || time.empty()) return std::nullopt;
  const auto d = fieldsOf(date, '/'), t = fieldsOf(time, ':');
  // Seconds are required: "9:32" has two fields and is refused.
  if (d.size() != 3 || t.size() != 3) return std::nullopt;
  int v[6];
  for (int i = 0; i < 6; ++i) {
    const auto n = wholeNumber(i < 3 ? d[size_t(i)] : t[size_t(i - 3)]);
    if (!n) return std::nullopt;
    v[i] = *n;
  }
  DateTimeFields f;
  f.month = v[0];
  f.day = v[1];
  // "24" becomes 2024, while a year of 100 or more is taken as written.
  f.year = v[2] <= 99 ? v[2] + 2000 : v[2];
  f.hour = v[3];
  f.minute = v[4];
  f.second = v[5];
  return statementInstant(f, zone, WallTimeFallback::utc);
}

std::vector<Execution> ThinkorSwimCsvImporter::extractExecutions(std::string_view content,
                                                                ExecutionAmounts* amounts,
                                                                const std::string& timezone,
                                                                std::map<std::string, double>* multipliers) {
  std::vector<Execution> out;
  const date::time_zone* zone = statementZone(timezone, WallTimeFallback::utc);
  const auto section = extractCsvSection(content, kThinkorswimCsvSection);
  CsvTable rows;
  if (section && !section->empty()) rows = readCsvRows(*section);
  // The rows read so far are dropped here; the other path finds its own section in the same
  // content and adds nothing to amounts.
  if (!holdsTradeRows(rows)) return tradeHistoryExecutions(content, zone, multipliers);
  const StatementHeader header(rows.row(0));
  const int date = header.indexOf("DATE"), time = header.indexOf("TIME"), type = header.indexOf("TYPE"),
            desc = header.indexOf("DESCRIPTION"), ref = header.indexOf("REF #"), misc = header.indexOf("Misc Fees"),
            comm = header.indexOf("Commissions & Fees");
  // REF #, Misc Fees and Commissions & Fees may be missing; their cells then read as empty, and
  // the row falls back to a positional id.
  for (int idx : {date, time, type, desc})
    if (idx < 0) return out;

  for (size_t r = 1; r < rows.size(); ++r) {
    const CsvRowView row = rows.row(r);
    if (toUpperUtf8(cellAt(row, type)) != "TRD") continue;
    const auto d = parseDescription(cellAt(row, desc));
    // A row given up here or at the time check below adds no fees either, since amounts is filled
    // only after both have passed.
    if (!d) continue;
    const auto at = parseDateTime(cellAt(row, date), cellAt(row, time), zone);
    if (!at) continue;
    Execution e;
    const std::string refText = cellAt(row, ref);
    if (refText.empty()) {
      e.externalId = "tos:row" + std::to_string(r + 1);
      e.positionalId = true;
    } else {
      e.externalId = "tos:" + refText;
    }
    // Summed under the external id, so rows that share a reference build one total: fills of 100
    // and 300 under the same REF # leave a quantity of 400 next to their joint fees.
    if (amounts)
      amounts->add(*e.externalId, parseSignedDollar(cellAt(row, comm)), parseSignedDollar(cellAt(row, misc)),
                   d->quantity);
    // Only an option's symbol holds a blank ("SPY 01-19-24 470C").
    if (multipliers && d->symbol.find(' ') != std::string::npos) (*multipliers)[d->symbol] = d->multiplier.value_or(100.0);
    e.symbol = d->symbol;
    e.side = d->side;
    e.quantity = d->quantity;
    e.price = d->price;
    e.time = *at;
    out.push_back(std::move(e));
  }
  return out;
}

std::string ThinkorSwimCsvImporter::displayLine(const PairedTrade& trade) { return standardDisplayLine(trade); }

ImportResult ThinkorSwimCsvImporter::run(std::string_view content, const StatementProgress& onProgress,
                                         const std::string& sheetId, const std::string& userId) {
  return run(content, onProgress, sheetId, "", userId);
}

ImportResult ThinkorSwimCsvImporter::run(std::string_view content, const StatementProgress& onProgress,
                                         const std::string& sheetId, const std::string& timezone,
                                         const std::string& userId) {
  // Both locals are captured by reference in the callbacks below, so they have to live until
  // runStockFillImport returns.
  ExecutionAmounts amounts;
  std::map<std::string, double> multipliers;
  StockImporterConstants k;
  k.parseLabel = "Parsing ThinkorSwim Cash Balance\u2026";
  k.ensureColumns = standardColumnsOf({"COMMISSIONS", "FEE"});
  k.externalIdPrefix = "tos:";
  k.keyPrefix = "tos_";
  k.sourceLabel = "ThinkorSwim Account Statement";
  k.noTradesMessage =
      "No closed trades found in the ThinkorSwim CSV. Make sure the export covers a date range with complete "
      "round-trips (an entry fill plus an opposing close fill).";
  k.debugTag = "tos";
  k.moneyCells = [&amounts](const PairedTrade& t, const StatementColumns& cols, Json& data) {
    putNonZeroShares(amounts, t, cols, data);
  };
  // Only option symbols are entered in the map, so a symbol not found is a stock and counts once
  // per share.
  k.multiplierOf = [&multipliers](const PairedTrade& t) {
    const auto it = multipliers.find(t.symbol);
    return it == multipliers.end() ? 1.0 : it->second;
  };
  // The lambda delays the parsing until the import asks for the executions; content is a view and
  // must stay valid until then.
  return runStockFillImport(
      _db, k, [&] { return extractExecutions(content, &amounts, timezone, &multipliers); }, onProgress, sheetId,
      userId);
}

}  // namespace vp
