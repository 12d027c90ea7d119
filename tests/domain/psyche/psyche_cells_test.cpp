// The positional cell table and the one-zone clock are faster forms of the by-id maps and
// of psycheLocalTime / psycheDayKey; these tests hold them to the same results.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "domain/psyche/psyche_engine.h"
#include "domain/psyche/trade_signals.h"
#include "domain/utils/time_utils.h"
#include "psyche_test_support.h"

namespace vp {
namespace {

using psyche_test::closed;
using psyche_test::inputOf;
using psyche_test::kMinute;

// 140 trades over five weeks across the March clock change in New York, every cell column
// filled with repeating texts, blanks, a NaN price, Cyrillic capitals, the user's own
// context option, two trades sharing an id and one still open.
PsycheInput journal() {
  const char* results[] = {"take", "stop", "manual_sl", "be", "Stop", "manual_tp", "win"};
  const char* reasons[] = {"Take profit", "Stop loss", "Manual stop", "trailing", "EOD", " ", "news"};
  const char* contexts[] = {R"(["Revenge entry","Slippage"])", "Scaled in, My tag", "", "News spike", "[]",
                            "FOMO / chased"};
  const char* emotions[] = {"relief", "ЭЙФОРИЯ", "", "angry; fomo", R"(["Bored","calm"])", "not [json"};
  const char* mistakes[] = {"", R"(["FOMO","Late entry"])", "Revenge; moved stop", "[]", "oversize"};
  const char* markets[] = {"Volatile", "calm", "", "low-volume"};
  std::vector<TradeStats> trades;
  for (int i = 0; i < 140; ++i) {
    // Five trades a day, the first at 13:00 UTC, from 2024-03-07.
    const int64_t entry = (i / 5) * 24 * 60 + 13 * 60 + (i % 5) * 47;
    TradeStats t = closed("t" + std::to_string(i % 139), entry, entry + 5 + (i * 7) % 90, results[i % 7],
                          std::fmod(i * 0.37, 4.0) - 1.6);
    t.ticker = i % 3 ? "ES" : "NQ";
    t.direction = i % 4 ? "Long" : " short";
    t.setup = i % 6 ? "Break " + std::to_string(i % 4) : "  ";
    t.session = i % 5 ? "NY AM" : "Asia";
    t.plannedRiskDollars = 100;
    t.riskDollars = 70.0 + (i * 13) % 70;
    t.plannedRr = 2;
    t.maxR = 2.5;
    t.followedPlan = i % 3 != 0;
    t.mistakeTags = mistakes[i % 5];
    t.emotionBefore = i % 4 ? std::optional<std::string>("calm") : std::nullopt;
    if (i == 70) t.exitTime.reset();
    trades.push_back(t);
  }
  PsycheInput in = inputOf(trades);
  in.displayZone = findZone("America/New_York").zone;
  in.contextCategories = {{"my tag", "psychological"}};
  for (int i = 0; i < 140; ++i) {
    const std::string id = "t" + std::to_string(i % 139);
    if (i % 11 == 0) continue;  // no cells at all for some trades
    in.exitReasonById[id] = reasons[i % 7];
    in.tradeContextById[id] = contexts[i % 6];
    in.emotionAfterById[id] = i % 9 ? std::optional<std::string>(emotions[i % 6]) : std::nullopt;
    in.marketConditionById[id] = markets[i % 4];
    in.entryPriceById[id] = 100.0;
    in.exitPriceById[id] = i % 13 ? 100.0 + std::fmod(i * 0.61, 4.0) - 1.5 : std::numeric_limits<double>::quiet_NaN();
    in.stopPriceById[id] = i % 4 ? 99.0 : 101.0;
    in.targetPriceById[id] = i % 4 ? 102.0 : 98.0;
    in.stopAtrById[id] = 0.3 + (i % 7) / 10.0;
  }
  return in;
}

// The same input with its cells only in the positional table.
PsycheInput positional(const PsycheInput& byId) {
  PsycheInput in;
  in.trades = byId.trades;
  in.contextCategories = byId.contextCategories;
  in.use24HourClock = byId.use24HourClock;
  in.displayZone = byId.displayZone;
  in.cells = psycheCellsByPosition(byId);
  return in;
}

TEST(PsycheCells, PositionalCellsGiveTheSameSignalsAndProfileAsTheMaps) {
  const PsycheInput byId = journal();
  const PsycheInput dense = positional(byId);
  ASSERT_TRUE(byId.trades);
  ASSERT_EQ(dense.cells->exitReason.size(), byId.trades->size());
  EXPECT_EQ(buildSignals(dense), buildSignals(byId));
  const PsycheProfile expected = PsycheEngine::analyze(byId);
  ASSERT_FALSE(expected.insufficient);
  ASSERT_TRUE(expected.cycle);  // every part of the profile is compared
  EXPECT_EQ(PsycheEngine::analyze(dense), expected);
  // On a 12-hour clock and in the machine's zone as well.
  PsycheInput byId12 = byId, dense12 = dense;
  byId12.use24HourClock = dense12.use24HourClock = false;
  byId12.displayZone = dense12.displayZone = nullptr;
  EXPECT_EQ(PsycheEngine::analyze(dense12), PsycheEngine::analyze(byId12));
}

TEST(PsycheCells, MissingColumnsAndShortColumnsReadAsNoValue) {
  PsycheInput in = inputOf({closed("a", 0, 10, "take", 1), closed("b", 20, 30, "stop", -1)});
  auto cells = std::make_shared<PsycheCells>();
  cells->exitReason = {std::string("Manual stop")};  // shorter than the trades
  cells->entryPrice = {100.0, 100.0};
  cells->exitPrice = {101.0, std::numeric_limits<double>::infinity()};
  cells->targetPrice = {102.0, 102.0};
  in.cells = cells;
  in.exitReasonById["b"] = "Stop loss";  // not consulted once the table is set
  const auto signals = buildSignals(in);
  ASSERT_EQ(signals.size(), 2u);
  EXPECT_EQ(signals[0].exitClass, ExitReasonClass::manualLoss);
  EXPECT_EQ(signals[1].exitClass, ExitReasonClass::unknown);
  EXPECT_EQ(signals[0].targetCapturePct, 50.0);
  EXPECT_FALSE(signals[1].targetCapturePct);  // a non-finite price is no price
  EXPECT_FALSE(signals[0].stopUsePct);        // no stop column
  EXPECT_FALSE(signals[0].emotionAfter);
}

TEST(PsycheCells, TheOneZoneClockMatchesTheFreeFunctions) {
  struct Case {
    const char* zone;
    std::vector<int64_t> instants;  // in the order a caller visits them
  };
  const int64_t h = 60 * kMinute;
  const int64_t dstNy = 1710054000000;  // 2024-03-10 07:00 UTC, 03:00 EDT
  const int64_t dstBerlin = 1711846800000;  // 2024-03-31 01:00 UTC, 03:00 CEST
  const Case cases[] = {
      {"America/New_York", {dstNy - 6 * h, dstNy - h - 1, dstNy - 1, dstNy, dstNy + 1, dstNy + 17 * h, dstNy - 30 * h}},
      {"Europe/Berlin", {dstBerlin - 2 * h, dstBerlin - 1, dstBerlin, dstBerlin + 22 * h, dstBerlin + 23 * h}},
      {"UTC", {-86'400'001, -1, 0, 86'399'999, 86'400'000}},
      {"Asia/Kolkata", {-1, 0, 1709769600000, 1709769600000 + 18 * h + 29 * kMinute, 1709769600000 + 18 * h + 30 * kMinute}},
  };
  for (const auto& c : cases) {
    const auto* zone = findZone(c.zone).zone;
    ASSERT_TRUE(zone) << c.zone;
    PsycheLocalClock clock(zone);
    for (int64_t ms : c.instants) {
      EXPECT_EQ(clock.at(ms), psycheLocalTime(ms, zone)) << c.zone << " " << ms;
      EXPECT_EQ(clock.dayKey(ms), psycheDayKey(ms, zone)) << c.zone << " " << ms;
    }
  }
  PsycheLocalClock machine(nullptr);
  EXPECT_EQ(machine.dayKey(dstNy), psycheDayKey(dstNy, nullptr));
  EXPECT_EQ(machine.at(dstNy), psycheLocalTime(dstNy, nullptr));
}

}  // namespace
}  // namespace vp
