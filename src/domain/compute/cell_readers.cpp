/*
 * Turns cells of whatever JSON kind into texts and numbers for the trade computations. The typed
 * readers find the column by semantic type, take its value as text, trim it, and for numbers parse
 * that text, so a stored 5 and a stored "5" follow the same path. A missing column, a null and a
 * blank text all come out as nullopt, which lets callers test a single condition.
 */
#include "domain/compute/cell_readers.h"

#include <algorithm>
#include <cmath>

#include "domain/utils/number_text.h"
#include "domain/utils/unicode.h"

namespace vp {

// The text is returned untrimmed, so a blank cell gives a blank text here, while readCellString
// gives none.
std::optional<std::string> cellTextAt(CellsRef cells, std::string_view columnId) {
  if (!cells.is_object()) return std::nullopt;
  auto it = cells.find(columnId);
  if (it == cells.end()) return std::nullopt;
  return cellValueText(*it);
}

// Nested values are rendered by recursion. Inner strings get no quotes, so the list [1, null, "a"]
// becomes [1, null, a]: a text for display or comparison, not JSON to parse again.
std::optional<std::string> cellValueText(const Json& value) {
  if (value.is_null()) return std::nullopt;
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  // Integers are handled before floats so that they keep all their digits instead of passing
  // through a double.
  if (value.is_number_integer()) return std::to_string(value.get<long long>());
  if (value.is_number_unsigned()) return std::to_string(value.get<unsigned long long>());
  if (value.is_number_float()) return doubleText(value.get<double>());
  if (value.is_array()) {
    std::string out = "[";
    bool first = true;
    for (const auto& item : value) {
      if (!first) out += ", ";
      first = false;
      out += cellValueText(item).value_or("null");
    }
    return out + "]";
  }
  if (value.is_object()) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, item] : value.items()) {
      if (!first) out += ", ";
      first = false;
      out += key + ": " + cellValueText(item).value_or("null");
    }
    return out + "}";
  }
  return std::nullopt;
}

std::optional<std::string> findColumnId(const ColumnRefs& columns, std::string_view semanticType) {
  // Free columns have an empty type, so without this check an empty search would return the first
  // of them.
  if (semanticType.empty()) return std::nullopt;
  for (const auto& c : columns)
    if (c.semanticType == semanticType) return c.id;
  return std::nullopt;
}

std::optional<std::string> findLastColumnId(const ColumnRefs& columns, std::string_view semanticType) {
  if (semanticType.empty()) return std::nullopt;
  // Searching from the end finds the column that outputColumnsByType would choose for the type.
  for (auto it = columns.rbegin(); it != columns.rend(); ++it)
    if (it->semanticType == semanticType) return it->id;
  return std::nullopt;
}

bool hasColumnOfType(const ColumnRefs& columns, std::string_view semanticType) {
  return findColumnId(columns, semanticType).has_value();
}

std::optional<std::string> readCellString(CellsRef cells, const std::optional<std::string>& columnId) {
  if (!columnId) return std::nullopt;
  auto text = cellValueText(jsonMember(cells, *columnId));
  if (!text) return std::nullopt;
  std::string trimmed = trimUtf8(*text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::optional<double> readCellDouble(CellsRef cells, const std::optional<std::string>& columnId) {
  auto text = readCellString(cells, columnId);
  if (!text) return std::nullopt;
  // The comma is a decimal mark here: "12,5" reads as 12.5. Texts meant for this reader must
  // therefore carry no digit grouping.
  std::replace(text->begin(), text->end(), ',', '.');
  // "nan" and "inf" spellings are not amounts.
  auto v = parseDouble(*text);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

std::optional<std::string> readTypeString(CellsRef cells, const ColumnRefs& columns,
                                          std::string_view semanticType) {
  return readCellString(cells, findColumnId(columns, semanticType));
}

std::optional<double> readTypeDouble(CellsRef cells, const ColumnRefs& columns,
                                     std::string_view semanticType) {
  // With several columns of one type only the first is read; a blank there does not lead on to the
  // next one.
  return readCellDouble(cells, findColumnId(columns, semanticType));
}

}  // namespace vp
