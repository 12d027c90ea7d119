/*
 * Projects from past trades whether a strategy could meet a set of account rules, and at what risk
 * per trade. propCalcTradeFacts reduces the trade list to facts that do not depend on the input;
 * computePropCalc combines them with the limits and the risk entered, so one set of facts can
 * serve many inputs. Its steps build on one another: win rate and loss probability feed the risk
 * caps, the caps decide whether projections are made, and the verdict comes last. Infinity stands
 * for a cap that does not apply, and NaN is carried through to the verdict.
 */
#include "domain/statistics/prop_calculator.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "domain/statistics/engine_internal.h"
#include "domain/statistics/statistics_engine.h"
#include "domain/statistics/stats_internal.h"
#include "domain/utils/time_utils.h"

namespace vp {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Given as "once per" when a streak's probability underflows to 0, where the division would have
// no finite answer.
constexpr int64_t kNeverOnce = 2147483647;
constexpr double kDaysPerMonth = 30.44;
constexpr int64_t kMsPerDay = 86'400'000;

// A NaN margin is passed on so that it reaches the caps and ends as insufficient data instead of a
// plausible number.
double clamp01KeepNan(double v) { return std::isnan(v) ? v : std::clamp(v, 0.0, 1.0); }

// The exit date as the record holds it: the calendar day of the instant in the machine's
// zone, keyed by its local midnight. Trades are taken one after another: neighbours mostly
// share a day, and the zone's offset period is kept between them.
class ExitDays {
 public:
  int64_t keyOf(int64_t exitMs) {
    const int64_t day = _days.of(exitMs);
    // `_has` is needed because a first day of 0 would otherwise match the initial `_day` and
    // return a key that was not computed.
    if (!_has || day != _day) {
      _has = true;
      _day = day;
      _key = stats_detail::localMidnightOfDay(day);
    }
    return _key;
  }

 private:
  stats_detail::LocalDays _days{localZone()};
  bool _has = false;
  int64_t _day = 0, _key = 0;
};

// NaN does not equal itself, so without the second test two results holding the same NaN would
// compare as different.
bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

int64_t ceilInt(double v) { return saturatingInt64(std::ceil(v)); }

// Replays the trades at `x` money per R against the account limits. A risk that is zero, negative
// or NaN, or a history without R, counts as still in progress.
PropCalcStatus replayStatus(const PropCalcTradeFacts& facts, const PropCalcInput& input, double x) {
  if (!(x > 0)) return PropCalcStatus::inProgress;
  if (facts.chronologicalR.empty()) return PropCalcStatus::inProgress;
  double equity = 0, peak = 0;
  std::map<int64_t, double> days;
  for (const auto& [r, day] : facts.chronologicalR) {
    equity += r * x;
    // The peak starts at 0, so opening losses count as drawdown. At x = 100, results of +2, -1 and
    // -3 give equity 200, 100 and -200, a drawdown of 400.
    if (equity > peak) peak = equity;
    // Returns at once, so a drawdown breach outranks a daily breach and a target reached later.
    if (peak - equity >= input.maxDrawdown) return PropCalcStatus::ddFail;
    days[day] += r * x;
  }
  // Days are judged by their final totals, not by their lowest point on the way.
  double worst = kInf;
  for (const auto& [day, total] : days) worst = std::min(worst, total);
  if (worst <= -input.dailyLossLimit) return PropCalcStatus::dllFail;
  // The target is tested against the closing equity; touching it earlier does not count.
  return equity >= input.profitTarget ? PropCalcStatus::passed : PropCalcStatus::inProgress;
}

// `p` is the chance that a trade does not win. The negated comparisons turn away NaN as well as
// values of zero or less.
std::vector<StreakRow> buildStreakTable(int64_t maxLosses, int64_t n, double p, double maxDrawdown, double risk) {
  std::vector<StreakRow> rows;
  if (!(p > 0) || n <= 0 || maxLosses <= 2 || !(risk > 0) || !(maxDrawdown > 0)) return rows;
  for (int64_t k : streakLengths(maxLosses)) {
    StreakRow row;
    row.length = k;
    // Treats trades as independent: at p = 0.5 a run of 3 has probability 0.125, once per 8
    // trades. With a risk of 100 and a drawdown limit of 1000 it uses 30 percent.
    row.probability = std::pow(p, static_cast<double>(k));
    row.oncePerTrades = row.probability > 0 ? ceilInt(1 / row.probability) : kNeverOnce;
    row.lossAmount = static_cast<double>(k) * risk;
    row.mddPercent = static_cast<double>(k) * risk / maxDrawdown * 100;
    rows.push_back(row);
  }
  return rows;
}

std::vector<InstrumentUtilization> computeInstruments(const PropCalcTradeFacts& facts, double x) {
  std::vector<InstrumentUtilization> out;
  if (facts.tickerRisk.empty() || std::isinf(x) || std::isnan(x)) return out;
  for (const auto& [ticker, sum, count] : facts.tickerRisk) {
    InstrumentUtilization u;
    u.ticker = ticker;
    u.avgRiskPerContract = sum / static_cast<double>(count);
    u.trades = count;
    const double ratio = x / u.avgRiskPerContract;
    if (!std::isnan(ratio)) {
      // Rounds first so that a ratio a hair below a whole number through floating-point error does
      // not lose a contract. A real shortfall is caught next: 500 at 180 each is 2.78, which
      // rounds to 3, but 540 exceeds 500, so it becomes 2 and uses 72 percent.
      const double rounded = std::round(ratio);
      // Never more contracts than the risk holds.
      u.contracts = saturatingInt64(rounded * u.avgRiskPerContract > x ? std::floor(ratio) : rounded);
    }
    u.utilizationPct = x > 0 ? static_cast<double>(u.contracts) * u.avgRiskPerContract / x * 100 : 0;
    out.push_back(std::move(u));
  }
  // Stable, so tickers with equal trade counts keep the order in which the facts list them.
  std::stable_sort(out.begin(), out.end(),
                   [](const InstrumentUtilization& a, const InstrumentUtilization& b) { return a.trades > b.trades; });
  return out;
}

// Compares two ways to size a position in whole contracts: rounding down, and adding one more when
// the overshoot is within the tolerance. Effects are summed as money, separately for winners and
// losers.
RoundingAnalysisResult buildRoundingAnalysis(const PropCalcTradeFacts& facts, double risk, double tolerance) {
  if (!(risk > 0)) return RoundingAnalysisResult::empty().copyWithToleranceFraction(tolerance);
  RoundingAnalysisResult r;
  r.risk = risk;
  r.toleranceFraction = tolerance;
  for (const auto& [rValue, c] : facts.roundingInputs) {
    ++r.tradesWithRequiredFields;
    const double n = std::floor(risk / c);
    // One contract already costs more than the risk, so the trade is counted as having its fields
    // but not analysed.
    if (!(n >= 1)) continue;
    const double leftover = risk - n * c;
    // For a risk of 500 at 180 per contract, two fit and 140 is left over; a third would overshoot
    // by 40. A tolerance of 0.1 allows 50, so it is added. An exact fit leaves nothing over and is
    // not rounded up.
    const bool roundUp = leftover > 0 && c - leftover <= risk * tolerance;
    ++r.tradesAnalysed;
    if (rValue > 0) {
      // In that example a 2R winner misses 280 by rounding down, while the added contract gains
      // 360.
      r.floorMissed += leftover * rValue;
      if (roundUp) r.smartExtraGain += c * rValue;
    } else if (rValue < 0) {
      r.floorSaved += leftover * -rValue;
      if (roundUp) r.smartExtraLoss += c * -rValue;
    }
  }
  if (r.tradesAnalysed == 0) {
    return RoundingAnalysisResult::empty()
        .copyWithRisk(risk)
        .copyWithToleranceFraction(tolerance)
        .copyWithTradesWithRequiredFields(r.tradesWithRequiredFields);
  }
  r.floorNet = r.floorSaved - r.floorMissed;
  r.smartNet = r.smartExtraGain - r.smartExtraLoss;
  return r;
}

// The order of the tests matters: a small sample or an unbounded risk is reported before the edge
// is judged, and an edge at or below zero fails whatever the projection says.
PropCalcVerdict verdictOf(int64_t d, int64_t k, bool meets, int64_t n, double edge, double dd, double rec) {
  if (n < 20 || std::isinf(rec) || std::isnan(rec)) return PropCalcVerdict::insufficientData;
  if (edge <= 0) return PropCalcVerdict::fail;
  if (!meets) return PropCalcVerdict::fail;
  // A negative `d` means that no day count could be projected, which is treated like a path that
  // is too long.
  const bool slow = d < 0 || d > 60;
  const bool deep = k >= 1 && dd > static_cast<double>(k);
  if (edge >= 0.05 && !slow && !deep) return PropCalcVerdict::pass;
  return PropCalcVerdict::risky;
}

// Must follow the conditions of verdictOf: the risky case names the first cause that applies, with
// a thin edge ahead of drawdown and drawdown ahead of slowness.
std::string verdictReasonOf(int64_t d, int64_t k, PropCalcVerdict verdict, double edge, double dd) {
  switch (verdict) {
    case PropCalcVerdict::insufficientData:
      return "Not enough trades to project a prop firm pass.";
    case PropCalcVerdict::fail:
      return edge > 0 ? "Projected monthly P&L falls short of the profit target."
                      : "Edge sits below break-even \u2014 strategy unlikely to pass.";
    case PropCalcVerdict::risky:
      if (edge < 0.05) return "Edge over break-even is razor-thin \u2014 small slippage flips the result.";
      if (k > 0 && dd > static_cast<double>(k)) return "Observed drawdown already exceeds the 99% streak budget.";
      return "Path to target may take longer than a typical evaluation window.";
    case PropCalcVerdict::pass:
      return "Strategy can pass \u2014 expected in ~" + std::to_string(d < 1 ? 0 : d) + " trading days.";
  }
  return {};
}

}  // namespace

// Casting a double outside the int64_t range is undefined, so both ends are clamped first. NaN
// fails both comparisons and would reach the cast: callers have to rule it out.
int64_t saturatingInt64(double value) {
  constexpr double kTop = 9223372036854775807.0;  // 2^63, the first double beyond the range
  if (value >= kTop) return std::numeric_limits<int64_t>::max();
  if (value <= -kTop) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

// Gives the streak lengths to tabulate, ascending from 3 and no longer than 50. A limit below 3
// gives an empty list.
std::vector<int64_t> streakLengths(int64_t maxLosses) {
  const int64_t top = std::min<int64_t>(maxLosses, 50);
  const int64_t span = top - 3;
  std::vector<int64_t> lengths;
  // With more than ten lengths to show, ten are spread evenly and both ends kept: a top of 50
  // gives 3, 8, 13, 19, 24, 29, 34, 40, 45, 50. The steps are then wider than one, so rounding
  // cannot merge two of them.
  if (span + 1 > 10) {
    std::set<int64_t> set{3, top};
    for (int i = 1; i <= 8; ++i)
      set.insert(static_cast<int64_t>(std::round(static_cast<double>(span) / 9 * i + 3)));
    lengths.assign(set.begin(), set.end());
  } else {
    for (int64_t k = 3; k <= top; ++k) lengths.push_back(k);
  }
  return lengths;
}

const RoundingAnalysisResult& RoundingAnalysisResult::empty() {
  static const RoundingAnalysisResult kEmpty{};
  return kEmpty;
}

RoundingAnalysisResult RoundingAnalysisResult::copyWithRisk(double value) const {
  RoundingAnalysisResult r = empty();
  r.risk = value;
  return r;
}

RoundingAnalysisResult RoundingAnalysisResult::copyWithToleranceFraction(double value) const {
  RoundingAnalysisResult r = *this;
  r.toleranceFraction = value;
  return r;
}

RoundingAnalysisResult RoundingAnalysisResult::copyWithTradesWithRequiredFields(int64_t value) const {
  RoundingAnalysisResult r = *this;
  r.tradesWithRequiredFields = value;
  return r;
}

const PropCalcResult& PropCalcResult::empty() {
  static const PropCalcResult kEmpty{};
  return kEmpty;
}

PropCalcResult PropCalcResult::copyWith(int64_t trades, int64_t days) const {
  PropCalcResult r = *this;
  r.tradeCount = trades;
  r.dayCount = days;
  return r;
}

bool PropCalcResult::operator==(const PropCalcResult& o) const {
  // The two arrays must list the same fields in the same order. A new double belongs in both, so
  // that NaN compares equal; other types go into the ties below.
  const double a[] = {strategyDrawdownR, worstDayR,     winRate,       payoffRatio,         breakEvenWinRate,
                      edge,              ddRiskCap,     dllRiskCap,    streakRiskCap,       recommendedRisk,
                      expectancyR,       tradesPerMonth, projectedMonthlyPnl, tradesPerDay, projectedDailyPnl,
                      totalR,            pnlAtRisk,     pnlAtRecommended};
  const double b[] = {o.strategyDrawdownR, o.worstDayR,     o.winRate,       o.payoffRatio,         o.breakEvenWinRate,
                      o.edge,              o.ddRiskCap,     o.dllRiskCap,    o.streakRiskCap,       o.recommendedRisk,
                      o.expectancyR,       o.tradesPerMonth, o.projectedMonthlyPnl, o.tradesPerDay, o.projectedDailyPnl,
                      o.totalR,            o.pnlAtRisk,     o.pnlAtRecommended};
  for (size_t i = 0; i < std::size(a); ++i)
    if (!same(a[i], b[i])) return false;
  return std::tie(streak99, meetsMonthlyTarget, daysToTarget, verdict, verdictReason, instruments, rounding,
                  statusAtRisk, statusAtRecommended, streakTable, rTradeCount, tradeCount, dayCount) ==
         std::tie(o.streak99, o.meetsMonthlyTarget, o.daysToTarget, o.verdict, o.verdictReason, o.instruments,
                  o.rounding, o.statusAtRisk, o.statusAtRecommended, o.streakTable, o.rTradeCount, o.tradeCount,
                  o.dayCount);
}

PropCalcTradeFacts propCalcTradeFacts(const std::vector<TradeStats>& trades) {
  PropCalcTradeFacts f;
  // One pass in list order takes what every fact needs, each exit's day found once: the
  // records are large, and every further pass over them waited on memory.
  struct ByExit {
    // Keeps what the later steps need, so that sorting moves small entries; `index` leads back to
    // the trade for its id.
    int64_t exit;
    size_t index;
    int64_t day;
    std::optional<double> r;
  };
  std::vector<ByExit> byExit;
  byExit.reserve(trades.size());
  ExitDays exitDays;
  std::map<int64_t, double> dayTotals;
  auto today = dayTotals.end();
  // The R trades' sums give the averages and the expectancy as the statistics engine
  // takes them.
  stats_detail::SignedStats rSums;
  f.rValues.reserve(trades.size());
  for (size_t i = 0; i < trades.size(); ++i) {
    const TradeStats& t = trades[i];
    const std::optional<double> r = t.effectiveNetR();
    // R values are collected even from trades without an exit time; those take part in the
    // averages but not in the day totals or replays.
    if (r) {
      f.rValues.push_back(*r);
      rSums.add(r);
    }
    if (t.exitTime) {
      ++f.tradeCount;
      const int64_t day = exitDays.keyOf(*t.exitTime);
      // `today` is the day entry of the previous closed trade, reused while the day stays the
      // same. Iterators of a std::map stay valid as it grows, so keeping one is sound.
      if (today == dayTotals.end() || today->first != day) today = dayTotals.try_emplace(day, 0.0).first;
      // A closed trade without net R adds 0. Its day still counts, and can be the worst one when
      // the other days are positive.
      today->second += r.value_or(0);
      byExit.push_back({*t.exitTime, i, day, r});
    }
    // A positive risk is required because later steps divide by it.
    if (t.riskDollars && *t.riskDollars > 0) {
      if (t.ticker && !t.ticker->empty()) {
        // The linear search keeps tickers in order of first appearance, which settles ties when
        // instruments are sorted.
        auto it = std::find_if(f.tickerRisk.begin(), f.tickerRisk.end(),
                               [&](const auto& e) { return std::get<0>(e) == *t.ticker; });
        if (it == f.tickerRisk.end()) {
          f.tickerRisk.emplace_back(*t.ticker, *t.riskDollars, 1);
        } else {
          std::get<1>(*it) += *t.riskDollars;
          ++std::get<2>(*it);
        }
      }
      if (r) f.roundingInputs.emplace_back(*r, *t.riskDollars);
    }
  }
  f.dayCount = static_cast<int64_t>(dayTotals.size());
  if (dayTotals.size() >= 2)
    f.spanDays = std::max<int64_t>(1, (dayTotals.rbegin()->first - dayTotals.begin()->first) / kMsPerDay);
  // Without any R there is nothing to project: the trade and day counts are kept for the caller,
  // the per-ticker risk is dropped.
  if (f.rValues.empty()) {
    f.tickerRisk.clear();
    f.roundingInputs.clear();
    return f;
  }

  // Chronological as the statistics engine orders trades: exit time, then id.
  std::sort(byExit.begin(), byExit.end(), [&](const ByExit& a, const ByExit& b) {
    if (a.exit != b.exit) return a.exit < b.exit;
    // std::sort may reorder equal elements, so the id decides between trades closed at the same
    // instant; drawdown depends on their order.
    return trades[a.index].tradeId < trades[b.index].tradeId;
  });

  // Drawdown and the worst day, over every trade.
  f.strategyDrawdownR = stats_detail::maxDrawdownChrono(byExit, [](const ByExit& e) { return e.r.value_or(0); });
  if (!dayTotals.empty()) {
    // Starts at infinity so that the first total replaces it, even when each day was profitable.
    f.worstDayR = kInf;
    for (const auto& [day, total] : dayTotals) f.worstDayR = std::min(f.worstDayR, total);
  }

  int64_t wins = 0;
  for (double r : f.rValues) {
    // A result of exactly 0 is not a win but stays in the divisor: 5 wins, 4 losses and 1 flat
    // trade give 0.5.
    if (r > 0) ++wins;
    f.totalR += r;
  }
  f.winRate = static_cast<double>(wins) / static_cast<double>(f.rValues.size());
  f.avgWin = rSums.avgWin();
  f.avgLoss = rSums.avgLoss();
  f.expectancyR = rSums.mean();

  for (const auto& e : byExit)
    if (e.r) f.chronologicalR.emplace_back(*e.r, e.day);
  return f;
}

PropCalcResult computePropCalc(const PropCalcInput& input, const std::vector<TradeStats>& trades) {
  return computePropCalc(input, propCalcTradeFacts(trades));
}

PropCalcResult computePropCalc(const PropCalcInput& input, const PropCalcTradeFacts& facts) {
  // Returns before the divisions below; the counts still tell the caller that trades exist.
  if (facts.rValues.empty()) return PropCalcResult::empty().copyWith(facts.tradeCount, facts.dayCount);
  PropCalcResult r;
  r.tradeCount = facts.tradeCount;
  r.dayCount = facts.dayCount;
  r.rTradeCount = static_cast<int64_t>(facts.rValues.size());
  r.strategyDrawdownR = facts.strategyDrawdownR;
  r.worstDayR = facts.worstDayR;

  // 4. Win rate and edge.
  r.winRate = facts.winRate;
  r.payoffRatio = facts.avgLoss != 0 ? facts.avgWin / std::abs(facts.avgLoss) : 0;
  // The win rate at which wins and losses cancel out: with wins twice the size of losses, one
  // trade in three must win.
  r.breakEvenWinRate = r.payoffRatio != 0 ? 1 / (r.payoffRatio + 1) : 1;
  r.edge = r.winRate - r.breakEvenWinRate;

  // 5. Loss probability and the 1 % streak.
  const double p = std::clamp(1 - r.winRate, 0.0, 1.0);
  // Finds the run of losses whose probability is at most 1 percent: at p = 0.5, log(0.01) /
  // log(0.5) is 6.64, so 7. The two ends are set by hand, as the logarithm is useless at 0 and 1.
  if (p <= 0)
    r.streak99 = 0;
  else if (p >= 1)
    r.streak99 = 9999;
  else
    r.streak99 = ceilInt(std::log(0.01) / std::log(p));

  // 6. Risk caps.
  const double s = clamp01KeepNan(input.safetyMargin);
  // The risk per R at which the past drawdown would just fill the allowance, less the margin: 2000
  // allowed over 8R with a margin of 0.2 gives 200.
  r.ddRiskCap = r.strategyDrawdownR > 0 ? input.maxDrawdown / r.strategyDrawdownR * (1 - s) : kInf;
  r.dllRiskCap = std::abs(r.worstDayR) > 0 ? input.dailyLossLimit / std::abs(r.worstDayR) * (1 - s) : kInf;
  // A streak of 0 would divide by zero, and 9999 marks certain loss; neither sets a cap, nor does
  // a computed streak above 9998.
  r.streakRiskCap = r.streak99 >= 1 && r.streak99 <= 9998
                        ? input.maxDrawdown / static_cast<double>(r.streak99) * (1 - s)
                        : kInf;
  // Comparisons with NaN are false, so std::min could pass over it depending on the argument
  // order.
  if (std::isnan(r.ddRiskCap) || std::isnan(r.dllRiskCap) || std::isnan(r.streakRiskCap))
    r.recommendedRisk = std::numeric_limits<double>::quiet_NaN();
  else
    r.recommendedRisk = std::min({r.ddRiskCap, r.dllRiskCap, r.streakRiskCap});

  // 7. Projections.
  r.expectancyR = facts.expectancyR;
  const double span = static_cast<double>(facts.spanDays);
  // Projections use the risk entered, not the recommended one. When no finite recommendation
  // exists they become 0, and the monthly target is then missed unless it is 0 or less.
  const double riskUsed = std::isfinite(r.recommendedRisk) ? input.riskPerTrade : 0;
  // Scales by calendar span: 40 trades over 60 days make about 20.3 a month. The daily rate below
  // divides by days with exits instead.
  r.tradesPerMonth = static_cast<double>(r.rTradeCount) / (span / kDaysPerMonth);
  r.projectedMonthlyPnl = r.expectancyR * r.tradesPerMonth * riskUsed;
  r.meetsMonthlyTarget = r.projectedMonthlyPnl >= input.profitTarget;
  r.tradesPerDay = r.dayCount > 0 ? static_cast<double>(r.rTradeCount) / static_cast<double>(r.dayCount) : 0;
  r.projectedDailyPnl = r.expectancyR * r.tradesPerDay * riskUsed;
  if (r.projectedDailyPnl > 0) {
    // Rounded up to whole days: a target of 3000 at 170 a day is 17.6, so 18.
    const double days = input.profitTarget / r.projectedDailyPnl;
    r.daysToTarget = std::isnan(days) ? -1 : ceilInt(days);
  }

  // 8, 9. Instruments and rounding.
  r.instruments = computeInstruments(facts, input.riskPerTrade);
  r.rounding = buildRoundingAnalysis(facts, input.riskPerTrade, input.roundingTolerance);

  // 10, 11. Realised results and replays.
  r.totalR = facts.totalR;
  r.pnlAtRisk = r.totalR * input.riskPerTrade;
  r.pnlAtRecommended = std::isfinite(r.recommendedRisk) ? r.totalR * r.recommendedRisk : 0;
  r.statusAtRisk = replayStatus(facts, input, input.riskPerTrade);
  r.statusAtRecommended = std::isfinite(r.recommendedRisk) ? replayStatus(facts, input, r.recommendedRisk)
                                                           : PropCalcStatus::inProgress;

  // 12. Streak table.
  int64_t maxLosses = 0;
  if (input.riskPerTrade > 0) {
    // The number of full losses that uses up the drawdown, rounded up: 1000 at 300 per trade is
    // 3.33, so 4. NaN is caught before the integer conversion.
    const double losses = input.maxDrawdown / input.riskPerTrade;
    maxLosses = std::isnan(losses) ? 0 : ceilInt(losses);
  }
  r.streakTable = buildStreakTable(maxLosses, r.rTradeCount, p, input.maxDrawdown, input.riskPerTrade);

  // 13. Verdict.
  r.verdict = verdictOf(r.daysToTarget, r.streak99, r.meetsMonthlyTarget, r.rTradeCount, r.edge,
                        r.strategyDrawdownR, r.recommendedRisk);
  r.verdictReason = verdictReasonOf(r.daysToTarget, r.streak99, r.verdict, r.edge, r.strategyDrawdownR);
  return r;
}

}  // namespace vp
