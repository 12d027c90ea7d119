/*
 * Turns closed trades into a behavioural profile by deriving one signal per trade and running each
 * scale and finding over that list. Every scale is a set of weighted components, and a component
 * whose sample is too small stays empty and drops out of the weighted mean instead of counting as
 * zero. Later steps feed on earlier ones: energy bars lead to tilt findings and focus, tilt leads
 * to composure, and the scales together lead to the edge score and the recommendations. The number
 * of signals decides how much of the profile is filled in.
 */
#include "domain/psyche/psyche_engine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "domain/psyche/archetype_scoring_internal.h"
#include "domain/psyche/head_vs_hands.h"
#include "domain/psyche/psyche_engine_internal.h"
#include "domain/psyche/psyche_guards.h"
#include "domain/psyche/trade_signals.h"
#include "domain/utils/number_text.h"

namespace vp {

namespace {

// Share of `sample` for which `test` holds, x 100; none below 8 signals.
template <class Test>
std::optional<double> shareOfEight(const std::vector<const TradeSignal*>& sample, Test test) {
  if (sample.size() < 8) return std::nullopt;
  const auto hits = std::count_if(sample.begin(), sample.end(), test);
  return static_cast<double>(hits) / static_cast<double>(sample.size()) * 100;
}

// The pointers refer into `signals`, so the sample must not outlive that vector or survive a
// change to it.
template <class Keep>
std::vector<const TradeSignal*> sampleOf(const std::vector<TradeSignal>& signals, Keep keep) {
  std::vector<const TradeSignal*> out;
  for (const auto& s : signals)
    if (keep(s)) out.push_back(&s);
  return out;
}

// Mean of clamp(netR / maxR, 0, 1) over signals that have both, maxR above 0.
double meanCapture(const std::vector<const TradeSignal*>& sample) {
  // Neither an empty sample nor a missing value is checked here: callers filter with managedWinner
  // and ask for at least 8 signals first. A win of 1R that reached 2R counts 0.5.
  double sum = 0;
  for (const TradeSignal* s : sample) sum += std::clamp(*s->netR / *s->maxR, 0.0, 1.0);
  return sum / static_cast<double>(sample.size());
}

// Makes the division in meanCapture valid, as it demands both values and a maxR above zero.
bool managedWinner(const TradeSignal& s) { return s.isWin && s.netR && s.maxR && *s.maxR > 0; }

ScaleComponent component(std::string label, double weight, std::optional<double> value,
                         std::optional<std::string> note = std::nullopt) {
  return ScaleComponent{std::move(label), weight, value, std::move(note)};
}

// The label must match the one given when the scale was built, character for character. An unknown
// label and an unscored component both come back as none.
std::optional<double> componentValue(const ScaleResult& scale, const std::string& label) {
  for (const auto& c : scale.components)
    if (c.label == label) return c.value;
  return std::nullopt;
}

bool triggered(const std::vector<TiltFinding>& tilt, const std::string& id) {
  return std::any_of(tilt.begin(), tilt.end(), [&](const TiltFinding& f) { return f.id == id && f.triggered; });
}

// Turns relative spread into a score: a coefficient of variation of 0.25 gives 75, and 1 or more
// gives 0.
std::optional<double> consistency(const std::vector<double>& values) {
  const auto cv = coefficientOfVariation(values);
  if (!cv) return std::nullopt;
  return consistencyScore(*cv);
}

}  // namespace

namespace psyche_detail {

ScaleResult _emptyScale(std::string key) { return ScaleResult::empty(std::move(key)); }

// Each component has its own sample, so one can be scored while another is not. With 80 for "Stop
// honored", 60 for "Winners managed" and no plan data, the score is (0.3 x 80 + 0.25 x 60) / 0.55,
// about 70.9. "Size on plan" never has a value, so its weight never enters the division.
ScaleResult _discipline(const std::vector<TradeSignal>& signals) {
  const auto comparable = sampleOf(signals, [](const TradeSignal& s) { return s.riskComparable; });
  const auto winners = sampleOf(signals, managedWinner);
  const auto planned = sampleOf(signals, [](const TradeSignal& s) { return s.followedPlan.has_value(); });
  std::optional<double> managed;
  if (winners.size() >= 8) managed = meanCapture(winners) * 100;
  ScaleResult r;
  r.key = "discipline";
  r.components = {
      component("Stop honored", 0.3, shareOfEight(comparable, [](const TradeSignal* s) { return !s->oversized; })),
      component("Winners managed", 0.25, managed),
      component("Size on plan", 0.25, std::nullopt, std::string("not scored — no planned-size data")),
      component("Followed plan", 0.2, shareOfEight(planned, [](const TradeSignal* s) { return *s->followedPlan; })),
  };
  r.score = weightedScore(r.components);
  return r;
}

// Maps the mean size change onto a scale centred on 50, where a mean of 0.5 or more reaches 100
// and -0.5 or less reaches 0. A mean of 0.15 gives c = 0.3, a value of 65 and "Greed ↑".
ScaleComponent sizingComp(std::string label, const std::vector<double>& sizeChanges) {
  if (sizeChanges.size() < 5) return component(std::move(label), 0.5, std::nullopt, std::string("not enough data"));
  double sum = 0;
  for (double v : sizeChanges) sum += v;
  const double mean = sum / static_cast<double>(sizeChanges.size());
  const double c = std::clamp(mean / 0.5, -1.0, 1.0);
  const char* note = c >= 0.6 ? "Greed ↑↑" : c >= 0.2 ? "Greed ↑" : c > -0.2 ? "Neutral" : c > -0.6 ? "Fear ↓" : "Fear ↓↓";
  return component(std::move(label), 0.5, std::clamp(50 + 50 * c, 0.0, 100.0), std::string(note));
}

ScaleResult _fearGreed(const std::vector<TradeSignal>& signals) {
  std::vector<double> afterWins, afterLosses;
  for (const auto& s : signals) {
    // A signal without a size change says nothing about sizing and joins neither list.
    if (!s.sizeChange) continue;
    if (s.prevWasWin) afterWins.push_back(*s.sizeChange);
    if (s.prevWasStop) afterLosses.push_back(*s.sizeChange);
  }
  // The two holding reads carry weight 0: shown with their verdict, never moving the score.
  ScaleComponent holds = component("Holds losers", 0, std::nullopt);
  const auto stops = sampleOf(signals, [](const TradeSignal& s) { return s.isStop && s.stopUsePct; });
  if (stops.size() >= 8) {
    // The dereference relies on the size check above using the same floor of 8 as shareOfEight;
    // lowering only the one here would read an empty optional.
    const double r = *shareOfEight(stops, [](const TradeSignal* s) { return *s->stopUsePct > 110; }) / 100;
    // The zero only marks the component as scored; the note carries the verdict.
    holds.value = 0.0;
    holds.note = r > 0.4 ? "Runs losers" : r >= 0.15 ? "Neutral" : "Cuts quickly";
  }
  ScaleComponent runs = component("Runs winners", 0, std::nullopt);
  // Stricter than the "Winners managed" sample: a win whose net R is zero or below is left out
  // here, but counts there as a capture of 0.
  const auto winners = sampleOf(signals, [](const TradeSignal& s) { return managedWinner(s) && *s.netR > 0; });
  if (winners.size() >= 8) {
    const double m = meanCapture(winners);
    runs.value = 0.0;
    runs.note = m > 0.7 ? "Runs winners" : m >= 0.35 ? "Neutral" : "Cuts early";
  }
  ScaleResult r;
  r.key = "fearGreed";
  r.components = {sizingComp("Size after wins", afterWins), sizingComp("Size after losses", afterLosses),
                  std::move(holds), std::move(runs)};
  r.score = weightedScore(r.components);
  return r;
}

// Scores how alike the trades are in risk, holding time, daily number and hour of entry. Days are
// those of the exit, read in `displayZone`, while the hour is the one already stored on the
// signal.
ScaleResult _stability(const std::vector<TradeSignal>& signals, const date::time_zone* displayZone) {
  std::vector<double> risks, holds;
  std::map<std::string, int> perDay;
  std::vector<int> hours(24, 0);
  PsycheLocalClock clock(displayZone);
  // Signals come by exit time, so most share the previous one's day and its entry.
  int64_t lastDay = 0;
  // Null until the first day is met, so `lastDay` is not consulted before it holds a real day. The
  // pointer stays valid as days are added, because inserting into a std::map does not move its
  // entries.
  int* lastCount = nullptr;
  for (const auto& s : signals) {
    if (s.riskUsed) risks.push_back(*s.riskUsed);
    if (s.holdMinutes) holds.push_back(*s.holdMinutes);
    if (s.exitAt) {
      const int64_t day = clock.dayNumber(*s.exitAt);
      // The cached day is only a shortcut: a signal out of order looks its day up by key and still
      // lands in the right count.
      if (!lastCount || day != lastDay) {
        lastCount = &perDay[clock.dayKey(*s.exitAt)];
        lastDay = day;
      }
      ++*lastCount;
    }
    // The range check protects the index into the 24 counters.
    if (s.entryHour && *s.entryHour >= 0 && *s.entryHour <= 23) ++hours[*s.entryHour];
  }
  // Days without trades have no entry, so pauses do not lower the consistency.
  std::vector<double> dailyCounts;
  for (const auto& [day, count] : perDay) dailyCounts.push_back(count);
  std::optional<double> concentration;
  // All entries in one hour give an entropy of 0 and a concentration of 100; an even split over
  // two hours gives about 78.
  if (const auto entropy = normalizedEntropy(hours)) concentration = (1 - *entropy) * 100;
  ScaleResult r;
  r.key = "stability";
  r.components = {
      component("Position size consistency", 0.3, consistency(risks)),
      component("Hold-time consistency", 0.25, consistency(holds)),
      component("Trades-per-day consistency", 0.25, consistency(dailyCounts)),
      component("Entry-time concentration", 0.2, concentration),
  };
  r.score = weightedScore(r.components);
  return r;
}

// Blends expectancy with the other scales, leaving out those without a score. The tanh bends the
// mean R so that outliers cannot dominate: a mean of 0 gives 50, 0.3 gives about 68.5, and the
// extremes level off at 10 and 90.
std::optional<double> _edgeScore(const std::vector<TradeSignal>& signals, const ScaleResult& discipline,
                                 const ScaleResult& composure, const ScaleResult& stability,
                                 std::optional<double> fearGreedBalance, const ScaleResult& focus) {
  double sum = 0;
  int withR = 0;
  for (const auto& s : signals) {
    if (!s.netR) continue;
    sum += *s.netR;
    ++withR;
  }
  std::optional<double> expectancy;
  // std::tanh stays finite where exp(2x) would overflow for a huge mean.
  if (withR > 0) expectancy = std::clamp(50 + 40 * std::tanh(sum / withR / 0.6), 0.0, 100.0);
  return weightedScore({
      component("Expectancy", 0.4, expectancy),
      component("Discipline", 0.15, discipline.score),
      component("Composure", 0.13, composure.score),
      component("Stability", 0.12, stability.score),
      component("Fear/Greed balance", 0.12, fearGreedBalance),
      component("Focus", 0.08, focus.score),
  });
}

std::vector<std::string> _recommendations(const ScaleResult& fearGreed, const ScaleResult& stability,
                                          const std::vector<TiltFinding>& tilt, const ScaleResult& discipline) {
  // Fear/Greed is best in the middle, so a score above 60 is a reason for advice, not a good mark.
  const bool greedy = fearGreed.score && *fearGreed.score > 60;
  std::vector<std::string> out;
  if (greedy)
    out.emplace_back(
        "Cap risk per trade at a fixed ceiling (e.g. 1.5R). Your edge does not need the big bets — it needs to "
        "survive the streaks.");
  if (triggered(tilt, "serial") || greedy)
    out.emplace_back(
        "After 3 wins in a row, hold size flat for two trades. That is where the data shows size starts to run.");
  if (triggered(tilt, "fatigue"))
    out.emplace_back(
        "Set a session time-stop where your average R turns negative — protect the day rather than give it back.");
  // This label and "Stop honored" below tie the function to _stability and _discipline; renaming
  // one there without changing it here silently drops the advice.
  const auto sizeConsistency = componentValue(stability, "Position size consistency");
  if (sizeConsistency && *sizeConsistency < 50)
    out.emplace_back(
        "Standardize your position size — it varies more than any other part of your process and drags Stability "
        "down.");
  const auto stopHonored = componentValue(discipline, "Stop honored");
  if (stopHonored && *stopHonored < 60)
    out.push_back("Honor your stop. Roughly " + intText(static_cast<long long>(std::round(100 - *stopHonored))) +
                  "% of comparable trades let risk run past the plan.");
  // There are five candidates, so when all apply it is the stop advice, added last, that falls
  // away.
  if (out.size() > 4) out.resize(4);
  return out;
}

}  // namespace psyche_detail

using namespace psyche_detail;

// Folds the scale around its middle, so leaning either way costs the same: 70 and 30 both give 60.
// The edge score takes this value because the raw score would reward greed.
std::optional<double> PsycheEngine::fearGreedBalance(std::optional<double> score) {
  if (!score) return std::nullopt;
  return std::clamp(100 - 2 * std::abs(*score - 50), 0.0, 100.0);
}

PsycheProfile PsycheEngine::analyze(const PsycheInput& input) {
  const std::vector<TradeSignal> signals = buildSignals(input);
  const int n = static_cast<int>(signals.size());
  PsycheProfile p;
  // One signal can be both psychological and technical, so `classified` may be less than the sum
  // of the two counts.
  for (const auto& s : signals) {
    const bool tech = isMechanical(s.exitClass) || s.externalFlag;
    p.honesty.psychTagged += s.psychFlag ? 1 : 0;
    p.honesty.techTagged += tech ? 1 : 0;
    p.honesty.classified += (s.psychFlag || tech) ? 1 : 0;
  }
  p.honesty.totalTrades = n;
  p.honesty.highConfidence = n >= 100;
  p.energy = _energy(signals);
  // Below 20 signals only the honesty counts and energy bars are filled; the three core scales get
  // a key but no score, and the optional parts stay empty.
  if (n < 20) {
    p.discipline = _emptyScale("discipline");
    p.fearGreed = _emptyScale("fearGreed");
    p.stability = _emptyScale("stability");
    p.insufficient = true;
    return p;
  }
  p.insufficient = false;
  p.discipline = _discipline(signals);
  p.fearGreed = _fearGreed(signals);
  p.stability = _stability(signals, input.displayZone);
  // The order matters from here: composure reads the tilt findings, and the edge score
  // dereferences composure and focus, which must be set by then.
  p.tilt = _tilt(signals, p.energy, input.use24HourClock);
  p.composure = _composure(p.tilt);
  p.focus = _focus(p.energy);
  const auto balance = fearGreedBalance(p.fearGreed.score);
  p.edgeScore = _edgeScore(signals, p.discipline, *p.composure, p.stability, balance, *p.focus);
  p.headVsHands = computeHeadVsHands(signals);
  const auto texts = _recommendations(p.fearGreed, p.stability, p.tilt, p.discipline);
  for (size_t i = 0; i < texts.size(); ++i) p.recommendations.push_back({static_cast<int>(i) + 1, texts[i]});
  if (n >= 30) {
    // One aggregate for the archetypes and the traps: its readings are kept once made.
    const Agg agg(signals, input.displayZone);
    p.archetypes = _archetypesOf(agg, p.discipline.score);
    // Nested in the block for 30 signals because it reuses the aggregate.
    if (n >= 50) p.traps = _trapsOf(agg);
  }
  if (n >= 30) p.emotional = ArchetypeScoring::emotional(signals);
  if (n >= 60) p.cycle = ArchetypeScoring::cycle(signals);
  return p;
}

}  // namespace vp
