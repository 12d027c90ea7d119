/*
 * Defines the mapping of the trade_fills table, covering the execution itself, where it came from
 * and its verification fields.
 */
#include "data/database/tables/trade_fills.h"

namespace vp::db {

const Table<TradeFill, TradeFillsCompanion>& tradeFillsTable() {
  using R = TradeFill;
  using C = TradeFillsCompanion;
  // Only sheet_id declares a reference; trade_id is a plain column here, so this definition does
  // not itself require the trade row to exist. The source default 'api_sync' is the same text
  // tradeSourceValue returns for TradeSource::apiSync, so the two must change together.
  static const Table<R, C> t("trade_fills", {
    col("id", &R::id, &C::id).primaryKey(),
    col("trade_id", &R::tradeId, &C::tradeId),
    col("user_id", &R::userId, &C::userId),
    col("sheet_id", &R::sheetId, &C::sheetId).references("sheets (id)"),
    col("external_id", &R::externalId, &C::externalId),
    col("fill_time", &R::fillTime, &C::fillTime).dateTime(),
    col("side", &R::side, &C::side),
    col("price", &R::price, &C::price),
    col("quantity", &R::quantity, &C::quantity),
    col("commission", &R::commission, &C::commission).defaultSql("0.0"),
    col("raw_data", &R::rawData, &C::rawData),
    col("source", &R::source, &C::source).defaultSql("'api_sync'"),
    col("verified_hash", &R::verifiedHash, &C::verifiedHash),
    col("verified_at", &R::verifiedAt, &C::verifiedAt).dateTime(),
    col("verification_version", &R::verificationVersion, &C::verificationVersion).defaultSql("1"),
    col("created_at", &R::createdAt, &C::createdAt).dateTime(),
    col("updated_at", &R::updatedAt, &C::updatedAt).dateTime(),
    col("deleted_at", &R::deletedAt, &C::deletedAt).dateTime(),
    col("last_synced_at", &R::lastSyncedAt, &C::lastSyncedAt).dateTime(),
  });
  return t;
}

}  // namespace vp::db
