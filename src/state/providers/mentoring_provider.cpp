/*
 * Keeps live lists of mentor relationships, shares and trade comments from the database, and
 * derives sets and counts from them. The five relationship providers share one helper and differ
 * only in the DAO query they hand it. Share lists are keyed by relationship id, and the derived
 * sets walk the user's mentors and merge the rows of each. Since everything is linked by watches,
 * a change in the mentor list or in one share list leads to the derived sets being made again.
 */
#include "state/providers/mentoring_provider.h"

#include "data/database/app_database.h"
#include "state/providers/auth_state_provider.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/trade_comments_provider.h"

namespace vp::state {

namespace {

using WatchRelationships = std::unique_ptr<db::WatchQuery> (db::MentoringDao::*)(
    const std::string&, db::MentoringDao::RelationshipsListener, db::MentoringDao::ErrorListener);

// The current user's relationships on one side, live.
std::shared_ptr<StreamNotifier<MentorRelationshipList>> relationshipsOfUser(Ref& ref, WatchRelationships watch) {
  auto db = ref.watch(databaseProvider);
  // The id is captured by value below, so the query stays bound to this user; a change of user
  // builds a new stream. The auth state is watched for its changes alone: its value is dropped,
  // but a new one restarts the query even when the id stays the same.
  std::string userId = ref.watch(currentUserIdProvider);
  (void)ref.watch(authStateProvider);
  return StreamNotifier<MentorRelationshipList>::start([db, userId, watch](auto onRows, auto onError) {
    // `watch` is a pointer to a member function, and the inner parentheses are required because a
    // call binds tighter than `.*`.
    return (db->mentoringDao().*watch)(userId, onRows, onError);
  });
}

}  // namespace

const NotifierProvider<StreamNotifier<MentorRelationshipList>> menteeMentorsProvider(
    "menteeMentorsProvider",
    [](Ref& ref) { return relationshipsOfUser(ref, &db::MentoringDao::watchRelationshipsAsMentee); });

const NotifierProvider<StreamNotifier<MentorRelationshipList>> mentorMenteesProvider(
    "mentorMenteesProvider",
    [](Ref& ref) { return relationshipsOfUser(ref, &db::MentoringDao::watchRelationshipsAsMentor); });

const NotifierProvider<StreamNotifier<MentorRelationshipList>> allMentorRelationshipsProvider(
    "allMentorRelationshipsProvider",
    [](Ref& ref) { return relationshipsOfUser(ref, &db::MentoringDao::watchAllRelationshipsAsMentor); });

const NotifierProvider<StreamNotifier<MentorRelationshipList>> allMenteeMentorsProvider(
    "allMenteeMentorsProvider",
    [](Ref& ref) { return relationshipsOfUser(ref, &db::MentoringDao::watchAllRelationshipsAsMentee); });

const NotifierProvider<StreamNotifier<MentorRelationshipList>> incomingMentorReconnectsProvider(
    "incomingMentorReconnectsProvider",
    [](Ref& ref) { return relationshipsOfUser(ref, &db::MentoringDao::watchIncomingMentorReconnects); });

// A list that is still loading or has failed counts as having no mentor, the same as an empty one.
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

// The union over all mentors: a sheet is in the set as soon as one relationship shares it, and the
// set does not tell with whom.
const Provider<std::set<std::string>> sharedSheetIdsProvider("sharedSheetIdsProvider", [](Ref& ref) {
  std::set<std::string> ids;
  const auto& mentors = StreamNotifier<MentorRelationshipList>::liveValue(ref.watch(menteeMentorsProvider));
  for (const auto& rel : mentors) {
    const auto& rows = StreamNotifier<SharedTradeSheetList>::liveValue(ref.watch(sharedSheetsProvider(rel.id)));
    // A relationship without share rows falls back to its general flag, which stands for all the
    // user's sheets. Once a row exists, the rows alone decide, even if none is shared. With sheets
    // A, B and C, a mentor without rows but with shareTrades adds all three, while one with A
    // shared and B not shared adds only A.
    if (rows.empty() && rel.shareTrades) {
      for (const auto& sheet : StreamNotifier<std::vector<db::Sheet>>::liveValue(ref.watch(userSheetsProvider)))
        ids.insert(sheet.id);
      continue;
    }
    // A relationship with neither rows nor the flag also gets here and adds nothing.
    for (const auto& row : rows)
      if (row.isShared) ids.insert(row.sheetId);
  }
  return ids;
});

namespace {

// The ids that `field` names in the share rows of every mentee relationship.
template <class Row>
std::set<std::string> sharedIdsOverMentors(Ref& ref,
                                           const NotifierFamily<StreamNotifier<std::vector<Row>>, std::string>& rowsOf,
                                           std::string Row::*field) {
  // Unlike for sheets, the presence of a row is enough: no shared flag is tested and no general
  // flag stands in for missing rows. An id shared with two mentors is kept once.
  std::set<std::string> ids;
  for (const auto& rel : StreamNotifier<MentorRelationshipList>::liveValue(ref.watch(menteeMentorsProvider)))
    for (const auto& row : StreamNotifier<std::vector<Row>>::liveValue(ref.watch(rowsOf(rel.id))))
      ids.insert(row.*field);
  return ids;
}

}  // namespace

const NotifierFamily<StreamNotifier<SharedSetupList>, std::string> sharedSetupsProvider(
    "sharedSetupsProvider", [](Ref& ref, const std::string& relationshipId) {
      // Each relationship id has its own query, so a change in one connection's shares leaves the
      // streams of the others alone.
      auto db = ref.watch(databaseProvider);
      return StreamNotifier<SharedSetupList>::start([db, relationshipId](auto onRows, auto onError) {
        return db->mentoringDao().watchSharedSetupsForConnection(relationshipId, onRows, onError);
      });
    });

const NotifierFamily<StreamNotifier<SharedStudyList>, std::string> sharedStudiesProvider(
    "sharedStudiesProvider", [](Ref& ref, const std::string& relationshipId) {
      auto db = ref.watch(databaseProvider);
      return StreamNotifier<SharedStudyList>::start([db, relationshipId](auto onRows, auto onError) {
        return db->mentoringDao().watchSharedStudiesForConnection(relationshipId, onRows, onError);
      });
    });

const Provider<std::set<std::string>> sharedSetupIdsProvider("sharedSetupIdsProvider", [](Ref& ref) {
  // The member pointer picks the id column, and its class has to match the row type of the
  // provider passed beside it.
  return sharedIdsOverMentors(ref, sharedSetupsProvider, &db::SharedSetup::setupId);
});

const Provider<std::set<std::string>> sharedStudyIdsProvider("sharedStudyIdsProvider", [](Ref& ref) {
  return sharedIdsOverMentors(ref, sharedStudiesProvider, &db::SharedStudy::studyId);
});

const NotifierProvider<StreamNotifier<TradesWithLatestCommentList>> tradesWithLatestCommentProvider(
    "tradesWithLatestCommentProvider", [](Ref& ref) {
      auto db = ref.watch(databaseProvider);
      // The stream belongs to one user: when the id changes, this provider is built again with a
      // query for the new one.
      std::string userId = ref.watch(currentUserIdProvider);
      return StreamNotifier<TradesWithLatestCommentList>::start([db, userId](auto onRows, auto onError) {
        return db->mentoringDao().watchTradesWithLatestComment(userId, onRows, onError);
      });
    });

const NotifierProvider<StreamNotifier<TradeCommentMarkList>> tradeCommentMarksProvider(
    "tradeCommentMarksProvider", [](Ref& ref) {
      auto db = ref.watch(databaseProvider);
      std::string userId = ref.watch(currentUserIdProvider);
      return StreamNotifier<TradeCommentMarkList>::start([db, userId](auto onRows, auto onError) {
        return db->mentoringDao().watchTradeCommentMarks(userId, onRows, onError);
      });
    });

const Provider<std::map<std::string, int>> unreadCommentsBySheetProvider("unreadCommentsBySheetProvider", [](Ref& ref) {
  std::map<std::string, int> counts;
  const auto& unread = ref.watch(unreadCommentTradesProvider);
  // While the unread list is loading or has failed the map is empty, so readers cannot tell that
  // from having nothing unread.
  if (unread.kind != AsyncValue<UnreadCommentTradeList>::Kind::data || !unread.value) return counts;
  // Each entry of the list adds one to its sheet, and entries without a sheet are left out.
  // Entries on s1, s1, s2 and no sheet give s1 = 2 and s2 = 1. A sheet with nothing unread has no
  // key at all, so a lookup must allow for a missing one.
  for (const auto& t : *unread.value)
    if (t.sheetId) ++counts[*t.sheetId];
  return counts;
});

}  // namespace vp::state
