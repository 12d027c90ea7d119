#pragma once
// Reading the CSV statements whose row 1 is the header: columns found by their trimmed,
// lower-cased names (first occurrence), cells used trimmed, the header test of the
// importers' validate, the month-first date-time of the futures platforms' exports, and
// the plain decimal numbers of their cells.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/utils/time_utils.h"
#include "services/import/reading/csv_reader.h"

namespace vp {

// Surrounding Unicode white space and byte-order marks removed.
std::string trimCell(std::string_view cell);

class StatementHeader {
 public:
  explicit StatementHeader(const CsvRowView& header);
  // Position of the first cell equal to `name` lower-cased; -1 when there is none.
  int indexOf(std::string_view name) const;
  // The header cells trimmed, in their own case.
  const std::vector<std::string>& trimmed() const { return _trimmed; }

 private:
  std::vector<std::string> _trimmed;
  std::vector<std::string> _lower;
};

// The trimmed cell at `index`; "" for a negative index or one beyond the row.
std::string cellAt(const CsvRowView& row, int index);

// True when the first record of the text holds every name (compared trimmed and
// lower-cased; any order, extra columns allowed). False for empty text or no record.
bool headerHasAll(std::string_view text, const std::vector<std::string_view>& names);

// "M/D/YYYY H:MM:SS" (one or two digits for month, day and hour, blanks between date
// and time) as calendar fields, not range-checked; nullopt for any other form (a
// 12-hour suffix, dashes, fractions of a second).
std::optional<DateTimeFields> parseSlashDateTime(std::string_view text);

// A plain decimal number (optional sign and exponent, nothing else); nullopt for any
// other text and for values that are not finite.
std::optional<double> parseStatementNumber(std::string_view text);

}  // namespace vp
