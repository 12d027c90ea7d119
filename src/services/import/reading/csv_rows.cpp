/*
 * Copies each record the pull reader yields into a table before the following call invalidates its
 * cell views, reserving the text buffer up front.
 */
#include "services/import/reading/csv_rows.h"

#include <vector>

namespace vp {

CsvTable readCsvRows(std::string_view text) {
  CsvTable table;
  if (text.empty()) return table;
  const CsvDialect dialect = chooseCsvDialect(text);
  table.reserveText(text.size());
  CsvReader reader(text, dialect.delimiter, dialect.bodyStart);
  std::vector<std::string_view> cells;
  while (reader.next(cells)) table.appendRow(cells);
  table.shrinkToFit();
  return table;
}

}  // namespace vp
