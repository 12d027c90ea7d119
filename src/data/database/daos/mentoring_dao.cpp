#include "data/database/daos/mentoring_dao.h"

#include "data/database/app_database.h"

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

}  // namespace vp::db
