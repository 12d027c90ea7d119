/*
 * Checks the text form, ordering and uniqueness of generated ids, and pins the FNV-1a hashes to
 * known values so that a changed result shows up.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "domain/utils/stable_hash.h"
#include "domain/utils/ulid.h"

namespace vp {
namespace {

TEST(Ulid, CanonicalCrockfordText) {
  std::string id = newUlid();
  ASSERT_EQ(id.size(), 26u);
  EXPECT_EQ(id.find_first_not_of("0123456789ABCDEFGHJKMNPQRSTVWXYZ"), std::string::npos) << id;
  EXPECT_LE(id[0], '7');  // 128 bits leave the first digit at most 7
  // The time part of a known instant: 1469918176385 ms is "01ARYZ6S41".
  EXPECT_EQ(newUlidAt(1469918176385).substr(0, 10), "01ARYZ6S41");
}

TEST(Ulid, MonotonicWithinOneMillisecondAndUnique) {
  std::string prev = newUlidAt(1700000000000);
  std::set<std::string> seen{prev};
  for (int i = 0; i < 1000; ++i) {
    std::string next = newUlidAt(1700000000000);
    // String comparison must follow creation order. With the millisecond held fixed the first ten
    // digits stay equal, so the growth has to come from the remaining sixteen.
    EXPECT_GT(next, prev);
    EXPECT_EQ(next.substr(0, 10), prev.substr(0, 10));
    prev = next;
    seen.insert(next);
  }
  EXPECT_EQ(seen.size(), 1001u);
  EXPECT_GT(newUlidAt(1700000000001), prev);
}

TEST(HexId, ThirtyTwoLowerHexDigits) {
  std::string a = newHexId32(), b = newHexId32();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
}

TEST(StableHash, KnownFnv1aValues) {
  // Empty input leaves the FNV-1a starting value untouched, so this row pins the offset basis by
  // itself.
  EXPECT_EQ(fnv1a32(""), 0x811C9DC5u);
  EXPECT_EQ(fnv1a32("a"), 0xE40C292Cu);
  EXPECT_EQ(fnv1a32("foobar"), 0xBF9CF968u);
  EXPECT_EQ(fnv1a64("foobar"), 0x85944171F73967E8ull);
  EXPECT_NE(fnv1a32("Прибыль"), fnv1a32("прибыль"));  // bytes, not folded text
}

}  // namespace
}  // namespace vp
