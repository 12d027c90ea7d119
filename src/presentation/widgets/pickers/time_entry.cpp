/*
 * Turns typed text into times, dates and durations and back. The format functions insert
 * separators as digits arrive, the lenient checks flag what is already wrong in a half-typed text,
 * and the strict parse functions return either a value or a message to show. Parsed hours are in
 * 24-hour form whatever clock the text uses. Only now reads the clock, and tryParse falls back to
 * it when it can make nothing of its text.
 */
#include "presentation/widgets/pickers/time_entry.h"

#include <date/date.h>

#include <QStringList>
#include <QTime>
#include <algorithm>

#include "domain/utils/time_utils.h"

namespace vp {

namespace {

QString digitsOf(const QString& text, int limit) {
  QString digits;
  for (QChar c : text) {
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
      digits.append(c);
      if (digits.size() == limit) break;
    }
  }
  return digits;
}

// A decimal integer with an optional sign, like the toolkit's int parse.
std::optional<int> readInt(const QString& part) {
  if (part.isEmpty()) return std::nullopt;
  bool ok = false;
  const int value = part.toInt(&ok, 10);
  if (!ok) return std::nullopt;
  return value;
}

QString pad2(long long value) { return QString::number(value).rightJustified(2, QLatin1Char('0')); }

}  // namespace

TimeOfDayWithSeconds TimeOfDayWithSeconds::now() {
  const auto f = fieldsAt(nowMs(), localZone());
  return {f.hour, f.minute, f.second};
}

TimeOfDayWithSeconds TimeOfDayWithSeconds::tryParse(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  // Only texts that start with a date are ISO date-times; "10:30" must not read as one.
  if (text.size() >= 10 && text.at(4) == QLatin1Char('-')) {
    // The text is parsed and read back in UTC, so a date-time with no offset keeps its written
    // hour instead of moving to the local zone. A failed parse falls through to the colon form.
    if (auto ms = parseIso8601Ms(std::string_view(utf8.constData(), utf8.size()), utcZone())) {
      const auto f = utcFields(*ms);
      return {f.hour, f.minute, f.second};
    }
  }
  const QStringList parts = text.split(QLatin1Char(':'));
  if (parts.size() >= 2) {
    const auto hour = readInt(parts[0]);
    const auto minute = readInt(parts[1]);
    const int second = parts.size() > 2 ? readInt(parts[2]).value_or(0) : 0;
    // 25:70 becomes 23:59:00. Unreadable seconds count as 0, but an unreadable hour or minute ends
    // in the current time.
    if (hour && minute) return {std::clamp(*hour, 0, 23), std::clamp(*minute, 0, 59), std::clamp(second, 0, 59)};
  }
  return now();
}

int to12Hour(int hour) {
  if (hour == 0) return 12;
  if (hour > 12) return hour - 12;
  return hour;
}

int to24Hour(int hour12, bool isAm) {
  // 12 is the exception in both halves: 12 AM is 0 and 12 PM stays 12, while 3 PM becomes 15.
  if (isAm) return hour12 == 12 ? 0 : hour12;
  return hour12 == 12 ? 12 : hour12 + 12;
}

QString formatTimeForTextInput(int hour, int minute, int second, bool use24HourFormat) {
  const int shown = use24HourFormat ? hour : to12Hour(hour);
  return pad2(shown) + QLatin1Char(':') + pad2(minute) + QLatin1Char(':') + pad2(second);
}

QString formatTimeInput(const QString& text) {
  const QString digits = digitsOf(text, 6);
  QString out;
  for (int i = 0; i < digits.size(); ++i) {
    out.append(digits[i]);
    // A colon waits for the digit after it, so 123 gives 12:3. Deleting that 3 leaves 12: which is
    // reformatted to 12; a colon added at once would come back at every backspace.
    if ((i == 1 || i == 3) && i + 1 < digits.size()) out.append(QLatin1Char(':'));
  }
  return out;
}

QString formatDateInput(const QString& text) {
  const QString digits = digitsOf(text, 8);
  QString out;
  for (int i = 0; i < digits.size(); ++i) {
    out.append(digits[i]);
    if ((i == 3 || i == 5) && i + 1 < digits.size()) out.append(QLatin1Char('-'));
  }
  return out;
}

std::optional<QString> validateTimeText(const QString& text, bool use24HourFormat) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  const QStringList parts = trimmed.split(QLatin1Char(':'));
  std::optional<QString> message;
  // Parts that are not numbers yet pass without a message, and a later part overwrites an earlier
  // one: 25:70 reports the minutes.
  if (auto hour = readInt(parts[0])) {
    if (use24HourFormat && (*hour < 0 || *hour > 23)) message = QStringLiteral("Hour: 00–23");
    if (!use24HourFormat && (*hour < 1 || *hour > 12)) message = QStringLiteral("Hour: 01–12");
  }
  if (parts.size() > 1)
    if (auto minute = readInt(parts[1]); minute && (*minute < 0 || *minute > 59)) message = QStringLiteral("Min: 00–59");
  if (parts.size() > 2)
    if (auto second = readInt(parts[2]); second && (*second < 0 || *second > 59)) message = QStringLiteral("Sec: 00–59");
  return message;
}

TimeReading parseTimeText(const QString& text, bool use24HourFormat, bool isAm) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return {std::nullopt, QStringLiteral("Enter a time")};
  const QStringList parts = trimmed.split(QLatin1Char(':'));
  if (parts.size() > 3) return {std::nullopt, QStringLiteral("Use HH:MM:SS format")};
  const auto hour = readInt(parts[0]);
  // A part left out counts as 0, so 9 reads as 9:00:00, but 9: has an empty minute and fails.
  const auto minute = parts.size() > 1 ? readInt(parts[1]) : std::optional<int>(0);
  const auto second = parts.size() > 2 ? readInt(parts[2]) : std::optional<int>(0);
  if (!hour || !minute || !second) return {std::nullopt, QStringLiteral("Invalid numbers")};
  const bool minuteOk = *minute >= 0 && *minute <= 59 && *second >= 0 && *second <= 59;
  if (use24HourFormat) {
    if (*hour < 0 || *hour > 23 || !minuteOk) return {std::nullopt, QStringLiteral("Invalid time")};
    return {TimeOfDayWithSeconds{*hour, *minute, *second}, {}};
  }
  if (*hour < 1 || *hour > 12 || !minuteOk) return {std::nullopt, QStringLiteral("Invalid time")};
  return {TimeOfDayWithSeconds{to24Hour(*hour, isAm), *minute, *second}, {}};
}

namespace {

// A strict YYYY-MM-DD with the month and day rolled over into the following months.
std::optional<CalendarDate> readDate(const QString& trimmed) {
  if (trimmed.size() != 10 || trimmed[4] != QLatin1Char('-') || trimmed[7] != QLatin1Char('-')) return std::nullopt;
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!trimmed[i].isDigit() || trimmed[i].unicode() > '9') return std::nullopt;
  const int year = trimmed.left(4).toInt();
  const int month = trimmed.mid(5, 2).toInt();
  const int day = trimmed.mid(8, 2).toInt();
  // Months are counted from year 0 so that the division carries the year: 2024-13 gives 24300,
  // which is year 2025, month 1.
  const int monthIndex = year * 12 + (month - 1);
  const int y = monthIndex / 12, m = monthIndex % 12 + 1;
  const date::sys_days first = date::year_month_day{date::year{y}, date::month{unsigned(m)}, date::day{1}};
  // Adding days to the first of the month carries surplus days over: 2024-02-31 is February 1 plus
  // 30 days, March 2.
  const date::year_month_day rolled{first + date::days{day - 1}};
  return CalendarDate{int(rolled.year()), int(unsigned(rolled.month())), int(unsigned(rolled.day()))};
}

}  // namespace

DateReading parseDateText(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return {std::nullopt, QStringLiteral("Enter a date")};
  const auto date = readDate(trimmed);
  if (!date) return {std::nullopt, QStringLiteral("Use YYYY-MM-DD format")};
  // The range applies to the rolled date, so 2100-12-32 becomes 2101-01-01 and is refused.
  if (date->year < 2000 || date->year > 2100) return {std::nullopt, QStringLiteral("Year: 2000–2100")};
  return {date, {}};
}

bool isInvalidDateWhileTyping(const QString& text) {
  const QString trimmed = text.trimmed();
  // Shorter text counts as unfinished. The year range is left to parseDateText, so 1999-01-01 is
  // not flagged here.
  return trimmed.size() == 10 && !readDate(trimmed);
}

QString formatDateForText(const CalendarDate& date) {
  return QString::number(date.year).rightJustified(4, QLatin1Char('0')) + QLatin1Char('-') + pad2(date.month) +
         QLatin1Char('-') + pad2(date.day);
}

DurationFields durationFieldsFromSeconds(long long totalSeconds) {
  DurationFields f;
  // A negative total gives all zeros. Each remainder feeds the next smaller unit: 788645 is 1
  // week, 2 days, 3 hours, 4 minutes and 5 seconds.
  long long rest = std::max(0LL, totalSeconds);
  f.weeks = rest / 604800;
  rest %= 604800;
  f.days = rest / 86400;
  rest %= 86400;
  f.hours = rest / 3600;
  rest %= 3600;
  f.minutes = rest / 60;
  f.seconds = rest % 60;
  return f;
}

long long secondsFromDurationFields(const DurationFields& f) {
  // Fields are not limited to their usual range: 90 minutes simply add 5400 seconds.
  return (f.weeks * 7 + f.days) * 86400 + f.hours * 3600 + f.minutes * 60 + f.seconds;
}

}  // namespace vp
