#pragma once
// Date and time texts in the user's display zone, date order and clock style.
// Month and weekday names and the AM/PM markers are English whatever the machine's
// locale. Instants are Unix epoch milliseconds.
#include <cstdint>
#include <string>
#include <string_view>

#include "domain/models/date_time_settings.h"
#include "domain/utils/time_utils.h"

namespace vp {

enum class ResolvedDateFormat { mmddyyyy, ddmmyyyy, yyyymmdd };
enum class ResolvedTimeFormat { twentyFourHour, twelveHour };

// "ResolvedDateFormat.mmddyyyy", "ResolvedTimeFormat.twelveHour", ...
std::string toString(ResolvedDateFormat value);
std::string toString(ResolvedTimeFormat value);

// The machine's locale name as the environment gives it (LC_ALL, LC_TIME, then LANG),
// e.g. "en_US.UTF-8"; empty when none is set.
std::string platformLocaleName();

// "Mon" ... "Sun" for the calendar date's own weekday (year, month and day of the
// fields; no zone conversion).
std::string weekdayShortAbbrev(const DateTimeFields& date);

// Immutable; the state layer makes a new one whenever the settings or the display zone
// change.
class DateTimeFormatter {
 public:
  // Month-day-year, 24-hour clock, UTC.
  DateTimeFormatter();
  DateTimeFormatter(ResolvedDateFormat dateFormat, ResolvedTimeFormat timeFormat,
                    const date::time_zone* location);
  // Resolves `auto` choices from the given locale name (platformLocaleName() by default).
  static DateTimeFormatter fromSettings(const DateTimeSettings& settings,
                                        const date::time_zone* location);
  static DateTimeFormatter fromSettings(const DateTimeSettings& settings,
                                        const date::time_zone* location,
                                        std::string_view localeName);

  // Fixed choices pass through; `auto_` detects from the locale: the date order from
  // the locale's short date pattern (only en_US data is carried, so month-day-year),
  // the clock from its country (12-hour for US, PH, MY, AU, NZ, CA, IN, EG, SA, CO,
  // PK, BD; 24-hour otherwise and when there is no country).
  static ResolvedDateFormat resolveDateFormat(DateFormatPreference preference,
                                              std::string_view localeName);
  static ResolvedTimeFormat resolveTimeFormat(TimeFormatPreference preference,
                                              std::string_view localeName);

  ResolvedDateFormat dateFormat() const { return _dateFormat; }
  // Callers also read this to open 24- or 12-hour time pickers.
  ResolvedTimeFormat timeFormat() const { return _timeFormat; }
  // The display zone (never null).
  const date::time_zone* location() const { return _location; }

  // Dates in the display zone by the date order (MDY / DMY / YMD):
  std::string date(int64_t epochMs) const;                  // 03.09.2025 / 09.03.2025 / 2025.03.09
  std::string dateCompact(int64_t epochMs) const;           // 03.09 / 09.03 / 03.09
  std::string dateNamed(int64_t epochMs) const;             // Mar 9, 2025 / 9 Mar 2025 / 2025 Mar 9
  std::string dateNamedCompact(int64_t epochMs) const;      // Mar 9 / 9 Mar / Mar 9
  std::string dateNamedFull(int64_t epochMs) const;         // March 9, 2025 / 9 March 2025 / 2025 March 9
  std::string dateNamedFullCompact(int64_t epochMs) const;  // March 9 / 9 March / March 9
  std::string monthYear(int64_t epochMs) const;             // March 2025 / March 2025 / 2025 March

  // Times in the display zone by the clock style:
  std::string timeShort(int64_t epochMs) const;  // 14:05 / 2:05 PM
  std::string time(int64_t epochMs) const;       // 14:05:07 / 2:05:07 PM
  // `time` when the displayed second is not 0, else `timeShort`.
  std::string timeSmart(int64_t epochMs) const;

  // A period: the single full date for one day, else a shortened same-month or
  // same-year range, else two full dates, joined by " – ". Compared in the display zone.
  std::string dateRange(int64_t startEpochMs, int64_t endEpochMs) const;

  // A stored time of day ("13:07", "23:59:5") in the clock style: 12-hour texts get
  // "1:07 PM"; on the 24-hour clock, or when the hour or minute does not read as a
  // time of day, the text comes back unchanged.
  std::string formatTimeString(std::string_view text) const;
  // Drops a ":00" seconds part first ("09:30:00" -> "09:30" or "9:30 AM").
  std::string formatTimeStringSmart(std::string_view text) const;

  // The display zone's offset at that instant: "UTC+0", "UTC-5", "UTC+5:45", "UTC-3:30".
  std::string formatUtcOffsetForInstant(int64_t epochMs) const;

 private:
  DateTimeFields _toDisplay(int64_t epochMs) const;

  ResolvedDateFormat _dateFormat;
  ResolvedTimeFormat _timeFormat;
  const date::time_zone* _location;
};

}  // namespace vp
