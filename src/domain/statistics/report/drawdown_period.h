#pragma once
// The deepest drop and the largest rise of the cumulative net R, with their dates.
#include <cstdint>
#include <optional>
#include <vector>

#include "domain/statistics/trade_stats.h"

namespace vp {

struct DrawdownPeriod {
  int64_t start = 0;  // epoch ms
  int64_t end = 0;    // epoch ms
  double size = 0;    // R, above 0
  int64_t duration() const { return end - start; }  // ms
  bool operator==(const DrawdownPeriod&) const = default;
};

// None when the deepest drop is measured from the starting level, before any peak.
std::optional<DrawdownPeriod> computeMaxDrawdownPeriod(const std::vector<TradeStats>& trades);
std::optional<DrawdownPeriod> computeMaxRunUpPeriod(const std::vector<TradeStats>& trades);

}  // namespace vp
