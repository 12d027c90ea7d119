/*
 * Feeds kEngine.compute a JSON formula, a JSON object of values and an optional direction, and
 * checks the text it returns or that it returns nothing. A formula's type picks the calculation,
 * and its other members mostly name keys to look up in the values. Bad input is expected to end in
 * nullopt rather than an exception. The last test covers the free functions around the engine,
 * which pick a formula for a semantic type and find a direction among the values.
 */
#include "domain/services/formula_engine.h"

#include <gtest/gtest.h>

#include "domain/utils/time_utils.h"

namespace vp {
namespace {

// Shared by the tests, which works because compute can be called on a const engine.
const FormulaEngine kEngine;

// The inputs are keys into the values, not times. A null unit leaves the "unit" member out
// altogether, so those cases exercise the engine's default.
Json timeDiff(const char* unit = nullptr) {
  Json f{{"type", "time_diff"}, {"inputs", {{"start", "a"}, {"end", "b"}}}};
  if (unit) f["unit"] = unit;
  return f;
}

std::optional<std::string> diffOf(const char* start, const char* end, const char* unit = nullptr) {
  return kEngine.compute(std::nullopt, timeDiff(unit), Json{{"a", start}, {"b", end}});
}

TEST(FormulaEngine, TimeDiff) {
  struct Case {
    const char *start, *end, *unit;
    std::optional<std::string> expected;
  };
  // Without a unit, 61 minutes reads "1h 1m", but a negative span stays in plain minutes: two
  // hours backwards is "-120m". Seconds, hours and days drop the remainder, so 90.9 s gives "90s"
  // and 71 hours gives "2d". An unknown unit is no error: 125 minutes gives "125m" where "minutes"
  // gives "2h 5m".
  const Case cases[] = {
      {"2025-01-15T10:00:00Z", "2025-01-15T10:59:00Z", nullptr, "59m"},
      {"2025-01-15T10:00:00Z", "2025-01-15T11:00:00Z", nullptr, "1h"},
      {"2025-01-15T10:00:00Z", "2025-01-15T11:01:00Z", nullptr, "1h 1m"},
      {"2025-01-15T10:00:00Z", "2025-01-15T12:05:00Z", "minutes", "2h 5m"},
      {"2025-01-15T10:00:00Z", "2025-01-15T09:30:00Z", nullptr, "-30m"},
      {"2025-01-15T10:00:00Z", "2025-01-15T08:00:00Z", nullptr, "-120m"},
      {"2025-01-15T10:00:00Z", "2025-01-15T10:01:30.9Z", "seconds", "90s"},
      {"2025-01-15T10:00:00Z", "2025-01-15T12:59:00Z", "hours", "2h"},
      {"2025-01-15T10:00:00Z", "2025-01-18T09:00:00Z", "days", "2d"},
      {"2025-01-15T10:00:00Z", "2025-01-15T12:05:00Z", "fortnights", "125m"},
      {"10:30", "11:45", nullptr, "1h 15m"},
      {"2025-01-15T10:00:00Z", "soon", nullptr, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(diffOf(c.start, c.end, c.unit), c.expected) << c.start << " " << c.end;
}

TEST(FormulaEngine, TimeDiffFallsBackToTradeTimesForTheSideThatFails) {
  // "later" is no time, so the start comes from entry_datetime while the end still comes from b:
  // 10:00 to 11:00 is "1h".
  Json values{{"a", "later"}, {"b", "2025-01-15T11:00:00Z"}, {"entry_datetime", "2025-01-15T10:00:00Z"}};
  EXPECT_EQ(kEngine.compute(std::nullopt, timeDiff(), values), "1h");  // key found ignoring case
  // entry_datetime is still there, yet the result is empty: the fallback serves a value that
  // cannot be read, not a missing key.
  values.erase("a");
  EXPECT_EQ(kEngine.compute(std::nullopt, timeDiff(), values), std::nullopt);  // a value must be present
}

TEST(FormulaEngine, Ratio) {
  Json f{{"type", "ratio"}, {"numerator", "n"}, {"denominator", "d"}};
  // The denominator is text on purpose: numeric text in the values counts as a number, so 1 / "3"
  // gives "0.33".
  Json values{{"n", 1}, {"d", "3"}, {"Side", "short"}};
  EXPECT_EQ(kEngine.compute(std::nullopt, f, values), "0.33");
  EXPECT_EQ(kEngine.compute("Short", f, values), "0.33");  // no direction field: no flip
  // The values spell this key "Side", so the match must ignore case.
  f["direction_field"] = "side";
  EXPECT_EQ(kEngine.compute("Short", f, values), "-0.33");
  EXPECT_EQ(kEngine.compute(std::nullopt, f, values), "-0.33");  // read from the field
  // The direction passed in wins over the field, which still says short; the field is read when
  // none is passed.
  EXPECT_EQ(kEngine.compute("Long", f, values), "0.33");
  values["d"] = 0;
  EXPECT_EQ(kEngine.compute(std::nullopt, f, values), std::nullopt);

  // Operands are nested lists of left, operator, right, where strings are keys and numbers stand
  // for themselves. With a=1, b=2, c=5 this is (1 + 2) * 2 = 6 over 5 - 1 = 4, so "1.50". With c=1
  // the denominator comes to 0 and there is no result.
  Json expr{{"type", "ratio"},
            {"numerator", Json::array({Json::array({"a", "+", 2}), "*", "b"})},
            {"denominator", Json::array({"c", "-", 1})}};
  EXPECT_EQ(kEngine.compute(std::nullopt, expr, Json{{"a", 1}, {"b", 2}, {"c", 5}}), "1.50");
  EXPECT_EQ(kEngine.compute(std::nullopt, expr, Json{{"a", 1}, {"b", 2}, {"c", 1}}), std::nullopt);
  Json badOp{{"type", "ratio"}, {"numerator", Json::array({1, "^", 2})}, {"denominator", 1}};
  EXPECT_EQ(kEngine.compute(std::nullopt, badOp, Json::object()), std::nullopt);
  Json textNumber{{"type", "ratio"}, {"numerator", "2"}, {"denominator", 1}};  // "2" is a key
  EXPECT_EQ(kEngine.compute(std::nullopt, textNumber, Json::object()), std::nullopt);
}

TEST(FormulaEngine, ExpressionDepthIsCapped) {
  // Wraps 1 in the given number of [e, "*", 1] lists. The value stays 1 at any depth, so only the
  // depth limit can change the outcome.
  auto nested = [](int lists) {
    Json e = 1;
    for (int i = 0; i < lists; ++i) {
      Json list = Json::array();
      list.push_back(std::move(e));
      list.push_back("*");
      list.push_back(1);
      e = std::move(list);
    }
    Json formula{{"type", "ratio"}, {"denominator", 1}};
    formula["numerator"] = std::move(e);  // moved: copying a deep tree recurses
    return formula;
  };
  // The limit is inclusive: exactly kMaxExpressionDepth lists still compute, and one more gives
  // nothing.
  EXPECT_EQ(kEngine.compute(std::nullopt, nested(FormulaEngine::kMaxExpressionDepth), Json::object()), "1.00");
  EXPECT_EQ(kEngine.compute(std::nullopt, nested(FormulaEngine::kMaxExpressionDepth + 1), Json::object()),
            std::nullopt);
  EXPECT_EQ(kEngine.compute(std::nullopt, nested(5000), Json::object()), std::nullopt);
}

TEST(FormulaEngine, DifferenceAndPercentage) {
  Json diff{{"type", "difference"}, {"fields", {"x", "y"}}, {"direction_aware", true}};
  EXPECT_EQ(kEngine.compute(std::nullopt, diff, Json{{"x", 101.5}, {"y", "100.25"}}), "1.25");
  // Differences drop trailing zeros, unlike ratios: 0 is "0", 7 - 2 is "5", and 2.00001 rounds to
  // "2".
  EXPECT_EQ(kEngine.compute(std::nullopt, diff, Json{{"x", 2}, {"y", 2}}), "0");
  EXPECT_EQ(kEngine.compute("SHORT", diff, Json{{"x", 101.5}, {"y", 100.25}}), "-1.25");
  EXPECT_EQ(kEngine.compute(std::nullopt, diff, Json{{"x", 7}, {"y", 2}}), "5");
  EXPECT_EQ(kEngine.compute(std::nullopt, diff, Json{{"x", 2.00001}, {"y", 0}}), "2");
  EXPECT_EQ(kEngine.compute(std::nullopt, diff, Json{{"x", "n/a"}, {"y", 0}}), std::nullopt);
  // The subtraction overflows a double to infinity, which comes back as text and not as nullopt.
  EXPECT_EQ(kEngine.compute(std::nullopt, diff, Json{{"x", 1e308}, {"y", -1e308}}), "Infinity");

  Json pct{{"type", "percentage"}, {"value", "v"}, {"base", "b"}};
  // Change relative to the base: (110 - 100) / 100 is "+10.00%", with the plus sign written out. A
  // base of 0 gives nothing.
  EXPECT_EQ(kEngine.compute(std::nullopt, pct, Json{{"v", 110}, {"b", 100}}), "+10.00%");
  EXPECT_EQ(kEngine.compute(std::nullopt, pct, Json{{"v", 90}, {"b", 100}}), "-10.00%");
  EXPECT_EQ(kEngine.compute(std::nullopt, pct, Json{{"v", 90}, {"b", 0}}), std::nullopt);
}

TEST(FormulaEngine, UnknownTypesAndWrongMemberTypesGiveNothing) {
  // Holds usable entries for a, b, x and y, so an empty result comes from the shape of the formula
  // and not from missing data. A numeric unit is refused, for example, though an unknown unit name
  // is accepted above.
  const Json values{{"a", "2025-01-15T10:00:00Z"}, {"b", "2025-01-15T11:00:00Z"}, {"x", 1}, {"y", 2}};
  const Json formulas[] = {
      Json{{"type", "median"}},
      Json{{"type", 3}},
      Json::object(),
      Json::array(),
      Json{{"type", "time_diff"}, {"inputs", "a,b"}},
      Json{{"type", "time_diff"}, {"inputs", {{"start", 1}, {"end", "b"}}}},
      Json{{"type", "time_diff"}, {"inputs", {{"start", "a"}, {"end", "b"}}}, {"unit", 60}},
      Json{{"type", "difference"}, {"fields", {1, 2}}},
      Json{{"type", "difference"}, {"fields", {"x"}}},
      Json{{"type", "difference"}, {"fields", "x,y"}},
      Json{{"type", "percentage"}, {"value", 1}, {"base", "y"}},
      Json{{"type", "ratio"}, {"numerator", {{"k", 1}}}, {"denominator", 1}},
      Json{{"type", "ratio"}, {"numerator", "x"}, {"denominator", "y"}, {"direction_field", 7}},
  };
  for (const auto& f : formulas) EXPECT_EQ(kEngine.compute(std::nullopt, f, values), std::nullopt) << f.dump();
}

TEST(FormulaEngine, BuiltInFormulasAndDirection) {
  auto hold = getFormulaForSemanticType("HOLDING_TIME", nullptr);
  ASSERT_TRUE(hold);
  // Comparing the text pins the order of the keys as well as their values.
  EXPECT_EQ(toCompactJson(*hold),
            R"({"type":"time_diff","inputs":{"start":"ENTRY_DATETIME","end":"EXIT_DATETIME"},"unit":"minutes"})");
  auto move = getFormulaForSemanticType("PRICE_MOVE", Json::object());
  ASSERT_TRUE(move);
  EXPECT_EQ(toCompactJson(*move), R"({"type":"difference","fields":["EXIT_PRICE","ENTRY_PRICE"],"direction_aware":true})");
  // A non-empty formula of one's own replaces the built-in and is returned unchanged, even one as
  // incomplete as this; null and an empty object both fall back to the built-in.
  Json own{{"type", "ratio"}};
  EXPECT_EQ(getFormulaForSemanticType("PRICE_MOVE", own), own);
  EXPECT_EQ(getFormulaForSemanticType("TICKER", nullptr), std::nullopt);
  EXPECT_EQ(getFormulaForSemanticType(std::nullopt, nullptr), std::nullopt);

  // Built-ins work against values keyed by semantic type.
  Json byType{{"EXIT_PRICE", 101.5}, {"ENTRY_PRICE", 100.25}};
  EXPECT_EQ(kEngine.compute("short", *move, byType), "-1.25");

  // No key here mentions a direction, so it is recognised by its value, and "AAPL" is passed over.
  // In the next case the entry under "Trade Direction" is returned rather than the "Long" in c2,
  // in its own spelling.
  EXPECT_EQ(formulaDirectionOf(Json{{"c1", "AAPL"}, {"c2", "SHORT"}}), "SHORT");
  EXPECT_EQ(formulaDirectionOf(Json{{"Trade Direction", "Sell"}, {"c2", "Long"}}), "Sell");
  EXPECT_EQ(formulaDirectionOf(Json{{"c1", "AAPL"}}), std::nullopt);
}

}  // namespace
}  // namespace vp
