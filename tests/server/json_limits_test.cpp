/*
 * Holds the bracket count and the size and depth limits of the outer JSON parse to tables of
 * inputs, with depth 512 accepted and 513 refused.
 */
#include "json_limits.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vp::cloud::JsonRefusal;
using vp::cloud::parseOuterJson;

std::string brackets(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonLimits, DepthCountsBracketsOutsideStringsOnly) {
  struct Case {
    std::string text;
    int depth;
  };
  // In the fifth text the escaped quote keeps its string open, so the brackets behind it do not
  // count, while the escaped backslash lets the key end: array, object and inner array make 3.
  const Case cases[] = {
      {"1", 0},
      {"{}", 1},
      {R"([{"a":[1,{"b":2}]}])", 4},
      {R"(["[[[[", "]]]{{{"])", 1},
      {R"(["\"[[[", {"k\\":[]}])", 3},
      {"]]]][", 1},  // malformed, left to the parser
  };
  for (const Case& c : cases) EXPECT_EQ(vp::cloud::jsonNestingDepth(c.text, 512), c.depth) << c.text;
}

TEST(JsonLimits, RefusesPastTheLimitsAndParsesWithin) {
  struct Case {
    std::string text;
    JsonRefusal refusal;
  };
  const Case cases[] = {
      {brackets(512), JsonRefusal::none},
      {brackets(513), JsonRefusal::tooDeep},
      {brackets(1'000'000), JsonRefusal::tooDeep},
      {"[\"" + std::string(2000, 'x') + "\"]", JsonRefusal::tooLarge},
      {"", JsonRefusal::invalid},
      {std::string(10'000, '9'), JsonRefusal::invalid},  // past a double: no silent infinity
      {"{\"a\":1", JsonRefusal::invalid},
  };
  for (const Case& c : cases) {
    // Only the tooLarge case is judged under the limit of 1,000; its 2,004 characters would pass
    // the 4 MiB one.
    const auto parsed = parseOuterJson(c.text, {4 * 1024 * 1024, 512});
    const auto small = parseOuterJson(c.text, {1000, 512});
    EXPECT_EQ(c.refusal == JsonRefusal::tooLarge ? small.refusal : parsed.refusal, c.refusal)
        << c.text.substr(0, 40);
  }
  EXPECT_EQ(parseOuterJson(brackets(512)).value.dump(), brackets(512));
  EXPECT_THROW(vp::cloud::parseOuterJsonOrThrow(brackets(600)), nlohmann::json::parse_error);
}

}  // namespace
