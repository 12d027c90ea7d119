/*
 * Checks how a trade is read from JSON, written back and given its effective net R. Reading is
 * lenient for numbers and times, which become absent when unusable, but strict for text and
 * booleans, which reject the whole map. Date-only and time-only texts are read in the machine's
 * zone, so the tests that depend on it pin a zone before they build expected values.
 */
#include "domain/statistics/trade_stats.h"

#include <gtest/gtest.h>

#include "stats_test_support.h"

namespace vp {
namespace {

using test::localMs;
using test::LocalZoneGuard;

// The table rows fill the fields by position, so their order here must match the rows.
struct NetRCase {
  const char* name;
  std::optional<double> rValueNet, pnlNet, planned, actual;
  std::optional<double> expected;
};

TEST(TradeStatsTest, EffectiveNetRTriesNetRThenPlannedThenActualRisk) {
  // Money is divided by the first usable risk: 150 / 50 = 3 with planned risk, or 150 / 100 = 1.5
  // once a planned risk of zero has been passed over. A stored net R of 0 counts as present and
  // ends the search.
  static const NetRCase cases[] = {
      {"net R 0 wins over money", 0.0, 150.0, 100.0, 50.0, 0.0},
      {"zero planned risk falls through", std::nullopt, 150.0, 0.0, 100.0, 1.5},
      {"planned before actual", std::nullopt, 150.0, 50.0, 100.0, 3.0},
      {"no pnl gives absent", std::nullopt, std::nullopt, 100.0, 100.0, std::nullopt},
      {"zero actual risk gives absent", std::nullopt, 150.0, std::nullopt, 0.0, std::nullopt},
  };
  for (const auto& c : cases) {
    TradeStats t;
    t.rValueNet = c.rValueNet;
    t.pnlNet = c.pnlNet;
    t.plannedRiskDollars = c.planned;
    t.riskDollars = c.actual;
    EXPECT_EQ(t.effectiveNetR(), c.expected) << c.name;
  }
}

TEST(TradeStatsTest, EntryAtIsReadInLocalTimeAndWinsOverDateAndTime) {
  LocalZoneGuard zone("Etc/GMT-2");  // UTC+2
  auto t = TradeStats::fromJson(Json{{"entry_at", "2024-03-05T23:30:00Z"},
                                     {"entry_date", "2020-01-01"},
                                     {"entry_time", "10:00"}});
  // 23:30 UTC is 01:30 on the next day at UTC+2, so the date below moves to 6 March as well and is
  // kept as local midnight.
  EXPECT_EQ(t.entryTime, localMs(2024, 3, 6, 1, 30));
  EXPECT_EQ(t.entryDate, localMs(2024, 3, 6));
}

TEST(TradeStatsTest, BadEntryAtFallsBackToDateAndTimeRules) {
  LocalZoneGuard zone("Etc/GMT-2");
  auto t = TradeStats::fromJson(Json{{"entry_at", "no date"}, {"entry_date", "2024-03-05"}, {"entry_time", "14:05"}});
  EXPECT_EQ(t.entryDate, localMs(2024, 3, 5));
  // A time without a date is stored on 1 January 1970; the entry date is not merged into it.
  EXPECT_EQ(t.entryTime, localMs(1970, 1, 1, 14, 5));

  struct TimeCase {
    const char* text;
    std::optional<int64_t> expected;
  };
  // Hours and minutes must both be numbers. Unreadable seconds are dropped without losing the
  // rest, so 9:30:xx still reads as 9:30.
  const TimeCase times[] = {
      {"9:30", localMs(1970, 1, 1, 9, 30)},
      {"9:30:15", localMs(1970, 1, 1, 9, 30, 15)},
      {"9:30:xx", localMs(1970, 1, 1, 9, 30)},
      {"9", std::nullopt},
      {"a:30", std::nullopt},
  };
  for (const auto& c : times)
    EXPECT_EQ(TradeStats::fromJson(Json{{"entry_time", c.text}}).entryTime, c.expected) << c.text;
}

TEST(TradeStatsTest, NumbersParseLeniently) {
  auto t = TradeStats::fromJson(Json{{"quantity", "3"}, {"entry_quality", 3.9}, {"max_r", "2.5"},
                                     {"mae_r", "abc"}, {"r_value", 2}, {"pnl_net", " 7.5 "},
                                     {"fee", "nan"}});
  EXPECT_EQ(t.quantity, 3);
  // A fractional JSON number is cut to 3, not rounded to 4. The text "2.7" for a whole-number
  // field is treated differently and becomes absent.
  EXPECT_EQ(t.entryQuality, 3);
  EXPECT_EQ(t.maxR, 2.5);
  EXPECT_EQ(t.maeR, std::nullopt);
  EXPECT_EQ(t.rValue, 2.0);
  EXPECT_EQ(t.pnlNet, 7.5);
  EXPECT_EQ(t.fee, std::nullopt) << "a non-finite number must not reach a metric";
  EXPECT_EQ(TradeStats::fromJson(Json{{"quantity", "2.7"}}).quantity, std::nullopt);
  EXPECT_EQ(TradeStats::fromJson(Json::object()).tradeId, "");
  EXPECT_EQ(TradeStats::fromJson(Json{{"exit_time", "2024-03-05T10:00:00Z"}}).exitTime,
            test::utcMs(2024, 3, 5, 10));
}

TEST(TradeStatsTest, WrongKindOfTextOrBooleanRejectsTheMap) {
  // Unlike numbers, these fields are not converted: a number is not taken as text, nor 1 as true.
  // A null counts as absent and does not throw.
  EXPECT_THROW(TradeStats::fromJson(Json{{"direction", 1}}), TradeStatsFormatError);
  EXPECT_THROW(TradeStats::fromJson(Json{{"followed_plan", "yes"}}), TradeStatsFormatError);
  EXPECT_THROW(TradeStats::fromJson(Json{{"use_planned_risk", 1}}), TradeStatsFormatError);
  EXPECT_NO_THROW(TradeStats::fromJson(Json{{"direction", nullptr}, {"use_planned_risk", true}}));
}

TEST(TradeStatsTest, ToJsonReadsBack) {
  LocalZoneGuard zone("Europe/Berlin");
  TradeStats t;
  t.tradeId = "01H";
  t.userId = "u";
  t.entryTime = localMs(2024, 7, 1, 9, 15);
  t.entryDate = localMs(2024, 7, 1);
  t.exitTime = localMs(2024, 7, 1, 10, 0);
  t.direction = "Long";
  t.rValueNet = -0.5;
  t.quantity = 4;
  t.followedPlan = false;
  // Holds JSON as text; it has to come back as the same string, not as a parsed list.
  t.conditions = R"(["Trend"])";
  EXPECT_EQ(TradeStats::fromJson(t.toJson()), t);

  // A time-only entry time with its own entry date travels as date plus time of day.
  t.entryTime = localMs(1970, 1, 1, 14, 5);
  // The entry date is still 1 July 2024. Berlin was at UTC+1 in January 1970 and is at UTC+2 in
  // July, so a time of day carried over as a raw offset from that date would come back an hour
  // off.
  EXPECT_EQ(TradeStats::fromJson(t.toJson()), t);
}

}  // namespace
}  // namespace vp
