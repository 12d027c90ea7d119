/*
 * Finds the stretch in which the cumulative net R moved furthest away from its running extreme.
 * One chronological scan serves both public functions: the sign flips the comparisons, so the
 * running peak of the drawdown becomes a running low for the run-up.
 */
#include "domain/statistics/report/drawdown_period.h"

#include "domain/statistics/report/streak_helpers.h"

namespace vp {

namespace {

// sign +1: drawdown from a running peak; -1: run-up from a running low.
std::optional<DrawdownPeriod> extremePeriod(const std::vector<TradeStats>& trades, double sign) {
  double sum = 0, mark = 0, deepest = 0;
  std::optional<int64_t> markTime, start, end;
  for (const TradeStats* p : chronologicalRefs(trades)) {
    const TradeStats& t = *p;
    auto r = t.effectiveNetR();
    if (!r) continue;
    sum += *r;
    if (sign * sum > sign * mark) {
      mark = sum;
      markTime = t.exitTime;
    }
    // Results of +2, -1, -2, +4 give sums of 2, 1, -1, 3. With sign +1 the mark stays 2 until the
    // third trade, where the move is 3; with sign -1 the mark drops to -1 there and the fourth
    // trade makes a move of 4.
    const double move = sign * (mark - sum);
    if (move > deepest) {
      deepest = move;
      end = t.exitTime;
      // markTime is empty until some trade sets a mark, so a new deepest move from the starting
      // level clears `start` and the result may end up as none.
      start = markTime;
    }
  }
  if (deepest > 0 && start && end) return DrawdownPeriod{*start, *end, deepest};
  return std::nullopt;
}

}  // namespace

std::optional<DrawdownPeriod> computeMaxDrawdownPeriod(const std::vector<TradeStats>& trades) {
  return extremePeriod(trades, 1);
}

std::optional<DrawdownPeriod> computeMaxRunUpPeriod(const std::vector<TradeStats>& trades) {
  return extremePeriod(trades, -1);
}

}  // namespace vp
