/*
 * Checks reading ISO 8601 text into epoch milliseconds and writing epoch seconds back as UTC or
 * local wall time. The fixture sets the local zone to Berlin around each test, because text
 * without an offset is read in that zone. Reader and writers are then checked against each other
 * by a round trip.
 */
#include "domain/utils/iso_instant.h"

#include <gtest/gtest.h>

#include <optional>

#include "domain/utils/time_utils.h"

namespace vp {
namespace {

// The local zone is shared state outside the fixture, so TearDown clears the override; otherwise
// later tests would inherit Berlin.
class IsoInstant : public ::testing::Test {
 protected:
  void SetUp() override { setLocalZoneForTesting(findZone("Europe/Berlin").zone); }
  void TearDown() override { setLocalZoneForTesting(nullptr); }
};

// Expected instants were read by Python's datetime.fromisoformat (wall times in
// Europe/Berlin) wherever it takes the text; the rest are worked out by hand.
TEST_F(IsoInstant, ReadsEveryFormTheBackendMaySend) {
  struct Case {
    const char* text;
    std::optional<int64_t> ms;
  };
  // Text without an offset is Berlin wall time: 10:00 in January is 09:00 UTC, 3,600,000 ms before
  // the row ending in Z. A bare date means local midnight. Digits past the millisecond are cut, so
  // .123456 adds 123. In the spring gap, 02:30 is read with the winter offset and gives 01:30 UTC,
  // which Berlin shows as 03:30.
  const Case cases[] = {
      {"2025-01-15T10:00:00+00:00", 1736935200000},
      {"2025-01-15T10:00:00Z", 1736935200000},
      {"2025-01-15T10:00:00z", 1736935200000},
      {"2025-01-15 10:00:00Z", 1736935200000},
      {"2025-01-15T10:00:00,5Z", 1736935200500},
      {"20250115T100000Z", 1736935200000},
      {"2025-01-15T1000", 1736931600000},
      {"2025-01-15T15:00:00+05", 1736935200000},
      {"2025-01-15T15:30:00 +05:30", 1736935200000},
      {"2025-01-15T10:00:00-0330", 1736947800000},
      {"2025-01-15", 1736895600000},
      {"20250115", 1736895600000},
      {"2025-01-15T10:00", 1736931600000},
      {"2025-01-15T10", 1736931600000},
      {"2025-06-30T18:15:00.123456", 1751300100123},
      {"2024-02-29T00:00:00Z", 1709164800000},
      // A wall time in the spring gap moves forward; in the autumn overlap it is the earlier.
      {"2025-03-30T02:30:00", 1743298200000},
      {"2025-10-26T02:30:00", 1761438600000},
      // Beyond Python's range: signed and six-digit years, and the end of a day.
      {"+002025-01-15T10:00:00Z", 1736935200000},
      {"+275760-09-13T00:00:00Z", 8640000000000000},
      {"-000001-01-01T00:00:00Z", -62198755200000},
      {"12025-01-01T00:00:00Z", 317305209600000},
      {"2025-01-15T24:00:00Z", 1736985600000},
      // Refused.
      {"", std::nullopt},
      {"2025-13-01", std::nullopt},
      {"2025-02-30", std::nullopt},
      {"2025-02-29T00:00:00Z", std::nullopt},
      {"2025-01-15T24:00:01Z", std::nullopt},
      {"2025-01-15T25:00:00Z", std::nullopt},
      {"2025-01-15T10:60:00Z", std::nullopt},
      {"2025-01-15T10:00:00.Z", std::nullopt},
      {"2025-01-15T10:00:00+", std::nullopt},
      {"2025-01-15T10:00:00+24:00", std::nullopt},
      {"2025-01-15T", std::nullopt},
      {"2025-01-15X", std::nullopt},
      {"2025-01-15Z", std::nullopt},
      {"T10:00", std::nullopt},
      {"10:00:00", std::nullopt},
      {"2025-1-15", std::nullopt},
      {"123-01-01", std::nullopt},
      {"1234567-01-01", std::nullopt},
      {" 2025-01-15", std::nullopt},
      {"2025-01-15T10:00:00Z ", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readIsoInstantMs(c.text), c.ms) << '"' << c.text << '"';
  }
}

TEST_F(IsoInstant, WritesUtcAndLocalWallTime) {
  struct Case {
    int64_t seconds;
    const char *utc, *local;
  };
  // Second -1 has to round down to the previous day in UTC, while its Berlin text is already in
  // 1970. Years past 9999 get a sign and six digits.
  const Case cases[] = {
      {1736935200, "2025-01-15T10:00:00.000Z", "2025-01-15T11:00:00.000"},
      {1751300100, "2025-06-30T16:15:00.000Z", "2025-06-30T18:15:00.000"},
      {0, "1970-01-01T00:00:00.000Z", "1970-01-01T01:00:00.000"},
      {-1, "1969-12-31T23:59:59.000Z", "1970-01-01T00:59:59.000"},
      {8640000000000, "+275760-09-13T00:00:00.000Z", "+275760-09-13T01:00:00.000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isoUtcSeconds(c.seconds), c.utc) << c.seconds;
    EXPECT_EQ(isoLocalSeconds(c.seconds), c.local) << c.seconds;
    EXPECT_EQ(readIsoInstantMs(c.utc), c.seconds * 1000) << c.utc;
    // Local text carries no offset, so it reads back correctly only under the same zone. The rows
    // stay clear of the autumn overlap, where the later of two instants would read back as the
    // earlier.
    EXPECT_EQ(readIsoInstantMs(c.local), c.seconds * 1000) << c.local;
  }
}

}  // namespace
}  // namespace vp
