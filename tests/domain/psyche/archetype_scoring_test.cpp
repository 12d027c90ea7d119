/*
 * Turns lists of trade signals into archetype verdicts, cognitive traps, an emotional profile and
 * a confidence-cycle phase, and checks the results against fixed expectations. Small factories
 * build the signals; for archetypes these are wrapped in an `Agg`, scored, then passed through
 * `_rank` and `_assemble`. The trap, emotion and cycle tests mostly enter through
 * `ArchetypeScoring`, and call internal helpers directly where a limit, a sort order or a rounding
 * needs isolating. Many cases sit on both sides of a limit, so a moved threshold or changed
 * wording fails by name.
 */
#include "domain/psyche/archetype_scoring.h"

#include <gtest/gtest.h>

#include "domain/psyche/archetype_scoring_internal.h"
#include "psyche_test_support.h"

namespace vp {
namespace {

using namespace psyche_detail;
using A = ArchetypeId;

// The leading space lets the caveat be appended straight after a sentence; a check that looks for
// it on its own has to drop that character.
const std::string kCaveat =
    " The numbers lean this way, but without intent tags we treat it as a pattern to watch, not a confirmed read.";

// Neither a win nor a stop and without a net R, so it adds to the sample size without deciding
// anything.
TradeSignal plain() { return TradeSignal{}; }

TradeSignal win(double r) {
  TradeSignal s;
  s.isWin = true;
  s.netR = r;
  return s;
}

TradeSignal stop(double r) {
  TradeSignal s;
  s.isStop = true;
  s.netR = r;
  return s;
}

std::vector<TradeSignal> plains(int n) { return std::vector<TradeSignal>(static_cast<size_t>(n), plain()); }

// ---- ranking and assembly -------------------------------------------------------------

TEST(ArchetypeRanking, PrimarySecondaryAndCombinations) {
  const auto signals = plains(30);
  const Agg agg(signals);
  struct Case {
    const char* name;
    ArchetypeScores scores;
    std::optional<A> primary, secondary;
    std::optional<std::string> comboTitle;
  };
  // A top score of 24.9 yields an empty result, while a runner-up at 24 is dropped without
  // touching the primary. Order matters for coward and systematic, which have a title each way
  // round; gambler before avenger finds its title through the reversed pair. Equal scores keep the
  // order in which they were passed in.
  const Case cases[] = {
      {"nothing scored", {{A::avenger, std::nullopt}}, std::nullopt, std::nullopt, std::nullopt},
      {"top below 25", {{A::coward, 24.9}, {A::systematic, 10.0}}, std::nullopt, std::nullopt, std::nullopt},
      {"coward then systematic", {{A::coward, 60.0}, {A::systematic, 40.0}}, A::coward, A::systematic,
       "Untapped potential"},
      {"systematic then coward", {{A::coward, 40.0}, {A::systematic, 60.0}}, A::systematic, A::coward,
       "Disciplined under-performer"},
      {"reversed look-up", {{A::avenger, 40.0}, {A::gambler, 60.0}}, A::gambler, A::avenger, "Chaos squared"},
      {"runner-up at 24", {{A::avenger, 60.0}, {A::stubborn, 24.0}}, A::avenger, std::nullopt, std::nullopt},
      {"tie keeps scoring order", {{A::avenger, 60.0}, {A::stubborn, 60.0}}, A::avenger, A::stubborn, "Time bomb"},
      {"pair not in the table", {{A::gambler, 60.0}, {A::nightHunter, 50.0}}, A::gambler, A::nightHunter,
       std::nullopt},
  };
  for (const auto& c : cases) {
    const ArchetypeResult r = _assemble(_rank(c.scores, agg), agg);
    EXPECT_EQ(r.primary ? std::optional<A>(r.primary->id) : std::nullopt, c.primary) << c.name;
    EXPECT_EQ(r.secondary ? std::optional<A>(r.secondary->id) : std::nullopt, c.secondary) << c.name;
    EXPECT_EQ(r.comboTitle, c.comboTitle) << c.name;
    EXPECT_EQ(r.comboBody.has_value(), c.comboTitle.has_value()) << c.name;
    EXPECT_EQ(r.secondaryDescription.has_value(), c.secondary.has_value()) << c.name;
    // Without a primary the whole result must equal the empty one, so a score that was too low may
    // leave nothing behind in another field.
    if (!c.primary) { EXPECT_EQ(r, ArchetypeResult::empty()) << c.name; }
  }
}

TEST(ArchetypeRanking, ConfirmationNeedsIntentExceptForSystematicAndNightHunter) {
  auto signals = plains(30);
  {
    const Agg agg(signals);
    const auto ranked = _rank({{A::overconfident, 70.0}, {A::nightHunter, 50.0}, {A::systematic, 44.9}}, agg);
    // This has to abort on failure, because the lines below index the vector.
    ASSERT_EQ(ranked.size(), 3u);
    EXPECT_FALSE(ranked[0].confirmed);  // no "oversize" tag, no euphoria after exits
    EXPECT_TRUE(ranked[1].confirmed);
    EXPECT_FALSE(ranked[2].confirmed);  // below 45
    const auto result = _assemble(ranked, agg);
    const std::string tail = kCaveat.substr(1);
    // With a shorter description the unsigned subtraction below would wrap and `substr` would
    // throw, hence the fatal check first.
    ASSERT_GE(result.description.size(), tail.size());
    EXPECT_EQ(result.description.substr(result.description.size() - tail.size()), tail);
  }
  // One tag among thirty signals is enough to confirm, and it is recognised despite the capital
  // letter and the hyphen. The aggregate is built anew after the edit.
  signals[3].mistakeTags = R"(["Over-size"])";
  const Agg tagged(signals);
  EXPECT_TRUE(_rank({{A::overconfident, 70.0}}, tagged)[0].confirmed);
  EXPECT_EQ(_assemble(_rank({{A::overconfident, 70.0}}, tagged), tagged).description.find("without intent"),
            std::string::npos);
}

TEST(ArchetypeRanking, ConfidenceFollowsTheNumberOfSignals) {
  // Medium starts at exactly 30 signals and high at exactly 100. The score stays at 50 throughout,
  // so only the count can move the result.
  for (const auto& [n, expected] : {std::pair{29, PsyConfidence::insufficient}, std::pair{30, PsyConfidence::medium},
                                    std::pair{99, PsyConfidence::medium}, std::pair{100, PsyConfidence::high}}) {
    const auto signals = plains(n);
    const Agg agg(signals);
    EXPECT_EQ(_rank({{A::gambler, 50.0}}, agg)[0].confidence, expected) << n;
  }
}

TEST(ArchetypeScorers, OnlyTheAlwaysPresentComponentsStillScoreStubbornAndSystematic) {
  auto signals = plains(30);
  {
    const Agg agg(signals);
    // Absent is not the same as zero: these two have too little to go on and return nothing,
    // whereas a scorer with usable data and no sign of the pattern returns 0.0.
    EXPECT_EQ(_avenger(agg), std::nullopt);
    EXPECT_EQ(_coward(agg), std::nullopt);
    EXPECT_EQ(_fomo(agg), 0.0);  // the tag part has all 30 signals to go on
    EXPECT_EQ(_stubborn(agg), 0.0);
    // With the second argument absent, the last one alone takes the score from 100 at 0.0 down to
    // 0 at 30.0.
    EXPECT_EQ(_systematic(agg, std::nullopt, 0.0), 100.0);
    EXPECT_EQ(_systematic(agg, std::nullopt, 30.0), 0.0);
    const auto result = ArchetypeScoring::archetypes(signals, std::nullopt);
    ASSERT_TRUE(result.primary);
    EXPECT_EQ(result.primary->id, A::systematic);
    EXPECT_FALSE(result.secondary);  // stubborn at 0
  }
  // A single stop-out of -4R among thirty signals is enough to lift this score from 0 to 100.
  signals[5] = stop(-4);
  const Agg withBigLoss(signals);
  EXPECT_EQ(_stubborn(withBigLoss), 100.0);
}

// The arguments are a value, the number of trades behind it and the value that earns the full
// ratio. So 0.1 against 0.2 gives 0.5, 0.5 against 0.25 would be 2 and is clamped to 1, and two
// trades give nothing whatever the value.
TEST(ArchetypeScorers, RatiosNeedThreeEligibleAndClampToOne) {
  EXPECT_EQ(_ratio(0.5, 2, 0.25), std::nullopt);
  EXPECT_EQ(_ratio(std::nullopt, 10, 0.25), std::nullopt);
  EXPECT_EQ(_ratio(0.1, 3, 0.2), 0.5);
  EXPECT_EQ(_ratio(0.5, 3, 0.25), 1.0);
  EXPECT_EQ(_c(std::nullopt, 0.3).value, std::nullopt);
  EXPECT_EQ(_c(0.5, 0.3).value, 50.0);
}

// ---- narratives and traits ------------------------------------------------------------

TEST(ArchetypeNarratives, SentencesFollowTheirConditions) {
  // Holder: losers held 2.46x as long, two comparable trades (no risk sentence).
  std::vector<TradeSignal> holder;
  // Each pass adds a winner held 100 minutes and a loser held 246; the ratio of 2.46 is printed
  // rounded, as 2.5×.
  for (int i = 0; i < 4; ++i) {
    auto w = win(1);
    w.holdMinutes = 100;
    holder.push_back(w);
    auto l = stop(-1);
    l.holdMinutes = 246;
    holder.push_back(l);
  }
  holder[0].riskComparable = holder[1].riskComparable = true;
  // Off-hours: 21 of 50 outside the main sessions, nothing decided (no gap).
  std::vector<TradeSignal> offHours = plains(50);
  for (int i = 0; i < 50; ++i) offHours[i].session = i < 21 ? "Asia" : "London";

  struct Case {
    const char* name;
    // Only a pointer is stored, so the vectors must be declared before the table and outlive it.
    const std::vector<TradeSignal>* signals;
    // The confirmed flag is set by hand instead of by `_rank`, which tests the wording apart from
    // the scoring. Only the unconfirmed holder expects the caveat at its end.
    ArchetypeScore score;
    std::string text;
  };
  const auto none = plains(30);
  const Case cases[] = {
      {"holder", &holder, {A::stubborn, 50, false},
       "A losing trade isn't a loss to you until it's closed. You hold losers 2.5× longer than winners." + kCaveat},
      {"gambler without setups", &none, {A::gambler, 50, true},
       "Trading reads more like action than a repeatable edge."},
      {"off-hours without a gap", &offHours, {A::nightHunter, 50, true},
       "You trade when it suits you, not when the market is most active. 42% of trades fall outside the main "
       "sessions."},
      {"overheater without a big loss", &none, {A::overconfident, 50, true},
       "Your system works — until a win streak loosens it."},
      {"operator", &none, {A::systematic, 50, true},
       "You trade the plan and control the risk — the hard part is already done. The work now is optimising edge, "
       "not fixing behaviour."},
  };
  for (const auto& c : cases) {
    const Agg agg(*c.signals);
    EXPECT_EQ(_describe(c.score, agg), c.text) << c.name;
  }
}

TEST(ArchetypeNarratives, TraitLines) {
  const auto none = plains(30);
  const Agg bare(none);
  EXPECT_TRUE(_traits(A::avenger, bare).empty());  // neither a win rate nor a size variation
  EXPECT_EQ(_traits(A::overconfident, bare),
            (std::vector<std::string>{"Steady trading, then a streak, then a size jump",
                                      "Discipline is fine outside the hot periods"}));
  std::vector<TradeSignal> mixed = {win(1), win(2), stop(-4), win(1)};
  // Sizes alternate between 100 and 150: the mean is 125 and the population standard deviation 25,
  // hence 20%. A sample deviation of about 28.9 would print 23%. Three wins against one stop give
  // the 75%.
  for (size_t i = 0; i < mixed.size(); ++i) mixed[i].riskUsed = 100.0 + 50.0 * static_cast<double>(i % 2);
  const Agg agg(mixed);
  EXPECT_EQ(_traits(A::gambler, agg), (std::vector<std::string>{"Win rate 75%", "Size variation 20%"}));
  EXPECT_EQ(_traits(A::stubborn, agg), (std::vector<std::string>{"At least one trade lost more than 3R",
                                                                 "Stop reads as a reference, not an order"}));
}

TEST(ArchetypeNarratives, Percentages) {
  // 12.5 becomes 13 and -12.5 becomes -13, so halves round away from zero. 0.125 is exact in
  // binary, so the case really lands on a half.
  EXPECT_EQ(_pct(0.125), "13%");
  EXPECT_EQ(_pct(0.42), "42%");
  EXPECT_EQ(_pct(0), "0%");
  EXPECT_EQ(_pct(-0.125), "-13%");
}

// ---- traps ----------------------------------------------------------------------------

std::vector<std::string> trapIds(const std::vector<CognitiveTrap>& traps) {
  std::vector<std::string> ids;
  for (const auto& t : traps) ids.push_back(t.id);
  return ids;
}

TEST(CognitiveTraps, RankingAndCut) {
  // All on one day, all long, three small wins then a big stop-out, repeated.
  std::vector<TradeSignal> streaky;
  for (int i = 0; i < 40; ++i) {
    TradeSignal s = i % 4 == 3 ? stop(-3) : win(0.5);
    // The streak fields are filled by hand, running 1, 2, 3 over the wins and then resetting at
    // the stop, because these signals do not come from a builder that would derive them.
    s.winStreak = i % 4 == 3 ? 0 : i % 4 + 1;
    s.stopStreak = i % 4 == 3 ? 1 : 0;
    s.exitAt = psyche_test::kBase + i * psyche_test::kMinute;
    s.isLong = true;
    streaky.push_back(s);
  }
  const auto four = ArchetypeScoring::traps(streaky);
  EXPECT_EQ(trapIds(four), (std::vector<std::string>{"confirmation", "illusionControl", "overconfidence"}));
  EXPECT_EQ(four[0].detail, "You are 100% long — a strong directional lean regardless of setup.");
  EXPECT_EQ(four[0].severity, TrapSeverity::medium);

  // Ten cut winners then ten held losers, each on its own day.
  std::vector<TradeSignal> blocks;
  for (int i = 0; i < 20; ++i) {
    TradeSignal s = i < 10 ? win(0.5) : stop(-2);
    if (i < 10) s.targetCapturePct = 40;
    if (i >= 10) s.stopUsePct = 100;
    // Losers are held three times as long as winners, 30 minutes against 10, which makes
    // disposition critical.
    s.holdMinutes = i < 10 ? 10 : 30;
    s.exitAt = psyche_test::kBase + i * 86'400'000LL;
    blocks.push_back(s);
  }
  const auto ordered = ArchetypeScoring::traps(blocks);
  EXPECT_EQ(trapIds(ordered), (std::vector<std::string>{"disposition", "recency", "lossAversion"}));
  EXPECT_EQ(ordered[0].severity, TrapSeverity::critical);
  EXPECT_TRUE(ordered[0].detected);

  // Held losers exactly 1.5x as long: no disposition effect.
  for (int i = 10; i < 20; ++i) blocks[i].holdMinutes = 15;
  // 15 over 10 is exactly 1.5, so that limit is exclusive. The two remaining traps keep their
  // order.
  EXPECT_EQ(trapIds(ArchetypeScoring::traps(blocks)), (std::vector<std::string>{"recency", "lossAversion"}));
}

TEST(CognitiveTraps, QuietCases) {
  EXPECT_TRUE(ArchetypeScoring::traps(plains(60)).empty());
  auto nineLong = plains(9);
  for (auto& s : nineLong) s.isLong = true;
  EXPECT_TRUE(ArchetypeScoring::traps(nineLong).empty());
  // Twelve equal results have zero variance and no defined correlation; the helper must return
  // nothing instead of a NaN.
  std::vector<TradeSignal> equal(12, win(1));
  EXPECT_EQ(_lag1Corr(equal), std::nullopt);
  EXPECT_EQ(_lag1Corr(std::vector<TradeSignal>(9, win(1))), std::nullopt);
}

TEST(CognitiveTraps, LagOneCorrelationAgreesWithAnOutsideComputation) {
  const double rs[] = {0.5, -1.0, 2.0, 1.5, -0.5, -1.0, 3.0, 0.25, -2.0, 1.0, 0.75, -0.25};
  std::vector<TradeSignal> signals;
  for (double r : rs) {
    signals.push_back(win(r));
    signals.push_back(plain());  // no net R: skipped
  }
  // Python's statistics.correlation(r[:-1], r[1:]).
  ASSERT_TRUE(_lag1Corr(signals));
  // Pairs are formed after the gaps are removed, so the twelve values give eleven pairs, as in the
  // outside computation.
  EXPECT_NEAR(*_lag1Corr(signals), -0.2519058014543506, 1e-12);
}

// ---- emotions -------------------------------------------------------------------------

TradeSignal felt(std::optional<std::string> before, std::optional<std::string> after, std::optional<double> r,
                 bool isWin = false, bool isStop = false) {
  TradeSignal s;
  s.emotionBefore = std::move(before);
  s.emotionAfter = std::move(after);
  s.netR = r;
  s.isWin = isWin;
  s.isStop = isStop;
  return s;
}

TEST(EmotionalProfileTest, NoCellsAbstains) {
  const auto p = ArchetypeScoring::emotional(plains(30));
  EXPECT_TRUE(p.abstained());
  EXPECT_FALSE(p.euphoriaNote);
  EXPECT_FALSE(p.insight);
}

TEST(EmotionalProfileTest, StatsSortAndCut) {
  std::vector<TradeSignal> signals;
  // Eight tags, netR -8 .. -1 for tags t1..t8, plus an untagged R.
  for (int t = 1; t <= 8; ++t) signals.push_back(felt("t" + std::to_string(t), std::nullopt, -9.0 + t));
  // The comma-separated words count as two occurrences, which together with the eight single tags
  // makes the ten behind the 10% share.
  signals.push_back(felt("Calm, calm", std::nullopt, std::nullopt));
  const auto stats = _emotionPerf(signals, &TradeSignal::emotionBefore);
  // The lowest net R comes first and the list stops at six, so t7 and t8 are cut although they
  // have a result too.
  ASSERT_EQ(stats.size(), 6u);
  EXPECT_EQ(stats[0].emotion, "t1");
  EXPECT_EQ(stats[5].emotion, "t6");
  EXPECT_DOUBLE_EQ(stats[0].share, 10.0);  // one of ten occurrences
  // No signal here is a win or a stop, so the win rate has nothing to divide by and stays absent
  // instead of reading 0.
  EXPECT_FALSE(stats[0].winPct);

  // Without a net R a tag sorts after every tag with one, larger counts first.
  const auto few = _emotionPerf({felt("a", {}, {}), felt("b", {}, {}), felt("b", {}, {}), felt("c", {}, -1.0)},
                                &TradeSignal::emotionBefore);
  ASSERT_EQ(few.size(), 3u);
  EXPECT_EQ(few[0].emotion, "c");
  EXPECT_EQ(few[1].emotion, "b");
  EXPECT_EQ(few[1].count, 2);
}

TEST(EmotionalProfileTest, EuphoriaNoteFromTwentyPercent) {
  auto exits = [](int euphoric, int calm) {
    std::vector<TradeSignal> s;
    for (int i = 0; i < euphoric; ++i) s.push_back(felt({}, "Euphoria", 1.0));
    for (int i = 0; i < calm; ++i) s.push_back(felt({}, "calm", 1.0));
    return ArchetypeScoring::emotional(s);
  };
  // 10 of 51 is 19.6% and 1 of 5 is exactly 20%, so the limit is inclusive and five exits are
  // enough for the note.
  EXPECT_FALSE(exits(10, 41).euphoriaNote);  // 19.6 %
  EXPECT_EQ(exits(1, 4).euphoriaNote,
            "Euphoria shows on 20% of exits — that is the state to watch on the very next entry.");
}

TEST(EmotionalProfileTest, Insight) {
  auto tagged = [](const std::string& tag, int count, double r, bool isWin, bool isStop) {
    std::vector<TradeSignal> s;
    for (int i = 0; i < count; ++i) s.push_back(felt(tag, {}, r, isWin, isStop));
    return s;
  };
  auto join = [](std::vector<TradeSignal> a, const std::vector<TradeSignal>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  auto insightOf = [](const std::vector<TradeSignal>& s) {
    return _emotionInsight(_emotionPerf(s, &TradeSignal::emotionBefore));
  };
  EXPECT_EQ(insightOf(join(tagged("calm", 3, 1, true, false), tagged("злость", 3, -0.7, false, true))),
            "Calm is your edge — 3 calm entries returned +3.0R at 100% win. Злость is the leak — 3 cost you "
            "−2.1R at 0%.");
  // Bored has enough entries but a total of 0R, which is no leak, so only the first sentence
  // remains.
  EXPECT_EQ(insightOf(join(tagged("calm", 3, 1, true, false), tagged("bored", 4, 0, false, false))),
            "Calm is your edge — 3 calm entries returned +3.0R at 100% win.");
  // With neither wins nor stops the win rate is unknown, and its phrase drops out of both
  // sentences.
  EXPECT_EQ(insightOf(join(tagged("calm", 3, 1, false, false), tagged("bored", 4, -1, false, false))),
            "Calm is your edge — 3 calm entries returned +3.0R. Bored is the leak — 4 cost you −4.0R.");
  EXPECT_EQ(insightOf(tagged("calm", 3, 1, true, false)), std::nullopt);  // one qualifying tag
  // Calm sums to 0R, so there is no edge to name, and a leak alone produces no insight.
  EXPECT_EQ(insightOf(join(tagged("calm", 3, 0, true, false), tagged("angry", 3, -1, false, true))), std::nullopt);
  // Two calm entries miss the minimum of three, which leaves a single qualifying tag again.
  EXPECT_EQ(insightOf(join(tagged("calm", 2, 1, true, false), tagged("angry", 3, -1, false, true))), std::nullopt);
}

TEST(EmotionalProfileTest, NumberAndCaseHelpers) {
  // The expected minus is the typographic character, not the ASCII hyphen, and zero carries a plus
  // sign.
  EXPECT_EQ(_fmtNetR(-3.24), "−3.2R");
  EXPECT_EQ(_fmtNetR(0), "+0.0R");
  EXPECT_EQ(_fmtNetR(2.46), "+2.5R");
  EXPECT_EQ(_capFirst(""), "");
  // A Cyrillic letter takes two bytes in UTF-8, so changing the case of the first byte alone would
  // not work.
  EXPECT_EQ(_capFirst("злость"), "Злость");
  EXPECT_EQ(_capFirst("fomo"), "Fomo");
}

// ---- confidence cycle -----------------------------------------------------------------

TEST(ConfidenceCycleTest, LastTradeDecides) {
  // The plain signal in front shows that the phase is read from the last element, not the first.
  auto last = [](int winStreak, int stopStreak) {
    TradeSignal s;
    s.winStreak = winStreak;
    s.stopStreak = stopStreak;
    return ArchetypeScoring::cycle({plain(), s});
  };
  EXPECT_EQ(ArchetypeScoring::cycle({}), (ConfidenceCycle{ConfidenceCyclePhase::unknown, ""}));
  EXPECT_EQ(last(5, 0).phase, ConfidenceCyclePhase::overheated);
  // `rfind` with position 0 is a prefix test, so the rest of the sentence is left open.
  EXPECT_EQ(last(5, 0).text.rfind("You are 5 wins into a run — historically", 0), 0u);
  EXPECT_EQ(last(4, 0).phase, ConfidenceCyclePhase::streakWarm);
  EXPECT_EQ(last(3, 0).text,
            "You are 3 wins into a run. The next 1–2 entries are where size tends to creep — keep it flat.");
  EXPECT_EQ(last(0, 0), (ConfidenceCycle{ConfidenceCyclePhase::steady,
                                         "No streak in play right now — a neutral spot to trade your plan."}));
  EXPECT_EQ(last(0, 1).phase, ConfidenceCyclePhase::steady);
  EXPECT_EQ(last(0, 2), (ConfidenceCycle{ConfidenceCyclePhase::recovering,
                                         "You are 2 losses deep. Step size stays normal — recover by process, not "
                                         "by pressing."}));
}

}  // namespace
}  // namespace vp
