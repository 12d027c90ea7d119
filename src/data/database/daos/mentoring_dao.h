#pragma once
// Data access for the mentoring tables: relationships, invite codes, comments, privacy
// flags, the three share tables and the mentor's hidden items. Every stream has a one-shot
// read of the same rows beside it.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/database/connection.h"
#include "data/database/tables/invite_codes.h"
#include "data/database/tables/mentor_relationships.h"
#include "data/database/tables/shared_setups.h"
#include "data/database/tables/shared_studies.h"
#include "data/database/tables/shared_trade_sheets.h"
#include "data/database/tables/trade_comments.h"
#include "data/database/tables/trade_privacy.h"
#include "data/database/watch_query.h"

namespace vp::db {

class AppDatabase;

// A sheet shared twice on one connection under two ids. Files made by the upgrade steps
// refuse this with a UNIQUE constraint; the DAO refuses it alike in every file, with the
// same code and text.
class SheetShareConflictError : public SqlError {
 public:
  SheetShareConflictError();
};

class MentoringDao {
 public:
  using ErrorListener = std::function<void(std::exception_ptr)>;
  using CommentsListener = std::function<void(const std::vector<TradeComment>&)>;
  using RelationshipsListener = std::function<void(const std::vector<MentorRelationship>&)>;
  using SharedSheetsListener = std::function<void(const std::vector<SharedTradeSheet>&)>;
  using SharedSetupsListener = std::function<void(const std::vector<SharedSetup>&)>;
  using SharedStudiesListener = std::function<void(const std::vector<SharedStudy>&)>;
  using IdSetListener = std::function<void(const std::set<std::string>&)>;

  explicit MentoringDao(AppDatabase& db) : _db(db) {}
  MentoringDao(const MentoringDao&) = delete;
  MentoringDao& operator=(const MentoringDao&) = delete;

  // ---- relationships (oldest first unless said) ----
  // Status "active" only.
  std::vector<MentorRelationship> getRelationshipsAsMentor(const std::string& userId);
  std::unique_ptr<WatchQuery> watchRelationshipsAsMentor(const std::string& userId, RelationshipsListener onRows,
                                                         ErrorListener onError = {});
  std::vector<MentorRelationship> getRelationshipsAsMentee(const std::string& userId);
  std::unique_ptr<WatchQuery> watchRelationshipsAsMentee(const std::string& userId, RelationshipsListener onRows,
                                                         ErrorListener onError = {});
  // "active", "disconnected", "pending" and "pending_mentor_reconnect"; any other status
  // is in no list.
  std::vector<MentorRelationship> getAllRelationshipsAsMentor(const std::string& userId);
  std::unique_ptr<WatchQuery> watchAllRelationshipsAsMentor(const std::string& userId, RelationshipsListener onRows,
                                                            ErrorListener onError = {});
  std::vector<MentorRelationship> getAllRelationshipsAsMentee(const std::string& userId);
  std::unique_ptr<WatchQuery> watchAllRelationshipsAsMentee(const std::string& userId, RelationshipsListener onRows,
                                                            ErrorListener onError = {});
  // The mentee's relationships in "pending_mentor_reconnect".
  std::vector<MentorRelationship> getIncomingMentorReconnects(const std::string& userId);
  std::unique_ptr<WatchQuery> watchIncomingMentorReconnects(const std::string& userId, RelationshipsListener onRows,
                                                            ErrorListener onError = {});
  // The pair's "active" and "disconnected" relationships, newest first.
  std::vector<MentorRelationship> getSessionsForMentee(const std::string& mentorId, const std::string& menteeId);
  std::unique_ptr<WatchQuery> watchSessionsForMentee(const std::string& mentorId, const std::string& menteeId,
                                                     RelationshipsListener onRows, ErrorListener onError = {});
  std::optional<MentorRelationship> getRelationshipRaw(const std::string& id);
  // Sets mentor_notes (none clears them) and updated_at = now.
  void updateMentorNotes(const std::string& relationshipId, const std::optional<std::string>& notes);

  std::optional<InviteCode> getInviteCodeRaw(const std::string& id);

  // ---- share rows (oldest first) ----
  std::vector<SharedTradeSheet> getSharedSheetsForConnection(const std::string& connectionId);
  std::unique_ptr<WatchQuery> watchSharedSheetsForConnection(const std::string& connectionId,
                                                             SharedSheetsListener onRows, ErrorListener onError = {});
  std::vector<SharedSetup> getSharedSetupsForConnection(const std::string& connectionId);
  std::unique_ptr<WatchQuery> watchSharedSetupsForConnection(const std::string& connectionId,
                                                             SharedSetupsListener onRows, ErrorListener onError = {});
  std::vector<SharedStudy> getSharedStudiesForConnection(const std::string& connectionId);
  std::unique_ptr<WatchQuery> watchSharedStudiesForConnection(const std::string& connectionId,
                                                              SharedStudiesListener onRows, ErrorListener onError = {});
  // Writes the row `id` (shared, created now), updating it when it exists. Throws
  // SheetShareConflictError, writing nothing, when another row holds the same connection
  // and sheet; a missing relationship is the foreign-key error.
  void setSheetSharing(const std::string& id, const std::string& connectionId, const std::string& sheetId);
  void deleteSharedSetup(const std::string& id);
  void deleteSharedStudy(const std::string& id);
  std::optional<SharedTradeSheet> getSharedTradeSheetRaw(const std::string& id);
  std::optional<SharedSetup> getSharedSetupRaw(const std::string& id);
  std::optional<SharedStudy> getSharedStudyRaw(const std::string& id);

  // ---- comments (oldest first) ----
  // The trade's live comments.
  std::vector<TradeComment> getCommentsForTrade(const std::string& tradeId);
  std::unique_ptr<WatchQuery> watchCommentsForTrade(const std::string& tradeId, CommentsListener onRows,
                                                    ErrorListener onError = {});
  // Deleted ones included.
  std::vector<TradeComment> getAllCommentsForTrade(const std::string& tradeId);
  std::unique_ptr<WatchQuery> watchAllCommentsForTrade(const std::string& tradeId, CommentsListener onRows,
                                                       ErrorListener onError = {});
  std::optional<TradeComment> getCommentRaw(const std::string& id);
  // A new live comment: a new ULID, created_at = updated_at = now.
  static TradeComment newComment(const std::string& tradeId, const std::string& authorId,
                                 const std::string& content);
  // Plain insert: an existing id fails, and so does a trade not stored here unless the
  // write runs inside withForeignKeysOff.
  void insertComment(const TradeComment& comment);
  // Writes the whole row, replacing the one with the same id.
  void upsertComment(const TradeComment& comment);
  // Set content (or deleted_at) and updated_at = now. With `authorId`, only that author's
  // live comment changes. True when a row changed.
  bool updateCommentContent(const std::string& commentId, const std::string& content,
                            const std::optional<std::string>& authorId = std::nullopt);
  bool softDeleteComment(const std::string& commentId, const std::optional<std::string>& authorId = std::nullopt);
  // Runs `write` in one transaction with the connection's foreign-key checks off, for
  // comments on trades that live only in another user's journal. The lock is held
  // throughout, so no other writer runs unchecked, and the checks come back on also when
  // `write` throws. The pragma does nothing inside a transaction, so calling this inside
  // one is refused.
  void withForeignKeysOff(const std::function<void()>& write);

  // ---- unread comments ----
  // A live trade of the user with live comments by someone else, and the newest one's time.
  struct TradeWithLatestComment {
    std::string tradeId;
    std::optional<std::string> sheetId;
    int64_t latestCommentAt = 0;  // Unix seconds
    bool operator==(const TradeWithLatestComment&) const = default;
  };
  using LatestCommentsListener = std::function<void(const std::vector<TradeWithLatestComment>&)>;
  // One row per trade, by trade id.
  std::vector<TradeWithLatestComment> getTradesWithLatestComment(const std::string& userId);
  std::unique_ptr<WatchQuery> watchTradesWithLatestComment(const std::string& userId, LatestCommentsListener onRows,
                                                           ErrorListener onError = {});
  // Per trade with live comments, whoever's trade it is: how many there are and the newest
  // one's time among those not written by `userId` (none when all are the user's own). One
  // query for every trade a table shows.
  struct TradeCommentMark {
    std::string tradeId;
    int64_t count = 0;
    std::optional<int64_t> newestByOthers;  // Unix seconds
    bool operator==(const TradeCommentMark&) const = default;
  };
  using CommentMarksListener = std::function<void(const std::vector<TradeCommentMark>&)>;
  std::vector<TradeCommentMark> getTradeCommentMarks(const std::string& userId);
  std::unique_ptr<WatchQuery> watchTradeCommentMarks(const std::string& userId, CommentMarksListener onRows,
                                                     ErrorListener onError = {});
  // Live comments by others on the user's live trades; with `since`, only those created
  // strictly after it.
  int64_t countCommentsOnUserTrades(const std::string& userId, std::optional<int64_t> since = std::nullopt);

  // ---- privacy and hidden items ----
  std::optional<TradePrivacyTableData> getTradePrivacyRaw(const std::string& tradeId);
  // The item ids the mentor hid for the mentee, of every item type.
  std::set<std::string> getHiddenItemIds(const std::string& mentorId, const std::string& menteeId);
  std::unique_ptr<WatchQuery> watchHiddenItemIds(const std::string& mentorId, const std::string& menteeId,
                                                 IdSetListener onRows, ErrorListener onError = {});
  void deleteAllHiddenForMentee(const std::string& mentorId, const std::string& menteeId);

 protected:
  AppDatabase& _db;  // not owned; outlives the DAO
};

}  // namespace vp::db
