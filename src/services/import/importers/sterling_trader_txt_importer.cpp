/*
 * Finds fills in an export by the shape of each line, with no header to go by: date, time, symbol,
 * quantity, price and side stand at fixed positions. validate looks for one line of that shape,
 * and extractExecutions tries every row and skips what doesn't parse. Both go through preparedRow,
 * and their date and time checks rest on digitGroups. The executions then go to the shared
 * stock-fill runner through a callback.
 */
#include "services/import/importers/sterling_trader_txt_importer.h"

#include <algorithm>
#include <utility>

#include "domain/utils/unicode.h"
#include "services/import/reading/csv_rows.h"
#include "services/import/statement/statement_csv.h"
#include "services/import/statement/stock_statement_import.h"

namespace vp {

namespace {

// The row's cells trimmed, trailing empty ones dropped.
std::vector<std::string> preparedRow(const CsvRowView& row) {
  // Empty cells in the middle stay, so the fixed positions hold. As trailing ones go, a size of 6
  // or more means that something stands in the sixth cell or after it.
  std::vector<std::string> cells;
  cells.reserve(row.size());
  for (size_t i = 0; i < row.size(); ++i) cells.push_back(trimCell(row[i]));
  while (!cells.empty() && cells.back().empty()) cells.pop_back();
  return cells;
}

// "Buy", "Sell" or "" for a side cell.
std::string sterlingTraderTxtSideOf(const std::string& cell) {
  const std::string s = toUpperUtf8(cell);
  if (s == "BOT") return "Buy";
  // A short sale is a plain sell here; other texts give "", which callers take as "not a fill".
  if (s == "SLD" || s == "SLD SHRT") return "Sell";
  return "";
}

// The text split at `separator`, each part 1..9 ASCII digits; nullopt otherwise.
std::optional<std::vector<std::string_view>> digitGroups(std::string_view text, char separator) {
  // The parts are views into text, so they are valid only as long as the caller's string.
  std::vector<std::string_view> parts;
  size_t pos = 0;
  for (;;) {
    // find gives npos after the last separator, and min turns that into the end of the text. For
    // "9/5/24" the ends are 1, 3 and 6.
    const size_t end = std::min(text.find(separator, pos), text.size());
    const std::string_view part = text.substr(pos, end - pos);
    // Nine digits reach at most 999999999, which fits a 32-bit int, so threeNumbers can add them
    // up without overflow. An empty part, as after the last slash of "9/5/", refuses the whole
    // text.
    if (part.empty() || part.size() > 9) return std::nullopt;
    for (char c : part)
      if (c < '0' || c > '9') return std::nullopt;
    parts.push_back(part);
    if (end == text.size()) return parts;
    pos = end + 1;
  }
}

// Three groups whose digit counts lie within the bounds.
bool shaped(std::string_view text, char separator, const std::pair<size_t, size_t> (&bounds)[3]) {
  const auto parts = digitGroups(text, separator);
  // The group count is checked first, as the loop below indexes exactly three.
  if (!parts || parts->size() != 3) return false;
  for (size_t i = 0; i < 3; ++i)
    if ((*parts)[i].size() < bounds[i].first || (*parts)[i].size() > bounds[i].second) return false;
  return true;
}

// Stricter than extraction, which sets no digit counts: "9:5:00" fails here but is read by
// threeNumbers. Symbol, quantity and price are not looked at, so a text can pass validate and
// still yield no executions.
bool isFillLine(const std::vector<std::string>& cells) {
  return cells.size() >= 6 && shaped(cells[0], '/', {{1, 2}, {1, 2}, {2, 4}}) &&
         shaped(cells[1], ':', {{1, 2}, {2, 2}, {2, 2}}) && !sterlingTraderTxtSideOf(cells[5]).empty();
}

bool threeNumbers(std::string_view text, char separator, int out[3]) {
  const auto parts = digitGroups(text, separator);
  // Checked before out is written, so a false result leaves the caller's array untouched.
  if (!parts || parts->size() != 3) return false;
  for (size_t i = 0; i < 3; ++i) {
    int v = 0;
    // "045" runs through 0, 4 and 45, so leading zeros do no harm.
    for (char c : (*parts)[i]) v = v * 10 + (c - '0');
    out[i] = v;
  }
  return true;
}

}  // namespace

bool SterlingTraderTxtImporter::validate(std::string_view content) {
  const CsvTable rows = readCsvRows(content);
  for (size_t r = 0; r < rows.size(); ++r)
    if (isFillLine(preparedRow(rows.row(r)))) return true;
  return false;
}

std::optional<int64_t> SterlingTraderTxtImporter::parseDateTime(std::string_view date, std::string_view time) {
  int d[3], t[3];
  if (!threeNumbers(date, '/', d) || !threeNumbers(time, ':', t)) return std::nullopt;
  DateTimeFields f;
  f.month = d[0];
  f.day = d[1];
  // 24 becomes 2024 and 99 becomes 2099; a year above 99 is taken as written.
  f.year = d[2] <= 99 ? d[2] + 2000 : d[2];
  f.hour = t[0];
  f.minute = t[1];
  f.second = t[2];
  return epochMsFromUtcFields(f);
}

std::vector<Execution> SterlingTraderTxtImporter::extractExecutions(std::string_view content) {
  std::vector<Execution> out;
  const CsvTable rows = readCsvRows(content);
  for (size_t r = 0; r < rows.size(); ++r) {
    const std::vector<std::string> cells = preparedRow(rows.row(r));
    // Guards the fixed indexes up to 5 used below.
    if (cells.size() < 6) continue;
    Execution e;
    // Settled first, so title and heading lines fall out before their other cells are parsed.
    e.side = sterlingTraderTxtSideOf(cells[5]);
    if (e.side.empty()) continue;
    const auto at = parseDateTime(cells[0], cells[1]);
    if (!at) continue;
    e.symbol = cells[2];
    if (e.symbol.empty()) continue;
    const auto q = parseNumberWithoutCommas(cells[3]);
    if (!q || *q <= 0) continue;
    const auto p = parseNumberWithoutCommas(cells[4]);
    if (!p || *p <= 0) continue;
    e.quantity = *q;
    e.price = *p;
    e.time = *at;
    // With no header assumed, the first row of the text is sterling:row1, and skipped lines count
    // as well.
    e.externalId = "sterling:row" + std::to_string(r + 1);
    e.positionalId = true;
    out.push_back(std::move(e));
  }
  return out;
}

std::string SterlingTraderTxtImporter::displayLine(const PairedTrade& trade) { return standardDisplayLine(trade); }

ImportResult SterlingTraderTxtImporter::run(std::string_view content, const StatementProgress& onProgress,
                                            const std::string& sheetId, const std::string& userId) {
  // No ensureColumns or moneyCells are set, since extraction reads no fee or commission.
  StockImporterConstants k;
  k.parseLabel = "Parsing Sterling Trader Pro file\u2026";
  k.externalIdPrefix = "sterling:";
  k.keyPrefix = "sterling_";
  k.sourceLabel = "Sterling Trader Pro";
  k.noTradesMessage =
      "No closed trades found in the Sterling export. Save fills from the Trading Monitor (or Position Manager) and "
      "make sure both opening and closing fills are present.";
  k.debugTag = "sterling";
  return runStockFillImport(
      _db, k, [&] { return extractExecutions(content); }, onProgress, sheetId, userId);
}

}  // namespace vp
