#pragma once
// How results spread: histograms, streak frequencies and average win against average
// loss, each over net R and over net P&L. A positive value is a win, a negative one a
// loss, zero or absent neither.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "domain/statistics/trade_stats.h"

namespace vp {

struct DistributionBin {
  double lower = 0;
  double upper = 0;
  int64_t count = 0;
  std::string label;
  bool operator==(const DistributionBin&) const = default;
};

// Length -> number of streaks, keys in the order a streak of that length first closed.
using StreakCounts = std::vector<std::pair<int64_t, int64_t>>;

struct StreakInfo {
  StreakCounts winStreaks;
  StreakCounts lossStreaks;
  int64_t longestWin = 0;
  int64_t longestLoss = 0;
  bool operator==(const StreakInfo&) const = default;
};

struct WinLossComparison {
  double avgWin = 0;
  double avgLoss = 0;
  int64_t winCount = 0;
  int64_t lossCount = 0;
  double ratio = 0;
  bool operator==(const WinLossComparison&) const = default;
};

// Bins ascending, contiguous, empty bins included; the last bin is closed at its top.
std::vector<DistributionBin> computePnlDistribution(const std::vector<TradeStats>& trades);
std::vector<DistributionBin> computeDollarPnlDistribution(const std::vector<TradeStats>& trades);
StreakInfo computeStreakDistribution(const std::vector<TradeStats>& trades);
StreakInfo computeDollarStreakDistribution(const std::vector<TradeStats>& trades);
WinLossComparison computeWinLossComparison(const std::vector<TradeStats>& trades);
WinLossComparison computeDollarWinLossComparison(const std::vector<TradeStats>& trades);

}  // namespace vp
