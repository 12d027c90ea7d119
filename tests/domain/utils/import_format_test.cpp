/*
 * Checks the texts an import makes from numbers, amounts and holding times. stringifyNum keeps a
 * value's shortest text, stringifyAmount first removes arithmetic noise, and an absent value stays
 * absent in both.
 */
#include "domain/utils/import_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vp {
namespace {

TEST(ImportFormat, StringifyNum) {
  // Negative zero loses its sign, and very small or very large values use exponent text.
  const std::pair<double, const char*> cases[] = {
      {100.0, "100"}, {0.25, "0.25"}, {3.0, "3"},   {-2.0, "-2"},    {-0.0, "0"},
      {1.25, "1.25"}, {0.1, "0.1"},   {1e-7, "1e-7"}, {1e21, "1e+21"}, {1e300, "1e+300"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"}, {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  for (const auto& [x, text] : cases) EXPECT_EQ(stringifyNum(x), text) << text;
  EXPECT_EQ(stringifyNum(std::nullopt), std::nullopt);
}

// Amounts computed from statement values lose their arithmetic's noise, nothing more.
TEST(ImportFormat, StatementAmounts) {
  // Noise is removed by rounding to ten decimals: 1.23456789012 becomes 1.2345678901, while 1e-7
  // fits and survives.
  const std::pair<double, const char*> cases[] = {
      {450.0 - 0.35 - 3.29, "446.36"},        // 446.35999999999996
      {(700 - 695.55) * 30, "133.5"},         // 133.50000000000136
      {0.1 + 0.2, "0.3"},
      {-0.72 - 1e-15, "-0.72"},
      {-1e-12, "0"},                          // no "-0"
      {1.23456789012, "1.2345678901"},
      {1e-7, "1e-7"},
      {123456789.123456, "123456789.123456"},
      {3e15 + 0.5, "3000000000000000.5"},     // from 1e15 up as it stands
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
  };
  for (const auto& [x, text] : cases) EXPECT_EQ(stringifyAmount(x), text) << text;
  EXPECT_EQ(stringifyAmount(std::nullopt), std::nullopt);
  EXPECT_EQ(roundStatementAmount(57.709999999999994), 57.71);
}

TEST(ImportFormat, FormatHoldingTime) {
  const int64_t entry = 1700000000000;
  // Small remainders are dropped: 3,661 seconds is 1h 1m 1s but shows "1h 1m", and 400 days is a
  // year and a month with the left-over days unshown.
  const std::pair<int64_t, const char*> cases[] = {
      {900, "0s"},
      {60'000, "1m"},
      {3'661'000, "1h 1m"},
      {90'061'000, "1d 1h 1m"},
      {(8 * 86400 + 3 * 3600) * 1000LL, "1w 1d 3h"},
      {400 * 86400 * 1000LL, "1y 1mo"},
      {(2 * 31536000 + 3 * 604800) * 1000LL, "2y 3w"},
      {0, "0s"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(formatHoldingTime(entry, entry + ms), text) << text;
  // An exit before the entry gives no text, whereas equal times give "0s".
  EXPECT_EQ(formatHoldingTime(entry, entry - 1), std::nullopt);
  EXPECT_EQ(formatHoldingTime(entry, std::nullopt), std::nullopt);
  EXPECT_EQ(formatHoldingTime(INT64_MIN, INT64_MAX), std::nullopt);  // no overflow
}

}  // namespace
}  // namespace vp
