#pragma once
// The tables of the HTML statements that name their columns in a header row: a row's
// own `td` cells (never `th`, never those of a nested table), the header's names and
// positions, and the cell reads that refuse a position the row does not have.
#include <cstddef>
#include <initializer_list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "services/import/reading/html_document.h"

namespace vp {

// The texts of the row's direct `td` children, U+00A0 as a blank, trimmed.
std::vector<std::string> directCellTexts(const HtmlElement& row);

// Header names, lower-cased, to their positions; a repeated name keeps its later
// position. `names` holds each name once, in the order it first appears.
class HeaderPositions {
 public:
  HeaderPositions() = default;
  explicit HeaderPositions(const std::vector<std::string>& cells);

  std::optional<size_t> find(std::string_view lowerName) const;
  // The first of `lowerNames` the header has.
  std::optional<size_t> findAny(std::initializer_list<std::string_view> lowerNames) const;
  // The first name, in header order, that begins with `lowerPrefix`.
  std::optional<size_t> findPrefix(std::string_view lowerPrefix) const;
  bool contains(std::string_view lowerName) const { return find(lowerName).has_value(); }
  // Distinct names: the least number of cells of a data row.
  size_t size() const { return _names.size(); }
  const std::vector<std::string>& names() const { return _names; }

 private:
  std::map<std::string, size_t, std::less<>> _positions;
  std::vector<std::string> _names;
};

// A data row that is too short for a column its header names (a header that repeats a
// name holds more cells than distinct names). The statement cannot be read safely.
class StatementRowError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The cell at `position`; throws StatementRowError naming the row (1-based among the
// rows after the header) and the column when the row is shorter.
const std::string& cellOrThrow(const std::vector<std::string>& cells, size_t position, size_t dataRow,
                               std::string_view column);
const HtmlElement& cellOrThrow(const std::vector<HtmlElement>& cells, size_t position, size_t dataRow,
                               std::string_view column);

// The number of a statement cell: plain decimals ("-1.09512") read at once, every other
// text by readNumericCell. nullopt for an empty cell.
std::optional<double> statementCellNumber(std::string_view text);

// Whether the text is `lowerAscii` in any ASCII case.
bool equalsCaseless(std::string_view text, std::string_view lowerAscii);

}  // namespace vp
