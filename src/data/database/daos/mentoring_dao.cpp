/*
 * Reads and writes the local mentoring tables: relationships between mentors and students, items
 * shared over a connection, trade comments and items a mentor has hidden. Most lists come as a
 * pair, where the watch method re-runs the matching get method whenever a table it names is
 * written, so both give the same rows in the same order. Relationship lists share one select
 * helper, comment edits and soft deletes share one update helper, and the unread queries share one
 * join. The methods ending in Raw look up a single row by its key and apply no status or deletion
 * filter.
 */
#include "data/database/daos/mentoring_dao.h"

#include <sqlite3.h>

#include <mutex>

#include "data/database/app_database.h"
#include "data/database/tables/mentor_hidden_items.h"
#include "domain/models/bad_state_error.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/ulid.h"

namespace vp::db {

// Carries the same result code and text that SQLite gives for a broken unique constraint on this
// pair. Code that handles SqlError by code or message therefore treats the check in
// setSheetSharing and a real constraint failure alike.
SheetShareConflictError::SheetShareConflictError()
    : SqlError(SQLITE_CONSTRAINT_UNIQUE,
               "UNIQUE constraint failed: shared_trade_sheets.connection_id, shared_trade_sheets.sheet_id") {}

namespace {

// These fragments are pasted into SQL text, so they hold no placeholders and no caller's values.
constexpr const char* kActive = "status = 'active'";
// Names the statuses instead of leaving the filter out: a row with any other status appears in
// none of the relationship lists and can be reached only through getRelationshipRaw.
constexpr const char* kAnyKnownStatus = "status IN ('active', 'disconnected', 'pending', 'pending_mentor_reconnect')";
// Starts with a space because it is appended straight to a condition. created_at counts whole
// seconds, so id settles ties and the order stays the same from one run to the next.
constexpr const char* kOldestFirst = " ORDER BY created_at, id";

// Joins the condition and the order into one SELECT. With "mentor_id = ? AND " plus kActive and
// kOldestFirst, the tail reads WHERE mentor_id = ? AND status = 'active' ORDER BY created_at, id.
// Both strings become SQL as they stand, so pass only fixed text in them and send values through
// binds, in the order of the question marks.
template <class... A>
std::vector<MentorRelationship> relationships(Connection& conn, const std::string& where, const std::string& order,
                                              const A&... binds) {
  return mentorRelationshipsTable().select(conn, "WHERE " + where + order, binds...);
}

// Comments by someone else on the user's live trades. Comments are few and trades many:
// CROSS JOIN keeps SQLite from walking every trade of the user to look for comments.
constexpr const char* kOthersCommentsOnUserTrades =
    " FROM trade_comments c CROSS JOIN trades t ON t.id = c.trade_id "
    "WHERE t.user_id = ?1 AND t.deleted_at IS NULL AND c.deleted_at IS NULL AND c.author_id <> ?1";

}  // namespace

// ---------------------------------------------------------------- relationships

std::vector<MentorRelationship> MentoringDao::getRelationshipsAsMentor(const std::string& userId) {
  // The user is matched on the mentor side only; rows where the same user is the student come from
  // getRelationshipsAsMentee.
  return relationships(_db.connection(), std::string("mentor_id = ? AND ") + kActive, kOldestFirst, userId);
}

std::unique_ptr<WatchQuery> MentoringDao::watchRelationshipsAsMentor(const std::string& userId,
                                                                     RelationshipsListener onRows,
                                                                     ErrorListener onError) {
  // The query runs again after this call has returned, when the userId reference may be gone, so
  // the lambda copies the string. It also holds this, which means the DAO must outlive the
  // returned WatchQuery. The other watch methods here follow the same pattern.
  return _db.watchRows<std::vector<MentorRelationship>>(
      {"mentor_relationships"}, [this, userId] { return getRelationshipsAsMentor(userId); }, std::move(onRows),
      std::move(onError));
}

std::vector<MentorRelationship> MentoringDao::getRelationshipsAsMentee(const std::string& userId) {
  return relationships(_db.connection(), std::string("student_id = ? AND ") + kActive, kOldestFirst, userId);
}

std::unique_ptr<WatchQuery> MentoringDao::watchRelationshipsAsMentee(const std::string& userId,
                                                                     RelationshipsListener onRows,
                                                                     ErrorListener onError) {
  // Watches the whole table, so a write to another user's relationship also re-runs this query.
  return _db.watchRows<std::vector<MentorRelationship>>(
      {"mentor_relationships"}, [this, userId] { return getRelationshipsAsMentee(userId); }, std::move(onRows),
      std::move(onError));
}

// Besides active rows this includes disconnected ones and both pending kinds, so callers must look
// at status before treating a row as a working link.
std::vector<MentorRelationship> MentoringDao::getAllRelationshipsAsMentor(const std::string& userId) {
  return relationships(_db.connection(), std::string("mentor_id = ? AND ") + kAnyKnownStatus, kOldestFirst, userId);
}

std::unique_ptr<WatchQuery> MentoringDao::watchAllRelationshipsAsMentor(const std::string& userId,
                                                                        RelationshipsListener onRows,
                                                                        ErrorListener onError) {
  return _db.watchRows<std::vector<MentorRelationship>>(
      {"mentor_relationships"}, [this, userId] { return getAllRelationshipsAsMentor(userId); }, std::move(onRows),
      std::move(onError));
}

// The student's counterpart of getAllRelationshipsAsMentor. It also contains the rows that
// getIncomingMentorReconnects gives, so a caller showing both lists meets them twice.
std::vector<MentorRelationship> MentoringDao::getAllRelationshipsAsMentee(const std::string& userId) {
  return relationships(_db.connection(), std::string("student_id = ? AND ") + kAnyKnownStatus, kOldestFirst,
                       userId);
}

std::unique_ptr<WatchQuery> MentoringDao::watchAllRelationshipsAsMentee(const std::string& userId,
                                                                        RelationshipsListener onRows,
                                                                        ErrorListener onError) {
  return _db.watchRows<std::vector<MentorRelationship>>(
      {"mentor_relationships"}, [this, userId] { return getAllRelationshipsAsMentee(userId); }, std::move(onRows),
      std::move(onError));
}

// Matches the student side only. The mentor of such a row finds it through
// getAllRelationshipsAsMentor, mixed with the other statuses.
std::vector<MentorRelationship> MentoringDao::getIncomingMentorReconnects(const std::string& userId) {
  return relationships(_db.connection(), "student_id = ? AND status = 'pending_mentor_reconnect'", kOldestFirst,
                       userId);
}

std::unique_ptr<WatchQuery> MentoringDao::watchIncomingMentorReconnects(const std::string& userId,
                                                                        RelationshipsListener onRows,
                                                                        ErrorListener onError) {
  return _db.watchRows<std::vector<MentorRelationship>>(
      {"mentor_relationships"}, [this, userId] { return getIncomingMentorReconnects(userId); }, std::move(onRows),
      std::move(onError));
}

// One mentor and one student can have several relationship rows, and this gives them newest first,
// unlike the other relationship lists. Both pending statuses are left out: with one active, one
// disconnected and one pending row for the pair, two come back.
std::vector<MentorRelationship> MentoringDao::getSessionsForMentee(const std::string& mentorId,
                                                                   const std::string& menteeId) {
  return relationships(_db.connection(), "mentor_id = ? AND student_id = ? AND status IN ('active', 'disconnected')",
                       " ORDER BY created_at DESC, id DESC", mentorId, menteeId);
}

std::unique_ptr<WatchQuery> MentoringDao::watchSessionsForMentee(const std::string& mentorId,
                                                                 const std::string& menteeId,
                                                                 RelationshipsListener onRows, ErrorListener onError) {
  return _db.watchRows<std::vector<MentorRelationship>>(
      {"mentor_relationships"}, [this, mentorId, menteeId] { return getSessionsForMentee(mentorId, menteeId); },
      std::move(onRows), std::move(onError));
}

std::optional<MentorRelationship> MentoringDao::getRelationshipRaw(const std::string& id) {
  return mentorRelationshipsTable().selectOne(_db.connection(), "WHERE id = ?", id);
}

// Selects by id alone, whatever the status, so notes on a disconnected relationship can still be
// changed. An unknown id changes nothing and raises no error.
void MentoringDao::updateMentorNotes(const std::string& relationshipId, const std::optional<std::string>& notes) {
  MentorRelationshipsCompanion c;
  c.mentorNotes = notes;
  c.updatedAt = nowSeconds();
  mentorRelationshipsTable().update(_db.connection(), c, "id = ?", relationshipId);
}

std::optional<InviteCode> MentoringDao::getInviteCodeRaw(const std::string& id) {
  return inviteCodesTable().selectOne(_db.connection(), "WHERE id = ?", id);
}

// ---------------------------------------------------------------- share rows

std::vector<SharedTradeSheet> MentoringDao::getSharedSheetsForConnection(const std::string& connectionId) {
  // is_shared is not part of the condition, so a row whose flag is false is returned too; callers
  // that need only shared sheets must test the flag.
  return sharedTradeSheetsTable().select(_db.connection(), std::string("WHERE connection_id = ?") + kOldestFirst,
                                         connectionId);
}

std::unique_ptr<WatchQuery> MentoringDao::watchSharedSheetsForConnection(const std::string& connectionId,
                                                                         SharedSheetsListener onRows,
                                                                         ErrorListener onError) {
  return _db.watchRows<std::vector<SharedTradeSheet>>(
      {"shared_trade_sheets"}, [this, connectionId] { return getSharedSheetsForConnection(connectionId); },
      std::move(onRows), std::move(onError));
}

std::vector<SharedSetup> MentoringDao::getSharedSetupsForConnection(const std::string& connectionId) {
  return sharedSetupsTable().select(_db.connection(), std::string("WHERE connection_id = ?") + kOldestFirst,
                                    connectionId);
}

std::unique_ptr<WatchQuery> MentoringDao::watchSharedSetupsForConnection(const std::string& connectionId,
                                                                         SharedSetupsListener onRows,
                                                                         ErrorListener onError) {
  return _db.watchRows<std::vector<SharedSetup>>(
      {"shared_setups"}, [this, connectionId] { return getSharedSetupsForConnection(connectionId); },
      std::move(onRows), std::move(onError));
}

std::vector<SharedStudy> MentoringDao::getSharedStudiesForConnection(const std::string& connectionId) {
  return sharedStudiesTable().select(_db.connection(), std::string("WHERE connection_id = ?") + kOldestFirst,
                                     connectionId);
}

std::unique_ptr<WatchQuery> MentoringDao::watchSharedStudiesForConnection(const std::string& connectionId,
                                                                          SharedStudiesListener onRows,
                                                                          ErrorListener onError) {
  return _db.watchRows<std::vector<SharedStudy>>(
      {"shared_studies"}, [this, connectionId] { return getSharedStudiesForConnection(connectionId); },
      std::move(onRows), std::move(onError));
}

// Only turns sharing on: is_shared is written as true and no argument can clear it. The id is
// chosen by the caller, and the pair of connection and sheet may belong to one id only.
void MentoringDao::setSheetSharing(const std::string& id, const std::string& connectionId,
                                   const std::string& sheetId) {
  auto& conn = _db.connection();
  // The check and the write share one transaction, so no other write can add the same pair between
  // them. The conflict is thrown before anything is written. If row A holds connection c1 and
  // sheet s1, sharing that pair again as A passes, because id <> ? leaves A out of the count,
  // while sharing it as B counts one row and throws.
  conn.transaction([&] {
    // Checked here, not left to the pair constraint only upgraded files carry.
    if (sharedTradeSheetsTable().count(conn, "connection_id = ? AND sheet_id = ? AND id <> ?", connectionId, sheetId,
                                       id) > 0)
      throw SheetShareConflictError();
    SharedTradeSheetsCompanion c;
    c.id = id;
    c.connectionId = connectionId;
    c.sheetId = sheetId;
    c.isShared = true;
    c.createdAt = nowSeconds();
    sharedTradeSheetsTable().upsert(conn, c);
  });
}

// Removes the row itself, with no deleted_at mark, so nothing is left locally to show that the
// setup was shared. An unknown id is no error.
void MentoringDao::deleteSharedSetup(const std::string& id) {
  sharedSetupsTable().deleteWhere(_db.connection(), "id = ?", id);
}

void MentoringDao::deleteSharedStudy(const std::string& id) {
  sharedStudiesTable().deleteWhere(_db.connection(), "id = ?", id);
}

std::optional<SharedTradeSheet> MentoringDao::getSharedTradeSheetRaw(const std::string& id) {
  return sharedTradeSheetsTable().selectOne(_db.connection(), "WHERE id = ?", id);
}

std::optional<SharedSetup> MentoringDao::getSharedSetupRaw(const std::string& id) {
  return sharedSetupsTable().selectOne(_db.connection(), "WHERE id = ?", id);
}

std::optional<SharedStudy> MentoringDao::getSharedStudyRaw(const std::string& id) {
  return sharedStudiesTable().selectOne(_db.connection(), "WHERE id = ?", id);
}

// ---------------------------------------------------------------- comments

std::vector<TradeComment> MentoringDao::getCommentsForTrade(const std::string& tradeId) {
  // Soft-deleted comments are left out here; getAllCommentsForTrade keeps them.
  return tradeCommentsTable().select(_db.connection(),
                                     std::string("WHERE trade_id = ? AND deleted_at IS NULL") + kOldestFirst, tradeId);
}

std::unique_ptr<WatchQuery> MentoringDao::watchCommentsForTrade(const std::string& tradeId, CommentsListener onRows,
                                                                ErrorListener onError) {
  return _db.watchRows<std::vector<TradeComment>>(
      {"trade_comments"}, [this, tradeId] { return getCommentsForTrade(tradeId); }, std::move(onRows),
      std::move(onError));
}

// Uses the same order as getCommentsForTrade, so a soft-deleted comment keeps its place between
// its neighbours. Callers must test deletedAt before showing the content.
std::vector<TradeComment> MentoringDao::getAllCommentsForTrade(const std::string& tradeId) {
  return tradeCommentsTable().select(_db.connection(), std::string("WHERE trade_id = ?") + kOldestFirst, tradeId);
}

std::unique_ptr<WatchQuery> MentoringDao::watchAllCommentsForTrade(const std::string& tradeId,
                                                                   CommentsListener onRows, ErrorListener onError) {
  return _db.watchRows<std::vector<TradeComment>>(
      {"trade_comments"}, [this, tradeId] { return getAllCommentsForTrade(tradeId); }, std::move(onRows),
      std::move(onError));
}

std::optional<TradeComment> MentoringDao::getCommentRaw(const std::string& id) {
  return tradeCommentsTable().selectOne(_db.connection(), "WHERE id = ?", id);
}

// Builds the comment in memory only; nothing is stored until the caller passes it to insertComment
// or upsertComment. The id is already final at this point, so it can be used before the row
// exists.
TradeComment MentoringDao::newComment(const std::string& tradeId, const std::string& authorId,
                                      const std::string& content) {
  TradeComment comment;
  comment.id = newUlid();
  comment.tradeId = tradeId;
  comment.authorId = authorId;
  comment.content = content;
  comment.createdAt = nowSeconds();
  // Copied instead of reading the clock again, so a new comment has equal stamps. Unequal stamps
  // mean a later change, but equal ones do not prove there was none, since an edit within the same
  // second leaves them equal.
  comment.updatedAt = comment.createdAt;
  return comment;
}

// A plain insert, for comments whose id is new; use upsertComment when the row may already be
// there.
void MentoringDao::insertComment(const TradeComment& comment) {
  tradeCommentsTable().insert(_db.connection(), tradeCommentsTable().toCompanion(comment));
}

// Replaces a stored comment with the one given, including its author, its stamps and its deletion
// mark. Pass a complete comment: this is no merge, and an empty deletedAt makes a soft-deleted
// comment live again.
void MentoringDao::upsertComment(const TradeComment& comment) {
  tradeCommentsTable().insertOrReplace(_db.connection(), tradeCommentsTable().toCompanion(comment));
}

namespace {

// Changes one comment by id; with an author, only that author's live comment.
bool updateComment(Connection& conn, const TradeCommentsCompanion& changes, const std::string& commentId,
                   const std::optional<std::string>& authorId) {
  // Without an author the id alone decides, so even a soft-deleted comment is changed. With one, a
  // deleted comment no longer matches: a second softDeleteComment by its author returns false and
  // keeps the first deleted_at, while a second call without an author stamps it anew.
  if (!authorId) return tradeCommentsTable().update(conn, changes, "id = ?", commentId) > 0;
  return tradeCommentsTable().update(conn, changes, "id = ? AND author_id = ? AND deleted_at IS NULL", commentId,
                                     *authorId) > 0;
}

}  // namespace

// True when a comment was changed. With an author given, false does not tell an unknown id from
// someone else's comment or a deleted one.
bool MentoringDao::updateCommentContent(const std::string& commentId, const std::string& content,
                                        const std::optional<std::string>& authorId) {
  TradeCommentsCompanion c;
  c.content = content;
  c.updatedAt = nowSeconds();
  return updateComment(_db.connection(), c, commentId, authorId);
}

// The row and its content stay in the table, and getAllCommentsForTrade still returns them.
// Results are as for updateCommentContent.
bool MentoringDao::softDeleteComment(const std::string& commentId, const std::optional<std::string>& authorId) {
  // One reading serves both columns, so the deletion and the update carry the same time.
  const int64_t now = nowSeconds();
  TradeCommentsCompanion c;
  c.deletedAt = std::optional<int64_t>(now);
  c.updatedAt = now;
  return updateComment(_db.connection(), c, commentId, authorId);
}

void MentoringDao::withForeignKeysOff(const std::function<void()>& write) { _db.withForeignKeysOff(write); }

// ---------------------------------------------------------------- unread comments

std::vector<MentoringDao::TradeWithLatestComment> MentoringDao::getTradesWithLatestComment(const std::string& userId) {
  auto& conn = _db.connection();
  // Held from prepare to the last step, so no other thread that takes this mutex can use the
  // connection between two rows.
  std::lock_guard lock(conn.mutex());
  // For user u, a trade with comments by m at 100 and 250 and by u at 300 gives 250, because u's
  // own comments are filtered out before MAX. A trade without comments by others has no row at
  // all, not one with a zero time.
  Statement st = conn.prepare(std::string("SELECT t.id, t.sheet_id, MAX(c.created_at)") +
                              kOthersCommentsOnUserTrades + " GROUP BY t.id ORDER BY t.id");
  // One value is enough: ?1 appears twice in the shared join, and both places read the same
  // binding.
  st.bindAll(userId);
  std::vector<TradeWithLatestComment> rows;
  while (st.step()) rows.push_back({st.columnText(0), st.columnOptText(1), st.columnOptInt(2).value_or(0)});
  return rows;
}

std::unique_ptr<WatchQuery> MentoringDao::watchTradesWithLatestComment(const std::string& userId,
                                                                       LatestCommentsListener onRows,
                                                                       ErrorListener onError) {
  // trades is watched as well because the join depends on its owner and deletion mark:
  // soft-deleting a trade changes the result without any write to trade_comments.
  return _db.watchRows<std::vector<TradeWithLatestComment>>(
      {"trade_comments", "trades"}, [this, userId] { return getTradesWithLatestComment(userId); }, std::move(onRows),
      std::move(onError));
}

// Covers every trade that has live comments, whoever owns it, since the trades table is not
// consulted. Callers must match the trade ids against their own list.
std::vector<MentoringDao::TradeCommentMark> MentoringDao::getTradeCommentMarks(const std::string& userId) {
  auto& conn = _db.connection();
  std::lock_guard lock(conn.mutex());
  // COUNT takes in the user's own comments, the time does not. The CASE has no ELSE, so own
  // comments become NULL, which MAX skips. For user u, comments by u at 100 and 300 and by m at
  // 200 give a count of 3 and the time 200; with u's comments alone the count is 2 and the time is
  // none.
  Statement st = conn.prepare(
      "SELECT trade_id, COUNT(*), MAX(CASE WHEN author_id <> ?1 THEN created_at END) FROM trade_comments "
      "WHERE deleted_at IS NULL GROUP BY trade_id ORDER BY trade_id");
  st.bindAll(userId);
  std::vector<TradeCommentMark> rows;
  while (st.step()) rows.push_back({st.columnText(0), st.columnOptInt(1).value_or(0), st.columnOptInt(2)});
  return rows;
}

std::unique_ptr<WatchQuery> MentoringDao::watchTradeCommentMarks(const std::string& userId,
                                                                 CommentMarksListener onRows, ErrorListener onError) {
  return _db.watchRows<std::vector<TradeCommentMark>>(
      {"trade_comments"}, [this, userId] { return getTradeCommentMarks(userId); }, std::move(onRows),
      std::move(onError));
}

// Counts other people's live comments on the user's live trades, all of them when since is none.
int64_t MentoringDao::countCommentsOnUserTrades(const std::string& userId, std::optional<int64_t> since) {
  auto& conn = _db.connection();
  const std::string sql = std::string("SELECT COUNT(*)") + kOthersCommentsOnUserTrades;
  if (!since) return conn.queryInt(sql, userId).value_or(0);
  // The shared join ends inside its WHERE clause, so a further AND can follow it. The comparison
  // is strict: with comments at 100 and 200 and since at 100, the result is 1. A comment made in
  // the very second of since is not counted.
  return conn.queryInt(sql + " AND c.created_at > ?2", userId, *since).value_or(0);
}

// ---------------------------------------------------------------- privacy, hidden items

std::optional<TradePrivacyTableData> MentoringDao::getTradePrivacyRaw(const std::string& tradeId) {
  // nullopt means that no privacy row is stored for the trade; what then applies is for the caller
  // to decide.
  return tradePrivacyTableTable().selectOne(_db.connection(), "WHERE trade_id = ?", tradeId);
}

// Both ids must match, so what one mentor hides has no effect on another mentor's view of the same
// mentee. An item hidden twice appears once in the set.
std::set<std::string> MentoringDao::getHiddenItemIds(const std::string& mentorId, const std::string& menteeId) {
  std::set<std::string> ids;
  for (const auto& row :
       mentorHiddenItemsTable().select(_db.connection(), "WHERE mentor_id = ? AND mentee_id = ?", mentorId, menteeId))
    ids.insert(row.itemId);
  return ids;
}

std::unique_ptr<WatchQuery> MentoringDao::watchHiddenItemIds(const std::string& mentorId, const std::string& menteeId,
                                                             IdSetListener onRows, ErrorListener onError) {
  return _db.watchRows<std::set<std::string>>(
      {"mentor_hidden_items"}, [this, mentorId, menteeId] { return getHiddenItemIds(mentorId, menteeId); },
      std::move(onRows), std::move(onError));
}

// Removes the rows for good and for this pair only, after which getHiddenItemIds gives an empty
// set for it. Does nothing when the pair has none.
void MentoringDao::deleteAllHiddenForMentee(const std::string& mentorId, const std::string& menteeId) {
  mentorHiddenItemsTable().deleteWhere(_db.connection(), "mentor_id = ? AND mentee_id = ?", mentorId, menteeId);
}

}  // namespace vp::db
