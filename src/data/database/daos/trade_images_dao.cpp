/*
 * Keeps the image rows of trades and tells the uploader which of them are pending. A row is added
 * by insertImage, picked up by one of the getNotUploaded reads and stamped by markAsUploaded.
 * Deleting stamps deleted_at and leaves the row in place, so ordinary reads filter on that column
 * and getImageByIdRaw does not. Updates fill a companion with just the columns to change, and the
 * others keep their values.
 */
#include "data/database/daos/trade_images_dao.h"

#include <initializer_list>
#include <string_view>

#include "data/database/app_database.h"
#include "data/database/helpers/id_chunks.h"
#include "domain/utils/time_utils.h"
#include "data/database/daos/dao_sql.h"

namespace vp::db {

int64_t TradeImagesDao::insertImage(const TradeImagesCompanion& image) {
  Connection& db = _db.connection();
  // The row id belongs to the connection's latest insert, so the lock must cover the insert and
  // the read of the id.
  std::lock_guard lock(db.mutex());
  tradeImagesTable().insert(db, image);
  return db.lastInsertRowId();
}

std::optional<TradeImage> TradeImagesDao::getImageById(const std::string& id) {
  return tradeImagesTable().selectOne(_db.connection(), "WHERE id = ? AND deleted_at IS NULL", id);
}

std::optional<TradeImage> TradeImagesDao::getImageByIdRaw(const std::string& id) {
  return tradeImagesTable().selectOne(_db.connection(), "WHERE id = ?", id);
}

// Newest first; images with the same created_at are ordered by higher rowid first.
std::vector<TradeImage> TradeImagesDao::getImagesForTrade(const std::string& tradeId) {
  return tradeImagesTable().select(
      _db.connection(), "WHERE trade_id = ? AND deleted_at IS NULL ORDER BY created_at DESC, rowid DESC",
      tradeId);
}

// Captures this DAO, which must outlive the watch, and a copy of the trade id for the later
// reruns.
std::unique_ptr<WatchQuery> TradeImagesDao::watchImagesForTrade(const std::string& tradeId,
                                                                ImagesListener onRows,
                                                                ErrorListener onError) {
  return _db.watchRows<std::vector<TradeImage>>(
      {"trade_images"},
      [this, tradeId] {
        return getImagesForTrade(tradeId);
      },
      std::move(onRows), std::move(onError));
}

// Gives at most kUploadBatchSize rows in no promised order, so a full result may not be everything
// pending.
std::vector<TradeImage> TradeImagesDao::getNotUploadedImages(const std::string& userId) {
  return tradeImagesTable().select(_db.connection(), joined({"WHERE ", kPendingOfUser, " LIMIT ?"}),
                                   userId, kUploadBatchSize);
}

// Has no batch limit, unlike getNotUploadedImages: every pending image of the given trades is
// returned. Duplicate trade ids are removed first, so an image cannot come back from two chunks.
std::vector<TradeImage> TradeImagesDao::getNotUploadedImagesForTrades(
    const std::string& userId, const std::vector<std::string>& tradeIds) {
  std::vector<TradeImage> rows;
  if (tradeIds.empty()) return rows;
  Connection& db = _db.connection();
  std::lock_guard lock(db.mutex());
  forEachIdChunk(distinctIds(tradeIds), [&](auto first, auto last) {
    Statement st = db.prepare(joined({tradeImagesTable().selectSql(), " WHERE ", kPendingOfUser, " AND trade_id IN (",
                                      placeholders(static_cast<size_t>(last - first)), ")"}));
    st.bind(1, userId);
    // Starts at 2 because the condition in kPendingOfUser takes one parameter, the user id;
    // another placeholder there would shift these.
    bindIds(st, 2, first, last);
    while (st.step()) rows.push_back(tradeImagesTable().readRow(st));
  });
  return rows;
}

// Stricter than the pending reads: a row without a local_path may be listed by them but is not
// counted here.
int64_t TradeImagesDao::countNotUploaded(const std::string& userId) {
  return tradeImagesTable().count(_db.connection(),
                                  joined({kPendingOfUser, " AND local_path IS NOT NULL"}), userId);
}

int64_t TradeImagesDao::countImagesForUser(const std::string& userId) {
  return tradeImagesTable().count(_db.connection(), "user_id = ? AND deleted_at IS NULL", userId);
}

std::vector<TradeImage> TradeImagesDao::getAllImagesForUser(const std::string& userId) {
  return tradeImagesTable().select(_db.connection(), "WHERE user_id = ? AND deleted_at IS NULL", userId);
}

// Matches by id alone, so a soft-deleted image can be stamped too. The result is 0 when no row has
// the id.
int TradeImagesDao::markAsUploaded(const std::string& id) {
  TradeImagesCompanion values;
  values.uploadedAt = nowSeconds();
  return tradeImagesTable().update(_db.connection(), values, "id = ?", id);
}

int TradeImagesDao::updateAnnotations(const std::string& id,
                                      const std::optional<std::string>& annotationsJson, bool visible) {
  TradeImagesCompanion values;
  // The outer optional says that the column is to be written, the inner one holds its value.
  // Passing nullopt therefore stores null and clears the annotations, while an empty outer
  // optional would leave them as they were.
  values.annotationsJson = std::make_optional(annotationsJson);  // present, possibly null
  values.annotationsVisible = visible;
  return tradeImagesTable().update(_db.connection(), values, "id = ?", id);
}

// Has no deleted_at filter, so deleting an image again replaces its earlier time.
int TradeImagesDao::softDeleteImage(const std::string& id) {
  TradeImagesCompanion values;
  values.deletedAt = nowSeconds();
  return tradeImagesTable().update(_db.connection(), values, "id = ?", id);
}

int TradeImagesDao::softDeleteImagesForTrade(const std::string& tradeId) {
  TradeImagesCompanion values;
  values.deletedAt = nowSeconds();
  // The filter keeps the times of images deleted before. For a trade with three images, one of
  // them already deleted, two rows are stamped and 2 is returned.
  return tradeImagesTable().update(_db.connection(), values, "trade_id = ? AND deleted_at IS NULL",
                                   tradeId);
}

}  // namespace vp::db
