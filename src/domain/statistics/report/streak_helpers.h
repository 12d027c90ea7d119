#pragma once
// Streaks over the chronological trades, by result code.
#include <cstdint>
#include <vector>

#include "domain/statistics/trade_stats.h"

namespace vp {

struct DayStreaks {
  int64_t losingDays = 0;
  int64_t winningDays = 0;
  bool operator==(const DayStreaks&) const = default;
};

// All the streaks of the report over one chronological order of the trades.
struct TradeStreaks {
  int64_t longestWinRun = 0;
  double maxPnlWins = 0;
  double maxPnlLosses = 0;
  double avgWins = 0;
  double avgLosses = 0;
  DayStreaks days;
};
TradeStreaks computeTradeStreaks(const std::vector<TradeStats>& trades);

// The summed net P&L of the win (loss) streak whose sum is largest in magnitude.
double maxConsecutivePnlWins(const std::vector<TradeStats>& trades);
double maxConsecutivePnlLosses(const std::vector<TradeStats>& trades);
double avgConsecutiveWins(const std::vector<TradeStats>& trades);
double avgConsecutiveLosses(const std::vector<TradeStats>& trades);
// Longest runs of days (by entry date) with a positive and a negative net P&L sum.
DayStreaks maxConsecutiveDayStreaks(const std::vector<TradeStats>& trades);
// Longest win run where a loss resets the run and any other trade leaves it as is.
int64_t longestWinRun(const std::vector<TradeStats>& trades);
// The trades with an exit time, oldest first, ties by trade id, as pointers into `trades`:
// the order of StatisticsEngine::chronological without copying the records.
std::vector<const TradeStats*> chronologicalRefs(const std::vector<TradeStats>& trades);

}  // namespace vp
