#include "domain/statistics/report/streak_helpers.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <tuple>

#include "domain/statistics/statistics_engine.h"
#include "domain/utils/time_utils.h"

namespace vp {

namespace {

struct StreakStats {
  int64_t longest = 0;
  int64_t totalLength = 0;
  int64_t count = 0;
  double extremeSum = 0;
};

StreakStats scan(const std::function<bool(const TradeStats&)>& member,
                 const std::function<double(const TradeStats&)>& valueOf, const std::vector<TradeStats>& trades) {
  StreakStats s;
  int64_t length = 0;
  double sum = 0;
  auto close = [&] {
    if (length == 0) return;
    ++s.count;
    s.totalLength += length;
    if (length > s.longest) s.longest = length;
    if (std::abs(sum) > std::abs(s.extremeSum)) s.extremeSum = sum;
    length = 0;
    sum = 0;
  };
  for (const TradeStats* p : chronologicalRefs(trades)) {
    const TradeStats& t = *p;
    if (member(t)) {
      ++length;
      sum += valueOf(t);
    } else {
      close();
    }
  }
  close();
  return s;
}

bool isWin(const TradeStats& t) { return StatisticsEngine::isWinResult(t.tradeResult); }
bool isLoss(const TradeStats& t) { return StatisticsEngine::isLossResult(t.tradeResult); }
double pnl(const TradeStats& t) { return t.pnlNet.value_or(0); }
double zero(const TradeStats&) { return 0; }

double average(const StreakStats& s) {
  return s.count ? static_cast<double>(s.totalLength) / static_cast<double>(s.count) : 0.0;
}

}  // namespace

double maxConsecutivePnlWins(const std::vector<TradeStats>& trades) { return scan(isWin, pnl, trades).extremeSum; }
double maxConsecutivePnlLosses(const std::vector<TradeStats>& trades) { return scan(isLoss, pnl, trades).extremeSum; }
double avgConsecutiveWins(const std::vector<TradeStats>& trades) { return average(scan(isWin, zero, trades)); }
double avgConsecutiveLosses(const std::vector<TradeStats>& trades) { return average(scan(isLoss, zero, trades)); }

DayStreaks maxConsecutiveDayStreaks(const std::vector<TradeStats>& trades) {
  std::map<std::tuple<int, int, int>, double> days;
  for (const auto& t : trades) {
    if (!t.entryDate || !t.pnlNet) continue;
    auto f = fieldsAt(*t.entryDate, localZone());
    days[{f.year, f.month, f.day}] += *t.pnlNet;
  }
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
      green = red = 0;
    }
    out.winningDays = std::max(out.winningDays, green);
    out.losingDays = std::max(out.losingDays, red);
  }
  return out;
}

int64_t longestWinRun(const std::vector<TradeStats>& trades) {
  int64_t run = 0, best = 0;
  for (const TradeStats* p : chronologicalRefs(trades)) {
    const TradeStats& t = *p;
    if (isWin(t)) {
      best = std::max(best, ++run);
    } else if (isLoss(t)) {
      run = 0;
    }
  }
  return best;
}

std::vector<const TradeStats*> chronologicalRefs(const std::vector<TradeStats>& trades) {
  std::vector<const TradeStats*> out;
  out.reserve(trades.size());
  for (const auto& t : trades)
    if (t.exitTime) out.push_back(&t);
  std::stable_sort(out.begin(), out.end(), [](const TradeStats* a, const TradeStats* b) {
    if (*a->exitTime != *b->exitTime) return *a->exitTime < *b->exitTime;
    return a->tradeId < b->tradeId;
  });
  return out;
}

}  // namespace vp
