/*
 * Converts between ISO text and Unix time by way of day numbers. readIsoInstantMs tries several
 * year widths with readAfterYear, checks the field ranges, and builds wall time, from which it
 * takes the offset in the text or that of a zone. In the other direction both writers share
 * isoWall, which expects seconds already shifted to the wall clock wanted. daysFromCivil and
 * civilFromDays are inverses and carry the calendar arithmetic for both directions.
 */
#include "domain/utils/iso_instant.h"

#include <algorithm>
#include <charconv>

#include "domain/utils/time_utils.h"

namespace vp {

namespace {

constexpr int64_t kDaySeconds = 86400;

bool isLeap(int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

// The month must already be 1 to 12, as it indexes the table; readIsoInstantMs tests the month
// first in the same condition.
int monthDays(int64_t year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeap(year) ? 29 : kDays[month - 1];
}

// A left-to-right reader over the text; each step either consumes what it names or nothing.
struct Cursor {
  std::string_view s;
  size_t i = 0;

  bool atEnd() const { return i == s.size(); }
  bool at(char c) const { return i < s.size() && s[i] == c; }
  bool skip(char c) {
    if (!at(c)) return false;
    ++i;
    return true;
  }
  bool digitAt(size_t k) const { return k < s.size() && s[k] >= '0' && s[k] <= '9'; }
  // Takes exactly n digits or fails with both the position and `out` unchanged.
  bool number(size_t n, int64_t& out) {
    if (i + n > s.size()) return false;
    int64_t v = 0;
    for (size_t k = 0; k < n; ++k) {
      if (!digitAt(i + k)) return false;
      v = v * 10 + (s[i + k] - '0');
    }
    out = v;
    i += n;
    return true;
  }
};

struct Parsed {
  int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
  // Empty means the text named no zone, which differs from an offset of 0.
  std::optional<int64_t> offsetSeconds;
};

// Everything after a year of `yearDigits` digits; false when the rest does not fit.
bool readAfterYear(Cursor c, size_t yearDigits, bool negative, Parsed& p) {
  // The cursor is a copy, so a failed attempt leaves the caller's at the start of the year. The
  // fields in `p` may be half filled after a failure.
  if (!c.number(yearDigits, p.year)) return false;
  if (negative) p.year = -p.year;
  c.skip('-');
  if (!c.number(2, p.month)) return false;
  c.skip('-');
  if (!c.number(2, p.day)) return false;
  if (c.atEnd()) return true;
  if (!c.skip('T') && !c.skip(' ')) return false;
  if (!c.number(2, p.hour)) return false;
  // A digit directly after the hour also starts the minutes, which admits "1030" beside "10:30".
  // After a colon the two digits are required.
  if (c.skip(':') || c.digitAt(c.i)) {
    if (!c.number(2, p.minute)) return false;
    if (c.skip(':') || c.digitAt(c.i)) {
      if (!c.number(2, p.second)) return false;
      if (c.skip('.') || c.skip(',')) {
        // All fraction digits are consumed but only three kept, and short fractions are scaled up:
        // ".5" gives 500 and ".123456" gives 123.
        int count = 0;
        for (; c.digitAt(c.i); ++c.i, ++count) {
          if (count < 3) p.millisecond = p.millisecond * 10 + (c.s[c.i] - '0');
        }
        if (count == 0) return false;
        for (; count < 3; ++count) p.millisecond *= 10;
      }
    }
  }
  if (c.atEnd()) return true;
  c.skip(' ');
  if (c.skip('Z') || c.skip('z')) {
    p.offsetSeconds = 0;
  } else if (c.at('+') || c.at('-')) {
    const int64_t sign = c.s[c.i] == '-' ? -1 : 1;
    ++c.i;
    int64_t hh = 0, mm = 0;
    if (!c.number(2, hh)) return false;
    if (c.skip(':') || c.digitAt(c.i)) {
      if (!c.number(2, mm)) return false;
    }
    if (hh > 23 || mm > 59) return false;
    // "-03:30" gives -(3 * 3600 + 30 * 60) = -12600.
    p.offsetSeconds = sign * (hh * 3600 + mm * 60);
  } else {
    return false;
  }
  return c.atEnd();
}

// Expects a value that is not negative; isoWall writes the sign of a year itself.
void appendPadded(std::string& out, int64_t value, int width) {
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  for (auto n = end - digits; n < width; ++n) out += '0';
  out.append(digits, size_t(end - digits));
}

// Wall-clock seconds since 1970-01-01 00:00 as "YYYY-MM-DDTHH:MM:SS.000".
std::string isoWall(int64_t wallSeconds) {
  // Floor division keeps `secs` within 0 to 86399 before 1970 too: -1 becomes day -1 and second
  // 86399, which is 1969-12-31T23:59:59.
  const int64_t days = floorDiv(wallSeconds, kDaySeconds);
  const int64_t secs = wallSeconds - days * kDaySeconds;
  const CivilDate d = civilFromDays(days);
  std::string out;
  out.reserve(28);
  if (d.year >= 0 && d.year <= 9999) {
    appendPadded(out, d.year, 4);
  } else {
    out += d.year < 0 ? '-' : '+';
    appendPadded(out, d.year < 0 ? -d.year : d.year, 6);
  }
  out += '-';
  appendPadded(out, d.month, 2);
  out += '-';
  appendPadded(out, d.day, 2);
  out += 'T';
  appendPadded(out, secs / 3600, 2);
  out += ':';
  appendPadded(out, secs / 60 % 60, 2);
  out += ':';
  appendPadded(out, secs % 60, 2);
  out += ".000";
  return out;
}

}  // namespace

// Counts years from March, so a leap day is the last day of its year and month lengths need no
// leap case. For 1970-01-01 y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 +
// 135080 - 719468 is 0.
int64_t daysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = floorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Undoes daysFromCivil step by step. Day 0 gives era 4, doe 135080, yoe 369, doy 306 and mp 10,
// hence January 1; the year gains 1 because January and February belong to the March-based year
// before.
CivilDate civilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = floorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  CivilDate out;
  out.day = int(doy - (153 * mp + 2) / 5 + 1);
  out.month = int(mp < 10 ? mp + 3 : mp - 9);
  out.year = yoe + era * 400 + (out.month <= 2);
  return out;
}

std::optional<int64_t> readIsoInstantMs(std::string_view text, const date::time_zone* zoneWhenAbsent) {
  Cursor start{text};
  const bool negative = start.at('-');
  if (!start.skip('+')) start.skip('-');
  size_t run = 0;
  while (start.digitAt(start.i + run)) ++run;
  // The year takes as many digits as leave the rest readable: 20250115 is 2025-01-15.
  Parsed p;
  bool ok = false;
  // Wider years come first. For 20250115, six digits leave only "15" and five leave "115", both
  // too short for month and day, so four digits win.
  for (size_t yearDigits = run < 6 ? run : 6; yearDigits >= 4 && !ok; --yearDigits) {
    // Clears what a failed attempt left behind; the millisecond in particular is accumulated, not
    // assigned.
    p = Parsed{};
    ok = readAfterYear(start, yearDigits, negative, p);
  }
  if (!ok) return std::nullopt;
  if (p.month < 1 || p.month > 12 || p.day < 1 || p.day > monthDays(p.year, int(p.month))) return std::nullopt;
  const bool endOfDay = p.hour == 24 && p.minute == 0 && p.second == 0 && p.millisecond == 0;
  if ((p.hour > 23 && !endOfDay) || p.minute > 59 || p.second > 59) return std::nullopt;
  const int64_t days = daysFromCivil(p.year, int(p.month), int(p.day));
  const int64_t wallMs = ((days * kDaySeconds) + p.hour * 3600 + p.minute * 60 + p.second) * 1000 + p.millisecond;
  // Wall time minus offset is UTC: 11:00+01:00 is 10:00Z.
  if (p.offsetSeconds) return wallMs - *p.offsetSeconds * 1000;
  const date::time_zone* zone = zoneWhenAbsent ? zoneWhenAbsent : localZone();
  // The date is derived again from wallMs because 24:00:00 has moved it on: 2025-12-31T24:00 is
  // now 2026-01-01T00:00.
  const CivilDate d = civilFromDays(floorDiv(wallMs, kDaySeconds * 1000));
  if (d.year >= 1 && d.year <= 9999) {
    const int64_t msOfDay = wallMs - floorDiv(wallMs, kDaySeconds * 1000) * kDaySeconds * 1000;
    DateTimeFields f;
    f.year = int(d.year);
    f.month = d.month;
    f.day = d.day;
    f.hour = int(msOfDay / 3600000);
    f.minute = int(msOfDay / 60000 % 60);
    f.second = int(msOfDay / 1000 % 60);
    f.millisecond = int(msOfDay % 1000);
    return epochMsFromFields(f, zone);
  }
  // Beyond the zone rules' calendar the offset of the nearest year in it stands in.
  const int64_t nearest = d.year < 1 ? daysFromCivil(1, 1, 1) : daysFromCivil(9999, 12, 31);
  return wallMs - int64_t(offsetSecondsAt(nearest * kDaySeconds * 1000, zone)) * 1000;
}

std::string isoUtcSeconds(int64_t seconds) { return isoWall(seconds) + 'Z'; }

std::string isoLocalSeconds(int64_t seconds, const date::time_zone* zone) {
  // The zone rules cover years 1 to 9999; past them the nearest offset stands in.
  const int64_t ruled = std::clamp(seconds, daysFromCivil(1, 1, 2) * kDaySeconds, daysFromCivil(9999, 12, 30) * kDaySeconds);
  // Only the offset lookup uses the clamped value; the printed time keeps the real seconds.
  return isoWall(seconds + offsetSecondsAt(ruled * 1000, zone ? zone : localZone()));
}

}  // namespace vp
