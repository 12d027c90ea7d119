#pragma once
// The compare tab's two slices of the domain list: how they are cut, the slices
// themselves, and each slice's summary and equity curve. Everything is for the run only;
// a mentor's nested scope replaces the configuration and the domain list, and every
// computed holder here follows the scope it is read in.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "domain/statistics/period.h"
#include "domain/statistics/statistics_engine.h"
#include "domain/statistics/summary_metrics.h"
#include "domain/utils/time_utils.h"
#include "state/container/provider_container.h"
#include "state/providers/dashboard_provider.h"

namespace vp::state {

struct ComparePeriodConfig {
  Period period = Period::thisMonth;
  bool operator==(const ComparePeriodConfig&) const = default;
};
struct CompareTradingDaysConfig {
  int64_t days = 5;
  bool operator==(const CompareTradingDaysConfig&) const = default;
};
struct CompareTradesConfig {
  int64_t count = 20;
  bool operator==(const CompareTradesConfig&) const = default;
};
struct CompareCustomConfig {
  std::optional<DateRange> range1;
  std::optional<DateRange> range2;
  bool operator==(const CompareCustomConfig&) const = default;
};
using CompareConfig =
    std::variant<ComparePeriodConfig, CompareTradingDaysConfig, CompareTradesConfig, CompareCustomConfig>;

// Slice 1 and slice 2 of `trades` (entry-ordered) under `config`, with periods resolved at
// `now` (epoch ms, local calendar). Period and custom slices go by entry day, trading-day
// slices by local exit date, trade slices by position. Each slice keeps the list's order.
TradeStatsList _resolveSlice1(const TradeStatsList& trades, const CompareConfig& config, int64_t now = nowMs());
TradeStatsList _resolveSlice2(const TradeStatsList& trades, const CompareConfig& config, int64_t now = nowMs());
// The trades of the n latest local exit dates (slice 1) or of the n dates before those
// (slice 2). Trades without an exit time are in neither.
TradeStatsList _tradingDaysSlice(const TradeStatsList& trades, int64_t n, int slice);

std::string compareLabel1(const CompareConfig& config);
std::string compareLabel2(const CompareConfig& config);

inline const NotifierProvider<ValueNotifier<CompareConfig>> compareConfigProvider(
    "compareConfigProvider",
    [](Ref&) { return std::make_shared<ValueNotifier<CompareConfig>>(ComparePeriodConfig{}); });

extern const Provider<TradeStatsListPtr> compareTrades1Provider;
extern const Provider<TradeStatsListPtr> compareTrades2Provider;
extern const Provider<SummaryMetrics> compareSummary1Provider;
extern const Provider<SummaryMetrics> compareSummary2Provider;
extern const Provider<std::vector<EquityCurvePoint>> compareEquity1Provider;
extern const Provider<std::vector<EquityCurvePoint>> compareEquity2Provider;

}  // namespace vp::state
