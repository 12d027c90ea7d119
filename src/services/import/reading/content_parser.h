#pragma once
// Reads the text of a generic CSV/TSV statement into a preview: all rows, the header
// row found below any preamble lines, and the delimiter reported to the wizard.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/import/reading/csv_reader.h"

namespace vp {

struct ImportPreview {
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;  // first 100 data rows, for display
  std::string delimiter = ",";                 // as reported by detectDelimiter
  int64_t totalRows = 0;                       // all data rows after the header row
  CsvTable allRows;                            // every row, preamble and header included
  size_t headerRowIndex = 0;
  // Problems the reader worked around (an unclosed quote); empty for a clean file.
  std::vector<std::string> warnings;

  bool operator==(const ImportPreview&) const = default;
};

// Never fails; an empty text, or one whose records are all empty, gives ImportPreview{}.
ImportPreview parseContent(std::string_view text);

// The delimiter shown to the user: counts , \t ; over the first five lines.
std::string detectDelimiter(std::string_view text);
// Index of the first of the first 20 rows that is wide enough and mostly labels; 0 if none.
size_t findHeaderRowIndex(const CsvTable& rows);

}  // namespace vp
