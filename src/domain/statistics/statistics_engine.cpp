/*
 * Computes single statistics by reducing the trades to compact rows, then running a small function
 * over pointers to those rows. viewOf builds the rows, filterRefs and chronologicalRows pick or
 * order pointers without copying rows, and the public StatisticsEngine methods chain these steps.
 * The pointers lead into the View and from there into the caller's list, so both must outlive
 * them; the one-line methods meet this because the temporary View lasts until the end of the full
 * expression. Optional results are absent when no trade qualifies, which keeps that case apart
 * from a real 0.
 */
#include "domain/statistics/statistics_engine.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "domain/statistics/engine_internal.h"
#include "domain/utils/time_utils.h"

// The single metrics, each a pass of its own over the compact rows, and the result codes.

namespace vp {

namespace stats_detail {

Row rowOf(const TradeStats& t) {
  Row row;
  row.src = &t;
  row.r = t.effectiveNetR();
  row.pnlNet = t.pnlNet;
  row.maxR = t.maxR;
  row.maeR = t.maeR;
  row.plannedRr = t.plannedRr;
  row.cost = t.totalFee ? t.totalFee : t.fee;
  row.pnlGross = t.pnlGross;
  row.riskDollars = t.riskDollars;
  row.entryDate = t.entryDate;
  row.exitTime = t.exitTime;
  row.entryQuality = t.entryQuality;
  row.oneToOne = t.oneToOne;
  row.followedPlan = t.followedPlan;
  // Sign form of the result code: a code that is neither win nor loss, break-even included,
  // becomes 0 and stays out of the win rates.
  row.result = isWin(t.tradeResult) ? 1 : isLoss(t.tradeResult) ? -1 : 0;
  if (t.direction) row.direction = matchesLower<"long">(*t.direction) ? 1 : matchesLower<"short">(*t.direction) ? -1 : 0;
  row.scenarioWin = t.scenarioResult && matchesLower<"win">(*t.scenarioResult);
  // Reads row.direction, so it has to follow the line that sets it.
  row.tfAligned = alignedWithBias(t, row.direction);
  return row;
}

View viewOf(const std::vector<TradeStats>& trades) {
  View v;
  v.rows.reserve(trades.size());
  for (const auto& t : trades) v.rows.push_back(rowOf(t));
  // Pointers are taken only once rows is full, since growing the vector could move the rows and
  // leave earlier pointers dangling.
  v.refs.reserve(v.rows.size());
  for (const auto& row : v.rows) v.refs.push_back(&row);
  return v;
}

RowRefs chronologicalRows(const RowRefs& rows) {
  // Sort compact keys rather than chasing pointers; ids only break ties.
  struct Key {
    int64_t exit;
    const Row* row;
  };
  std::vector<Key> keys;
  keys.reserve(rows.size());
  for (const auto* r : rows)
    if (r->exitTime) keys.push_back({*r->exitTime, r});
  std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.exit != b.exit) return a.exit < b.exit;
    return a.row->src->tradeId < b.row->src->tradeId;
  });
  RowRefs out;
  out.reserve(keys.size());
  for (const auto& k : keys) out.push_back(k.row);
  return out;
}

// Win share of the decided trades in percent: 3 wins, 2 losses and 5 other codes give 60, not 30;
// with none decided it is 0.
double winRateOf(const RowRefs& rows) {
  int64_t wins = 0, losses = 0;
  for (const auto* r : rows) {
    if (r->result > 0) ++wins;
    if (r->result < 0) ++losses;
  }
  if (wins + losses == 0) return 0;
  return static_cast<double>(wins) / static_cast<double>(wins + losses) * 100.0;
}

double sumROf(const RowRefs& rows) {
  return compensatedSum(rows, [](const Row* r) { return r->r.value_or(0); });
}

double sumPnlOf(const RowRefs& rows) {
  return compensatedSum(rows, [](const Row* r) { return r->pnlNet.value_or(0); });
}


RowRefs filterRefs(const RowRefs& trades, const std::function<bool(const Row&)>& keep) {
  RowRefs out;
  for (const auto* t : trades)
    if (keep(*t)) out.push_back(t);
  return out;
}


// Summary metrics over pointer lists.
double winRateScenarioOf(const RowRefs& trades) {
  if (trades.empty()) return 0;
  int64_t wins = 0;
  for (const auto* t : trades) {
    if (t->scenarioWin) ++wins;
  }
  // Divides by the whole list, so a trade without a scenario result lowers the rate.
  return static_cast<double>(wins) / static_cast<double>(trades.size()) * 100.0;
}

// Tests whether the flag is present, not its value: a single stored false is enough to switch
// oneToOneRateOf and rslt1k1Of to flag mode.
bool anyOneToOneFlag(const RowRefs& trades) {
  for (const auto* t : trades)
    if (t->oneToOne) return true;
  return false;
}

// One flag on any trade makes flags decide for all, with unset ones counting as misses: true,
// false and two unset give 25. With no flags, a positive R is the hit.
double oneToOneRateOf(const RowRefs& trades) {
  if (trades.empty()) return 0;
  int64_t hits = 0;
  if (anyOneToOneFlag(trades)) {
    for (const auto* t : trades)
      if (t->oneToOne.value_or(false)) ++hits;
  } else {
    for (const auto* t : trades)
      if (t->effectiveNetR().value_or(0) > 0) ++hits;
  }
  return static_cast<double>(hits) / static_cast<double>(trades.size()) * 100.0;
}

// In flag mode this only counts the trues and never subtracts; otherwise it nets the signs of R,
// so R of 2, -1, 0.5 and 0 gives 1.
double rslt1k1Of(const RowRefs& trades) {
  double out = 0;
  if (anyOneToOneFlag(trades)) {
    for (const auto* t : trades)
      if (t->oneToOne.value_or(false)) out += 1;
    return out;
  }
  for (const auto* t : trades) {
    auto r = t->effectiveNetR();
    if (!r || *r == 0) continue;
    out += *r > 0 ? 1 : -1;
  }
  return out;
}

SignedStats rStats(const RowRefs& trades) {
  SignedStats s;
  for (const auto* t : trades) s.add(t->effectiveNetR());
  return s;
}

SignedStats pnlStats(const RowRefs& trades) {
  SignedStats s;
  for (const auto* t : trades) s.add(t->pnlNet);
  return s;
}

// Goes by result code, and any trade that is not a loss ends the run; the rows must already be in
// chronological order.
int64_t maxLossSequenceChrono(const RowRefs& chrono) {
  int64_t best = 0, run = 0;
  for (const auto* t : chrono) {
    if (t->result < 0) {
      best = std::max(best, ++run);
    } else {
      run = 0;
    }
  }
  return best;
}

// Goes by the sign of R, unlike the loss sequence: a trade coded as a win but with a missing or
// zero R ends the run.
int64_t maxWinSequenceChrono(const RowRefs& chrono) {
  int64_t best = 0, run = 0;
  for (const auto* t : chrono) {
    if (t->effectiveNetR().value_or(0) > 0) {
      best = std::max(best, ++run);
    } else {
      run = 0;
    }
  }
  return best;
}



// Mean daily sum over its standard deviation, scaled to a year. Fewer than two days or no spread
// gives 0. Expects byDay in ascending order, since the first and last entries set the span.
double sharpeOfDays(const std::vector<DaySum>& byDay) {
  if (byDay.size() < 2) return 0;
  const double n = static_cast<double>(byDay.size());
  double mean = 0;
  for (const auto& d : byDay) mean += d.sum;
  mean /= n;
  double sq = 0;
  for (const auto& d : byDay) sq += (d.sum - mean) * (d.sum - mean);
  double sd = std::sqrt(sq / n);
  if (sd == 0) return 0;
  double span = std::max<double>(1, static_cast<double>(byDay.back().day - byDay.front().day));
  // Active days per year as observed, capped at 252: 10 days over a span of 73 give about 50,
  // while 10 consecutive days would give about 406 and are cut to 252.
  double daysPerYear = std::min(252.0, n / (span / 365.25));
  return mean / sd * std::sqrt(daysPerYear);
}

double sharpeOf(const RowRefs& trades) {
  // R summed per local entry date, in trade order within a day.
  std::vector<int64_t> instants;
  std::vector<double> values;
  instants.reserve(trades.size());
  values.reserve(trades.size());
  for (const auto* t : trades) {
    // A trade without an entry date has no day to join; one without R still joins its day with 0.
    if (!t->entryDate) continue;
    instants.push_back(*t->entryDate);
    values.push_back(t->effectiveNetR().value_or(0));
  }
  return sharpeOfDays(sumByLocalDay(instants, values, localZone()));
}

// Replays the trades with a fixed target from 0.5 to 5 in steps of 0.5: a trade whose maxR reached
// the target earns the target, any other keeps its own R. For (R 1, maxR 2) and (R -1, maxR 0.3),
// target 2 totals 2 - 1 = 1 and target 2.5 only 0, so optimalR is 2.
BestFixedR bestFixedROf(const RowRefs& trades) {
  std::vector<std::pair<double, double>> usable;  // (R, maxR)
  for (const auto* t : trades) {
    auto r = t->effectiveNetR();
    if (r && t->maxR) usable.emplace_back(*r, *t->maxR);
  }
  if (usable.empty()) return {};
  BestFixedR best;
  bool haveBest = false;
  for (int step = 1; step <= 10; ++step) {
    double target = step * 0.5;
    double result = 0;
    for (const auto& [r, maxR] : usable) result += maxR >= target ? target : r;
    // haveBest lets the first target in even with a negative total; the strict comparison then
    // keeps the smaller target on a tie.
    if (!haveBest || result > best.totalResult) {
      best.optimalR = target;
      best.totalResult = result;
      haveBest = true;
    }
  }
  best.tradesUsed = static_cast<int64_t>(usable.size());
  return best;
}

std::optional<double> optionalWinRate(const RowRefs& trades) {
  int64_t wins = 0, losses = 0;
  for (const auto* t : trades) {
    if (t->result > 0) ++wins;
    if (t->result < 0) ++losses;
  }
  if (wins + losses == 0) return std::nullopt;
  return static_cast<double>(wins) / static_cast<double>(wins + losses) * 100.0;
}

std::optional<double> wrFollowedPlanOf(const RowRefs& trades) {
  // An unset followedPlan equals neither true nor false, so such trades enter neither this figure
  // nor mistakesCostROf.
  return optionalWinRate(filterRefs(trades, [](const Row& t) { return t.followedPlan == true; }));
}

std::optional<double> mistakesCostROf(const RowRefs& trades) {
  auto kept = filterRefs(trades, [](const Row& t) { return t.followedPlan == false; });
  if (kept.empty()) return std::nullopt;
  return sumROf(kept);
}

// Average of the per-trade shares, winners only: R 1 of maxR 2 and R 3 of maxR 4 give (50 + 75) /
// 2 = 62.5.
std::optional<double> captureRateOf(const RowRefs& trades) {
  double sum = 0;
  int64_t n = 0;
  for (const auto* t : trades) {
    auto r = t->effectiveNetR();
    if (r && *r > 0 && t->maxR && *t->maxR > 0) {
      sum += *r / *t->maxR;
      ++n;
    }
  }
  if (n == 0) return std::nullopt;
  return sum / static_cast<double>(n) * 100.0;
}

// Picks the same trades as captureRateOf but returns a sum in R: maxR 2 with R 1 and maxR 4 with R
// 3 give 1 + 1 = 2.
std::optional<double> rLeftOnTableOf(const RowRefs& trades) {
  double sum = 0;
  int64_t n = 0;
  for (const auto* t : trades) {
    auto r = t->effectiveNetR();
    if (r && *r > 0 && t->maxR && *t->maxR > 0) {
      sum += *t->maxR - *r;
      ++n;
    }
  }
  if (n == 0) return std::nullopt;
  return sum;
}

// Losing trades count too and pull the mean down: R 1 and R -1, both planned at 2, give 0. A
// plannedRr of 0 or less is skipped, as it is the divisor.
std::optional<double> planExecutionOf(const RowRefs& trades) {
  double sum = 0;
  int64_t n = 0;
  for (const auto* t : trades) {
    auto r = t->effectiveNetR();
    if (r && t->plannedRr && *t->plannedRr > 0) {
      sum += *r / *t->plannedRr;
      ++n;
    }
  }
  if (n == 0) return std::nullopt;
  return sum / static_cast<double>(n) * 100.0;
}

std::optional<double> payoffOf(const SignedStats& r) {
  double w = r.avgWin(), l = r.avgLoss();
  if (w == 0 || l == 0) return std::nullopt;
  return w / std::fabs(l);
}

std::optional<double> sqnOf(const RowRefs& trades) {
  std::vector<double> values;
  for (const auto* t : trades)
    if (auto r = t->effectiveNetR()) values.push_back(*r);
  const size_t n = values.size();
  if (n < 2) return std::nullopt;
  double mean = 0;
  for (double v : values) mean += v;
  mean /= static_cast<double>(n);
  double sq = 0;
  for (double v : values) sq += (v - mean) * (v - mean);
  double sd = std::sqrt(sq / static_cast<double>(n - 1));
  if (sd == 0) return std::nullopt;
  // The count is capped at 100, so beyond that more trades no longer raise the score by
  // themselves. R of 1, 2 and 3 has mean 2 and sample deviation 1, giving 2 * sqrt(3), about 3.46.
  return mean / sd * std::sqrt(static_cast<double>(std::min<size_t>(n, 100)));
}

// Win share less loss share over payoff: half the trades won at payoff 2 gives (0.5 - 0.5 / 2) *
// 100 = 25. A negative result is returned as is.
std::optional<double> kellyOf(const SignedStats& r) {
  auto payoff = payoffOf(r);
  if (!payoff || *payoff == 0) return std::nullopt;
  if (r.wins + r.losses == 0) return std::nullopt;
  double w = static_cast<double>(r.wins) / static_cast<double>(r.wins + r.losses);
  if (w == 0) return std::nullopt;
  return (w - (1 - w) / *payoff) * 100.0;
}


std::optional<double> feeDragOf(const RowRefs& trades) {
  double cost = 0, gross = 0;
  int64_t n = 0;
  for (const auto* t : trades) {
    const auto& c = t->cost;
    if (c && t->pnlGross) {
      cost += *c;
      // Absolute values, so wins and losses don't cancel: gross 100 and -50 with a cost of 3 each
      // give 6 / 150, or 4 percent.
      gross += std::fabs(*t->pnlGross);
      ++n;
    }
  }
  if (n == 0 || gross == 0) return std::nullopt;
  return cost / gross * 100.0;
}

// Ratio of the sums, not a mean of ratios: costs 1 and 5 on risks 100 and 200 give 6 / 300, or 2
// percent. Only positive risks are added, so n above 0 also means a non-zero divisor.
std::optional<double> feePerRiskOf(const RowRefs& trades) {
  double cost = 0, risk = 0;
  int64_t n = 0;
  for (const auto* t : trades) {
    const auto& c = t->cost;
    if (c && t->riskDollars && *t->riskDollars > 0) {
      cost += *c;
      risk += *t->riskDollars;
      ++n;
    }
  }
  if (n == 0) return std::nullopt;
  return cost / risk * 100.0;
}

std::optional<double> tfAlignmentOf(const RowRefs& trades) {
  return optionalWinRate(filterRefs(trades, [](const Row& t) { return t.tfAligned; }));
}

std::optional<double> avgMaeROf(const RowRefs& trades) {
  double sum = 0;
  int64_t n = 0;
  for (const auto* t : trades)
    if (t->maeR) {
      sum += *t->maeR;
      ++n;
    }
  if (n == 0) return std::nullopt;
  return sum / static_cast<double>(n);
}

double winRatePnlOf(const SignedStats& p) {
  if (p.wins + p.losses == 0) return 0;
  return static_cast<double>(p.wins) / static_cast<double>(p.wins + p.losses) * 100.0;
}

// dir matches the row's code, 1 for long and -1 for short; money picks net P&L over R, and a
// missing value adds 0.
double directionSum(const RowRefs& trades, int dir, bool money) {
  CompensatedSum sum;
  for (const auto* t : trades)
    if (t->direction == dir) sum += money ? t->pnlNet.value_or(0) : t->effectiveNetR().value_or(0);
  return sum.value();
}

}  // namespace stats_detail

using namespace stats_detail;

// One shared constant, created on the first call and kept for the rest of the run, so callers may
// hold the reference.
const SummaryMetrics& SummaryMetrics::empty() {
  static const SummaryMetrics value{};
  return value;
}

bool StatisticsEngine::isWinResult(const SharedText& code) { return isWin(code); }
bool StatisticsEngine::isLossResult(const SharedText& code) { return isLoss(code); }
bool StatisticsEngine::isBreakEvenResult(const SharedText& code) {
  if (!code) return false;
  return matchesLower<"breakeven">(*code) || matchesLower<"be">(*code) || matchesLower<"break-even">(*code) ||
         matchesLower<"break even">(*code);
}

StatisticsEngine::List StatisticsEngine::chronological(const List& trades) {
  List out;
  const View view = viewOf(trades);
  for (const auto* r : chronologicalRows(view.refs)) out.push_back(*r->src);
  return out;
}

int64_t StatisticsEngine::tradesCount(const List& t) { return static_cast<int64_t>(t.size()); }
double StatisticsEngine::winRateScenario(const List& t) { return winRateScenarioOf(viewOf(t).refs); }
double StatisticsEngine::winRateTrades(const List& t) { return winRateOf(viewOf(t).refs); }
double StatisticsEngine::oneToOneRate(const List& t) { return oneToOneRateOf(viewOf(t).refs); }
double StatisticsEngine::totalR(const List& t) { return sumROf(viewOf(t).refs); }
double StatisticsEngine::rLong(const List& t) { return directionSum(viewOf(t).refs, 1, false); }
double StatisticsEngine::rShort(const List& t) { return directionSum(viewOf(t).refs, -1, false); }
double StatisticsEngine::rslt1k1(const List& t) { return rslt1k1Of(viewOf(t).refs); }
double StatisticsEngine::profitFactor(const List& t) { return rStats(viewOf(t).refs).pf(); }
double StatisticsEngine::expectancy(const List& t) { return rStats(viewOf(t).refs).mean(); }
double StatisticsEngine::avgWin(const List& t) { return rStats(viewOf(t).refs).avgWin(); }
double StatisticsEngine::avgLoss(const List& t) { return rStats(viewOf(t).refs).avgLoss(); }
// Sequences and drawdowns depend on order, so the rows are sorted first and trades without an exit
// time don't count.
int64_t StatisticsEngine::maxLossSequence(const List& t) {
  return maxLossSequenceChrono(chronologicalRows(viewOf(t).refs));
}
int64_t StatisticsEngine::maxWinSequence(const List& t) {
  return maxWinSequenceChrono(chronologicalRows(viewOf(t).refs));
}
double StatisticsEngine::maxDrawdown(const List& t) {
  return maxDrawdownChrono(chronologicalRows(viewOf(t).refs),
                           [](const Row* x) { return x->r.value_or(0); });
}
double StatisticsEngine::maxDrawdownPnl(const List& t) {
  return maxDrawdownChrono(chronologicalRows(viewOf(t).refs),
                           [](const Row* x) { return x->pnlNet.value_or(0); });
}
double StatisticsEngine::sharpe(const List& t) { return sharpeOf(viewOf(t).refs); }
BestFixedR StatisticsEngine::bestFixedR(const List& t) { return bestFixedROf(viewOf(t).refs); }
std::optional<double> StatisticsEngine::wrFollowedPlan(const List& t) { return wrFollowedPlanOf(viewOf(t).refs); }
std::optional<double> StatisticsEngine::mistakesCostR(const List& t) { return mistakesCostROf(viewOf(t).refs); }
std::optional<double> StatisticsEngine::captureRate(const List& t) { return captureRateOf(viewOf(t).refs); }
std::optional<double> StatisticsEngine::rLeftOnTable(const List& t) { return rLeftOnTableOf(viewOf(t).refs); }
std::optional<double> StatisticsEngine::planExecution(const List& t) { return planExecutionOf(viewOf(t).refs); }
std::optional<double> StatisticsEngine::payoffRatio(const List& t) { return payoffOf(rStats(viewOf(t).refs)); }
std::optional<double> StatisticsEngine::sqn(const List& t) { return sqnOf(viewOf(t).refs); }
std::optional<double> StatisticsEngine::kellyPercent(const List& t) { return kellyOf(rStats(viewOf(t).refs)); }
std::optional<double> StatisticsEngine::feeDrag(const List& t) { return feeDragOf(viewOf(t).refs); }
std::optional<double> StatisticsEngine::feePerRisk(const List& t) { return feePerRiskOf(viewOf(t).refs); }
std::optional<double> StatisticsEngine::tfAlignmentWR(const List& t) { return tfAlignmentOf(viewOf(t).refs); }
std::optional<double> StatisticsEngine::avgMaeR(const List& t) { return avgMaeROf(viewOf(t).refs); }
double StatisticsEngine::winRatePnl(const List& t) { return winRatePnlOf(pnlStats(viewOf(t).refs)); }
double StatisticsEngine::profitFactorPnl(const List& t) { return pnlStats(viewOf(t).refs).pf(); }
double StatisticsEngine::expectancyPnl(const List& t) { return pnlStats(viewOf(t).refs).mean(); }
double StatisticsEngine::avgWinPnl(const List& t) { return pnlStats(viewOf(t).refs).avgWin(); }
double StatisticsEngine::avgLossPnl(const List& t) { return pnlStats(viewOf(t).refs).avgLoss(); }
double StatisticsEngine::pnlLong(const List& t) { return directionSum(viewOf(t).refs, 1, true); }
double StatisticsEngine::pnlShort(const List& t) { return directionSum(viewOf(t).refs, -1, true); }
std::pair<double, double> StatisticsEngine::grossSplitR(const List& t) {
  SignedStats r = rStats(viewOf(t).refs);
  return {r.grossWin(), -r.grossLoss()};
}

}  // namespace vp
