/*
 * Searches combinations of trade attributes for those with the strongest and the weakest results.
 * runSearch turns the trade list into one bit set per attribute value and one small fact record
 * per trade, both indexed by the trade's place in the list. Search then walks the factor subsets,
 * narrows the matching trades by ANDing bit sets level by level, and scores the survivors into
 * `kept`. Back in runSearch those are ranked through pointers and the two ends are copied out. The
 * hyperEdge overloads differ in whether a cancel flag is passed down.
 */
#include "domain/statistics/optimizer/combinatorial_optimizer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_map>

#include "domain/statistics/statistics_engine.h"
#include "domain/utils/json.h"
#include "domain/utils/time_utils.h"

namespace vp {

namespace {

using Extractor = std::optional<std::string> (*)(const TradeStats&);

// A trade without an entry date gives no value, so it sets no bit under this factor and drops out
// of the combinations that use it. Weekday 1 lands on index 0, "Mon".
std::optional<std::string> weekdayOf(const TradeStats& t) {
  if (!t.entryDate) return std::nullopt;
  static const char* names[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  int wd = fieldsAt(*t.entryDate, localZone()).weekday;
  return names[(wd - 1 + 7) % 7];
}

std::optional<std::string> hourOf(const TradeStats& t) {
  if (!t.entryTime) return std::nullopt;
  char buf[8];
  std::snprintf(buf, sizeof buf, "H:%02d", fieldsAt(*t.entryTime, localZone()).hour);
  return std::string(buf);
}

struct FactorDef {
  const char* name;
  Extractor extract;
};

// The table order carries through: it sets the order of factors inside an edge and the order in
// which subsets are walked, and so how equal scores rank. The lambdas capture nothing, which lets
// them stand as plain function pointers.
const FactorDef kExtractors[] = {
    {"Ticker", [](const TradeStats& t) { return std::optional<std::string>(t.ticker); }},
    {"Direction", [](const TradeStats& t) { return std::optional<std::string>(t.direction); }},
    {"Session", [](const TradeStats& t) { return std::optional<std::string>(t.session); }},
    {"Style", [](const TradeStats& t) { return std::optional<std::string>(t.style); }},
    {"Stop Type", [](const TradeStats& t) { return std::optional<std::string>(t.stopType); }},
    {"Entry Quality",
     [](const TradeStats& t) -> std::optional<std::string> {
       if (!t.entryQuality) return std::nullopt;
       return std::to_string(*t.entryQuality);
     }},
    {"Day", weekdayOf},
    {"Hour", hourOf},
};

// Bounds the walk: with eight usable factors, subsets of one to four come to 8 + 28 + 56 + 70 =
// 162.
constexpr int kMaxFactors = 4;
constexpr size_t kEdgeCount = 10;
constexpr size_t kHoleCount = 5;

// A JSON array (a multi-select cell) gives its elements; numbers and booleans count
// by their text form, as in the group-by breakdowns. Any other text is one value.
std::vector<std::string> expandValues(const SharedText& text) {
  if (!text) return {};
  size_t first = text->find_first_not_of(" \t\r\n");
  if (first != std::string::npos && (*text)[first] == '[') {
    // Text that opens with a bracket but does not parse falls through and stays one value. An
    // empty array gives no values, as a missing cell does.
    if (auto parsed = parseJson(*text); parsed && parsed->is_array()) {
      std::vector<std::string> out;
      for (const auto& item : *parsed)
        if (auto v = jsonText(item)) out.push_back(*v);
      return out;
    }
  }
  return {*text};
}

using Bits = std::vector<uint64_t>;

// values[v] and bits[v] belong together, so both must grow in step. A trade with several values in
// one cell has its bit set in more than one of the sets.
struct Factor {
  std::string name;
  std::vector<std::string> values;  // first-appearance order
  std::vector<Bits> bits;           // per value: the trades that hold it
};

// The two fields are independent: `result` feeds the win rate, while `r` feeds profit factor,
// expectancy and the averages.
struct TradeFacts {
  std::optional<double> r;
  int8_t result = 0;  // 1 win code, -1 loss code
};

size_t popcount(const Bits& b) {
  size_t n = 0;
  for (uint64_t w : b) n += static_cast<size_t>(std::popcount(w));
  return n;
}

// `out` must already have as many words as `a`; nothing is resized here.
void intersect(const Bits& a, const Bits& b, Bits& out) {
  for (size_t i = 0; i < a.size(); ++i) out[i] = a[i] & b[i];
}

// Meant for one run per object: the counters and `kept` are added to and not reset.
class Search {
 public:
  Search(std::vector<Factor> factors, std::vector<TradeFacts> facts, int64_t minTrades,
         const std::atomic<bool>* cancelled)
      : _factors(std::move(factors)), _facts(std::move(facts)), _minTrades(minTrades), _cancelled(cancelled) {
    // Rounded up to whole words: 130 trades need (130 + 63) / 64 = 3.
    _words = (_facts.size() + 63) / 64;
  }

  bool run() {
    const int f = static_cast<int>(_factors.size());
    const int maxK = std::min(f, kMaxFactors);
    for (int k = 1; k <= maxK; ++k) {
      std::vector<int> pos(k);
      for (int i = 0; i < k; ++i) pos[i] = i;
      for (;;) {
        _subset = pos;
        // One buffer per level, sized once per subset, so that intersecting inside descend
        // allocates nothing.
        _prefix.assign(k, Bits(_words, 0));
        _tuple.assign(k, 0);
        if (!descend(0)) return false;
        // Next k-subset in lexicographic order of positions.
        int i = k - 1;
        while (i >= 0 && pos[i] == f - k + i) --i;
        if (i < 0) break;
        // With f = 5 and k = 3, positions 0,3,4 have their last two at the limit, so the first
        // moves up and the rest close in behind it: 1,2,3. After 2,3,4 no position can move and
        // the loop ends.
        ++pos[i];
        for (int j = i + 1; j < k; ++j) pos[j] = pos[j - 1] + 1;
      }
    }
    return true;
  }

  std::vector<CombinatorialEdge> kept;
  int64_t evaluated = 0;
  int64_t qualified = 0;

 private:
  // Tuples below `level` whose prefix already matches fewer than minTrades trades
  // cannot qualify: they are counted as evaluated without intersecting further.
  bool descend(int level) {
    const int k = static_cast<int>(_subset.size());
    const Factor& factor = _factors[_subset[level]];
    for (size_t v = 0; v < factor.values.size(); ++v) {
      // Overwritten for each value of this level, while the parent's set one level up stays as it
      // is for the next sibling.
      Bits& cur = _prefix[level];
      if (level == 0)
        cur = factor.bits[v];
      else
        intersect(_prefix[level - 1], factor.bits[v], cur);
      _tuple[level] = v;
      const auto matched = static_cast<int64_t>(popcount(cur));
      if (level + 1 < k) {
        if (_minTrades > 0 && matched < _minTrades) {
          // If factors with 5 and 24 values are still to come, 120 combinations are added at once.
          // The evaluated count therefore does not depend on minTrades.
          int64_t below = 1;
          for (int j = level + 1; j < k; ++j) below *= static_cast<int64_t>(_factors[_subset[j]].values.size());
          evaluated += below;
          continue;
        }
        if (!descend(level + 1)) return false;
        continue;
      }
      ++evaluated;
      // Tested when the count lands on a multiple of 256, to keep the atomic read out of most
      // rounds. Relaxed order is enough, as no other data hangs on the flag.
      if (_cancelled && (evaluated & 255) == 0 && _cancelled->load(std::memory_order_relaxed)) return false;
      if (matched < _minTrades) continue;
      score(cur, matched);
    }
    return true;
  }

  void score(const Bits& cur, int64_t matched) {
    double grossWin = 0, grossLoss = 0, sum = 0;
    int64_t present = 0, rWins = 0, rLosses = 0, wins = 0, losses = 0;
    for (size_t w = 0; w < cur.size(); ++w) {
      uint64_t word = cur[w];
      // Visits the set bits alone: for binary 10100 it takes bit 2, clears it, then takes bit 4.
      while (word) {
        const size_t i = w * 64 + static_cast<size_t>(std::countr_zero(word));
        word &= word - 1;
        const TradeFacts& t = _facts[i];
        if (t.result > 0) ++wins;
        if (t.result < 0) ++losses;
        // The result codes are counted above this line, so a trade without net R still weighs in
        // the win rate.
        if (!t.r) continue;
        ++present;
        sum += *t.r;
        if (*t.r > 0) {
          grossWin += *t.r;
          ++rWins;
        } else if (*t.r < 0) {
          grossLoss += -*t.r;
          ++rLosses;
        }
      }
    }
    // Without a losing R the factor is infinite and the combination is dropped below: evaluated,
    // but not qualified. With neither wins nor losses it is 0 and the combination is kept.
    double pf = grossLoss == 0 ? (grossWin > 0 ? std::numeric_limits<double>::infinity() : 0.0)
                               : grossWin / grossLoss;
    if (std::isinf(pf) || std::isnan(pf)) return;
    CombinatorialEdge e;
    for (size_t l = 0; l < _subset.size(); ++l) {
      const Factor& f = _factors[_subset[l]];
      e.factors.push_back({f.name, f.values[_tuple[l]]});
    }
    e.tradeCount = matched;
    // Trades with code 0 stay out of the divisor: 3 wins, 1 loss and 2 others give 75.
    e.winRate = wins + losses ? static_cast<double>(wins) / static_cast<double>(wins + losses) * 100.0 : 0;
    e.profitFactor = pf;
    e.expectancy = present ? sum / static_cast<double>(present) : 0;
    e.avgWin = rWins ? grossWin / static_cast<double>(rWins) : 0;
    e.avgLoss = rLosses ? -grossLoss / static_cast<double>(rLosses) : 0;
    // Sample size can outweigh a better factor: 25 trades at 2.0 score 10, 100 trades at 1.5 score
    // 15.
    e.score = std::sqrt(static_cast<double>(matched)) * pf;
    ++qualified;
    kept.push_back(std::move(e));
  }

  std::vector<Factor> _factors;
  std::vector<TradeFacts> _facts;
  int64_t _minTrades;
  const std::atomic<bool>* _cancelled;
  size_t _words = 0;
  std::vector<int> _subset;
  std::vector<Bits> _prefix;
  std::vector<size_t> _tuple;
};

std::optional<CombinatorialResult> runSearch(const std::vector<TradeStats>& trades, int64_t minTrades,
                                             const std::atomic<bool>* cancelled) {
  if (trades.empty()) return CombinatorialResult::empty();
  const size_t n = trades.size();
  const size_t words = (n + 63) / 64;

  // One bit set of trades per distinct value of each factor; values parsed once.
  std::vector<Factor> factors;
  for (const auto& def : kExtractors) {
    Factor f;
    f.name = def.name;
    std::unordered_map<std::string, size_t> index;
    for (size_t i = 0; i < n; ++i) {
      for (auto& value : expandValues(def.extract(trades[i]))) {
        // emplace copies `value` into the map key, which is why it may be moved into the list
        // afterwards.
        auto [it, added] = index.emplace(value, f.values.size());
        if (added) {
          f.values.push_back(std::move(value));
          f.bits.emplace_back(words, 0);
        }
        // Trade 70 is bit 6 of word 1. The 64-bit one is needed because the shift goes up to 63; a
        // value repeated in one cell sets the same bit again.
        f.bits[it->second][i / 64] |= uint64_t{1} << (i % 64);
      }
    }
    // A factor with fewer than two values offers nothing to compare.
    if (f.values.size() >= 2) factors.push_back(std::move(f));
  }
  if (factors.empty()) return CombinatorialResult::empty();

  std::vector<TradeFacts> facts(n);
  for (size_t i = 0; i < n; ++i) {
    facts[i].r = trades[i].effectiveNetR();
    facts[i].result = StatisticsEngine::isWinResult(trades[i].tradeResult)    ? 1
                      : StatisticsEngine::isLossResult(trades[i].tradeResult) ? -1
                                                                              : 0;
  }

  Search search(std::move(factors), std::move(facts), minTrades, cancelled);
  if (!search.run()) return std::nullopt;

  CombinatorialResult out;
  out.evaluatedCount = search.evaluated;
  out.qualifiedCount = search.qualified;
  // Sorting pointers avoids moving whole edges. They point into search.kept, which must not grow
  // from here on.
  std::vector<const CombinatorialEdge*> order;
  order.reserve(search.kept.size());
  for (const auto& e : search.kept) order.push_back(&e);
  std::stable_sort(order.begin(), order.end(),
                   [](const CombinatorialEdge* a, const CombinatorialEdge* b) { return a->score > b->score; });
  for (size_t i = 0; i < order.size() && i < kEdgeCount; ++i) out.edges.push_back(*order[i]);

  std::vector<const CombinatorialEdge*> positive;
  for (const auto* e : order)
    if (e->score > 0) positive.push_back(e);
  // Sorted afresh rather than read backwards, since that would reverse the order of equal scores.
  // When few edges qualify, the same one can be in both lists.
  std::stable_sort(positive.begin(), positive.end(),
                   [](const CombinatorialEdge* a, const CombinatorialEdge* b) { return a->score < b->score; });
  for (size_t i = 0; i < positive.size() && i < kHoleCount; ++i) out.holes.push_back(*positive[i]);
  return out;
}

}  // namespace

std::string CombinatorialEdge::label() const {
  std::string out;
  for (size_t i = 0; i < factors.size(); ++i) {
    if (i) out += " + ";
    out += factors[i].value;
  }
  return out;
}

const CombinatorialResult& CombinatorialResult::empty() {
  static const CombinatorialResult value{};
  return value;
}

const std::vector<std::string>& optimizerFactorNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const auto& def : kExtractors) out.push_back(def.name);
    return out;
  }();
  return names;
}

CombinatorialResult hyperEdge(const std::vector<TradeStats>& trades, int64_t minTrades) {
  // The dereference relies on the null flag: without one the search cannot stop early, so a result
  // is present.
  return *runSearch(trades, minTrades, nullptr);
}

std::optional<CombinatorialResult> hyperEdge(const std::vector<TradeStats>& trades, int64_t minTrades,
                                             const std::atomic<bool>& cancelled) {
  // The search first looks at the flag after 255 or more combinations, so a small one would
  // otherwise finish although cancelled beforehand.
  if (cancelled.load()) return std::nullopt;
  return runSearch(trades, minTrades, &cancelled);
}

}  // namespace vp
