/*
 * Turns the rows of an HTML table into texts, indexes the header texts by lower-cased name, and
 * fetches data cells by the positions found. A caller builds `HeaderPositions` from the header row
 * first, looks up its columns, and then passes those positions to `cellOrThrow` for each data row.
 * The number and comparison helpers work on the cell texts obtained that way.
 */
#include "services/import/statement/html_statement_table.h"

#include <charconv>

#include "domain/utils/unicode.h"
#include "services/import/parsing/value_parser.h"
#include "services/import/reading/html_document.h"

namespace vp {

std::vector<std::string> directCellTexts(const HtmlElement& row) {
  std::vector<std::string> out;
  for (const HtmlElement& cell : row.children("td")) out.push_back(cell.text(true));
  return out;
}

// For the cells "Time", "Price", "Time" the positions become time 2 and price 1, the names are
// time and price, and `size` is 2 although the row has three cells.
HeaderPositions::HeaderPositions(const std::vector<std::string>& cells) {
  for (size_t i = 0; i < cells.size(); ++i) {
    std::string name = toLowerUtf8(cells[i]);
    // The key is copied into the map, so `name` is still whole when it is moved into `_names`.
    auto [it, added] = _positions.insert_or_assign(name, i);
    if (added) _names.push_back(std::move(name));
  }
}

// The name is compared as given, so the caller must pass it in lower case.
std::optional<size_t> HeaderPositions::find(std::string_view lowerName) const {
  auto it = _positions.find(lowerName);
  if (it == _positions.end()) return std::nullopt;
  return it->second;
}

// The order of the arguments is the priority, not the order of the columns.
std::optional<size_t> HeaderPositions::findAny(std::initializer_list<std::string_view> lowerNames) const {
  for (std::string_view name : lowerNames) {
    if (auto p = find(name)) return p;
  }
  return std::nullopt;
}

std::optional<size_t> HeaderPositions::findPrefix(std::string_view lowerPrefix) const {
  for (const std::string& name : _names) {
    // The position comes from `find`, so a repeated name yields its last column even though the
    // match follows first appearance.
    if (name.compare(0, lowerPrefix.size(), lowerPrefix) == 0) return find(name);
  }
  return std::nullopt;
}

namespace {

[[noreturn]] void throwMissingCell(size_t cells, size_t position, size_t dataRow, std::string_view column) {
  throw StatementRowError("Row " + std::to_string(dataRow) + " after the header has " + std::to_string(cells) +
                          " cells, so its \"" + std::string(column) + "\" cell (column " +
                          std::to_string(position + 1) +
                          ") is missing. The header names a column twice; export the statement again with each "
                          "column shown once.");
}

}  // namespace

const std::string& cellOrThrow(const std::vector<std::string>& cells, size_t position, size_t dataRow,
                               std::string_view column) {
  if (position >= cells.size()) throwMissingCell(cells.size(), position, dataRow, column);
  return cells[position];
}

const HtmlElement& cellOrThrow(const std::vector<HtmlElement>& cells, size_t position, size_t dataRow,
                               std::string_view column) {
  if (position >= cells.size()) throwMissingCell(cells.size(), position, dataRow, column);
  return cells[position];
}

std::optional<double> statementCellNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // Most cells are plain decimals; they read the same either way, only faster here.
  size_t i = text[0] == '-' ? 1 : 0, digits = 0, points = 0;
  // Zero digits after this loop marks a text that is not a plain decimal, such as "1,234" or
  // "1.2.3".
  for (size_t k = i; k < text.size(); ++k) {
    if (text[k] >= '0' && text[k] <= '9') {
      ++digits;
    } else if (text[k] == '.' && points == 0) {
      ++points;
    } else {
      digits = 0;
      break;
    }
  }
  // A double keeps 15 significant decimal digits, so longer numbers take the general reader, as do
  // ".5" and "5.". Testing `digits` first matters: for a lone "-", `text[i]` would lie past the
  // end.
  if (digits > 0 && digits <= 15 && text.back() != '.' && text[i] != '.') {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc() && end == text.data() + text.size()) return value;
  }
  return readNumericCell(text);
}

// Only `text` is folded, so an upper-case letter in `lowerAscii` can never match.
bool equalsCaseless(std::string_view text, std::string_view lowerAscii) {
  if (text.size() != lowerAscii.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lowerAscii[i]) return false;
  }
  return true;
}

}  // namespace vp
