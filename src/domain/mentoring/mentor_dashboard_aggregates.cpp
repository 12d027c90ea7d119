/*
 * Boils a snapshot's statistics rows down to one digest and builds the hub's figures from digests.
 * digestMenteeStats walks the rows once; the cohort summary, the insights and the table rows then
 * work on its sums without reading the rows again. The functions that take snapshots make the
 * digests and hand over to their counterparts that take digests, so both ways give the same
 * result. Leaderboard entries skip the digests and go through strict readers that throw on a wrong
 * type.
 */
#include "domain/mentoring/mentor_dashboard_aggregates.h"

#include <algorithm>
#include <cstdio>

namespace vp::mentoring {
namespace {

// Missing keys and rows that are not objects both read as null, so callers test the value once.
// The reference points into `row` or to the static null.
const Json& aggregateMember(const Json& row, const char* key) {
  static const Json kNull;
  if (!row.is_object()) return kNull;
  const auto it = row.find(key);
  return it == row.end() ? kNull : *it;
}

// A stored number, or none for anything else (a text is not read as a number here).
std::optional<double> aggregateNumber(const Json& v) {
  if (v.is_number()) return v.get<double>();
  return std::nullopt;
}

// Counts bytes, so it suits ids in plain ASCII; a shorter id is shown whole.
std::string shortMenteeId(const std::string& id) { return id.size() < 8 ? id : id.substr(0, 8); }

// Integer fields take only integers: a fraction or a text spoils the entry.
int64_t leaderboardInt(const Json& entry, const char* key) {
  const Json& v = aggregateMember(entry, key);
  if (v.is_null()) return 0;
  // 3 passes, while 3.0 is stored as a floating-point number and throws.
  if (!v.is_number_integer()) throw LeaderboardEntryError(std::string("leaderboard: ") + key + " is not an integer");
  return v.get<int64_t>();
}
// Returns none for a missing value instead of 0, so that fromJson can tell a net result of 0 from
// no net result.
std::optional<double> leaderboardReal(const Json& entry, const char* key) {
  const Json& v = aggregateMember(entry, key);
  if (v.is_null()) return std::nullopt;
  if (!v.is_number()) throw LeaderboardEntryError(std::string("leaderboard: ") + key + " is not a number");
  return v.get<double>();
}
std::optional<std::string> leaderboardText(const Json& entry, const char* key) {
  const Json& v = aggregateMember(entry, key);
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) throw LeaderboardEntryError(std::string("leaderboard: ") + key + " is not a text");
  return v.get<std::string>();
}

}  // namespace

LeaderboardEntry LeaderboardEntry::fromJson(const Json& json) {
  if (!json.is_object()) throw LeaderboardEntryError("leaderboard: an entry is not an object");
  LeaderboardEntry e;
  e.displayName = leaderboardText(json, "displayName").value_or("");
  e.handle = leaderboardText(json, "handle");
  e.menteeCount = leaderboardInt(json, "menteeCount");
  e.totalTrades = leaderboardInt(json, "totalTrades");
  const std::optional<double> net = leaderboardReal(json, "totalRNet");
  const std::optional<double> gross = leaderboardReal(json, "totalR");
  // A net of 0 beside a gross of 5 gives 0; only a missing or null net falls back to the gross.
  // Both are read beforehand, so a malformed gross throws even when the net is used.
  e.totalR = net ? *net : gross.value_or(0);
  e.avgWinRate = leaderboardReal(json, "avgWinRate").value_or(0);
  return e;
}

std::vector<LeaderboardEntry> readLeaderboard(const Json& response) {
  if (!response.is_object()) throw LeaderboardEntryError("leaderboard: the answer is not an object");
  const Json& list = aggregateMember(response, "leaderboard");
  std::vector<LeaderboardEntry> entries;
  // A missing or null list is an empty leaderboard, not an error.
  if (list.is_null()) return entries;
  if (!list.is_array()) throw LeaderboardEntryError("leaderboard: not a list");
  entries.reserve(list.size());
  for (const Json& item : list) entries.push_back(LeaderboardEntry::fromJson(item));
  return entries;
}

MenteeStatsDigest digestMenteeStats(const MenteeSnapshotPtr& snapshot) {
  MenteeStatsDigest d;
  // Without a snapshot the digest has 0 rows, which the summary and the insights skip.
  if (!snapshot) return d;
  const Json& list = snapshot->list("trade_stats_data");
  if (!list.is_array()) return d;
  constexpr int64_t kRecent = 10;
  double recent[kRecent] = {};
  for (const Json& row : list) {
    if (!row.is_object()) continue;
    // One walk over the row's few members finds both values.
    std::optional<double> gross, net;
    for (const auto& [key, value] : row.get_ref<const Json::object_t&>()) {
      if (key == "r_value") gross = aggregateNumber(value);
      else if (key == "r_value_net") net = aggregateNumber(value);
    }
    // Two rows, one with gross 2 and net 1.5, the other with gross -1 and no net, give cohortR 1.5
    // - 1 = 0.5, totalR 1, gains 2, losses 1 and one win on either reading.
    const double r = gross.value_or(0);
    const double cohort = net ? *net : r;
    d.cohortR += cohort;
    if (cohort > 0) ++d.cohortWins;
    d.totalR += r;
    if (r > 0) {
      ++d.wins;
      d.gains += r;
    } else {
      // An R of 0 lands here as well: it is no win and adds nothing to the losses.
      d.losses += -r;
    }
    // A ring of ten slots: row 10 overwrites row 0. It must be written before `rows` is raised, as
    // `rows` is still this row's index.
    recent[d.rows % kRecent] = r;
    ++d.rows;
  }
  // Summed oldest first, as the rows stand.
  d.recentRows = std::min(d.rows, kRecent);
  // After 12 rows, i runs from 2 to 11 and reads slots 2 to 9, then 0 and 1.
  for (int64_t i = d.rows - d.recentRows; i < d.rows; ++i) d.recentR += recent[i % kRecent];
  return d;
}

MenteeDigestInput digestMenteeInput(const MenteeAggregateInput& mentee) {
  return {mentee.menteeId, menteeSnapshotName(mentee.snapshot, mentee.menteeId), digestMenteeStats(mentee.snapshot)};
}

namespace {
std::vector<MenteeDigestInput> aggregateDigests(const std::vector<MenteeAggregateInput>& mentees) {
  std::vector<MenteeDigestInput> out;
  out.reserve(mentees.size());
  for (const auto& m : mentees) out.push_back(digestMenteeInput(m));
  return out;
}
}  // namespace

CohortSummary computeCohortSummary(const std::vector<MenteeAggregateInput>& mentees) {
  return cohortSummaryOfDigests(aggregateDigests(mentees));
}

CohortSummary cohortSummaryOfDigests(const std::vector<MenteeDigestInput>& mentees) {
  CohortSummary s;
  double winRateSum = 0;
  int withRows = 0;
  for (const auto& m : mentees) {
    const MenteeStatsDigest& d = m.digest;
    // Skipping mentees without rows avoids a division by zero and keeps them from pulling the
    // average down.
    if (d.rows == 0) continue;
    s.totalR += d.cohortR;
    s.totalTrades += d.rows;
    winRateSum += double(d.cohortWins) / double(d.rows) * 100.0;
    ++withRows;
  }
  // Each mentee weighs the same, whatever the number of trades: 1 win of 2 and 9 of 10 give (50 +
  // 90) / 2 = 70, not 10 of 12.
  s.avgWinRate = withRows == 0 ? 0 : winRateSum / withRows;
  return s;
}

std::string formatSignedR(double value, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  // Only the plus is added here, since snprintf writes the minus itself: -1.25 with 2 decimals
  // becomes "-1.25R".
  return std::string(value >= 0 ? "+" : "") + buf + "R";
}

std::string menteeSnapshotName(const MenteeSnapshotPtr& snapshot, const std::string& menteeId) {
  if (snapshot) {
    const Json& name = aggregateMember(snapshot->at("profile"), "display_name");
    if (name.is_string()) return name.get<std::string>();
  }
  return shortMenteeId(menteeId);
}

std::vector<AnalyticsInsight> computeAnalyticsInsights(const std::vector<MenteeAggregateInput>& mentees) {
  // The same test stands in analyticsInsightsOfDigests; here it spares making digests that would
  // not be used.
  if (mentees.size() < 2) return {};
  return analyticsInsightsOfDigests(aggregateDigests(mentees));
}

std::vector<AnalyticsInsight> analyticsInsightsOfDigests(const std::vector<MenteeDigestInput>& mentees) {
  std::vector<AnalyticsInsight> out;
  if (mentees.size() < 2) return out;
  // Points into `mentees`, so a record must not outlive this call.
  struct Record {
    const MenteeDigestInput* mentee;
    double totalR = 0, overallAvgR = 0, recentAvgR = 0;
  };
  std::vector<Record> records;
  for (const auto& m : mentees) {
    const MenteeStatsDigest& d = m.digest;
    if (d.rows == 0) continue;
    // At least one row means recentRows is at least 1, so neither division is by zero.
    records.push_back({&m, d.totalR, d.totalR / double(d.rows), d.recentR / double(d.recentRows)});
  }
  if (records.size() < 2) return out;
  // Strict comparisons keep the earlier record on ties.
  size_t top = 0, low = 0, improved = 0;
  for (size_t i = 1; i < records.size(); ++i) {
    if (records[i].totalR > records[top].totalR) top = i;
    if (records[i].totalR < records[low].totalR) low = i;
    const auto gain = [&](size_t k) { return records[k].recentAvgR - records[k].overallAvgR; };
    if (gain(i) > gain(improved)) improved = i;
  }
  out.push_back({"top_performer", records[top].mentee->name, formatSignedR(records[top].totalR, 1), "Total R"});
  // When all totals are equal, top and low both stay at the first record, and nobody is singled
  // out.
  if (records[low].mentee->menteeId != records[top].mentee->menteeId)
    out.push_back({"needs_attention", records[low].mentee->name, formatSignedR(records[low].totalR, 1), "Total R"});
  const double gain = records[improved].recentAvgR - records[improved].overallAvgR;
  // Up to ten rows the recent average equals the overall one, so the gain is 0. With 20 rows
  // summing to 10 and the last ten to 8, it is 0.8 - 0.5, shown as "+0.30R".
  if (gain > 0)
    out.push_back({"most_improved", records[improved].mentee->name, formatSignedR(gain, 2), "Recent vs Overall Avg"});
  return out;
}

MenteeAnalyticsRow computeMenteeAnalyticsRow(const std::string& menteeId, int64_t updatedAt,
                                             const MenteeSnapshotPtr& snapshot) {
  return menteeAnalyticsRowOf(menteeId, menteeSnapshotName(snapshot, menteeId), updatedAt, digestMenteeStats(snapshot));
}

MenteeAnalyticsRow menteeAnalyticsRowOf(const std::string& menteeId, std::string displayName, int64_t updatedAt,
                                        const MenteeStatsDigest& digest) {
  MenteeAnalyticsRow row;
  row.menteeId = menteeId;
  row.displayName = std::move(displayName);
  row.updatedAt = updatedAt;
  row.tradeCount = digest.rows;
  row.totalR = digest.totalR;
  row.winRate = digest.rows == 0 ? 0 : double(digest.wins) / double(digest.rows) * 100.0;
  // Without losses the factor is 0, even when there are gains, so the column holds no infinity.
  row.profitFactor = digest.losses == 0 ? 0 : digest.gains / digest.losses;
  return row;
}

void sortMenteeAnalyticsRows(std::vector<MenteeAnalyticsRow>& rows, AnalyticsSortColumn column, bool ascending) {
  const auto less = [column](const MenteeAnalyticsRow& a, const MenteeAnalyticsRow& b) {
    switch (column) {
      case AnalyticsSortColumn::name: return a.displayName < b.displayName;
      case AnalyticsSortColumn::trades: return a.tradeCount < b.tradeCount;
      case AnalyticsSortColumn::winRate: return a.winRate < b.winRate;
      case AnalyticsSortColumn::profitFactor: return a.profitFactor < b.profitFactor;
      case AnalyticsSortColumn::totalR: return a.totalR < b.totalR;
      case AnalyticsSortColumn::updated: return a.updatedAt < b.updatedAt;
    }
    return false;
  };
  // Descending swaps the arguments instead of negating `less`: a negated test would call equal
  // rows less than each other, which std::stable_sort does not allow. Ties keep their order in
  // both directions.
  if (ascending) std::stable_sort(rows.begin(), rows.end(), less);
  else std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) { return less(b, a); });
}

AnalyticsSort tapAnalyticsSort(AnalyticsSort current, AnalyticsSortColumn tapped) {
  if (current.column == tapped) return {tapped, !current.ascending};
  return {tapped, true};
}

}  // namespace vp::mentoring
