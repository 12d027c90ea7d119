#pragma once
// Screenshot rows of trades. Touches no files and writes no outbox entries: callers copy,
// upload and delete files and queue the rows themselves.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/trade_images.h"
#include "data/database/watch_query.h"

namespace vp::db {

class AppDatabase;

class TradeImagesDao {
 public:
  using ImagesListener = std::function<void(const std::vector<TradeImage>&)>;
  using ErrorListener = std::function<void(std::exception_ptr)>;

  // Rows handed to one upload round.
  static constexpr int64_t kUploadBatchSize = 10;

  explicit TradeImagesDao(AppDatabase& db) : _db(db) {}
  TradeImagesDao(const TradeImagesDao&) = delete;
  TradeImagesDao& operator=(const TradeImagesDao&) = delete;

  // Returns the SQLite row id of the new row.
  int64_t insertImage(const TradeImagesCompanion& image);
  // Live rows only.
  std::optional<TradeImage> getImageById(const std::string& id);
  // Soft-deleted rows included.
  std::optional<TradeImage> getImageByIdRaw(const std::string& id);
  // Live rows, newest created_at first.
  std::vector<TradeImage> getImagesForTrade(const std::string& tradeId);
  // The same list at once and after every committed change of trade_images.
  std::unique_ptr<WatchQuery> watchImagesForTrade(const std::string& tradeId, ImagesListener onRows,
                                                  ErrorListener onError = {});
  // At most kUploadBatchSize live rows of the user not uploaded yet, with or without a
  // local path, in no particular order.
  std::vector<TradeImage> getNotUploadedImages(const std::string& userId);
  // Every live row of the user not uploaded yet among these trades; none for no trades.
  std::vector<TradeImage> getNotUploadedImagesForTrades(const std::string& userId,
                                                        const std::vector<std::string>& tradeIds);
  // Pending rows that have a local file to upload.
  int64_t countNotUploaded(const std::string& userId);
  int64_t countImagesForUser(const std::string& userId);
  std::vector<TradeImage> getAllImagesForUser(const std::string& userId);

  // These select by id alone, so they reach soft-deleted rows too; they return the
  // number of rows changed.
  int markAsUploaded(const std::string& id);
  int updateAnnotations(const std::string& id, const std::optional<std::string>& annotationsJson,
                        bool visible);
  int softDeleteImage(const std::string& id);
  // Live rows only: earlier deletion stamps stay.
  int softDeleteImagesForTrade(const std::string& tradeId);

 protected:
  AppDatabase& _db;  // not owned; outlives the DAO
};

}  // namespace vp::db
