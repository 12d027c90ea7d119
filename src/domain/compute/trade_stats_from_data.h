#pragma once
// The per-trade statistics record straight from a trade's cells, without the database:
// for trades that arrive (a mentee's pulled snapshot) without a statistics row.
#include <optional>
#include <string>

#include "domain/columns/column_ref.h"
#include "domain/statistics/trade_stats.h"
#include "domain/utils/json.h"
#include "domain/utils/trade_cells.h"

namespace vp {

// `columnDescriptions`: a list of maps with the keys "id" and "semantic_type" (the live
// columns of the sheet's template); a description without text in either is skipped.
// Risk is the RISK_DOLLARS cell alone and the currency the ASSET cell alone. nullopt when
// the cells hold no statistic.
std::optional<TradeStats> tradeStatsFromTradeData(CellsRef cells, const Json& columnDescriptions,
                                                  const std::string& tradeId,
                                                  const std::string& userId);
std::optional<TradeStats> tradeStatsFromTradeData(CellsRef cells, const ColumnRefs& columns,
                                                  const std::string& tradeId,
                                                  const std::string& userId);

}  // namespace vp
