/*
 * Turns a chronological list of trade signals into a behavioural reading: ranked archetypes with
 * narratives, cognitive traps, emotion statistics and the current streak phase. Archetypes and
 * traps both work from an Agg, whose measures are optional so that "not enough data" stays
 * distinct from a measured zero. For archetypes, seven scorers run first, the systematic score is
 * then derived partly from the highest of them, and the ranked list is assembled into texts.
 * Scores run from 0 to 100 while the aggregate's fractions run from 0 to 1, so the helpers convert
 * between the two. The emotion and streak readings skip the aggregate and walk the signals
 * directly.
 */
#include "domain/psyche/archetype_scoring.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "domain/psyche/archetype_scoring_internal.h"
#include "domain/psyche/psyche_guards.h"
#include "domain/psyche/text_memo.h"
#include "domain/utils/number_text.h"
#include "domain/utils/unicode.h"

namespace vp {

namespace {

using psyche_detail::Agg;

std::optional<double> clamp01Of(std::optional<double> x, double divisor) {
  if (!x) return std::nullopt;
  return clamp01(*x / divisor);
}

// Halves away from zero, as every integer of the texts.
std::string roundedText(double x) { return intText(static_cast<long long>(std::round(x))); }

// The lower bounds are inclusive: 29 signals are insufficient, 30 to 99 medium, 100 or more high.
// The result labels the scores and does not hold any of them back.
PsyConfidence confidenceOf(int n) {
  if (n < 30) return PsyConfidence::insufficient;
  return n < 100 ? PsyConfidence::medium : PsyConfidence::high;
}

// One pairing text. `first` is meant as the primary archetype and `second` as the secondary; the
// pointers refer to string literals, so copies need no ownership.
struct Combo {
  ArchetypeId first, second;
  const char* title;
  const char* text;
};

// Coward and systematic appear in both orders with different texts, the one pair that does. The
// remaining pairs are listed once and serve both orders through the fallback in _combo.
const std::vector<Combo>& combos() {
  using A = ArchetypeId;
  // Built on the first call and shared afterwards; initialisation of a local static is
  // thread-safe, and callers get a const reference.
  static const std::vector<Combo> table = {
      {A::avenger, A::stubborn, "Time bomb",
       "Revenge entries AND held losses — a single drawdown can wipe the account."},
      {A::avenger, A::coward, "Emotional loop",
       "Revenge after a loss, early exit after a small win — never realises the potential."},
      {A::avenger, A::gambler, "Chaos squared", "Many trades plus revenge — the fastest path to zero."},
      {A::coward, A::stubborn, "Slow bleed", "Small wins, big losses — the account melts slowly but steadily."},
      {A::coward, A::systematic, "Untapped potential",
       "Good base, underperforming. One fix — holding winners — changes everything."},
      {A::stubborn, A::overconfident, "Rare but violent blow-up",
       "Breaks the stop only when sure — and that is exactly when price goes the other way."},
      {A::gambler, A::fomo, "A race with no finish",
       "Many trades plus late entries — negative expectancy baked into each one."},
      {A::overconfident, A::avenger, "Explosive cycle",
       "Good streak → overheat → big loss → revenge → catastrophe."},
      {A::overconfident, A::systematic, "Almost systematic",
       "One vulnerability: win streaks. Fix that and you are a Systematic trader."},
      {A::systematic, A::coward, "Disciplined under-performer",
       "The best base to grow from — everything is here except holding profit."},
      {A::systematic, A::nightHunter, "Right, but at the wrong time",
       "The system works — it just needs to run in the right hours."},
      {A::fomo, A::nightHunter, "Everything off-beat", "Late entries in a quiet market. Needs a full timing rethink."},
  };
  return table;
}

// Returns an empty string when there is no win rate, which `add` in _traits drops, so callers need
// no check of their own.
std::string winRateLine(const Agg& agg) {
  const auto wr = agg.wr();
  return wr ? "Win rate " + roundedText(*wr * 100) + "%" : std::string();
}

// The limit of 10 matches the confirmation trap's own condition and also keeps the division below
// from meeting a zero count. _trapsOf builds this text before it knows whether the trap applies,
// so small counts do arrive here.
std::string longShortNote(const Agg& agg) {
  if (agg._dir() < 10) return "Direction is roughly balanced.";
  return "You are " + roundedText(static_cast<double>(agg._long()) / agg._dir() * 100) +
         "% long — a strong directional lean regardless of setup.";
}

// Byte length of the UTF-8 sequence a lead byte starts; 1 for a stray byte.
size_t leadLength(unsigned char lead) {
  // The upper bound matters: 0xF8 to 0xFF fail this test, reach the next one and end as length 1.
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

// The returned views point at literals and never expire. The switch has no default, so a compiler
// that checks enum switches can point out a new archetype without a name; the trailing return
// covers values outside the enumerators.
std::string_view archetypeName(ArchetypeId id) {
  switch (id) {
    case ArchetypeId::avenger: return "The Avenger";
    case ArchetypeId::coward: return "The Hesitant";
    case ArchetypeId::stubborn: return "The Holder";
    case ArchetypeId::gambler: return "The Gambler";
    case ArchetypeId::overconfident: return "The Overheater";
    case ArchetypeId::systematic: return "The Operator";
    case ArchetypeId::fomo: return "The Chaser";
    case ArchetypeId::nightHunter: return "The Off-Hours Trader";
  }
  return "";
}

std::string_view archetypeTagline(ArchetypeId id) {
  switch (id) {
    case ArchetypeId::avenger: return "Trades the state, not the market";
    case ArchetypeId::coward: return "Right often, paid little — cuts winners early";
    case ArchetypeId::stubborn: return "Won't call it a loss until it's closed";
    case ArchetypeId::gambler: return "Trades for the action, not the edge";
    case ArchetypeId::overconfident: return "Wins loosen the rules; size creeps up";
    case ArchetypeId::systematic: return "Trades the plan, controls the risk";
    case ArchetypeId::fomo: return "Jumps in after the move's already gone";
    case ArchetypeId::nightHunter: return "The method runs outside its best hours";
  }
  return "";
}

// Gives the qualified enumerator spelling, which differs from the display name: fomo is
// "ArchetypeId.fomo" here but "The Chaser" in archetypeName. Keep the two apart when changing
// wording.
std::string_view archetypeIdText(ArchetypeId id) {
  switch (id) {
    case ArchetypeId::avenger: return "ArchetypeId.avenger";
    case ArchetypeId::coward: return "ArchetypeId.coward";
    case ArchetypeId::stubborn: return "ArchetypeId.stubborn";
    case ArchetypeId::gambler: return "ArchetypeId.gambler";
    case ArchetypeId::overconfident: return "ArchetypeId.overconfident";
    case ArchetypeId::systematic: return "ArchetypeId.systematic";
    case ArchetypeId::fomo: return "ArchetypeId.fomo";
    case ArchetypeId::nightHunter: return "ArchetypeId.nightHunter";
  }
  return "";
}

std::string_view trapSeverityLabel(TrapSeverity severity) {
  switch (severity) {
    case TrapSeverity::critical: return "Critical";
    case TrapSeverity::high: return "High";
    case TrapSeverity::medium: return "Moderate";
    case TrapSeverity::insufficient: return "Insufficient";
  }
  return "";
}

namespace psyche_detail {

// Moves a 0 to 1 strength onto the 0 to 100 scale, so 0.5 becomes 50. An absent input leaves the
// component without a value but with its weight, letting weightedScore tell missing data from a
// real zero.
ScaleComponent _c(std::optional<double> value, double weight) {
  ScaleComponent c;
  c.weight = weight;
  if (value) c.value = *value * 100;
  return c;
}

// Fractions over fewer than three eligible cases are discarded, since one trade would swing them
// too far. Otherwise `fullScale` is the fraction that already earns full strength: 0.15 against
// 0.3 gives 0.5, and 0.45 is capped at 1.
std::optional<double> _ratio(std::optional<double> fraction, int eligible, double fullScale) {
  if (!fraction || eligible < 3) return std::nullopt;
  return clamp01(*fraction / fullScale);
}

// Each fraction is paired with the counter of cases it was measured over; swapping the counters
// would let a tiny sample through. Re-entering fast after 30% of eligible losses already gives
// that component its full 0.35 weight.
std::optional<double> _avenger(const Agg& a) {
  return weightedScore({_c(_ratio(a.fastReentryAfterLossFrac(), a.fastReentryElig, 0.3), 0.35),
                        _c(_ratio(a.sizeUpAfterLossFrac(), a.sizeUpAfterLossElig, 0.25), 0.35),
                        _c(_ratio(a.revengeTagFrac(), a.losers(), 0.2), 0.2), _c(a.pnlDegradesAfterLoss(), 0.1)});
}

// Cutting 20% of winners that had a target gives 0.2 / 0.4, so that component enters as 50 with
// weight 0.4. The two components without _ratio arrive as finished strengths.
std::optional<double> _coward(const Agg& a) {
  return weightedScore({_c(_ratio(a.cutWinnersFrac(), a.winnersWithTarget(), 0.4), 0.4), _c(a.highWrLowRr(), 0.3),
                        _c(a.avgWinnerLtLoser(), 0.2), _c(_ratio(a.reliefTagFrac(), a.winners(), 0.3), 0.1)});
}

// The 3R test is a plain bool, so its component is present even when the others are absent: a list
// without such a loss contributes a measured 0 at weight 0.1.
std::optional<double> _stubborn(const Agg& a) {
  return weightedScore({_c(_ratio(a.heldBeyondStopFrac(), a.losersWithStop(), 0.25), 0.4),
                        _c(_ratio(a.stopMovedFrac(), a.stopComparable(), 0.2), 0.3),
                        _c(a.holdLosersLongerMet(), 0.2), _c(a.maxLossOver3R() ? 1.0 : 0.0, 0.1)});
}

std::optional<double> _gambler(const Agg& a) {
  return weightedScore({_c(a.highDailyCountMet(), 0.3), _c(clamp01Of(a.cvSize(), 0.5), 0.25),
                        _c(a.manySetupsMet(), 0.25), _c(a.noEdgePerSetup(), 0.2)});
}

// The streak measure is a count, not a fraction: one big loss gives about 0.33 and three or more
// give 1. Dividing by 3.0 keeps integer division from turning one or two into zero.
std::optional<double> _overconfident(const Agg& a) {
  std::optional<double> bigLoss;
  if (a.bigLossAfterStreak()) bigLoss = clamp01(*a.bigLossAfterStreak() / 3.0);
  return weightedScore({_c(_ratio(a.sizeUpAfterWinStreakFrac(), a.sizeUpAfterWinStreakElig, 0.34), 0.4),
                        _c(bigLoss, 0.35), _c(a.disciplineDropInStreak(), 0.25)});
}

// Takes the stronger of two signs instead of a weighted mean, so clear late-entry tags are not
// diluted by a weak price pattern. Both parts are already on the 0 to 100 scale and bypass _c; a
// tag fraction of 0.06 gives 0.06 / 0.15 * 100 = 40.
std::optional<double> _fomo(const Agg& a) {
  std::optional<double> best;
  // `best` stays empty until a part qualifies, so too little data yields no score and not a score
  // of 0.
  auto take = [&](double part) { best = best ? std::max(*best, part) : part; };
  if (a.fomoTagElig() >= 3) take(std::min(100.0, std::max(0.0, a.fomoTagFrac() / 0.15 * 100)));
  if (a.winnersWithTarget() >= 3 && a.fomoPriceFrac())
    take(std::min(100.0, std::max(0.0, *a.fomoPriceFrac() / 0.5 * 100)));
  return best;
}

// Trading 20% outside the main sessions gives 0.2 / 0.4 = 0.5, and a win rate gap of 0.15 or more
// counts as full strength.
std::optional<double> _nightHunter(const Agg& a) {
  return weightedScore({_c(clamp01Of(a.outsideSessionFrac(), 0.4), 0.35), _c(clamp01Of(a.sessionWrGap(), 0.15), 0.35),
                        _c(a.intradayDecayMet(), 0.3)});
}

// Needs the other archetypes' highest score, so it has to run after them. The strengths here are
// inverted: less variation in size or timing scores higher, and a strong rival archetype counts
// against it.
std::optional<double> _systematic(const Agg& a, std::optional<double> disciplineScore, double highestOther) {
  std::optional<double> discipline, size, timing;
  // Discipline starts counting above 55 and is full at 80, so 70 gives 15 / 25 = 0.6.
  if (disciplineScore) discipline = clamp01((*disciplineScore - 55) / 25);
  // A perfectly even size gives 1, a variation of 0.05 gives 0.75, and 0.2 or more gives 0. The
  // timing line below works the same way with 0.6 as its zero point.
  if (a.cvSize()) size = clamp01((0.2 - *a.cvSize()) / 0.2);
  if (a.cvTimeBetween()) timing = clamp01((0.6 - *a.cvTimeBetween()) / 0.6);
  // The last component falls from 1 to 0 as the highest rival goes from 0 to 30; at 15 it is 0.5.
  // It has no absent case, so it counts even when discipline, size and timing are unknown.
  return weightedScore({_c(discipline, 0.4), _c(size, 0.25), _c(timing, 0.2),
                        _c(clamp01((30 - highestOther) / 30), 0.15)});
}

// Looks for evidence of motive beside the numbers; _rank needs it before confirming a score.
// Needles must be written the way _expandTags leaves tags, lower-case without blanks or
// underscores: "earlyexit", not "early exit".
bool _hasIntent(ArchetypeId id, const Agg& a) {
  switch (id) {
    case ArchetypeId::avenger:
      return a.tagAny({"revenge", "emotional"}) || a.emotionBeforeAny({"angry", "angr", "зло"});
    case ArchetypeId::coward:
      return a.tagAny({"earlyexit", "earlyexitprofit"}) || a.emotionAfterAny({"relief", "облегч"});
    case ArchetypeId::stubborn:
      // A single comparable trade with a moved stop is accepted in place of a tag, a lower bar
      // than the three cases the score itself requires.
      return a.tagAny({"nostop", "movedstop", "averagingdown", "averaging"}) ||
             (a.stopComparable() >= 1 && a.stopMovedFrac() && *a.stopMovedFrac() > 0);
    case ArchetypeId::gambler:
      return a.tagAny({"boredom", "boredomtrade", "overtrading"}) ||
             a.emotionBeforeAny({"bored", "скук", "excited", "азарт"});
    case ArchetypeId::overconfident:
      return a.tagAny({"oversize"}) || a.emotionAfterAny({"euphoria", "эйфор"});
    case ArchetypeId::fomo:
      return a.tagAny({"fomo", "lateentry"}) || a.emotionBeforeAny({"fomo"}) ||
             (a.winnersWithTarget() >= 3 && a.fomoPriceFrac().value_or(0) >= 0.5);
    // These two have no tags of their own to look for, so the score alone decides whether they are
    // confirmed.
    case ArchetypeId::systematic:
    case ArchetypeId::nightHunter: return true;
  }
  return false;
}

// The exact order is searched through the whole table before the reverse. With one combined pass,
// systematic followed by coward would stop at the earlier coward and systematic row and get the
// wrong text.
std::optional<std::pair<std::string, std::string>> _combo(ArchetypeId a, ArchetypeId b) {
  for (const auto& c : combos())
    if (c.first == a && c.second == b) return std::pair<std::string, std::string>(c.title, c.text);
  for (const auto& c : combos())
    if (c.first == b && c.second == a) return std::pair<std::string, std::string>(c.title, c.text);
  return std::nullopt;
}

// Takes a fraction, not a percentage: 0.125 becomes "13%".
std::string _pct(double x) { return roundedText(x * 100) + "%"; }

// Opens with a fixed sentence and adds figures where the aggregate has them. The sample minimums
// repeat those of the scorers, so a percentage that was too thin to score is not quoted to the
// user either.
std::string _describe(const ArchetypeScore& score, const Agg& a) {
  std::string text;
  switch (score.id) {
    case ArchetypeId::avenger:
      text = "After a loss you tend to hit back rather than step away.";
      if (a.fastReentryElig >= 3 && a.fastReentryAfterLossFrac())
        text += " You re-enter within 5 minutes on " + _pct(*a.fastReentryAfterLossFrac()) + " of post-loss trades.";
      if (a.sizeUpAfterLossElig >= 3 && a.sizeUpAfterLossFrac())
        text += " Size climbs on " + _pct(*a.sizeUpAfterLossFrac()) + " of them.";
      break;
    case ArchetypeId::coward:
      text = "You are often right on direction but paid little for it.";
      if (a.winnersWithTarget() >= 3 && a.cutWinnersFrac())
        text += " " + _pct(*a.cutWinnersFrac()) + " of winners close before 60% of target.";
      if (a.avgWinnerR() && a.avgLoserR())
        text += " Your average winner is " + fixedText(*a.avgWinnerR(), 2) + "R against a " +
                fixedText(*a.avgLoserR(), 2) + "R average loser.";
      break;
    case ArchetypeId::stubborn:
      text = "A losing trade isn't a loss to you until it's closed.";
      if (a.holdRatio()) text += " You hold losers " + fixedText(*a.holdRatio(), 1) + "× longer than winners.";
      if (a.stopComparable() >= 3 && a.stopMovedFrac())
        text += " Risk grew past plan on " + _pct(*a.stopMovedFrac()) + " of comparable trades.";
      break;
    case ArchetypeId::gambler:
      text = "Trading reads more like action than a repeatable edge.";
      // The size clause continues the setup sentence, so it is nested here and the full stop is
      // added last; without any setup, neither is printed.
      if (a.distinctSetups() > 0) {
        text += " You run " + intText(a.distinctSetups()) + " different setups";
        if (a.cvSize()) text += " with size varying " + _pct(*a.cvSize()) + " trade to trade";
        text += ".";
      }
      break;
    case ArchetypeId::overconfident:
      text = "Your system works — until a win streak loosens it.";
      if (a.sizeUpAfterWinStreakElig >= 3 && a.sizeUpAfterWinStreakFrac())
        text += " After 3+ wins, size jumps on " + _pct(*a.sizeUpAfterWinStreakFrac()) + " of the next trades.";
      if (a.bigLossAfterStreak().value_or(0) > 0)
        text += " A big loss followed a hot streak " + intText(*a.bigLossAfterStreak()) + " time(s).";
      break;
    case ArchetypeId::systematic:
      text = "You trade the plan and control the risk — the hard part is already done.";
      if (a.cvSize()) text += " Position size varies only " + _pct(*a.cvSize()) + " trade to trade.";
      text += " The work now is optimising edge, not fixing behaviour.";
      break;
    case ArchetypeId::fomo:
      text = "You tend to enter after the move has already happened.";
      if (a.fomoTagElig() >= 3) text += " Late-entry / FOMO tags appear on " + _pct(a.fomoTagFrac()) + " of trades.";
      // The text speaks up from 0.4, while _hasIntent asks for 0.5 before it treats the same
      // fraction as intent, so the sentence can appear without the fraction confirming anything.
      if (a.winnersWithTarget() >= 3 && a.fomoPriceFrac().value_or(0) >= 0.4)
        text += " It shows in the exits too — " + _pct(a.fomoPriceFrac().value_or(0)) +
                " of your winners reached under half their target, so there was little of the move left to take.";
      break;
    case ArchetypeId::nightHunter:
      text = "You trade when it suits you, not when the market is most active.";
      // The win rate gap is worded as a continuation of the outside-session share and makes no
      // sense without it, hence the nesting.
      if (a.outsideSessionFrac()) {
        text += " " + _pct(*a.outsideSessionFrac()) + " of trades fall outside the main sessions";
        if (a.sessionWrGap())
          text += ", where your win rate is " + roundedText(*a.sessionWrGap() * 100) + " points lower";
        text += ".";
      }
      break;
  }
  if (!score.confirmed)
    text += " The numbers lean this way, but without intent tags we treat it as a pattern to watch, not a confirmed "
            "read.";
  return trimUtf8(text);
}

// Mixes measured lines, added when their figures exist, with fixed ones that belong to the
// archetype. It is called for the primary archetype, and the order of the `add` calls is the order
// shown.
std::vector<std::string> _traits(ArchetypeId id, const Agg& a) {
  std::vector<std::string> lines;
  auto add = [&](std::string line) {
    if (!line.empty()) lines.push_back(std::move(line));
  };
  switch (id) {
    case ArchetypeId::stubborn:
      if (a.holdRatio()) add("Holds losers " + fixedText(*a.holdRatio(), 1) + "× longer than winners");
      if (a.maxLossOver3R()) add("At least one trade lost more than 3R");
      add("Stop reads as a reference, not an order");
      break;
    case ArchetypeId::coward:
      if (a.winnersWithTarget() >= 3 && a.cutWinnersFrac())
        add("Closes at ~" + _pct(*a.cutWinnersFrac()) + " of winners before target");
      add(winRateLine(a));
      add("Stops are honoured — the gap is on the profit side");
      break;
    case ArchetypeId::overconfident:
      add("Steady trading, then a streak, then a size jump");
      if (a.bigLossAfterStreak().value_or(0) > 0)
        add("Big loss after a hot streak, " + intText(*a.bigLossAfterStreak()) + "×");
      add("Discipline is fine outside the hot periods");
      break;
    case ArchetypeId::systematic:
      if (a.cvSize()) add("Very stable size (" + _pct(*a.cvSize()) + " variation)");
      add("No impulsive re-entries after losses");
      add("Realised results track the plan");
      break;
    case ArchetypeId::avenger:
    case ArchetypeId::gambler:
    case ArchetypeId::fomo:
    case ArchetypeId::nightHunter:
      add(winRateLine(a));
      if (a.cvSize()) add("Size variation " + _pct(*a.cvSize()));
      break;
  }
  return lines;
}

// An undetected trap loses its severity, so the given level has meaning only together with
// `detected`.
CognitiveTrap _trap(std::string id, std::string title, TrapSeverity severity, bool detected, std::string detail) {
  return CognitiveTrap{std::move(id), std::move(title), detected ? severity : TrapSeverity::insufficient,
                       std::move(detail), detected};
}

// Pearson correlation between each result and the one after it, positive when wins follow wins and
// losses follow losses. Signals without a net R are dropped first, so the neighbours compared may
// have had unmeasured trades between them.
std::optional<double> _lag1Corr(const std::vector<TradeSignal>& signals) {
  std::vector<double> r;
  for (const auto& s : signals)
    if (s.netR) r.push_back(*s.netR);
  // Ten values make nine pairs, the least accepted; the check also keeps `size() - 1` from
  // wrapping on an empty list.
  if (r.size() < 10) return std::nullopt;
  const size_t m = r.size() - 1;
  double mx = 0, my = 0;
  // The two series overlap but differ at the ends: `mx` leaves out the last value and `my` the
  // first. For 1, 2, 6 the means are 1.5 and 4, so one shared mean would distort the result.
  for (size_t i = 0; i < m; ++i) {
    mx += r[i];
    my += r[i + 1];
  }
  mx /= static_cast<double>(m);
  my /= static_cast<double>(m);
  double sxy = 0, sxx = 0, syy = 0;
  for (size_t i = 0; i < m; ++i) {
    const double dx = r[i] - mx, dy = r[i + 1] - my;
    sxy += dx * dy;
    sxx += dx * dx;
    syy += dy * dy;
  }
  const double denominator = std::sqrt(sxx * syy);
  // Identical results have no spread and would divide by zero; overflow or NaN is caught by the
  // same line. "No correlation known" is returned, which the recency trap reads as 0.
  if (denominator == 0 || !std::isfinite(denominator)) return std::nullopt;
  return sxy / denominator;
}

// Groups signals by the tags in the chosen emotion column and sums up each group. A signal with
// two tags belongs to both groups, so counts and net R can add up to more than the list holds. The
// groups keep pointers into `signals`, valid for this call.
std::vector<EmotionStat> _emotionPerf(const std::vector<TradeSignal>& signals, EmotionField field) {
  std::vector<std::pair<std::string, std::vector<const TradeSignal*>>> byTag;
  std::map<std::string, size_t> index;
  int total = 0;
  // Each distinct cell finds its tags' groups once; groups still open in order of first
  // appearance, since a tag first appears in the first cell that carries it.
  TextMemo<std::vector<size_t>> groupsOf;
  // Returns positions, not pointers, because opening another group may reallocate `byTag`. The map
  // receives its own copy of the tag before the original is moved into the new group.
  const auto groups = [&](const std::optional<std::string>& text) {
    std::vector<size_t> out;
    for (auto& tag : _expandTags(text)) {
      auto [it, fresh] = index.emplace(tag, byTag.size());
      if (fresh) byTag.emplace_back(std::move(tag), std::vector<const TradeSignal*>{});
      out.push_back(it->second);
    }
    return out;
  };
  for (const auto& s : signals) {
    for (size_t group : groupsOf.of(s.*field, groups)) {
      byTag[group].second.push_back(&s);
      ++total;
    }
  }
  std::vector<EmotionStat> stats;
  if (total == 0) return stats;
  for (const auto& [tag, list] : byTag) {
    EmotionStat stat;
    stat.emotion = tag;
    stat.count = static_cast<int>(list.size());
    // The base is the number of tag mentions, not of trades: tags "calm, fomo", "calm" and an
    // empty cell make three mentions, so calm has 66.7%.
    stat.share = static_cast<double>(list.size()) / total * 100;
    int wins = 0, stops = 0, withR = 0;
    double sum = 0;
    for (const TradeSignal* s : list) {
      if (s->isWin) ++wins;
      if (s->isStop) ++stops;
      if (s->netR) {
        sum += *s->netR;
        ++withR;
      }
    }
    // Trades that are neither win nor stop stay out of the rate: one win, three stops and two
    // others give 25%. Without any decided trade the rate stays absent.
    if (wins + stops > 0) stat.winPct = static_cast<double>(wins) / (wins + stops) * 100;
    if (withR > 0) {
      stat.netR = sum;
      stat.avgR = sum / withR;
    }
    stats.push_back(std::move(stat));
  }
  // Orders from the lowest net R to the highest, with groups lacking a net R last, larger ones
  // first. Net R of −4, +2 and none therefore stay in that order. _emotionInsight depends on it,
  // reading the leak from the front and the edge from the back.
  std::stable_sort(stats.begin(), stats.end(), [](const EmotionStat& a, const EmotionStat& b) {
    if (a.netR.has_value() != b.netR.has_value()) return a.netR.has_value();
    if (a.netR) return *a.netR < *b.netR;
    return a.count > b.count;
  });
  if (stats.size() > 6) stats.resize(6);
  return stats;
}

// Expects the order _emotionPerf produces. Groups need a net R and three entries, and two groups
// must qualify so that edge and leak are different emotions.
std::optional<std::string> _emotionInsight(const std::vector<EmotionStat>& stats) {
  std::vector<const EmotionStat*> kept;
  for (const auto& s : stats)
    if (s.netR && s.count >= 3) kept.push_back(&s);
  if (kept.size() < 2) return std::nullopt;
  const EmotionStat& leak = *kept.front();
  const EmotionStat& edge = *kept.back();
  // Written as a negation so that NaN is rejected along with zero and losses. Without a profitable
  // emotion there is no insight, even if a leak exists.
  if (!(*edge.netR > 0)) return std::nullopt;
  std::string text = _capFirst(edge.emotion) + " is your edge — " + intText(edge.count) + " " + edge.emotion +
                     " entries returned " + _fmtNetR(*edge.netR);
  text += edge.winPct ? " at " + roundedText(*edge.winPct) + "% win." : std::string(".");
  // If the weakest group still made money there is no leak to name, and the text ends after the
  // edge.
  if (*leak.netR < 0) {
    text += " " + _capFirst(leak.emotion) + " is the leak — " + intText(leak.count) + " cost you " +
            _fmtNetR(*leak.netR);
    text += leak.winPct ? " at " + roundedText(*leak.winPct) + "%." : std::string(".");
  }
  return text;
}

// The sign is written separately from the absolute value, so losses show a true minus sign and
// gains a plus: −2.5 becomes "−2.5R", 0 becomes "+0.0R".
std::string _fmtNetR(double x) { return (x >= 0 ? "+" : "−") + fixedText(std::abs(x), 1) + "R"; }

// Tags may be Cyrillic, so the first character can span several bytes: "эйфория" starts with a
// two-byte letter, and upper-casing one byte would break it. The minimum with the text size covers
// a sequence cut off at the end.
std::string _capFirst(const std::string& text) {
  if (text.empty()) return text;
  const size_t len = std::min(leadLength(static_cast<unsigned char>(text[0])), text.size());
  return toUpperUtf8(std::string_view(text).substr(0, len)) + text.substr(len);
}

// Absent scores are left out, not ranked as 0. Confirmation does not affect the order: a 70
// without intent stays ahead of a confirmed 50 and is merely marked unconfirmed.
std::vector<ArchetypeScore> _rank(const ArchetypeScores& scored, const Agg& agg) {
  const PsyConfidence confidence = confidenceOf(agg.n());
  std::vector<ArchetypeScore> ranked;
  for (const auto& [id, score] : scored) {
    if (!score) continue;
    const bool intent = id == ArchetypeId::systematic || id == ArchetypeId::nightHunter || _hasIntent(id, agg);
    ranked.push_back(ArchetypeScore{id, *score, *score >= 45 && intent, confidence});
  }
  // Stable: equal scores keep the scoring order.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const ArchetypeScore& a, const ArchetypeScore& b) { return a.score > b.score; });
  return ranked;
}

// Relies on the descending order from _rank. Both places need at least 25: scores of 60 and 24
// give a primary without a secondary, and a best score of 24 gives the empty result.
ArchetypeResult _assemble(const std::vector<ArchetypeScore>& ranked, const Agg& agg) {
  if (ranked.empty() || ranked.front().score < 25) return ArchetypeResult::empty();
  ArchetypeResult result;
  result.primary = ranked.front();
  if (ranked.size() >= 2 && ranked[1].score >= 25) result.secondary = ranked[1];
  if (result.secondary) {
    // Primary goes first because the pairing texts can depend on the order. A pair without an
    // entry leaves the combo fields unset.
    if (auto combo = _combo(result.primary->id, result.secondary->id)) {
      result.comboTitle = combo->first;
      result.comboBody = combo->second;
    }
  }
  result.description = _describe(*result.primary, agg);
  if (result.secondary) result.secondaryDescription = _describe(*result.secondary, agg);
  result.traits = _traits(result.primary->id, agg);
  return result;
}

}  // namespace psyche_detail

using namespace psyche_detail;

// The temporary aggregate lives until the call returns. A caller that wants traps as well can
// build one Agg and pass it to _archetypesOf and _trapsOf, which reuses its cached measures.
ArchetypeResult ArchetypeScoring::archetypes(const std::vector<TradeSignal>& signals,
                                             std::optional<double> disciplineScore,
                                             const date::time_zone* displayZone) {
  return _archetypesOf(Agg(signals, displayZone), disciplineScore);
}

std::vector<CognitiveTrap> ArchetypeScoring::traps(const std::vector<TradeSignal>& signals,
                                                   const date::time_zone* displayZone) {
  return _trapsOf(Agg(signals, displayZone));
}

namespace psyche_detail {

ArchetypeResult _archetypesOf(const Agg& agg, std::optional<double> disciplineScore) {
  // Every scorer runs before any narrative, so the aggregate's counters are filled.
  ArchetypeScores scored = {
      {ArchetypeId::avenger, _avenger(agg)},
      {ArchetypeId::coward, _coward(agg)},
      {ArchetypeId::stubborn, _stubborn(agg)},
      {ArchetypeId::gambler, _gambler(agg)},
      {ArchetypeId::overconfident, _overconfident(agg)},
      {ArchetypeId::fomo, _fomo(agg)},
      {ArchetypeId::nightHunter, _nightHunter(agg)},
  };
  double highest = 0;
  bool any = false;
  for (const auto& [id, score] : scored) {
    if (!score) continue;
    // The first present score replaces the initial 0; later ones compete with it. If none is
    // present, the systematic scorer gets 0 and sees no rival at all.
    highest = any ? std::max(highest, *score) : *score;
    any = true;
  }
  scored.emplace_back(ArchetypeId::systematic, _systematic(agg, disciplineScore, any ? highest : 0.0));
  return _assemble(_rank(scored, agg), agg);
}

// Evaluates the whole table of traps, then keeps those detected, at most three. The detail texts
// are built up front, so they must cope with data that does not meet their trap's condition.
std::vector<CognitiveTrap> _trapsOf(const Agg& a) {
  const std::vector<TradeSignal>& signals = a.signals;
  int pairs = 0, sizedUp = 0;
  for (size_t i = 1; i < signals.size(); ++i) {
    // Looks at trades placed right after at least two stops in a row whose size change is known.
    // With four of these and two sized up by more than 20%, the share is 0.5 and passes the 0.3
    // limit of the gambler's fallacy.
    if (signals[i - 1].stopStreak < 2 || !signals[i].sizeChange) continue;
    ++pairs;
    if (*signals[i].sizeChange > 0.2) ++sizedUp;
  }
  const int dir = a._dir();
  // The stand-by 0.0 would read as an extreme short lean, but the trap also asks for at least 10
  // directional trades, so it cannot fire on that.
  const double longShare = dir > 0 ? static_cast<double>(a._long()) / dir : 0.0;
  // The loss aversion test treats the average loser as a positive size: with a winner of 1R, a
  // loser of 2.6R is detected and one of 2.5R is not.
  const auto winR = a.avgWinnerR(), lossR = a.avgLoserR();

  std::vector<CognitiveTrap> all = {
      _trap("disposition", "Disposition effect", TrapSeverity::critical,
            a.holdRatio().value_or(0) > 1.5 && a.cutWinnersFrac() && a.heldBeyondStopFrac() &&
                *a.cutWinnersFrac() > 0.3,
            "You hold losers longer than winners and give profit back — the classic hold-losers, cut-winners tilt."),
      _trap("gamblersFallacy", "Gambler's fallacy", TrapSeverity::high,
            pairs >= 3 && static_cast<double>(sizedUp) / pairs > 0.3,
            "Size climbs after 2–3 losses in a row — betting the streak \"has to\" turn."),
      _trap("recency", "Recency effect", TrapSeverity::high, _lag1Corr(signals).value_or(0) > 0.4,
            "Each trade's result colours the next — the last outcome predicts your following one."),
      _trap("confirmation", "Confirmation bias", TrapSeverity::medium,
            dir >= 10 && (longShare > 0.8 || longShare < 0.2), longShortNote(a)),
      _trap("illusionControl", "Illusion of control", TrapSeverity::medium, a._meanDaily().value_or(0) > 15,
            "Trade count is high but win rate does not rise with it — more clicks, not more edge."),
      _trap("overconfidence", "Overconfidence", TrapSeverity::medium, a.bigLossAfterStreak().value_or(0) >= 2,
            "Recent win rate runs well above your baseline while discipline slips."),
      _trap("lossAversion", "Loss aversion", TrapSeverity::medium, winR && lossR && *winR > 0 && *lossR > 2.5 * *winR,
            "Average loser is more than 2.5× your average winner at a normal hit rate."),
  };
  std::vector<CognitiveTrap> detected;
  for (auto& t : all)
    if (t.detected) detected.push_back(std::move(t));
  // Sorts by the enumerators' numeric value, so their declaration order decides which traps
  // survive the cut to three. Equal severities keep the table order.
  std::stable_sort(detected.begin(), detected.end(), [](const CognitiveTrap& x, const CognitiveTrap& y) {
    return static_cast<int>(x.severity) < static_cast<int>(y.severity);
  });
  if (detected.size() > 3) detected.resize(3);
  return detected;
}

}  // namespace psyche_detail

// The two columns are grouped separately. The insight uses the emotions before entry, while the
// euphoria note uses those after exit.
EmotionalProfile ArchetypeScoring::emotional(const std::vector<TradeSignal>& signals) {
  EmotionalProfile profile;
  profile.before = _emotionPerf(signals, &TradeSignal::emotionBefore);
  profile.after = _emotionPerf(signals, &TradeSignal::emotionAfter);
  double euphoria = 0;
  for (const auto& s : profile.after) {
    // Searches inside the tag, so longer forms such as "эйфория" match the Cyrillic stem. The
    // first match in the sorted list supplies the share, and later ones are not added to it.
    if (s.emotion.find("euphoria") != std::string::npos || s.emotion.find("эйфор") != std::string::npos) {
      euphoria = s.share;
      break;
    }
  }
  if (euphoria >= 20)
    profile.euphoriaNote = "Euphoria shows on " + roundedText(euphoria) +
                           "% of exits — that is the state to watch on the very next entry.";
  profile.insight = _emotionInsight(profile.before);
  return profile;
}

// Judges the streak from the last signal alone, so the list must be in chronological order. Five
// wins are tested before three because a run of five satisfies both.
ConfidenceCycle ArchetypeScoring::cycle(const std::vector<TradeSignal>& signals) {
  if (signals.empty()) return ConfidenceCycle{ConfidenceCyclePhase::unknown, ""};
  const TradeSignal& last = signals.back();
  if (last.winStreak >= 5)
    return {ConfidenceCyclePhase::overheated,
            "You are " + intText(last.winStreak) +
                " wins into a run — historically the highest-risk zone for oversizing. Hold size flat here."};
  if (last.winStreak >= 3)
    return {ConfidenceCyclePhase::streakWarm,
            "You are " + intText(last.winStreak) +
                " wins into a run. The next 1–2 entries are where size tends to creep — keep it flat."};
  // One or two wins, or a single loss, count as no streak; two losses in a row are the first to
  // reach the recovering phase.
  if (last.stopStreak < 2)
    return {ConfidenceCyclePhase::steady, "No streak in play right now — a neutral spot to trade your plan."};
  return {ConfidenceCyclePhase::recovering,
          "You are " + intText(last.stopStreak) +
              " losses deep. Step size stays normal — recover by process, not by pressing."};
}

}  // namespace vp
