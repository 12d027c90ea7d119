/*
 * Turns signals into hourly averages, four tilt findings and two 0-100 scales. _energy buckets net
 * R by entry hour, and its bars feed both _focus and the fatigue check inside _tilt. _tilt also
 * reads the signals themselves, comparing neighbours, so they must arrive in chronological order.
 * _composure then scores the findings alone. Nothing is kept between calls, so the caller passes
 * each result on to the next step.
 */
#include <algorithm>
#include <array>

#include "domain/psyche/psyche_engine_internal.h"

namespace vp::psyche_detail {

// Hours without a usable signal get no bar, so bars can have gaps but stay in ascending hour
// order, which _detectFatigue relies on.
std::vector<EnergyBar> _energy(const std::vector<TradeSignal>& signals) {
  std::array<double, 24> sums{};
  std::array<int, 24> counts{};
  for (const auto& s : signals) {
    // The range check must come before the indexing below, as both arrays hold exactly 24 slots.
    if (!s.entryHour || !s.netR || *s.entryHour < 0 || *s.entryHour > 23) continue;
    sums[*s.entryHour] += *s.netR;
    ++counts[*s.entryHour];
  }
  std::vector<EnergyBar> bars;
  for (int h = 0; h < 24; ++h)
    if (counts[h] > 0) bars.push_back(EnergyBar{h, sums[h] / counts[h], counts[h]});
  return bars;
}

FatigueRun _detectFatigue(const std::vector<EnergyBar>& bars) {
  FatigueRun run;
  if (bars.size() < 4) return run;
  // Walks back from the latest hour and stops at the first mean that is zero or above, leaving
  // run.hour at the earliest hour of the losing tail. Means of +0.4 at 9, +0.1 at 10, -0.2 at 14
  // (2 signals) and -0.5 at 15 (1 signal) give hour 14 and count 3, which is detected.
  for (auto it = bars.rbegin(); it != bars.rend() && it->avgR < 0; ++it) {
    run.count += it->count;
    run.hour = it->hour;
  }
  const bool anyPositive = std::any_of(bars.begin(), bars.end(), [](const EnergyBar& b) { return b.avgR > 0; });
  run.detected = run.hour && run.count >= 3 && anyPositive;
  return run;
}

std::string _hh(int hour, bool use24HourClock) {
  if (use24HourClock) return (hour < 10 && hour >= 0 ? "0" : "") + std::to_string(hour) + ":00";
  // Hours 0 and 12 both print as 12; 13 prints as "1:00 PM".
  const int h = hour % 12 == 0 ? 12 : hour % 12;
  return std::to_string(h) + ":00 " + (hour < 12 ? "AM" : "PM");
}

std::vector<TiltFinding> _tilt(const std::vector<TradeSignal>& signals, const std::vector<EnergyBar>& bars,
                               bool use24HourClock) {
  std::vector<TiltFinding> out;
  out.reserve(4);

  const auto fatigue = _detectFatigue(bars);
  TiltFinding f{"fatigue", "Fatigue tilt", "", fatigue.detected, fatigue.count,
                bars.size() < 4 ? PsyConfidence::insufficient : PsyConfidence::medium};
  if (fatigue.detected)
    f.detail = "Average R turns negative from " + _hh(*fatigue.hour, use24HourClock) + " onward.";
  else if (bars.size() < 4)
    f.detail = "Not enough hourly coverage to judge.";
  else
    f.detail = "No late-session decay — quality holds through the day.";
  out.push_back(std::move(f));

  int serial = 0;
  for (const auto& s : signals)
    if (s.stopStreak >= 2 && s.sizeChange && *s.sizeChange > 0.1) ++serial;
  std::string serialDetail;
  if (serial == 0)
    serialDetail = "Size stays flat through losing streaks.";
  else if (serial <= 2)
    serialDetail = "Size crept up in a losing streak " + std::to_string(serial) + " time(s) — occasional.";
  else
    serialDetail = "Size crept up across a losing streak on " + std::to_string(serial) + " occasions.";
  out.push_back(TiltFinding{"serial", "Serial tilt", serialDetail, serial >= 3, serial, PsyConfidence::medium});

  // A fast re-entry only counts right after a big loss, a chase only right after a
  // cut winner.
  int bigLosses = 0, fastAfterLoss = 0, cutWinners = 0, chases = 0;
  // Starting at 1 gives every signal a predecessor and skips the loop for an empty or single-item
  // list.
  for (size_t i = 1; i < signals.size(); ++i) {
    const auto& prev = signals[i - 1];
    const auto& next = signals[i];
    const bool fast = next.reentryMinutes && *next.reentryMinutes < 5;
    if (prev.isStop && prev.netR && *prev.netR <= -1.5) {
      ++bigLosses;
      if (fast) ++fastAfterLoss;
    }
    // The maxR > 0 test guards the division. A win of 1R out of a possible 3R gives 0.33 and
    // counts as cut short.
    if (prev.isWin && prev.netR && prev.maxR && *prev.maxR > 0 && *prev.netR / *prev.maxR < 0.5) {
      ++cutWinners;
      if (fast) ++chases;
    }
  }
  std::string lossDetail;
  if (bigLosses == 0)
    lossDetail = "No ≥1.5R losses to react to.";
  else if (fastAfterLoss == 0)
    lossDetail = "You wait after a big loss — clean.";
  else if (fastAfterLoss <= 2)
    lossDetail = "Fast re-entry after a big loss " + std::to_string(fastAfterLoss) + " time(s) — not a habit.";
  else
    lossDetail = "Fast re-entry after a big loss on " + std::to_string(fastAfterLoss) + " occasions.";
  out.push_back(TiltFinding{"lossTrigger", "Loss-trigger tilt", lossDetail, fastAfterLoss >= 3, fastAfterLoss,
                            bigLosses > 0 ? PsyConfidence::medium : PsyConfidence::insufficient});

  std::string missedDetail;
  if (cutWinners == 0)
    missedDetail = "Not enough cut-short winners to judge.";
  else if (chases < 3)
    missedDetail = "You don't chase after closing early.";
  else
    missedDetail = "Chased back in after cutting a winner short " + std::to_string(chases) + " times.";
  out.push_back(TiltFinding{"missedMove", "Missed-move tilt", missedDetail, chases >= 3, chases,
                            cutWinners > 0 ? PsyConfidence::medium : PsyConfidence::insufficient});
  return out;
}

ScaleResult _composure(const std::vector<TiltFinding>& findings) {
  double score = 100;
  bool anyKept = false;
  for (const auto& f : findings) {
    if (f.confidence == PsyConfidence::insufficient) continue;
    anyKept = true;
    // Three occurrences cost 15 points, five cost 21, and eight or more reach the cap of 30.
    if (f.triggered) score -= std::clamp(15.0 + 3.0 * std::clamp(f.count - 3, 0, 100), 0.0, 30.0);
  }
  if (!anyKept) return ScaleResult::empty("composure");
  return ScaleResult{"composure", std::clamp(score, 0.0, 100.0), {}};
}

ScaleResult _focus(const std::vector<EnergyBar>& bars) {
  int total = 0, steady = 0;
  for (const auto& b : bars) {
    total += b.count;
    // Hours are weighted by their signals, and a zero mean counts as steady: 6 signals at +0.2 and
    // 4 at -0.1 score 60.
    if (b.avgR >= 0) steady += b.count;
  }
  if (total < 8) return ScaleResult::empty("focus");
  return ScaleResult{"focus", static_cast<double>(steady) / total * 100, {}};
}

}  // namespace vp::psyche_detail
