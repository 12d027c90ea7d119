/*
 * Checks the search for the factor combinations with the best and worst scores, such as a ticker
 * with a session. Small trade lists pin the counts of evaluated and qualified combinations, the
 * treatment of infinite profit factors and empty matches, the limit of four factors and
 * cancellation. A larger random list is then searched a second time by bruteForce, which shares no
 * search code with the optimizer and takes only the profit factor from the statistics engine.
 * Trades come from tr, and each test changes the factors it wants to vary.
 */
#include "domain/statistics/optimizer/combinatorial_optimizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>

#include "domain/statistics/statistics_engine.h"
#include "domain/utils/time_utils.h"

namespace vp {
namespace {

// Ticker and direction are the same on each trade, so neither takes part in the search until a
// test gives it a second value.
TradeStats tr(std::string id, std::optional<double> r, std::optional<std::string> result = std::nullopt) {
  TradeStats t;
  t.tradeId = std::move(id);
  t.rValueNet = r;
  t.tradeResult = std::move(result);
  t.ticker = "ES";
  t.direction = "long";
  return t;
}

TEST(CombinatorialOptimizer, EmptyWhenNoTradesOrEveryFactorConstant) {
  EXPECT_EQ(hyperEdge({}, 10), CombinatorialResult::empty());
  // The two trades differ only in R, which is not a factor. No factor has two values, so there is
  // nothing to combine and the count stays 0 even with a minimum of 0.
  std::vector<TradeStats> same{tr("a", 1), tr("b", -1)};
  auto result = hyperEdge(same, 0);
  EXPECT_EQ(result.evaluatedCount, 0);
  EXPECT_TRUE(result.edges.empty());
}

TEST(CombinatorialOptimizer, ThreeAndFourValuesGiveNineteenTuples) {
  std::vector<TradeStats> trades;
  const char* tickers[] = {"ES", "NQ", "CL"};
  const char* sessions[] = {"London", "NY", "Asia", "Sydney"};
  // Twelve is the least common multiple of 3 and 4, so each pair of ticker and session occurs
  // exactly once and meets the minimum of one trade. Direction stays constant and adds nothing to
  // the count.
  for (int i = 0; i < 12; ++i) {
    auto t = tr("t" + std::to_string(i), i % 2 ? 1.0 : -0.5, i % 2 ? "take" : "stop");
    t.ticker = tickers[i % 3];
    t.session = sessions[i % 4];
    trades.push_back(t);
  }
  auto result = hyperEdge(trades, 1);
  EXPECT_EQ(result.evaluatedCount, 3 + 4 + 3 * 4);
}

TEST(CombinatorialOptimizer, InfiniteProfitFactorIsLeftOutAndZeroScoreIsNeverAHole) {
  // Ticker A: wins only (infinite PF); B: mixed; C: no net R at all (PF 0).
  std::vector<TradeStats> trades{tr("1", 2, "take"), tr("2", 1, "take"),  tr("3", 2, "take"),
                                 tr("4", -1, "stop"), tr("5", std::nullopt), tr("6", std::nullopt)};
  trades[0].ticker = trades[1].ticker = "A";
  trades[2].ticker = trades[3].ticker = "B";
  trades[4].ticker = trades[5].ticker = "C";
  auto result = hyperEdge(trades, 2);
  EXPECT_EQ(result.evaluatedCount, 3);
  // All three tickers are evaluated, but A has no loss and its infinite profit factor keeps it
  // from qualifying.
  EXPECT_EQ(result.qualifiedCount, 2);
  ASSERT_EQ(result.edges.size(), 2u);
  EXPECT_EQ(result.edges[0].label(), "B");
  // The score is the square root of the trade count times the profit factor: B has 2 trades and 2
  // / 1 = 2.
  EXPECT_DOUBLE_EQ(result.edges[0].score, std::sqrt(2.0) * 2.0);
  EXPECT_DOUBLE_EQ(result.edges[0].winRate, 50);
  EXPECT_DOUBLE_EQ(result.edges[0].avgLoss, -1);
  EXPECT_EQ(result.edges[1].label(), "C");
  // A score of 0 still makes C an edge, but it is kept out of the holes.
  EXPECT_EQ(result.edges[1].score, 0);
  ASSERT_EQ(result.holes.size(), 1u);  // B is both an edge and a hole
  EXPECT_EQ(result.holes[0].label(), "B");
}

TEST(CombinatorialOptimizer, OnlyInfiniteProfitFactorsLeaveBothListsEmpty) {
  std::vector<TradeStats> trades{tr("1", 1, "take"), tr("2", 2, "take")};
  // Gives the ticker a second value so that there is something to evaluate. Each ticker then holds
  // one winning trade and no loss, so both are evaluated and neither qualifies.
  trades[1].ticker = "NQ";
  auto result = hyperEdge(trades, 1);
  EXPECT_EQ(result.evaluatedCount, 2);
  EXPECT_EQ(result.qualifiedCount, 0);
  EXPECT_TRUE(result.edges.empty());
  EXPECT_TRUE(result.holes.empty());
}

TEST(CombinatorialOptimizer, MinimumOfZeroAdmitsEmptyCombinations) {
  std::vector<TradeStats> trades{tr("1", 1, "take"), tr("2", -1, "stop")};
  trades[0].ticker = "A";
  trades[1].ticker = "B";
  trades[0].direction = "long";
  trades[1].direction = "short";
  auto result = hyperEdge(trades, 0);
  // Two tickers, two directions and their four pairs.
  EXPECT_EQ(result.evaluatedCount, 2 + 2 + 4);
  // A+short and B+long match nothing: PF 0, count 0, still qualified.
  EXPECT_EQ(result.qualifiedCount, 3 + 2);  // B, short, B+short (loss only: PF 0) + two empties
  // Qualifying is not enough: a combination without trades must also reach the edge list.
  bool sawEmpty = false;
  for (const auto& e : result.edges) sawEmpty |= e.tradeCount == 0;
  EXPECT_TRUE(sawEmpty);
}

TEST(CombinatorialOptimizer, MultiSelectSessionCountsForEachValue) {
  std::vector<TradeStats> trades{tr("1", 1, "take"), tr("2", -1, "stop"), tr("3", 2, "take")};
  // Several sessions are stored as a JSON array in the one text field. This trade counts for
  // London and for NY, so London gets 2 trades although only one has it as plain text.
  trades[0].session = "[\"London\",\"NY\"]";
  trades[1].session = "London";
  trades[2].session = "NY";
  trades[2].ticker = "NQ";  // keeps a second factor
  trades[1].ticker = "NQ";
  auto result = hyperEdge(trades, 1);
  // Starts at -1 so that a missing London edge cannot be mistaken for one with no trades.
  int64_t londonCount = -1;
  for (const auto& e : result.edges)
    if (e.factors.size() == 1 && e.factors[0] == FactorValue{"Session", "London"}) londonCount = e.tradeCount;
  EXPECT_EQ(londonCount, 2);
}

TEST(CombinatorialOptimizer, NeverTriesFiveFactors) {
  std::vector<TradeStats> trades;
  // Gives five factors two values each. Ticker, session and stop type change together, so many
  // tuples match no trade, and the minimum is therefore 0.
  for (int i = 0; i < 4; ++i) {
    auto t = tr(std::to_string(i), i % 2 ? 1.0 : -1.0);
    t.ticker = i % 2 ? "A" : "B";
    t.direction = i / 2 ? "long" : "short";
    t.session = i % 2 ? "S1" : "S2";
    t.style = i / 2 ? "X" : "Y";
    t.stopType = i % 2 ? "hard" : "soft";
    trades.push_back(t);
  }
  // C(5,1)*2 + C(5,2)*4 + C(5,3)*8 + C(5,4)*16, no 5-factor term (which would add 32).
  EXPECT_EQ(hyperEdge(trades, 0).evaluatedCount, 10 + 40 + 80 + 80);
}

TEST(CombinatorialOptimizer, CancelledSearchGivesNothing) {
  // The flag is set before the search starts, so the overload that takes it must return no value,
  // not a partial or empty result. The same flag, once cleared, lets the same search finish.
  std::atomic<bool> cancelled{true};
  std::vector<TradeStats> trades{tr("1", 1), tr("2", -1)};
  trades[1].ticker = "B";
  EXPECT_FALSE(hyperEdge(trades, 0, cancelled).has_value());
  cancelled = false;
  EXPECT_TRUE(hyperEdge(trades, 0, cancelled).has_value());
}

// Independent brute force: every factor subset as a bit mask, every value tuple by a
// mixed-radix counter, matches found by scanning the trades, the profit factor taken
// from the statistics engine.
struct Brute {
  // Lies below any possible score, so the first qualified combination replaces it even when its
  // score is 0.
  double bestScore = -1;
  // Labels of all combinations that tie for the best score, since the optimizer may rank any of
  // them first.
  std::set<std::string> bestLabels;
  int64_t qualified = 0;
};

// Returns the best score, the labels that reach it and the number of qualified combinations. It
// reads the session as plain text, so it suits only trades with a single session.
Brute bruteForce(const std::vector<TradeStats>& trades, int64_t minTrades) {
  using Get = std::optional<std::string> (*)(const TradeStats&);
  // The order of the getters fixes the order of the parts in a label. Labels are compared as text
  // with those of the optimizer, so both have to name the factors in the same order.
  std::vector<Get> gets = {[](const TradeStats& t) { return std::optional<std::string>(t.ticker); },
                           [](const TradeStats& t) { return std::optional<std::string>(t.direction); },
                           [](const TradeStats& t) { return std::optional<std::string>(t.session); },
                           [](const TradeStats& t) { return std::optional<std::string>(t.style); },
                           [](const TradeStats& t) { return std::optional<std::string>(t.stopType); }};
  std::vector<std::vector<std::string>> values;
  std::vector<Get> used;
  for (auto g : gets) {
    std::vector<std::string> vs;
    for (const auto& t : trades)
      if (auto v = g(t); v && std::find(vs.begin(), vs.end(), *v) == vs.end()) vs.push_back(*v);
    // A factor with fewer than two values cannot tell trades apart and is left out, as in the
    // optimizer.
    if (vs.size() >= 2) {
      values.push_back(vs);
      used.push_back(g);
    }
  }
  Brute out;
  const int f = static_cast<int>(used.size());
  // Each bit stands for one used factor, and starting at 1 skips the empty subset. Five factors
  // give masks 1 to 31.
  for (int mask = 1; mask < (1 << f); ++mask) {
    std::vector<int> idx;
    for (int i = 0; i < f; ++i)
      if (mask & (1 << i)) idx.push_back(i);
    // Keeps to the optimizer's limit of four factors; with five in use this skips only mask 31.
    if (idx.size() > 4) continue;
    // One digit per chosen factor, each an index into that factor's values.
    std::vector<size_t> digit(idx.size(), 0);
    for (;;) {
      std::vector<TradeStats> match;
      for (const auto& t : trades) {
        bool all = true;
        // A trade without a value for the factor compares unequal to any text, so it never
        // matches.
        for (size_t j = 0; j < idx.size(); ++j) all = all && used[idx[j]](t) == values[idx[j]][digit[j]];
        if (all) match.push_back(t);
      }
      if (static_cast<int64_t>(match.size()) >= minTrades) {
        double pf = StatisticsEngine::profitFactor(match);
        // Infinite profit factors are dropped before counting, to agree with the optimizer's
        // qualified count.
        if (!std::isinf(pf)) {
          ++out.qualified;
          double score = std::sqrt(static_cast<double>(match.size())) * pf;
          std::string label;
          for (size_t j = 0; j < idx.size(); ++j) label += (j ? " + " : "") + values[idx[j]][digit[j]];
          // Differences up to 1e-12 count as a tie, so rounding does not split equal scores. A
          // clearly better score starts a new label set, while a tie adds to the current one.
          if (score > out.bestScore + 1e-12) {
            out.bestScore = score;
            out.bestLabels = {label};
          } else if (std::abs(score - out.bestScore) <= 1e-12) {
            out.bestLabels.insert(label);
          }
        }
      }
      // Advances the first digit and carries on overflow: with 4 and 2 values, digits 3,0 become
      // 0,1. When the carry runs past the last digit, all tuples have been seen and the loop ends.
      size_t j = 0;
      while (j < idx.size() && ++digit[j] == values[idx[j]].size()) digit[j++] = 0;
      if (j == idx.size()) break;
    }
  }
  return out;
}

TEST(CombinatorialOptimizer, BestCombinationAgreesWithBruteForce) {
  // The fixed seed repeats the same draws from the generator, and both searches get the same list,
  // so no expected number depends on the values drawn.
  std::mt19937 rng(7);
  const char* tickers[] = {"ES", "NQ", "CL", "GC"};
  const char* sessions[] = {"London", "NY", "Asia"};
  const char* styles[] = {"scalp", "swing"};
  const char* stops[] = {"hard", "mental", "trailing"};
  std::vector<TradeStats> trades;
  for (int i = 0; i < 300; ++i) {
    double r = std::uniform_real_distribution<double>(-1.5, 2.5)(rng);
    // Rounds R to quarters, so 0.6 becomes 0.5. The result text is taken from the value before
    // rounding, so a small win may be stored with an R of 0.
    auto t = tr("t" + std::to_string(i), std::round(r * 4) / 4, r > 0 ? "take" : "stop");
    t.ticker = tickers[rng() % 4];
    t.direction = rng() % 2 ? "long" : "short";
    t.session = sessions[rng() % 3];
    t.style = styles[rng() % 2];
    t.stopType = stops[rng() % 3];
    trades.push_back(t);
  }
  // The higher minimum removes thinly filled combinations, so the filter is checked at two levels.
  for (int64_t minTrades : {5, 15}) {
    auto result = hyperEdge(trades, minTrades);
    auto brute = bruteForce(trades, minTrades);
    SCOPED_TRACE("minTrades " + std::to_string(minTrades));
    EXPECT_EQ(result.qualifiedCount, brute.qualified);
    ASSERT_FALSE(result.edges.empty());
    EXPECT_NEAR(result.edges[0].score, brute.bestScore, 1e-9);
    // Accepts any label that ties for the best score, as the order among equals is not fixed here.
    EXPECT_TRUE(brute.bestLabels.count(result.edges[0].label())) << result.edges[0].label();
    // Edges run from the best score down and holes from the worst up. Equal neighbours are
    // allowed.
    for (size_t i = 1; i < result.edges.size(); ++i) EXPECT_GE(result.edges[i - 1].score, result.edges[i].score);
    for (size_t i = 1; i < result.holes.size(); ++i) EXPECT_LE(result.holes[i - 1].score, result.holes[i].score);
  }
}

TEST(CombinatorialOptimizer, DayAndHourFactorsReadTheLocalEntryFields) {
  // Day and hour are read in the local zone, so the expected labels hold only with a fixed one. It
  // is set back at the end so that later tests do not run in UTC.
  setLocalZoneForTesting(utcZone());
  std::vector<TradeStats> trades{tr("1", 1), tr("2", -1)};
  trades[0].entryDate = 1765756800000;  // Mon 2025-12-15
  // Nine hours after midnight gives H:09. The second trade lies a day later at 14 hours, which
  // gives Tue and H:14.
  trades[0].entryTime = 1765756800000 + 9 * 3600000;
  trades[1].entryDate = 1765756800000 + 86400000;
  trades[1].entryTime = 1765756800000 + 86400000 + 14 * 3600000;
  auto result = hyperEdge(trades, 1);
  std::set<std::string> labels;
  // Takes only the first factor of each edge, which for a single-factor edge is the whole
  // combination.
  for (const auto& e : result.edges) labels.insert(e.factors[0].toString());
  EXPECT_TRUE(labels.count("Day=Mon") || labels.count("Day=Tue"));
  EXPECT_TRUE(labels.count("Hour=H:09") || labels.count("Hour=H:14"));
  setLocalZoneForTesting(nullptr);
}

}  // namespace
}  // namespace vp
