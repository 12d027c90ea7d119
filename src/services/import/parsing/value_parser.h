#pragma once
// Turns one statement cell into the text a trade stores: date-times as ISO-8601 UTC,
// numbers, booleans, directions, multi-select lists and holding times.
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "domain/utils/time_utils.h"

namespace vp {

// A cell that is plainly a date but names a day that does not exist (04/31/2024).
// Thrown by the cell readers so that the import reports the row instead of storing
// another day.
class InvalidDateError : public std::runtime_error {
 public:
  explicit InvalidDateError(const std::string& cell)
      : std::runtime_error("Invalid date: " + cell) {}
};

// Date format hint (none, "auto", "day-first", "month-first", "year-first", "unix",
// "iso8601", "ibkr-compact", "mt5") and default zone, resolved once per import.
struct DateTimeOptions {
  std::string dateFormat;                 // empty = detect
  std::string zoneName;                   // empty = none
  const date::time_zone* zone = nullptr;  // null when none or unknown
  bool zoneUnknown = false;
};
DateTimeOptions makeDateTimeOptions(std::optional<std::string_view> dateFormat,
                                    std::optional<std::string_view> zoneName);

// The warning an import adds to its result when its zone is not in the time-zone
// database: wall clocks without their own zone are then stored as UTC.
std::optional<std::string> unknownTimeZoneWarning(std::optional<std::string_view> zoneName);

// Stored ISO-8601 UTC form of a date-time cell, or nullopt when it cannot be read (an
// impossible date included).
std::optional<std::string> parseDateTimeValue(std::string_view text,
                                              std::optional<std::string_view> dateTimeFormat = {},
                                              std::optional<std::string_view> defaultTzIana = {});
std::optional<std::string> parseDateTimeValue(std::string_view text, const DateTimeOptions& options);

// "1h 2m", "1d 1h 1m", "0m 45s"; a text already in that form as it is; else nullopt.
std::optional<std::string> parseHoldingTime(std::string_view text);

// The number in a money/price/quantity cell, or nullopt when the cell is not one. After
// trimming, a number is: an optional sign or accounting parentheses ("(123.45)" is
// -123.45); an optional currency symbol or three-letter code before or after ("$1.25",
// "USD 5", "12 EUR", "12€"); digits with thousands and decimal marks ("1,234.50",
// "1.234,5", "1 234,5"; with both marks the last one is the decimal mark, a lone ","
// before other than three digits is one too); an optional exponent ("1e-3"); and at
// most a trailing "%" or a unit word after a blank ("0.01 Lots"). Anything else
// ("=1+1", "-2+3", "12abc", "1.2.3", a value too large for a double) is not a number.
// Every importer reads number cells through this one reader.
std::optional<double> readNumericCell(std::string_view text);
// The same, with an empty cell read as no value.
inline std::optional<double> readOptionalNumericCell(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return readNumericCell(text);
}

// A number column's cell that is not a number. Thrown by parseValue; the import leaves
// the cell empty and names the column and the text in the row's warning.
class NotANumberError : public std::runtime_error {
 public:
  explicit NotANumberError(const std::string& cell)
      : std::runtime_error("Not a number: " + cell), _cell(cell) {}
  const std::string& cell() const { return _cell; }

 private:
  std::string _cell;
};

namespace import_parsing {

// The text to store for a mapped cell, nullopt for an empty cell. Throws
// InvalidDateError for an impossible date in an entry or exit date-time cell, and
// NotANumberError for a number column's cell that readNumericCell refuses.
// `semanticType` and `dataType` are empty when absent; the maps may be null.
std::optional<std::string> parseValue(std::string_view cell, std::string_view semanticType,
                                      const std::map<std::string, bool>* booleanMap,
                                      std::string_view dataType, const DateTimeOptions& options,
                                      const std::map<std::string, std::string>* valueMap);

// A Unix timestamp in seconds or milliseconds from 2000-01-01 (included) to 2100-01-01
// (excluded), UTC, as epoch milliseconds (truncated toward zero); nullopt for any other
// text. The one reader of Unix times: the cell readers and the mapping preview use it.
std::optional<int64_t> parseUnix(std::string_view text);
bool isUnixTimestamp(std::string_view text);

// "2024-03-07" from a date or date-time text; the text itself when it is not one.
// Throws InvalidDateError for an impossible date.
std::string parseDateCore(std::string_view text);
std::string parseDate(std::string_view text);
// "14:30:00" from the first time of day in the text (AM/PM honoured), nullopt if none.
std::optional<std::string> parseTime(std::string_view text);
// "Z" or ±hh[:]mm in minutes; nullopt when out of range or malformed.
std::optional<int> parseOffsetMinutes(std::string_view text);
// jan..dec (any case) to 1..12; 0 when unknown.
int monthAbbrToInt(std::string_view text);
std::string formatDuration(int64_t seconds);

// Date and time columns filled from one date-time cell. Both halves come from the wall
// clock written in the file (UTC for Unix times), so they never straddle midnight.
// `time` is nullopt when the cell holds no time of day or is only that time.
// Throws InvalidDateError for an impossible date.
struct DateTimeSplit {
  std::string date;
  std::optional<std::string> time;
};
DateTimeSplit splitDateTime(std::string_view cell, const DateTimeOptions& options);

}  // namespace import_parsing
}  // namespace vp
