/*
 * Turns cell texts into CSV and prepares texts for cells and file names. encodeCsv walks the rows
 * and sends each field through encodeCsvField, which decides whether that field needs quotes. The
 * encoder does not call guardCsvText, so a caller applies it to a cell before handing over the
 * rows.
 */
#include "domain/statistics/report/csv_text.h"

#include <cstdio>

#include "domain/utils/time_utils.h"

namespace vp {

std::string encodeCsvField(std::string_view field) {
  bool quote = field.find_first_of(",\r\n\"") != std::string_view::npos ||
               (!field.empty() && (field.front() == ' ' || field.back() == ' '));
  if (!quote) return std::string(field);
  std::string out = "\"";
  for (char c : field) {
    // A double quote inside a quoted field is written twice: a"b comes out as "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string encodeCsv(const std::vector<CsvRow>& rows) {
  std::string out;
  for (size_t r = 0; r < rows.size(); ++r) {
    if (r) out += "\r\n";
    for (size_t f = 0; f < rows[r].size(); ++f) {
      if (f) out += ',';
      out += encodeCsvField(rows[r][f]);
    }
  }
  return out;
}

std::string guardCsvText(std::string_view text) {
  if (text.empty()) return {};
  const char c = text[0];
  // A missing second character counts as no digit, so "-" alone gets the apostrophe while "-5"
  // stays as it is.
  const bool nextIsDigit = text.size() > 1 && text[1] >= '0' && text[1] <= '9';
  if (c == '=' || c == '@' || ((c == '+' || c == '-') && !nextIsDigit)) return "'" + std::string(text);
  return std::string(text);
}

std::string safeFileNamePart(std::string_view text) {
  std::string out;
  // The loop goes byte by byte, so a two-byte UTF-8 letter turns into two "_", which the check on
  // out.back() folds into one.
  for (unsigned char c : text) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    const char ch = keep ? static_cast<char>(c) : '_';
    if (ch == '_' && !out.empty() && out.back() == '_') continue;
    out += ch;
  }
  return out;
}

std::string todayText() {
  auto f = fieldsAt(nowMs(), localZone());
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", f.year, f.month, f.day);
  return buf;
}

}  // namespace vp
