#pragma once
// The statistics row of a trade as the statistics engine reads it: the same fields, with
// the stored Unix seconds of its date-times as milliseconds.
#include "data/database/tables/trade_stats_data.h"
#include "domain/statistics/trade_stats.h"

namespace vp::db {

struct TradeStatsMapper {
  static TradeStats toDomain(const TradeStatsDataData& row);
};

}  // namespace vp::db
