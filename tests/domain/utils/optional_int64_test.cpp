/*
 * Checks that OptionalInt64 behaves like std::optional<int64_t> in the space of one int64_t. One
 * test covers reading, conversion, writing through the dereferenced value and clearing; the other
 * compares its ordering with that of std::optional.
 */
#include "domain/utils/optional_int64.h"

#include <gtest/gtest.h>

#include <vector>

namespace vp {
namespace {

TEST(OptionalInt64, ReadsAsTheOptionalNumberItReplaces) {
  // An int64_t has no spare bits, so one of its numbers must give up its pattern to mean absent.
  static_assert(sizeof(OptionalInt64) == sizeof(int64_t));
  const OptionalInt64 none;
  const OptionalInt64 zero = int64_t(0);
  const OptionalInt64 some = std::optional<int64_t>(1'700'000'000'000);
  EXPECT_FALSE(none.has_value());
  EXPECT_EQ(none, std::nullopt);
  EXPECT_EQ(none, std::optional<int64_t>());
  EXPECT_NE(none, zero);
  EXPECT_EQ(none.value_or(-1), -1);
  EXPECT_THROW((void)none.value(), std::bad_optional_access);
  EXPECT_EQ(std::optional<int64_t>(none), std::nullopt);
  EXPECT_EQ(Json(none), Json(nullptr));

  ASSERT_TRUE(zero);
  EXPECT_EQ(*zero, 0);
  EXPECT_EQ(some, int64_t(1'700'000'000'000));
  EXPECT_EQ(std::optional<int64_t>(some), 1'700'000'000'000);
  EXPECT_EQ(Json(some), Json(1'700'000'000'000));

  OptionalInt64 v = none;
  v = int64_t(-5);
  EXPECT_EQ(v, int64_t(-5));
  *v -= 10;
  EXPECT_EQ(v.value(), -15);
  v = std::nullopt;
  EXPECT_FALSE(v);
  v.emplace(std::numeric_limits<int64_t>::max());
  EXPECT_EQ(*v, std::numeric_limits<int64_t>::max());
  v.reset();
  EXPECT_FALSE(v);
}

// Lists sorted by these fields (sort order, entry times) keep std::optional's order:
// absent first, then the numbers, negatives included.
TEST(OptionalInt64, OrdersAsTheOptionalNumber) {
  // The negatives start at min() + 1, not at min().
  const std::vector<std::optional<int64_t>> values = {std::nullopt, std::numeric_limits<int64_t>::min() + 1, -1, 0, 1,
                                                      std::numeric_limits<int64_t>::max()};
  for (const auto& a : values)
    for (const auto& b : values) {
      // All 36 ordered pairs are tried, each value against itself included: for two absent values
      // < is false while == and <= are true.
      const OptionalInt64 x = a, y = b;
      EXPECT_EQ(x < y, a < b);
      EXPECT_EQ(x == y, a == b);
      EXPECT_EQ(x <= y, a <= b);
    }
}

}  // namespace
}  // namespace vp
