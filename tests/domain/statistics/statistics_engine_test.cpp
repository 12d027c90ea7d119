/*
 * Pins down the statistics engine with small worked examples, then compares its combined
 * computations with the separate ones. The early tests build a few trades, call one metric and
 * check a number that can be derived by hand, including what happens with missing, zero or
 * one-sided data. Later tests cover grouping, the equity curve and calendar days across clock
 * changes. The last two run larger or awkward inputs, where the one-pass breakdown must equal its
 * parts and daily sums must match a plain map to the last bit. Tests whose dates depend on the
 * local zone set it through a guard object.
 */
#include "domain/statistics/statistics_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "domain/statistics/stats_internal.h"
#include "stats_test_support.h"

namespace vp {
namespace {

using SE = StatisticsEngine;
using test::localMs;
using test::trade;
using test::utcMs;

// Trades closed one hour apart, in the given order.
std::vector<TradeStats> closedInOrder(const std::vector<std::optional<double>>& rs,
                                      const std::vector<const char*>& codes = {}) {
  std::vector<TradeStats> out;
  for (size_t i = 0; i < rs.size(); ++i) {
    // The code list may be shorter than the R list or hold null entries; those trades get no
    // result.
    auto t = trade("t" + std::to_string(i), rs[i], i < codes.size() && codes[i] ? std::optional<std::string>(codes[i]) : std::nullopt);
    // The index serves as the hour of a single day, so exit order equals list order and no two
    // trades tie.
    t.exitTime = utcMs(2024, 1, 1, static_cast<int>(i));
    out.push_back(t);
  }
  return out;
}

TEST(StatisticsEngineTest, EmptyListGivesTheEmptySummaryAndEveryMetricAgrees) {
  const std::vector<TradeStats> none;
  // Single metrics are compared with the shared empty summary, so the fallback of each metric
  // tested here must stay in step with it.
  const auto& e = SummaryMetrics::empty();
  EXPECT_EQ(SE::computeSummary(none), e);
  EXPECT_EQ(SE::winRateTrades(none), e.winRateTrades);
  EXPECT_EQ(SE::profitFactor(none), e.profitFactor);
  EXPECT_EQ(SE::sharpe(none), e.sharpe);
  EXPECT_EQ(SE::bestFixedR(none), e.bestFixedR);
  EXPECT_EQ(SE::sqn(none), e.sqn);
  EXPECT_EQ(SE::oneToOneRate(none), e.oneToOneRate);
  EXPECT_EQ(SE::computeDetailedBreakdown(none), DetailedBreakdown::empty());
}

TEST(StatisticsEngineTest, ResultCodesDecideWinsLossesAndTheLossStreak) {
  EXPECT_TRUE(SE::isWinResult("Manual_TP"));
  EXPECT_TRUE(SE::isLossResult("manual_sl"));
  EXPECT_TRUE(SE::isBreakEvenResult("Break Even"));
  EXPECT_FALSE(SE::isWinResult("win"));
  EXPECT_FALSE(SE::isWinResult(std::nullopt));

  // The R values are 1 and -1, yet neither a win nor a loss results: the code decides, not the
  // sign of R.
  auto onlyBe = closedInOrder({1, -1}, {"breakeven", "breakeven"});
  EXPECT_EQ(SE::winRateTrades(onlyBe), 0);
  EXPECT_EQ(SE::maxLossSequence(onlyBe), 0);

  auto mixed = closedInOrder({-1, -1, 1, -1, -1, -1, -1}, {"stop", "manual_sl", "take", "stop", "stop", "bogus", "stop"});
  EXPECT_EQ(SE::maxLossSequence(mixed), 2);  // the unknown code ends the run
  // One win among the six trades with a known code; the seventh, with the unknown code, is left
  // out of the divisor.
  EXPECT_DOUBLE_EQ(SE::winRateTrades(mixed), 100.0 / 6.0);
}

TEST(StatisticsEngineTest, ChronologicalDropsOpenTradesAndBreaksTiesById) {
  auto b = trade("b");
  b.exitTime = 5;
  auto a = trade("a");
  a.exitTime = 5;
  auto early = trade("z");
  early.exitTime = 1;
  auto open = trade("open");
  // The input is out of order on purpose. The trades a and b tie at 5 and come out by id, and the
  // trade without an exit disappears.
  auto out = SE::chronological({b, open, a, early});
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].tradeId, "z");
  EXPECT_EQ(out[1].tradeId, "a");
  EXPECT_EQ(out[2].tradeId, "b");
}

TEST(StatisticsEngineTest, DrawdownPeakStartsAtTheFirstRunningSum) {
  struct Case {
    std::vector<std::optional<double>> rs;
    double expected;
  };
  // The first case has running sums 1, -1, -0.5, -1.5, so the fall from the peak is 2.5. The
  // second has -2, -1: the peak starts at -2 and nothing falls below it, while a peak starting at
  // zero would give 2.
  const Case cases[] = {
      {{1, -2, 0.5, -1}, 2.5},
      {{-2, 1}, 0},
      {{1, -2}, 2},
      {{std::nullopt, -1, 3, -4}, 4},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(SE::maxDrawdown(closedInOrder(c.rs)), c.expected) << ::testing::PrintToString(c.rs);
  }
  // The money twin reads pnlNet.
  auto money = closedInOrder({std::nullopt, std::nullopt});
  money[0].pnlNet = 100;
  money[1].pnlNet = -40;
  EXPECT_DOUBLE_EQ(SE::maxDrawdownPnl(money), 40);
}

TEST(StatisticsEngineTest, WorkedExamplesOfTheRatios) {
  // Sharpe: day values 1, -1, 2 over 10 days.
  test::LocalZoneGuard zone("America/New_York");
  std::vector<TradeStats> days;
  // With the clock change inside, these midnights lie 239 hours apart from first to last, one hour
  // short of ten full days. The span has to be counted in calendar dates to come out as 10.
  const int64_t dates[] = {localMs(2024, 3, 1), localMs(2024, 3, 5), localMs(2024, 3, 11)};
  const double values[] = {1, -1, 2};
  for (int i = 0; i < 3; ++i) {
    auto t = trade("d" + std::to_string(i), values[i]);
    t.entryDate = dates[i];  // spans the clock change of 10 March
    days.push_back(t);
  }
  // This trade's 50 R would swamp the other values, so the result also shows that trades without
  // an entry date are skipped.
  days.push_back(trade("no date", 50));
  // The mean is 0.6667 and the population deviation 1.2472. Three days in ten extrapolate to 109.6
  // a year, so 0.5345 times the root of 109.6 gives 5.595.
  EXPECT_NEAR(SE::sharpe(days), 5.595, 5e-4);
  EXPECT_EQ(SE::sharpe({days[0]}), 0);

  // SQN: 2, -1, 1.5, -0.5.
  std::vector<TradeStats> sqnTrades;
  for (double r : {2.0, -1.0, 1.5, -0.5}) sqnTrades.push_back(trade("s", r));
  // The mean is 0.5 and the squared deviations add up to 6.5. Dividing by n - 1 = 3 gives a
  // deviation of 1.472, and 0.5 / 1.472 times the root of 4 is 0.6794.
  EXPECT_NEAR(*SE::sqn(sqnTrades), 0.6794, 5e-5);
  // Equal results have no spread to divide by, so there is no value instead of infinity.
  EXPECT_EQ(SE::sqn({trade("a", 1), trade("b", 1)}), std::nullopt);
  std::vector<TradeStats> many;
  for (int i = 0; i < 150; ++i) many.push_back(trade("m", i % 2 ? 2.0 : -1.0));
  // Every result lies 1.5 from the mean, hence 2.25 per trade over n - 1 = 149. The factor 10
  // below is the root of 100, not of 150, because the trade count is capped there.
  double mean = 0.5, sd = std::sqrt(150 * 2.25 / 149);
  EXPECT_NEAR(*SE::sqn(many), mean / sd * 10, 1e-12);

  // Kelly: W 0.6, payoff 1.5 (wins 1.5, losses -1).
  std::vector<TradeStats> kelly;
  for (int i = 0; i < 3; ++i) kelly.push_back(trade("w", 1.5));
  for (int i = 0; i < 2; ++i) kelly.push_back(trade("l", -1));
  // 0.6 - 0.4 / 1.5 = 0.3333, expressed in percent.
  EXPECT_NEAR(*SE::kellyPercent(kelly), 33.333, 1e-3);
  EXPECT_DOUBLE_EQ(*SE::payoffRatio(kelly), 1.5);
}

TEST(StatisticsEngineTest, WinsWithoutLossesGiveInfiniteProfitFactorAndNoPayoff) {
  std::vector<TradeStats> wins = {trade("a", 2), trade("b", 1), trade("c")};
  EXPECT_TRUE(std::isinf(SE::profitFactor(wins)));
  EXPECT_EQ(SE::payoffRatio(wins), std::nullopt);
  EXPECT_EQ(SE::kellyPercent(wins), std::nullopt);
  EXPECT_DOUBLE_EQ(SE::expectancy(wins), 1.5);  // the trade without R is left out
  EXPECT_DOUBLE_EQ(SE::totalR(wins), 3);
}

TEST(StatisticsEngineTest, BestFixedRKeepsTheFirstOfEqualResults) {
  auto a = trade("A", 1);
  a.maxR = 3;
  auto b = trade("B", -1);
  b.maxR = 0.5;
  // At a target of 3, A's peak reaches it and adds 3, while B's peak of 0.5 falls short and adds
  // -1, for a total of 2. The trade without maxR can't be judged against a target and isn't
  // counted as used.
  auto best = SE::bestFixedR({a, b, trade("no mfe", 4)});
  EXPECT_DOUBLE_EQ(best.optimalR, 3.0);
  EXPECT_DOUBLE_EQ(best.totalResult, 2.0);
  EXPECT_EQ(best.tradesUsed, 2);

  auto flat = trade("F", 0);
  flat.maxR = 10;  // every target reaches: the results rise, so 5.0 wins
  EXPECT_DOUBLE_EQ(SE::bestFixedR({flat}).optimalR, 5.0);
}

TEST(StatisticsEngineTest, OneToOneFlagsWinOverTheSignOfR) {
  // Once a flag is set, flags alone count: the single flagged trade wins despite its negative R,
  // and the two trades at 2 R add nothing. The rate still divides by all four trades.
  std::vector<TradeStats> flagged = {trade("a", -1), trade("b", 2), trade("c", 2), trade("d")};
  flagged[0].oneToOne = true;
  EXPECT_DOUBLE_EQ(SE::oneToOneRate(flagged), 25);
  EXPECT_DOUBLE_EQ(SE::rslt1k1(flagged), 1);

  std::vector<TradeStats> unflagged = {trade("a", 1.5), trade("b", -1), trade("c", -0.5), trade("d", 0)};
  // Without flags, the sign of R gives +1, -1, -1 and 0, whatever its size. The zero trade stays
  // in the divisor of the rate.
  EXPECT_DOUBLE_EQ(SE::rslt1k1(unflagged), -1);
  EXPECT_DOUBLE_EQ(SE::oneToOneRate(unflagged), 25);
}

TEST(StatisticsEngineTest, OptionalMetricsAndTheirGuards) {
  auto t1 = trade("1", 1, "take");
  t1.maxR = 2;
  t1.followedPlan = true;
  t1.totalFee = 5;
  t1.fee = 2;
  t1.pnlGross = 100;
  t1.plannedRr = 2;
  t1.higherTfBias = "Bullish";
  t1.direction = "Long";
  auto t2 = trade("2", -1, "stop");
  t2.followedPlan = false;
  t2.maeR = -0.8;
  t2.riskDollars = 0;  // no fee per risk from a zero risk
  t2.fee = 1;
  // The two trades fill different fields, so most values here rest on one trade. The first made 1
  // R of a possible 2, hence 50% captured and 1 R left. Its fee of 5 on a gross of 100 gives a
  // drag of 5; the second has a fee but no gross and doesn't enter.
  auto s = SE::computeSummary({t1, t2});
  EXPECT_EQ(s.wrFollowedPlan, 100);
  EXPECT_EQ(s.mistakesCostR, -1);
  EXPECT_EQ(s.captureRate, 50);
  EXPECT_EQ(s.mfeCaptureRatio, s.captureRate);
  EXPECT_EQ(s.rLeftOnTable, 1);
  EXPECT_EQ(s.planExecution, 50);
  EXPECT_EQ(s.feeDrag, 5);  // totalFee wins over fee
  EXPECT_EQ(s.feePerRisk, std::nullopt);
  EXPECT_EQ(s.tfAlignmentWR, 100);
  EXPECT_EQ(s.avgMaeR, -0.8);
  EXPECT_DOUBLE_EQ(s.rLong, 1);

  auto noGross = trade("3");
  noGross.fee = 1;
  noGross.pnlGross = 0;
  EXPECT_EQ(SE::feeDrag({noGross}), std::nullopt) << "no division by a zero gross";
}

TEST(StatisticsEngineTest, NoNanReachesTheSummaryWhenRisksAreZero) {
  auto t = trade("x");
  t.pnlNet = 50;
  t.plannedRiskDollars = 0;
  t.riskDollars = 0;
  auto s = SE::computeSummary({t, t});
  // The check is for NaN alone, so an infinite factor would pass. That is expected with wins and
  // no losses, as the money factor below shows.
  for (double v : {s.totalR, s.expectancy, s.profitFactor, s.sharpe, s.avgWin, s.avgLoss, s.maxDrawdown})
    EXPECT_FALSE(std::isnan(v));
  EXPECT_EQ(s.sqn, std::nullopt);
  EXPECT_TRUE(std::isinf(s.profitFactorPnl));
  EXPECT_EQ(s.winRatePnl, 100);
}

TEST(StatisticsEngineTest, GroupByExpandsJsonArraysAndKeepsFirstSeenOrder) {
  auto london = trade("1", 1, "take");
  london.session = "London";
  auto both = trade("2", -1, "stop");
  // A trade with a JSON list of sessions counts once in each of them, so group counts can add up
  // to more than the number of trades.
  both.session = R"(["London","NY"])";
  auto none = trade("3", 5);
  auto blank = trade("4");
  // Keys aren't trimmed here, so the trailing space makes a third group.
  blank.session = "London ";
  auto g = SE::winRateBySession({london, both, none, blank});
  EXPECT_EQ(g.label, "Session");
  ASSERT_EQ(g.groups.size(), 3u);
  EXPECT_EQ(g.groups[0].key, "London");
  EXPECT_EQ(g.groups[0].tradesCount, 2);
  EXPECT_DOUBLE_EQ(g.groups[0].winRate, 50);
  EXPECT_DOUBLE_EQ(g.groups[0].grossLossR, -1);
  EXPECT_EQ(g.groups[1].key, "NY");
  EXPECT_EQ(g.groups[2].key, "London ");

  // A bare 3 is valid JSON, but only lists are expanded, so it stays a plain key. Repeats inside a
  // list are kept.
  EXPECT_EQ(expandKeyValues(std::string("3")), std::vector<std::string>{"3"});
  EXPECT_TRUE(expandKeyValues(std::string("[]")).empty());
  EXPECT_EQ(expandKeyValues(std::string("[\"A\",\"A\"]")).size(), 2u);
}

TEST(StatisticsEngineTest, EntryQualityOrderDiffersBetweenGroupByAndBreakdown) {
  std::vector<TradeStats> ts = {trade("a", 1), trade("b", 1), trade("c", 1)};
  ts[0].entryQuality = 10;
  ts[1].entryQuality = 2;
  ts[2].entryQuality = 10;
  // The groups stand in the order their keys were first seen, which puts 10 ahead of 2.
  auto g = SE::winRateByEntryQuality(ts);
  ASSERT_EQ(g.groups.size(), 2u);
  EXPECT_EQ(g.groups[0].key, "10");
  EXPECT_EQ(g.groups[0].tradesCount, 2);
  auto eps = SE::entryPointBreakdowns(ts);
  // The breakdown sorts by numeric value instead. Sorting the names as text would put 10 before 2.
  ASSERT_EQ(eps.size(), 2u);
  EXPECT_EQ(eps[0].name, "2");
  EXPECT_EQ(eps[1].name, "10");
}

TEST(StatisticsEngineTest, BreakdownMistakesSetupsAndBuckets) {
  auto a1 = trade("1", -2, "stop");
  a1.mistakeTags = "A";
  auto a2 = trade("2", 1, "take");
  // A one-element list and the plain text above name the same mistake, so A sums -2 and 1 to -1.
  a2.mistakeTags = R"(["A"])";
  auto b = trade("3", -0.5);
  b.mistakeTags = "B";
  b.setup = "ORB";
  auto d = SE::computeDetailedBreakdown({a1, a2, b});
  ASSERT_TRUE(d.ddByMistake);
  ASSERT_EQ(d.ddByMistake->size(), 2u);
  EXPECT_EQ((*d.ddByMistake)[0].key, "A");
  EXPECT_DOUBLE_EQ((*d.ddByMistake)[0].totalR, -1);
  EXPECT_EQ((*d.ddByMistake)[1].key, "B");
  ASSERT_TRUE(d.rBySetup);
  EXPECT_EQ(d.rBySetup->label, "Setup");
  EXPECT_EQ(d.wrLong, 0);
  // No flag map was passed, so the bucket list is absent rather than empty.
  EXPECT_FALSE(d.wrRightBias);

  auto empties = a1;
  empties.mistakeTags = "[]";
  EXPECT_FALSE(SE::ddByMistake({empties}));

  // A trade listed without a value belongs to neither bucket, and with no bucket left the result
  // is absent.
  BoolByTradeId onlyAbsent = {{"1", std::nullopt}};
  EXPECT_FALSE(SE::wrByBooleanBucket({a1}, &onlyAbsent));
  BoolByTradeId yesNo = {{"1", false}, {"2", true}, {"3", false}};
  auto buckets = SE::wrByBooleanBucket({a1, a2, b}, &yesNo);
  ASSERT_TRUE(buckets);
  // No comes before Yes. The Yes bucket holds one winning trade and no loss, which makes its
  // profit factor infinite.
  ASSERT_EQ(buckets->size(), 2u);
  EXPECT_EQ((*buckets)[0].key, "No");
  EXPECT_EQ((*buckets)[0].tradesCount, 2);
  EXPECT_EQ((*buckets)[1].key, "Yes");
  EXPECT_TRUE(std::isinf((*buckets)[1].profitFactor));
}

TEST(StatisticsEngineTest, EquityCurveAndCalendarDays) {
  auto ts = closedInOrder({1, std::nullopt, -0.5}, {"take", "stop", "breakeven"});
  // Without an exit time this trade has no place on the curve, so its 9 R must not appear in it.
  ts.push_back(trade("open", 9));
  auto curve = SE::computeEquityCurve(ts);
  ASSERT_EQ(curve.size(), 3u);
  // A closed trade without R still gets a point: it adds 0 and the curve stays at 1.
  EXPECT_DOUBLE_EQ(curve[1].rValue, 0);
  EXPECT_DOUBLE_EQ(curve[1].cumulativeR, 1);
  EXPECT_DOUBLE_EQ(curve[2].cumulativeR, 0.5);
  EXPECT_EQ(curve[2].tradeIndex, 2);

  test::LocalZoneGuard zone("UTC");
  auto late = trade("late", 1, "take");
  late.exitTime = utcMs(2024, 3, 5, 23, 30);
  // Zone names of this form have the sign reversed, so this one lies two hours ahead of UTC. The
  // zone passed in decides which day a trade belongs to, while the returned date is that day's
  // midnight in the local zone, here UTC.
  auto days = SE::computeCalendarData({ts[0], ts[1], ts[2], late}, findZone("Etc/GMT-2").zone);
  ASSERT_EQ(days.size(), 2u);
  EXPECT_EQ(days[0].date, localMs(2024, 1, 1));
  EXPECT_EQ(days[0].tradesCount, 3);
  EXPECT_EQ(days[0].winCount, 1);
  EXPECT_EQ(days[0].lossCount, 1);
  EXPECT_EQ(days[1].date, localMs(2024, 3, 6)) << "23:30 UTC is the next day at UTC+2";
  EXPECT_TRUE(SE::computeCalendarData({trade("open")}, utcZone()).empty());

  // Both sides of New York's clock changes, and a day met again after another one.
  std::vector<TradeStats> around;
  // The last exit is midnight sharp in New York on 8 March. It comes after the November trades and
  // must still join the day already started by the second exit.
  for (int64_t exit : {utcMs(2026, 3, 8, 4, 30), utcMs(2026, 3, 8, 7, 30), utcMs(2026, 11, 1, 4, 30),
                       utcMs(2026, 11, 1, 6, 30), utcMs(2026, 3, 8, 5, 0)}) {
    around.push_back(trade("t" + std::to_string(around.size()), 1, "take"));
    around.back().exitTime = exit;
  }
  days = SE::computeCalendarData(around, findZone("America/New_York").zone);
  ASSERT_EQ(days.size(), 3u);
  EXPECT_EQ(days[0].date, localMs(2026, 3, 7)) << "04:30 UTC is 23:30 before the spring change";
  EXPECT_EQ(days[0].tradesCount, 1);
  EXPECT_EQ(days[1].date, localMs(2026, 3, 8));
  EXPECT_EQ(days[1].tradesCount, 2);
  EXPECT_EQ(days[2].date, localMs(2026, 11, 1)) << "00:30 and 01:30, either side of the autumn change";
  EXPECT_EQ(days[2].tradesCount, 2);
}

// The breakdown built in one pass must match the per-part computations exactly: same
// groups, same order, same sums, across key lists, repeated keys, blanks and flags.
TEST(StatisticsEngineTest, DetailedBreakdownMatchesEachPartComputedOnItsOwn) {
  // The texts mix missing, empty and plain keys, lists with repeats and non-text members, a broken
  // list and keys with stray spaces. The single letters at the end raise the number of distinct
  // groups.
  const std::vector<std::optional<std::string>> texts = {
      std::nullopt, "", "A", "b", R"(["A","b"])", R"(["A","A"])", " [\"c\"]", "[broken", "[]",
      R"([1,true,null,"A"])", "A ", "d", "e", "f", "g", "h", "i", "j", "k"};
  const std::vector<std::optional<std::string>> codes = {
      std::nullopt, "take", "STOP", "breakeven", "manual_tp", "manual_sl", "trailed", "odd"};
  const std::vector<std::optional<std::string>> dirs = {std::nullopt, "Long", "short", "SHORT", "sideways"};
  std::vector<TradeStats> ts;
  BoolByTradeId level, bias;
  uint64_t seed = 7;
  // A fixed generator with unsigned wraparound gives the same trades on every platform. The shift
  // drops the low bits, which repeat with short periods in a generator of this kind.
  auto next = [&seed](uint64_t n) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return (seed >> 33) % n;
  };
  for (int i = 0; i < 600; ++i) {
    auto t = trade("t" + std::to_string(i));
    if (next(6) != 0) t.rValueNet = (static_cast<double>(next(1000)) - 450.0) / 97.0;
    if (next(5) != 0) t.pnlNet = (static_cast<double>(next(1000)) - 480.0) / 3.0;
    if (!t.rValueNet && next(2)) t.riskDollars = 50;
    t.tradeResult = codes[next(codes.size())];
    t.direction = dirs[next(dirs.size())];
    t.session = texts[next(texts.size())];
    t.style = texts[next(texts.size())];
    t.emotionBefore = texts[next(texts.size())];
    t.mistakeTags = texts[next(texts.size())];
    t.setup = texts[next(texts.size())];
    // The range is -1 to 5, so zero and a negative quality occur too.
    if (next(4) != 0) t.entryQuality = static_cast<int64_t>(next(7)) - 1;
    // Level flags are true, false or not listed. Bias flags are true, listed without a value or
    // not listed, but never false, so that part can have no No bucket.
    if (auto k = next(3); k != 0) level[t.tradeId] = k == 1;
    if (next(4) == 0) bias[t.tradeId] = std::nullopt;
    else if (next(2)) bias[t.tradeId] = true;
    ts.push_back(t);
  }
  const BoolByTradeId noFlags;
  // A null pointer and an empty map must both work. The cast gives both list elements the same
  // type, which the loop needs to deduce its list.
  for (const BoolByTradeId* setupFlags : {static_cast<const BoolByTradeId*>(nullptr), &noFlags}) {
    DetailedBreakdown expected;
    expected.wrLong = SE::wrLongByResult(ts);
    expected.wrShort = SE::wrShortByResult(ts);
    expected.sessionBreakdowns = SE::sessionBreakdowns(ts);
    expected.entryPointBreakdowns = SE::entryPointBreakdowns(ts);
    expected.styleBreakdowns = SE::styleBreakdowns(ts);
    expected.wrByEmotion = SE::wrByEmotion(ts);
    expected.ddByMistake = SE::ddByMistake(ts);
    expected.rBySetup = SE::rBySetup(ts);
    expected.wrRightLevel = SE::wrByBooleanBucket(ts, &level);
    expected.wrRightBias = SE::wrByBooleanBucket(ts, &bias);
    expected.wrRightSetup = SE::wrByBooleanBucket(ts, setupFlags);
    // These two checks make sure the comparison below has real groups in it and doesn't succeed on
    // absent or nearly empty parts.
    ASSERT_TRUE(expected.ddByMistake && expected.rBySetup && expected.wrRightLevel);
    EXPECT_GT(expected.sessionBreakdowns.size(), 9u);
    // Bias comes before level in the argument list, and both have the same type, so the compiler
    // wouldn't notice a swap.
    EXPECT_EQ(SE::computeDetailedBreakdown(ts, &bias, &level, setupFlags), expected);
  }
  // Only blanks and empty key lists: no group at all.
  std::vector<TradeStats> blank(3, trade("x", 1.0, "take"));
  // An empty text, an empty list and a list holding only null each yield no key. They sit in
  // different fields of different trades, so each part meets one of them.
  blank[0].emotionBefore = "";
  blank[1].setup = "[]";
  blank[2].mistakeTags = R"([null])";
  const auto d = SE::computeDetailedBreakdown(blank, &noFlags);
  EXPECT_FALSE(d.wrByEmotion || d.ddByMistake || d.rBySetup || d.wrRightBias);
  EXPECT_TRUE(d.sessionBreakdowns.empty());
}

// Days arriving in any order grow the dense window both ways; one far off sends the days
// to a table. Either way each day's values are added in the order given and the days come
// out ascending.
TEST(StatisticsEngineTest, DailySumsKeepEachDaysOrderWhereverTheDaysFall) {
  constexpr int64_t kDayMs = 86'400'000;
  struct Case {
    const char* name;
    std::vector<int64_t> days;
  };
  const Case cases[] = {
      {"dense window", {500, 3, 500, 100, 3, 1000, 2, 1000, -5, 3}},
      {"scattered", {500, 3, 500, 400'000, 3, -90'000, 1000, 400'000, -5, 3}},
  };
  for (const auto& c : cases) {
    std::vector<int64_t> instants;
    std::vector<double> values;
    std::map<int64_t, double> expected;
    for (size_t i = 0; i < c.days.size(); ++i) {
      // The added hours stay below ten, so every instant remains inside its day. Day -5 at index 8
      // becomes about -4.67 days, which has to round down to -5; truncating toward zero would give
      // -4.
      instants.push_back(c.days[i] * kDayMs + 3'600'000 * static_cast<int64_t>(i));
      // Multiples of 0.1 are mostly inexact in binary. Day 3 adds 0.2, 0.5 and 1.0 in that order,
      // and another order may change the last bit.
      values.push_back(0.1 * static_cast<double>(i + 1));
      expected[c.days[i]] += values.back();
    }
    const auto sums = stats_detail::sumByLocalDay(instants, values, nullptr);
    ASSERT_EQ(sums.size(), expected.size()) << c.name;
    size_t i = 0;
    // The map walks its days in ascending order, so matching by position also checks the order of
    // the result.
    for (const auto& [day, sum] : expected) {
      EXPECT_EQ(sums[i].day, day) << c.name;
      EXPECT_EQ(sums[i].sum, sum) << c.name << ", day " << day;
      ++i;
    }
  }
}

}  // namespace
}  // namespace vp
