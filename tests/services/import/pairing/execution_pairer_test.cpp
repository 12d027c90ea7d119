/*
 * Pairs executions into round trips in two ways and compares the trades with expected text. The
 * FIFO way matches each closing quantity with the oldest open lots and gives one trade per match;
 * the position way gives one trade per cycle from flat to flat. ex builds an input and describe
 * turns a trade with its fills into one line, so a table row checks prices, quantities, ids and
 * commissions together. The two ways read unusual side texts differently, so their tables are not
 * interchangeable.
 */
#include "services/import/pairing/execution_pairer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "domain/utils/number_text.h"

namespace vp {
namespace {

Execution ex(std::string side, double qty, double price, int64_t time, std::string id = "",
             double commission = 0, std::string symbol = "ES") {
  Execution e;
  e.symbol = std::move(symbol);
  e.side = std::move(side);
  e.quantity = qty;
  e.price = price;
  e.time = time;
  // An empty id leaves the field unset, which describe prints as "-". It matters for flips: an
  // execution with an id passes on "id_flip", one without passes on no id.
  if (!id.empty()) e.externalId = id;
  e.commission = commission;
  return e;
}

// Rounds to nine places so that binary noise does not reach the expected text: 0.1 + 0.2 prints as
// 0.3. Smaller differences are therefore invisible in the tables.
std::string num(double v) { return shortestNumText(std::round(v * 1e9) / 1e9); }

// "ES Long 1 100->101 c=2 [b1 Buy 1@100 c1 | s1 Sell 1@101 c1]"
std::string describe(const PairedTrade& t) {
  // The trade's commission and those of its fills are printed separately, so a split that does not
  // add up shows in the text.
  std::string s = t.symbol + " " + t.direction + " " + num(t.quantity) + " " + num(t.avgEntryPrice) +
                  "->" + num(t.avgExitPrice) + " c=" + num(t.commission) + " [";
  for (size_t i = 0; i < t.fills.size(); ++i) {
    const ImportedFill& f = t.fills[i];
    if (i) s += " | ";
    s += f.externalId.value_or("-") + " " + f.side + " " + num(f.quantity) + "@" + num(f.price) +
         " c" + num(f.commission);
  }
  return s + "]";
}

std::vector<std::string> describeAll(const std::vector<PairedTrade>& trades) {
  std::vector<std::string> out;
  for (const auto& t : trades) out.push_back(describe(t));
  return out;
}

// An empty expected list means that the input must give no trades, not that the case is unchecked.
struct PairCase {
  const char* name;
  std::vector<Execution> input;
  std::vector<std::string> expected;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A commission is spread by quantity. The sell of 3 with commission 3 closes 1 and opens 2, so it
// gives 1 to the long trade and 2 to the short one, and both parts keep the id s1. Any side other
// than "sell", in whatever case, counts as a buy, even "S" and "Short".
TEST(ExecutionPairerTest, FifoTable) {
  // The NQ trade comes before the ES trade although its entry is later, so this output is not
  // sorted by entry time. With equal times the sell listed first opens a short; a sort that did
  // not keep the file's order could turn it into a long.
  const PairCase cases[] = {
      {"one lot closed by two sells",
       {ex("Buy", 2, 100, 1, "b1", 2), ex("Sell", 1, 101, 2, "s1", 1), ex("Sell", 1, 102, 3, "s2", 1)},
       {"ES Long 1 100->101 c=2 [b1 Buy 1@100 c1 | s1 Sell 1@101 c1]",
        "ES Long 1 100->102 c=2 [b1 Buy 1@100 c1 | s2 Sell 1@102 c1]"}},
      {"two lots closed by one sell, its commission halved",
       {ex("Buy", 1, 100, 1, "b1"), ex("Buy", 1, 101, 2, "b2"), ex("Sell", 2, 105, 3, "s1", 4)},
       {"ES Long 1 100->105 c=2 [b1 Buy 1@100 c0 | s1 Sell 1@105 c2]",
        "ES Long 1 101->105 c=2 [b2 Buy 1@101 c0 | s1 Sell 1@105 c2]"}},
      {"a sell that closes and opens spreads its commission by quantity",
       {ex("Buy", 1, 100, 1, "b1"), ex("Sell", 3, 110, 2, "s1", 3), ex("Buy", 2, 105, 3, "b2")},
       {"ES Long 1 100->110 c=1 [b1 Buy 1@100 c0 | s1 Sell 1@110 c1]",
        "ES Short 2 110->105 c=2 [s1 Sell 2@110 c2 | b2 Buy 2@105 c0]"}},
      {"only sell sells: S and Short are buys",
       {ex("S", 1, 100, 1, "a"), ex("Short", 1, 101, 2, "b"), ex("SELL", 2, 103, 3, "c")},
       {"ES Long 1 100->103 c=0 [a S 1@100 c0 | c SELL 1@103 c0]",
        "ES Long 1 101->103 c=0 [b Short 1@101 c0 | c SELL 1@103 c0]"}},
      {"unusable quantities are ignored",
       {ex("Buy", 0, 100, 1, "z"), ex("Buy", -1, 100, 2, "n"), ex("Buy", kNaN, 100, 3, "nan"),
        ex("Buy", kInf, 100, 4, "inf"), ex("Buy", 1, 100, 5, "b"), ex("Sell", 1, 101, 6, "s")},
       {"ES Long 1 100->101 c=0 [b Buy 1@100 c0 | s Sell 1@101 c0]"}},
      {"symbols never mix; an exit listed before its entry is ordered by time",
       {ex("Sell", 1, 50, 4, "n2", 0, "NQ"), ex("Buy", 1, 40, 3, "n1", 0, "NQ"),
        ex("Buy", 1, 100, 1, "e1"), ex("Sell", 1, 101, 5, "e2")},
       {"NQ Long 1 40->50 c=0 [n1 Buy 1@40 c0 | n2 Sell 1@50 c0]",
        "ES Long 1 100->101 c=0 [e1 Buy 1@100 c0 | e2 Sell 1@101 c0]"}},
      {"equal times keep the file's order",
       {ex("Sell", 1, 101, 7, "s"), ex("Buy", 1, 100, 7, "b")},
       {"ES Short 1 101->100 c=0 [s Sell 1@101 c0 | b Buy 1@100 c0]"}},
      {"open lots at the end give nothing", {ex("Buy", 3, 100, 1, "b")}, {}},
      {"empty", {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describeAll(pairExecutionsFifo(c.input)), c.expected) << c.name;
  }
}

// A flip is cut in two: a sell of 5 against a long of 2 closes 2 and opens a short of 3, and its
// commission of 5 splits into 2 and 3. The closing part keeps the side text of the file, while the
// opening part is written as "Buy" or "Sell". Unlike the FIFO way, anything but "buy" is a sell
// here, so "B" opens a short. Commissions count by absolute value, so -2.5 and -1.5 cost 4.
TEST(ExecutionPairerTest, PositionTable) {
  // Quantity is the total entered, not the largest position held: 2, then 1 more after a partial
  // exit, gives 3. The averages are weighted, (2 * 100 + 103) / 3 = 101 in and (102 + 2 * 104) / 3
  // = 103.333333333 out, and entry fills are listed before exit fills. 0.1 + 0.2 - 0.3 is not
  // exactly 0 in binary, so flat has to be judged with a tolerance; a quantity of 1e-9 falls
  // within it and opens nothing.
  const PairCase cases[] = {
      {"a flip splits the execution and its commission",
       {ex("Buy", 2, 100, 1, "b1", 2), ex("Sell", 5, 110, 2, "s1", 5), ex("Buy", 3, 105, 3, "b2", 3)},
       {"ES Long 2 100->110 c=4 [b1 Buy 2@100 c2 | s1 Sell 2@110 c2]",
        "ES Short 3 110->105 c=6 [s1_flip Sell 3@110 c3 | b2 Buy 3@105 c3]"}},
      {"a flip of an execution without id, side text kept for the closing part",
       {ex("sell", 1, 100, 1, "", 1), ex("BUY", 4, 90, 2, "", 4), ex("sell", 3, 95, 3)},
       {"ES Short 1 100->90 c=2 [- sell 1@100 c1 | - BUY 1@90 c1]",
        "ES Long 3 90->95 c=3 [- Buy 3@90 c3 | - sell 3@95 c0]"}},
      {"only buy buys: B is a sell",
       {ex("B", 1, 100, 1, "x"), ex("Buy", 1, 99, 2, "y")},
       {"ES Short 1 100->99 c=0 [x B 1@100 c0 | y Buy 1@99 c0]"}},
      {"0.1 + 0.2 - 0.3 is flat",
       {ex("Buy", 0.1, 10, 1, "a"), ex("Buy", 0.2, 13, 2, "b"), ex("Sell", 0.3, 14, 3, "c")},
       {"ES Long 0.3 12->14 c=0 [a Buy 0.1@10 c0 | b Buy 0.2@13 c0 | c Sell 0.3@14 c0]"}},
      {"scaling in after a partial exit adds to the quantity",
       {ex("Buy", 2, 100, 1, "a"), ex("Sell", 1, 102, 2, "b"), ex("Buy", 1, 103, 3, "c"),
        ex("Sell", 2, 104, 4, "d")},
       {"ES Long 3 101->103.333333333 c=0 [a Buy 2@100 c0 | c Buy 1@103 c0 | b Sell 1@102 c0 | "
        "d Sell 2@104 c0]"}},
      {"a cycle still open at the end gives nothing",
       {ex("Buy", 1, 100, 1, "a"), ex("Sell", 1, 101, 2, "b"), ex("Buy", 2, 100, 3, "c"),
        ex("Sell", 1, 101, 4, "d")},
       {"ES Long 1 100->101 c=0 [a Buy 1@100 c0 | b Sell 1@101 c0]"}},
      {"a dust quantity on a flat position is dropped by the next opening",
       {ex("Sell", 1e-9, 100, 1, "dust"), ex("Buy", 1, 100, 2, "a"), ex("Sell", 1, 101, 3, "b")},
       {"ES Long 1 100->101 c=0 [a Buy 1@100 c0 | b Sell 1@101 c0]"}},
      {"symbols never mix and come ordered by entry time",
       {ex("Buy", 1, 100, 1, "e1"), ex("Buy", 1, 40, 2, "n1", 0, "NQ"),
        ex("Sell", 1, 50, 3, "n2", 0, "NQ"), ex("Sell", 1, 101, 4, "e2"), ex("Buy", 0, 1, 5, "z")},
       {"ES Long 1 100->101 c=0 [e1 Buy 1@100 c0 | e2 Sell 1@101 c0]",
        "NQ Long 1 40->50 c=0 [n1 Buy 1@40 c0 | n2 Sell 1@50 c0]"}},
      // Statements that book a fee as a negative amount (money leaving the account): the
      // trader still paid it, so it lowers the net as a positive one does.
      {"fees booked as negative amounts are still costs",
       {ex("Buy", 1, 100, 1, "b", -2.5), ex("Sell", 1, 101, 2, "s", -1.5)},
       {"ES Long 1 100->101 c=4 [b Buy 1@100 c2.5 | s Sell 1@101 c1.5]"}},
      {"a negative fee on a flip is split and counted as a cost on both sides",
       {ex("Buy", 2, 100, 1, "b1", -2), ex("Sell", 5, 110, 2, "s1", -5), ex("Buy", 3, 105, 3, "b2", -3)},
       {"ES Long 2 100->110 c=4 [b1 Buy 2@100 c2 | s1 Sell 2@110 c2]",
        "ES Short 3 110->105 c=6 [s1_flip Sell 3@110 c3 | b2 Buy 3@105 c3]"}},
      {"fees of either sign add up",
       {ex("Sell", 1, 100, 1, "s", 1.25), ex("Buy", 1, 99, 2, "b", -0.75)},
       {"ES Short 1 100->99 c=2 [s Sell 1@100 c1.25 | b Buy 1@99 c0.75]"}},
      {"empty", {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describeAll(pairExecutionsByPosition(c.input)), c.expected) << c.name;
  }
}

// Entry and exit fills of every position round trip balance, flips included, and the
// prices and ids the importers write come from the right legs.
TEST(ExecutionPairerTest, PositionRoundTripsBalanceAcrossFlips) {
  // The position runs 2, -3, 3, then 2 and 0, then 1 and -1.5. That closes four round trips, two
  // of them opened by a flip, and leaves part of "g" open.
  std::vector<Execution> input = {
      ex("Buy", 2, 100, 1, "a", 2),  ex("Sell", 5, 110, 2, "b", 5), ex("Buy", 6, 105, 3, "c", 6),
      ex("Sell", 1, 107, 4, "d", 1), ex("Sell", 2, 108, 4, "e", 2), ex("Buy", 1, 101, 5, "f", 1),
      ex("Sell", 2.5, 99, 6, "g", 1),
  };
  // Only "b" is marked. It closes the first trade and opens the second, so both carry the mark and
  // the third does not.
  input[1].positionalId = true;
  const auto trades = pairExecutionsByPosition(input);
  // "b" gives 2 of its 5 to the first trade and 3 to the second, and "c" gives 3 to the second and
  // 3 to the third. The commissions are then 4, 6 and 6, together 16.
  ASSERT_EQ(trades.size(), 4u);
  for (const auto& t : trades) {
    // "in" collects the fills that build the position, which are buys for a long and sells for a
    // short; "out" collects the others. Both must equal the trade's quantity, or a flip was split
    // wrongly.
    double in = 0, out = 0, fillCommission = 0;
    const bool isLong = t.direction == "Long";
    for (const auto& f : t.fills) {
      const bool buy = f.side == "Buy";
      (buy == isLong ? in : out) += f.quantity;
      fillCommission += f.commission;
    }
    EXPECT_NEAR(in, t.quantity, 1e-9) << describe(t);
    EXPECT_NEAR(out, t.quantity, 1e-9) << describe(t);
    EXPECT_NEAR(fillCommission, t.commission, 1e-9) << describe(t);
  }
  // Every unit of commission reaches exactly one round trip (the last cycle stays open
  // with part of "g").
  EXPECT_NEAR(trades[0].commission + trades[1].commission + trades[2].commission, 2 + 5 + 6 + 1 + 2,
              1e-9);
  EXPECT_EQ(trades[0].exitExternalId, "b");
  EXPECT_TRUE(trades[0].positionalIds);
  EXPECT_EQ(trades[1].entryExternalId, "b_flip");
  EXPECT_TRUE(trades[1].positionalIds);
  EXPECT_EQ(trades[1].direction, "Short");
  EXPECT_EQ(trades[2].entryExternalId, "c_flip");
  EXPECT_FALSE(trades[2].positionalIds);
  // d and e share the latest time: the last of them gives the last exit price.
  EXPECT_EQ(trades[2].lastExitPrice, 108);
  // The entry of the third trade is the part of "c" left after closing the short, so it has the
  // price of "c".
  EXPECT_EQ(trades[2].firstEntryPrice, 105);
  EXPECT_EQ(trades[2].exitTime, 4);
  EXPECT_EQ(trades[3].entryExternalId, "f");
  EXPECT_EQ(trades[3].exitExternalId, "g");
  // "g" sells 2.5 but only 1 closes this trade, so it brings 1 * 1 / 2.5 = 0.4 on top of the 1
  // from "f".
  EXPECT_NEAR(trades[3].commission, 1.4, 1e-12);
}

TEST(ExecutionPairerTest, SameFileAlwaysPairsTheSameWay) {
  std::vector<Execution> input;
  for (int i = 0; i < 200; ++i) {
    // i / 10 gives ten executions in a row the same time, so many ties have to be resolved the
    // same way in both runs.
    input.push_back(ex(i % 3 ? "Buy" : "Sell", 1 + i % 4, 100 + i % 7, i / 10, "id" + std::to_string(i)));
  }
  EXPECT_EQ(pairExecutionsFifo(input), pairExecutionsFifo(input));
  EXPECT_EQ(pairExecutionsByPosition(input), pairExecutionsByPosition(input));
  const auto copy = input;
  // The result is dropped on purpose: this call only has to leave the caller's list, its order and
  // its signs as they were.
  pairExecutionsByPosition(input);
  EXPECT_EQ(input, copy);
}

// One positional id among the two fills is enough to mark the trade, and with that mark removed
// the same input gives an unmarked one.
TEST(ExecutionPairerTest, FifoCarriesPositionalIds) {
  std::vector<Execution> input = {ex("Buy", 1, 100, 1, "tv:row2"), ex("Sell", 1, 101, 2, "s")};
  input[0].positionalId = true;
  const auto trades = pairExecutionsFifo(input);
  ASSERT_EQ(trades.size(), 1u);
  EXPECT_TRUE(trades[0].positionalIds);
  input[0].positionalId = false;
  EXPECT_FALSE(pairExecutionsFifo(input)[0].positionalIds);
}

}  // namespace
}  // namespace vp
