/*
 * Checks the statistics computed for each condition a setup lists: how often trades carry it, the
 * win rate with and without it, the difference between the two (the edge) and the average R. Rows
 * come back with the highest edge first. The trades' condition texts can be indexed once by
 * indexTradeConditions and that index passed in with the same trades, or the call can be made
 * without one. The last test recounts everything the slow way and compares.
 */
#include "domain/statistics/condition_analytics.h"

#include <gtest/gtest.h>

#include "domain/utils/json.h"
#include "stats_test_support.h"

namespace vp {
namespace {

using test::trade;

// The conditions text is either a JSON list or plain text, and goes in unparsed. Passing nullopt
// as r makes a trade without an R value.
TradeStats withConditions(const char* code, std::optional<std::string> conditions, std::optional<double> r = 1) {
  auto t = trade("t", r, std::string(code));
  t.conditions = std::move(conditions);
  return t;
}

TEST(ConditionAnalyticsTest, EdgeOfAMustHaveCondition) {
  std::vector<TradeStats> ts;
  // Three takes and one stop make A's win rate 75. Their R of 2, against the default of 1 below,
  // shows that avgR covers only the trades carrying the condition.
  for (const char* code : {"take", "take", "take", "stop"}) ts.push_back(withConditions(code, R"(["A","Gap"])", 2));
  // "Gap" is not JSON, so the whole text counts as one condition. Two wins and two losses give 50
  // without A; the breakevens stay out of the win rate but count in the frequency, 4 of 10.
  for (const char* code : {"take", "manual_tp", "stop", "manual_sl", "breakeven", "breakeven"})
    ts.push_back(withConditions(code, "Gap"));
  SetupConditions setup;
  setup.mustHave = {"A"};
  setup.good = {"Gap", "Never"};
  // A is listed in two groups on purpose: each listing gets its own row, hence four rows.
  setup.avoid = {"A"};
  auto rows = computeConditionAnalytics(setup, ts);
  ASSERT_EQ(rows.size(), 4u);
  // Gap is carried by every trade: its edge is its own win rate, 5 of 8.
  EXPECT_EQ(rows[0].condition, "Gap");
  EXPECT_DOUBLE_EQ(rows[0].frequency, 1);
  EXPECT_DOUBLE_EQ(rows[0].winRateAbsent, 0);
  EXPECT_DOUBLE_EQ(rows[0].edge, 62.5);
  EXPECT_EQ(rows[1].condition, "A");
  EXPECT_EQ(rows[1].group, ConditionGroup::mustHave);
  EXPECT_DOUBLE_EQ(rows[1].frequency, 0.4);
  EXPECT_DOUBLE_EQ(rows[1].winRatePresent, 75);
  EXPECT_DOUBLE_EQ(rows[1].winRateAbsent, 50);
  EXPECT_DOUBLE_EQ(rows[1].edge, 25);
  EXPECT_DOUBLE_EQ(rows[1].avgR, 2);
  EXPECT_EQ(rows[2].condition, "A");
  EXPECT_EQ(rows[2].group, ConditionGroup::avoid);  // equal edge keeps group order
  EXPECT_EQ(rows[3].condition, "Never");
  EXPECT_EQ(rows[3].frequency, 0);
  EXPECT_EQ(rows[3].winRatePresent, 0);
  // With no trade carrying it, the present rate is 0, so the edge is 0 minus the overall 62.5.
  EXPECT_DOUBLE_EQ(rows[3].edge, -62.5);
}

TEST(ConditionAnalyticsTest, ConditionTextsAndEmptyInputs) {
  SetupConditions setup;
  setup.mustHave = {"Trend", "Gap"};
  std::vector<TradeStats> ts = {withConditions("take", R"(["Trend","Gap","Trend"])"), withConditions("stop", "Trend"),
                                withConditions("stop", "[]"), withConditions("stop", "{not json")};
  auto rows = computeConditionAnalytics(setup, ts);
  ASSERT_EQ(rows.size(), 2u);
  // Gap leads although Trend is listed first: its edge is 100 - 0, and Trend's is 50 - 0.
  EXPECT_EQ(rows[0].condition, "Gap");
  EXPECT_DOUBLE_EQ(rows[0].frequency, 0.25);
  // The repeated Trend in the first trade counts once, giving 2 of 4; trades with an empty list or
  // unreadable text still count in the four.
  EXPECT_DOUBLE_EQ(rows[1].frequency, 0.5);
  EXPECT_TRUE(computeConditionAnalytics(SetupConditions{}, ts).empty());
  EXPECT_TRUE(computeConditionAnalytics(setup, {}).empty());
}

TEST(SetupConditionsTest, FromJsonStringTrimsAndDropsRepeats) {
  // Trimming comes before the check for repeats, so " Trend " and "Trend" become one entry, and
  // the blank one is dropped.
  auto c = SetupConditions::fromJsonString(R"({"must_have":[" Trend ","Trend",""],"good":["Gap"],"avoid":["News"]})");
  EXPECT_EQ(c.mustHave, std::vector<std::string>{"Trend"});
  EXPECT_EQ(c.groupOf("Gap"), ConditionGroup::good);
  EXPECT_EQ(c.groupOf("x"), std::nullopt);
  // Absent, empty, non-object and malformed texts all give an empty setup.
  for (auto text : {std::optional<std::string>{}, std::optional<std::string>{""}, std::optional<std::string>{"[1]"},
                    std::optional<std::string>{"{bad"}})
    EXPECT_TRUE(SetupConditions::fromJsonString(text).isEmpty());
}


// The one-pass tally against a plain count per condition, over mixed condition texts.
TEST(ConditionAnalyticsTest, OnePassTallyMatchesAPlainCountAndReusesItsIndex) {
  const char* texts[] = {R"(["A","B"])", R"(["B",5,"B"])", "A", "", R"(["C"])", R"([true,"A"])", "[broken"};
  const char* codes[] = {"take", "stop", "breakeven", "manual_tp", "manual_sl"};
  std::vector<TradeStats> ts;
  // Five codes against seven texts share no common factor, so the pairs shift from trade to trade
  // instead of repeating in step.
  for (int i = 0; i < 60; ++i) {
    auto t = withConditions(codes[i % 5], std::string(texts[i % 7]), i % 4 ? std::optional<double>(i * 0.25 - 3) : std::nullopt);
    if (i % 9 == 0) t.conditions.reset();
    ts.push_back(std::move(t));
  }
  // "5" and "true" must match list items that are not strings, through their compact JSON, and
  // "[broken" must match an unreadable text as a whole.
  SetupConditions setup{{"A", "5"}, {"B", "true", "Missing"}, {"A", "[broken"}};
  // Parses the text again on each call and stops at the first match, so ["B",5,"B"] counts once
  // for B.
  auto has = [](const TradeStats& t, const std::string& name) {
    if (!t.conditions || t.conditions->empty()) return false;
    auto parsed = parseJson(*t.conditions);
    if (!parsed || !parsed->is_array()) return *t.conditions == name;
    for (const auto& item : *parsed)
      if ((item.is_string() ? item.get<std::string>() : toCompactJson(item)) == name) return true;
    return false;
  };
  const auto index = indexTradeConditions(ts);
  const auto rows = computeConditionAnalytics(setup, ts, index);
  EXPECT_EQ(rows, computeConditionAnalytics(setup, ts));
  ASSERT_EQ(rows.size(), 7u);
  for (const auto& row : rows) {
    int64_t with = 0, wWins = 0, wLosses = 0, oWins = 0, oLosses = 0, n = 0;
    double sum = 0;
    for (const auto& t : ts) {
      const bool win = t.tradeResult == "take" || t.tradeResult == "manual_tp";
      const bool loss = t.tradeResult == "stop" || t.tradeResult == "manual_sl";
      if (has(t, row.condition)) {
        ++with;
        wWins += win;
        wLosses += loss;
        // The comma keeps both updates under the if: a trade without R enters neither the sum nor
        // the divisor, though it is still counted in with.
        if (auto r = t.effectiveNetR()) sum += *r, ++n;
      } else {
        oWins += win;
        oLosses += loss;
      }
    }
    // A side with no wins or losses rates 0 instead of dividing by zero.
    auto rate = [](int64_t w, int64_t l) { return w + l ? double(w) / double(w + l) * 100.0 : 0.0; };
    EXPECT_DOUBLE_EQ(row.frequency, double(with) / 60.0) << row.condition;
    EXPECT_DOUBLE_EQ(row.winRatePresent, rate(wWins, wLosses)) << row.condition;
    EXPECT_DOUBLE_EQ(row.winRateAbsent, rate(oWins, oLosses)) << row.condition;
    EXPECT_DOUBLE_EQ(row.avgR, n ? sum / double(n) : 0.0) << row.condition;
  }
  // The same index serves another condition list.
  SetupConditions other{{"C"}, {}, {}};
  // The index is built from the trades alone, so it does not depend on the setup it was first used
  // with.
  EXPECT_EQ(computeConditionAnalytics(other, ts, index), computeConditionAnalytics(other, ts));
}

}  // namespace
}  // namespace vp
