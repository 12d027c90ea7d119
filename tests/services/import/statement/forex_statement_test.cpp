/*
 * Checks the text and time helpers behind the forex statement imports, mostly as tables of input
 * and expected result. Numbers become fixed text, which then goes into the one-line summary of a
 * trade together with its local entry time. Wall times become UTC instants through a named zone
 * or, failing that, through UTC or the computer's zone. Tests that depend on the computer's zone
 * pin it first and release it at the end, because the pin is shared by the whole process.
 */
#include "services/import/statement/forex_statement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "domain/utils/time_utils.h"

namespace vp {
namespace {

TEST(ForexStatementTest, FiveDecimalText) {
  struct Case {
    double value;
    const char* text;
  };
  // Trailing zeros go, and a value that rounds to zero loses its sign, so -0.000001 gives "0".
  // 0.015625 is exact in binary and lies halfway between 0.01562 and 0.01563: both signs round
  // away from zero, where rounding half to even would give 0.01562.
  const Case cases[] = {
      {100, "100"},        {-3, "-3"},          {0, "0"},           {-0.0, "0"},
      {1.1, "1.1"},        {0.123456, "0.12346"}, {-0.5, "-0.5"},    {1.103, "1.103"},
      {1.000004, "1"},     {-0.000001, "0"},    {0.015625, "0.01563"}, {-0.015625, "-0.01563"}, {1234.5, "1234.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(fiveDecimalText(c.value), c.text) << c.value;
  // No value stays no value and does not turn into "0".
  EXPECT_EQ(fiveDecimalText(std::optional<double>()), std::nullopt);
}

TEST(ForexStatementTest, NetPnlText) {
  EXPECT_EQ(netPnlText(9.4), "9.40");
  EXPECT_EQ(netPnlText(0), "0.00");
  EXPECT_EQ(netPnlText(-8), "-8.00");
  // Here printf-style formatting would differ: it gives "nan" in lower case and writes 1e21 out as
  // 22 digits with two decimals.
  EXPECT_EQ(netPnlText(std::nan("")), "NaN");
  EXPECT_EQ(netPnlText(1e21), "1e+21");
}

TEST(ForexStatementTest, DisplayLine) {
  setLocalZoneForTesting(findZone("Europe/Berlin").zone);
  const int64_t entry = 1'705'312'800'000;  // 2024-01-15T10:00:00Z, 11:00 in Berlin
  struct Case {
    ForexDisplayParts parts;
    const char* line;
  };
  // An empty symbol drops out together with its separator, while a missing quantity shows as "-".
  // One missing price keeps the arrow, and two missing prices give a single dash. The sign of the
  // result survives rounding, so -0.004 reads "-0.00" and 0.0 reads "+0.00".
  const Case cases[] = {
      {{entry, "EURUSD", "Long", "4", "1.103", "1.10575", 101.5},
       "01/15 11:00 \u00B7 EURUSD \u00B7 Long \u00B7 4 \u00B7 1.103\u21921.10575 \u00B7 +101.50"},
      {{entry, "GBPUSD", "Short", std::nullopt, "1.27", std::nullopt, -0.004},
       "01/15 11:00 \u00B7 GBPUSD \u00B7 Short \u00B7 - \u00B7 1.27\u2192 \u00B7 -0.00"},
      {{entry, "", "Long", "1", std::nullopt, std::nullopt, 0.0},
       "01/15 11:00 \u00B7 Long \u00B7 1 \u00B7 \u2014 \u00B7 +0.00"},
      {{entry, "X", "Long", "1", std::nullopt, "2", std::nullopt},
       "01/15 11:00 \u00B7 X \u00B7 Long \u00B7 1 \u00B7 \u21922 \u00B7 \u2014"},
  };
  for (const Case& c : cases) EXPECT_EQ(forexDisplayLine(c.parts), c.line);
  // Ends the pin, or later tests in this process would still run on Berlin time.
  setLocalZoneForTesting(nullptr);
}

TEST(ForexStatementTest, WallTimesByZoneSetting) {
  const DateTimeFields wall{2024, 1, 15, 10, 30, 0};
  struct Case {
    const char* zone;
    WallTimeFallback fallback;
    const char* local;  // the pinned computer zone
    const char* iso;
  };
  // The fallback counts only when the zone name is not found. Athens is two hours ahead of UTC in
  // January, so 10:30 gives 08:30Z under either fallback. With the local fallback the pinned zone
  // decides: Tokyo, nine hours ahead, gives 01:30Z, and New York, five behind, gives 15:30Z.
  const Case cases[] = {
      {"Europe/Athens", WallTimeFallback::utc, "America/New_York", "2024-01-15T08:30:00.000Z"},
      {"Europe/Athens", WallTimeFallback::local, "America/New_York", "2024-01-15T08:30:00.000Z"},
      {"auto", WallTimeFallback::utc, "America/New_York", "2024-01-15T10:30:00.000Z"},
      {"auto", WallTimeFallback::utc, "Asia/Tokyo", "2024-01-15T10:30:00.000Z"},
      {"", WallTimeFallback::utc, "Asia/Tokyo", "2024-01-15T10:30:00.000Z"},
      {"Not/AZone", WallTimeFallback::utc, "Asia/Tokyo", "2024-01-15T10:30:00.000Z"},
      {"europe/athens", WallTimeFallback::utc, "Asia/Tokyo", "2024-01-15T10:30:00.000Z"},  // exact names only
      {"", WallTimeFallback::local, "Asia/Tokyo", "2024-01-15T01:30:00.000Z"},
      {"auto", WallTimeFallback::local, "America/New_York", "2024-01-15T15:30:00.000Z"},
      {"Nowhere", WallTimeFallback::local, "America/New_York", "2024-01-15T15:30:00.000Z"},
  };
  for (const Case& c : cases) {
    // The pin has to come before statementZone, since the local fallback depends on it.
    setLocalZoneForTesting(findZone(c.local).zone);
    const int64_t ms = statementInstant(wall, statementZone(c.zone, c.fallback), c.fallback);
    EXPECT_EQ(isoUtcMs(ms), c.iso) << c.zone << " under " << c.local;
  }
  // Fields roll over; a wall time in the spring gap moves forward.
  setLocalZoneForTesting(utcZone());
  EXPECT_EQ(isoUtcMs(statementInstant({2024, 1, 31, 24, 0, 0}, utcZone(), WallTimeFallback::utc)),
            "2024-02-01T00:00:00.000Z");
  // Berlin's clocks went from 02:00 to 03:00 that night, so 02:30 never occurred. Read with the
  // offset from before the change, one hour, it becomes 01:30Z, which the clocks there showed as
  // 03:30.
  EXPECT_EQ(isoUtcMs(statementInstant({2024, 3, 31, 2, 30, 0}, findZone("Europe/Berlin").zone,
                                      WallTimeFallback::utc)),
            "2024-03-31T01:30:00.000Z");
  setLocalZoneForTesting(nullptr);
}

TEST(ForexStatementTest, DottedDateTimes) {
  struct Case {
    const char* text;
    std::optional<DateTimeFields> fields;
  };
  // Month and day need two digits, and so do seconds when they are given; without them they are 0.
  // Spaces and tabs may separate date and time in any mix, but at least one is needed, and nothing
  // may follow the time.
  const Case cases[] = {
      {"2024.01.15 10:30:05", DateTimeFields{2024, 1, 15, 10, 30, 5}},
      {"2024.01.15 10:30", DateTimeFields{2024, 1, 15, 10, 30, 0}},
      {"2024.01.15 \t 10:30", DateTimeFields{2024, 1, 15, 10, 30, 0}},
      {"2024-01-15 10:30", std::nullopt},
      {"2024.1.15 10:30", std::nullopt},
      {"2024.01.1510:30", std::nullopt},
      {"2024.01.15 10:30:5", std::nullopt},
      {"2024.01.15 10:30:05 ", std::nullopt},
      {"2024.01.15", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseDottedDateTime(c.text), c.fields) << c.text;
}

TEST(ForexStatementTest, ValidateTexts) {
  EXPECT_EQ(utf16Length("abc"), 3u);
  EXPECT_EQ(utf16Length("\u00E9\u20AC"), 2u);   // two and three bytes, one unit each
  // Four bytes of UTF-8 for one character above U+FFFF, which UTF-16 stores as two units.
  EXPECT_EQ(utf16Length("\xF0\x9F\x98\x80"), 2u);  // a surrogate pair
  EXPECT_TRUE(containsCaseless("<TITLE>Closed Transactions:", "closed transactions:"));
  // Case is ignored, spacing is not: the second blank prevents the match.
  EXPECT_FALSE(containsCaseless("closed  transactions:", "closed transactions:"));
}

}  // namespace
}  // namespace vp
