/*
 * Checks that OptionalDouble reads, converts and compares like std::optional<double> while taking
 * no more room than a double. The first test takes an empty, a zero and a non-zero value through
 * these uses, then assigns and resets one variable; the second feeds in NaNs, infinities and
 * extreme numbers, which must all count as present.
 */
#include "domain/utils/optional_double.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vp {
namespace {

TEST(OptionalDouble, ReadsAsTheOptionalNumberItReplaces) {
  // No room is left for a separate flag, so absence has to be held in the double's own bits.
  static_assert(sizeof(OptionalDouble) == sizeof(double));
  const OptionalDouble none;
  const OptionalDouble zero = 0.0;
  const OptionalDouble one = std::optional<double>(1.5);
  EXPECT_FALSE(none.has_value());
  EXPECT_EQ(none, std::nullopt);
  EXPECT_EQ(none, std::optional<double>());
  EXPECT_NE(none, zero);
  EXPECT_EQ(none.value_or(-1), -1);
  EXPECT_THROW((void)none.value(), std::bad_optional_access);
  EXPECT_EQ(std::optional<double>(none), std::nullopt);
  EXPECT_EQ(Json(none), Json(nullptr));

  // Truth means presence, not a non-zero number.
  ASSERT_TRUE(zero);
  EXPECT_EQ(*zero, 0.0);
  EXPECT_EQ(zero, 0.0);
  EXPECT_EQ(one, 1.5);
  EXPECT_EQ(one, std::optional<double>(1.5));
  EXPECT_EQ(std::optional<double>(one), 1.5);
  EXPECT_EQ(Json(one), Json(1.5));

  OptionalDouble v = none;
  v = 2.0;
  EXPECT_EQ(v, 2.0);
  v = std::nullopt;
  EXPECT_FALSE(v);
  v = std::optional<double>(-0.0);
  EXPECT_TRUE(v);
  // -0.0 == 0.0 is true, so only the sign bit shows that the value was kept.
  EXPECT_TRUE(std::signbit(*v));
  v.reset();
  EXPECT_FALSE(v);
}

// Every number is held as it is: NaNs and infinities are values, not absence.
TEST(OptionalDouble, EveryNumberIsAValue) {
  for (double d : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::signaling_NaN(),
                   -std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::lowest()}) {
    const OptionalDouble v = d;
    ASSERT_TRUE(v.has_value()) << d;
    // NaN never equals itself, so EXPECT_EQ would fail here.
    if (std::isnan(d)) EXPECT_TRUE(std::isnan(*v));
    else EXPECT_EQ(*v, d);
  }
  // The bit pattern that stands for absence, made on purpose, still reads as a NaN value.
  const OptionalDouble odd = std::bit_cast<double>(0x7ff4'a5e0'0000'0001ull);
  EXPECT_TRUE(odd.has_value());
  EXPECT_TRUE(std::isnan(*odd));
}

}  // namespace
}  // namespace vp
