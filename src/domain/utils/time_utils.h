#pragma once
// Time helpers. The database stores Unix seconds, the backend gets ISO-8601 in UTC,
// preferences store epoch milliseconds. Zones come from the system tzdata.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace date {
class time_zone;
}

namespace vp {

// Division rounding toward negative infinity, so instants before 1970 fall in the right unit.
inline int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The clock every "now" goes through; tests pin it.
int64_t nowMs();
int64_t nowSeconds();
void setClockForTesting(std::function<int64_t()> msSource);  // empty function: real clock

struct DateTimeFields {
  int year = 1970, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  int weekday = 4;  // 1 = Monday ... 7 = Sunday (filled by conversions from an instant)
  bool operator==(const DateTimeFields&) const = default;
};

struct ZoneLookup {
  const date::time_zone* zone = nullptr;  // null when unknown
  std::string error;                       // "Unknown time zone: X" when unknown
  explicit operator bool() const { return zone != nullptr; }
};

ZoneLookup findZone(std::string_view ianaName);
const date::time_zone* utcZone();
// The machine's zone: $TZ when set and known, else the system's, else UTC.
const date::time_zone* localZone();
void setLocalZoneForTesting(const date::time_zone* zone);  // null: back to the machine's

DateTimeFields fieldsAt(int64_t epochMs, const date::time_zone* zone);
DateTimeFields utcFields(int64_t epochMs);
// Wall clock in a zone to an instant. In a gap the clock moves forward by the gap;
// in an overlap the earlier instant is taken. Fields are not range-checked.
int64_t epochMsFromFields(const DateTimeFields& f, const date::time_zone* zone);
int64_t epochMsFromUtcFields(const DateTimeFields& f);
// Offset of the zone from UTC at that instant, in seconds.
int offsetSecondsAt(int64_t epochMs, const date::time_zone* zone);

// "2024-01-15T10:00:00.000Z"
std::string isoUtcMs(int64_t epochMs);
// printf's "%04d-%02d-%02d" of the fields, and with "T%02d:%02d:%02d" after it, appended
// to `out`.
void appendIsoDate(std::string& out, const DateTimeFields& f);
void appendIsoDateTime(std::string& out, const DateTimeFields& f);
// ISO-8601 date, date-time with "T" or " ", fraction, "Z" or ±hh[:mm]. Without a zone
// the wall clock is read in `zoneWhenAbsent` (the machine's zone when null). The compact
// forms are read too: dashes and colons left out (20240115T143000), an hour without
// minutes (2024-01-15T14), a blank before the zone (14:30:00 -05:00).
std::optional<int64_t> parseIso8601Ms(std::string_view text,
                                      const date::time_zone* zoneWhenAbsent = nullptr);

bool isValidDate(int year, int month, int day);
int daysInMonth(int year, int month);

}  // namespace vp
