#pragma once
// The one class through which the screens change mentoring state. Each operation talks to
// the backend (the "mentor-invite" function, the "mentor_pull" RPC or a table) and mirrors
// the outcome into the local mentoring tables, whose reactive queries bring the screens up
// to date. Backend calls are asynchronous on the client's event loop and end in their
// handler there; local writes run on the calling thread. Hold the service in a shared_ptr:
// calls under way keep it alive.
//
// Lifecycle operations (accept, disconnect, delete, reconnect) hand their failure to the
// handler. Share, comment and note operations write the local row first; a backend write
// that fails afterwards is logged and, for upserts, queued in the outbox so the normal push
// retries it.
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/database/tables/invite_codes.h"
#include "data/database/tables/trade_comments.h"
#include "domain/mentoring/mentee_snapshot.h"

namespace vp::db {
class AppDatabase;
}
namespace vp::backend {
class CloudClient;
struct CloudReply;
}

namespace vp {

class ImageSyncService;
class SyncService;

// A function call answered outside 2xx: the HTTP status (0: no answer) and the details
// (the "error" value of an object body, else the body's text). what() is the details.
class MentorFunctionError : public std::runtime_error {
 public:
  MentorFunctionError(int status, std::string details);
  int status() const { return _status; }
  const std::string& details() const { return _details; }

 private:
  int _status;
  std::string _details;
};

// An answer that is not what the operation reads (not an object, a key missing or of the
// wrong type).
class MentorAnswerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An edit or deletion of someone else's comment.
class CommentAuthorError : public std::runtime_error {
 public:
  CommentAuthorError() : std::runtime_error("Only the author can change this comment") {}
};

// A comment longer than mentoring::kMaxCommentCharacters; what() says how long it was.
class CommentTooLongError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class MentorService : public std::enable_shared_from_this<MentorService> {
 public:
  using Json = nlohmann::ordered_json;
  using Done = std::function<void(std::exception_ptr error)>;
  using ResponseDone = std::function<void(const Json& response, std::exception_ptr error)>;
  using InviteCodeDone = std::function<void(std::optional<db::InviteCode> code, std::exception_ptr error)>;
  using IdDone = std::function<void(const std::string& id, std::exception_ptr error)>;

  static constexpr const char* kInviteFunction = "mentor-invite";
  static constexpr const char* kPullCursor = "1970-01-01T00:00:00Z";
  static constexpr const char* kNotAuthenticated = "Not authenticated";

  // `sync` and `imageSync` may be null: nothing shared is pushed then.
  MentorService(std::shared_ptr<db::AppDatabase> db, std::shared_ptr<backend::CloudClient> client,
                std::shared_ptr<SyncService> sync, std::shared_ptr<ImageSyncService> imageSync);
  virtual ~MentorService();

  // The user of the client's current session; none when nobody is signed in.
  std::optional<std::string> userId() const;

  // ---- invites and relationships ----
  virtual void getMentorInfo(const std::string& code, ResponseDone done);
  // Sends the code as typed. Without a mentor id nothing is written locally.
  virtual void acceptInvite(const std::string& code, const std::optional<std::string>& mentorId,
                            ResponseDone done);
  // The active code in the cloud, else a new one; the local row either way.
  virtual void getOrCreateCode(InviteCodeDone done);
  virtual void createInviteCode(ResponseDone done);
  virtual void disconnect(const std::string& relationshipId, Done done);
  virtual void deleteRelationship(const std::string& relationshipId, Done done);
  virtual void reconnect(const std::string& relationshipId, ResponseDone done);
  virtual void acceptReconnectRequest(const std::string& relationshipId, Done done);
  virtual void rejectReconnectRequest(const std::string& relationshipId, Done done);
  virtual void acceptMentorReconnect(const std::string& relationshipId, Done done);
  virtual void rejectMentorReconnect(const std::string& relationshipId, Done done);
  // A full snapshot of the connection (the cursor is always the epoch).
  virtual void pullMenteeData(const std::string& connectionId, ResponseDone done);
  // The same pull, its answer parsed and tidied on a worker (a snapshot runs to tens of
  // megabytes); `done` runs on the application's thread. Failures are logged as above.
  using SnapshotDone = std::function<void(mentoring::MenteeSnapshotPtr snapshot, std::exception_ptr error)>;
  virtual void pullMenteeSnapshot(const std::string& connectionId, SnapshotDone done);
  // Work done on the same worker with every parsed snapshot before it is handed back (the
  // mentor views derive their lists there, off the UI thread). Set on the application's
  // thread; a pull takes the one set when it starts.
  using SnapshotPrepare = std::function<void(const mentoring::MenteeSnapshot& snapshot)>;
  void setSnapshotPrepare(SnapshotPrepare prepare) { _snapshotPrepare = std::move(prepare); }
  // Writes a pull's `trade_comments` rows locally in one transaction with foreign-key checks
  // off (the trades may live only in the mentee's journal): a new comment is inserted; a
  // known one takes the pulled content and updated_at unless the pulled one is older; a
  // local deletion is never undone. Rows lacking a key or a readable time are skipped.
  // Returns the rows written; a failed write throws, with the checks back on.
  static int upsertPulledComments(db::AppDatabase& db, const Json& comments);

  // ---- sharing ----
  // Rows sent so far of all the rows a share sends (the sheet's trades and what they carry).
  using Progress = std::function<void(size_t sent, size_t total)>;
  // Checks that the local share row could be written (throwing when not, before anything
  // is sent), pushes the sheet while sync is on, marks the relationship as sharing trades,
  // writes the backend row, and only then the local one; `done` gets the failure of the push
  // or of those writes. The rows go a few hundred per request, read on a worker; a request
  // the server did not answer is sent again a few times. The share row is written last, so
  // the mentor never sees a sheet whose rows did not all arrive, and a share that did not
  // complete leaves the sheet unshared here, for the next share to send again.
  virtual void setSheetSharing(const std::string& shareId, const std::string& relationshipId,
                               const std::string& sheetId, Done done, Progress progress = {});
  // The same; a failure after the check is logged.
  virtual void setSheetSharing(const std::string& shareId, const std::string& relationshipId,
                               const std::string& sheetId);
  // Sets share_trades locally, then on the backend (logged and queued on failure).
  virtual void updateShareSettings(const std::string& relationshipId);
  // Deletes the local share row (throwing on failure), then the backend row; `done` gets
  // the backend's failure. The relationship's last sheet share gone, share_trades turns
  // false locally and on the backend.
  void removeSharedSheet(const std::string& shareId, Done done);
  virtual void removeSharedSheet(const std::string& shareId);
  // One share row per id, all with the same created_at; stops at a local failure. The
  // items' rows go first, a few hundred per request; `progress` counts them.
  virtual void shareSetups(const std::string& relationshipId, const std::vector<std::string>& setupIds,
                           Done done = {}, Progress progress = {});
  virtual void removeSharedSetup(const std::string& shareId, Done done = {});
  virtual void shareStudies(const std::string& relationshipId, const std::vector<std::string>& studyIds,
                            Done done = {}, Progress progress = {});
  virtual void removeSharedStudy(const std::string& shareId, Done done = {});
  // Local write first (throwing on failure), then the backend row.
  virtual void saveMentorNotes(const std::string& relationshipId, const std::optional<std::string>& notes,
                               Done done = {});

  // ---- comments ----
  // Removes the signed-in user's backend notifications of comments on the trade; not waited
  // for, its failure ignored.
  virtual void deleteCommentNotificationsForTrade(const std::string& tradeId);
  // Sends a comment already written locally; a failure is logged and queued.
  virtual void pushComment(const db::TradeComment& comment);
  // Stores the comment locally (foreign-key checks off: the trade may live only in the
  // mentee's journal), then sends it. Returns the new id; a local failure throws, and so
  // does a text past the length a comment may have (CommentTooLongError, nothing written).
  virtual std::string postComment(const std::string& tradeId, const std::string& text);
  // Only the author's own live comment: CommentAuthorError otherwise, before any write; a
  // text that is too long: CommentTooLongError, before any write.
  virtual void editComment(const std::string& commentId, const std::string& text);
  virtual void deleteComment(const std::string& commentId);

  // Deletes the relationship's share rows, then the relationship, in one transaction.
  static void hardDeleteRelationshipLocal(db::AppDatabase& db, const std::string& relationshipId);

 protected:
  // For test doubles: no backend; every backend operation fails "Not authenticated".
  MentorService();

 private:
  void _invoke(const std::string& action, Json body, ResponseDone done);
  void _lifecycleRemoval(const std::string& action, const std::string& relationshipId, bool wide, Done done);
  void _checkSheetShare(const std::string& shareId, const std::string& relationshipId, const std::string& sheetId);
  void _storeSheetShare(const std::string& shareId, const std::string& relationshipId, const std::string& sheetId,
                        int64_t createdAt);
  void _sheetShareFailed(const std::string& relationshipId);
  void _sendSheetShareRow(Json row, size_t tries, std::function<void(const backend::CloudReply&)> onReply);
  void _continueSheetShare(const std::string& shareId, const std::string& relationshipId,
                           const std::string& sheetId, int64_t createdAt, Done done, Progress progress);
  void _adoptCloudSheetShare(const std::string& relationshipId, const std::string& sheetId, int64_t createdAt,
                             Done done, Done failed);
  void _ensureSheetInCloud(const std::string& sheetId, Progress progress, Done next);
  // `sent` hears how many more rows reached the cloud.
  using RowsSent = std::function<void(size_t added)>;
  void _ensureSetupInCloud(const std::string& setupId, RowsSent sent, Done next);
  void _ensureStudyInCloud(const std::string& studyId, RowsSent sent, Done next);
  // Reads what `collect` names (table, id) on a worker and upserts it in batches.
  using RowList = std::vector<std::pair<std::string, std::string>>;
  struct RowBatches;
  void _pushCollected(std::function<RowList()> collect, Progress progress, Done next);
  void _sendBatch(std::shared_ptr<RowBatches> job);
  void _sendRowsOneByOne(std::shared_ptr<RowBatches> job, size_t row);
  struct ShareJob;
  void _shareItems(const char* table, const char* itemKey, const char* logName, std::string relationshipId,
                   std::vector<std::string> itemIds, Done done, Progress progress);
  void _shareItemAt(std::shared_ptr<ShareJob> job, size_t at);
  std::optional<std::string> _removeSheetLocal(const std::string& shareId);
  void _removeSheetRemote(const std::string& shareId, const std::optional<std::string>& lastOf, Done done);
  void _removeShare(const char* table, const char* logPrefix, const std::string& shareId, Done done);
  void _upsertOrQueue(const std::string& table, const Json& row, const std::string& logPrefix, Done done);
  void _updateRelationship(const std::string& relationshipId, const Json& patch, const std::string& logPrefix);
  bool _syncEnabled() const;

  std::shared_ptr<db::AppDatabase> _db;
  std::shared_ptr<backend::CloudClient> _client;
  std::shared_ptr<SyncService> _sync;
  std::shared_ptr<ImageSyncService> _imageSync;
  SnapshotPrepare _snapshotPrepare;
};

}  // namespace vp
