/*
 * Pins the conversion between durations and short text, and the "low,high" range filters built on
 * that text. Tables feed numbers to the formatter and texts to the parser, and a round trip sends
 * the formatter's output back through the parser, so a unit changed in one must change in the
 * other. Filters are encoded, decoded and matched against cell values, with both ends inclusive.
 */
#include "domain/compute/duration_format.h"

#include <gtest/gtest.h>

namespace vp {
namespace {

using std::chrono::microseconds;
using std::chrono::seconds;

TEST(DurationFormat, FormatDurationCompact) {
  // Weeks have 7 days, months 30 and years 365. Small units fall away beside large ones: 400 days
  // is 365 + 30 + 5, and the 5 days are not shown next to a year.
  const std::pair<int64_t, const char*> cases[] = {
      {42, "42s"},
      {60, "1m"},
      {90, "1m 30s"},
      {3600 + 59, "1h"},  // seconds dropped
      {3661, "1h 1m"},
      {90061, "1d 1h 1m"},
      {86400 + 300, "1d 5m"},
      {8 * 86400, "1w 1d"},
      {40 * 86400, "1mo 1w 3d"},
      {400 * 86400, "1y 1mo"},
      {366 * 86400 + 7200, "1y"},
      {0, "0s"},
      {-5, "0s"},
      {INT64_MAX, "292471208677y 6mo 2w"},
  };
  for (const auto& [s, text] : cases) EXPECT_EQ(formatDurationCompact(seconds(s)), text) << s;
  // Fractions are cut, not rounded: 61999999 microseconds is 61 whole seconds.
  EXPECT_EQ(formatDurationCompact(microseconds(500000)), "0s");
  EXPECT_EQ(formatDurationCompact(microseconds(-3000000)), "0s");
  EXPECT_EQ(formatDurationCompact(microseconds(61999999)), "1m 1s");
}

TEST(DurationFormat, ParseDurationFlexible) {
  // Two colon parts are hours and minutes, so 1:30 is 3600 + 1800 = 5400. A bare number has no
  // unit and is refused.
  const std::pair<const char*, std::optional<int64_t>> cases[] = {
      {"1:30", 5400},
      {"1:30:15", 5415},
      {"1:75", 8100},  // minutes are not range-checked
      {"2mo", 60 * 86400},
      {"2m", 120},
      {"1y 2w", 379 * 86400},
      {"2h and 5m", 7500},
      {"  1D 1H ", 90000},
      {"5 min", 300},
      {"90s", 90},
      {"1:3", std::nullopt},
      {"no digits", std::nullopt},
      {"42", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"99999999999999999999h", std::nullopt},  // digit run beyond 64 bits
      {"9223372036854775807h", std::nullopt},   // product beyond 64 bits
      {"99999999999999999999:00", std::nullopt},
      {"9223372036854775807s 1s", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parseDurationFlexible(text), expected) << "'" << text << "'";
}

TEST(DurationFormat, CompactTextRoundTripsWhenNothingIsDropped) {
  // 34128000 is 395 days, exactly 365 + 30, so "1y 1mo" loses nothing; a value with a dropped unit
  // would fail here.
  for (int64_t s : {42LL, 90LL, 3660LL, 90060LL, 694800LL, 3456000LL, 34128000LL}) {
    auto text = formatDurationCompact(seconds(s));
    EXPECT_EQ(parseDurationFlexible(text), s) << text;
  }
}

TEST(DurationFormat, FilterTexts) {
  EXPECT_EQ(encodeDurationFilter(" 1h ", "2h "), "1h,2h");
  // The comma stays when one end is empty, because its place tells a lower bound from an upper
  // one.
  EXPECT_EQ(encodeDurationFilter("30m", ""), "30m,");
  EXPECT_EQ(decodeDurationFilter("1h,2h"), std::make_pair(std::string("1h"), std::string("2h")));
  EXPECT_EQ(decodeDurationFilter(",1d"), std::make_pair(std::string(), std::string("1d")));
  EXPECT_EQ(decodeDurationFilter("30m"), std::make_pair(std::string("30m"), std::string()));
}

TEST(DurationFormat, FilterMatches) {
  struct Case {
    Json value;
    const char* filter;
    bool matches;
  };
  // An unreadable bound leaves its side open, so "junk,1h" checks just the upper end. An
  // unreadable value fails against "30m," but passes an empty filter.
  const Case cases[] = {
      {"1h", "1h,2h", true},    {"2h", "1h,2h", true},      {"2h 1m", "1h,2h", false},
      {"59m", "1h,2h", false},  {"45m", "30m,", true},      {"3d", "30m,", true},
      {"1d 1h", ",1d", false},  {"1d", ",1d", true},        {"", "1h,2h", false},
      {nullptr, ",1d", false},  {"soon", "30m,", false},    {"soon", "", true},
      {"soon", "1h", true},     {"soon", " , ", true},      {"5m", "junk,1h", true},
      {"5h", "1h,junk", true},  {"1:30", "1h,2h", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(durationFilterMatches(c.value, c.filter), c.matches) << c.value.dump() << " in '" << c.filter << "'";
}

}  // namespace
}  // namespace vp
