#pragma once
// Every record of a CSV statement from its first line, for the importers that read row 1
// as their header (no preamble hunt): the delimiter detected, a leading byte-order mark
// and a "sep=" line skipped, all-empty records dropped, cells as untrimmed text.
#include <string_view>

#include "services/import/reading/csv_reader.h"

namespace vp {

CsvTable readCsvRows(std::string_view text);

}  // namespace vp
