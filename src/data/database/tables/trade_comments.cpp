/*
 * Maps the trade_comments table to its row and companion structs, with trade_id declared as a
 * reference to trades.
 */
#include "data/database/tables/trade_comments.h"

namespace vp::db {

const Table<TradeComment, TradeCommentsCompanion>& tradeCommentsTable() {
  using R = TradeComment;
  using C = TradeCommentsCompanion;
  // None of these columns has an SQL default, so id, author, content and both required times must
  // come from the code that inserts.
  static const Table<R, C> t("trade_comments", {
    col("id", &R::id, &C::id).primaryKey(),
    col("trade_id", &R::tradeId, &C::tradeId).references("trades (id)"),
    col("author_id", &R::authorId, &C::authorId),
    col("content", &R::content, &C::content),
    col("created_at", &R::createdAt, &C::createdAt).dateTime(),
    col("updated_at", &R::updatedAt, &C::updatedAt).dateTime(),
    col("deleted_at", &R::deletedAt, &C::deletedAt).dateTime(),
  });
  return t;
}

}  // namespace vp::db
