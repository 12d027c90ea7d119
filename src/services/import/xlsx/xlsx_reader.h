#pragma once
// A workbook decoded from the bytes of an XLSX file: its sheets by name in workbook
// order, each sheet's rows from row 1 (rows the file leaves out are empty), each row's
// cells placed by their reference (a cell may be absent). Sheet XML is streamed from
// the inflating entry, never held whole.
//
// The XML is never allowed to reach outside itself: a part that declares a DTD is
// refused, so no entity is expanded and nothing external is opened. Every failure is
// an XlsxError; a workbook past one of XlsxLimits, or one the memory cannot hold, an
// XlsxLimitError.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/utils/time_utils.h"
#include "services/import/xlsx/zip_archive.h"

namespace vp {

enum class XlsxCellKind : uint8_t {
  empty,     // no cell, or a cell without value
  text,      // shared, inline or formula string
  whole,     // a number written without point or exponent
  real,      // any other number
  boolean,
  date,      // a number in a date format without time of day
  dateTime,  // a number in a date format with time of day, or an ISO date cell
  other,     // only a text form: errors ("#DIV/0!"), times of day ("13:05:07")
};

struct XlsxCell {
  XlsxCellKind kind = XlsxCellKind::empty;
  uint16_t column = 0;  // 0-based
  // text: the text; other: its text form.
  std::string text;
  // whole: the value; boolean: 0 or 1; date, dateTime: the calendar fields read as if
  // they were UTC, in epoch milliseconds (see fields()).
  int64_t integer = 0;
  double real = 0.0;  // real

  DateTimeFields fields() const { return utcFields(integer); }
  // The reader's text of any kind: numbers as the shortest round-trip text (reals keep
  // ".0"), booleans "true"/"false", dates "YYYY-MM-DD", date-times
  // "YYYY-MM-DDTHH:MM:SS" (".mmm" when not whole seconds); "" for empty.
  std::string textForm() const;
};

class XlsxRow {
 public:
  // The cell in that column; null when the row has none there.
  const XlsxCell* at(int column) const;
  // One past the last column that holds a cell.
  int width() const { return _cells.empty() ? 0 : _cells.back().column + 1; }
  // The cells that are there, by column.
  const std::vector<XlsxCell>& cells() const { return _cells; }

  void put(XlsxCell cell);  // replaces a cell of the same column

 private:
  std::vector<XlsxCell> _cells;
};

struct XlsxSheet {
  std::string name;
  std::vector<XlsxRow> rows;  // rows[0] is row 1
};

struct XlsxWorkbook {
  std::vector<XlsxSheet> sheets;  // workbook order
  bool date1904 = false;

  const XlsxSheet* sheetNamed(std::string_view name) const;
};

// How much a workbook may hold. A statement's workbook stays far below each.
struct XlsxLimits {
  ZipLimits zip;                     // inflated bytes of one part and of all, entries
  size_t cellChars = 1'000'000;      // UTF-16 units of one cell's text
  uint64_t cellsBytes = uint64_t(256) << 20;  // memory the decoded cells take
};

XlsxWorkbook decodeXlsx(std::string_view bytes, const XlsxLimits& limits = {});

// A format check that decodes a workbook: what `check` says, and false when it throws
// (the bytes are no workbook, or not a sound one). A workbook past the limits, or one
// the memory cannot hold, throws its XlsxLimitError instead: it is too large, not of
// another kind.
bool checkWorkbook(const std::function<bool()>& check);

// "B12" -> column 1 (0-based) and row 12; false for anything else or a reference
// beyond the sheet's limits (XFD, 1048576).
bool parseCellReference(std::string_view ref, int& column, int& row);

}  // namespace vp
