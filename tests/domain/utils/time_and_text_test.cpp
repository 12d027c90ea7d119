/*
 * Checks the conversions between epoch milliseconds, ISO 8601 text and local clock fields, then
 * the case, trim and length helpers for UTF-8. Many time cases share the instant 1705312800000,
 * 2024-01-15 10:00 UTC, so different spellings and zones can be compared by one number. A failed
 * parse or zone lookup is tested as a false result, not an exception. The clock test replaces the
 * time source and has to put it back before it ends.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"

namespace vp {
namespace {

TEST(TimeUtils, IsoRoundTripInUtc) {
  EXPECT_EQ(isoUtcMs(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(isoUtcMs(1705312800123), "2024-01-15T10:00:00.123Z");
  // Instants before 1970 round down, so the millisecond is 999 of the previous second and never
  // negative.
  EXPECT_EQ(isoUtcMs(-1), "1969-12-31T23:59:59.999Z");
  EXPECT_EQ(parseIso8601Ms("2024-01-15T10:00:00.123Z"), 1705312800123);
  EXPECT_EQ(parseIso8601Ms("2024-01-15T11:00:00+01:00"), 1705312800000);
  // A fraction is read as a decimal part: .5 is 500 ms, not 5 ms.
  EXPECT_EQ(parseIso8601Ms("2024-01-15 10:00:00.5Z"), 1705312800500);
}

// The instants are printf's "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ" of the UTC fields for
// every year an instant can give: before year 1000, after 9999, and BC.
TEST(TimeUtils, IsoUtcMsIsWhatPrintfWritesForAnyYear) {
  // Neighbouring pairs sit on the edges where the year's width or sign changes: -62135596800000
  // opens year 1 and one millisecond less is still year 0; 253402300800000 opens year 10000.
  std::vector<int64_t> instants = {0, 1705312800123, -1, -62135596800000, -62135596800001, -62198755200000,
                                   -65000000000000, 253402300799999, 253402300800000, 8640000000000000,
                                   -8640000000000000};
  // The fixed seed gives the same instants on every run, so a failure can be repeated.
  std::mt19937_64 random(5);
  // The remainder is taken unsigned and then shifted, which spreads the instants about 6,300 years
  // either side of 1970.
  for (int i = 0; i < 20000; ++i) instants.push_back(static_cast<int64_t>(random() % 400000000000000) - 200000000000000);
  for (const int64_t ms : instants) {
    const DateTimeFields f = utcFields(ms);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", f.year, f.month, f.day, f.hour,
                  f.minute, f.second, f.millisecond);
    ASSERT_EQ(isoUtcMs(ms), expected) << ms;
  }
}

TEST(TimeUtils, IsoWithoutZoneReadsTheGivenZone) {
  auto berlin = findZone("Europe/Berlin");
  ASSERT_TRUE(berlin) << berlin.error;
  EXPECT_EQ(parseIso8601Ms("2024-01-15T11:00:00", berlin.zone), 1705312800000);
  EXPECT_EQ(parseIso8601Ms("2024-07-15T12:00:00", berlin.zone), 1721037600000);  // summer: +2
  // A date without a time is read as midnight in the given zone.
  EXPECT_EQ(parseIso8601Ms("2024-01-15", utcZone()), 1705276800000);
}

TEST(TimeUtils, IsoCompactForms) {
  const struct {
    const char* text;
    int64_t ms;
  } cases[] = {
      {"20240115T100000Z", 1705312800000},       {"2024-01-15T1000Z", 1705312800000},
      {"2024-01-15T10Z", 1705312800000},         {"2024-01-15T10:00:00 Z", 1705312800000},
      {"2024-01-15T05:00:00 -05:00", 1705312800000}, {"2024-01-15T05:00:00-0500", 1705312800000},
      {"20240115 050000.5 -05", 1705312800500},  {"2024-01-15T10", 1705312800000},
  };
  // The zone argument decides only the last case, which has no Z or offset of its own.
  for (const auto& c : cases) EXPECT_EQ(parseIso8601Ms(c.text, utcZone()), c.ms) << c.text;
}

// Near misses of accepted forms: one space before the zone is allowed but two are not, and an
// offset hour needs two digits. February 30 is refused, not carried into March.
TEST(TimeUtils, RefusesMalformedIso) {
  for (const char* bad : {"", "2024-02-30", "2024-13-01T00:00:00Z", "2024-01-15T25:00:00Z",
                          "2024-01-15T10:00:00Zjunk", "15/01/2024", "2024-01-15T10:00:00+25:00",
                          "2024-01-15T1", "2024-01-15T10:0", "2024-01-15T10:00:00  Z", "202401151",
                          "2024-01-15T10:00:00 +5"})
    EXPECT_FALSE(parseIso8601Ms(bad, utcZone())) << bad;
}

TEST(TimeUtils, ZonesFieldsGapsAndOverlaps) {
  auto ny = findZone("America/New_York");
  ASSERT_TRUE(ny);
  auto f = fieldsAt(1705312800000, ny.zone);  // 10:00Z in January = 05:00 EST, a Monday
  EXPECT_EQ(f.hour, 5);
  EXPECT_EQ(f.weekday, 1);
  EXPECT_EQ(offsetSecondsAt(1705312800000, ny.zone), -5 * 3600);
  // 2024-03-10 02:30 does not exist in New York: the clock moves forward to 03:30 EDT.
  DateTimeFields gap{2024, 3, 10, 2, 30, 0, 0};
  EXPECT_EQ(fieldsAt(epochMsFromFields(gap, ny.zone), ny.zone).hour, 3);
  // 2024-11-03 01:30 happens twice: the earlier (EDT) one is taken.
  DateTimeFields fold{2024, 11, 3, 1, 30, 0, 0};
  // 01:30 EDT is UTC-4, hence 05:30Z; the second 01:30, in EST, would be 06:30Z.
  EXPECT_EQ(epochMsFromFields(fold, ny.zone), parseIso8601Ms("2024-11-03T05:30:00Z"));
  auto kathmandu = findZone("Asia/Kathmandu");
  ASSERT_TRUE(kathmandu);
  EXPECT_EQ(offsetSecondsAt(0, kathmandu.zone) % 60, 0);
  EXPECT_EQ(offsetSecondsAt(1705312800000, kathmandu.zone), 5 * 3600 + 45 * 60);
}

TEST(TimeUtils, UnknownZoneIsAnErrorValue) {
  auto z = findZone("Mars/Olympus_Mons");
  EXPECT_FALSE(z);
  EXPECT_EQ(z.error, "Unknown time zone: Mars/Olympus_Mons");
  EXPECT_FALSE(findZone(""));
}

TEST(TimeUtils, ClockCanBePinned) {
  setClockForTesting([] { return int64_t{1700000000999}; });
  EXPECT_EQ(nowMs(), 1700000000999);
  // Seconds are cut, not rounded: 1700000000.999 s gives 1700000000.
  EXPECT_EQ(nowSeconds(), 1700000000);
  // An empty function brings back the running clock; without this, later tests in the same process
  // would still see the pinned time.
  setClockForTesting({});
  EXPECT_GT(nowMs(), 1700000000999);
}

TEST(UnicodeText, CaseAndTrim) {
  EXPECT_EQ(toLowerUtf8("ПРИБЫЛЬ Long ÄÖ"), "прибыль long äö");
  EXPECT_EQ(toUpperUtf8("убыток"), "УБЫТОК");
  EXPECT_EQ(trimUtf8("\xC2\xA0\t Лонг \n\xE2\x80\x83"), "Лонг");  // NBSP and em space too
  EXPECT_EQ(trimUtf8("   "), "");
  EXPECT_TRUE(isBlankUtf8(" \t"));
  EXPECT_EQ(toLowerUtf8("A\xffZ"), "a\xffz");  // invalid bytes kept
  // Length counts characters, not bytes: these four Cyrillic letters take eight bytes.
  EXPECT_EQ(utf8Length("Лонг"), 4u);
}

}  // namespace
}  // namespace vp
