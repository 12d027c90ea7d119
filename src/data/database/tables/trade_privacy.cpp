/*
 * Maps the trade_privacy table; trade_id is itself the primary key, which limits a trade to one
 * row, and an omitted is_private becomes 1.
 */
#include "data/database/tables/trade_privacy.h"

namespace vp::db {

const Table<TradePrivacyTableData, TradePrivacyTableCompanion>& tradePrivacyTableTable() {
  using R = TradePrivacyTableData;
  using C = TradePrivacyTableCompanion;
  static const Table<R, C> t("trade_privacy", {
    col("trade_id", &R::tradeId, &C::tradeId).primaryKey(),
    col("user_id", &R::userId, &C::userId),
    col("is_private", &R::isPrivate, &C::isPrivate).defaultSql("1"),
    col("created_at", &R::createdAt, &C::createdAt).dateTime(),
  });
  return t;
}

}  // namespace vp::db
