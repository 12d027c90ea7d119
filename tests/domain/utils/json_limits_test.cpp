// The one nesting and size scan that outside JSON passes before it is parsed, in the app
// (MCP bodies, cloud answers, realtime frames) and in the cloud server.
#include "domain/utils/json_limits.h"

#include <gtest/gtest.h>

#include <string>

namespace vp {
namespace {

// The nesting depth equals the argument exactly, which lets the rows sit right on the limit and
// one past it.
std::string nestedArrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonScan, RefusesPastTheLimitsBeforeParsing) {
  struct Case {
    const char* name;
    std::string text;
    JsonLimits limits;
    JsonRefusal refusal;
  };
  // Empty braces take the default limits, whose depth is 512. The size row sets its own limit of
  // 1000 bytes against a text of 2002, counting the quotes. Brackets inside a string don't count
  // as nesting, and an escaped quote must not end that string early.
  const Case cases[] = {
      {"at the depth limit", nestedArrays(512), {}, JsonRefusal::none},
      {"one past it", nestedArrays(513), {}, JsonRefusal::tooDeep},
      {"a hundred thousand deep", nestedArrays(100'000), {}, JsonRefusal::tooDeep},
      {"deep inside an object", "{\"params\":" + nestedArrays(70'000) + "}", {}, JsonRefusal::tooDeep},
      {"brackets inside strings", "[\"" + std::string(1000, '[') + "\"]", {}, JsonRefusal::none},
      {"an escaped quote keeps the string open", "[\"\\\"" + std::string(1000, '{') + "\"]", {}, JsonRefusal::none},
      {"larger than the size limit", "\"" + std::string(2000, 'x') + "\"", {1000, 512}, JsonRefusal::tooLarge},
      {"not JSON", "{nope", {}, JsonRefusal::invalid},
      {"empty", "", {}, JsonRefusal::invalid},
  };
  for (const Case& c : cases) {
    const ParsedJson parsed = parseJsonWithin(c.text, c.limits);
    EXPECT_EQ(parsed.refusal, c.refusal) << c.name;
    EXPECT_EQ(parsed.ok(), c.refusal == JsonRefusal::none) << c.name;
    // A refused text leaves a discarded value, so callers have to look at ok() before using it.
    EXPECT_EQ(parsed.value.is_discarded(), !parsed.ok()) << c.name;
    if (c.refusal == JsonRefusal::tooDeep) {
      EXPECT_EQ(parsed.message, "JSON nested deeper than 512 levels") << c.name;
    }
    if (c.refusal == JsonRefusal::tooLarge) {
      EXPECT_EQ(parsed.message, "JSON text larger than 1000 bytes") << c.name;
    }
  }
}

TEST(JsonScan, AcceptedTextParsesInKeyOrder) {
  const ParsedJson parsed = parseJsonWithin(R"({"z":1,"a":[{"b":2}]})");
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(toCompactJson(parsed.value), R"({"z":1,"a":[{"b":2}]})");
  // The same scan accepts 600 levels once the caller raises the depth limit, so 512 is a default
  // and not a fixed bound.
  EXPECT_TRUE(scanJson(nestedArrays(600), {kMaxJsonBytes, 1000}).ok());
  // The answer is the limit plus one, meaning "too deep", and not the real depth of 100,000.
  EXPECT_EQ(jsonNestingDepth(nestedArrays(100'000), 512), 513);  // stops counting past the limit
}

}  // namespace
}  // namespace vp
