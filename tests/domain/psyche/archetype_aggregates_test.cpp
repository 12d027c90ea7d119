/*
 * Checks the figures that Agg derives from a list of trade signals, using small hand-made lists
 * whose results can be worked out on paper. The helpers win, stop and other make a signal of each
 * outcome, and lambdas inside the tests set the extra fields that one figure needs. The order of a
 * list matters where a figure compares a signal with the ones before it, and exit times matter
 * where signals are grouped by day. Many figures are optional and must stay empty, not zero, when
 * there is too little to measure, so the tests check both the value and the guard around it.
 */
#include "domain/psyche/archetype_aggregates.h"

#include <gtest/gtest.h>

#include "domain/utils/time_utils.h"
#include "psyche_test_support.h"

namespace vp {
namespace {

using psyche_detail::Agg;
using psyche_test::kBase;
using psyche_test::kMinute;

// Passing std::nullopt gives a win whose R is unknown. It still counts as a winner but adds
// nothing to a mean of R.
TradeSignal win(std::optional<double> r = 1) {
  TradeSignal s;
  s.isWin = true;
  s.netR = r;
  return s;
}

// A losing signal; the loss is given as a negative R.
TradeSignal stop(std::optional<double> r = -1) {
  TradeSignal s;
  s.isStop = true;
  s.netR = r;
  return s;
}

// Neither a win nor a stop. It counts towards the number of signals but not towards the decided
// ones, whatever its R.
TradeSignal other(std::optional<double> r = 0) {
  TradeSignal s;
  s.netR = r;
  return s;
}

TEST(PsycheExpandTags, JsonListsSeparatorsAndNormalisation) {
  using Tags = std::vector<std::string>;
  struct Case {
    std::optional<std::string> text;
    Tags tags;
  };
  // A valid JSON list gives one tag per item, with numbers and null as text. Other text is split
  // at commas, semicolons and bars after stray brackets and quotes are gone; an object is not a
  // list, so {"a": 1} ends as the single tag {a:1}. Tags are lowercased, Cyrillic included, and
  // lose spaces, no-break spaces, hyphens and underscores. Repeats are kept. Bracketed text that
  // is not JSON stays one tag, comma included.
  const Case cases[] = {
      {std::nullopt, {}},
      {"   ", {}},
      {R"(["FOMO", "Late entry"])", {"fomo", "lateentry"}},
      {"Revenge; FOMO | late-entry", {"revenge", "fomo", "lateentry"}},
      {"[broken", {"broken"}},
      {"[]", {}},
      {"\"\"", {}},
      {R"({"a": 1})", {"{a:1}"}},
      {R"([" Over_sized ", "", 3, null])", {"oversized", "3", "null"}},
      {R"(["a,b"])", {"a,b"}},  // a JSON item is not split again
      {"Revenge, Revenge", {"revenge", "revenge"}},
      {"ОБЛЕГЧЕНИЕ", {"облегчение"}},
      {"Злость\u00a0сильная", {"злостьсильная"}},
      {"[not json, but listed]", {"notjson,butlisted"}},
  };
  for (const auto& c : cases) EXPECT_EQ(_expandTags(c.text), c.tags) << c.text.value_or("<null>");
}

// With no signals the counts are zero and the optional figures are empty. fomoTagFrac is the
// exception among the fractions: it gives a plain 0.0.
TEST(PsycheAgg, EmptyList) {
  const std::vector<TradeSignal> none;
  const Agg a(none);
  EXPECT_EQ(a.n(), 0);
  EXPECT_EQ(a.fomoTagFrac(), 0.0);
  EXPECT_EQ(a.fomoTagElig(), 0);
  EXPECT_FALSE(a.wr());
  EXPECT_FALSE(a.avgWinnerR());
  EXPECT_FALSE(a.avgLoserR());
  EXPECT_FALSE(a.cvSize());
  EXPECT_FALSE(a.cvTimeBetween());
  EXPECT_FALSE(a.maxLossOver3R());
  EXPECT_EQ(a.distinctSetups(), 0);
  EXPECT_EQ(a.decided(), 0);
  // Gathered in one array so that a loop can check them; the index printed on failure tells which
  // one had a value.
  const std::optional<double> guarded[] = {
      a.fastReentryAfterLossFrac(), a.sizeUpAfterLossFrac(), a.revengeTagFrac(),     a.pnlDegradesAfterLoss(),
      a.cutWinnersFrac(),           a.fomoPriceFrac(),       a.highWrLowRr(),        a.avgWinnerLtLoser(),
      a.reliefTagFrac(),            a.heldBeyondStopFrac(),  a.stopMovedFrac(),      a.holdRatio(),
      a.holdLosersLongerMet(),      a.highDailyCountMet(),   a.manySetupsMet(),      a.noEdgePerSetup(),
      a.sizeUpAfterWinStreakFrac(), a.disciplineDropInStreak(), a.outsideSessionFrac(), a.sessionWrGap(),
      a.intradayDecayMet(),
  };
  for (size_t i = 0; i < std::size(guarded); ++i) EXPECT_FALSE(guarded[i]) << i;
  EXPECT_FALSE(a.bigLossAfterStreak());
  EXPECT_FALSE(a.tagAny({"fomo"}));
}

TEST(PsycheAgg, BasicSetsAndMeans) {
  auto w = win(2);
  w.riskUsed = 100;
  auto w0 = win(std::nullopt);
  w0.riskUsed = 300;
  // The winners have R 2, none and -0.5, so their mean is 1.5 / 2 = 0.75. The stops have -1, 0, -4
  // and none; the sizes 1 and 4 average 2.5. The last signal, at 5 R, is in neither group, which
  // leaves 7 decided of 8.
  const std::vector<TradeSignal> signals = {w, w0, win(-0.5), stop(-1), stop(0), stop(-4), stop(std::nullopt), other(5)};
  const Agg a(signals);
  EXPECT_EQ(a.n(), 8);
  EXPECT_EQ(a.winners(), 3);
  EXPECT_EQ(a.losers(), 4);
  EXPECT_EQ(a.decided(), 7);
  // value_or(-1) turns a missing figure into a failed comparison instead of a read of an empty
  // optional. The tests below use it the same way.
  EXPECT_NEAR(a.wr().value_or(-1), 3.0 / 7, 1e-12);
  EXPECT_NEAR(a.avgWinnerR().value_or(-1), 0.75, 1e-12);  // a negative win stays
  EXPECT_NEAR(a.avgLoserR().value_or(-1), 2.5, 1e-12);    // zero and missing drop out
  EXPECT_TRUE(a.maxLossOver3R());
  // Risks of 100 and 300 have mean 200 and deviation 100. This is the population deviation;
  // dividing by n - 1 would give about 0.71.
  EXPECT_NEAR(a.cvSize().value_or(-1), 0.5, 1e-12);
  // The shortfall of the average winner as a share of the average loser: 1.75 / 2.5 = 0.7.
  EXPECT_NEAR(a.avgWinnerLtLoser().value_or(-1), (2.5 - 0.75) / 2.5, 1e-12);
}

TEST(PsycheAgg, PairScansFillTheirCountersAtConstruction) {
  auto reenter = [](std::optional<double> minutes, std::optional<double> size) {
    auto s = win();
    s.reentryMinutes = minutes;
    s.sizeChange = size;
    return s;
  };
  auto streak = [](int n) {
    auto s = win();
    s.winStreak = n;
    return s;
  };
  // Neighbouring signals are compared. After a stop, the re-entries at 4.9 and 5.0 minutes are
  // eligible and only 4.9 is fast; the size changes 0.3 and 0.25 are eligible and only 0.3 counts
  // as sizing up. The re-entry without values is in neither count. After a streak of 3 there is
  // one known size change, 0.31, which counts.
  const std::vector<TradeSignal> signals = {
      stop(), reenter(4.9, 0.3), stop(), reenter(5.0, 0.25), stop(), reenter(std::nullopt, std::nullopt),
      streak(3), reenter(1, 0.31), streak(3), stop(-1.2), streak(4), stop(std::nullopt),
  };
  const Agg a(signals);
  EXPECT_EQ(a.fastReentryElig, 2);
  EXPECT_EQ(a.sizeUpAfterLossElig, 2);
  EXPECT_EQ(a.sizeUpAfterWinStreakElig, 1);
  EXPECT_EQ(a.fastReentryAfterLossFrac(), 0.5);
  EXPECT_EQ(a.sizeUpAfterLossFrac(), 0.5);
  EXPECT_EQ(a.sizeUpAfterWinStreakFrac(), 1.0);
  EXPECT_EQ(a.bigLossAfterStreak(), 0);  // -1.2 R is no big loss; a stop without R is not counted

  // A stop of -1.5 R right after the streak is big enough to count, where -1.2 above was not.
  const std::vector<TradeSignal> big = {streak(3), stop(-1.5)};
  EXPECT_EQ(Agg(big).bigLossAfterStreak(), 1);
  const std::vector<TradeSignal> noPair = {streak(3), win()};
  // Without a stop after the streak the result is empty, whereas the first list had one with a
  // known R and gave 0.
  EXPECT_FALSE(Agg(noPair).bigLossAfterStreak());
}

TEST(PsycheAgg, AfterALoss) {
  auto tagged = [](TradeSignal s, const char* tags) {
    s.mistakeTags = tags;
    return s;
  };
  // The signal after two stops in a row is taken twice; a last stop adds nothing.
  const std::vector<TradeSignal> signals = {tagged(stop(-1), "RevengeEntry"), stop(-1), win(0.5),
                                            tagged(stop(-1), R"(["too emotional"])"), stop(-2)};
  const Agg a(signals);
  EXPECT_NEAR(a.revengeTagFrac().value_or(-1), 0.5, 1e-12);
  // Values: -1, 0.5 (after #0), 0.5 (after #1), -2 (after #3): mean below 0.
  EXPECT_EQ(a.pnlDegradesAfterLoss(), 1.0);
  const std::vector<TradeSignal> recover = {stop(-1), win(2), win(1)};
  EXPECT_EQ(Agg(recover).pnlDegradesAfterLoss(), std::nullopt);  // 2 values only
  const std::vector<TradeSignal> recover3 = {stop(-1), win(2), stop(-1), win(1)};
  // There are enough values now and their mean is above 0, so the answer is 0.0, not an empty
  // value.
  EXPECT_EQ(Agg(recover3).pnlDegradesAfterLoss(), 0.0);
}

TEST(PsycheAgg, TargetsStopsAndHolding) {
  auto withTarget = [](std::optional<double> pct) {
    auto s = win();
    s.targetCapturePct = pct;
    return s;
  };
  auto withStopUse = [](std::optional<double> pct) {
    auto s = stop();
    s.stopUsePct = pct;
    return s;
  };
  // A signal without its percentage leaves the denominator. The winner fractions are therefore out
  // of three and the stop fraction out of two.
  const std::vector<TradeSignal> signals = {withTarget(40), withTarget(55), withTarget(60), withTarget(std::nullopt),
                                            withStopUse(150), withStopUse(150.01), withStopUse(std::nullopt)};
  const Agg a(signals);
  EXPECT_EQ(a.winnersWithTarget(), 3);
  EXPECT_NEAR(a.cutWinnersFrac().value_or(-1), 2.0 / 3, 1e-12);
  EXPECT_NEAR(a.fomoPriceFrac().value_or(-1), 1.0 / 3, 1e-12);
  EXPECT_EQ(a.losersWithStop(), 2);
  // Exactly 150 does not count as held beyond the stop, 150.01 does: one of two.
  EXPECT_EQ(a.heldBeyondStopFrac(), 0.5);

  auto held = [](TradeSignal s, double minutes) {
    s.holdMinutes = minutes;
    return s;
  };
  auto comparable = [](bool oversized) {
    auto s = other();
    s.riskComparable = true;
    s.oversized = oversized;
    return s;
  };
  auto over = other();
  over.oversized = true;  // not comparable: ignored
  // The winners were held 15 minutes on average and the one stop with a time 60, a ratio of 4. The
  // stop without a time is left out instead of counting as 0. One of the four comparable signals
  // is oversized, which gives 0.25.
  const std::vector<TradeSignal> holding = {held(win(), 10), held(win(), 20), held(stop(), 60), stop(),
                                            comparable(true), comparable(false), comparable(false), comparable(false),
                                            over};
  const Agg h(holding);
  EXPECT_EQ(h.holdRatio(), 4.0);
  EXPECT_EQ(h.holdLosersLongerMet(), 1.0);
  EXPECT_EQ(h.stopComparable(), 4);
  EXPECT_EQ(h.stopMovedFrac(), 0.25);
  // The winners' mean hold is the divisor, so a mean of 0 must give no ratio.
  const std::vector<TradeSignal> zeroHold = {held(win(), 0), held(stop(), 5)};
  EXPECT_FALSE(Agg(zeroHold).holdRatio());
}

TEST(PsycheAgg, RewardAgainstPlanAndRelief) {
  auto planned = [](TradeSignal s, std::optional<double> rr) {
    s.plannedRr = rr;
    return s;
  };
  auto after = [](TradeSignal s, const char* emotion) {
    s.emotionAfter = emotion;
    return s;
  };
  // wr 0.8, mean planned RR 2 (0 and missing skipped), average winner 0.5 R.
  const std::vector<TradeSignal> signals = {planned(win(0.5), 2),         planned(win(0.5), 0),
                                            after(win(0.5), "ОБЛЕГЧЕНИЕ"), after(win(0.5), "calm"),
                                            planned(stop(-1), std::nullopt)};
  const Agg a(signals);
  EXPECT_EQ(a._plannedRrMean(), 2.0);
  EXPECT_EQ(a.highWrLowRr(), 1.0);
  // wr 0.6 and winners at 0.6 of the planned reward: half of each.
  const std::vector<TradeSignal> partial = {planned(win(1.2), 2), win(1.2), win(1.2), stop(), stop()};
  // A win rate of 0.6 and winners at 1.2 of 2 planned are each worth 0.5, and the two parts are
  // multiplied: 0.25.
  EXPECT_NEAR(Agg(partial).highWrLowRr().value_or(-1), 0.25, 1e-12);
  const std::vector<TradeSignal> noPlan = {win(1.2), stop()};
  // Without a planned reward there is nothing to compare the winners with.
  EXPECT_FALSE(Agg(noPlan).highWrLowRr());
  // One of the four winners matches. The search word is the beginning of a lowercase word, so the
  // capitals in the signal are folded first. The emotion before the trade is a separate field and
  // stays without a match.
  EXPECT_EQ(a.reliefTagFrac(), 0.25);
  EXPECT_TRUE(a.emotionAfterAny({"облегч"}));
  EXPECT_FALSE(a.emotionBeforeAny({"облегч"}));
}

TEST(PsycheAgg, DaysSetupsAndIntradayDecay) {
  // Places a signal a number of minutes after kBase; 1440 minutes lead to the next day. Without a
  // setup argument the field is left unset.
  auto at = [](TradeSignal s, int64_t minute, const char* setup = nullptr) {
    s.exitAt = kBase + minute * kMinute;
    if (setup) s.setup = setup;
    return s;
  };
  // Day one: five trades (three early, two late); day two: four trades.
  const std::vector<TradeSignal> signals = {
      at(win(2), 600, "Breakout"),  at(win(1), 610, " breakout "), at(stop(-1), 620, "Breakout"),
      at(stop(-1), 630, "Fade"),    at(stop(-1), 640, "Fade"),     at(win(1), 1440 + 600, "Fade"),
      at(win(1), 1440 + 610, ""),   at(win(1), 1440 + 620),        at(stop(-1), 1440 + 630, "Range"),
  };
  const Agg a(signals, utcZone());
  ASSERT_EQ(a._perDay().size(), 2u);
  // Day keys are written without leading zeros, so they are fit for grouping but not for sorting
  // as text.
  EXPECT_EQ(a._perDay()[0], (std::pair<std::string, int>{"2024-3-7", 5}));
  EXPECT_EQ(a._perDay()[1], (std::pair<std::string, int>{"2024-3-8", 4}));
  EXPECT_EQ(a._meanDaily(), 4.5);
  EXPECT_NEAR(a.highDailyCountMet().value_or(-1), 1.5 / 7, 1e-12);
  // "Breakout" and " breakout " are one setup after trimming and lowercasing. The empty and the
  // missing setup are not counted, which leaves breakout, fade and range.
  EXPECT_EQ(a.distinctSetups(), 3);
  EXPECT_EQ(a._bySetup()[0].first, "breakout");
  EXPECT_NEAR(a.manySetupsMet().value_or(-1), 1.0 / 3, 1e-12);
  // Breakout 2/3 and Fade 1/3 are eligible; Range has one decided signal.
  EXPECT_EQ(a.noEdgePerSetup(), 0.5);
  // Early: 2, 1, -1, 1, 1, 1 (mean 5/6); late: -1, -1, -1.
  const double early = 5.0 / 6, late = -1;
  // The first three trades of each day are early and the rest late. The drop from 5/6 to -1 is 2.2
  // times the early mean; divided by 0.3 that is about 7.3, so the upper bound of 1 is what comes
  // out.
  EXPECT_NEAR(a.intradayDecayMet().value_or(-1), std::clamp((early - late) / early / 0.3, 0.0, 1.0), 1e-12);

  // The same instants read in Tokyo (UTC+9) fall on the next days; grouping follows.
  const auto tokyo = findZone("Asia/Tokyo");
  // The zone is used on the next line, so a failed lookup has to end the test here.
  ASSERT_TRUE(tokyo);
  const Agg t(signals, tokyo.zone);
  EXPECT_EQ(t._perDay()[0].first, "2024-3-7");  // 10:00 UTC is 19:00 in Tokyo
  EXPECT_EQ(t._perDay()[0].second, 5);

  // A setup with two wins and nothing else is not eligible.
  const std::vector<TradeSignal> two = {at(win(), 1, "A"), at(win(), 2, "A"), at(stop(), 3, "B"), at(stop(), 4, "B"),
                                        at(stop(), 5, "B")};
  // With A left out at most B remains, and a single setup is not enough for a result.
  EXPECT_FALSE(Agg(two).noEdgePerSetup());
}

TEST(PsycheAgg, IntradayDecayGuards) {
  auto at = [](TradeSignal s, int64_t minute) {
    s.exitAt = kBase + minute * kMinute;
    return s;
  };
  // Early mean not above 0.
  const std::vector<TradeSignal> flat = {at(win(0), 1), at(win(0), 2), at(win(0), 3),
                                         at(win(1), 4), at(win(1), 5), at(win(1), 6)};
  EXPECT_FALSE(Agg(flat, utcZone()).intradayDecayMet());
  // Late list too short.
  const std::vector<TradeSignal> short_ = {at(win(1), 1), at(win(1), 2), at(win(1), 3), at(win(1), 4), at(win(1), 5)};
  EXPECT_FALSE(Agg(short_, utcZone()).intradayDecayMet());
  // Late no worse than early: 0.
  const std::vector<TradeSignal> steady = {at(win(1), 1), at(win(1), 2), at(win(1), 3),
                                           at(win(2), 4), at(win(2), 5), at(win(2), 6)};
  EXPECT_EQ(Agg(steady, utcZone()).intradayDecayMet(), 0.0);
}

TEST(PsycheAgg, WinStreakDiscipline) {
  auto plan = [](TradeSignal s, int streak, std::optional<bool> followed) {
    s.winStreak = streak;
    s.followedPlan = followed;
    return s;
  };
  // The last signal does not say whether the plan was followed and is left out of both rates. A
  // streak of 3 or more counts as in streak. The rates are 5/7 and 1/3, and that drop of about
  // 0.38 already gives the full 1.0.
  const std::vector<TradeSignal> signals = {plan(win(), 1, true),  plan(win(), 2, true), plan(win(), 3, false),
                                            plan(win(), 4, true),  plan(win(), 5, false), plan(stop(), 0, true),
                                            plan(stop(), 0, true), plan(win(), 3, std::nullopt)};
  // All: 5 of 7 followed; in streak: 1 of 3.
  EXPECT_NEAR(Agg(signals).disciplineDropInStreak().value_or(-1), 1.0, 1e-12);
  const std::vector<TradeSignal> few = {plan(win(), 3, false), plan(win(), 4, true), plan(stop(), 0, true)};
  // Two known signals in a streak are too few for a rate.
  EXPECT_FALSE(Agg(few).disciplineDropInStreak());
}

TEST(PsycheAgg, SessionsAndDirection) {
  auto in = [](TradeSignal s, std::optional<std::string> session) {
    s.session = std::move(session);
    return s;
  };
  struct Case {
    std::optional<std::string> session;
    bool outside;
  };
  // Known session names are looked for inside the text without regard to case, so "London open"
  // and " NewYork " are in session. A blank or missing session is not outside, because nothing is
  // known about it.
  const Case cases[] = {{"Asia", true},        {"Sydney", true},     {"London open", false}, {"NY AM", false},
                        {"US main", false},    {" NewYork ", false}, {"   ", false},        {std::nullopt, false},
                        {"Frankfurt", true},   {"Australia", false}};  // "australia" holds "us"
  for (const auto& c : cases) EXPECT_EQ(Agg::_isOutside(in(other(), c.session)), c.outside) << c.session.value_or("<null>");

  const std::vector<TradeSignal> signals = {
      in(win(), "London"),  in(win(), "London"), in(win(), "NY AM"), in(stop(), "US"),  // in session: 3 / 4
      in(win(), "Asia"),    in(stop(), "Asia"),  in(stop(), "Sydney"),                  // outside: 1 / 3
      in(win(), " "),       in(win(), std::nullopt),
  };
  // The blank and the missing session are not among the seven with a session, so three outside
  // signals give 3/7 and not 3/9.
  const Agg a(signals);
  EXPECT_EQ(a._sessioned(), 7);
  EXPECT_NEAR(a.outsideSessionFrac().value_or(-1), 3.0 / 7, 1e-12);
  EXPECT_NEAR(a.sessionWrGap().value_or(-1), 0.75 - 1.0 / 3, 1e-12);
  const std::vector<TradeSignal> better = {in(stop(), "London"), in(stop(), "London"), in(stop(), "London"),
                                           in(win(), "Asia"),    in(win(), "Asia"),    in(win(), "Asia")};
  // The trades outside do better here, and the negative gap is held at 0.
  EXPECT_EQ(Agg(better).sessionWrGap(), 0.0);
  const std::vector<TradeSignal> two = {in(win(), "Asia"), in(win(), "London")};
  // Two signals with a session are too few, although one of them is outside.
  EXPECT_FALSE(Agg(two).outsideSessionFrac());

  auto dir = [](std::optional<bool> isLong) {
    auto s = other();
    s.isLong = isLong;
    return s;
  };
  // A signal without a direction is left out of the total as well, so the counts are 2 long of 3.
  const std::vector<TradeSignal> dirs = {dir(true), dir(true), dir(false), dir(std::nullopt)};
  EXPECT_EQ(Agg(dirs)._long(), 2);
  EXPECT_EQ(Agg(dirs)._dir(), 3);
}

TEST(PsycheAgg, FomoTagsAndGaps) {
  auto tagged = [](const char* tags) {
    auto s = other();
    s.mistakeTags = tags;
    return s;
  };
  auto gap = [](double minutes) {
    auto s = other();
    s.reentryMinutes = minutes;
    return s;
  };
  // "fomo" and "lateentry" count as such tags, the bare "late" does not. The denominator is the
  // whole list, untagged signals included: 2 of 6.
  const std::vector<TradeSignal> signals = {tagged("FOMO"), tagged(R"(["Late entry"])"), tagged("[]"), tagged("late"),
                                            gap(10), gap(30)};
  const Agg a(signals);
  EXPECT_EQ(a.fomoTagElig(), 6);
  EXPECT_NEAR(a.fomoTagFrac(), 2.0 / 6, 1e-12);
  // tagAny looks for a given fragment in the tags, so "late" is found here although it did not
  // count above.
  EXPECT_TRUE(a.tagAny({"late"}));
  EXPECT_FALSE(a.tagAny({"revenge"}));
  // Gaps of 10 and 30 minutes have mean 20 and deviation 10.
  EXPECT_NEAR(a.cvTimeBetween().value_or(-1), 0.5, 1e-12);
  // A missing value is skipped, not read as 0: (2 + 4) / 2 = 3, where counting it would give 2.
  EXPECT_EQ(Agg::_meanOrNull(std::vector<std::optional<double>>{std::nullopt, 2.0, 4.0}), 3.0);
  EXPECT_FALSE(Agg::_meanOrNull(std::vector<std::optional<double>>{std::nullopt}));
}

}  // namespace
}  // namespace vp
