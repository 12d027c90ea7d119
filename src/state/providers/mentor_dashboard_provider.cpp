/*
 * Turns the mentees' pulled snapshots into the mentor hub's figures and fetches the leaderboard
 * from the backend. Each snapshot is reduced to a digest per relationship id, and one helper
 * gathers those digests in list order as the input of both the cohort summary and the insights.
 * The summary's average win rate is then overwritten with one that prefers result codes. The
 * leaderboard stands apart from this chain and depends on the backend client alone.
 */
#include "state/providers/mentor_dashboard_provider.h"

#include "domain/statistics/statistics_engine.h"
#include "domain/utils/log.h"
#include "services/cloud/cloud_client.h"
#include "state/providers/mentee_snapshot_provider.h"
#include "state/providers/mentoring_provider.h"
#include "state/providers/supabase_config_provider.h"

namespace vp::state {

const Family<mentoring::MenteeStatsDigest, std::string> menteeStatsDigestProvider(
    "menteeStatsDigestProvider",
    [](Ref& ref, const std::string& relationshipId) {
      return mentoring::digestMenteeStats(ref.watch(menteeDataProvider(relationshipId)));
    });

// The watches go through the caller's ref, so the provider that calls this is the one rebuilt when
// the list, a snapshot or a digest changes.
std::vector<mentoring::MenteeDigestInput> _watchMenteeDigestInputs(Ref& ref) {
  std::vector<mentoring::MenteeDigestInput> inputs;
  for (const auto& rel : StreamNotifier<MentorRelationshipList>::liveValue(ref.watch(mentorMenteesProvider))) {
    const mentoring::MenteeSnapshotPtr snapshot = ref.watch(menteeDataProvider(rel.id));
    inputs.push_back({rel.menteeId, mentoring::menteeSnapshotName(snapshot, rel.menteeId),
                      ref.watch(menteeStatsDigestProvider(rel.id))});
  }
  return inputs;
}

namespace {
// Each statistics row carries the result code of its trade, as the mentee's own journal
// counted it.
std::optional<double> menteeResultWinRate(const mentoring::MenteeSnapshotPtr& snapshot) {
  if (!snapshot) return std::nullopt;
  const Json& rows = snapshot->list("trade_stats_data");
  if (!rows.is_array()) return std::nullopt;
  int64_t wins = 0, decided = 0;
  for (const Json& row : rows) {
    if (!row.is_object()) continue;
    const auto it = row.find("trade_result");
    // Rows without a text code are passed over, so they count neither as a win nor as decided.
    if (it == row.end() || !it->is_string()) continue;
    const SharedText code(it->get<std::string>());
    if (StatisticsEngine::isWinResult(code)) ++wins, ++decided;
    else if (StatisticsEngine::isLossResult(code)) ++decided;
  }
  // Besides avoiding 0 / 0, the empty answer lets the caller tell "nothing decided" from a true
  // rate of 0 percent.
  if (decided == 0) return std::nullopt;
  // With 3 wins, 1 loss and 2 rows of another code, decided is 4 and the rate is 75.
  return double(wins) / double(decided) * 100.0;
}
}  // namespace

const Family<std::optional<double>, std::string> menteeResultWinRateProvider(
    "menteeResultWinRateProvider", [](Ref& ref, const std::string& relationshipId) {
      return menteeResultWinRate(ref.watch(menteeDataProvider(relationshipId)));
    });

const Provider<CohortSummary> cohortSummaryProvider("cohortSummaryProvider", [](Ref& ref) {
  CohortSummary s = mentoring::cohortSummaryOfDigests(_watchMenteeDigestInputs(ref));
  // Each mentee's win rate as their own journal shows it: wins among the trades won or
  // lost by their result; a mentee whose trades carry no such result keeps the share of
  // rows with a positive R.
  double sum = 0;
  int counted = 0;
  for (const auto& rel : StreamNotifier<MentorRelationshipList>::liveValue(ref.watch(mentorMenteesProvider))) {
    const auto& digest = ref.watch(menteeStatsDigestProvider(rel.id));
    // A mentee without rows is left out of the average instead of pulling it down as 0, and the
    // division by digest.rows below never meets a zero.
    if (digest.rows == 0) continue;
    const auto byResult = ref.watch(menteeResultWinRateProvider(rel.id));
    sum += byResult ? *byResult : double(digest.cohortWins) / double(digest.rows) * 100.0;
    ++counted;
  }
  // This is a mean over mentees, not over trades: rates of 75 and 25 give 50, however many trades
  // stand behind each.
  s.avgWinRate = counted == 0 ? 0 : sum / counted;
  return s;
});

const Provider<std::vector<AnalyticsInsight>> analyticsInsightsProvider("analyticsInsightsProvider", [](Ref& ref) {
  return mentoring::analyticsInsightsOfDigests(_watchMenteeDigestInputs(ref));
});

LeaderboardNotifier::LeaderboardNotifier(Ref& ref) {
  auto client = ref.watch(supabaseClientProvider);
  if (!client) {
    setData({});
    return;
  }
  // The reply may come after this notifier is gone. The object holds the only strong pointer to
  // _alive, so the weak copy expires with it, and the callback must test it before touching
  // `this`.
  std::weak_ptr<bool> alive = _alive;
  client->invokeFunction("mentor-stats", Json{{"action", "leaderboard"}},
                         [this, alive](const backend::FunctionReply& reply) {
                           if (alive.expired()) return;
                           if (reply.error) {
                             debugLogLine("Leaderboard fetch error: " + std::to_string(reply.error->status) + " " + reply.error->body);
                             return setData({});
                           }
                           // An exception while reading the reply ends here as an empty list and
                           // does not escape into the client's callback.
                           try {
                             setData(mentoring::readLeaderboard(reply.data));
                           } catch (const std::exception& e) {
                             debugLogLine(std::string("Leaderboard fetch error: ") + e.what());
                             setData({});
                           }
                         });
}

const NotifierProvider<LeaderboardNotifier> leaderboardProvider("leaderboardProvider", [](Ref& ref) {
  return std::make_shared<LeaderboardNotifier>(ref);
});

}  // namespace vp::state
