#include "services/import/statement/html_statement_table.h"

#include "domain/utils/unicode.h"
#include "services/import/reading/html_document.h"

namespace vp {

std::vector<std::string> directCellTexts(const HtmlElement& row) {
  std::vector<std::string> out;
  for (const HtmlElement& cell : row.children("td")) out.push_back(cell.text(true));
  return out;
}

HeaderPositions::HeaderPositions(const std::vector<std::string>& cells) {
  for (size_t i = 0; i < cells.size(); ++i) {
    std::string name = toLowerUtf8(cells[i]);
    auto [it, added] = _positions.insert_or_assign(name, i);
    if (added) _names.push_back(std::move(name));
  }
}

std::optional<size_t> HeaderPositions::find(std::string_view lowerName) const {
  auto it = _positions.find(lowerName);
  if (it == _positions.end()) return std::nullopt;
  return it->second;
}

std::optional<size_t> HeaderPositions::findAny(std::initializer_list<std::string_view> lowerNames) const {
  for (std::string_view name : lowerNames) {
    if (auto p = find(name)) return p;
  }
  return std::nullopt;
}

std::optional<size_t> HeaderPositions::findPrefix(std::string_view lowerPrefix) const {
  for (const std::string& name : _names) {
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

}  // namespace vp
