/*
 * Turns trades into histograms, streak counts and win/loss averages, each in an R and a money
 * form. The public functions differ mainly in the accessor they pass to shared templates, so both
 * forms follow the same rules for missing values and signs. Histograms gather the present values,
 * choose a bin width and hand both to one binning routine; the R width is fixed, while the money
 * width follows the range of the data. Streaks depend on time order and sort for themselves; the
 * rest takes trades in any order.
 */
#include "domain/statistics/distributions.h"

#include <algorithm>
#include <cmath>

#include "domain/statistics/stats_internal.h"
#include "domain/utils/compensated_sum.h"
#include "domain/utils/number_text.h"

namespace vp {

using namespace stats_detail;

namespace {

std::optional<double> rOf(const TradeStats& t) { return t.effectiveNetR(); }
std::optional<double> pnlOf(const TradeStats& t) { return t.pnlNet; }

template <typename ValueOf>
std::vector<double> presentValues(const std::vector<TradeStats>& trades, ValueOf valueOf) {
  std::vector<double> out;
  for (const auto& t : trades)
    if (auto v = valueOf(t)) out.push_back(*v);
  return out;
}

// Bins from floor(min / width) to floor(max / width). Edge i is lo + i * width, computed
// afresh rather than by repeated addition, whose drift could leave a value between
// bins; the last bin is closed so the maximum always has a home.
std::vector<DistributionBin> binValues(const std::vector<double>& values, double width, int labelDecimals,
                                       const char* suffix) {
  // Values must not be empty, since both iterators are dereferenced; the callers return early in
  // that case.
  auto [minIt, maxIt] = std::minmax_element(values.begin(), values.end());
  // With width 0.5, values from -0.7 to 1.2 give indices -2 and 2: five bins from -1 to 1.5.
  const double firstIndex = std::floor(*minIt / width);
  const double lastIndex = std::floor(*maxIt / width);
  const double lo = firstIndex * width;
  // A wild value (an R from a near-zero risk) would ask for billions of bins; past the
  // cap the outliers share the last bin instead of exhausting memory.
  constexpr double kMaxBins = 100000;
  // The cap is applied while the count is still a double, so the cast only sees a number in range.
  const auto n = static_cast<size_t>(std::min(lastIndex - firstIndex, kMaxBins - 1)) + 1;
  std::vector<DistributionBin> bins(n);
  // One bin's upper edge and the next one's lower come from the same expression, so they are
  // exactly equal and leave no gap.
  auto edge = [&](size_t i) { return lo + static_cast<double>(i) * width; };
  for (size_t i = 0; i < n; ++i) {
    bins[i].lower = edge(i);
    bins[i].upper = edge(i + 1);
    bins[i].label = fixedText(bins[i].lower, labelDecimals) + suffix;
  }
  for (double v : values) {
    // Only a first guess: the division can round a value at an edge into the neighbouring bin.
    double guess = std::floor((v - lo) / width);
    size_t i = guess <= 0 ? 0 : std::min(n - 1, static_cast<size_t>(guess));
    // Settle rounding at the edges against the edges themselves.
    while (i > 0 && v < bins[i].lower) --i;
    while (i + 1 < n && v >= bins[i + 1].lower) ++i;
    ++bins[i].count;
  }
  return bins;
}

// Whole powers only, as the exponent is rounded first: 3 gives 1000, -1 gives 0.1.
double pow10(double x) {
  long e = std::lround(x);
  double out = 1;
  if (e >= 0)
    for (long i = 0; i < e; ++i) out *= 10;
  else
    for (long i = 0; i < -e; ++i) out /= 10;
  return out;
}

template <typename ValueOf>
StreakInfo streaksOf(const std::vector<TradeStats>& trades, ValueOf valueOf) {
  StreakInfo info;
  int64_t w = 0, l = 0;
  // Records a finished run and resets it through the reference. A run of 0 is ignored, so closing
  // an idle side is harmless.
  auto close = [](int64_t& run, StreakCounts& counts, int64_t& longest) {
    if (run <= 0) return;
    auto it = std::find_if(counts.begin(), counts.end(), [run](const auto& e) { return e.first == run; });
    if (it == counts.end())
      counts.emplace_back(run, 1);
    else
      ++it->second;
    longest = std::max(longest, run);
    run = 0;
  };
  // Results +, +, -, 0, + close a win streak of 2, a loss streak of 1 and a win streak of 1.
  for (const auto* t : chronologicalRefs(refsOf(trades))) {
    auto v = valueOf(*t);
    if (v && *v > 0) {
      close(l, info.lossStreaks, info.longestLoss);
      ++w;
    } else if (v && *v < 0) {
      close(w, info.winStreaks, info.longestWin);
      ++l;
    } else {
      // A zero or missing value ends either kind of streak, so wins on both sides of it don't
      // join.
      close(w, info.winStreaks, info.longestWin);
      close(l, info.lossStreaks, info.longestLoss);
    }
  }
  // The last streak has no later trade to end it.
  close(w, info.winStreaks, info.longestWin);
  close(l, info.lossStreaks, info.longestLoss);
  return info;
}

template <typename ValueOf>
WinLossComparison comparisonOf(const std::vector<TradeStats>& trades, ValueOf valueOf) {
  WinLossComparison c;
  CompensatedSum winSum, lossSum;
  for (const auto& t : trades) {
    auto v = valueOf(t);
    if (!v) continue;
    if (*v > 0) {
      winSum += *v;
      ++c.winCount;
    } else if (*v < 0) {
      lossSum += *v;
      ++c.lossCount;
    }
  }
  if (c.winCount == 0 && c.lossCount == 0) return {};
  c.avgWin = c.winCount ? winSum.value() / static_cast<double>(c.winCount) : 0;
  c.avgLoss = c.lossCount ? lossSum.value() / static_cast<double>(c.lossCount) : 0;
  // The average loss is negative, hence the absolute value: wins of 3 and 1 with a loss of -1 give
  // 2. Without losses the ratio is 0.
  c.ratio = c.avgLoss != 0 ? c.avgWin / std::fabs(c.avgLoss) : 0;
  return c;
}

}  // namespace

std::vector<DistributionBin> computePnlDistribution(const std::vector<TradeStats>& trades) {
  auto values = presentValues(trades, rOf);
  if (values.empty()) return {};
  return binValues(values, 0.5, 1, "R");
}

std::vector<DistributionBin> computeDollarPnlDistribution(const std::vector<TradeStats>& trades) {
  auto values = presentValues(trades, pnlOf);
  if (values.empty()) return {};
  auto [minIt, maxIt] = std::minmax_element(values.begin(), values.end());
  const double min = *minIt, max = *maxIt;
  // Equal values have no range to divide, so they share one bin of width 1 centred on them.
  if (max - min == 0) {
    return {{min - 0.5, min + 0.5, static_cast<int64_t>(values.size()), fixedText(min, 0)}};
  }
  // Aims at about a dozen bins, with the width rounded up to a multiple of a power of ten. From
  // -100 to 464 raw is 47, two digits make the step 10 and the width 50, which gives 12 bins from
  // -100 to 500.
  const double raw = (max - min) / 12;
  double e;
  if (raw < 0.000001 || raw >= 1e21)
    e = 0;
  else if (raw >= 1)
    e = static_cast<double>(shortestNumText(std::floor(raw)).size()) - 1;  // digits below 1e21
  else
    e = -1;
  const double step = pow10(e);
  // Rounding up keeps the width at or above raw, so the bin count stays near twelve; a raw of 0.42
  // with step 0.1 becomes 0.5.
  double width = std::ceil(raw / step) * step;
  if (width == 0) width = 1;
  return binValues(values, width, 0, "");
}

StreakInfo computeStreakDistribution(const std::vector<TradeStats>& trades) { return streaksOf(trades, rOf); }
StreakInfo computeDollarStreakDistribution(const std::vector<TradeStats>& trades) {
  return streaksOf(trades, pnlOf);
}
WinLossComparison computeWinLossComparison(const std::vector<TradeStats>& trades) {
  return comparisonOf(trades, rOf);
}
WinLossComparison computeDollarWinLossComparison(const std::vector<TradeStats>& trades) {
  return comparisonOf(trades, pnlOf);
}

}  // namespace vp
