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

std::vector<MentorRelationship> MentoringDao::getActiveMentorsForMentee(const std::string& menteeId) {
  return mentorRelationshipsTable().select(_db.connection(),
                                           "WHERE student_id = ? AND status = 'active' ORDER BY created_at, id",
                                           menteeId);
}

std::unique_ptr<WatchQuery> MentoringDao::watchActiveMentorsForMentee(const std::string& menteeId,
                                                                      RelationshipsListener onRows,
                                                                      ErrorListener onError) {
  return _db.watchRows<std::vector<MentorRelationship>>(
      {"mentor_relationships"}, [this, menteeId] { return getActiveMentorsForMentee(menteeId); }, std::move(onRows),
      std::move(onError));
}

std::vector<SharedTradeSheet> MentoringDao::getSharedSheetsForConnection(const std::string& relationshipId) {
  return sharedTradeSheetsTable().select(_db.connection(), "WHERE connection_id = ? ORDER BY created_at, id",
                                         relationshipId);
}

std::unique_ptr<WatchQuery> MentoringDao::watchSharedSheetsForConnection(const std::string& relationshipId,
                                                                         SharedSheetsListener onRows,
                                                                         ErrorListener onError) {
  return _db.watchRows<std::vector<SharedTradeSheet>>(
      {"shared_trade_sheets"}, [this, relationshipId] { return getSharedSheetsForConnection(relationshipId); },
      std::move(onRows), std::move(onError));
}

std::vector<MentoringDao::TradeWithOthersComments> MentoringDao::getTradesWithOthersComments(
    const std::string& userId) {
  auto& conn = _db.connection();
  std::lock_guard lock(conn.mutex());
  // Comments are few and trades many: CROSS JOIN keeps SQLite from walking every trade of
  // the user to look for comments.
  Statement st = conn.prepare(
      "SELECT t.id, t.sheet_id, MAX(c.created_at) FROM trade_comments c CROSS JOIN trades t ON t.id = c.trade_id "
      "WHERE t.user_id = ? AND t.deleted_at IS NULL AND t.sheet_id IS NOT NULL AND c.deleted_at IS NULL "
      "AND c.author_id <> ? GROUP BY t.id ORDER BY t.id");
  st.bindAll(userId, userId);
  std::vector<TradeWithOthersComments> rows;
  while (st.step()) rows.push_back({st.columnText(0), st.columnText(1), st.columnOptInt(2).value_or(0)});
  return rows;
}

std::unique_ptr<WatchQuery> MentoringDao::watchTradesWithOthersComments(const std::string& userId,
                                                                        OthersCommentsListener onRows,
                                                                        ErrorListener onError) {
  return _db.watchRows<std::vector<TradeWithOthersComments>>(
      {"trade_comments", "trades"}, [this, userId] { return getTradesWithOthersComments(userId); },
      std::move(onRows), std::move(onError));
}

}  // namespace vp::db
