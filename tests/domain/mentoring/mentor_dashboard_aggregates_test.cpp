// The hub's figures over pulled snapshots: the cohort summary, the insights, the strict
// leaderboard entries and the analytics rows with their sort.
#include "domain/mentoring/mentor_dashboard_aggregates.h"

#include <gtest/gtest.h>

namespace vp::mentoring {
namespace {

// A snapshot holding only statistics rows (and a profile name when given).
MenteeSnapshotPtr statsSnapshot(const Json& rows, const std::optional<std::string>& name = std::nullopt) {
  // The parts are set directly instead of going through normalizeMenteeSnapshot. Without a name
  // the profile part is left out altogether, which is what makes the figures fall back to the
  // shortened mentee id.
  MenteeSnapshot::Parts parts;
  parts["trade_stats_data"] = std::make_shared<const Json>(rows);
  if (name) parts["profile"] = std::make_shared<const Json>(Json{{"display_name", *name}});
  return std::make_shared<const MenteeSnapshot>(std::move(parts));
}
// Sets r_value only. The cohort summary falls back to it and the insights read nothing else, so
// both see the same R for these rows.
Json rRows(std::initializer_list<double> rs) {
  Json rows = Json::array();
  for (double r : rs) rows.push_back({{"r_value", r}});
  return rows;
}

TEST(MentorDashboardAggregates, CohortSummaryCountsOnlyMenteesWithRows) {
  // Unpulled snapshots: zeros.
  EXPECT_EQ(computeCohortSummary({{"m1", nullptr}, {"m2", statsSnapshot(Json::array())}}), CohortSummary{});
  // With no mentees there is nothing to average, and the win rate must still come out as 0.
  EXPECT_EQ(computeCohortSummary({}), CohortSummary{});
  // r_value_net first, then r_value, then 0; the win rates are averaged per mentee.
  const Json netOnly = Json::array({Json{{"r_value_net", 2.0}}, Json{{"r_value_net", -1.0}}});
  // The four rows count as 0.5, 3, 0 and -1: the net value wins over r_value in the first, and the
  // third has neither. Two wins in four trades give 50%.
  const Json mixed = Json::array({Json{{"r_value", 1.0}, {"r_value_net", 0.5}}, Json{{"r_value", 3.0}},
                                  Json{{"other", 1}}, Json{{"r_value", -1.0}}});
  // The unpulled "b" must not enter the average: the divisor is 2, not 3.
  const CohortSummary s = computeCohortSummary({{"a", statsSnapshot(netOnly)}, {"b", nullptr}, {"c", statsSnapshot(mixed)}});
  // Two rows plus four. The row without any R still counts as a trade.
  EXPECT_EQ(s.totalTrades, 6);
  EXPECT_DOUBLE_EQ(s.totalR, 2.0 - 1.0 + 0.5 + 3.0 + 0 - 1.0);
  EXPECT_DOUBLE_EQ(s.avgWinRate, (50.0 + 50.0) / 2);
}

TEST(MentorDashboardAggregates, InsightCases) {
  struct Case {
    const char* name;
    std::vector<MenteeAggregateInput> mentees;
    std::vector<AnalyticsInsight> expected;
  };
  // The insights read r_value alone, so these two rows total 0 here although the cohort summary
  // would count 10.
  const Json netOnly = Json::array({Json{{"r_value_net", 5.0}}, Json{{"r_value_net", 5.0}}});
  // 20 rows: the first ten average 0.5, the last ten 1.5, overall 1.0.
  Json improving = Json::array();
  // The recent window is the last ten rows, so these ten older ones are what lets the recent
  // average differ from the overall one. The gain is 1.5 - 1.0 = 0.50, and the total of 20 also
  // makes this mentee the top performer.
  for (int i = 0; i < 10; ++i) improving.push_back({{"r_value", 0.5}});
  for (int i = 0; i < 10; ++i) improving.push_back({{"r_value", 1.5}});
  // At least two mentees with rows are needed before any insight appears. With totals of 0 and 0
  // the first mentee stays on top, and as no total is lower nobody needs attention. Otherwise the
  // lowest total gets that entry even when it is positive, as with +3.0R. A mentee with ten rows
  // or fewer has a recent average equal to the overall one, so the gain is 0 and "most_improved"
  // is left out.
  const Case cases[] = {
      {"unpulled snapshots give none", {{"m1", nullptr}, {"m2", nullptr}}, {}},
      {"one mentee with data among several gives none",
       {{"m1", statsSnapshot(rRows({1}))}, {"m2", nullptr}, {"m3", statsSnapshot(Json::array())}},
       {}},
      {"a single relationship gives none", {{"m1", statsSnapshot(rRows({1, 2}))}}, {}},
      {"r_value_net alone counts as 0; equal totals keep the earlier and no needs_attention",
       {{"m1-longer-id", statsSnapshot(netOnly)}, {"m2", statsSnapshot(rRows({0, 0}), "Bea")}},
       {{"top_performer", "m1-longe", "+0.0R", "Total R"}}},
      {"top, weakest, most improved",
       {{"m1", statsSnapshot(rRows({12.34}), "Ann")},
        {"m2", statsSnapshot(rRows({-3.2}), "Ben")},
        {"m3", statsSnapshot(improving, "Cid")}},
       {{"top_performer", "Cid", "+20.0R", "Total R"},
        {"needs_attention", "Ben", "-3.2R", "Total R"},
        {"most_improved", "Cid", "+0.50R", "Recent vs Overall Avg"}}},
      {"no gain gives no most improved",
       {{"m1", statsSnapshot(rRows({12.34}), "Ann")}, {"m2", statsSnapshot(rRows({2, 1}), "Ben")}},
       {{"top_performer", "Ann", "+12.3R", "Total R"}, {"needs_attention", "Ben", "+3.0R", "Total R"}}},
  };
  // The lists are compared whole, so the order top, weakest, most improved is part of what is
  // checked.
  for (const Case& c : cases) EXPECT_EQ(computeAnalyticsInsights(c.mentees), c.expected) << c.name;
}

TEST(MentorDashboardAggregates, SignedRTexts) {
  // Zero takes a plus sign. The second argument is the number of digits after the point, so 12.34
  // with 1 gives "+12.3R".
  EXPECT_EQ(formatSignedR(0, 1), "+0.0R");
  EXPECT_EQ(formatSignedR(12.34, 1), "+12.3R");
  EXPECT_EQ(formatSignedR(-3.2, 1), "-3.2R");
  EXPECT_EQ(formatSignedR(0.5, 2), "+0.50R");
}

// A missing or null field takes its default, but a field of the wrong type throws. Such an entry
// is not skipped: a count of 2.5 in the second entry also loses the good first one.
TEST(MentorDashboardAggregates, LeaderboardIsStrict) {
  // The text is parsed outside readLeaderboard, so the bad examples must be valid JSON. Otherwise
  // the parser's own exception would arrive instead of LeaderboardEntryError.
  const auto read = [](const char* text) { return readLeaderboard(Json::parse(text)); };
  const auto board = read(R"({"leaderboard": [
      {"displayName": "Mia", "handle": "mia", "menteeCount": 2, "totalTrades": 7, "totalRNet": null, "totalR": 4,
       "avgWinRate": 62.5},
      {"totalRNet": -1.5, "totalR": 4},
      {"displayName": "Ned", "handle": null}]})");
  // Stops the test here on a wrong size, since the lines below index into the list.
  ASSERT_EQ(board.size(), 3u);
  // A null totalRNet falls back to totalR, hence 4.
  EXPECT_EQ(board[0], (LeaderboardEntry{"Mia", "mia", 2, 7, 4, 62.5}));
  // Here totalRNet is a number and wins over totalR: -1.5, not 4. The missing name reads as empty
  // text, the missing handle as no value and the missing counts as 0.
  EXPECT_EQ(board[1], (LeaderboardEntry{"", std::nullopt, 0, 0, -1.5, 0}));
  EXPECT_EQ(board[2].handle, std::nullopt);
  EXPECT_TRUE(read(R"({})").empty());
  EXPECT_TRUE(read(R"({"error": "ignored", "leaderboard": []})").empty());
  // Each of these spoils the whole list.
  for (const char* bad : {R"({"leaderboard": [{"displayName": "A"}, {"menteeCount": 2.5}]})",
                          R"({"leaderboard": [{"totalTrades": "7"}]})", R"({"leaderboard": [{"totalR": "4"}]})",
                          R"({"leaderboard": [{"displayName": 3}]})", R"({"leaderboard": [5]})",
                          R"({"leaderboard": {"a": 1}})", R"([1])"})
    EXPECT_THROW(read(bad), LeaderboardEntryError) << bad;
}

TEST(MentorDashboardAggregates, AnalyticsRowFigures) {
  const auto row = computeMenteeAnalyticsRow("mentee-1234", 99, statsSnapshot(rRows({2, -1, 0, 1.5}), "Zed"));
  EXPECT_EQ(row.displayName, "Zed");
  EXPECT_EQ(row.tradeCount, 4);
  // Two wins, 2 and 1.5, out of four trades. The row with R 0 is a trade but not a win.
  EXPECT_DOUBLE_EQ(row.winRate, 50.0);
  // The sum of the wins over the sum of the losses without its sign: 3.5 / 1.
  EXPECT_DOUBLE_EQ(row.profitFactor, 3.5);
  EXPECT_DOUBLE_EQ(row.totalR, 2.5);
  // The time is handed through from the argument; nothing in the snapshot feeds it.
  EXPECT_EQ(row.updatedAt, 99);
  // Only wins or only losses: a factor of 0.
  EXPECT_EQ(computeMenteeAnalyticsRow("m", 0, statsSnapshot(rRows({1, 2}))).profitFactor, 0);
  EXPECT_EQ(computeMenteeAnalyticsRow("m", 0, statsSnapshot(rRows({-1, -2}))).profitFactor, 0);
  // No snapshot: nothing, and the short id; an id under 8 characters whole.
  const auto none = computeMenteeAnalyticsRow("abcdefghijk", 0, nullptr);
  EXPECT_EQ(none.displayName, "abcdefgh");
  EXPECT_EQ(none.tradeCount, 0);
  EXPECT_EQ(none.winRate, 0);
  EXPECT_EQ(computeMenteeAnalyticsRow("abc", 0, nullptr).displayName, "abc");
  // Wrong shapes: rows that are not objects are no trades; a text R counts as 0.
  const Json odd = Json::array({5, "x", Json{{"r_value", "3"}}, Json{{"r_value", 1}}});
  const auto oddRow = computeMenteeAnalyticsRow("m", 0, statsSnapshot(odd, std::nullopt));
  // The 5 and the "x" are skipped, while the row with the text "3" stays a trade with R 0, which
  // leaves a total of 1.
  EXPECT_EQ(oddRow.tradeCount, 2);
  EXPECT_DOUBLE_EQ(oddRow.totalR, 1);
  // An object where the list belongs and a number as the name. Both are treated as if absent: no
  // trades, and the first eight characters of the id as the name.
  MenteeSnapshot::Parts notAList;
  notAList["trade_stats_data"] = std::make_shared<const Json>(Json{{"a", 1}});
  notAList["profile"] = std::make_shared<const Json>(Json{{"display_name", 42}});
  const auto shapeless = computeMenteeAnalyticsRow("mentee-99", 0, std::make_shared<const MenteeSnapshot>(notAList));
  EXPECT_EQ(shapeless.tradeCount, 0);
  EXPECT_EQ(shapeless.displayName, "mentee-9");
}

TEST(MentorDashboardAggregates, OneDigestPerSnapshotGivesEveryFigure) {
  // 12 object rows and a stray one: the recent window is the last ten object rows.
  Json rows = Json::array();
  // Two losing rows, then ten winning ones, with net values that differ from r_value throughout,
  // so a sum taken over the wrong field gives a different figure.
  for (int i = 0; i < 12; ++i) rows.push_back({{"r_value", i < 2 ? -4.0 : 1.0}, {"r_value_net", i < 2 ? -4.5 : 0.5}});
  // The stray entry sits inside the recent stretch. A window cut from the raw list would take its
  // last ten entries and find only nine rows in them.
  rows.insert(rows.begin() + 6, Json("not a row"));
  const MenteeSnapshotPtr a = statsSnapshot(rows, "Ann");
  const MenteeSnapshotPtr b = statsSnapshot(rRows({3, -2}), "Ben");
  const MenteeStatsDigest d = digestMenteeStats(a);
  // The net total is 2 * -4.5 + 10 * 0.5 = -4 and the r_value total 2 * -4 + 10 * 1 = 2. Wins and
  // losses are summed apart, the losses as a positive 8, and the recent ten rows add up to 10.
  EXPECT_EQ(d, (MenteeStatsDigest{12, -9.0 + 5.0, 10, -8.0 + 10.0, 10, 10.0, 8.0, 10.0, 10}));
  EXPECT_EQ(digestMenteeStats(nullptr), MenteeStatsDigest{});
  // The figures from digests are those from the snapshots.
  const std::vector<MenteeAggregateInput> inputs{{"m-a", a}, {"m-b", b}, {"m-c", nullptr}};
  std::vector<MenteeDigestInput> digests;
  for (const auto& m : inputs) digests.push_back(digestMenteeInput(m));
  // The name is settled when the digest is made, so the functions working on digests need no
  // snapshot. An id this short is used whole.
  EXPECT_EQ(digests[2].name, "m-c");
  EXPECT_EQ(cohortSummaryOfDigests(digests), computeCohortSummary(inputs));
  EXPECT_EQ(analyticsInsightsOfDigests(digests), computeAnalyticsInsights(inputs));
  // Ann's recent average is 10 / 10 = 1.0 and her overall average 2 / 12 = 0.17, a gain of 0.83.
  // Ben has two rows, so his recent and overall averages are equal.
  EXPECT_EQ(analyticsInsightsOfDigests(digests),
            (std::vector<AnalyticsInsight>{{"top_performer", "Ann", "+2.0R", "Total R"},
                                           {"needs_attention", "Ben", "+1.0R", "Total R"},
                                           {"most_improved", "Ann", "+0.83R", "Recent vs Overall Avg"}}));
  const MenteeAnalyticsRow row = menteeAnalyticsRowOf("m-a", "Ann", 7, d);
  const MenteeAnalyticsRow direct = computeMenteeAnalyticsRow("m-a", 7, a);
  EXPECT_EQ(row.tradeCount, direct.tradeCount);
  EXPECT_DOUBLE_EQ(row.winRate, direct.winRate);
  // The factor uses r_value, 10 / 8 = 1.25. The net values would give 5 / 9.
  EXPECT_DOUBLE_EQ(row.profitFactor, 10.0 / 8.0);
  EXPECT_DOUBLE_EQ(row.totalR, direct.totalR);
}

TEST(MentorDashboardAggregates, AnalyticsSortAndTaps) {
  // After the id and the name come trades, win rate, profit factor, total R and the update time.
  std::vector<MenteeAnalyticsRow> rows = {{"1", "adam", 5, 0, 0, 1, 30}, {"2", "Zed", 9, 0, 0, -2, 10},
                                          {"3", "Bo", 1, 0, 0, 3, 20}};
  // Captures the rows by reference, so each call reads the order left by the latest sort in place.
  const auto ids = [&] {
    std::string out;
    for (const auto& r : rows) out += r.menteeId;
    return out;
  };
  sortMenteeAnalyticsRows(rows, AnalyticsSortColumn::name, true);
  EXPECT_EQ(ids(), "321");  // capitals before small letters
  sortMenteeAnalyticsRows(rows, AnalyticsSortColumn::trades, true);
  EXPECT_EQ(ids(), "312");
  sortMenteeAnalyticsRows(rows, AnalyticsSortColumn::trades, false);
  EXPECT_EQ(ids(), "213");
  sortMenteeAnalyticsRows(rows, AnalyticsSortColumn::totalR, false);
  EXPECT_EQ(ids(), "312");
  sortMenteeAnalyticsRows(rows, AnalyticsSortColumn::updated, true);
  EXPECT_EQ(ids(), "231");

  AnalyticsSort s;
  // The first tap on a column sorts it ascending and a second tap on the same column turns the
  // direction round.
  s = tapAnalyticsSort(s, AnalyticsSortColumn::trades);
  EXPECT_EQ(s, (AnalyticsSort{AnalyticsSortColumn::trades, true}));
  s = tapAnalyticsSort(s, AnalyticsSortColumn::trades);
  EXPECT_EQ(s, (AnalyticsSort{AnalyticsSortColumn::trades, false}));
  // Moving to another column starts ascending again, although the last direction was descending.
  s = tapAnalyticsSort(s, AnalyticsSortColumn::name);
  EXPECT_EQ(s, (AnalyticsSort{AnalyticsSortColumn::name, true}));
}

}  // namespace
}  // namespace vp::mentoring
