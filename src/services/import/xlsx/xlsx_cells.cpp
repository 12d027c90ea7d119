/*
 * Turns decoded workbook cells into trimmed text or plain numbers and finds them by header name.
 * xlsxHeaderColumns maps the header row once, and xlsxCellOf then picks cells out of the other
 * rows; the null it may hand back is accepted by both reading functions.
 */
#include "services/import/xlsx/xlsx_cells.h"

#include "domain/utils/unicode.h"
#include "services/import/statement/statement_csv.h"

namespace vp {

std::string xlsxCellText(const XlsxCell* cell) {
  if (!cell) return "";
  return trimUtf8(cell->textForm());
}

std::optional<double> xlsxCellNumber(const XlsxCell* cell) {
  if (!cell) return std::nullopt;
  switch (cell->kind) {
    case XlsxCellKind::whole: return static_cast<double>(cell->integer);
    case XlsxCellKind::real: return cell->real;
    case XlsxCellKind::boolean:
    case XlsxCellKind::empty: return std::nullopt;
    default: return parseStatementNumber(cell->textForm());
  }
}

std::map<std::string, int, std::less<>> xlsxHeaderColumns(const XlsxRow& header) {
  std::map<std::string, int, std::less<>> out;
  for (const XlsxCell& c : header.cells()) {
    std::string name = toLowerUtf8(xlsxCellText(&c));
    if (!name.empty()) out[std::move(name)] = c.column;
  }
  return out;
}

const XlsxCell* xlsxCellOf(const XlsxRow& row, const std::map<std::string, int, std::less<>>& header,
                           std::string_view name) {
  // The keys are lower-cased and the match is exact, so `name` has to be lower case: "Date" is
  // never found.
  auto it = header.find(name);
  return it == header.end() ? nullptr : row.at(it->second);
}

}  // namespace vp
