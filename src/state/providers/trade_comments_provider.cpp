#include "state/providers/trade_comments_provider.h"

#include <chrono>

#include "data/database/app_database.h"
#include "data/database/daos/mentoring_dao.h"
#include "domain/utils/log.h"
#include "data/preferences/preferences_store.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/preferences_provider.h"

namespace vp::state {

const NotifierFamily<StreamNotifier<TradeCommentList>, std::string> tradeCommentsProvider(
    "tradeCommentsProvider", [](Ref& ref, const std::string& tradeId) {
      auto db = ref.watch(databaseProvider);
      return StreamNotifier<TradeCommentList>::start([db, tradeId](auto onRows, auto onError) {
        return db->mentoringDao().watchCommentsForTrade(tradeId, onRows, onError);
      });
    });

const NotifierFamily<StreamNotifier<TradeCommentList>, std::string> tradeCommentsIncludingDeletedProvider(
    "tradeCommentsIncludingDeletedProvider", [](Ref& ref, const std::string& tradeId) {
      auto db = ref.watch(databaseProvider);
      return StreamNotifier<TradeCommentList>::start([db, tradeId](auto onRows, auto onError) {
        return db->mentoringDao().watchAllCommentsForTrade(tradeId, onRows, onError);
      });
    });

const Family<std::string, std::string> userDisplayNameProvider(
    "userDisplayNameProvider", [](Ref& ref, const std::string& userId) -> std::string {
      if (userId == ref.watch(currentUserIdProvider)) return "You";
      const auto& profile = ref.watch(mentorProfileProvider(userId));
      if (profile.value && *profile.value) {
        const auto it = (*profile.value)->find("display_name");
        if (it != (*profile.value)->end() && it->is_string()) return it->get<std::string>();
      }
      return userId.substr(0, 8);
    });

const Family<int64_t, std::string> tradeCommentCountProvider(
    "tradeCommentCountProvider", [](Ref& ref, const std::string& tradeId) {
      return static_cast<int64_t>(
          StreamNotifier<TradeCommentList>::liveValue(ref.watch(tradeCommentsProvider(tradeId))).size());
    });

CommentLastReadNotifier::CommentLastReadNotifier(std::shared_ptr<PreferencesStore> prefs,
                                                 std::shared_ptr<MentorService> mentor)
    : _prefs(std::move(prefs)), _mentor(std::move(mentor)) {}

std::optional<int64_t> CommentLastReadNotifier::lastReadMs(const std::string& tradeId) const {
  auto it = state().find(tradeId);
  if (it != state().end()) return it->second;
  if (!_prefs) return std::nullopt;
  return _prefs->getInt(kPrefPrefix + tradeId);
}

void CommentLastReadNotifier::markRead(const std::string& tradeId) {
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  auto next = state();
  next[tradeId] = now;
  setState(std::move(next));
  if (_prefs) _prefs->setInt(kPrefPrefix + tradeId, now);
  if (!_mentor) return;
  try {
    _mentor->deleteCommentNotificationsForTrade(tradeId);
  } catch (const std::exception& e) {
    debugLog("Mentoring", std::string("deleting comment notifications failed: ") + e.what());
  }
}

const NotifierProvider<CommentLastReadNotifier> commentLastReadProvider(
    "commentLastReadProvider", [](Ref& ref) {
      return std::make_shared<CommentLastReadNotifier>(ref.watch(preferencesStoreProvider),
                                                       ref.watch(mentorServiceProvider));
    });

const Family<bool, std::string> tradeHasUnreadCommentsProvider(
    "tradeHasUnreadCommentsProvider", [](Ref& ref, const std::string& tradeId) {
      const auto& comments = StreamNotifier<TradeCommentList>::liveValue(ref.watch(tradeCommentsProvider(tradeId)));
      const std::string& me = ref.watch(currentUserIdProvider);
      (void)ref.watch(commentLastReadProvider);
      const auto lastRead = ref.notifier(commentLastReadProvider).lastReadMs(tradeId);
      for (const auto& c : comments) {
        if (c.authorId == me) continue;
        if (!lastRead || c.createdAt * 1000 > *lastRead) return true;
      }
      return false;
    });

}  // namespace vp::state
