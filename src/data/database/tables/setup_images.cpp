/*
 * Defines setup_images, which links each image to a setup and keeps its storage path, local path,
 * file details and annotations in separate columns.
 */
#include "data/database/tables/setup_images.h"

namespace vp::db {

const Table<SetupImage, SetupImagesCompanion>& setupImagesTable() {
  using R = SetupImage;
  using C = SetupImagesCompanion;
  // updated_at binds to an optional field here, unlike in the setups table, while created_at is
  // required. category defaults to 'general', sort_order to 0 and annotations_visible to 1; the
  // inner quotes make general a SQL string.
  static const Table<R, C> t("setup_images", {
    col("id", &R::id, &C::id).primaryKey(),
    col("setup_id", &R::setupId, &C::setupId).references("setups (id)"),
    col("user_id", &R::userId, &C::userId),
    col("storage_path", &R::storagePath, &C::storagePath),
    col("local_path", &R::localPath, &C::localPath),
    col("file_name", &R::fileName, &C::fileName),
    col("file_size", &R::fileSize, &C::fileSize),
    col("category", &R::category, &C::category).defaultSql("'general'"),
    col("caption", &R::caption, &C::caption),
    col("sort_order", &R::sortOrder, &C::sortOrder).defaultSql("0"),
    col("created_at", &R::createdAt, &C::createdAt).dateTime(),
    col("updated_at", &R::updatedAt, &C::updatedAt).dateTime(),
    col("deleted_at", &R::deletedAt, &C::deletedAt).dateTime(),
    col("uploaded_at", &R::uploadedAt, &C::uploadedAt).dateTime(),
    col("annotations_json", &R::annotationsJson, &C::annotationsJson),
    col("annotations_visible", &R::annotationsVisible, &C::annotationsVisible).defaultSql("1"),
  });
  return t;
}

}  // namespace vp::db
