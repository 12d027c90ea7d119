#include "state/providers/mentor_dashboard_provider.h"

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

std::vector<mentoring::MenteeDigestInput> _watchMenteeDigestInputs(Ref& ref) {
  std::vector<mentoring::MenteeDigestInput> inputs;
  for (const auto& rel : StreamNotifier<MentorRelationshipList>::liveValue(ref.watch(mentorMenteesProvider))) {
    const mentoring::MenteeSnapshotPtr snapshot = ref.watch(menteeDataProvider(rel.id));
    inputs.push_back({rel.menteeId, mentoring::menteeSnapshotName(snapshot, rel.menteeId),
                      ref.watch(menteeStatsDigestProvider(rel.id))});
  }
  return inputs;
}

const Provider<CohortSummary> cohortSummaryProvider("cohortSummaryProvider", [](Ref& ref) {
  return mentoring::cohortSummaryOfDigests(_watchMenteeDigestInputs(ref));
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
  std::weak_ptr<bool> alive = _alive;
  client->invokeFunction("mentor-stats", Json{{"action", "leaderboard"}},
                         [this, alive](const backend::FunctionReply& reply) {
                           if (alive.expired()) return;
                           if (reply.error) {
                             debugLogLine("Leaderboard fetch error: " + std::to_string(reply.error->status) + " " + reply.error->body);
                             return setData({});
                           }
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
