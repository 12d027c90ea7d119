#pragma once
// The mentee's side of mentoring that the workspaces show: the active mentors, the sheets,
// setups and studies shared with them, and which sheets have trades with unread comments.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/database/daos/mentoring_dao.h"
#include "data/database/tables/mentor_relationships.h"
#include "data/database/tables/shared_setups.h"
#include "data/database/tables/shared_studies.h"
#include "data/database/tables/shared_trade_sheets.h"
#include "state/container/provider_container.h"
#include "state/providers/stream_notifier.h"

namespace vp::state {

using MentorRelationshipList = std::vector<db::MentorRelationship>;
using SharedTradeSheetList = std::vector<db::SharedTradeSheet>;
using SharedSetupList = std::vector<db::SharedSetup>;
using SharedStudyList = std::vector<db::SharedStudy>;
using TradesWithLatestCommentList = std::vector<db::MentoringDao::TradeWithLatestComment>;
using TradeCommentMarkList = std::vector<db::MentoringDao::TradeCommentMark>;

// Every relationship stream is oldest first and starts again when the user or the
// authentication state changes.
// Live: the relationships in which the current user is the mentee, status "active".
extern const NotifierProvider<StreamNotifier<MentorRelationshipList>> menteeMentorsProvider;
// Live: the relationships in which the current user is the mentor, status "active".
extern const NotifierProvider<StreamNotifier<MentorRelationshipList>> mentorMenteesProvider;
// Live: the user's relationships as mentor (then as mentee) in "active", "disconnected",
// "pending" or "pending_mentor_reconnect".
extern const NotifierProvider<StreamNotifier<MentorRelationshipList>> allMentorRelationshipsProvider;
extern const NotifierProvider<StreamNotifier<MentorRelationshipList>> allMenteeMentorsProvider;
// Live: the mentee's relationships in "pending_mentor_reconnect".
extern const NotifierProvider<StreamNotifier<MentorRelationshipList>> incomingMentorReconnectsProvider;
// True once that list has loaded without an error and is not empty.
extern const Provider<bool> hasMentorProvider;
// Keyed by relationship id: its share rows, live.
extern const NotifierFamily<StreamNotifier<SharedTradeSheetList>, std::string> sharedSheetsProvider;
// Ids of the sheets shared with a mentor: every shared row of an active relationship, and
// every live sheet of the user for a relationship that shares all trades without rows.
extern const Provider<std::set<std::string>> sharedSheetIdsProvider;

// Keyed by relationship id: its shared setups and studies, live.
extern const NotifierFamily<StreamNotifier<SharedSetupList>, std::string> sharedSetupsProvider;
extern const NotifierFamily<StreamNotifier<SharedStudyList>, std::string> sharedStudiesProvider;
// Ids of the setups (studies) shared on any of the mentee relationships; empty without one.
extern const Provider<std::set<std::string>> sharedSetupIdsProvider;
extern const Provider<std::set<std::string>> sharedStudyIdsProvider;

// Live: the user's trades with comments by someone else, with the newest such comment.
extern const NotifierProvider<StreamNotifier<TradesWithLatestCommentList>> tradesWithLatestCommentProvider;
// Live: every trade's comment count and the newest comment by someone other than the user,
// in one stream (the mentor's table of a mentee's trades paints them per row).
extern const NotifierProvider<StreamNotifier<TradeCommentMarkList>> tradeCommentMarksProvider;
// Sheet id -> number of its trades with unread comments (sheets without any are absent;
// trades without a sheet are not counted).
extern const Provider<std::map<std::string, int>> unreadCommentsBySheetProvider;

}  // namespace vp::state
