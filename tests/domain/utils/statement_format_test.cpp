/*
 * Tables of inputs and exact expected texts pin down how numbers and holding times are written,
 * including when there is no text at all.
 */
#include "domain/utils/statement_format.h"

#include <gtest/gtest.h>

namespace vp {
namespace {

TEST(StatementFormat, NumberTextWritesWholeValuesWithTwoDecimals) {
  // Only whole values are padded: 4512.0 gives "4512.00", but 4512.5 stays "4512.5".
  const std::pair<double, const char*> cases[] = {
      {2.0, "2.00"},         {4512.0, "4512.00"}, {4512.25, "4512.25"}, {4512.5, "4512.5"}, {0.1, "0.1"},
      {1e-7, "1e-7"},        {-3.0, "-3.00"},     {0.0, "0.00"},        {-23.74, "-23.74"}, {1234.5, "1234.5"},
      {89.68, "89.68"},
  };
  for (const auto& [x, text] : cases) EXPECT_EQ(stringifyNumTwoDecimals(x), text) << text;
  EXPECT_EQ(stringifyNumTwoDecimals(std::nullopt), std::nullopt);
}

TEST(StatementFormat, HoldingTimeToTheMinuteAndToTheSecond) {
  const int64_t entry = 1'704'447'000'000;
  struct Case {
    int64_t spanMs;
    std::optional<std::string> minutes, seconds;
  };
  // Seconds appear only below one hour: 330'000 ms is "5m 30s", while 3'930'000 ms, really 1h 5m
  // 30s, is "1h 5m" in both forms. Zero minutes are dropped after an hour or day, yet "5m 0s"
  // keeps its zero seconds. A negative span has no text.
  const Case cases[] = {
      {-1'000, std::nullopt, std::nullopt},
      {0, "0m", "0s"},
      {999, "0m", "0s"},
      {30'000, "0m", "30s"},
      {45'000, "0m", "45s"},
      {59'000, "0m", "59s"},
      {90'000, "1m", "1m 30s"},
      {300'000, "5m", "5m 0s"},
      {330'000, "5m", "5m 30s"},
      {930'000, "15m", "15m 30s"},
      {3'600'000, "1h", "1h"},
      {7'200'000, "2h", "2h"},
      {3'930'000, "1h 5m", "1h 5m"},
      {5'400'000, "1h 30m", "1h 30m"},
      {86'400'000, "1d", "1d"},
      {86'700'000, "1d 5m", "1d 5m"},
      {86'703'000, "1d 5m", "1d 5m"},
      {90'180'000, "1d 1h 3m", "1d 1h 3m"},
      {94'980'000, "1d 2h 23m", "1d 2h 23m"},
      {172'800'000, "2d", "2d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spanMs);
    EXPECT_EQ(formatMinuteHoldingTime(entry, entry + c.spanMs), c.minutes);
    EXPECT_EQ(formatSecondHoldingTime(entry, entry + c.spanMs), c.seconds);
  }
}

}  // namespace
}  // namespace vp
