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

TradeComment MentoringDao::insertLocalComment(const std::string& tradeId, const std::string& authorId,
                                              const std::string& content) {
  TradeComment comment;
  comment.id = newUlid();
  comment.tradeId = tradeId;
  comment.authorId = authorId;
  comment.content = content;
  comment.createdAt = nowSeconds();
  comment.updatedAt = comment.createdAt;
  auto& conn = _db.connection();
  std::lock_guard lock(conn.mutex());
  conn.execute("PRAGMA foreign_keys = OFF");
  try {
    tradeCommentsTable().insert(conn, tradeCommentsTable().toCompanion(comment));
  } catch (...) {
    conn.execute("PRAGMA foreign_keys = ON");
    throw;
  }
  conn.execute("PRAGMA foreign_keys = ON");
  return comment;
}

}  // namespace vp::db
