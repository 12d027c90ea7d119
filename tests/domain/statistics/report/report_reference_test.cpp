// The report's streak, day and bucket computations against plain, obviously correct
// versions over generated trades: ties in exit time and id, several trades a day, entry
// dates at and off local midnight, and zones with and without daylight saving.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <tuple>
#include <unordered_map>

#include "domain/statistics/report/best_worst_breakdown.h"
#include "domain/statistics/report/streak_helpers.h"
#include "domain/statistics/statistics_engine.h"
#include "domain/utils/time_utils.h"

namespace vp {
namespace {

constexpr int64_t kHour = 3'600'000;

// Trades around a spring and an autumn clock change, in bursts that share exit times,
// ids repeated on purpose, and entry dates either at local midnight or anywhere.
std::vector<TradeStats> generated(uint64_t seed, bool midnights) {
  std::mt19937_64 rng(seed);
  const char* results[] = {"take", "stop", "be", "Take", "manual_sl", "other"};
  const int64_t starts[] = {1710000000000, 1730000000000};  // early March, late October 2024
  std::vector<TradeStats> out;
  for (int64_t start : starts) {
    int64_t at = start;
    for (int i = 0; i < 700; ++i) {
      // About a third of the steps are zero, so neighbouring trades share an exit time and their
      // order has to come from the ids. The other steps stay under nine hours, which puts several
      // trades on one day.
      at += static_cast<int64_t>(rng() % 3 == 0 ? 0 : rng() % (9 * kHour));
      TradeStats t;
      t.tradeId = "T" + std::to_string(rng() % 400);
      if (rng() % 9) t.exitTime = at;
      if (rng() % 11) t.tradeResult = results[rng() % 6];
      // The cast to a signed type comes before the subtraction, since an unsigned remainder below
      // 1000 would wrap round to a huge number. Sevenths mostly have no exact binary form, so a
      // sum depends on the order of addition, and the exact comparisons below can notice a
      // different order.
      if (rng() % 7) t.pnlNet = static_cast<double>(static_cast<int64_t>(rng() % 2001) - 1000) / 7.0;
      if (rng() % 5) t.rValueNet = static_cast<double>(static_cast<int64_t>(rng() % 801) - 400) / 97.0;
      if (rng() % 13) t.entryTime = at - static_cast<int64_t>(rng() % (3 * kHour));
      if (t.entryTime) {
        if (midnights) {
          // Midnight is rebuilt from the local calendar fields. Rounding the instant down to a
          // multiple of 24 hours would give midnight in UTC instead.
          const DateTimeFields f = fieldsAt(*t.entryTime, localZone());
          t.entryDate = epochMsFromFields({f.year, f.month, f.day}, localZone());
        } else {
          t.entryDate = *t.entryTime;
        }
      }
      out.push_back(std::move(t));
    }
  }
  // Input order must not hint at exit order. The shuffle uses the same generator, so a seed fixes
  // the whole list, and one more draw anywhere above changes what follows it.
  std::shuffle(out.begin(), out.end(), rng);
  return out;
}

// The pointers refer into the caller's vector, which must outlive the result and must not
// reallocate meanwhile.
std::vector<const TradeStats*> referenceOrder(const std::vector<TradeStats>& trades) {
  std::vector<const TradeStats*> out;
  for (const auto& t : trades)
    if (t.exitTime) out.push_back(&t);
  // Ids repeat, so two trades can tie on both exit time and id; stability then keeps them in input
  // order and leaves one right answer.
  std::stable_sort(out.begin(), out.end(), [](const TradeStats* a, const TradeStats* b) {
    if (*a->exitTime != *b->exitTime) return *a->exitTime < *b->exitTime;
    return a->tradeId < b->tradeId;
  });
  return out;
}

// The pnl fields hold the signed sum of the run with the largest absolute total, not of the
// longest run. The averages are run lengths in trades, 0 when there was no run.
struct ReferenceStreaks {
  int64_t longestWinRun = 0;
  double pnlWins = 0, pnlLosses = 0, avgWins = 0, avgLosses = 0;
};

ReferenceStreaks referenceStreaks(const std::vector<TradeStats>& trades) {
  const auto order = referenceOrder(trades);
  // A trade outside the wanted kind ends the run, break-even and missing results included. For
  // wins, take, take, be, take gives runs of 2 and 1 and an average of 1.5.
  auto scan = [&](bool (*member)(const SharedText&), double& extreme, double& average) {
    int64_t length = 0, count = 0, total = 0;
    double sum = 0;
    auto close = [&] {
      // Without this guard, two non-members in a row would count a run of length zero and pull the
      // average down.
      if (!length) return;
      ++count;
      total += length;
      // The strict comparison keeps the earlier run when two totals have the same size.
      if (std::abs(sum) > std::abs(extreme)) extreme = sum;
      length = 0;
      sum = 0;
    };
    for (const auto* t : order) {
      if (member(t->tradeResult)) {
        ++length;
        sum += t->pnlNet.value_or(0);
      } else {
        close();
      }
    }
    // A run that reaches the last trade has nothing after it to end it.
    close();
    average = count ? double(total) / double(count) : 0;
  };
  ReferenceStreaks r;
  scan(StatisticsEngine::isWinResult, r.pnlWins, r.avgWins);
  scan(StatisticsEngine::isLossResult, r.pnlLosses, r.avgLosses);
  // This count follows another rule than the scan above: only a loss resets it, so take, be, take
  // is a run of 2.
  int64_t run = 0;
  for (const auto* t : order) {
    if (StatisticsEngine::isWinResult(t->tradeResult)) r.longestWinRun = std::max(r.longestWinRun, ++run);
    else if (StatisticsEngine::isLossResult(t->tradeResult)) run = 0;
  }
  return r;
}

DayStreaks referenceDayStreaks(const std::vector<TradeStats>& trades) {
  std::map<std::tuple<int, int, int>, double> days;
  for (const auto& t : trades) {
    // A day whose trades all lack a net result never enters the map, so it neither extends nor
    // breaks a streak.
    if (!t.entryDate || !t.pnlNet) continue;
    const DateTimeFields f = fieldsAt(*t.entryDate, localZone());
    days[{f.year, f.month, f.day}] += *t.pnlNet;
  }
  DayStreaks out;
  int64_t green = 0, red = 0;
  for (const auto& [day, sum] : days) {
    // The map holds only days with trades, in date order, so calendar gaps don't matter. A day
    // summing to exactly zero resets both counters.
    green = sum > 0 ? green + 1 : 0;
    red = sum < 0 ? red + 1 : 0;
    out.winningDays = std::max(out.winningDays, green);
    out.losingDays = std::max(out.losingDays, red);
  }
  return out;
}

// Daily R summed by the calendar date of the entry date, then annualised.
double referenceSharpe(const std::vector<TradeStats>& trades) {
  std::map<int64_t, double> byDay;
  for (const auto& t : trades) {
    if (!t.entryDate) continue;
    const DateTimeFields f = fieldsAt(*t.entryDate, localZone());
    // Going through UTC fields gives consecutive dates consecutive numbers, even where a local day
    // lasts 23 or 25 hours. A trade without R still adds its day with 0, which raises the day
    // count.
    byDay[epochMsFromUtcFields({f.year, f.month, f.day}) / 86'400'000] += t.effectiveNetR().value_or(0);
  }
  if (byDay.size() < 2) return 0;
  const double n = double(byDay.size());
  double mean = 0, sq = 0;
  for (const auto& [d, v] : byDay) mean += v;
  mean /= n;
  for (const auto& [d, v] : byDay) sq += (v - mean) * (v - mean);
  const double sd = std::sqrt(sq / n);
  if (sd == 0) return 0;
  const double span = std::max<double>(1, double(byDay.rbegin()->first - byDay.begin()->first));
  // Trading days per year are extrapolated from the span and capped at 252.
  return mean / sd * std::sqrt(std::min(252.0, n / (span / 365.25)));
}

class ReportReference : public ::testing::TestWithParam<const char*> {
 protected:
  // A fatal failure here makes the framework skip the test body, so nothing is compared under the
  // wrong zone.
  void SetUp() override {
    const ZoneLookup zone = findZone(GetParam());
    ASSERT_TRUE(zone) << zone.error;
    setLocalZoneForTesting(zone.zone);
  }
  void TearDown() override { setLocalZoneForTesting(nullptr); }
};

TEST_P(ReportReference, ChronologicalOrderAndStreaks) {
  for (uint64_t seed : {1, 2, 3}) {
    const auto trades = generated(seed, seed % 2);
    // The elements are pointers, so trades with equal contents are still told apart by address.
    EXPECT_EQ(chronologicalRefs(trades), referenceOrder(trades));
    const ReferenceStreaks want = referenceStreaks(trades);
    const TradeStreaks got = computeTradeStreaks(trades);
    EXPECT_EQ(got.longestWinRun, want.longestWinRun);
    EXPECT_EQ(got.maxPnlWins, want.pnlWins);
    EXPECT_EQ(got.maxPnlLosses, want.pnlLosses);
    EXPECT_EQ(got.avgWins, want.avgWins);
    EXPECT_EQ(got.avgLosses, want.avgLosses);
    EXPECT_EQ(got.days, referenceDayStreaks(trades));
    EXPECT_EQ(maxConsecutivePnlLosses(trades), want.pnlLosses);
    EXPECT_EQ(longestWinRun(trades), want.longestWinRun);
  }
}

TEST_P(ReportReference, DaySumsOfSharpeAndDayStreaks) {
  for (bool midnights : {true, false}) {
    const auto trades = generated(midnights ? 11 : 12, midnights);
    EXPECT_EQ(maxConsecutiveDayStreaks(trades), referenceDayStreaks(trades));
    const double want = referenceSharpe(trades);
    // Sums in trade order within a day: equal to the last bit.
    EXPECT_EQ(StatisticsEngine::computeSummary(trades).sharpe, want) << midnights;
  }
  // Dates far apart take the sparse path.
  std::vector<TradeStats> sparse = generated(13, false);
  // Every 50th trade has its entry date moved back by 0, 40,000 or 80,000 days: index 100 moves
  // 40,000 and index 50 moves 80,000.
  for (size_t i = 0; i < sparse.size(); i += 50)
    if (sparse[i].entryDate) *sparse[i].entryDate -= int64_t(40'000) * 86'400'000 * int64_t(i % 3);
  EXPECT_EQ(maxConsecutiveDayStreaks(sparse), referenceDayStreaks(sparse));
  EXPECT_EQ(StatisticsEngine::computeSummary(sparse).sharpe, referenceSharpe(sparse));
}

TEST_P(ReportReference, HourAndWeekdayBucketsMatchTheirKeys) {
  for (bool use24h : {true, false}) {
    const auto trades = generated(21, !use24h);
    const Buckets hours = groupByHourBucket(trades, use24h);
    // The reference derives one key per trade through the generic grouping, so key order and the
    // trades under each key must both agree.
    const Buckets hoursRef = groupBy(trades, [use24h](const TradeStats& t) { return hourBucket(t, use24h); });
    EXPECT_EQ(hours.keys, hoursRef.keys);
    EXPECT_EQ(hours.trades, hoursRef.trades);
    const Buckets weekdays = groupByDayOfWeek(trades);
    const Buckets weekdaysRef = groupBy(trades, dayOfWeekKey);
    EXPECT_EQ(weekdays.keys, weekdaysRef.keys);
    EXPECT_EQ(weekdays.trades, weekdaysRef.trades);
  }
}

// Asia/Kolkata sits at a half-hour offset, and Australia/Lord_Howe moves its clocks by half an
// hour, so arithmetic in whole hours would show up here.
INSTANTIATE_TEST_SUITE_P(Zones, ReportReference,
                         ::testing::Values("UTC", "America/New_York", "Europe/Berlin", "Asia/Kolkata",
                                           "Australia/Lord_Howe"));

}  // namespace
}  // namespace vp
