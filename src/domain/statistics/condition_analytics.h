#pragma once
// For each condition a setup lists: how its trades fare with the condition present
// against without it. Win rates by result code.
#include <string>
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

}  // namespace vp
