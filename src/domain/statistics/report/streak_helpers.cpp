/*
 * Sorts trades by exit time and walks them once to measure win and loss streaks, while day streaks
 * come from a separate pass grouped by entry date. The scans work on pointers from
 * chronologicalRefs, so the input list must stay alive and unchanged meanwhile. A trade without an
 * exit time is left out of the trade streaks but can still count towards the day streaks.
 */
#include "domain/statistics/report/streak_helpers.h"

#include <algorithm>
#include <cmath>

#include "domain/statistics/statistics_engine.h"
#include "domain/statistics/stats_internal.h"
#include "domain/utils/compensated_sum.h"
#include "domain/utils/time_utils.h"

namespace vp {

namespace {

struct StreakStats {
  int64_t longest = 0;
  int64_t totalLength = 0;
  int64_t count = 0;
  double extremeSum = 0;
};

// One streak kind (wins or losses) fed trade by trade in chronological order.
struct StreakScan {
  StreakStats stats;
  int64_t length = 0;
  CompensatedSum sum;
  // A non-member ends the streak, so a break-even trade closes both the win scan and the loss
  // scan.
  void add(bool member, double value) {
    if (member) {
      ++length;
      sum += value;
    } else {
      close();
    }
  }
  // Must also run after the last trade, or a streak still open there would be lost; with no open
  // streak it does nothing.
  void close() {
    if (length == 0) return;
    ++stats.count;
    stats.totalLength += length;
    if (length > stats.longest) stats.longest = length;
    // Compares magnitudes but keeps the sign: sums of -3 and -5 leave -5, and of two equal
    // magnitudes the earlier stays.
    if (std::abs(sum.value()) > std::abs(stats.extremeSum)) stats.extremeSum = sum.value();
    length = 0;
    sum = {};
  }
};

double average(const StreakStats& s) {
  return s.count ? static_cast<double>(s.totalLength) / static_cast<double>(s.count) : 0.0;
}

// Every streak over one chronological order: the sort is the costly part, so it is done once.
TradeStreaks streaksInOrder(const std::vector<const TradeStats*>& chrono) {
  StreakScan wins, losses;
  int64_t run = 0, best = 0;
  for (const TradeStats* t : chrono) {
    const bool win = StatisticsEngine::isWinResult(t->tradeResult);
    const bool loss = StatisticsEngine::isLossResult(t->tradeResult);
    // A missing net P&L adds 0 to the sum yet still lengthens the streak.
    const double pnl = t->pnlNet.value_or(0);
    wins.add(win, pnl);
    losses.add(loss, pnl);
    // Unlike the scans, this run survives a trade that is neither: win, break-even, win gives
    // longestWinRun 2 but avgWins 1.
    if (win) best = std::max(best, ++run);
    else if (loss) run = 0;
  }
  wins.close();
  losses.close();
  TradeStreaks out;
  out.longestWinRun = best;
  out.maxPnlWins = wins.stats.extremeSum;
  out.maxPnlLosses = losses.stats.extremeSum;
  out.avgWins = average(wins.stats);
  out.avgLosses = average(losses.stats);
  return out;
}

}  // namespace

TradeStreaks computeTradeStreaks(const std::vector<TradeStats>& trades) {
  TradeStreaks out = streaksInOrder(chronologicalRefs(trades));
  out.days = maxConsecutiveDayStreaks(trades);
  return out;
}

// This and the four single getters below each sort and scan afresh; for several figures
// computeTradeStreaks does it once.
double maxConsecutivePnlWins(const std::vector<TradeStats>& trades) {
  return streaksInOrder(chronologicalRefs(trades)).maxPnlWins;
}
double maxConsecutivePnlLosses(const std::vector<TradeStats>& trades) {
  return streaksInOrder(chronologicalRefs(trades)).maxPnlLosses;
}
double avgConsecutiveWins(const std::vector<TradeStats>& trades) {
  return streaksInOrder(chronologicalRefs(trades)).avgWins;
}
double avgConsecutiveLosses(const std::vector<TradeStats>& trades) {
  return streaksInOrder(chronologicalRefs(trades)).avgLosses;
}
int64_t longestWinRun(const std::vector<TradeStats>& trades) {
  return streaksInOrder(chronologicalRefs(trades)).longestWinRun;
}

DayStreaks maxConsecutiveDayStreaks(const std::vector<TradeStats>& trades) {
  std::vector<int64_t> instants;
  std::vector<double> values;
  instants.reserve(trades.size());
  values.reserve(trades.size());
  for (const auto& t : trades) {
    // Both are needed: instants and values are parallel, entry i of one belonging to entry i of
    // the other.
    if (!t.entryDate || !t.pnlNet) continue;
    instants.push_back(*t.entryDate);
    values.push_back(*t.pnlNet);
  }
  const std::vector<stats_detail::DaySum> days = stats_detail::sumByLocalDay(instants, values, localZone());
  DayStreaks out;
  int64_t green = 0, red = 0;
  for (const auto& [day, sum] : days) {
    if (sum > 0) {
      ++green;
      red = 0;
    } else if (sum < 0) {
      ++red;
      green = 0;
    } else {
      // A day that nets to exactly 0 ends both runs: day sums 5, 2, 0, 1 give winningDays 2.
      green = red = 0;
    }
    out.winningDays = std::max(out.winningDays, green);
    out.losingDays = std::max(out.losingDays, red);
  }
  return out;
}

std::vector<const TradeStats*> chronologicalRefs(const std::vector<TradeStats>& trades) {
  // Sort compact keys rather than chasing pointers into the large records; the id (then
  // the place in the list, as a stable sort keeps it) only breaks ties of the exit time.
  struct Key {
    int64_t exit;
    size_t index;
  };
  std::vector<Key> keys;
  keys.reserve(trades.size());
  for (size_t i = 0; i < trades.size(); ++i)
    if (trades[i].exitTime) keys.push_back({*trades[i].exitTime, i});
  auto before = [&trades](const Key& a, const Key& b) {
    if (a.exit != b.exit) return a.exit < b.exit;
    const int byId = trades[a.index].tradeId.str().compare(trades[b.index].tradeId);
    if (byId != 0) return byId < 0;
    return a.index < b.index;
  };
  // An already ordered list costs one linear check instead of a sort.
  if (!std::is_sorted(keys.begin(), keys.end(), before)) std::sort(keys.begin(), keys.end(), before);
  std::vector<const TradeStats*> out;
  out.reserve(keys.size());
  for (const auto& k : keys) out.push_back(&trades[k.index]);
  return out;
}

}  // namespace vp
