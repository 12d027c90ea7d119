/*
 * Checks how several fills, or several trade rows without fills, are reduced to one trade's
 * figures and written back into its cells. The fill path decides the direction, aggregates
 * quantities, average prices and times, computes the profit with the multiplier, and hands the
 * results to withAggregates. The row path feeds the same last step from cell text, where
 * quantities and times may be unusable. Expected values are small enough to work out by hand.
 */
#include "data/database/helpers/trade_aggregation.h"

#include <gtest/gtest.h>

#include "domain/models/bad_state_error.h"
#include "domain/utils/time_utils.h"

namespace vp::db {
namespace {

// The time is in seconds, while the aggregate reports milliseconds. The id is side plus time, so
// two fills with the same side and time would share an id.
TradeFill fillOf(const std::string& side, double quantity, double price, int64_t time, double commission = 0) {
  TradeFill f;
  f.id = side + std::to_string(time);
  f.side = side;
  f.quantity = quantity;
  f.price = price;
  f.fillTime = time;
  f.commission = commission;
  return f;
}

// Turns the thrown error into its text so that a table of cases can compare messages. Exceptions
// of other types pass through and fail the test.
std::string balanceError(const std::vector<TradeFill>& fills, const std::string& label) {
  try {
    assertBalanced(fills, label);
  } catch (const BadStateError& e) {
    return e.what();
  }
  return "";
}

// Maps each semantic type to the cell key that holds it, so "ep" in the cells below is the entry
// price.
const ColumnMap kMap = {{"ENTRY_PRICE", "ep"}, {"EXIT_PRICE", "xp"},         {"QUANTITY", "q"},
                        {"COMMISSIONS", "cm"}, {"ENTRY_DATETIME", "en"},     {"EXIT_DATETIME", "ex"},
                        {"PNL_GROSS", "g"},    {"PNL_NET", "n"},             {"HOLDING_TIME", "h"},
                        {"RISK_RESULT", "rr"}, {"ENTRY_POSITION_SIZE", "ps"}, {"MULTIPLIER", "m"}};

TEST(TradeAggregationTest, FillsOfALongTrade) {
  // Sides are matched without regard to case. The average entry is (2*100 + 1*103) / 3 = 101.
  std::vector<TradeFill> fills = {fillOf("buy", 2, 100, 10, 1), fillOf("BUY", 1, 103, 20, 1),
                                  fillOf("Sell", 3, 105, 3610, 0.5)};
  ASSERT_TRUE(isLongDirection(std::string("  Long "), fills));
  FillAggregate a = aggregateFills(fills, true);
  // The quantity is that of one side, 3, and not the 6 traded in both directions.
  EXPECT_EQ(a.quantity, 3);
  EXPECT_EQ(a.avgEntryPrice, 101);
  EXPECT_EQ(a.avgExitPrice, 105);
  EXPECT_EQ(a.firstEntryPrice, 100);
  EXPECT_EQ(a.lastExitPrice, 105);
  EXPECT_EQ(a.commissions, 2.5);
  EXPECT_EQ(a.entryTimeMs, 10'000);
  EXPECT_EQ(a.exitTimeMs, 3'610'000);

  Json cells = {{"x", "kept"}, {"q", "9"}, {"rr", "1.2"}, {"m", "2"}, {"_auto", {{"g", true}}}};
  // The multiplier comes from the "m" cell, here 2, and scales both the profit and the position
  // size.
  const double multiplier = multiplierOf(cells, kMap);
  AggregatePnl pnl = pnlOf(a, true, multiplier);
  // (105 - 101) * 3 * 2 = 24, and taking off the commissions of 1 + 1 + 0.5 leaves 21.5.
  EXPECT_EQ(pnl.gross, 24);
  EXPECT_EQ(pnl.net, 21.5);
  Json out = withAggregates(cells, a, pnl.gross, pnl.net, kMap, multiplier);
  EXPECT_EQ(out["q"], "3");
  EXPECT_EQ(out["ep"], "101");
  EXPECT_EQ(out["g"], "24.00");
  EXPECT_EQ(out["n"], "21.50");
  EXPECT_EQ(out["en"], "1970-01-01T00:00:10.000Z");
  // 3610 - 10 = 3600 seconds, shown as one hour.
  EXPECT_EQ(out["h"], "1h");
  // Average entry 101 * quantity 3 * multiplier 2 = 606.
  EXPECT_EQ(out["ps"], "606.00");
  // The old risk result is removed, not carried over to the new figures.
  EXPECT_FALSE(out.contains("rr"));
  EXPECT_EQ(out["x"], "kept");
  EXPECT_EQ(out["_auto"], cells["_auto"]);
  EXPECT_EQ(out.begin().key(), "x");  // existing keys keep their place
  EXPECT_EQ(cells["q"], "9");         // the input is left alone
}

TEST(TradeAggregationTest, DirectionText) {
  // These fills start with a sell, so every text that is not recognised must come out as short.
  const std::vector<TradeFill> sellFirst = {fillOf("SELL", 1, 1, 1), fillOf("BUY", 1, 1, 2)};
  struct Case {
    std::optional<std::string> text;
    bool isLong;
  };
  static const Case cases[] = {{" Long ", true}, {"l", true}, {"S", false}, {"short", false},
                               {"Buy", false},   {std::nullopt, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(isLongDirection(c.text, sellFirst), c.isLong) << c.text.value_or("<none>");
  }
  // "Buy" is not a direction text, so the fills decide: the same word gave false above and gives
  // true with a buy as the first fill.
  EXPECT_TRUE(isLongDirection(std::string("Buy"), {fillOf("buy", 1, 1, 1)}));
  // With neither text nor fills the answer is short.
  EXPECT_FALSE(isLongDirection(std::nullopt, {}));
}

TEST(TradeAggregationTest, BalanceCheck) {
  struct Case {
    const char* name;
    std::vector<TradeFill> fills;
    const char* error;
  };
  // A difference of 0.00005 passes and one of 0.0002 does not. Equal but zero quantities are
  // balanced in number and still refused, with their own message.
  const Case cases[] = {
      {"within tolerance", {fillOf("BUY", 1, 1, 1), fillOf("SELL", 0.99995, 1, 2)}, ""},
      {"unbalanced", {fillOf("BUY", 1, 1, 1), fillOf("SELL", 0.9998, 1, 2)},
       "Bad state: splitTrade: combined group unbalanced \u2014 1.0 BUY vs 0.9998 SELL"},
      {"zero quantity", {fillOf("BUY", 0, 1, 1), fillOf("SELL", 0, 1, 2)},
       "Bad state: splitTrade: combined group has zero qty"},
      {"empty", {}, "Bad state: splitTrade: combined group is empty"},
  };
  for (const Case& c : cases) EXPECT_EQ(balanceError(c.fills, "combined"), c.error) << c.name;
  // A group with only one side throws from the aggregation itself, so a caller cannot skip the
  // balance check.
  EXPECT_THROW(aggregateFills({fillOf("BUY", 1, 1, 1)}, true), BadStateError);
}

TEST(TradeAggregationTest, TradeRowsWithoutFills) {
  Trade anchor, a, b;
  anchor.data = {{"q", ""}, {"ep", "10"}, {"xp", "12"}, {"en", "2024-01-02T10:00:00Z"}, {"cm", "1"}};
  a.data = {{"q", "-3"}, {"ep", "20"}, {"xp", "18"}, {"en", "2024-01-01T10:00:00Z"}, {"ex", "2024-01-03T10:00:00Z"}};
  b.data = {{"q", "2"}, {"ep", "5"}, {"xp", "6"}, {"en", "not a time"}, {"ex", "2024-01-02T12:00:00.500Z"}};
  FillAggregate r = aggregateTradeRows(anchor, {a, b}, kMap);
  EXPECT_EQ(r.quantity, 4);  // 1 + 1 + 2: rows without a positive quantity weigh 1
  // Weights 1, 1 and 2 apply to entry prices 10, 20 and 5, so the last row adds 2 * 5 = 10.
  EXPECT_EQ(r.avgEntryPrice, (10 + 20 + 10) / 4.0);
  // Rows without a commission cell add nothing.
  EXPECT_EQ(r.commissions, 1);
  // The first entry is chosen by time, not by position: the second row starts a day before the
  // anchor, and the unreadable time of the third is passed over.
  EXPECT_EQ(r.firstEntryPrice, 20);
  // The same row also has the latest exit, January 3, ahead of the third row's January 2.
  EXPECT_EQ(r.lastExitPrice, 18);
  EXPECT_EQ(r.entryTimeMs, parseIso8601Ms("2024-01-01T10:00:00Z"));
  EXPECT_EQ(r.exitTimeMs, parseIso8601Ms("2024-01-03T10:00:00Z"));

  // A row without an exit time no longer takes "now" and wins the latest exit; with no
  // readable time at all, neither time nor the holding time is written.
  Trade noTimes;
  noTimes.data = {{"ep", "1"}, {"xp", "2"}, {"h", "3h"}, {"ex", "garbage"}};
  FillAggregate none = aggregateTradeRows(noTimes, {}, kMap);
  EXPECT_FALSE(none.entryTimeMs);
  EXPECT_FALSE(none.exitTimeMs);
  Json out = withAggregates(noTimes.data, none, 1, 1, kMap, 1);
  EXPECT_FALSE(out.contains("en"));
  // Without a usable time the existing cell text stays as it was, even when it cannot be read.
  EXPECT_EQ(out["ex"], "garbage");
  EXPECT_EQ(out["h"], "3h");
}

TEST(TradeAggregationTest, HoldingTimeCellAndDuplicateColumns) {
  FillAggregate backwards;
  backwards.entryTimeMs = 10'000;
  backwards.exitTimeMs = 5'000;
  Json out = withAggregates(Json{{"h", "1m"}}, backwards, 0, 0, kMap, 1);
  EXPECT_FALSE(out.contains("h"));  // exit before entry: the cell goes
  // A map without a holding time column leaves no key to write to, so no cell may appear.
  ColumnMap noHolding = {{"QUANTITY", "q"}};
  EXPECT_FALSE(withAggregates(Json::object(), backwards, 0, 0, noHolding, 1).contains("h"));

  std::vector<TemplateColumn> columns(2);
  columns[0].id = "q1";
  columns[0].semanticType = "QUANTITY";
  columns[1].id = "q2";
  columns[1].semanticType = "QUANTITY";
  // When two columns share a semantic type, the later one in the list wins.
  EXPECT_EQ(columnFor(columnMapOf(columns), "QUANTITY"), "q2");

  struct Case {
    Json value;
    double expected;
  };
  // -1 is the fallback passed in. Surrounding spaces and exponents are accepted; a decimal comma,
  // a bool and a null all give the fallback.
  const Case reads[] = {{2.5, 2.5}, {" 7 ", 7}, {"1e3", 1000}, {"1,5", -1}, {true, -1}, {nullptr, -1}};
  for (const Case& c : reads) {
    EXPECT_EQ(readDoubleFromData(Json{{"k", c.value}}, std::string("k"), -1), c.expected) << c.value.dump();
  }
  // Without a key the fallback is returned even though the data holds a number.
  EXPECT_EQ(readDoubleFromData(Json{{"k", 1}}, std::nullopt, -1), -1);
}

}  // namespace
}  // namespace vp::db
