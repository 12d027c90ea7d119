/*
 * Turns statement text into a preview by splitting it into a table, picking a header row and
 * copying out the first data rows. The header search scores rows by how full they are and how many
 * of their cells read as labels rather than numbers or dates. The delimiter reported to the user
 * is counted separately from the one used for splitting, so the two can differ.
 */
#include "services/import/reading/content_parser.h"

#include <algorithm>

#include "domain/utils/number_text.h"
#include "domain/utils/unicode.h"
#include "domain/utils/ascii.h"

namespace vp {

namespace {

constexpr size_t kPreviewRows = 100;
constexpr size_t kHeaderSearchRows = 20;

// ^\d{1,4}[./-]\d{1,2}[./-]\d{2,4}$
bool looksLikeDate(std::string_view s) {
  size_t i = 0;
  // Takes every digit in reach, so five digits in a row fail on length instead of matching in
  // part.
  auto run = [&](size_t lo, size_t hi) {
    size_t start = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    size_t len = i - start;
    return len >= lo && len <= hi;
  };
  auto sep = [&] {
    if (i < s.size() && (s[i] == '.' || s[i] == '/' || s[i] == '-')) {
      ++i;
      return true;
    }
    return false;
  };
  return run(1, 4) && sep() && run(1, 2) && sep() && run(2, 4) && i == s.size();
}

// Symbols are dropped before the number test, so "$1,234.50" is tried as 1234.50 and is no label.
bool isLabelLike(std::string_view cell) {
  if (utf8Length(cell) > 40) return false;
  if (cell.find('|') != std::string_view::npos) return false;
  std::string stripped;
  stripped.reserve(cell.size());
  for (char c : cell) {
    if (c == ',' || c == '%' || c == '$' || c == ' ' || c == '\t' || c == '\n' || c == '\r' ||
        c == '\v' || c == '\f')
      continue;
    stripped.push_back(c);
  }
  stripped = trimUtf8(stripped);  // other Unicode spaces
  if (!stripped.empty() && parseDouble(stripped)) return false;
  return !looksLikeDate(cell);
}

}  // namespace

std::string detectDelimiter(std::string_view text) {
  size_t commas = 0, tabs = 0, semis = 0;
  size_t pos = 0;
  for (int line = 0; line < 5 && pos <= text.size(); ++line) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    for (size_t i = pos; i < end; ++i) {
      char c = text[i];
      commas += c == ',';
      tabs += c == '\t';
      semis += c == ';';
    }
    if (end >= text.size()) break;
    pos = end + 1;
  }
  // Ties go to tab, then semicolon; text with none of the three reports a tab.
  if (tabs >= commas && tabs >= semis) return "\t";
  if (semis >= commas && semis >= tabs) return ";";
  return ",";
}

size_t findHeaderRowIndex(const CsvTable& rows) {
  if (rows.size() < 2) return 0;
  size_t w = 0;
  for (size_t i = 0; i < rows.size(); ++i) w = std::max(w, rows.row(i).size());
  if (w == 0) return 0;
  size_t limit = std::min(kHeaderSearchRows, rows.size());
  for (size_t i = 0; i < limit; ++i) {
    auto row = rows.row(i);
    size_t filled = 0, labels = 0;
    for (size_t j = 0; j < row.size(); ++j) {
      if (row[j].empty()) continue;
      ++filled;
      labels += isLabelLike(row[j]);
    }
    // With a widest row of 10 cells, a preamble row with 2 filled (0.2) is skipped, while 8 filled
    // with 5 labels (0.625) is taken.
    if (double(filled) / double(w) < 0.4) continue;
    if (filled > 0 && double(labels) / double(filled) >= 0.6) return i;
  }
  return 0;
}

ImportPreview parseContent(std::string_view text) {
  ImportPreview preview;
  std::string reported = detectDelimiter(text);
  CsvDialect dialect = chooseCsvDialect(text);
  CsvTable table = readCsvTable(text, dialect.delimiter, dialect.bodyStart, true, &preview.warnings);
  // Must come before the header lookup, which returns 0 even when there is no row 0.
  if (table.empty()) return ImportPreview{};
  size_t h = findHeaderRowIndex(table);
  preview.headers = table.rowVector(h);
  // h is always below table.size(), so this cannot wrap; a lone header row gives 0.
  size_t dataRows = table.size() - h - 1;
  for (size_t i = 0; i < std::min(kPreviewRows, dataRows); ++i)
    preview.rows.push_back(table.rowVector(h + 1 + i));
  preview.delimiter = reported;
  preview.totalRows = int64_t(dataRows);
  preview.headerRowIndex = h;
  // Moved last, since the headers and rows above are copied out of the table.
  preview.allRows = std::move(table);
  return preview;
}

}  // namespace vp
