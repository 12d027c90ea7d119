#pragma once
// Reading workbook cells the way the statement importers do: as trimmed text, as a plain
// decimal number, and a header row as a map of names.
#include <map>
#include <optional>
#include <string>

#include "services/import/xlsx/xlsx_reader.h"

namespace vp {

// Text cells trimmed; whole numbers their digits; reals their shortest round-trip text
// with ".0" for whole values; booleans "true"/"false"; other kinds their text form,
// trimmed. "" for a missing or empty cell.
std::string xlsxCellText(const XlsxCell* cell);

// Whole and real numbers their value; booleans none; any other kind its text (trimmed)
// read as a plain decimal number, none when it is none (thousands separators included).
std::optional<double> xlsxCellNumber(const XlsxCell* cell);

// Lower-cased, trimmed header name -> column; empty names left out, of two cells with
// one name the later counts.
std::map<std::string, int, std::less<>> xlsxHeaderColumns(const XlsxRow& header);

// The cell of a header column, null when the header lacks it or the row has no cell.
const XlsxCell* xlsxCellOf(const XlsxRow& row, const std::map<std::string, int, std::less<>>& header,
                           std::string_view name);

}  // namespace vp
