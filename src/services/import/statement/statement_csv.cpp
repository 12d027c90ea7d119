#include "services/import/statement/statement_csv.h"

#include <cmath>

#include "domain/utils/number_text.h"
#include "domain/utils/unicode.h"

namespace vp {

namespace {

bool isAsciiBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads 1..maxDigits digits at `pos`; -1 when there is none.
int readNumber(std::string_view t, size_t& pos, size_t minDigits, size_t maxDigits) {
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
    while (!cell.empty() && isAsciiBlank(cell.front())) cell.remove_prefix(1);
    while (!cell.empty() && isAsciiBlank(cell.back())) cell.remove_suffix(1);
    bool again = false;
    if (cell.substr(0, 3) == kBom) {
      cell.remove_prefix(3);
      again = true;
    }
    if (cell.size() >= 3 && cell.substr(cell.size() - 3) == kBom) {
      cell.remove_suffix(3);
      again = true;
    }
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

int StatementHeader::indexOf(std::string_view name) const {
  const std::string lower = toLowerUtf8(name);
  for (size_t i = 0; i < _lower.size(); ++i)
    if (_lower[i] == lower) return static_cast<int>(i);
  return -1;
}

std::string cellAt(const CsvRowView& row, int index) {
  if (index < 0 || static_cast<size_t>(index) >= row.size()) return {};
  return trimCell(row[static_cast<size_t>(index)]);
}

bool headerHasAll(std::string_view text, const std::vector<std::string_view>& names) {
  if (text.empty()) return false;
  const CsvDialect dialect = chooseCsvDialect(text);
  CsvReader reader(text, dialect.delimiter, dialect.bodyStart);
  std::vector<std::string_view> cells;
  if (!reader.next(cells)) return false;
  CsvTable first;
  first.appendRow(cells);
  const StatementHeader header(first.row(0));
  for (std::string_view name : names)
    if (header.indexOf(name) < 0) return false;
  return true;
}

std::optional<DateTimeFields> parseSlashDateTime(std::string_view text) {
  const std::string trimmed = trimCell(text);
  std::string_view t = trimmed;
  size_t pos = 0;
  DateTimeFields f;
  if ((f.month = readNumber(t, pos, 1, 2)) < 0 || !expect(t, pos, '/')) return std::nullopt;
  if ((f.day = readNumber(t, pos, 1, 2)) < 0 || !expect(t, pos, '/')) return std::nullopt;
  if ((f.year = readNumber(t, pos, 4, 4)) < 0) return std::nullopt;
  const size_t blanks = pos;
  while (pos < t.size() && isAsciiBlank(t[pos])) ++pos;
  if (pos == blanks) return std::nullopt;
  if ((f.hour = readNumber(t, pos, 1, 2)) < 0 || !expect(t, pos, ':')) return std::nullopt;
  if ((f.minute = readNumber(t, pos, 2, 2)) < 0 || !expect(t, pos, ':')) return std::nullopt;
  if ((f.second = readNumber(t, pos, 2, 2)) < 0) return std::nullopt;
  if (pos != t.size()) return std::nullopt;
  return f;
}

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
