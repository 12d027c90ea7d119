#pragma once
// Comments on trades as the grid's rows show them: how many, whether any is unread, and
// when the user last read a trade's comments (kept in the preferences per trade).
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/trade_comments.h"
#include "domain/utils/json.h"
#include "services/mentor_service.h"
#include "state/container/provider_container.h"
#include "state/providers/mentor_provider.h"
#include "state/providers/stream_notifier.h"

namespace vp {
class PreferencesStore;
}

namespace vp::state {

using TradeCommentList = std::vector<db::TradeComment>;

// Keyed by trade id: the live comments, oldest first.
extern const NotifierFamily<StreamNotifier<TradeCommentList>, std::string> tradeCommentsProvider;
// Keyed by trade id: every comment, deleted ones included, oldest first (the thread).
extern const NotifierFamily<StreamNotifier<TradeCommentList>, std::string> tradeCommentsIncludingDeletedProvider;
// Keyed by user id: "You" for the current user (no backend call), else the profile's
// display name once it has loaded, else the first 8 characters of the id.
extern const Family<std::string, std::string> userDisplayNameProvider;
// Their number; 0 while they load.
extern const Family<int64_t, std::string> tradeCommentCountProvider;

// Keyed by mentee id: the `trade_comments` rows of the mentee's pulled snapshot, as
// received; empty without a snapshot.
extern const Family<std::vector<Json>, std::string> menteePulledCommentsProvider;

// Comment times are whole seconds and last reads milliseconds: a comment of the same second
// as the last read counts as read, even when it was written a moment after it.
bool commentIsAfterLastRead(int64_t createdAtSeconds, std::optional<int64_t> lastReadMs);

// Trade id -> epoch milliseconds of the last read. Every stored last read is loaded when the
// notifier is made, so last reads survive a new run.
class CommentLastReadNotifier : public Notifier<std::map<std::string, int64_t>> {
 public:
  static constexpr const char* kPrefPrefix = "comment_last_read_";
  CommentLastReadNotifier(std::shared_ptr<PreferencesStore> prefs, std::shared_ptr<MentorService> mentor);
  std::optional<int64_t> lastReadMs(const std::string& tradeId) const;
  // Records now (state and preference), then asks the backend to drop the trade's
  // comment notifications without waiting.
  void markRead(const std::string& tradeId);

 private:
  std::shared_ptr<PreferencesStore> _prefs;
  std::shared_ptr<MentorService> _mentor;
};

extern const NotifierProvider<CommentLastReadNotifier> commentLastReadProvider;
// Keyed by trade id: some comment by another author and either never read or newer than
// the last read.
extern const Family<bool, std::string> tradeHasUnreadCommentsProvider;

// A trade of the user with unread comments by someone else.
struct UnreadCommentTrade {
  std::optional<std::string> sheetId;
  std::string tradeId;
  bool operator==(const UnreadCommentTrade&) const = default;
};
using UnreadCommentTradeList = std::vector<UnreadCommentTrade>;
// The user's live trades whose newest live comment by someone else was never read or is
// newer than the last read, in the query's order (by trade id). It follows the comments
// table as it changes, the last-read map and the user; loading until the first read.
extern const Provider<AsyncValue<UnreadCommentTradeList>> unreadCommentTradesProvider;

// When the user last opened mentoring (epoch milliseconds), read from the preference
// "mentoring_last_opened"; none while it is absent.
class MentoringLastOpenedNotifier : public Notifier<std::optional<int64_t>> {
 public:
  static constexpr const char* kPrefKey = "mentoring_last_opened";
  explicit MentoringLastOpenedNotifier(std::shared_ptr<PreferencesStore> prefs);
};
extern const NotifierProvider<MentoringLastOpenedNotifier> mentoringLastOpenedProvider;
// Live comments by others on the user's live trades, only those after mentoring was last
// opened when that is known. Computed once per change of the user, the database, the
// authentication state or that time, and again on invalidation.
extern const Provider<AsyncValue<int64_t>> unreadCommentCountProvider;

}  // namespace vp::state
