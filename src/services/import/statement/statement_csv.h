#pragma once
// Reading the CSV statements whose row 1 is the header: columns found by their trimmed,
// lower-cased names (first occurrence), cells used trimmed, the header test of the
// importers' validate, the date-time forms of the futures platforms' exports (month
// first, or year first with dashes), and the plain decimal numbers of their cells.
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

// "YYYY-MM-DD HH:MM:SS" with one or more blanks between date and time, as calendar fields
// (not range-checked). `twoDigitFields`: month, day and hour have exactly two digits
// (else one or two). `fraction`: an optional "." and digits after the seconds, kept to
// the millisecond (".5" is 500 ms, ".1234567" is 123 ms). nullopt for any other form.
std::optional<DateTimeFields> parseDashDateTime(std::string_view text, bool twoDigitFields, bool fraction);

// The month-first form of parseSlashDateTime with what some exports write after the
// seconds, in this order: a fraction, a 12-hour suffix, a UTC offset.
struct SlashDateTimeForm {
  enum class Offset { none, colon, compact };  // none, "+hh:mm", "+hhmm"
  int maxFractionDigits = 0;      // 0: no fraction; else "." and 1..max digits (milliseconds)
  bool twelveHour = false;        // then blanks and "AM" or "PM" (any case) are required
  Offset offset = Offset::none;   // an offset may follow; it is optional
  bool blankBeforeOffset = true;  // the offset needs blanks before it (else they may be left out)
  bool withSeconds = true;        // false: "H:MM" and nothing between minutes and the suffix
  bool blankBeforeMarker = true;  // the 12-hour suffix needs blanks before it (else optional)
};
// The instant of the digits read as UTC, less the offset when the text has one; nullopt
// for any other form. PM adds 12 to hours other than 12, 12 AM is hour 0; out-of-range
// parts roll over.
std::optional<int64_t> parseSlashInstant(std::string_view text, const SlashDateTimeForm& form);

// A plain decimal number (optional sign and exponent, nothing else); nullopt for any
// other text and for values that are not finite.
std::optional<double> parseStatementNumber(std::string_view text);

}  // namespace vp
