#pragma once
// What the statistics engine's sources share: the compact row of the single metrics, the
// signed totals, the result and direction codes, and the look-ahead of the record passes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "domain/statistics/stats_internal.h"
#include "domain/statistics/summary_metrics.h"
#include "domain/statistics/trade_stats.h"
#include "domain/utils/compensated_sum.h"

namespace vp::stats_detail {

// The fields the metrics read, extracted once per trade into a compact, contiguous
// record: the summary makes some thirty passes, and the full records are large.
struct Row {
  const TradeStats* src = nullptr;
  std::optional<double> r, pnlNet, maxR, maeR, plannedRr, cost, pnlGross, riskDollars;
  std::optional<int64_t> entryDate, exitTime, entryQuality;
  std::optional<bool> oneToOne, followedPlan;
  int8_t result = 0;     // 1 win code, -1 loss code, 0 anything else
  int8_t direction = 0;  // 1 long, -1 short
  bool scenarioWin = false;
  bool tfAligned = false;
  std::optional<double> effectiveNetR() const { return r; }
};

using RowRefs = std::vector<const Row*>;


// `direction` is the trade's own, told once by the caller: 1 long, -1 short, 0 other.
inline bool sameTextIgnoringAsciiCase(const std::string& a, const std::string& b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  return true;
}

inline bool alignedWithBias(const TradeStats& t, int8_t direction) {
  if (!t.higherTfBias || t.higherTfBias->empty() || !t.direction) return false;
  const std::string& bias = *t.higherTfBias;
  const std::string& dir = *t.direction;
  // Both words tested and joined without a branch: which one a trade has varies.
  const bool byWord = ((direction == 1) & matchesLower<"bullish">(bias)) | ((direction == -1) & matchesLower<"bearish">(bias));
  return byWord | (bias.size() == dir.size() && sameTextIgnoringAsciiCase(bias, dir));
}

Row rowOf(const TradeStats& t);

struct View {
  std::vector<Row> rows;
  RowRefs refs;
};

View viewOf(const std::vector<TradeStats>& trades);
// Trades with an exit, by exit time, ties by trade id.
RowRefs chronologicalRows(const RowRefs& rows);

double winRateOf(const RowRefs& rows);
double sumROf(const RowRefs& rows);
double sumPnlOf(const RowRefs& rows);
RowRefs filterRefs(const RowRefs& trades, const std::function<bool(const Row&)>& keep);

struct SignedStats {
  CompensatedSum winSum, lossSum, allSum;  // lossSum as a positive amount
  int64_t present = 0, wins = 0, losses = 0;
  double grossWin() const { return winSum.value(); }
  double grossLoss() const { return lossSum.value(); }
  double pf() const { return profitFactorOf(grossWin(), grossLoss()); }
  double mean() const { return present ? allSum.value() / static_cast<double>(present) : 0; }
  double avgWin() const { return wins ? grossWin() / static_cast<double>(wins) : 0; }
  double avgLoss() const { return losses ? -grossLoss() / static_cast<double>(losses) : 0; }
  // Forced inline: the summary's pass adds two per trade. The sign of a result varies from
  // trade to trade, so each side takes the value or 0 rather than a branch; adding 0 leaves
  // a sum of one sign as it was.
  [[gnu::always_inline]] void add(const std::optional<double>& v) {
    if (!v) return;
    const double x = *v;
    const bool gain = x > 0, loss = x < 0;
    ++present;
    allSum += x;
    winSum += gain ? x : 0.0;
    wins += gain;
    lossSum += loss ? -x : 0.0;
    losses += loss;
  }
};

SignedStats rStats(const RowRefs& trades);

// The peak starts at the first running sum, not at 0: a first loss is no drawdown.
template <typename Chrono, typename ValueOf>
double maxDrawdownChrono(const Chrono& chrono, ValueOf valueOf) {
  CompensatedSum sum;
  double running = 0, peak = 0, worst = 0;
  bool first = true;
  for (const auto& t : chrono) {
    sum += valueOf(t);
    running = sum.value();
    if (first || running > peak) peak = running;
    first = false;
    worst = std::max(worst, peak - running);
  }
  return worst;
}

SignedStats pnlStats(const RowRefs& trades);
// The annualised Sharpe ratio of R summed per day: 0 with fewer than two days or no spread.
double sharpeOfDays(const std::vector<DaySum>& byDay);
std::optional<double> payoffOf(const SignedStats& r);
std::optional<double> kellyOf(const SignedStats& r);
double winRatePnlOf(const SignedStats& p);

// A result code as rowOf reads it (1 win, -1 loss, 0 anything else), told by the text's
// length first: most trades need one comparison.
inline int8_t resultCodeOf(const SharedText& code) {
  if (!code) return 0;
  const std::string& c = *code;
  switch (c.size()) {
    case 4: return matchesLower<"take">(c) ? 1 : matchesLower<"stop">(c) ? -1 : 0;
    case 7: return matchesLower<"trailed">(c) ? 1 : 0;
    case 9: return matchesLower<"manual_tp">(c) ? 1 : matchesLower<"manual_sl">(c) ? -1 : 0;
    default: return 0;
  }
}

inline int8_t directionOf(const SharedText& direction) {
  if (!direction) return 0;
  return matchesLower<"long">(*direction) ? 1 : matchesLower<"short">(*direction) ? -1 : 0;
}

// Wins and losses by result code; the rate is none without either.
struct WinLoss {
  int64_t wins = 0, losses = 0;
  void add(int8_t result) {
    wins += result > 0;
    losses += result < 0;
  }
  std::optional<double> rate() const {
    if (wins + losses == 0) return std::nullopt;
    return static_cast<double>(wins) / static_cast<double>(wins + losses) * 100.0;
  }
};

// The passes read a dozen fields of each large record, so they wait on memory more than
// they compute: the lines they read of the record some trades ahead are asked for while
// this one is added (its fields lie in the order the passes read them).
constexpr size_t kPrefetchAhead = 4;
// Every cache line with a byte of [from, to).
inline void prefetchSpan(const void* from, const void* to) {
  const auto end = reinterpret_cast<uintptr_t>(to);
  for (auto line = reinterpret_cast<uintptr_t>(from) & ~uintptr_t{63}; line < end; line += 64)
    __builtin_prefetch(reinterpret_cast<const void*>(line));
}
// The summary's fields of trades[i]: those up to the group keys.
inline void prefetchSummaryFields(const std::vector<TradeStats>& trades, size_t i) {
  if (i >= trades.size()) return;
  const TradeStats& t = trades[i];
  prefetchSpan(&t, &t.session);
}
// The breakdown's: those every pass reads, and the group keys.
inline void prefetchBreakdownFields(const std::vector<TradeStats>& trades, size_t i) {
  if (i >= trades.size()) return;
  const TradeStats& t = trades[i];
  prefetchSpan(&t, &t.scenarioResult);
  prefetchSpan(&t.session, &t.tradeId);
}

}  // namespace vp::stats_detail
