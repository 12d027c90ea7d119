/*
 * Turns epoch milliseconds into calendar fields and ISO text, and back again. Going out, an
 * instant is shifted by its zone's offset and split by fieldsOfLocal; coming back, localMsOf
 * counts the fields as if they were UTC and the zone's offset is then subtracted. The parser fills
 * the same fields and ends in the same conversions. Shared state is a replaceable clock behind a
 * mutex and an atomic override of the local zone. The conversions read a null zone as UTC, but the
 * parser reads it as the local zone.
 */
#include "domain/utils/time_utils.h"

#include <date/date.h>
#include <date/tz.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <mutex>

namespace vp {

namespace {
using namespace std::chrono;

// printf's "%0<width>d" without printf: an import writes two instants a row.
void appendPadded(std::string& out, int value, int width) {
  char digits[16];
  const bool negative = value < 0;
  // Negated as unsigned, because negating the lowest int would overflow.
  const unsigned magnitude = negative ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  const char* end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
  if (negative) {
    out += '-';
    // The sign counts towards the width: -5 at width 4 gives "-005".
    --width;
  }
  for (int n = static_cast<int>(end - digits); n < width; ++n) out += '0';
  out.append(digits, static_cast<size_t>(end - digits));
}

std::mutex gClockMutex;
std::function<int64_t()> gClock;
std::atomic<const date::time_zone*> gLocalOverride{nullptr};

const date::time_zone* systemZone() {
  // Worked out on the first call and kept, so a later change of TZ has no effect.
  static const date::time_zone* zone = [] {
    if (const char* tz = std::getenv("TZ"); tz && *tz) {
      // POSIX allows a leading colon: ":Europe/Paris" is looked up as "Europe/Paris".
      std::string name = tz[0] == ':' ? tz + 1 : tz;
      if (auto z = findZone(name)) return z.zone;
    }
    try {
      return date::current_zone();
    } catch (...) {
      return utcZone();
    }
  }();
  return zone;
}

}  // namespace

int64_t nowMs() {
  {
    // Held while the source runs, so a source must not call nowMs or setClockForTesting: the mutex
    // is not recursive. The inner block frees it before the real clock is read.
    std::lock_guard lock(gClockMutex);
    if (gClock) return gClock();
  }
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Floored, so -1 ms belongs to second -1 and not to second 0.
int64_t nowSeconds() { return floorDiv(nowMs(), 1000); }

void setClockForTesting(std::function<int64_t()> msSource) {
  std::lock_guard lock(gClockMutex);
  gClock = std::move(msSource);
}

ZoneLookup findZone(std::string_view ianaName) {
  ZoneLookup out;
  if (ianaName.empty()) {
    out.error = "Unknown time zone: (empty)";
    return out;
  }
  try {
    // locate_zone reports an unknown name by throwing; callers of findZone get a null zone and a
    // text instead.
    out.zone = date::locate_zone(std::string(ianaName));
  } catch (const std::exception&) {
    out.error = "Unknown time zone: " + std::string(ianaName);
  }
  return out;
}

const date::time_zone* utcZone() {
  static const date::time_zone* zone = [] {
    try {
      return date::locate_zone("Etc/UTC");
    } catch (...) {
      return date::locate_zone("UTC");
    }
  }();
  return zone;
}

const date::time_zone* localZone() {
  if (auto* z = gLocalOverride.load()) return z;
  return systemZone();
}

void setLocalZoneForTesting(const date::time_zone* zone) { gLocalOverride = zone; }

static DateTimeFields fieldsOfLocal(date::local_time<milliseconds> lt) {
  // Floor keeps the time of day non-negative before 1970: -1 ms is 1969-12-31 23:59:59.999.
  auto dayPoint = date::floor<date::days>(lt);
  date::year_month_day ymd{dayPoint};
  date::hh_mm_ss<milliseconds> tod{lt - dayPoint};
  DateTimeFields f;
  f.year = int(ymd.year());
  f.month = int(unsigned(ymd.month()));
  f.day = int(unsigned(ymd.day()));
  f.hour = int(tod.hours().count());
  f.minute = int(tod.minutes().count());
  f.second = int(tod.seconds().count());
  f.millisecond = int(tod.subseconds().count());
  unsigned wd = date::weekday{dayPoint}.iso_encoding();
  f.weekday = int(wd);
  return f;
}

DateTimeFields fieldsAt(int64_t epochMs, const date::time_zone* zone) {
  if (!zone) zone = utcZone();
  sys_time<milliseconds> t{milliseconds{epochMs}};
  auto info = zone->get_info(date::floor<seconds>(t));
  // The offset is added to the count itself, so splitting the sum as plain days and hours gives
  // the zone's wall clock.
  date::local_time<milliseconds> lt{milliseconds{epochMs} + duration_cast<milliseconds>(info.offset)};
  return fieldsOfLocal(lt);
}

DateTimeFields utcFields(int64_t epochMs) {
  return fieldsOfLocal(date::local_time<milliseconds>{milliseconds{epochMs}});
}

// Milliseconds of the wall clock as if it were UTC. The weekday is ignored, and an hour of 24
// simply carries into the next day.
static int64_t localMsOf(const DateTimeFields& f) {
  // Out-of-range months and days roll over, as calendar arithmetic usually expects.
  int y = f.year, m = f.month;
  // Month 14 of 2023 gives floorDiv(13, 12) = 1, hence February 2024; month 0 gives -1, hence
  // December of the year before.
  y += floorDiv(m - 1, 12);
  m = int((m - 1) - 12 * floorDiv(m - 1, 12)) + 1;
  // Days are added to the first of the month, so April 31 becomes May 1 and day 0 the last day of
  // the month before.
  date::sys_days first = date::year{y} / date::month{unsigned(m)} / date::day{1};
  int64_t days = first.time_since_epoch().count() + (f.day - 1);
  return days * 86400000LL + int64_t(f.hour) * 3600000LL + int64_t(f.minute) * 60000LL +
         int64_t(f.second) * 1000LL + f.millisecond;
}

int64_t epochMsFromUtcFields(const DateTimeFields& f) { return localMsOf(f); }

int64_t epochMsFromFields(const DateTimeFields& f, const date::time_zone* zone) {
  if (!zone) zone = utcZone();
  int64_t localMs = localMsOf(f);
  date::local_seconds ls{seconds{floorDiv(localMs, 1000)}};
  auto info = zone->get_info(ls);
  switch (info.result) {
    case date::local_info::unique:
    // `first` holds the offset in force before the change. When New York's clocks go back, 01:30
    // is read with -04:00 as 05:30Z, not 06:30Z.
    case date::local_info::ambiguous:
      return localMs - duration_cast<milliseconds>(info.first.offset).count();
    // When New York's clocks go forward, 02:30 is read with -05:00 as 07:30Z, which shows there as
    // 03:30.
    case date::local_info::nonexistent:
      // Read with the offset before the gap: the clock lands after it.
      return localMs - duration_cast<milliseconds>(info.first.offset).count();
  }
  return localMs;
}

int offsetSecondsAt(int64_t epochMs, const date::time_zone* zone) {
  if (!zone) zone = utcZone();
  sys_seconds t{seconds{floorDiv(epochMs, 1000)}};
  return int(zone->get_info(t).offset.count());
}

void appendIsoDate(std::string& out, const DateTimeFields& f) {
  appendPadded(out, f.year, 4);
  out += '-';
  appendPadded(out, f.month, 2);
  out += '-';
  appendPadded(out, f.day, 2);
}

void appendIsoDateTime(std::string& out, const DateTimeFields& f) {
  appendIsoDate(out, f);
  out += 'T';
  appendPadded(out, f.hour, 2);
  out += ':';
  appendPadded(out, f.minute, 2);
  out += ':';
  appendPadded(out, f.second, 2);
}

std::string isoUtcMs(int64_t epochMs) {
  const DateTimeFields f = utcFields(epochMs);
  std::string out;
  out.reserve(24);
  appendIsoDateTime(out, f);
  out += '.';
  appendPadded(out, f.millisecond, 3);
  out += 'Z';
  return out;
}

bool isValidDate(int year, int month, int day) {
  return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Zero days makes isValidDate refuse every day of such a month, and keeps the index below in
  // range.
  if (month < 1 || month > 12) return 0;
  // 2000 is a leap year, 1900 is not.
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return kDays[month - 1];
}

std::optional<int64_t> parseIso8601Ms(std::string_view s, const date::time_zone* zoneWhenAbsent) {
  size_t i = 0;
  // Reads exactly n digits at the cursor `i`; on failure neither `i` nor `out` changes.
  auto digits = [&](int n, int& out) {
    if (i + size_t(n) > s.size()) return false;
    int v = 0;
    for (int k = 0; k < n; ++k) {
      char c = s[i + size_t(k)];
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    out = v;
    i += size_t(n);
    return true;
  };
  auto at = [&](char c) { return i < s.size() && s[i] == c; };
  auto skip = [&](char c) {
    if (!at(c)) return false;
    ++i;
    return true;
  };
  auto digitAt = [&](size_t k) { return k < s.size() && s[k] >= '0' && s[k] <= '9'; };
  while (at(' ')) ++i;
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  DateTimeFields f;
  // The separators of the compact forms are optional: 20240115T1430, 2024-01-15T14.
  if (!digits(4, f.year)) return std::nullopt;
  skip('-');
  if (!digits(2, f.month)) return std::nullopt;
  skip('-');
  if (!digits(2, f.day)) return std::nullopt;
  if (!isValidDate(f.year, f.month, f.day)) return std::nullopt;
  // Empty means the text named no zone, which differs from 0, an explicit UTC.
  std::optional<int> offsetSeconds;
  // A date alone skips this block and stands for midnight.
  if (i < s.size()) {
    if (s[i] != 'T' && s[i] != 't' && s[i] != ' ') return std::nullopt;
    ++i;
    if (!digits(2, f.hour)) return std::nullopt;
    // A colon or a digit promises minutes. In "T14-05:00" neither follows the hour, so the rest is
    // read as the zone.
    if (skip(':') || digitAt(i)) {
      if (!digits(2, f.minute)) return std::nullopt;
      if (skip(':') || digitAt(i)) {
        if (!digits(2, f.second)) return std::nullopt;
        if (at('.') || at(',')) {
          ++i;
          int ms = 0, count = 0;
          while (digitAt(i)) {
            // Digits past the third are dropped, not rounded: ".1239" is 123 ms.
            if (count < 3) ms = ms * 10 + (s[i] - '0');
            ++count;
            ++i;
          }
          if (count == 0) return std::nullopt;
          // Short fractions are scaled up: ".5" is 500 ms.
          for (int k = count; k < 3; ++k) ms *= 10;
          f.millisecond = ms;
        }
      }
    }
    // Checked here because localMsOf would roll 25:00 into the next day; a leap second's :60 is
    // refused too.
    if (f.hour > 23 || f.minute > 59 || f.second > 59) return std::nullopt;
    if (i < s.size()) {
      skip(' ');  // "14:30:00 -05:00"
      if (at('Z') || at('z')) {
        offsetSeconds = 0;
        ++i;
      } else if (at('+') || at('-')) {
        int sign = s[i] == '-' ? -1 : 1;
        ++i;
        int hh = 0, mm = 0;
        if (!digits(2, hh)) return std::nullopt;
        skip(':');
        if (i < s.size() && !digits(2, mm)) return std::nullopt;
        if (hh > 23 || mm > 59) return std::nullopt;
        offsetSeconds = sign * (hh * 3600 + mm * 60);
      }
      if (i != s.size()) return std::nullopt;
    }
  }
  // The offset is how far the wall clock runs ahead of UTC, so 10:00+02:00 is 08:00Z.
  if (offsetSeconds) return epochMsFromUtcFields(f) - int64_t(*offsetSeconds) * 1000;
  return epochMsFromFields(f, zoneWhenAbsent ? zoneWhenAbsent : localZone());
}

}  // namespace vp
