#pragma once
// Statistics periods, the date range each covers, and stepping a selection back and
// forward over the periods that hold closed trades. Days are kept as the machine's local
// midnight of a calendar date (as the calendar keeps them); the date of an instant is read in
// the given day zone (the user's display zone), the machine's zone when none is given.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "domain/statistics/trade_stats.h"

namespace date {
class time_zone;
}

namespace vp {

enum class Period {
  today,
  thisWeek,
  thisMonth,
  thisQuarter,
  thisYear,
  lastMonth,
  lastQuarter,
  allTime,
  custom,
  lastNTrades,
};

// Both ends inclusive.
struct DateRange {
  int64_t start = 0;
  int64_t end = 0;
  bool operator==(const DateRange&) const = default;
};

struct StepResult {
  DateRange range;
  int64_t month = 0;  // 00:00 on day 1 of the month a calendar should show
  bool operator==(const StepResult&) const = default;
};

class PeriodResolver {
 public:
  // No range for allTime, custom and lastNTrades.
  static std::optional<DateRange> resolve(Period period, int64_t nowMs,
                                          const date::time_zone* dayZone = nullptr);
  // Keeps the trades whose entry day lies in the range; no range keeps all.
  static std::vector<TradeStats> filterByDateRange(const std::vector<TradeStats>& trades,
                                                   const std::optional<DateRange>& range,
                                                   const date::time_zone* dayZone = nullptr);
};

bool isSingleDayPeriod(Period period, const std::optional<DateRange>& customRange);

class TradingPeriodNavigator {
 public:
  // direction < 0 steps back, otherwise forward. Periods without a closed trade are
  // skipped; none found (or a period without a unit) gives nothing.
  static std::optional<StepResult> step(const std::vector<TradeStats>& trades,
                                        const std::optional<DateRange>& current, int direction,
                                        Period period, int64_t nowMs,
                                        const date::time_zone* dayZone = nullptr);
};

}  // namespace vp

template <>
struct std::hash<vp::StepResult> {
  size_t operator()(const vp::StepResult& s) const noexcept {
    size_t h = std::hash<int64_t>()(s.range.start);
    h = h * 31 + std::hash<int64_t>()(s.range.end);
    return h * 31 + std::hash<int64_t>()(s.month);
  }
};
