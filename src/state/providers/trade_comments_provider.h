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

// Trade id -> epoch milliseconds of the last read, for the trades read in this run or
// looked up from the preferences.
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

}  // namespace vp::state
