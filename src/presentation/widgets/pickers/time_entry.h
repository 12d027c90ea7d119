#pragma once
// Time and date entry shared by the time picker and the date-time picker: the time-of-day
// value, 12-hour conversions, the input formatters, and the readings of typed text.
#include <QString>
#include <optional>

#include "domain/utils/calendar_date.h"

namespace vp {

// A time of day to the second.
struct TimeOfDayWithSeconds {
  int hour = 0;    // 0-23
  int minute = 0;  // 0-59
  int second = 0;  // 0-59

  // The current local time.
  static TimeOfDayWithSeconds now();
  // Never fails: an ISO-8601 date-time gives its clock time (UTC for "Z" or an offset, as
  // written otherwise); "h:m[:s]" gives clamped values; anything else gives now().
  static TimeOfDayWithSeconds tryParse(const QString& text);
  bool operator==(const TimeOfDayWithSeconds&) const = default;
};

int to12Hour(int hour);
int to24Hour(int hour12, bool isAm);

// "HH:MM:SS", the hour in 12-hour form on a 12-hour clock.
QString formatTimeForTextInput(int hour, int minute, int second, bool use24HourFormat);

// Digits only, at most 6, with ":" after the 2nd and 4th digit when another follows.
QString formatTimeInput(const QString& text);
// Digits only, at most 8, with "-" after the 4th and 6th digit when another follows.
QString formatDateInput(const QString& text);

// The range hint shown while typing, or none.
std::optional<QString> validateTimeText(const QString& text, bool use24HourFormat);

struct TimeReading {
  std::optional<TimeOfDayWithSeconds> time;  // 24-hour form
  QString error;                             // set when `time` is none
};
// The reading on confirming or leaving text entry. On a 12-hour clock the hour is taken
// with the AM flag.
TimeReading parseTimeText(const QString& text, bool use24HourFormat, bool isAm);

struct DateReading {
  std::optional<CalendarDate> date;
  QString error;
};
// YYYY-MM-DD; a month or day beyond its range rolls over (2024-02-30 is 2024-03-01).
DateReading parseDateText(const QString& text);
// Whether the live check of a date text shows "Invalid date".
bool isInvalidDateWhileTyping(const QString& text);
QString formatDateForText(const CalendarDate& date);

// Holding-time fields: weeks, days, hours, minutes, seconds.
struct DurationFields {
  long long weeks = 0, days = 0, hours = 0, minutes = 0, seconds = 0;
  bool operator==(const DurationFields&) const = default;
};
DurationFields durationFieldsFromSeconds(long long totalSeconds);
long long secondsFromDurationFields(const DurationFields& fields);

}  // namespace vp
