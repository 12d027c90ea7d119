/*
 * Pins down how a stored cell value becomes a list of option texts. One table covers absent
 * values, texts that hold JSON, comma separated texts and values that are already lists; a second
 * test covers list elements of other types. Order counts in the comparisons.
 */
#include "domain/columns/multiselect_value.h"

#include <gtest/gtest.h>

namespace vp {
namespace {

using Texts = std::vector<std::string>;

// A text that parses as JSON yields options only when it is an array, so "5" and "true" give an
// empty list. A text that does not parse is split at commas, trimmed and rid of blank pieces.
// Elements of a real list are not trimmed, so " x " and "x" stay two options.
TEST(ParseMultiselectValue, EveryFormACellMayHold) {
  static const struct {
    const char* name;
    Json value;
    Texts expected;
  } cases[] = {
      {"no value", Json(), {}},
      {"json array text", Json(R"(["A","B"])"), {"A", "B"}},
      {"comma list", Json("A, B,,C"), {"A", "B", "C"}},
      {"single text", Json("A"), {"A"}},
      {"json number text", Json("5"), {}},
      {"json true text", Json("true"), {}},
      {"json null text", Json("null"), {}},
      {"json string text", Json(R"("A")"), {}},
      {"json object text", Json(R"({"a":1})"), {}},
      {"empty text", Json(""), {}},
      {"blank pieces only", Json(" , ,"), {}},
      {"number value", Json(5), {}},
      {"boolean value", Json(true), {}},
      {"object value", Json::object({{"a", "b"}}), {}},
      {"list value", Json::array({"B", "A"}), {"B", "A"}},
      {"list keeps blanks and order", Json::array({" x ", "x"}), {" x ", "x"}},
      {"array text with spaces", Json(R"( [ "Long" , "Short" ] )"), {"Long", "Short"}},
      {"broken json read as commas", Json(R"(["A", B)"), {"[\"A\"", "B"}},
      {"unicode trimmed", Json("\u00a0Прибыль ,Убыток"), {"Прибыль", "Убыток"}},
  };
  for (const auto& c : cases) EXPECT_EQ(parseMultiselectValue(c.value), c.expected) << c.name;
}

TEST(ParseMultiselectValue, ElementsThatAreNotTexts) {
  // Numbers in their shortest text, booleans by name; null, lists and objects skipped.
  const Texts expected{"1", "2.5", "true", "false", "A"};
  // 2.50 must come out as 2.5, since the number is parsed before it is written again.
  EXPECT_EQ(parseMultiselectValue(Json(R"([1, 2.50, true, false, null, [1], {"k":1}, "A"])")), expected);
  EXPECT_EQ(parseMultiselectValue(Json::array({1, 2.5, true, false, nullptr, Json::array({1}),
                                               Json::object({{"k", 1}}), "A"})),
            expected);
}

}  // namespace
}  // namespace vp
