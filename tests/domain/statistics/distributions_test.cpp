/*
 * Builds small lists of trades by hand and checks the histograms, streaks and win/loss figures
 * computed from them against counts worked out in advance. The R tests set each trade's R value,
 * and the money tests go through withPnl, which sets the net amount instead. total adds up the bin
 * counts, so a test can tell whether a value was dropped or counted twice.
 */
#include "domain/statistics/distributions.h"

#include <gtest/gtest.h>

#include "stats_test_support.h"

namespace vp {
namespace {

using test::trade;

std::vector<TradeStats> withPnl(const std::vector<double>& values) {
  std::vector<TradeStats> out;
  for (double v : values) {
    auto t = trade("p");
    t.pnlNet = v;
    out.push_back(t);
  }
  return out;
}

int64_t total(const std::vector<DistributionBin>& bins) {
  int64_t n = 0;
  for (const auto& b : bins) n += b.count;
  return n;
}

TEST(DistributionsTest, RHistogramOfHalfRBins) {
  // A label names the lower edge of its bin: 0.2 falls in 0.0R and 2.1 in 2.0R. Empty bins between
  // the lowest and highest value stay in the list, and trade d, with no R, is not counted, so the
  // counts add up to 3.
  auto bins = computePnlDistribution({trade("a", -1), trade("b", 0.2), trade("c", 2.1), trade("d")});
  const char* labels[] = {"-1.0R", "-0.5R", "0.0R", "0.5R", "1.0R", "1.5R", "2.0R"};
  const int64_t counts[] = {1, 0, 1, 0, 0, 0, 1};
  ASSERT_EQ(bins.size(), 7u);
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(bins[i].label, labels[i]);
    EXPECT_EQ(bins[i].count, counts[i]) << labels[i];
  }
  // A value that sits on an edge belongs to the bin it opens, so 0.5 is counted in 0.5R and not in
  // 0.0R.
  auto half = computePnlDistribution({trade("a", 0.5), trade("b", 0)});
  EXPECT_EQ(half.back().label, "0.5R");
  EXPECT_EQ(half.back().count, 1);
  EXPECT_TRUE(computePnlDistribution({trade("none")}).empty());
}

struct MoneyCase {
  const char* name;
  std::vector<double> values;
  double firstLower, width;
  size_t bins;
};

// Every value lands in exactly one bin, also where repeated addition of a width that
// is not a binary fraction would drift past the last edge.
TEST(DistributionsTest, MoneyHistogramKeepsEveryValue) {
  // In the first case 8 bins of 0.2 from -1.0 end at 0.6, which is also the largest value. In the
  // second, 12 bins of 40 from -320 end at 160, past the 150.
  static const MoneyCase cases[] = {
      {"spread under 12 units", {0.14, 0.6, -0.87}, -1.0, 0.2, 8},
      {"width 40", {-300, 150, 0}, -320, 40, 12},
      {"width 300", {0, 3000}, 0, 300, 11},
      {"small width", {0.01, 0.49}, 0, 0.1, 5},
  };
  for (const auto& c : cases) {
    auto bins = computeDollarPnlDistribution(withPnl(c.values));
    ASSERT_EQ(bins.size(), c.bins) << c.name;
    EXPECT_NEAR(bins.front().lower, c.firstLower, 1e-9) << c.name;
    EXPECT_NEAR(bins.front().upper - bins.front().lower, c.width, 1e-9) << c.name;
    EXPECT_EQ(total(bins), static_cast<int64_t>(c.values.size())) << c.name;
    // Neighbouring edges are compared exactly, without a tolerance, so the smallest gap or overlap
    // between two bins fails.
    for (size_t i = 1; i < bins.size(); ++i) EXPECT_EQ(bins[i].lower, bins[i - 1].upper) << c.name;
  }
  auto fixed = computeDollarPnlDistribution(withPnl({0.14, 0.6, -0.87}));
  EXPECT_EQ(fixed.back().count, 1) << "0.6 belongs to the last, closed bin";
  // The range is that of the width 40 case, so the last bin starts at -320 + 11 * 40 = 120.
  EXPECT_EQ(computeDollarPnlDistribution(withPnl({-300, 150})).back().label, "120");
}

TEST(DistributionsTest, AWildRValueDoesNotExhaustMemory) {
  // Half-R bins from 0 to 1e15 would number about 2e15. The bin count has to stay bounded while
  // both trades are still counted.
  auto bins = computePnlDistribution({trade("a", 0), trade("b", 1e15)});
  EXPECT_LE(bins.size(), 100000u);
  EXPECT_EQ(total(bins), 2);
}

TEST(DistributionsTest, EqualMoneyValuesGiveOneBin) {
  auto bins = computeDollarPnlDistribution(withPnl({120, 120, 120}));
  ASSERT_EQ(bins.size(), 1u);
  // With no spread to divide, the bin is one unit wide around the value, and the label is the
  // value itself, not the lower edge.
  EXPECT_EQ(bins[0], (DistributionBin{119.5, 120.5, 3, "120"}));
}

TEST(DistributionsTest, StreaksInExitOrder) {
  std::vector<TradeStats> ts;
  // In exit order this reads as two wins, a zero, one win, two losses, a missing value and one
  // loss. Both the zero and the missing value end a streak: without them there would be a run of
  // three wins and one of three losses.
  const std::optional<double> rs[] = {1, 2, 0, 1, -1, -1, std::nullopt, -2};
  for (size_t i = 0; i < std::size(rs); ++i) {
    auto t = trade("t" + std::to_string(i), rs[i]);
    t.exitTime = static_cast<int64_t>(100 + i);  // inserted in reverse: exit order decides
    ts.insert(ts.begin(), t);
  }
  // This trade has an R but no exit time, so it has no place in the order and adds no loss streak.
  ts.push_back(trade("open", -5));
  auto s = computeStreakDistribution(ts);
  EXPECT_EQ(s.winStreaks, (StreakCounts{{2, 1}, {1, 1}}));
  EXPECT_EQ(s.lossStreaks, (StreakCounts{{2, 1}, {1, 1}}));
  EXPECT_EQ(s.longestWin, 2);
  EXPECT_EQ(s.longestLoss, 2);
  EXPECT_EQ(computeStreakDistribution({trade("x")}), StreakInfo{});
}

TEST(DistributionsTest, WinLossComparison) {
  auto c = computeWinLossComparison({trade("a", 2), trade("b", 1), trade("c", -0.5), trade("d", 0), trade("e")});
  // The wins average (2 + 1) / 2 = 1.5, the single loss is -0.5, and the ratio is 1.5 / 0.5 = 3.
  // The zero and the missing R count on neither side.
  EXPECT_EQ(c, (WinLossComparison{1.5, -0.5, 2, 1, 3}));
  // Without a loss the ratio is 0, not infinity.
  EXPECT_EQ(computeWinLossComparison({trade("a", 2)}), (WinLossComparison{2, 0, 1, 0, 0}));
  // The dollar variant does not fall back on R: a trade that has only an R value gives the default
  // result.
  EXPECT_EQ(computeDollarWinLossComparison({trade("a", 2)}), WinLossComparison{});
}

}  // namespace
}  // namespace vp
