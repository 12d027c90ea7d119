#include "data/database/daos/mentoring_dao.h"

#include <mutex>

#include "data/database/app_database.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/ulid.h"

namespace vp::db {

std::vector<TradeComment> MentoringDao::getCommentsForTrade(const std::string& tradeId) {
  return tradeCommentsTable().select(_db.connection(), "WHERE trade_id = ? AND deleted_at IS NULL ORDER BY created_at, id",
                                     tradeId);
}

std::unique_ptr<WatchQuery> MentoringDao::watchCommentsForTrade(const std::string& tradeId, CommentsListener onRows,
                                                                ErrorListener onError) {
  return _db.watchRows<std::vector<TradeComment>>(
      {"trade_comments"}, [this, tradeId] { return getCommentsForTrade(tradeId); }, std::move(onRows),
      std::move(onError));
}

std::vector<TradeComment> MentoringDao::getAllCommentsForTrade(const std::string& tradeId) {
  return tradeCommentsTable().select(_db.connection(), "WHERE trade_id = ? ORDER BY created_at, id", tradeId);
}

std::unique_ptr<WatchQuery> MentoringDao::watchAllCommentsForTrade(const std::string& tradeId,
                                                                   CommentsListener onRows, ErrorListener onError) {
  return _db.watchRows<std::vector<TradeComment>>(
      {"trade_comments"}, [this, tradeId] { return getAllCommentsForTrade(tradeId); }, std::move(onRows),
      std::move(onError));
}

bool MentoringDao::editLocalComment(const std::string& commentId, const std::string& authorId,
                                    const std::string& content) {
  TradeCommentsCompanion c;
  c.content = content;
  c.updatedAt = nowSeconds();
  return tradeCommentsTable().update(_db.connection(), c, "id = ? AND author_id = ? AND deleted_at IS NULL",
                                     commentId, authorId) > 0;
}

bool MentoringDao::deleteLocalComment(const std::string& commentId, const std::string& authorId) {
  const int64_t now = nowSeconds();
  TradeCommentsCompanion c;
  c.deletedAt = std::optional<int64_t>(now);
  c.updatedAt = now;
  return tradeCommentsTable().update(_db.connection(), c, "id = ? AND author_id = ? AND deleted_at IS NULL",
                                     commentId, authorId) > 0;
}

TradeComment MentoringDao::insertLocalComment(const std::string& tradeId, const std::string& authorId,
                                              const std::string& content) {
  TradeComment comment;
  comment.id = newUlid();
  comment.tradeId = tradeId;
  comment.authorId = authorId;
  comment.content = content;
  comment.createdAt = nowSeconds();
  comment.updatedAt = comment.createdAt;
  tradeCommentsTable().insert(_db.connection(), tradeCommentsTable().toCompanion(comment));
  return comment;
}

}  // namespace vp::db
