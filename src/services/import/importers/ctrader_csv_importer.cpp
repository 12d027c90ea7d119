/*
 * Turns the deals section of a CSV statement into trades. extractTrades finds the section's
 * banner, takes the next non-blank row as the header, fixes the column positions once in a Layout,
 * and reads rows until another section's banner. Times become UTC with the offset named in their
 * own column's header. run wraps this in a callback for CtraderHtmlImporter::runWith, which does
 * the importing. validate works apart from that on raw lines and wants the banner first, while
 * extractTrades also finds one further down.
 */
#include "services/import/importers/ctrader_csv_importer.h"

#include <algorithm>

#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"
#include "services/import/parsing/value_parser.h"
#include "services/import/reading/csv_reader.h"
#include "services/import/statement/forex_statement.h"
#include "services/import/statement/html_statement_table.h"
#include "services/import/statement/statement_csv.h"
#include "domain/utils/ascii.h"

namespace vp {

namespace {

// Changes only A to Z and leaves other bytes alone, so UTF-8 sequences survive and the length
// stays the same.
std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (isAsciiUpper(c)) c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Lines at CR LF, CR or LF.
std::vector<std::string_view> splitLines(std::string_view text) {
  // The views point into `text`, which has to outlive them.
  std::vector<std::string_view> out;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    out.push_back(text.substr(start, i - start));
    // Takes CR LF as one break; otherwise an empty line would appear between each pair of lines.
    // "a\r\nb\n" gives "a" and "b", with no empty line after the final break.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

std::string stripTrailingCommas(std::string_view line) {
  // Only the run of commas at the very end goes, so "Deals,,," becomes "Deals" while commas
  // between filled cells remain.
  size_t end = line.size();
  while (end > 0 && line[end - 1] == ',') --end;
  return trimUtf8(line.substr(0, end));
}

using Row = std::vector<std::string>;

bool isBlankRow(const Row& row) {
  // A row with no cells counts as blank too. Cells holding only spaces do so because extractTrades
  // has the reader trim them.
  return std::all_of(row.begin(), row.end(), [](const std::string& c) { return c.empty(); });
}

// The only non-empty cell of a banner row, lower-cased; "" for any other row.
std::string bannerOf(const Row& row) {
  const std::string* only = nullptr;
  for (const std::string& c : row) {
    if (c.empty()) continue;
    // A second filled cell means a data or header row, so a deal whose symbol happened to be
    // "balance" would not pass for a banner.
    if (only) return "";
    only = &c;
  }
  return only ? toLowerUtf8(*only) : "";
}

bool isSectionEnd(const std::string& banner) {
  return banner == "transactions" || banner == "summary" || banner == "balance" || banner == "positions" ||
         banner == "pending orders";
}

// "Balance XXX" or "Gross XXX", trimmed, three capitals; "" otherwise.
std::string codeAfter(std::string_view cell, std::string_view word) {
  const std::string t = trimUtf8(cell);
  std::string_view s = t;
  // The shortest match is the word, one blank and three letters: "Balance EUR" has 11 characters,
  // 7 + 4. The word itself is matched with its case.
  if (s.size() < word.size() + 4 || s.compare(0, word.size(), word) != 0) return "";
  size_t i = word.size();
  const size_t blanks = i;
  while (i < s.size() && isAsciiSpace(s[i])) ++i;
  if (i == blanks || s.size() - i != 3) return "";
  const std::string_view code = s.substr(i);
  return std::all_of(code.begin(), code.end(), isAsciiUpper) ? std::string(code) : "";
}

std::optional<std::string> accountCurrencyFromHeader(const Row& header) {
  // A balance column settles the currency wherever it stands, so the cells are searched for it in
  // full before any gross column is considered.
  for (const std::string& cell : header) {
    if (std::string code = codeAfter(cell, "Balance"); !code.empty()) return code;
  }
  for (const std::string& cell : header) {
    // A gross column in USD is passed over so that one in another currency can be found. If there
    // is none, extractTrades falls back to the USD columns anyway.
    if (std::string code = codeAfter(cell, "Gross"); !code.empty() && code != "USD") return code;
  }
  return std::nullopt;
}

int monthOf(std::string_view name) {
  static constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
  // Only the first three letters count, so "Sep", "Sept" and "September" all give 9. An unknown
  // name gives 0, which parseDateTime rejects.
  const std::string first = lowerAscii(name.substr(0, 3));
  for (int m = 0; m < 12; ++m) {
    if (first == kMonths[m]) return m + 1;
  }
  return 0;
}

bool blanksOf(std::string_view s, size_t& i) {
  const size_t start = i;
  while (i < s.size() && isAsciiSpace(s[i])) ++i;
  return i > start;
}

// A trailing `word` (any case) with the white space around it removed.
std::string_view withoutTrailingWord(std::string_view s, std::string_view word) {
  size_t end = s.size();
  while (end > 0 && isAsciiSpace(s[end - 1])) --end;
  // `word` has to be in lower case, as only the text is lowered. Without a match the text comes
  // back untouched, outer blanks included.
  if (end < word.size() || lowerAscii(s.substr(end - word.size(), word.size())) != word) return s;
  end -= word.size();
  while (end > 0 && isAsciiSpace(s[end - 1])) --end;
  return s.substr(0, end);
}

// The plain positions belong to columns that must exist; an optional one left empty means the
// header lacks that column and the trade's field stays unset.
struct Layout {
  size_t id = 0, symbol = 0, openTime = 0, closeTime = 0, direction = 0;
  std::optional<size_t> entryPrice, closePrice, quantity, swap, commission, pips, net, gross;
  std::optional<CtraderCsvImporter::Offset> openOffset, closeOffset;
};

std::optional<int64_t> timeAt(const std::string& cell, const std::optional<CtraderCsvImporter::Offset>& offset) {
  // An unusable offset gives no time at all, while a header that names no offset is read as UTC.
  if (offset && !offset->valid) return std::nullopt;
  return CtraderCsvImporter::parseDateTime(cell, offset ? offset->minutes : 0);
}

}  // namespace

bool CtraderCsvImporter::validate(std::string_view content) {
  if (utf16Length(content) < 80) return false;
  const std::vector<std::string_view> lines = splitLines(content);
  size_t i = 0;
  // `i` lives outside the lambda, so the second call continues after the banner and returns the
  // header line.
  auto nextLine = [&]() -> std::optional<std::string> {
    for (; i < lines.size(); ++i) {
      std::string t = trimCell(lines[i]);
      if (!t.empty()) {
        // The return skips the loop's own increment; without this step the next call would give
        // the same line again.
        ++i;
        return t;
      }
    }
    return std::nullopt;
  };
  const auto banner = nextLine();
  if (!banner || toLowerUtf8(stripTrailingCommas(*banner)) != "deals") return false;
  const auto header = nextLine();
  if (!header) return false;
  const std::string lower = toLowerUtf8(*header);
  // The prefix test includes the comma, so the header must be comma-separated with an unquoted
  // first name.
  return lower.rfind("deal id,", 0) == 0 && lower.find("order id") != std::string::npos &&
         lower.find("opening direction") != std::string::npos;
}

std::optional<CtraderCsvImporter::Offset> CtraderCsvImporter::parseTzOffset(std::string_view header) {
  const std::string lower = lowerAscii(header);
  // A "utc" without a sign and digits after it does not end the search; a later one in the same
  // header can still match.
  for (size_t at = lower.find("utc"); at != std::string::npos; at = lower.find("utc", at + 1)) {
    size_t i = at + 3;
    if (i >= lower.size() || (lower[i] != '+' && lower[i] != '-')) continue;
    const int sign = lower[i] == '-' ? -1 : 1;
    ++i;
    int hours = 0;
    const size_t start = i;
    while (i < lower.size() && i - start < 2 && isDigit(lower[i])) hours = hours * 10 + (lower[i++] - '0');
    if (i == start) continue;
    int minutes = 0;
    // Minutes count only with a colon and two digits, so "UTC+2:5" is read as two hours.
    if (i + 2 < lower.size() && lower[i] == ':' && isDigit(lower[i + 1]) && isDigit(lower[i + 2])) {
      minutes = (lower[i + 1] - '0') * 10 + (lower[i + 2] - '0');
    }
    Offset o;
    // The sign covers hours and minutes together: "UTC-3:30" gives -(3 * 60 + 30) = -210.
    o.minutes = sign * (hours * 60 + minutes);
    // No zone is a day or more away from UTC: such a header names no usable offset.
    o.valid = hours * 60 + minutes < 24 * 60;
    return o;
  }
  return std::nullopt;
}

std::optional<int64_t> CtraderCsvImporter::parseDateTime(std::string_view text, int offsetMinutes) {
  const std::string trimmed = trimUtf8(text);
  std::string_view s = trimmed;
  DateTimeFields f;
  size_t i = 0;
  if (!readDigitRun(s, i, 1, 2, f.day) || !blanksOf(s, i)) return std::nullopt;
  const size_t nameStart = i;
  while (i < s.size() && isAsciiLetter(s[i])) ++i;
  const size_t nameLength = i - nameStart;
  // Nine letters is the length of the longest English month name, September.
  if (nameLength < 3 || nameLength > 9) return std::nullopt;
  f.month = monthOf(s.substr(nameStart, nameLength));
  if (f.month == 0 || !blanksOf(s, i)) return std::nullopt;
  if (!readDigitRun(s, i, 4, 4, f.year) || !blanksOf(s, i)) return std::nullopt;
  if (!readDigitRun(s, i, 2, 2, f.hour) || !skipChar(s, i, ':') || !readDigitRun(s, i, 2, 2, f.minute) || !skipChar(s, i, ':') ||
      !readDigitRun(s, i, 2, 2, f.second)) {
    return std::nullopt;
  }
  if (i < s.size() && s[i] == '.') {
    const size_t start = ++i;
    while (i < s.size() && isDigit(s[i])) ++i;
    // A dot needs at least one digit after it, though the fraction's value is dropped.
    if (i == start) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  // The text is wall-clock time at the offset, so the offset is subtracted: 14:30:05 at 120
  // minutes is 12:30:05 UTC.
  return epochMsFromUtcFields(f) - int64_t{offsetMinutes} * 60'000;
}

std::optional<double> CtraderCsvImporter::parseNum(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string s;
  s.reserve(text.size());
  // Blanks go from inside the number as well, since they may separate thousands: "EUR 1 200.50"
  // becomes "EUR1200.50" here and "1200.50" once the code is cut. For a multi-byte space, `i`
  // moves over the extra bytes and the loop adds the last step.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') continue;
    if (text.compare(i, 2, "\xC2\xA0") == 0) {
      ++i;
      continue;
    }
    if (text.compare(i, 3, "\xE2\x80\xAF") == 0) {
      i += 2;
      continue;
    }
    s += text[i];
  }
  s = trimUtf8(s);
  if (s.empty()) return std::nullopt;
  if (s.size() >= 3 && isAsciiUpper(s[0]) && isAsciiUpper(s[1]) && isAsciiUpper(s[2])) s.erase(0, 3);
  return statementCellNumber(s);
}

std::optional<double> CtraderCsvImporter::parseQuantity(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // The inner call runs first, so "lots" is taken off before "stakes" is looked for. "0.5 Lots"
  // reaches parseNum as "0.5".
  return parseNum(trimUtf8(withoutTrailingWord(withoutTrailingWord(text, "lots"), "stakes")));
}

std::vector<CtraderCsvTrade> CtraderCsvImporter::extractTrades(std::string_view content,
                                                               std::vector<std::string>* warnings) {
  std::vector<CtraderCsvTrade> out;
  if (content.empty()) return out;
  const CsvDialect dialect = chooseCsvDialect(content);
  const CsvTable table = readCsvTable(content, dialect.delimiter, dialect.bodyStart, /*trimCells=*/true, warnings);

  // The first Deals banner, then its header.
  size_t r = 0;
  while (r < table.size() && bannerOf(table.rowVector(r)) != "deals") ++r;
  if (r == table.size()) return out;
  for (++r; r < table.size() && isBlankRow(table.rowVector(r)); ++r) {
  }
  if (r == table.size()) return out;
  const Row headerRow = table.rowVector(r);
  // The loop above stopped at a row that is not blank, so it has at least one cell and at(0) does
  // not throw.
  const std::string first = toLowerUtf8(headerRow.at(0));
  if (first != "deal id" && first != "id") return out;
  const HeaderPositions header(headerRow);

  Layout l;
  const auto id = header.findAny({"deal id", "id"});
  const auto symbol = header.find("symbol");
  // Matched by prefix because the rest of a time column's name carries the offset.
  const auto openTime = header.findPrefix("opening time");
  const auto closeTime = header.findPrefix("closing time");
  const auto direction = header.find("opening direction");
  // Without these five columns no deal can be read, and the result is empty. The columns looked up
  // below may be absent.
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
  l.commission = header.findAny({"commissions", "commission"});
  l.pips = header.find("pips");
  if (const auto currency = accountCurrencyFromHeader(headerRow)) {
    const std::string code = toLowerUtf8(*currency);
    l.net = header.find("net " + code);
    l.gross = header.find("gross " + code);
  }
  // Net and gross fall back separately, so one can come from the account currency's column and the
  // other from the USD one.
  if (!l.net) l.net = header.find("net usd");
  if (!l.gross) l.gross = header.find("gross usd");
  l.openOffset = parseTzOffset(headerRow[l.openTime]);
  l.closeOffset = parseTzOffset(headerRow[l.closeTime]);

  for (++r; r < table.size(); ++r) {
    const CsvRowView row = table[r];
    const Row cells = row.toVector();
    if (isBlankRow(cells)) continue;
    // Has to come before the length check: a banner row may be short, and skipping it there would
    // run on into the next section's rows.
    if (isSectionEnd(bannerOf(cells))) break;
    // Covers the direction column only. A required column further right reads as empty through
    // `cell` when the row is too short.
    if (cells.size() <= l.direction) continue;
    auto cell = [&](size_t position) -> std::string {
      return position < cells.size() ? cells[position] : std::string();
    };
    auto optionalNumber = [&](const std::optional<size_t>& position) {
      return position ? parseNum(cell(*position)) : std::nullopt;
    };
    CtraderCsvTrade t;
    // A deal without an id is matched by its fingerprint; the section ends at its banner.
    t.id = cell(l.id);
    const std::optional<int64_t> open = timeAt(cell(l.openTime), l.openOffset);
    // A deal without a readable opening time is dropped, whereas an unreadable closing time is
    // kept as an empty value.
    if (!open) continue;
    t.openTime = *open;
    t.symbol = cell(l.symbol);
    t.closeTime = timeAt(cell(l.closeTime), l.closeOffset);
    t.entryPrice = optionalNumber(l.entryPrice);
    t.closePrice = optionalNumber(l.closePrice);
    // Anything but "sell", a blank cell included, is taken as Long.
    t.direction = equalsCaseless(cell(l.direction), "sell") ? "Short" : "Long";
    if (l.quantity) t.quantity = parseQuantity(cell(*l.quantity));
    t.swap = optionalNumber(l.swap);
    t.commission = optionalNumber(l.commission);
    t.grossPnl = optionalNumber(l.gross);
    t.netPnl = optionalNumber(l.net);
    t.pips = optionalNumber(l.pips);
    out.push_back(std::move(t));
  }
  return out;
}

ImportResult CtraderCsvImporter::run(std::string_view content, const StatementProgress& onProgress,
                                     const std::string& sheetId, const std::string& userId) {
  return CtraderHtmlImporter::runWith(
      _db,
      [&] {
        std::vector<std::string> warnings;
        std::vector<CtraderCsvTrade> trades = extractTrades(content, &warnings);
        // The reader's warnings go only to the debug log; the import result does not carry them
        // from here.
        for (const std::string& w : warnings) debugLog("ctrader_csv", w);
        return trades;
      },
      onProgress, sheetId, userId, kHelpText, "ctrader_csv");
}

}  // namespace vp
