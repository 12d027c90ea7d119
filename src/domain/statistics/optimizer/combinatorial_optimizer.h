#pragma once
// The combination optimiser: every combination of one to four trade attributes and
// of their values, scored by profit factor (by the sign of net R) weighted by the
// square root of the sample size. Pure; callers run it on a worker thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "domain/statistics/trade_stats.h"

namespace vp {

struct FactorValue {
  std::string factor;
  std::string value;
  // factor=value
  std::string toString() const { return factor + "=" + value; }
  bool operator==(const FactorValue&) const = default;
};

struct FactorValueHash {
  size_t operator()(const FactorValue& v) const {
    return std::hash<std::string>()(v.factor) ^ std::hash<std::string>()(v.value);
  }
};

struct CombinatorialEdge {
  std::vector<FactorValue> factors;  // one per factor, in factor-table order
  int64_t tradeCount = 0;
  double winRate = 0;       // percent, by result code
  double profitFactor = 0;  // by the sign of net R
  double expectancy = 0;
  double avgWin = 0;
  double avgLoss = 0;  // negative or 0
  double score = 0;    // sqrt(tradeCount) * profitFactor
  // The values joined by " + " ("London + H:09").
  std::string label() const;
  bool operator==(const CombinatorialEdge&) const = default;
};

struct CombinatorialResult {
  std::vector<CombinatorialEdge> edges;  // at most 10, best first
  std::vector<CombinatorialEdge> holes;  // at most 5, weakest positive first
  int64_t evaluatedCount = 0;
  int64_t qualifiedCount = 0;
  static const CombinatorialResult& empty();
  bool operator==(const CombinatorialResult&) const = default;
};

// The factor names in table order: "Ticker", "Direction", ..., "Hour".
const std::vector<std::string>& optimizerFactorNames();

// Runs to completion on the calling thread. Edges of equal score keep the order in
// which they were evaluated; so do holes of equal score.
CombinatorialResult hyperEdge(const std::vector<TradeStats>& trades, int64_t minTrades);

// The same search, checking `cancelled` every few hundred combinations; nullopt when
// it was cancelled before the end.
std::optional<CombinatorialResult> hyperEdge(const std::vector<TradeStats>& trades, int64_t minTrades,
                                             const std::atomic<bool>& cancelled);

}  // namespace vp
