/*
 * Maps the trade_images table, which stores paths, file details and annotations for a trade's
 * pictures, to the row and companion structs.
 */
#include "data/database/tables/trade_images.h"

namespace vp::db {

const Table<TradeImage, TradeImagesCompanion>& tradeImagesTable() {
  using R = TradeImage;
  using C = TradeImagesCompanion;
  // trade_id declares a reference to trades, while user_id is a plain column. annotations_json is
  // bound as ordinary text without the jsonObject mark, so it is a string in both structs.
  static const Table<R, C> t("trade_images", {
    col("id", &R::id, &C::id).primaryKey(),
    col("trade_id", &R::tradeId, &C::tradeId).references("trades (id)"),
    col("user_id", &R::userId, &C::userId),
    col("storage_path", &R::storagePath, &C::storagePath),
    col("local_path", &R::localPath, &C::localPath),
    col("file_name", &R::fileName, &C::fileName),
    col("file_size", &R::fileSize, &C::fileSize),
    col("created_at", &R::createdAt, &C::createdAt).dateTime(),
    col("deleted_at", &R::deletedAt, &C::deletedAt).dateTime(),
    col("uploaded_at", &R::uploadedAt, &C::uploadedAt).dateTime(),
    col("annotations_json", &R::annotationsJson, &C::annotationsJson),
    col("annotations_visible", &R::annotationsVisible, &C::annotationsVisible).defaultSql("1"),
  });
  return t;
}

}  // namespace vp::db
