#pragma once
// Summary metrics and the detailed breakdown of the trades the grid shows.
#include <memory>
#include <vector>

#include "data/database/tables/trade_stats_data.h"
#include "domain/statistics/group_metrics.h"
#include "domain/statistics/summary_metrics.h"
#include "state/container/provider_container.h"

namespace vp::state {

// The statistics rows of the trades in view: matched against the displayed trades only
// while a filter or selection is active, minus hidden trades, in the effective currencies.
extern const Provider<std::vector<db::TradeStatsDataData>> filteredTradeStatsProvider;
// Both figures below from one list of the rows in view as TradeStats, made for them and let
// go afterwards: held, it would be as large as the rows themselves.
struct BannerFigures {
  SummaryMetrics summary;
  DetailedBreakdown breakdown;
};
extern const Provider<std::shared_ptr<const BannerFigures>> bannerFiguresProvider;
extern const Provider<SummaryMetrics> summaryMetricsProvider;
extern const Provider<DetailedBreakdown> detailedBreakdownProvider;

}  // namespace vp::state
