/*
 * Maps the shared_trade_sheets table, pairing each column name with one member of the row struct
 * and one of the companion.
 */
#include "data/database/tables/shared_trade_sheets.h"

namespace vp::db {

const Table<SharedTradeSheet, SharedTradeSheetsCompanion>& sharedTradeSheetsTable() {
  using R = SharedTradeSheet;
  using C = SharedTradeSheetsCompanion;
  // Built on the first call; later calls return this same object, so references to it stay valid
  // until the program exits.
  static const Table<R, C> t("shared_trade_sheets", {
    col("id", &R::id, &C::id).primaryKey(),
    col("connection_id", &R::connectionId, &C::connectionId)
        .references("mentor_relationships (id)"),
    col("sheet_id", &R::sheetId, &C::sheetId),
    col("is_shared", &R::isShared, &C::isShared).defaultSql("1"),
    col("created_at", &R::createdAt, &C::createdAt).dateTime(),
  });
  return t;
}

}  // namespace vp::db
