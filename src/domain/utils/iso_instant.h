#pragma once
// ISO-8601 instants as the backend exchanges them. The reader takes every form a server or
// another client may send (see readIsoInstantMs); the writers give the one form we send.
// Calendar arithmetic is done on 64-bit day numbers, so six-digit years read and write.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace date {
class time_zone;
}

namespace vp {

// [+-]YYYY[YY][-]MM[-]DD, then optionally "T" or a blank and HH[[:]MM[[:]SS[(.|,)fraction]]],
// then optionally a zone, which may follow a blank: Z, z or (+|-)HH[[:]MM]. With a zone the
// text is that exact instant; without one it is wall time in `zoneWhenAbsent` (the machine's
// zone when null). Out-of-range fields (2025-13-01, 2025-02-30, 10:60) are refused; 24:00:00
// is the next day's midnight. The fraction is cut to milliseconds. No blanks around the text.
std::optional<int64_t> readIsoInstantMs(std::string_view text, const date::time_zone* zoneWhenAbsent = nullptr);

// "2025-01-15T10:00:00.000Z" of Unix seconds; years outside 0..9999 as a sign and six digits.
std::string isoUtcSeconds(int64_t seconds);
// The same wall time in `zone` (the machine's when null), without a zone: "2025-01-15T11:00:00.000".
std::string isoLocalSeconds(int64_t seconds, const date::time_zone* zone = nullptr);

// Proleptic Gregorian day numbers, day 0 = 1970-01-01.
int64_t daysFromCivil(int64_t year, int month, int day);
struct CivilDate {
  int64_t year = 1970;
  int month = 1, day = 1;
};
CivilDate civilFromDays(int64_t days);

}  // namespace vp
