/*
 * Copies a stored statistics row into the domain struct field by field, passing entryDate,
 * entryTime and exitTime through secondsToMs and leaving the others as they are. A field added to
 * both structs keeps its default here until it gets a line of its own.
 */
#include "data/mappers/trade_stats_mapper.h"

namespace vp::db {

namespace {

// An empty time stays empty and does not become 0; 1700000000 seconds give 1700000000000
// milliseconds.
std::optional<int64_t> secondsToMs(const std::optional<int64_t>& s) {
  if (!s) return std::nullopt;
  return *s * 1000;
}

}  // namespace

TradeStats TradeStatsMapper::toDomain(const TradeStatsDataData& r) {
  TradeStats s;
  s.tradeId = r.tradeId;
  s.userId = r.userId;
  s.entryDate = secondsToMs(r.entryDate);
  s.entryTime = secondsToMs(r.entryTime);
  s.ticker = r.ticker;
  s.session = r.session;
  s.direction = r.direction;
  s.scenarioResult = r.scenarioResult;
  s.tradeResult = r.tradeResult;
  s.rValue = r.rValue;
  s.rValueNet = r.rValueNet;
  s.oneToOne = r.oneToOne;
  s.entryQuality = r.entryQuality;
  s.maxR = r.maxR;
  s.maeR = r.maeR;
  s.style = r.style;
  s.stopType = r.stopType;
  s.riskDollars = r.riskDollars;
  s.plannedRiskDollars = r.plannedRiskDollars;
  s.quantity = r.quantity;
  s.fee = r.fee;
  s.totalFee = r.totalFee;
  s.pnlGross = r.pnlGross;
  s.pnlNet = r.pnlNet;
  s.rDollars = r.rDollars;
  s.setup = r.setup;
  s.followedPlan = r.followedPlan;
  s.emotionBefore = r.emotionBefore;
  s.mistakeTags = r.mistakeTags;
  s.conditions = r.conditions;
  s.plannedRr = r.plannedRr;
  s.higherTfBias = r.higherTfBias;
  s.exitTime = secondsToMs(r.exitTime);
  s.asset = r.asset;
  return s;
}

}  // namespace vp::db
