#pragma once
// Data access for the mentoring tables; the queries arrive with the feature that needs them.
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/database/tables/trade_comments.h"
#include "data/database/watch_query.h"

namespace vp::db {

class AppDatabase;

class MentoringDao {
 public:
  using CommentsListener = std::function<void(const std::vector<TradeComment>&)>;
  using ErrorListener = std::function<void(std::exception_ptr)>;

  explicit MentoringDao(AppDatabase& db) : _db(db) {}
  MentoringDao(const MentoringDao&) = delete;
  MentoringDao& operator=(const MentoringDao&) = delete;

  // The trade's live comments, oldest first.
  std::vector<TradeComment> getCommentsForTrade(const std::string& tradeId);
  // The same list at once and after every committed change of trade_comments.
  std::unique_ptr<WatchQuery> watchCommentsForTrade(const std::string& tradeId, CommentsListener onRows,
                                                    ErrorListener onError = {});
  // Every comment of the trade, deleted ones included, oldest first.
  std::vector<TradeComment> getAllCommentsForTrade(const std::string& tradeId);
  std::unique_ptr<WatchQuery> watchAllCommentsForTrade(const std::string& tradeId, CommentsListener onRows,
                                                       ErrorListener onError = {});
  // A new comment by `authorId` (new ULID, created_at = updated_at = now) on a local trade.
  // The connection's foreign-key checks stay as they are: switching them would change every
  // other writer's checks on the shared connection.
  TradeComment insertLocalComment(const std::string& tradeId, const std::string& authorId,
                                  const std::string& content);
  // The author's own live comment only; false when there is none to change.
  bool editLocalComment(const std::string& commentId, const std::string& authorId, const std::string& content);
  bool deleteLocalComment(const std::string& commentId, const std::string& authorId);

 protected:
  AppDatabase& _db;  // not owned; outlives the DAO
};

}  // namespace vp::db
