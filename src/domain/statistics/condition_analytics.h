#pragma once
// For each condition a setup lists: how its trades fare with the condition present
// against without it. Win rates by result code.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "domain/models/setup_conditions.h"
#include "domain/statistics/trade_stats.h"

namespace vp {

struct ConditionStat {
  std::string condition;
  ConditionGroup group = ConditionGroup::mustHave;
  double frequency = 0;  // 0..1
  double winRatePresent = 0;
  double winRateAbsent = 0;
  double avgR = 0;
  double edge = 0;  // percentage points
  bool operator==(const ConditionStat&) const = default;
};

// One row per listed condition (a name in two groups gives two rows), best edge first.
std::vector<ConditionStat> computeConditionAnalytics(const SetupConditions& conditions,
                                                     const std::vector<TradeStats>& trades);

// Every trade's conditions read once, as numbers, so that the analytics of several condition
// lists (or of one list edited) over the same trades need not read them again.
struct TradeConditionIndex {
  std::unordered_map<std::string, int32_t> ids;  // condition name -> number
  // Trade i's distinct numbers are numbers[offsets[i] .. offsets[i + 1]).
  std::vector<int32_t> numbers;
  std::vector<size_t> offsets{0};
};
TradeConditionIndex indexTradeConditions(const std::vector<TradeStats>& trades);
// The same rows as above, over an index made from exactly these trades.
std::vector<ConditionStat> computeConditionAnalytics(const SetupConditions& conditions,
                                                     const std::vector<TradeStats>& trades,
                                                     const TradeConditionIndex& index);

}  // namespace vp
