/*
 * Supplies the shared pieces for reading statement CSVs: trimmed cells, case-blind header lookup,
 * and strict parsers for dates and numbers. A reader builds a `StatementHeader`, keeps the column
 * indexes, fetches cells with `cellAt` and passes them to a parser. The date parsers walk the text
 * with one `pos` that the small helpers advance, and they accept a text only when `pos` ends
 * exactly at its end. Failures come back as nullopt, -1 or an empty string rather than as
 * exceptions, so callers test each result.
 */
#include "services/import/statement/statement_csv.h"

#include <cmath>

#include "domain/utils/number_text.h"
#include "domain/utils/unicode.h"
#include "domain/utils/ascii.h"

namespace vp {

namespace {

// The UTF-8 bytes of the byte order mark, U+FEFF.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Reads 1..maxDigits digits at `pos`; -1 when there is none.
int readNumber(std::string_view t, size_t& pos, size_t minDigits, size_t maxDigits) {
  // Reading stops at `maxDigits` without failing: with a limit of four, "20245" gives 2024 and
  // leaves the 5 for the caller's next check to refuse. On failure `pos` has already moved past
  // the digits found, so callers give up instead of retrying.
  size_t start = pos;
  int value = 0;
  while (pos < t.size() && isDigit(t[pos]) && pos - start < maxDigits) value = value * 10 + (t[pos++] - '0');
  if (pos - start < minDigits) return -1;
  return value;
}

bool expect(std::string_view t, size_t& pos, char c) {
  if (pos >= t.size() || t[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

std::string trimCell(std::string_view cell) {
  // Most cells are ASCII: trim them without the Unicode tables.
  for (;;) {
    while (!cell.empty() && isAsciiSpace(cell.front())) cell.remove_prefix(1);
    while (!cell.empty() && isAsciiSpace(cell.back())) cell.remove_suffix(1);
    // Removing a mark can expose more blanks or another mark, so the loop runs until a pass
    // removes none.
    bool again = false;
    if (cell.substr(0, 3) == kBom) {
      cell.remove_prefix(3);
      again = true;
    }
    // The size test comes first because `cell.size() - 3` would wrap around on a shorter cell.
    if (cell.size() >= 3 && cell.substr(cell.size() - 3) == kBom) {
      cell.remove_suffix(3);
      again = true;
    }
    // A non-ASCII byte at either end may belong to a Unicode blank or to an ordinary letter, and
    // `trimUtf8` decides. An unchanged length means there is nothing left to trim, otherwise the
    // shorter text starts over, so the recursion ends.
    if (!cell.empty() && (static_cast<unsigned char>(cell.front()) >= 0x80 ||
                          static_cast<unsigned char>(cell.back()) >= 0x80)) {
      std::string t = trimUtf8(cell);
      if (t.size() == cell.size()) return t;
      return trimCell(t);
    }
    if (!again) return std::string(cell);
  }
}

StatementHeader::StatementHeader(const CsvRowView& header) {
  _trimmed.reserve(header.size());
  _lower.reserve(header.size());
  for (size_t i = 0; i < header.size(); ++i) {
    _trimmed.push_back(trimCell(header[i]));
    _lower.push_back(toLowerUtf8(_trimmed.back()));
  }
}

// The leftmost match wins when a name is repeated, and -1 means the column is absent.
int StatementHeader::indexOf(std::string_view name) const {
  const std::string lower = toLowerUtf8(name);
  for (size_t i = 0; i < _lower.size(); ++i)
    if (_lower[i] == lower) return static_cast<int>(i);
  return -1;
}

// An absent column (-1) and a row too short for the column both read as an empty cell, so callers
// need no bounds check of their own.
std::string cellAt(const CsvRowView& row, int index) {
  if (index < 0 || static_cast<size_t>(index) >= row.size()) return {};
  return trimCell(row[static_cast<size_t>(index)]);
}

// Parses only the first record, so testing a large file against several layouts does not read its
// body.
bool headerHasAll(std::string_view text, const std::vector<std::string_view>& names) {
  if (text.empty()) return false;
  const CsvDialect dialect = chooseCsvDialect(text);
  CsvReader reader(text, dialect.delimiter, dialect.bodyStart);
  std::vector<std::string_view> cells;
  if (!reader.next(cells)) return false;
  // The cells go into a one-row table because `StatementHeader` takes a row view. Names are then
  // compared exactly as the full readers compare them.
  CsvTable first;
  first.appendRow(cells);
  const StatementHeader header(first.row(0));
  for (std::string_view name : names)
    if (header.indexOf(name) < 0) return false;
  return true;
}

// Accepts "3/7/2024 9:05:00" as March 7. Month, day and hour may have one digit, while minutes and
// seconds need two.
std::optional<DateTimeFields> parseSlashDateTime(std::string_view text) {
  const std::string trimmed = trimCell(text);
  std::string_view t = trimmed;
  size_t pos = 0;
  DateTimeFields f;
  if ((f.month = readNumber(t, pos, 1, 2)) < 0 || !expect(t, pos, '/')) return std::nullopt;
  if ((f.day = readNumber(t, pos, 1, 2)) < 0 || !expect(t, pos, '/')) return std::nullopt;
  if ((f.year = readNumber(t, pos, 4, 4)) < 0) return std::nullopt;
  const size_t blanks = pos;
  while (pos < t.size() && isAsciiSpace(t[pos])) ++pos;
  // Without this, a date run together with its time would pass, as the year stops after four
  // digits.
  if (pos == blanks) return std::nullopt;
  if ((f.hour = readNumber(t, pos, 1, 2)) < 0 || !expect(t, pos, ':')) return std::nullopt;
  if ((f.minute = readNumber(t, pos, 2, 2)) < 0 || !expect(t, pos, ':')) return std::nullopt;
  if ((f.second = readNumber(t, pos, 2, 2)) < 0) return std::nullopt;
  if (pos != t.size()) return std::nullopt;
  return f;
}

namespace {

size_t statementCsvSkipBlanks(std::string_view t, size_t pos) {
  while (pos < t.size() && isAsciiSpace(t[pos])) ++pos;
  return pos;
}

// ".digits" at pos, as milliseconds from the first three digits (short ones padded);
// -1 when the digits are missing or more than maxDigits.
int readFractionMs(std::string_view t, size_t& pos, size_t maxDigits) {
  // ".5" gives 500 and ".123456" gives 123. Digits after the third are consumed but not rounded
  // in, so `pos` still ends behind the whole fraction.
  if (!expect(t, pos, '.')) return -1;
  const size_t start = pos;
  int ms = 0;
  while (pos < t.size() && isDigit(t[pos])) {
    if (pos - start < 3) ms = ms * 10 + (t[pos] - '0');
    ++pos;
  }
  const size_t digits = pos - start;
  if (digits == 0 || digits > maxDigits) return -1;
  for (size_t k = digits; k < 3; ++k) ms *= 10;
  return ms;
}

// Only `a` is folded to upper case, so `b` has to be passed in upper case.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != b[i]) return false;
  }
  return true;
}

}  // namespace

// With `twoDigitFields` set, "2024-3-7 9:05:00" is refused and "2024-03-07 09:05:00" is needed.
// Minutes and seconds take two digits either way.
std::optional<DateTimeFields> parseDashDateTime(std::string_view text, bool twoDigitFields, bool fraction) {
  const std::string trimmed = trimCell(text);
  std::string_view t = trimmed;
  const size_t minDigits = twoDigitFields ? 2 : 1;
  size_t pos = 0;
  DateTimeFields f;
  if ((f.year = readNumber(t, pos, 4, 4)) < 0 || !expect(t, pos, '-')) return std::nullopt;
  if ((f.month = readNumber(t, pos, minDigits, 2)) < 0 || !expect(t, pos, '-')) return std::nullopt;
  if ((f.day = readNumber(t, pos, minDigits, 2)) < 0) return std::nullopt;
  const size_t blanks = pos;
  pos = statementCsvSkipBlanks(t, pos);
  if (pos == blanks) return std::nullopt;
  if ((f.hour = readNumber(t, pos, minDigits, 2)) < 0 || !expect(t, pos, ':')) return std::nullopt;
  if ((f.minute = readNumber(t, pos, 2, 2)) < 0 || !expect(t, pos, ':')) return std::nullopt;
  if ((f.second = readNumber(t, pos, 2, 2)) < 0) return std::nullopt;
  // When fractions are not allowed, the point stays unread and the end check below refuses the
  // text.
  if (fraction && pos < t.size() && t[pos] == '.') {
    // The text's own length serves as the limit, so a fraction of any length is accepted.
    if ((f.millisecond = readFractionMs(t, pos, t.size())) < 0) return std::nullopt;
  }
  if (pos != t.size()) return std::nullopt;
  return f;
}

// Reads the parts in a fixed order: date, time, optional fraction, AM or PM marker, offset. `form`
// decides which of them are expected, and a part it does not allow is left over and fails the end
// check.
std::optional<int64_t> parseSlashInstant(std::string_view text, const SlashDateTimeForm& form) {
  const std::string trimmed = trimCell(text);
  std::string_view t = trimmed;
  size_t pos = 0;
  DateTimeFields f;
  if ((f.month = readNumber(t, pos, 1, 2)) < 0 || !expect(t, pos, '/')) return std::nullopt;
  if ((f.day = readNumber(t, pos, 1, 2)) < 0 || !expect(t, pos, '/')) return std::nullopt;
  if ((f.year = readNumber(t, pos, 4, 4)) < 0) return std::nullopt;
  size_t before = pos;
  pos = statementCsvSkipBlanks(t, pos);
  if (pos == before) return std::nullopt;
  if ((f.hour = readNumber(t, pos, 1, 2)) < 0 || !expect(t, pos, ':')) return std::nullopt;
  if ((f.minute = readNumber(t, pos, 2, 2)) < 0) return std::nullopt;
  if (form.withSeconds && (!expect(t, pos, ':') || (f.second = readNumber(t, pos, 2, 2)) < 0)) return std::nullopt;
  if (form.withSeconds && form.maxFractionDigits > 0 && pos < t.size() && t[pos] == '.') {
    if ((f.millisecond = readFractionMs(t, pos, static_cast<size_t>(form.maxFractionDigits))) < 0)
      return std::nullopt;
  }
  if (form.twelveHour) {
    before = pos;
    pos = statementCsvSkipBlanks(t, pos);
    // The length test keeps the two-letter marker inside the text.
    if ((form.blankBeforeMarker && pos == before) || pos + 2 > t.size()) return std::nullopt;
    const std::string_view marker = t.substr(pos, 2);
    const bool pm = equalsIgnoringCase(marker, "PM");
    if (!pm && !equalsIgnoringCase(marker, "AM")) return std::nullopt;
    pos += 2;
    // 1 PM becomes 13 and 12 PM stays 12, while 12 AM becomes 0.
    if (pm && f.hour != 12) f.hour += 12;
    if (!pm && f.hour == 12) f.hour = 0;
  }
  int offsetMinutes = 0;
  // The offset may be missing even when the form allows one, and the time is then taken as UTC.
  if (form.offset != SlashDateTimeForm::Offset::none && pos < t.size()) {
    before = pos;
    pos = statementCsvSkipBlanks(t, pos);
    if (form.blankBeforeOffset && pos == before) return std::nullopt;
    if (pos >= t.size() || (t[pos] != '+' && t[pos] != '-')) return std::nullopt;
    const int sign = t[pos++] == '-' ? -1 : 1;
    const int hours = readNumber(t, pos, 2, 2);
    if (hours < 0) return std::nullopt;
    if (form.offset == SlashDateTimeForm::Offset::colon && !expect(t, pos, ':')) return std::nullopt;
    const int minutes = readNumber(t, pos, 2, 2);
    if (minutes < 0) return std::nullopt;
    offsetMinutes = sign * (hours * 60 + minutes);
  }
  if (pos != t.size()) return std::nullopt;
  // An offset is how far the local time is ahead of UTC, so it is subtracted: 10:00 at -05:00 has
  // an offset of -300 minutes and becomes 15:00 UTC. The 64-bit factor keeps the product from
  // being computed as an int.
  return epochMsFromUtcFields(f) - int64_t{offsetMinutes} * 60'000;
}

// A currency sign, a comma or an inner blank makes the whole cell unreadable, so callers strip
// what they want to tolerate beforehand.
std::optional<double> parseStatementNumber(std::string_view text) {
  const std::string trimmed = trimCell(text);
  if (trimmed.empty()) return std::nullopt;
  // Only digits, signs, a point and an exponent: from_chars would also take "inf".
  for (char c : trimmed) {
    if (!isDigit(c) && c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E') return std::nullopt;
  }
  auto v = parseDouble(trimmed);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

}  // namespace vp
