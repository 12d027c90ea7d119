/*
 * Builds one trade's statistics record in memory from its cells. The overload taking column
 * descriptions turns them into column references and hands over to the other, which indexes the
 * cells by semantic type, reads them into typed values and carries those into the record.
 */
#include "domain/compute/trade_stats_from_data.h"

#include "domain/compute/trade_stats_readers.h"

namespace vp {

std::optional<TradeStats> tradeStatsFromTradeData(CellsRef cells, const Json& columnDescriptions,
                                                  const std::string& tradeId,
                                                  const std::string& userId) {
  return tradeStatsFromTradeData(cells, statsColumnsFromDescriptions(columnDescriptions), tradeId,
                                 userId);
}

std::optional<TradeStats> tradeStatsFromTradeData(CellsRef cells, const ColumnRefs& columns,
                                                  const std::string& tradeId,
                                                  const std::string& userId) {
  SemanticCells semantic(cells, columns);
  // Under the plain rule a zero or negative RISK_DOLLARS stays as it is, and the stop cells are
  // not consulted.
  TradeStatsValues v = readTradeStatsValues(semantic, RiskRule::plain);
  // This test must come before the moves below, which take the texts out of v.
  if (!hasAnyStatistic(v)) return std::nullopt;
  TradeStats s;
  s.tradeId = tradeId;
  s.userId = userId;
  s.entryDate = v.entryDate;
  s.entryTime = v.entryTime;
  s.ticker = std::move(v.ticker);
  s.session = std::move(v.session);
  s.direction = std::move(v.direction);
  s.scenarioResult = std::move(v.scenarioResult);
  s.tradeResult = std::move(v.tradeResult);
  s.rValue = v.rValue;
  s.rValueNet = v.rValueNet;
  s.oneToOne = v.oneToOne;
  s.entryQuality = v.entryQuality;
  s.maxR = v.maxR;
  s.maeR = v.maeR;
  s.style = std::move(v.style);
  s.stopType = std::move(v.stopType);
  s.riskDollars = v.riskDollars;
  s.plannedRiskDollars = v.plannedRiskDollars;
  s.quantity = v.quantity;
  s.fee = v.fee;
  s.totalFee = v.totalFee;
  s.pnlGross = v.pnlGross;
  s.pnlNet = v.pnlNet;
  s.rDollars = v.rDollars;
  s.setup = std::move(v.setup);
  s.followedPlan = v.followedPlan;
  s.emotionBefore = std::move(v.emotionBefore);
  s.mistakeTags = std::move(v.mistakeTags);
  s.conditions = std::move(v.conditions);
  s.plannedRr = v.plannedRr;
  s.higherTfBias = std::move(v.higherTfBias);
  s.exitTime = v.exitTime;
  // This is the cell's own text or none; resolveCurrency and its fall-backs play no part here.
  s.asset = std::move(v.asset);
  return s;
}

}  // namespace vp
