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
  // A new comment by `authorId` (new ULID, created_at = updated_at = now), written with
  // foreign keys off because the trade may exist only on the commenter's side; they are
  // on again afterwards, also when the insert fails (which reaches the caller). Must not
  // run inside a transaction, where the switch would do nothing.
  TradeComment insertLocalComment(const std::string& tradeId, const std::string& authorId,
                                  const std::string& content);

 protected:
  AppDatabase& _db;  // not owned; outlives the DAO
};

}  // namespace vp::db
