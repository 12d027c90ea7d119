/*
 * Follows net R from single trades to hourly averages, and from those to tilt findings and the
 * composure and focus scales. `_energy` groups signals by entry hour, `_detectFatigue` reads the
 * trailing hours, and `_tilt` combines that with the signal sequence into four findings in a fixed
 * order. The tests rely on that order: they pick findings by index, from fatigue at 0 to missed
 * move at 3. `_composure` then turns findings into a score, while `_focus` works from the hourly
 * bars alone.
 */
#include <gtest/gtest.h>

#include "domain/psyche/psyche_engine_internal.h"
#include "domain/psyche/trade_signals.h"
#include "psyche_test_support.h"

namespace vp {
namespace {

using namespace psyche_detail;

// The averages set the number of bars, and the other two lists are indexed without a check, so
// both must be at least as long. With the default hours that means four bars at most.
std::vector<EnergyBar> bars(std::vector<double> avgs, std::vector<int> counts, std::vector<int> hours = {9, 10, 11, 15}) {
  std::vector<EnergyBar> out;
  for (size_t i = 0; i < avgs.size(); ++i) out.push_back(EnergyBar{hours[i], avgs[i], counts[i]});
  return out;
}

TEST(PsycheEnergy, BarsAverageNetRByEntryHour) {
  auto sig = [](std::optional<int> hour, std::optional<double> r) {
    TradeSignal s;
    s.entryHour = hour;
    s.netR = r;
    return s;
  };
  // Signals without an hour or a net R are skipped, and so is hour 24, as hours run from 0 to 23.
  // Hour 15 averages (1 - 2 + 0.4) / 3 = -0.2, and the bars come out sorted by hour, not by first
  // appearance.
  const auto result = _energy({sig(15, 1), sig(9, 2), sig(15, -2), sig(9, std::nullopt), sig(std::nullopt, 5),
                               sig(15, 0.4), sig(24, 1)});
  ASSERT_EQ(result.size(), 2u);
  EXPECT_EQ(result[0], (EnergyBar{9, 2.0, 1}));
  EXPECT_EQ(result[1].hour, 15);
  EXPECT_NEAR(result[1].avgR, -0.2, 1e-12);
  EXPECT_EQ(result[1].count, 3);
  EXPECT_TRUE(_energy({}).empty());
}

TEST(PsycheEnergy, FatigueRunAndHourLabels) {
  struct Case {
    const char* name;
    std::vector<EnergyBar> bars;
    FatigueRun run;
  };
  // A run holds its trade count, its first hour and whether it counts as fatigue. It is collected
  // backwards from the last bar while averages are below zero: in the first case hours 15 and 11
  // give 2 + 2 = 4 trades from 11. It only triggers if a positive bar exists, so thirteen trades
  // in a day that is negative throughout do not. Fewer than four bars give an empty run.
  const Case cases[] = {
      {"late decay", bars({0.5, 0.2, -0.3, -0.4}, {5, 4, 2, 2}), {4, 11, true}},
      {"run of two trades", bars({0.5, 0.2, -0.3, -0.4}, {5, 4, 1, 1}), {2, 11, false}},
      {"every bar negative", bars({-0.5, -0.2, -0.3, -0.4}, {5, 4, 2, 2}), {13, 9, false}},
      {"last bar positive", bars({0.5, -0.2, -0.3, 0.4}, {5, 4, 2, 2}), {0, std::nullopt, false}},
      {"zero stops the run", bars({0.5, 0.0, -0.3, -0.4}, {5, 4, 2, 2}), {4, 11, true}},
      {"no positive bar", bars({0.0, 0.0, -0.3, -0.4}, {5, 4, 2, 2}), {4, 11, false}},
      {"three bars", bars({0.5, -0.3, -0.4}, {5, 4, 4}), {0, std::nullopt, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(_detectFatigue(c.bars), c.run) << c.name;

  const std::pair<int, const char*> h24[] = {{0, "00:00"}, {9, "09:00"}, {15, "15:00"}, {23, "23:00"}};
  // Midnight and noon both print as 12, where a plain remainder by 12 would give 0; later hours
  // subtract 12, so 15 becomes 3 PM.
  const std::pair<int, const char*> h12[] = {{0, "12:00 AM"}, {9, "9:00 AM"}, {11, "11:00 AM"},
                                             {12, "12:00 PM"}, {15, "3:00 PM"}, {23, "11:00 PM"}};
  for (const auto& [h, text] : h24) EXPECT_EQ(_hh(h, true), text);
  for (const auto& [h, text] : h12) EXPECT_EQ(_hh(h, false), text);
}

TEST(PsycheTilt, FatigueFindingAndComposure) {
  const auto decay = bars({0.5, 0.2, -0.3, -0.4}, {5, 4, 2, 2});
  for (bool clock24 : {true, false}) {
    const auto findings = _tilt({}, decay, clock24);
    // Four findings come back even without signals, so the fixed indexes used in these tests stay
    // valid.
    ASSERT_EQ(findings.size(), 4u);
    const auto& f = findings[0];
    EXPECT_EQ(f.id, "fatigue");
    EXPECT_EQ(f.title, "Fatigue tilt");
    EXPECT_TRUE(f.triggered);
    EXPECT_EQ(f.count, 4);
    EXPECT_EQ(f.detail, clock24 ? "Average R turns negative from 11:00 onward."
                                : "Average R turns negative from 11:00 AM onward.");
    EXPECT_EQ(f.confidence, PsyConfidence::medium);
    EXPECT_EQ(_composure(findings).score, 82.0);  // 15 + 3 x (4 - 3)
  }
  // The negative run holds only two trades here, so the same averages no longer trigger and cost
  // nothing.
  const auto quiet = _tilt({}, bars({0.5, 0.2, -0.3, -0.4}, {5, 4, 1, 1}), true);
  EXPECT_FALSE(quiet[0].triggered);
  EXPECT_EQ(quiet[0].detail, "No late-session decay — quality holds through the day.");
  EXPECT_EQ(_composure(quiet).score, 100.0);

  const auto thin = _tilt({}, bars({0.5, -0.3, -0.4}, {5, 4, 4}), true);
  EXPECT_EQ(thin[0].detail, "Not enough hourly coverage to judge.");
  EXPECT_EQ(thin[0].confidence, PsyConfidence::insufficient);
  EXPECT_EQ(psyConfidenceText(thin[0].confidence), "PsyConfidence.insufficient");
  // Only the serial finding is of medium confidence here, and it is not triggered.
  EXPECT_EQ(_composure(thin).score, 100.0);
  const std::vector<std::string> ids = {"fatigue", "serial", "lossTrigger", "missedMove"};
  const std::vector<std::string> titles = {"Fatigue tilt", "Serial tilt", "Loss-trigger tilt", "Missed-move tilt"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(thin[i].id, ids[i]);
    EXPECT_EQ(thin[i].title, titles[i]);
  }
}

TEST(PsycheTilt, ComposurePenalties) {
  auto finding = [](bool triggered, int count, PsyConfidence c) {
    return TiltFinding{"x", "X", "", triggered, count, c};
  };
  const auto m = PsyConfidence::medium;
  // Each penalty is 15 plus 3 for each trade beyond three, capped at 30. Counts 3, 4, 8 and 20
  // cost 15, 18, 30 and 30, together 93, which leaves 7. Without the cap the last one would cost
  // 66.
  EXPECT_EQ(_composure({finding(true, 3, m), finding(true, 4, m), finding(true, 8, m), finding(true, 20, m)}).score,
            7.0);
  // A finding of insufficient confidence costs nothing even when triggered. If no other finding
  // remains, the scale is empty instead of a perfect 100.
  EXPECT_EQ(_composure({finding(true, 20, PsyConfidence::insufficient), finding(false, 0, m)}).score, 100.0);
  EXPECT_EQ(_composure({finding(true, 20, PsyConfidence::insufficient)}), ScaleResult::empty("composure"));
  EXPECT_EQ(_composure({}), ScaleResult::empty("composure"));
  // A count below three still costs the full 15; the extra part must not turn negative and shrink
  // the penalty.
  const auto scored = _composure({finding(true, 1, m)});
  EXPECT_EQ(scored.key, "composure");
  EXPECT_EQ(scored.score, 85.0);
  EXPECT_TRUE(scored.components.empty());
}

TEST(PsycheTilt, SerialCountsGrowingSizeInLosingStreaks) {
  auto sig = [](int stopStreak, std::optional<double> sizeChange) {
    TradeSignal s;
    s.isStop = stopStreak > 0;
    s.stopStreak = stopStreak;
    s.sizeChange = sizeChange;
    return s;
  };
  struct Case {
    std::vector<TradeSignal> signals;
    int count;
    const char* detail;
  };
  // A trade counts from the second stop in a row on, and only if its size grew by more than 0.1:
  // exactly 0.1 is out, 0.11 is in. The 0.5 at streak 1 is ignored, and so is a missing size
  // change.
  const Case cases[] = {
      {{sig(1, 0.5), sig(2, 0.1), sig(3, std::nullopt)}, 0, "Size stays flat through losing streaks."},
      {{sig(1, 0.5), sig(2, 0.2), sig(3, 0.2)}, 2, "Size crept up in a losing streak 2 time(s) — occasional."},
      {{sig(2, 0.2), sig(3, 0.2), sig(4, 0.11)}, 3, "Size crept up across a losing streak on 3 occasions."},
  };
  for (const auto& c : cases) {
    const auto f = _tilt(c.signals, {}, true)[1];
    EXPECT_EQ(f.count, c.count);
    EXPECT_EQ(f.detail, c.detail);
    EXPECT_EQ(f.triggered, c.count >= 3);
    EXPECT_EQ(f.confidence, PsyConfidence::medium);
  }
}

TEST(PsycheTilt, FastReentryAfterBigLossAndChaseAfterCutWinner) {
  auto bigLoss = [](double r) {
    TradeSignal s;
    s.isStop = true;
    s.netR = r;
    return s;
  };
  // The waiting time is stored on the trade that follows the loss, not on the loss itself, so the
  // order of the signals matters.
  auto next = [](std::optional<double> minutes) {
    TradeSignal s;
    s.reentryMinutes = minutes;
    return s;
  };
  struct Case {
    const char* name;
    std::vector<TradeSignal> signals;
    int count;
    const char* detail;
    PsyConfidence confidence;
  };
  // A loss of exactly 1.5R is big, but a wait of exactly 5 minutes is no longer fast. Without a
  // big loss there is nothing to judge and confidence is insufficient; with one, even a missing
  // waiting time gives medium.
  const Case cases[] = {
      {"no big loss", {bigLoss(-1.49), next(1)}, 0, "No ≥1.5R losses to react to.", PsyConfidence::insufficient},
      {"5.0 minutes waits", {bigLoss(-1.5), next(5.0)}, 0, "You wait after a big loss — clean.",
       PsyConfidence::medium},
      {"4.9 minutes", {bigLoss(-1.5), next(4.9)}, 1, "Fast re-entry after a big loss 1 time(s) — not a habit.",
       PsyConfidence::medium},
      {"no re-entry value", {bigLoss(-3), next(std::nullopt)}, 0, "You wait after a big loss — clean.",
       PsyConfidence::medium},
      // A fast re-entry after a small loss is no loss trigger.
      {"three of them",
       {bigLoss(-2), next(1), bigLoss(-2), next(2), bigLoss(-0.5), next(1), bigLoss(-1.5), next(0)},
       3,
       "Fast re-entry after a big loss on 3 occasions.",
       PsyConfidence::medium},
  };
  for (const auto& c : cases) {
    const auto f = _tilt(c.signals, {}, true)[2];
    EXPECT_EQ(f.count, c.count) << c.name;
    EXPECT_EQ(f.detail, c.detail) << c.name;
    EXPECT_EQ(f.triggered, c.count >= 3) << c.name;
    EXPECT_EQ(f.confidence, c.confidence) << c.name;
  }

  auto cutWinner = [](double r, double maxR) {
    TradeSignal s;
    s.isWin = true;
    s.netR = r;
    s.maxR = maxR;
    return s;
  };
  // 1 of 2 is exactly half and thus not cut short, which leaves no winner to judge.
  const auto none = _tilt({cutWinner(1, 2), next(1)}, {}, true)[3];  // half of the max is not cut short
  EXPECT_EQ(none.detail, "Not enough cut-short winners to judge.");
  EXPECT_EQ(none.confidence, PsyConfidence::insufficient);
  // Both winners kept less than half of their maximum, 45% and 25%, but only the first is followed
  // within 5 minutes, hence a count of 1.
  const auto few = _tilt({cutWinner(0.9, 2), next(1), cutWinner(0.5, 2), next(6)}, {}, true)[3];
  EXPECT_EQ(few.count, 1);
  EXPECT_EQ(few.detail, "You don't chase after closing early.");
  EXPECT_EQ(few.confidence, PsyConfidence::medium);
  std::vector<TradeSignal> chases;
  for (int i = 0; i < 3; ++i) {
    chases.push_back(cutWinner(0.2, 2));
    chases.push_back(next(4.9));
  }
  const auto many = _tilt(chases, {}, true)[3];
  EXPECT_TRUE(many.triggered);
  EXPECT_EQ(many.detail, "Chased back in after cutting a winner short 3 times.");
}

// From trades: the re-entry is measured from the stop-out's exit to the next entry.
TEST(PsycheTilt, LossTriggerFromTrades) {
  using namespace psyche_test;
  struct Case {
    const char* name;
    int64_t gapMs;
    const char* ticker;
    int count;
  };
  // 294,000 ms is 4.9 minutes and 300,000 ms is 5.0, either side of the limit. One minute on
  // another ticker does not count, because re-entry is tied to the same ticker.
  const Case cases[] = {
      {"4.9 minutes", 294'000, "ES", 1},
      {"5.0 minutes", 300'000, "ES", 0},
      {"another ticker", 60'000, "NQ", 0},
  };
  for (const auto& c : cases) {
    TradeStats loss = closed("a", 0, 30, "stop", -1.5);
    loss.ticker = "ES";
    TradeStats next;
    next.tradeId = "b";
    next.ticker = c.ticker;
    next.entryTime = *loss.exitTime + c.gapMs;
    next.exitTime = *next.entryTime + 10 * kMinute;
    const auto signals = buildSignals(inputOf({loss, next}));
    // Runs the whole chain from trades to findings, so the waiting time is derived by
    // `buildSignals` here and not typed in.
    EXPECT_EQ(_tilt(signals, _energy(signals), true)[2].count, c.count) << c.name;
  }
}

TEST(PsycheFocus, ShareOfTradesInHoursThatAreNotLosing) {
  // These bars hold 7 trades, one short of the 8 in the scored case below.
  EXPECT_EQ(_focus(bars({0.5, 0.2, -0.3, -0.4}, {1, 2, 2, 2})), ScaleResult::empty("focus"));
  EXPECT_EQ(_focus({}), ScaleResult::empty("focus"));
  // An hour averaging exactly 0 is not losing, so 3 + 3 of 8 trades count, which gives 75.
  const auto f = _focus(bars({0.5, 0.0, -0.3, -0.4}, {3, 3, 1, 1}));
  EXPECT_EQ(f.key, "focus");
  EXPECT_EQ(f.score, 75.0);
  EXPECT_TRUE(f.components.empty());
}

}  // namespace
}  // namespace vp
