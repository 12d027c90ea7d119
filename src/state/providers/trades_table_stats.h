#pragma once
// Summary metrics and the detailed breakdown of the trades the grid shows.
#include <vector>

#include "data/database/tables/trade_stats_data.h"
#include "domain/statistics/group_metrics.h"
#include "domain/statistics/summary_metrics.h"
#include "state/container/provider_container.h"

namespace vp::state {

// The statistics rows of the trades in view: matched against the displayed trades only
// while a filter or selection is active, minus hidden trades, in the effective currencies.
extern const Provider<std::vector<db::TradeStatsDataData>> filteredTradeStatsProvider;
extern const Provider<SummaryMetrics> summaryMetricsProvider;
extern const Provider<DetailedBreakdown> detailedBreakdownProvider;

}  // namespace vp::state
