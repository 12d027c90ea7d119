#include "state/providers/trade_comments_provider.h"

#include <chrono>

#include "data/database/app_database.h"
#include "data/database/daos/mentoring_dao.h"
#include "domain/utils/log.h"
#include "data/preferences/preferences_store.h"
#include "state/providers/auth_state_provider.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/mentee_snapshot_provider.h"
#include "state/providers/mentoring_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/trade_comments_unread_provider.h"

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

const Family<std::vector<Json>, std::string> menteePulledCommentsProvider(
    "menteePulledCommentsProvider", [](Ref& ref, const std::string& menteeId) {
      std::vector<Json> rows;
      if (const auto snapshot = _watchMenteeData(ref, menteeId)) {
        const Json& list = snapshot->list("trade_comments");
        if (list.is_array()) rows.assign(list.begin(), list.end());
      }
      return rows;
    });

bool commentIsAfterLastRead(int64_t createdAtSeconds, std::optional<int64_t> lastReadMs) {
  if (!lastReadMs) return true;
  // floor(ms / 1000) also for times before 1970.
  const int64_t readSecond = *lastReadMs >= 0 ? *lastReadMs / 1000 : -((-*lastReadMs + 999) / 1000);
  return createdAtSeconds > readSecond;
}

CommentLastReadNotifier::CommentLastReadNotifier(std::shared_ptr<PreferencesStore> prefs,
                                                 std::shared_ptr<MentorService> mentor)
    : _prefs(std::move(prefs)), _mentor(std::move(mentor)) {
  if (!_prefs) return;
  std::map<std::string, int64_t> loaded;
  const std::string prefix = kPrefPrefix;
  for (const auto& key : _prefs->keys()) {
    if (key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0) continue;
    if (const auto ms = _prefs->getInt(key)) loaded[key.substr(prefix.size())] = *ms;
  }
  if (!loaded.empty()) setState(std::move(loaded));
}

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
      const std::string tag = "[UnreadComments] tradeId=" + tradeId.substr(0, 8) + " ";
      if (comments.empty()) {
        debugLogLine(tag + "no comments");
        return false;
      }
      int64_t newest = 0;
      int others = 0;
      for (const auto& c : comments) {
        if (c.authorId == me) continue;
        newest = others++ ? std::max(newest, c.createdAt) : c.createdAt;
      }
      if (others == 0) {
        debugLogLine(tag + "no comments by others");
        return false;
      }
      if (!lastRead) {
        debugLogLine(tag + "no last-read time, " + std::to_string(others) + " comments by others");
        return true;
      }
      const bool unread = commentIsAfterLastRead(newest, lastRead);
      debugLogLine(tag + "lastRead=" + std::to_string(*lastRead) + " newest=" + std::to_string(newest) +
                   " unread=" + (unread ? "true" : "false"));
      return unread;
    });

const Provider<AsyncValue<UnreadCommentTradeList>> unreadCommentTradesProvider(
    "unreadCommentTradesProvider", [](Ref& ref) {
      (void)ref.watch(authStateProvider);
      const auto& latest = ref.watch(tradesWithLatestCommentProvider);
      if (latest.isLoading() && !latest.value) return AsyncValue<UnreadCommentTradeList>::loading();
      if (latest.hasError()) return AsyncValue<UnreadCommentTradeList>::failure(latest.error);
      (void)ref.watch(commentLastReadProvider);
      auto& lastRead = ref.notifier(commentLastReadProvider);
      UnreadCommentTradeList unread;
      if (latest.value)
        for (const auto& t : *latest.value)
          if (commentIsAfterLastRead(t.latestCommentAt, lastRead.lastReadMs(t.tradeId)))
            unread.push_back({t.sheetId, t.tradeId});
      return AsyncValue<UnreadCommentTradeList>::data(std::move(unread));
    });

const Provider<bool> hasUnreadTradeCommentsProvider("hasUnreadTradeCommentsProvider", [](Ref& ref) {
  const auto& trades = ref.watch(unreadCommentTradesProvider);
  return trades.kind == AsyncValue<UnreadCommentTradeList>::Kind::data && trades.value && !trades.value->empty();
});

MentoringLastOpenedNotifier::MentoringLastOpenedNotifier(std::shared_ptr<PreferencesStore> prefs) {
  if (prefs)
    if (const auto ms = prefs->getInt(kPrefKey)) setState(*ms);
}

const NotifierProvider<MentoringLastOpenedNotifier> mentoringLastOpenedProvider(
    "mentoringLastOpenedProvider", [](Ref& ref) {
      return std::make_shared<MentoringLastOpenedNotifier>(ref.watch(preferencesStoreProvider));
    });

const Provider<AsyncValue<int64_t>> unreadCommentCountProvider("unreadCommentCountProvider", [](Ref& ref) {
  (void)ref.watch(authStateProvider);
  const std::string userId = ref.watch(currentUserIdProvider);
  const std::optional<int64_t> since = ref.watch(mentoringLastOpenedProvider);
  try {
    auto db = ref.watch(databaseProvider);
    if (!db) return AsyncValue<int64_t>::data(0);
    std::optional<int64_t> sinceSecond;
    if (since) sinceSecond = *since >= 0 ? *since / 1000 : -((-*since + 999) / 1000);
    return AsyncValue<int64_t>::data(db->mentoringDao().countCommentsOnUserTrades(userId, sinceSecond));
  } catch (const std::exception& e) {
    return AsyncValue<int64_t>::failure(e.what());
  }
});

}  // namespace vp::state
