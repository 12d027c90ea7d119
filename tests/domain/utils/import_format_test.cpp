#include "domain/utils/import_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vp {
namespace {

TEST(ImportFormat, StringifyNum) {
  const std::pair<double, const char*> cases[] = {
      {100.0, "100"}, {0.25, "0.25"}, {3.0, "3"},   {-2.0, "-2"},    {-0.0, "0"},
      {1.25, "1.25"}, {0.1, "0.1"},   {1e-7, "1e-7"}, {1e21, "1e+21"}, {1e300, "1e+300"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"}, {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  for (const auto& [x, text] : cases) EXPECT_EQ(stringifyNum(x), text) << text;
  EXPECT_EQ(stringifyNum(std::nullopt), std::nullopt);
}

TEST(ImportFormat, FormatHoldingTime) {
  const int64_t entry = 1700000000000;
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
  EXPECT_EQ(formatHoldingTime(entry, entry - 1), std::nullopt);
  EXPECT_EQ(formatHoldingTime(entry, std::nullopt), std::nullopt);
  EXPECT_EQ(formatHoldingTime(INT64_MIN, INT64_MAX), std::nullopt);  // no overflow
}

}  // namespace
}  // namespace vp
