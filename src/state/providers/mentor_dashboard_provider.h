#pragma once
// The mentor hub's figures: the cohort summary and the insights over the active mentees'
// pulled snapshots (made again only when a relationship or a snapshot pointer changes,
// never per paint), and the leaderboard the backend computes.
#include <optional>
#include <string>
#include <vector>

#include "domain/mentoring/mentor_dashboard_aggregates.h"
#include "state/container/provider_container.h"

namespace vp::state {

using mentoring::AnalyticsInsight;
using mentoring::CohortSummary;
using mentoring::LeaderboardEntry;
using LeaderboardList = std::vector<LeaderboardEntry>;

// One relationship's snapshot digested (by relationship id): made again only when that
// snapshot pointer changes, so the hub's figures never reread the other mentees' rows.
extern const Family<mentoring::MenteeStatsDigest, std::string> menteeStatsDigestProvider;
// The active relationships as mentor (their last list, also while they reload) with each
// one's digest and name, in list order.
std::vector<mentoring::MenteeDigestInput> _watchMenteeDigestInputs(Ref& ref);

// One relationship's win rate by its trades' result codes (wins among wins and losses,
// percent), or none when no trade of the snapshot was won or lost.
extern const Family<std::optional<double>, std::string> menteeResultWinRateProvider;

// The digests' totals; the average win rate takes each mentee's rate by result code where
// there is one.
extern const Provider<CohortSummary> cohortSummaryProvider;
extern const Provider<std::vector<AnalyticsInsight>> analyticsInsightsProvider;

// Fetched once per backend client; every failure is logged as "Leaderboard fetch error: "
// and the error, and gives the empty list.
class LeaderboardNotifier : public AsyncNotifier<LeaderboardList> {
 public:
  explicit LeaderboardNotifier(Ref& ref);

 private:
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
extern const NotifierProvider<LeaderboardNotifier> leaderboardProvider;

}  // namespace vp::state
