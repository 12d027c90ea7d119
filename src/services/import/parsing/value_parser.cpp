/*
 * Turns the text of an import cell into its stored form: instants, dates, times, durations,
 * numbers, lists, booleans or directions. For instants, readDateTime strips a trailing zone word
 * and tries shape readers in a set order; each walks the text with a Scan and returns a Reading.
 * checkClock judges the fields, then an explicit offset or resolveTimezone turns the wall clock
 * into epoch milliseconds for storedForm to write. An unreadable result passes the cell on to the
 * next reader, while an impossible date ends the search and reaches the caller as nullopt or as
 * InvalidDateError, depending on the entry point. No state is kept between calls; format and zone
 * arrive in DateTimeOptions.
 */
#include "services/import/parsing/value_parser.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "domain/compute/computed_number_text.h"
#include "domain/utils/json.h"
#include "domain/utils/number_text.h"
#include "domain/utils/unicode.h"
#include "services/import/parsing/timezone_abbreviation.h"
#include "domain/utils/ascii.h"

namespace vp {

namespace {

using import_parsing::monthAbbrToInt;
using import_parsing::parseOffsetMinutes;

bool valueParserIsWordChar(char c) {
  return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// A small cursor for the fixed shapes below (each mirrors one anchored pattern).
struct Scan {
  std::string_view s;
  size_t i = 0;
  bool done() const { return i >= s.size(); }
  // A zero character stands for the end of the text, so callers can compare the result without a
  // bounds check of their own.
  char peek() const { return i < s.size() ? s[i] : '\0'; }
  // Takes as many digits as it can up to hi and needs at least lo. On failure the cursor returns
  // to where it was and out keeps its value, so a caller can try another form from the same place.
  // With (1, 2) on "123" it reads 12 and leaves the 3.
  bool digits(size_t lo, size_t hi, int& out) {
    size_t start = i;
    long long v = 0;
    while (i < s.size() && isDigit(s[i]) && i - start < hi) v = v * 10 + (s[i++] - '0');
    if (i - start < lo) {
      i = start;
      return false;
    }
    out = int(v);
    return true;
  }
  bool oneOf(std::string_view set) {
    if (i < s.size() && set.find(s[i]) != std::string_view::npos) {
      ++i;
      return true;
    }
    return false;
  }
  bool ch(char c) {
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  }
  size_t spaces() {
    size_t start = i;
    while (i < s.size() && isAsciiSpace(s[i])) ++i;
    return i - start;
  }
  bool fraction() {  // [.,]\d+ or \.\d+
    size_t start = i;
    // The separator is skipped without a look at it, so callers must have seen it with peek()
    // first. If no digit follows, the cursor goes back to the separator.
    ++i;
    size_t d = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    if (i == d) {
      i = start;
      return false;
    }
    return true;
  }
  bool meridiem(int& pm) {  // [AaPp][Mm]
    if (i + 1 < s.size() && (s[i] == 'A' || s[i] == 'a' || s[i] == 'P' || s[i] == 'p') &&
        (s[i + 1] == 'M' || s[i + 1] == 'm')) {
      pm = (s[i] == 'P' || s[i] == 'p') ? 1 : 0;
      i += 2;
      return true;
    }
    return false;
  }
};

// The two failures steer readDateTime differently: unreadable means "not my shape, try the next
// reader", while invalidDate means the shape matched but the date cannot exist, which stops the
// search.
enum class Status { ok, unreadable, invalidDate };

// The other fields mean something only when status is ok. epochMs is the resolved instant, while
// wall keeps the clock as the cell wrote it; splitDateTime uses wall and storedForm uses epochMs.
struct Reading {
  Status status = Status::unreadable;
  int64_t epochMs = 0;
  int microRemainder = 0;  // microseconds below the millisecond, for the six-digit form
  DateTimeFields wall;     // the clock as written (UTC fields for Unix times)
  bool hasTime = false;
};

Reading unreadable() { return {}; }
Reading invalidDate() {
  Reading r;
  r.status = Status::invalidDate;
  return r;
}

std::string storedForm(const Reading& r) {
  std::string iso = isoUtcMs(r.epochMs);
  if (r.microRemainder != 0) {
    // The extra digits go in front of the last character of the ISO text, right behind its
    // milliseconds. A fraction of .123005 has 123 in epochMs and 5 here, and the zero padding
    // makes that 005.
    char buf[8];
    std::snprintf(buf, sizeof buf, "%03d", r.microRemainder);
    iso.insert(iso.size() - 1, buf);
  }
  return iso;
}

// Range check of a wall clock: out-of-range fields make the text unreadable, a day past
// the month's end (Feb 31) makes it an impossible date.
Status checkClock(const DateTimeFields& f) {
  // The month must be in range before daysInMonth is asked about it. Day 32 of February stops here
  // as unreadable; day 30 passes and fails the month-length test below.
  if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > 31) return Status::unreadable;
  if (f.hour < 0 || f.hour > 23 || f.minute > 59 || f.second > 59) return Status::unreadable;
  if (f.day > daysInMonth(f.year, f.month)) return Status::invalidDate;
  return Status::ok;
}

Reading valueParserInstant(const DateTimeFields& wall, int64_t epochMs, bool hasTime, int micro = 0) {
  Reading r;
  r.status = Status::ok;
  r.epochMs = epochMs;
  r.microRemainder = micro;
  r.wall = wall;
  r.hasTime = hasTime;
  return r;
}

Reading resolveTimezone(const DateTimeFields& wall, std::string_view abbreviation,
                        const DateTimeOptions& o, bool hasTime, int micro = 0) {
  // The zone written in the cell wins, then the zone from the options, and UTC is the last resort.
  // An abbreviation that the table does not know falls through to the options.
  if (!abbreviation.empty()) {
    if (auto ms = convertWallClockToUtc(wall, abbreviation)) return valueParserInstant(wall, *ms, hasTime, micro);
  }
  if (o.zone) return valueParserInstant(wall, epochMsFromFields(wall, o.zone), hasTime, micro);
  return valueParserInstant(wall, epochMsFromUtcFields(wall), hasTime, micro);
}

Reading withOffset(const DateTimeFields& wall, int offsetMinutes, bool hasTime, int micro = 0) {
  // Local time is UTC plus the offset, so the offset is subtracted: 10:00 at +05:30 (330 minutes)
  // is 04:30 UTC.
  return valueParserInstant(wall, epochMsFromUtcFields(wall) - int64_t(offsetMinutes) * 60000LL, hasTime, micro);
}

// A Unix time already names an instant, so the zone in the options plays no part and the wall
// clock is the UTC one.
Reading fromUnix(int64_t ms) { return valueParserInstant(utcFields(ms), ms, true); }

// ISO-8601 as the import reads it: [+-]yyyy[yy][-]mm[-]dd[(T| )hh[[:]mm[[:]ss[(.|,)f]]]]
// [ ][Z|±hh[[:]mm]].
Reading readIsoWithYearDigits(std::string_view s, size_t yearDigits, const DateTimeOptions& o,
                              std::string_view abbreviation) {
  // The year takes exactly yearDigits digits, so readIso can try several widths. Any mismatch in
  // the rest counts as unreadable, which lets it go on to the next width.
  Scan c{s};
  int sign = 1;
  if (c.ch('-')) sign = -1;
  else c.ch('+');
  DateTimeFields f;
  int year = 0;
  for (size_t k = 0; k < yearDigits; ++k) {
    if (!isDigit(c.peek())) return unreadable();
    year = year * 10 + (s[c.i++] - '0');
  }
  f.year = sign * year;
  c.ch('-');
  if (!c.digits(2, 2, f.month)) return unreadable();
  c.ch('-');
  if (!c.digits(2, 2, f.day)) return unreadable();
  bool hasTime = false;
  int micro = 0;
  std::optional<int> offset;
  if (!c.done()) {
    if (!c.oneOf("T ")) return unreadable();
    if (!c.digits(2, 2, f.hour)) return unreadable();
    hasTime = true;
    // save marks the end of the last complete part. A colon with no two digits after it is given
    // back, so what remains must be a zone or the end: in "09-0500" the minutes are missing and
    // -0500 is read as the offset.
    size_t save = c.i;
    c.ch(':');
    if (c.digits(2, 2, f.minute)) {
      save = c.i;
      c.ch(':');
      if (c.digits(2, 2, f.second)) {
        if (c.peek() == '.' || c.peek() == ',') {
          size_t start = c.i + 1;
          if (!c.fraction()) return unreadable();
          int digits = 0;
          for (size_t k = start; k < c.i && digits < 6; ++k, ++digits) micro = micro * 10 + (s[k] - '0');
          // Short fractions are filled up to six digits and longer ones are cut: .5 becomes
          // 500000, and .1234567 becomes 123456, which later splits into 123 milliseconds and a
          // remainder of 456.
          for (; digits < 6; ++digits) micro *= 10;
        }
      } else {
        c.i = save;
      }
    } else {
      c.i = save;
    }
    if (!c.done()) {
      c.ch(' ');
      if (c.ch('Z') || c.ch('z')) {
        offset = 0;
      } else if (c.peek() == '+' || c.peek() == '-') {
        int osign = c.peek() == '-' ? -1 : 1;
        ++c.i;
        int hh = 0, mm = 0;
        if (!c.digits(2, 2, hh)) return unreadable();
        // Minutes of the offset are optional. Without two digits the cursor returns to the end of
        // the hours, so "+05" is 300 minutes, while "+05:" leaves its colon behind and is refused
        // below.
        size_t before = c.i;
        c.ch(':');
        if (!c.digits(2, 2, mm)) c.i = before;
        if (hh > 23 || mm > 59) return unreadable();
        offset = osign * (hh * 60 + mm);
      } else {
        return unreadable();
      }
      if (!c.done()) return unreadable();
    }
  }
  f.millisecond = micro / 1000;
  Status st = checkClock(f);
  if (st != Status::ok) return st == Status::invalidDate ? invalidDate() : unreadable();
  // An offset in the text beats both the abbreviation and the zone of the options.
  if (offset) return withOffset(f, *offset, hasTime, micro % 1000);
  return resolveTimezone(f, abbreviation, o, hasTime, micro % 1000);
}

Reading readIso(std::string_view s, const DateTimeOptions& o, std::string_view abbreviation) {
  // The year takes four to six digits; the longest that lets the rest match wins.
  for (size_t digits = 6; digits >= 4; --digits) {
    // For "20240307" six digits leave only "07" for month and day, and five leave "307", so both
    // fail; four give 2024, 03 and 07. An impossible date also ends the loop, so a shorter year is
    // not tried after it.
    Reading r = readIsoWithYearDigits(s, digits, o, abbreviation);
    if (r.status != Status::unreadable) return r;
  }
  return unreadable();
}

// Hour after an AM/PM marker; -1 when out of range.
int applyMeridiem(int hour, int pm) {
  // 12 AM becomes 0 and 12 PM stays 12; other PM hours gain 12. 13 PM would be 25 and so gives -1.
  if (pm == 0 && hour == 12) hour = 0;
  if (pm == 1 && hour != 12) hour += 12;
  return hour >= 0 && hour <= 23 ? hour : -1;
}

Reading readExplicitOrder(std::string_view s, std::string_view order, const DateTimeOptions& o,
                          std::string_view abbreviation) {
  // The three numbers are read without meaning at first, and order assigns them to day, month and
  // year further down. That is why the first and the last both allow four digits.
  Scan c{s};
  int a = 0, b = 0, y = 0;
  if (!c.digits(1, 4, a) || !c.oneOf("/-.") || !c.digits(1, 2, b) || !c.oneOf("/-.") ||
      !c.digits(1, 4, y))
    return unreadable();
  DateTimeFields f;
  bool hasTime = false;
  std::optional<int> offset;
  if (!c.done()) {
    size_t sep = c.i;
    while (c.peek() == 'T' || isAsciiSpace(c.peek())) ++c.i;
    if (c.i == sep) return unreadable();
    if (!c.digits(1, 2, f.hour) || !c.ch(':') || !c.digits(2, 2, f.minute)) return unreadable();
    hasTime = true;
    if (c.peek() == ':') {
      ++c.i;
      if (!c.digits(2, 2, f.second)) return unreadable();
      if (c.peek() == '.' || c.peek() == ',') {
        if (!c.fraction()) return unreadable();
      }
    }
    c.spaces();
    // pm stays -1 when there is no marker, so a 24-hour clock skips the conversion below.
    int pm = -1;
    c.meridiem(pm);
    c.spaces();
    if (!c.done()) {
      size_t start = c.i;
      if (c.ch('Z')) {
      } else if (c.oneOf("+-")) {
        int hh = 0, mm = 0;
        if (!c.digits(2, 2, hh)) return unreadable();
        c.ch(':');
        if (!c.digits(2, 2, mm)) return unreadable();
      } else {
        return unreadable();
      }
      if (!c.done()) return unreadable();
      offset = parseOffsetMinutes(s.substr(start));  // out of range: resolved as if absent
    }
    if (pm >= 0) {
      f.hour = applyMeridiem(f.hour, pm);
      if (f.hour < 0) return unreadable();
    }
  }
  // A four-digit number that lands in the day or month here is caught by checkClock, as it exceeds
  // 31 or 12 unless it has leading zeros.
  if (order == "day-first") f.day = a, f.month = b, f.year = y;
  else if (order == "month-first") f.month = a, f.day = b, f.year = y;
  else f.year = a, f.month = b, f.day = y;
  // Years of one or two digits are placed in a century: 24 becomes 2024 and 75 becomes 1975, with
  // 50 the first to go to the 1900s. Three-digit years stay below 1000 and are refused on the next
  // line.
  if (f.year < 100) f.year += f.year < 50 ? 2000 : 1900;
  if (f.year < 1000 || f.year > 9999) return unreadable();
  Status st = checkClock(f);
  if (st != Status::ok) return st == Status::invalidDate ? invalidDate() : unreadable();
  if (offset) return withOffset(f, *offset, hasTime);
  return resolveTimezone(f, abbreviation, o, hasTime);
}

Reading checked(const DateTimeFields& f, std::string_view abbreviation, const DateTimeOptions& o) {
  Status st = checkClock(f);
  if (st == Status::invalidDate) return invalidDate();
  if (st != Status::ok) return unreadable();
  return resolveTimezone(f, abbreviation, o, true);
}

// hh:mm[:ss] after a run of blanks; `fraction` allows [.]\d+ after the seconds.
bool readClock(Scan& c, DateTimeFields& f, bool fraction) {
  if (!c.digits(1, 2, f.hour) || !c.ch(':') || !c.digits(2, 2, f.minute)) return false;
  if (c.peek() == ':') {
    size_t save = c.i;
    ++c.i;
    // The second colon is given back when no two digits follow it. The call still succeeds, but
    // the cursor now stands on a colon, which the callers' own end or blank checks refuse.
    if (!c.digits(2, 2, f.second)) {
      c.i = save;
      return true;
    }
    if (fraction && c.peek() == '.') {
      // The fraction is checked for its shape and passed over; the fields keep whole seconds.
      if (!c.fraction()) return false;
    }
  }
  return true;
}

Reading readIbkrCompact(std::string_view s, std::string_view abbreviation, const DateTimeOptions& o) {
  Scan c{s};
  DateTimeFields f;
  if (!c.digits(4, 4, f.year) || !c.digits(2, 2, f.month) || !c.digits(2, 2, f.day) || !c.ch(';') ||
      !c.digits(2, 2, f.hour) || !c.digits(2, 2, f.minute) || !c.digits(2, 2, f.second))
    return unreadable();
  if (c.peek() == '.' && !c.fraction()) return unreadable();
  if (!c.done()) return unreadable();
  // The shape alone says this is a date: impossible fields are refused, not rolled over.
  if (checkClock(f) != Status::ok) return invalidDate();
  return resolveTimezone(f, abbreviation, o, true);
}

Reading readMt5(std::string_view s, std::string_view abbreviation, const DateTimeOptions& o) {
  Scan c{s};
  DateTimeFields f;
  if (!c.digits(4, 4, f.year) || !c.ch('.') || !c.digits(1, 2, f.month) || !c.ch('.') ||
      !c.digits(1, 2, f.day) || c.spaces() == 0 || !readClock(c, f, true) || !c.done())
    return unreadable();
  // As in readIbkrCompact, a bad field counts as an impossible date and not as a foreign shape:
  // "2024.13.01 10:00" ends the search here instead of going to the readers that follow.
  if (checkClock(f) != Status::ok) return invalidDate();
  return resolveTimezone(f, abbreviation, o, true);
}

Reading readDotted(std::string_view s, std::string_view abbreviation, const DateTimeOptions& o) {
  Scan c{s};
  DateTimeFields f;
  // Day comes first and the year needs four digits, so "07.03.2024 09:00" is 7 March. readDateTime
  // asks this reader before the month-first ones, which also accept dots.
  if (!c.digits(1, 2, f.day) || !c.ch('.') || !c.digits(1, 2, f.month) || !c.ch('.') ||
      !c.digits(4, 4, f.year) || c.spaces() == 0 || !readClock(c, f, false) || !c.done())
    return unreadable();
  return checked(f, abbreviation, o);
}

Reading readMonthName(std::string_view s, std::string_view abbreviation, const DateTimeOptions& o) {
  Scan c{s};
  DateTimeFields f;
  if (!c.digits(1, 2, f.day) || c.spaces() == 0) return unreadable();
  size_t start = c.i;
  while (c.i < s.size() && ((s[c.i] >= 'A' && s[c.i] <= 'Z') || (s[c.i] >= 'a' && s[c.i] <= 'z'))) ++c.i;
  // The whole run of letters is measured first, so a full name such as "March" is refused and not
  // read as "Mar".
  if (c.i - start != 3) return unreadable();
  f.month = monthAbbrToInt(s.substr(start, 3));
  if (f.month == 0) return unreadable();
  if (c.spaces() == 0 || !c.digits(4, 4, f.year) || c.spaces() == 0 || !readClock(c, f, true) ||
      !c.done())
    return unreadable();
  return checked(f, abbreviation, o);
}

Reading readTwelveHour(std::string_view s, std::string_view abbreviation, const DateTimeOptions& o) {
  Scan c{s};
  DateTimeFields f;
  int pm = -1;
  // The marker is required here, with a blank before it. Without one the text is unreadable and
  // readMonthFirstZoned gets its turn.
  if (!c.digits(1, 2, f.month) || !c.oneOf("/.-") || !c.digits(1, 2, f.day) || !c.oneOf("/.-") ||
      !c.digits(4, 4, f.year) || c.spaces() == 0 || !readClock(c, f, false) || c.spaces() == 0 ||
      !c.meridiem(pm) || !c.done())
    return unreadable();
  if (f.month > 12 || f.day > 31) return unreadable();
  f.hour = applyMeridiem(f.hour, pm);
  if (f.hour < 0) return unreadable();
  return checked(f, abbreviation, o);
}

// Month first with an optional ±h:mm offset and an optional zone word.
Reading readMonthFirstZoned(std::string_view s, std::string_view abbreviation, const DateTimeOptions& o) {
  Scan c{s};
  DateTimeFields f;
  if (!c.digits(1, 2, f.month) || !c.oneOf("/.-") || !c.digits(1, 2, f.day) || !c.oneOf("/.-") ||
      !c.digits(4, 4, f.year) || c.spaces() == 0 || !readClock(c, f, false))
    return unreadable();
  c.spaces();
  std::optional<int> offset;
  if (c.peek() == '+' || c.peek() == '-') {
    int sign = c.peek() == '-' ? -1 : 1;
    ++c.i;
    int hh = 0, mm = 0;
    if (!c.digits(1, 2, hh) || !c.ch(':') || !c.digits(2, 2, mm)) return unreadable();
    // An offset past ±23:59 is no offset at all; the time is resolved as if it had none.
    if (hh <= 23 && mm <= 59) offset = sign * (hh * 60 + mm);
  }
  c.spaces();
  // The rest may be one word. A cell in capitals has usually lost its abbreviation in readDateTime
  // already, but a lower-case "est" or one joined to the time, as in "09:00EST", is picked up
  // here.
  size_t wordStart = c.i;
  while (c.i < s.size() && valueParserIsWordChar(s[c.i])) ++c.i;
  std::string_view word = s.substr(wordStart, c.i - wordStart);
  if (!c.done()) return unreadable();
  Status st = checkClock(f);
  if (st == Status::invalidDate) return invalidDate();
  if (st != Status::ok) return unreadable();
  // The numeric offset decides when both an offset and a word are present; the word is then
  // ignored.
  if (offset) return withOffset(f, *offset, true);
  // The abbreviation that readDateTime cut off goes before the word found here. A word that is not
  // in the table is passed over, and the time falls to the zone of the options.
  std::string_view a = abbreviation.empty() ? word : abbreviation;
  if (!a.empty() && isKnownTzAbbreviation(a)) {
    if (auto ms = convertWallClockToUtc(f, a)) return valueParserInstant(f, *ms, true);
  }
  return resolveTimezone(f, {}, o, true);
}

// Date and time written apart ("2024-03-07 09:00", "03/07/2024 9:00 AM ...").
Reading readDateAndTimeApart(std::string_view s, std::string_view abbreviation,
                             const DateTimeOptions& o, const DateTimeOptions& dateOnlyOptions) {
  size_t p = s.find(' ');
  if (p == std::string_view::npos || p == 0) return unreadable();
  std::string_view before = s.substr(0, p);
  std::string d;
  try {
    // This throws for an impossible date, and the exception is turned into a status so that
    // readers report in one way only.
    d = import_parsing::parseDateCore(before);
  } catch (const InvalidDateError&) {
    return invalidDate();
  }
  auto t = import_parsing::parseTime(trimUtf8(s.substr(p + 1)));
  // parseDateCore hands back text it cannot read unchanged, so a result equal to its input counts
  // as no date found.
  if (d == before || !t) return unreadable();
  std::string joined = d + "T" + *t;
  // Rereading the joined text applies the range checks that parseTime leaves out, so 25:00 is
  // refused here. Only the wall fields of this reading are used; the instant is computed below
  // with the cell's abbreviation and the real options.
  Reading r = readIso(joined, dateOnlyOptions, {});
  if (r.status != Status::ok) return unreadable();
  return resolveTimezone(r.wall, abbreviation, o, true);
}

bool isExplicitOrder(std::string_view f) {
  return f == "day-first" || f == "month-first" || f == "year-first";
}

Reading readDateTime(std::string_view raw, const DateTimeOptions& o) {
  std::string trimmed = trimUtf8(raw);
  // text and a are views into trimmed, which must stay alive and unchanged until the readers are
  // done.
  std::string_view text = trimmed;
  // An empty f stands for automatic detection and opens every step below except the explicit
  // orders. A named format skips the steps guarded by other names, but the readers in the final
  // loop run for it too.
  std::string_view f = o.dateFormat == "auto" ? std::string_view{} : std::string_view(o.dateFormat);
  // 1. A trailing zone abbreviation.
  std::string_view a;
  {
    size_t k = text.size();
    while (k > 0 && text[k - 1] >= 'A' && text[k - 1] <= 'Z') --k;
    size_t len = text.size() - k;
    // The blank and the table check keep other capitals in the text: AM and PM are not in the
    // table, so "9:00 PM" reaches the readers whole. "2024-03-07 09:00 EST" is split into a = EST
    // and text = 2024-03-07 09:00.
    if (k > 0 && isAsciiSpace(text[k - 1]) && ((len >= 2 && len <= 5) || text.substr(k) == "Z") &&
        isKnownTzAbbreviation(text.substr(k))) {
      a = text.substr(k);
      size_t cut = k;
      while (cut > 0 && isAsciiSpace(text[cut - 1])) --cut;
      text = text.substr(0, cut);
    }
  }
  // 2. An order the user chose.
  if (isExplicitOrder(f)) {
    Reading r = readExplicitOrder(text, f, o, a);
    if (r.status != Status::unreadable) return r;
    // A chosen day-first or month-first order is final: no other reader may guess at a cell it
    // cannot read, since 03/04/2024 would fit both ways. Only year-first goes on to ISO, which
    // also covers dates without separators.
    if (f != "year-first") return r;
    return readIso(text, o, a);
  }
  // 3. Unix seconds or milliseconds.
  if (f.empty() || f == "unix") {
    // Unix times must be tried before ISO: the digits 1700001215 would otherwise read as year
    // 170000, month 12, day 15.
    if (auto ms = import_parsing::parseUnix(text)) return fromUnix(*ms);
  }
  // 4. ISO-8601, then the other shapes.
  if (f.empty() || f == "iso8601") {
    Reading r = readIso(text, o, a);
    if (r.status != Status::unreadable) return r;
  }
  if (f.empty() || f == "ibkr-compact") {
    Reading r = readIbkrCompact(text, a, o);
    if (r.status != Status::unreadable) return r;
  }
  if (f.empty() || f == "mt5") {
    Reading r = readMt5(text, a, o);
    if (r.status != Status::unreadable) return r;
  }
  // The order matters: readMonthFirstZoned would take the PM of "03/07/2024 9:00 PM" for an
  // unknown zone word and keep 09:00, so readTwelveHour has to see the cell first.
  for (auto reader : {readDotted, readMonthName, readTwelveHour, readMonthFirstZoned}) {
    Reading r = reader(text, a, o);
    if (r.status != Status::unreadable) return r;
  }
  return readDateAndTimeApart(text, a, o, DateTimeOptions{});
}

// Keep the size equal to the number of names. A larger size would fill the tail with empty views,
// and isNumericType would then match an empty semantic type.
constexpr std::array<std::string_view, 17> kNumericTypes = {
    "RISK_RESULT",  "ENTRY_PRICE",  "EXIT_PRICE", "STOP_LOSS_PRICE", "TAKE_PROFIT_PRICE",
    "QUANTITY",     "FEE",          "PNL_GROSS",  "PNL_NET",         "R_DOLLARS",
    "MAX_R",        "PLANNED_RR",   "CONFIDENCE", "STOP_ATR",        "STOP_TICKS",
    "STOP_DOLLARS", "RISK_DOLLARS"};
// Fee cells are read by the same number reader, or "$1.25" would count as no fee.
constexpr std::array<std::string_view, 7> kFeeTypes = {"COMMISSIONS", "COMMISSION", "FEES", "FUNDING_FEE",
                                                        "SWAP",        "TAX",        "TOTAL_FEE"};

bool isNumericType(std::string_view t) {
  for (auto n : kNumericTypes)
    if (n == t) return true;
  for (auto n : kFeeTypes)
    if (n == t) return true;
  return false;
}

std::string valueParserTwoDigits(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

std::string dateText(const DateTimeFields& f) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", f.year, f.month, f.day);
  return buf;
}

std::string timeText(const DateTimeFields& f) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", f.hour, f.minute, f.second);
  return buf;
}

std::string multiSelectJson(std::string_view cell) {
  // A cell that is already a JSON array of strings is only rewritten compactly. With any other
  // element in it, the cell is split as plain text below.
  if (!cell.empty() && cell.front() == '[') {
    if (auto j = parseJson(cell); j && j->is_array()) {
      bool allText = true;
      for (const auto& e : *j) allText = allText && e.is_string();
      if (allText) return toCompactJson(*j);
    }
  }
  Json list = Json::array();
  auto add = [&](std::string_view part) {
    std::string t = trimUtf8(part);
    if (!t.empty()) list.push_back(t);
  };
  size_t start = 0;
  for (size_t i = 0; i < cell.size(); ++i) {
    // A plus sign separates only with blanks on both sides, so "A+" and "C++" stay whole: "A+, B +
    // C" gives A+, B and C. Empty parts are dropped by add, duplicates stay.
    bool cut = cell[i] == ',' ||
               (cell[i] == '+' && i > 0 && i + 1 < cell.size() && isAsciiSpace(cell[i - 1]) && isAsciiSpace(cell[i + 1]));
    if (cut) {
      add(cell.substr(start, i - start));
      start = i + 1;
    }
  }
  add(cell.substr(start));
  return toCompactJson(list);
}

}  // namespace

DateTimeOptions makeDateTimeOptions(std::optional<std::string_view> dateFormat,
                                    std::optional<std::string_view> zoneName) {
  DateTimeOptions o;
  if (dateFormat) o.dateFormat = std::string(*dateFormat);
  // A missing or empty name leaves the zone unset without marking it unknown, so only a name that
  // findZone rejects leads to a warning. In both cases resolveTimezone ends at UTC.
  if (zoneName && !zoneName->empty()) {
    o.zoneName = std::string(*zoneName);
    if (auto z = findZone(*zoneName)) o.zone = z.zone;
    else o.zoneUnknown = true;
  }
  return o;
}

std::optional<std::string> unknownTimeZoneWarning(std::optional<std::string_view> zoneName) {
  // Going through makeDateTimeOptions keeps the warning in step with what the parser does with the
  // same name.
  auto o = makeDateTimeOptions(std::nullopt, zoneName);
  if (!o.zoneUnknown) return std::nullopt;
  return "Unknown time zone \"" + o.zoneName + "\": times without their own zone were stored as UTC";
}

std::optional<std::string> parseDateTimeValue(std::string_view text, const DateTimeOptions& options) {
  Reading r = readDateTime(text, options);
  // An impossible date and an unreadable text look the same to this caller; parseValue and
  // splitDateTime throw for the first.
  if (r.status != Status::ok) return std::nullopt;
  return storedForm(r);
}

std::optional<std::string> parseDateTimeValue(std::string_view text,
                                              std::optional<std::string_view> dateTimeFormat,
                                              std::optional<std::string_view> defaultTzIana) {
  return parseDateTimeValue(text, makeDateTimeOptions(dateTimeFormat, defaultTzIana));
}

std::optional<std::string> parseHoldingTime(std::string_view text) {
  std::string t = trimUtf8(text);
  {
    Scan c{t};
    int h = 0, m = 0, s = 0;
    size_t start = 0;
    while (c.i < t.size() && isDigit(t[c.i])) ++c.i;
    // The hours may have any number of digits, as a position can be held for days: 26:05:00 is
    // 93900 seconds and comes out as "1d 2h 5m".
    bool ok = c.i > start && c.ch(':') && c.digits(2, 2, m) && c.ch(':') && c.digits(2, 2, s);
    if (ok && c.peek() == '.') ok = c.fraction();
    if (ok && c.done()) {
      auto hours = parseInt(std::string_view(t).substr(0, t.find(':')));
      // The bound keeps the hours within int for the cast below.
      if (hours && *hours < 1000000000LL) {
        h = int(*hours);
        return import_parsing::formatDuration(int64_t(h) * 3600 + m * 60 + s);
      }
    }
  }
  // A digit directly followed by h, m or s is taken as a duration already written out, and the
  // cell is returned as it stands, blanks included.
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (isDigit(text[i]) && (text[i + 1] == 'h' || text[i + 1] == 'm' || text[i + 1] == 's'))
      return std::string(text);
  // A plain number counts as seconds, so 90 gives "1m 30s". Zero, negatives and NaN fail the
  // comparison, and the upper bound keeps llround within its range.
  if (auto n = parseDouble(t); n && *n > 0 && *n < 1e15) {
    return import_parsing::formatDuration(int64_t(std::llround(*n)));
  }
  return std::nullopt;
}

namespace import_parsing {

std::optional<std::string> parseValue(std::string_view cell, std::string_view semanticType,
                                      const std::map<std::string, bool>* booleanMap,
                                      std::string_view dataType, const DateTimeOptions& options,
                                      const std::map<std::string, std::string>* valueMap) {
  if (cell.empty()) return std::nullopt;
  std::string key(cell);
  if (dataType == "boolean") {
    // The user's own mapping is asked first and needs the exact cell text; the built-in words are
    // compared after trimming and lowering. A word in neither is returned unchanged.
    if (booleanMap) {
      if (auto it = booleanMap->find(key); it != booleanMap->end()) return it->second ? "true" : "false";
    }
    std::string v = toLowerUtf8(trimUtf8(cell));
    if (v == "true" || v == "yes" || v == "1" || v == "y" || v == "\xD0\xB4\xD0\xB0") return "true";
    if (v == "false" || v == "no" || v == "0" || v == "n" || v == "\xD0\xBD\xD0\xB5\xD1\x82") return "false";
    return key;
  }
  // This mapping comes before all parsing by type, so a mapped cell is stored as given even in a
  // date or number column. Booleans never get here.
  if (valueMap) {
    if (auto it = valueMap->find(key); it != valueMap->end()) return it->second;
  }
  if (dataType == "multiselect") return multiSelectJson(cell);
  if (semanticType == "ENTRY_DATETIME" || semanticType == "EXIT_DATETIME") {
    Reading r = readDateTime(cell, options);
    // Only an impossible date throws. A cell that fits no shape is stored with its own text.
    if (r.status == Status::invalidDate) throw InvalidDateError(key);
    if (r.status == Status::ok) return storedForm(r);
    return key;
  }
  if (semanticType == "HOLDING_TIME") return parseHoldingTime(cell).value_or(key);
  if (dataType == "time") return parseTime(cell).value_or(key);
  if (isNumericType(semanticType)) {
    if (isBlankUtf8(cell)) return std::nullopt;
    if (auto n = readNumericCell(cell)) return computedNumberText(*n);
    // Numbers are stricter than the other types: text that is no number raises an error and is not
    // kept as written. Blank cells have already left as nullopt.
    throw NotANumberError(key);
  }
  if (semanticType == "DIRECTION") {
    std::string v = toLowerUtf8(cell);
    if (v == "long" || v == "buy" || v == "b" || v == "l" || v == "\xD0\xBB\xD0\xBE\xD0\xBD\xD0\xB3")
      return "Long";
    if (v == "short" || v == "sell" || v == "s" || v == "\xD1\x88\xD0\xBE\xD1\x80\xD1\x82")
      return "Short";
    return key;
  }
  return key;
}

std::optional<int64_t> parseUnix(std::string_view text) {
  auto n = parseDouble(trimUtf8(text));
  if (!n || !std::isfinite(*n)) return std::nullopt;
  // Both ranges cover the same span, once in seconds and once in milliseconds, and they do not
  // overlap. A compact date such as 20240307 lies below both and stays free for the date readers.
  // Fractions of a second survive down to the millisecond.
  if (*n >= 946684800.0 && *n < 4102444800.0) return int64_t(std::trunc(*n * 1000.0));
  if (*n >= 946684800000.0 && *n < 4102444800000.0) return int64_t(std::trunc(*n));
  return std::nullopt;
}

bool isUnixTimestamp(std::string_view text) { return parseUnix(text).has_value(); }

std::string parseDateCore(std::string_view text) {
  if (auto ms = parseUnix(text)) return dateText(utcFields(*ms));
  // Read with default options and no abbreviation, as only the date is wanted here.
  Reading iso = readIso(text, DateTimeOptions{}, {});
  if (iso.status == Status::invalidDate) throw InvalidDateError(std::string(text));
  if (iso.status == Status::ok) {
    // The date is the UTC day of the instant: 2024-03-07T23:00-05:00 is 04:00 UTC on the next day
    // and gives 2024-03-08.
    std::string stored = isoUtcMs(iso.epochMs);
    return stored.substr(0, stored.find('T'));
  }
  Scan c{text};
  DateTimeFields f;
  // What is left is month first, in exactly ten characters. "25/03/2024" fails the month range and
  // comes back unchanged; the day-first order is not guessed.
  if (c.digits(2, 2, f.month) && text.size() == 10) {
    char s1 = c.peek();
    bool dashOrDot = s1 == '.' || s1 == '-';
    if ((dashOrDot || s1 == '/') && (++c.i, c.digits(2, 2, f.day))) {
      char s2 = c.peek();
      // A slash must be matched by a slash, while dot and dash may be mixed.
      bool ok = dashOrDot ? (s2 == '.' || s2 == '-') : s2 == '/';
      if (ok && (++c.i, c.digits(4, 4, f.year)) && c.done() && f.month >= 1 && f.month <= 12 &&
          f.day >= 1 && f.day <= 31) {
        if (f.day > daysInMonth(f.year, f.month)) throw InvalidDateError(std::string(text));
        return dateText(f);
      }
    }
  }
  return std::string(text);
}

std::string parseDate(std::string_view text) {
  std::string d = parseDateCore(text);
  // An unchanged result means either nothing was read or the text already had the stored form. The
  // part before the first blank gets a second try, so "03/07/2024 note" still gives 2024-03-07.
  if (d != text) return d;
  size_t p = text.find(' ');
  if (p != std::string_view::npos && p > 0) {
    std::string_view before = text.substr(0, p);
    std::string db = parseDateCore(before);
    if (db != before) return db;
  }
  return std::string(text);
}

std::optional<std::string> parseTime(std::string_view text) {
  if (auto ms = parseUnix(text)) return timeText(utcFields(*ms));
  const size_t n = text.size();
  for (size_t start = 0; start < n; ++start) {
    if (!isDigit(text[start])) continue;
    // Two hour digits are tried before one, or "12:30" would be a matter of where the search
    // begins. The first place in the text that has a colon and two minute digits wins, whatever
    // stands around it.
    for (size_t hourDigits = 2; hourDigits >= 1; --hourDigits) {
      size_t i = start + hourDigits;  // the colon
      if (hourDigits == 2 && (start + 1 >= n || !isDigit(text[start + 1]))) continue;
      if (i + 2 >= n || text[i] != ':' || !isDigit(text[i + 1]) || !isDigit(text[i + 2])) continue;
      int hour = hourDigits == 2 ? (text[start] - '0') * 10 + (text[start + 1] - '0') : text[start] - '0';
      int minute = (text[i + 1] - '0') * 10 + (text[i + 2] - '0');
      int second = 0;
      size_t j = i + 3;
      if (j + 2 < n && text[j] == ':' && isDigit(text[j + 1]) && isDigit(text[j + 2])) {
        second = (text[j + 1] - '0') * 10 + (text[j + 2] - '0');
        j += 3;
      }
      // "2:30 PM" is 14:30, "12:05 AM" is 00:05.
      Scan c{text, j};
      c.spaces();
      int pm = -1;
      // A letter right after the marker means it was the start of a word, as in "9:00 Amsterdam".
      // Hours outside 1 to 12 ignore the marker, so "14:30 PM" stays 14:30.
      if (c.meridiem(pm) && !std::isalpha(static_cast<unsigned char>(c.peek())) && hour >= 1 && hour <= 12)
        hour = applyMeridiem(hour, pm);
      return valueParserTwoDigits(hour) + ":" + valueParserTwoDigits(minute) + ":" + valueParserTwoDigits(second);
    }
  }
  return std::nullopt;
}

std::optional<int> parseOffsetMinutes(std::string_view text) {
  if (text == "Z" || text == "z") return 0;
  Scan c{text};
  int sign = 1;
  if (c.ch('-')) sign = -1;
  else if (!c.ch('+')) return std::nullopt;
  int hh = 0, mm = 0;
  // Hours need two digits, the colon is optional and nothing may follow: "+05:30" gives 330,
  // "-0500" gives -300, and "+5:30" gives nullopt.
  if (!c.digits(2, 2, hh)) return std::nullopt;
  c.ch(':');
  if (!c.digits(2, 2, mm) || !c.done()) return std::nullopt;
  if (hh > 23 || mm > 59) return std::nullopt;
  return sign * (hh * 60 + mm);
}

int monthAbbrToInt(std::string_view text) {
  static constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                               "jul", "aug", "sep", "oct", "nov", "dec"};
  std::string lower = toLowerUtf8(text);
  for (size_t i = 0; i < kMonths.size(); ++i)
    if (kMonths[i] == lower) return int(i) + 1;
  // Zero can stand for "no such month" because the months count from 1.
  return 0;
}

std::string formatDuration(int64_t seconds) {
  // These are whole totals, not remainders, which is why the larger unit is subtracted below. For
  // 3725 seconds h is 1 and m is 62, giving "1h 2m"; seconds are shown only below one hour.
  int64_t d = seconds / 86400, h = seconds / 3600, m = seconds / 60;
  auto n = [](int64_t v) { return std::to_string(v); };
  if (d >= 1) return n(d) + "d " + n(h - 24 * d) + "h " + n(m - 60 * h) + "m";
  if (h >= 1) return n(h) + "h " + n(m - 60 * h) + "m";
  return n(m) + "m " + n(seconds - 60 * m) + "s";
}

DateTimeSplit splitDateTime(std::string_view cell, const DateTimeOptions& options) {
  DateTimeSplit out;
  Reading r = readDateTime(cell, options);
  if (r.status == Status::invalidDate) throw InvalidDateError(std::string(cell));
  if (r.status == Status::ok) {
    // Date and time come from the clock as written, not from the UTC instant: "2024-03-07 23:30
    // EST" keeps 2024-03-07 and 23:30:00. A date alone leaves the time unset.
    out.date = dateText(r.wall);
    if (r.hasTime) {
      std::string t = timeText(r.wall);
      if (t != cell) out.time = t;
    }
    return out;
  }
  // Cells that no reader takes end here, among them a date alone such as "03/07/2024" under
  // automatic detection. The two halves are searched for separately, and the date holds the cell's
  // own text when parseDate finds none.
  auto t = parseTime(cell);
  if (t && *t != cell) out.time = t;
  out.date = parseDate(cell);
  return out;
}

}  // namespace import_parsing
}  // namespace vp
