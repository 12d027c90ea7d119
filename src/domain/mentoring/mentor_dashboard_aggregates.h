#pragma once
// What the mentor's hub summarises of its mentees: the cohort summary and the insights
// (from the pulled snapshots only), the leaderboard entries the backend sends, and the
// rows of the analytics table. Pure functions over snapshots; a win is a statistics row
// whose R is above 0, whatever its result code.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "domain/mentoring/mentee_snapshot.h"
#include "domain/utils/json.h"

namespace vp::mentoring {

struct CohortSummary {
  int64_t totalTrades = 0;
  double totalR = 0;
  double avgWinRate = 0;
  bool operator==(const CohortSummary&) const = default;
};

struct AnalyticsInsight {
  std::string kind;
  std::string menteeName;
  std::string value;
  std::string label;
  bool operator==(const AnalyticsInsight&) const = default;
};

// A leaderboard entry of the wrong shape (a text for a number, a fraction for an integer).
class LeaderboardEntryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LeaderboardEntry {
  std::string displayName;
  std::optional<std::string> handle;
  int64_t menteeCount = 0;
  int64_t totalTrades = 0;
  double totalR = 0;
  double avgWinRate = 0;
  // Strict: LeaderboardEntryError for a value of the wrong type; null counts as missing.
  static LeaderboardEntry fromJson(const Json& json);
  bool operator==(const LeaderboardEntry&) const = default;
};

// The `leaderboard` list of a `mentor-stats` answer in the order sent; throws
// LeaderboardEntryError when the answer is not an object, the list is not a list or any
// entry is malformed (one bad entry spoils the whole list).
std::vector<LeaderboardEntry> readLeaderboard(const Json& response);

// One mentee relationship as the aggregates see it: the mentee and its snapshot (null
// before the first pull).
struct MenteeAggregateInput {
  std::string menteeId;
  MenteeSnapshotPtr snapshot;
};

// What every hub figure needs of one snapshot's statistics rows (those that are objects),
// read in one pass, so a replaced snapshot costs its own rows only.
struct MenteeStatsDigest {
  int64_t rows = 0;
  // R as the cohort reads it: `r_value_net`, else `r_value`, else 0.
  double cohortR = 0;
  int64_t cohortWins = 0;
  // R as the insights and the analytics table read it: `r_value` only.
  double totalR = 0;
  int64_t wins = 0;
  double gains = 0;
  double losses = 0;  // positive
  // The last ten rows' `r_value`, and how many rows that is.
  double recentR = 0;
  int64_t recentRows = 0;
  bool operator==(const MenteeStatsDigest&) const = default;
};
MenteeStatsDigest digestMenteeStats(const MenteeSnapshotPtr& snapshot);

// One relationship with its snapshot's digest and the name the insights show.
struct MenteeDigestInput {
  std::string menteeId;
  std::string name;
  MenteeStatsDigest digest;
};
MenteeDigestInput digestMenteeInput(const MenteeAggregateInput& mentee);

// Over every relationship with statistics rows; R is `r_value_net`, else `r_value`.
CohortSummary computeCohortSummary(const std::vector<MenteeAggregateInput>& mentees);
CohortSummary cohortSummaryOfDigests(const std::vector<MenteeDigestInput>& mentees);
// Top performer, needs attention, most improved; R is `r_value` only. Empty for fewer
// than two relationships or fewer than two mentees with rows.
std::vector<AnalyticsInsight> computeAnalyticsInsights(const std::vector<MenteeAggregateInput>& mentees);
std::vector<AnalyticsInsight> analyticsInsightsOfDigests(const std::vector<MenteeDigestInput>& mentees);
// "+" for 0 or more, then exactly `decimals` decimals, then "R": 12.34 -> "+12.3R".
std::string formatSignedR(double value, int decimals);

// The snapshot profile's text `display_name`, else the id's first 8 characters.
std::string menteeSnapshotName(const MenteeSnapshotPtr& snapshot, const std::string& menteeId);

// One row of the mentor's analytics table.
struct MenteeAnalyticsRow {
  std::string menteeId;
  std::string displayName;
  int64_t tradeCount = 0;
  double winRate = 0;
  double profitFactor = 0;
  double totalR = 0;
  int64_t updatedAt = 0;  // Unix seconds, the relationship's
};

// R is `r_value` as a number (anything else counts as 0); rows that are not objects are
// not trades.
MenteeAnalyticsRow computeMenteeAnalyticsRow(const std::string& menteeId, int64_t updatedAt,
                                             const MenteeSnapshotPtr& snapshot);
// The same from the snapshot's digest and name.
MenteeAnalyticsRow menteeAnalyticsRowOf(const std::string& menteeId, std::string displayName, int64_t updatedAt,
                                        const MenteeStatsDigest& digest);

// The table's columns, in order.
enum class AnalyticsSortColumn { name = 0, trades, winRate, profitFactor, totalR, updated };
// Stable; names by character codes.
void sortMenteeAnalyticsRows(std::vector<MenteeAnalyticsRow>& rows, AnalyticsSortColumn column, bool ascending);
// The column the tap leaves sorted and its direction: the same column flips, another starts ascending.
struct AnalyticsSort {
  AnalyticsSortColumn column = AnalyticsSortColumn::name;
  bool ascending = true;
  bool operator==(const AnalyticsSort&) const = default;
};
AnalyticsSort tapAnalyticsSort(AnalyticsSort current, AnalyticsSortColumn tapped);

}  // namespace vp::mentoring
