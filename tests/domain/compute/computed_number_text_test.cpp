/*
 * Checks the text that computedNumberText writes for a double, first against fixed examples and
 * then against doubleText, whose output it must match exactly. The second test feeds both
 * functions a long run of generated values.
 */
#include "domain/compute/computed_number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "domain/utils/number_text.h"

namespace vp {
namespace {

TEST(ComputedNumberTextTest, WritesTheStoredTextOfEveryKindOfNumber) {
  struct Case {
    double value;
    const char* text;
  };
  // Whole numbers get ".0" up to 1e21, where the exponent form begins; small values switch to it
  // below 0.000001. The digits are the shortest that read back as the same double.
  // 9007199254740993 has no double of its own and is already ...992 before it is written.
  const Case cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {3, "3.0"},
      {-20, "-20.0"},
      {1.5, "1.5"},
      {-22.125, "-22.125"},
      {0.5, "0.5"},
      {2.675, "2.675"},  // not a tie once stored: its shortest digits stay
      {-1.005, "-1.005"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3, "0.3333333333333333"},
      {-2.0 / 3, "-0.6666666666666666"},
      {123456.789, "123456.789"},
      {9007199254740993.0, "9007199254740992.0"},
      {1e20, "100000000000000000000.0"},
      {123456789012345680000.0, "123456789012345680000.0"},
      {1e21, "1e+21"},
      {-1.5e22, "-1.5e+22"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {0.000001, "0.000001"},
      {-0.0000015, "-0.0000015"},
      {1e-7, "1e-7"},
      {-1.25e-7, "-1.25e-7"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(computedNumberText(c.value), c.text) << c.text;
    EXPECT_EQ(computedNumberText(c.value), doubleText(c.value)) << c.text;
  }
}

TEST(ComputedNumberTextTest, MatchesTheGeneralNumberTextOverManyValues) {
  // Random bit patterns cover every magnitude; money-like values the common case.
  std::mt19937_64 random(7);
  // The generator starts from a fixed seed, so a failure can be repeated.
  for (int i = 0; i < 200000; ++i) {
    const uint64_t bits = random();
    double x;
    // Copies the bits without converting the number, so NaN and infinity can come up too.
    // Comparing texts still works for them, while NaN never equals itself.
    std::memcpy(&x, &bits, sizeof x);
    ASSERT_EQ(computedNumberText(x), doubleText(x)) << bits;
    // Gives -10000.00 to 9999.99 in steps of 0.01. The cast to a signed type comes before the
    // subtraction, which would otherwise wrap round below zero.
    const double money = static_cast<double>(static_cast<int64_t>(random() % 2000000) - 1000000) / 100;
    ASSERT_EQ(computedNumberText(money), doubleText(money)) << money;
  }
}

}  // namespace
}  // namespace vp
