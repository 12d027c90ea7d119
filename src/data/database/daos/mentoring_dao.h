#pragma once
// Data access for the mentoring tables; the queries arrive with the feature that needs them.
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/database/tables/mentor_relationships.h"
#include "data/database/tables/shared_trade_sheets.h"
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

  // ---- sheet sharing ----
  using RelationshipsListener = std::function<void(const std::vector<MentorRelationship>&)>;
  using SharedSheetsListener = std::function<void(const std::vector<SharedTradeSheet>&)>;
  // Relationships in which the user is the mentee and whose status is "active", oldest first.
  std::vector<MentorRelationship> getActiveMentorsForMentee(const std::string& menteeId);
  std::unique_ptr<WatchQuery> watchActiveMentorsForMentee(const std::string& menteeId, RelationshipsListener onRows,
                                                          ErrorListener onError = {});
  // The relationship's share rows, oldest first.
  std::vector<SharedTradeSheet> getSharedSheetsForConnection(const std::string& relationshipId);
  std::unique_ptr<WatchQuery> watchSharedSheetsForConnection(const std::string& relationshipId,
                                                             SharedSheetsListener onRows, ErrorListener onError = {});

  // ---- unread comments per sheet ----
  // A live trade of the user with live comments by someone else: the newest such comment.
  struct TradeWithOthersComments {
    std::string tradeId;
    std::string sheetId;
    int64_t latestCommentAt = 0;  // Unix seconds
    bool operator==(const TradeWithOthersComments&) const = default;
  };
  using OthersCommentsListener = std::function<void(const std::vector<TradeWithOthersComments>&)>;
  // Trades without a sheet are left out.
  std::vector<TradeWithOthersComments> getTradesWithOthersComments(const std::string& userId);
  std::unique_ptr<WatchQuery> watchTradesWithOthersComments(const std::string& userId, OthersCommentsListener onRows,
                                                            ErrorListener onError = {});

 protected:
  AppDatabase& _db;  // not owned; outlives the DAO
};

}  // namespace vp::db
