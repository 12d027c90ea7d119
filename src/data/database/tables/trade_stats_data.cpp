/*
 * Defines the mapping of the trade_stats_data table, one wide row of typed values per trade.
 * Columns are tied to struct members by member pointer, so the order of members in the structs
 * need not follow the order of columns here. The row side uses shared and compact types while the
 * companion side uses standard ones, and each col call joins the two.
 */
#include "data/database/tables/trade_stats_data.h"

namespace vp::db {

const Table<TradeStatsDataData, TradeStatsDataCompanion>& tradeStatsDataTable() {
  using R = TradeStatsDataData;
  using C = TradeStatsDataCompanion;
  // trade_id is both primary key and reference to trades, so a trade has at most one row and a
  // rebuild has to replace it instead of adding another. Almost everything else is nullable;
  // user_id and use_planned_risk are the exceptions, and the latter falls back to 0. A new
  // statistic needs a member in the row, a member of matching type in the companion and a col
  // entry here.
  static const Table<R, C> t("trade_stats_data", {
    col("trade_id", &R::tradeId, &C::tradeId).primaryKey().references("trades (id)"),
    col("user_id", &R::userId, &C::userId),
    col("sheet_id", &R::sheetId, &C::sheetId).references("sheets (id)"),
    col("entry_date", &R::entryDate, &C::entryDate).dateTime(),
    col("entry_time", &R::entryTime, &C::entryTime).dateTime(),
    col("entry_at", &R::entryAt, &C::entryAt).dateTime(),
    col("ticker", &R::ticker, &C::ticker),
    col("session", &R::session, &C::session),
    col("direction", &R::direction, &C::direction),
    col("scenario_result", &R::scenarioResult, &C::scenarioResult),
    col("trade_result", &R::tradeResult, &C::tradeResult),
    col("r_value", &R::rValue, &C::rValue),
    col("r_value_net", &R::rValueNet, &C::rValueNet),
    col("one_to_one", &R::oneToOne, &C::oneToOne),
    col("entry_quality", &R::entryQuality, &C::entryQuality),
    col("max_r", &R::maxR, &C::maxR),
    col("mae_r", &R::maeR, &C::maeR),
    col("style", &R::style, &C::style),
    col("stop_type", &R::stopType, &C::stopType),
    col("risk_dollars", &R::riskDollars, &C::riskDollars),
    col("planned_risk_dollars", &R::plannedRiskDollars, &C::plannedRiskDollars),
    col("use_planned_risk", &R::usePlannedRisk, &C::usePlannedRisk).defaultSql("0"),
    col("quantity", &R::quantity, &C::quantity),
    col("fee", &R::fee, &C::fee),
    col("total_fee", &R::totalFee, &C::totalFee),
    col("pnl_gross", &R::pnlGross, &C::pnlGross),
    col("pnl_net", &R::pnlNet, &C::pnlNet),
    col("r_dollars", &R::rDollars, &C::rDollars),
    col("setup", &R::setup, &C::setup),
    col("followed_plan", &R::followedPlan, &C::followedPlan),
    col("emotion_before", &R::emotionBefore, &C::emotionBefore),
    col("mistake_tags", &R::mistakeTags, &C::mistakeTags),
    col("conditions", &R::conditions, &C::conditions),
    col("planned_rr", &R::plannedRr, &C::plannedRr),
    col("higher_tf_bias", &R::higherTfBias, &C::higherTfBias),
    col("exit_time", &R::exitTime, &C::exitTime).dateTime(),
    col("asset", &R::asset, &C::asset),
  });
  return t;
}

}  // namespace vp::db
