#include <algorithm>
#include <cmath>

#include "domain/statistics/engine_internal.h"
#include "domain/statistics/statistics_engine.h"
#include "domain/utils/time_utils.h"

// The summary: every figure from one pass over the trades, and one over those with an exit.

namespace vp {

using namespace stats_detail;

namespace {

// A trade with an exit, for the figures read in exit order.
struct SummaryExit {
  int64_t exit;
  uint32_t index;
  int8_t result;
  double r, pnl;  // absent counts 0
};

// The summary's per-trade arrays, kept per thread between calls: at 100,000 trades they
// hold some megabytes, and touching that many fresh pages on every call costs more than
// the pass itself. A very long list's arrays are let go afterwards.
struct SummaryScratch {
  static constexpr size_t kKeepAtMost = 1 << 20;
  std::vector<double> presentR;
  std::vector<SummaryExit> exits;

  static SummaryScratch& forThisThread(size_t n) {
    thread_local SummaryScratch scratch;
    scratch.presentR.clear();
    scratch.exits.clear();
    scratch.presentR.reserve(n);
    scratch.exits.reserve(n);
    return scratch;
  }
  void release() {
    if (exits.capacity() <= kKeepAtMost) return;
    presentR = {};
    exits = {};
  }
};

// Every total of the summary, added up in one pass over the trades in list order. Each is
// added in that order from the same values as a pass of its own would add, so the figures
// are exactly those of the separate passes; every money and R sum of the summary is here.
struct SummaryPass {
  static constexpr int kFixedTargets = 10;  // best fixed R: 0.5R to 5R in halves
  // The targets as a table, so the per-trade loop is one the compiler runs in vector lanes.
  static constexpr double kTargets[kFixedTargets] = {0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5, 5.0};
  using Exit = SummaryExit;

  WinLoss all, followedPlan, aligned;
  int64_t scenarioWins = 0;
  bool anyOneToOneFlag = false;
  int64_t oneToOneFlagged = 0, positiveR = 0;
  double rslt1k1ByR = 0;
  CompensatedSum rLong, rShort, pnlLong, pnlShort;
  SignedStats r, pnl;
  SummaryScratch& scratch;
  std::vector<double>& presentR;  // for the SQN's spread
  DayTotals dayR;                 // R by local entry day, for the Sharpe ratio
  double fixedResult[kFixedTargets] = {};
  int64_t fixedTrades = 0;
  int64_t offPlan = 0;
  double offPlanR = 0;
  double capture = 0, leftOnTable = 0;
  int64_t captured = 0;
  double planExecution = 0;
  int64_t planned = 0;
  double feeCost = 0, feeGross = 0;
  int64_t feeTrades = 0;
  double riskCost = 0, risk = 0;
  int64_t riskTrades = 0;
  double mae = 0;
  int64_t maeTrades = 0;
  std::vector<Exit>& exits;

  explicit SummaryPass(size_t n)
      : scratch(SummaryScratch::forThisThread(n)),
        presentR(scratch.presentR),
        dayR(localZone(), n),
        exits(scratch.exits) {}
  ~SummaryPass() { scratch.release(); }
  SummaryPass(const SummaryPass&) = delete;
  SummaryPass& operator=(const SummaryPass&) = delete;

  // Selections in place of branches wherever the trades' values vary from one to the next
  // (result, side, plan, excursion): a mispredicted branch costs more than the arithmetic it
  // skips. Adding 0 leaves every sum here as it was: none of them can hold -0.
  void add(const TradeStats& t, uint32_t index) {
    const std::optional<double> rv = t.effectiveNetR();
    const int8_t result = resultCodeOf(t.tradeResult);
    const int8_t direction = directionOf(t.direction);
    const double rz = rv.value_or(0);
    const double pz = t.pnlNet.value_or(0);
    const bool win = result > 0, loss = result < 0;
    all.add(result);
    if (t.scenarioResult && matchesLower<"win">(*t.scenarioResult)) ++scenarioWins;
    if (t.oneToOne) anyOneToOneFlag = true;
    oneToOneFlagged += t.oneToOne.value_or(false);
    positiveR += rz > 0;
    const bool nonZeroR = rv && rz != 0;
    rslt1k1ByR += nonZeroR ? (rz > 0 ? 1.0 : -1.0) : 0.0;
    const bool isLong = direction == 1, isShort = direction == -1;
    rLong += isLong ? rz : 0.0;
    pnlLong += isLong ? pz : 0.0;
    rShort += isShort ? rz : 0.0;
    pnlShort += isShort ? pz : 0.0;
    r.add(rv);
    pnl.add(t.pnlNet);
    if (rv) presentR.push_back(*rv);
    if (t.entryDate) dayR.add(*t.entryDate, rz);
    const bool hasMaxR = t.maxR.has_value();
    const double maxR = t.maxR.value_or(0);
    if (rv && hasMaxR) {
      for (int k = 0; k < kFixedTargets; ++k) fixedResult[k] += maxR >= kTargets[k] ? kTargets[k] : rz;
      ++fixedTrades;
    }
    const bool hasPlan = t.followedPlan.has_value();
    const bool onPlan = hasPlan && *t.followedPlan, offPlanTrade = hasPlan && !*t.followedPlan;
    followedPlan.wins += onPlan & win;
    followedPlan.losses += onPlan & loss;
    offPlan += offPlanTrade;
    offPlanR += offPlanTrade ? rz : 0.0;
    const bool captures = rz > 0 && maxR > 0 && hasMaxR;
    capture += captures ? rz / maxR : 0.0;
    leftOnTable += captures ? maxR - rz : 0.0;
    captured += captures;
    const double plannedRr = t.plannedRr.value_or(0);
    const bool plannedTrade = rv && plannedRr > 0;
    planExecution += plannedTrade ? rz / plannedRr : 0.0;
    planned += plannedTrade;
    const std::optional<double>& cost = t.totalFee ? t.totalFee : t.fee;
    if (cost && t.pnlGross) {
      feeCost += *cost;
      feeGross += std::fabs(*t.pnlGross);
      ++feeTrades;
    }
    if (cost && t.riskDollars && *t.riskDollars > 0) {
      riskCost += *cost;
      risk += *t.riskDollars;
      ++riskTrades;
    }
    const bool alignedTrade = alignedWithBias(t, direction);
    aligned.wins += alignedTrade & win;
    aligned.losses += alignedTrade & loss;
    if (t.maeR) {
      mae += *t.maeR;
      ++maeTrades;
    }
    if (t.exitTime) exits.push_back({*t.exitTime, index, result, rz, pz});
  }

  BestFixedR bestFixedR() const {
    if (fixedTrades == 0) return {};
    BestFixedR best;
    for (int step = 1; step <= kFixedTargets; ++step) {
      if (step == 1 || fixedResult[step - 1] > best.totalResult) {
        best.optimalR = step * 0.5;
        best.totalResult = fixedResult[step - 1];
      }
    }
    best.tradesUsed = fixedTrades;
    return best;
  }

  std::optional<double> sqn() const {
    const size_t n = presentR.size();
    if (n < 2) return std::nullopt;
    const double mean = r.allSum.value() / static_cast<double>(n);
    double sq = 0;
    for (double v : presentR) sq += (v - mean) * (v - mean);
    const double sd = std::sqrt(sq / static_cast<double>(n - 1));
    if (sd == 0) return std::nullopt;
    return mean / sd * std::sqrt(static_cast<double>(std::min<size_t>(n, 100)));
  }

  double sharpe() const { return sharpeOfDays(dayR.days()); }

  // Exit order, ties by trade id, then the streak and both drawdowns in that order.
  void exitOrderFigures(const std::vector<TradeStats>& trades, SummaryMetrics& s) {
    const auto before = [&](const Exit& a, const Exit& b) {
      if (a.exit != b.exit) return a.exit < b.exit;
      return trades[a.index].tradeId < trades[b.index].tradeId;
    };
    if (!std::is_sorted(exits.begin(), exits.end(), before)) std::sort(exits.begin(), exits.end(), before);
    int64_t run = 0;
    double runningR = 0, peakR = 0, runningPnl = 0, peakPnl = 0;
    bool first = true;
    // The peak starts at the first running sum, not at 0: a first loss is no drawdown.
    for (const Exit& e : exits) {
      if (e.result < 0) {
        s.maxLossSequence = std::max(s.maxLossSequence, ++run);
      } else {
        run = 0;
      }
      runningR += e.r;
      runningPnl += e.pnl;
      if (first || runningR > peakR) peakR = runningR;
      if (first || runningPnl > peakPnl) peakPnl = runningPnl;
      first = false;
      s.maxDrawdown = std::max(s.maxDrawdown, peakR - runningR);
      s.maxDrawdownPnl = std::max(s.maxDrawdownPnl, peakPnl - runningPnl);
    }
  }
};

}  // namespace

SummaryMetrics StatisticsEngine::computeSummary(const List& trades) {
  if (trades.empty()) return SummaryMetrics::empty();
  SummaryPass pass(trades.size());
  for (size_t i = 0; i < trades.size(); ++i) {
    prefetchSummaryFields(trades, i + kPrefetchAhead);
    pass.add(trades[i], static_cast<uint32_t>(i));
  }
  const double n = static_cast<double>(trades.size());
  SummaryMetrics s;
  s.tradesCount = static_cast<int64_t>(trades.size());
  s.winRateScenario = static_cast<double>(pass.scenarioWins) / n * 100.0;
  s.winRateTrades = pass.all.rate().value_or(0);
  s.decidedTradesCount = pass.all.wins + pass.all.losses;
  s.tradesWithRCount = static_cast<int64_t>(pass.presentR.size());
  s.oneToOneRate =
      static_cast<double>(pass.anyOneToOneFlag ? pass.oneToOneFlagged : pass.positiveR) / n * 100.0;
  // Adding 0 for an absent value leaves a compensated sum as it was (it never holds -0),
  // so the totals with absent values as 0 are the sums of the present ones.
  s.totalR = pass.r.allSum.value();
  s.totalPnlNet = pass.pnl.allSum.value();
  s.rLong = pass.rLong.value();
  s.rShort = pass.rShort.value();
  s.rslt1k1 = pass.anyOneToOneFlag ? static_cast<double>(pass.oneToOneFlagged) : pass.rslt1k1ByR;
  const SignedStats& r = pass.r;
  const SignedStats& p = pass.pnl;
  s.profitFactor = r.pf();
  s.expectancy = r.mean();
  s.avgWin = r.avgWin();
  s.avgLoss = r.avgLoss();
  pass.exitOrderFigures(trades, s);
  s.sharpe = pass.sharpe();
  s.bestFixedR = pass.bestFixedR();
  s.wrFollowedPlan = pass.followedPlan.rate();
  if (pass.offPlan > 0) s.mistakesCostR = pass.offPlanR;
  if (pass.captured > 0) {
    s.captureRate = pass.capture / static_cast<double>(pass.captured) * 100.0;
    s.rLeftOnTable = pass.leftOnTable;
  }
  if (pass.planned > 0) s.planExecution = pass.planExecution / static_cast<double>(pass.planned) * 100.0;
  s.payoffRatio = payoffOf(r);
  s.sqn = pass.sqn();
  s.kellyPercent = kellyOf(r);
  if (pass.feeTrades > 0 && pass.feeGross != 0) s.feeDrag = pass.feeCost / pass.feeGross * 100.0;
  if (pass.riskTrades > 0) s.feePerRisk = pass.riskCost / pass.risk * 100.0;
  s.tfAlignmentWR = pass.aligned.rate();
  if (pass.maeTrades > 0) s.avgMaeR = pass.mae / static_cast<double>(pass.maeTrades);
  s.mfeCaptureRatio = s.captureRate;
  s.winRatePnl = winRatePnlOf(p);
  s.profitFactorPnl = p.pf();
  s.expectancyPnl = p.mean();
  s.avgWinPnl = p.avgWin();
  s.avgLossPnl = p.avgLoss();
  s.pnlLong = pass.pnlLong.value();
  s.pnlShort = pass.pnlShort.value();
  return s;
}

}  // namespace vp
