#include "state/providers/mentoring_provider.h"

#include "data/database/app_database.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/trade_comments_provider.h"

namespace vp::state {

const NotifierProvider<StreamNotifier<MentorRelationshipList>> menteeMentorsProvider(
    "menteeMentorsProvider", [](Ref& ref) {
      auto db = ref.watch(databaseProvider);
      std::string userId = ref.watch(currentUserIdProvider);
      return StreamNotifier<MentorRelationshipList>::start([db, userId](auto onRows, auto onError) {
        return db->mentoringDao().watchActiveMentorsForMentee(userId, onRows, onError);
      });
    });

const Provider<bool> hasMentorProvider("hasMentorProvider", [](Ref& ref) {
  const auto& mentors = ref.watch(menteeMentorsProvider);
  return mentors.kind == AsyncValue<MentorRelationshipList>::Kind::data && mentors.value && !mentors.value->empty();
});

const NotifierFamily<StreamNotifier<SharedTradeSheetList>, std::string> sharedSheetsProvider(
    "sharedSheetsProvider", [](Ref& ref, const std::string& relationshipId) {
      auto db = ref.watch(databaseProvider);
      return StreamNotifier<SharedTradeSheetList>::start([db, relationshipId](auto onRows, auto onError) {
        return db->mentoringDao().watchSharedSheetsForConnection(relationshipId, onRows, onError);
      });
    });

const Provider<std::set<std::string>> sharedSheetIdsProvider("sharedSheetIdsProvider", [](Ref& ref) {
  std::set<std::string> ids;
  const auto& mentors = StreamNotifier<MentorRelationshipList>::liveValue(ref.watch(menteeMentorsProvider));
  for (const auto& rel : mentors) {
    const auto& rows = StreamNotifier<SharedTradeSheetList>::liveValue(ref.watch(sharedSheetsProvider(rel.id)));
    if (rows.empty() && rel.shareTrades) {
      for (const auto& sheet : StreamNotifier<std::vector<db::Sheet>>::liveValue(ref.watch(userSheetsProvider)))
        ids.insert(sheet.id);
      continue;
    }
    for (const auto& row : rows)
      if (row.isShared) ids.insert(row.sheetId);
  }
  return ids;
});

const NotifierProvider<StreamNotifier<std::vector<db::MentoringDao::TradeWithOthersComments>>>
    tradesWithOthersCommentsProvider("tradesWithOthersCommentsProvider", [](Ref& ref) {
      auto db = ref.watch(databaseProvider);
      std::string userId = ref.watch(currentUserIdProvider);
      return StreamNotifier<std::vector<db::MentoringDao::TradeWithOthersComments>>::start(
          [db, userId](auto onRows, auto onError) {
            return db->mentoringDao().watchTradesWithOthersComments(userId, onRows, onError);
          });
    });

const Provider<std::map<std::string, int>> unreadCommentsBySheetProvider("unreadCommentsBySheetProvider", [](Ref& ref) {
  std::map<std::string, int> counts;
  const auto& trades = StreamNotifier<std::vector<db::MentoringDao::TradeWithOthersComments>>::liveValue(
      ref.watch(tradesWithOthersCommentsProvider));
  (void)ref.watch(commentLastReadProvider);
  auto& lastRead = ref.notifier(commentLastReadProvider);
  for (const auto& t : trades) {
    const auto read = lastRead.lastReadMs(t.tradeId);
    if (!read || t.latestCommentAt * 1000 > *read) ++counts[t.sheetId];
  }
  return counts;
});

}  // namespace vp::state
