/*
 * Defines the prop_settings table, linking each row to a table_templates id and giving the numeric
 * limits database defaults.
 */
#include "data/database/tables/prop_settings.h"

namespace vp::db {

const Table<PropSetting, PropSettingsCompanion>& propSettingsTable() {
  using R = PropSetting;
  using C = PropSettingsCompanion;
  // The numeric defaults belong to the database side: profit_target falls back to 9000.0 there,
  // but a fresh PropSetting holds 0.0. instruments lacks the jsonObject() mark that other JSON
  // columns such as filter_data carry.
  static const Table<R, C> t("prop_settings", {
    col("id", &R::id, &C::id).primaryKey(),
    col("user_id", &R::userId, &C::userId),
    col("template_id", &R::templateId, &C::templateId).references("table_templates (id)"),
    col("profit_target", &R::profitTarget, &C::profitTarget).defaultSql("9000.0"),
    col("max_drawdown", &R::maxDrawdown, &C::maxDrawdown).defaultSql("4400.0"),
    col("daily_loss_limit", &R::dailyLossLimit, &C::dailyLossLimit).defaultSql("2800.0"),
    col("safety_margin", &R::safetyMargin, &C::safetyMargin).defaultSql("0.3"),
    col("risk_per_trade", &R::riskPerTrade, &C::riskPerTrade).defaultSql("300.0"),
    col("instruments", &R::instruments, &C::instruments),
    col("created_at", &R::createdAt, &C::createdAt).dateTime(),
    col("updated_at", &R::updatedAt, &C::updatedAt).dateTime(),
    col("deleted_at", &R::deletedAt, &C::deletedAt).dateTime(),
  });
  return t;
}

}  // namespace vp::db
