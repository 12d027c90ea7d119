#pragma once
// Reading a trade's cells (a JSON object keyed by column id) by semantic type.
#include <optional>
#include <string>
#include <string_view>

#include "domain/columns/column_ref.h"
#include "domain/utils/json.h"
#include "domain/utils/trade_cells.h"

namespace vp {

// A cell value as display text: strings as they are, whole numbers without a point,
// other numbers as double text ("250.0", "1.5"), booleans "true"/"false", lists as
// "[a, b]", maps as "{k: v}". nullopt for null (an absent cell).
std::optional<std::string> cellValueText(const Json& value);
// The display text of the cell under `columnId`; nullopt when the map is not an object or
// the cell is absent.
std::optional<std::string> cellTextAt(CellsRef cells, std::string_view columnId);

// Id of the first (or last) column of that semantic type; nullopt when there is none
// or the type is empty.
std::optional<std::string> findColumnId(const ColumnRefs& columns, std::string_view semanticType);
std::optional<std::string> findLastColumnId(const ColumnRefs& columns, std::string_view semanticType);
bool hasColumnOfType(const ColumnRefs& columns, std::string_view semanticType);

// The cell's text, trimmed; nullopt for no id, an absent cell or blank text.
std::optional<std::string> readCellString(CellsRef cells, const std::optional<std::string>& columnId);
// The cell's text with "," read as "." ("1,5" -> 1.5, "1,234.5" -> nullopt) as a finite
// number; nullopt when it does not read as one.
std::optional<double> readCellDouble(CellsRef cells, const std::optional<std::string>& columnId);

// Shorthands over the first column of a type.
std::optional<std::string> readTypeString(CellsRef cells, const ColumnRefs& columns,
                                          std::string_view semanticType);
std::optional<double> readTypeDouble(CellsRef cells, const ColumnRefs& columns,
                                     std::string_view semanticType);

}  // namespace vp
