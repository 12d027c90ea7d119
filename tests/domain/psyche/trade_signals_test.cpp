/*
 * Checks how buildSignals turns closed trades, together with the extra cells kept by trade id,
 * into one signal per trade in order of exit. Some fields come from the trade alone, such as risk
 * and holding time. Others depend on the signals before it, such as streaks, size change and
 * re-entry, so those tests build lists whose exit order is certain. Most tables list input beside
 * expected output and use a fresh input for each row. A value that is absent, not finite or out of
 * range is expected to come out as missing and not as zero.
 */
#include "domain/psyche/trade_signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "domain/statistics/statistics_engine.h"
#include "psyche_test_support.h"

namespace vp {
namespace {

using namespace psyche_test;
using psyche_detail::_marketConditionIsExternal;
using psyche_detail::_priceRatios;

TEST(TradeSignals, OrderDropsTradesWithoutExitAndMatchesTheStatisticsOrder) {
  // The input is in exactly the reverse of the expected order c, a, b, so leaving the list
  // unsorted fails.
  std::vector<TradeStats> trades = {closed("b", 0, 30, "take"), closed("a", 0, 30, "stop"),
                                    closed("c", 0, 10, "take")};
  TradeStats open = closed("open", 0, 0, "take");
  // closed() sets an exit in every case, so it has to be removed to get an open trade.
  open.exitTime.reset();
  trades.push_back(open);
  const auto signals = buildSignals(inputOf(trades));
  const auto reference = StatisticsEngine::chronological(trades);
  ASSERT_EQ(signals.size(), 3u);
  ASSERT_EQ(reference.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(signals[i].tradeId, reference[i].tradeId) << i;
  EXPECT_EQ(signals[0].tradeId, "c");
  EXPECT_EQ(signals[1].tradeId, "a");  // tie on exit broken by id
  // An input that was given no trade list and one with an empty list both yield no signals.
  EXPECT_TRUE(buildSignals(PsycheInput{}).empty());
  EXPECT_TRUE(buildSignals(inputOf({})).empty());
}

TEST(TradeSignals, StreaksResetOnBreakEvenAndCarryPreviousResult) {
  // All nine trades get a net R of 1, the stops included, so wins and stops must be told apart by
  // the result text, whatever its case.
  const char* results[] = {"take", "Manual_TP", "trailed", "be", "stop", "manual_sl", "STOP", "take", "unknown"};
  // A streak includes the trade itself: the first take is 1 and the third win 3. The "be" at index
  // 3 ends the wins without starting stops, the take at index 7 ends three stops and starts again
  // at 1, and "unknown" ends that.
  const int wins[] = {1, 2, 3, 0, 0, 0, 0, 1, 0};
  const int stops[] = {0, 0, 0, 0, 1, 2, 3, 0, 0};
  std::vector<TradeStats> trades;
  for (int i = 0; i < 9; ++i) trades.push_back(closed("t" + std::to_string(i), i * 10, i * 10 + 5, results[i], 1));
  const auto s = buildSignals(inputOf(trades));
  ASSERT_EQ(s.size(), 9u);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(s[i].winStreak, wins[i]) << results[i];
    EXPECT_EQ(s[i].stopStreak, stops[i]) << results[i];
    // The flags look one trade back, not at the trade itself: index 7 is a take but follows a
    // stop, so prevWasStop holds there. The check on i comes first to keep the index from reaching
    // -1.
    EXPECT_EQ(s[i].prevWasStop, i > 0 && stops[i - 1] > 0) << i;
    EXPECT_EQ(s[i].prevWasWin, i > 0 && wins[i - 1] > 0) << i;
  }
  EXPECT_FALSE(s[0].prevWasStop);
  EXPECT_TRUE(s[6].isStop);
  EXPECT_FALSE(s[3].isWin);
  EXPECT_FALSE(s[3].isStop);
}

TEST(TradeSignals, RiskOversizeAndSizeChange) {
  struct Case {
    std::optional<double> planned, actual;
    bool oversized, comparable;
    std::optional<double> riskUsed;
  };
  // Risk is oversized above 1.15 times the plan, and the limit itself still passes: 1150 against
  // 1000 is fine, 1150.01 is not. The two figures are comparable when both are present, finite and
  // above zero. riskUsed takes the plan first, then the actual risk, so a plan of 0 falls back to
  // 800, and two unusable figures leave it missing.
  const Case cases[] = {
      {1000, 1150, false, true, 1000},
      {1000, 1150.01, true, true, 1000},
      {std::nullopt, 800, false, false, 800},
      {0, 800, false, false, 800},
      {-5, -3, false, false, std::nullopt},
      {1000, std::nullopt, false, false, 1000},
      {std::nullopt, std::nullopt, false, false, std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), false, false, std::nullopt},
  };
  for (const auto& c : cases) {
    TradeStats t = closed("x", 0, 5, "stop", -1);
    t.plannedRiskDollars = c.planned;
    t.riskDollars = c.actual;
    const auto s = buildSignals(inputOf({t}));
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].oversized, c.oversized) << c.planned.value_or(-1) << " " << c.actual.value_or(-1);
    EXPECT_EQ(s[0].riskComparable, c.comparable) << c.planned.value_or(-1);
    EXPECT_EQ(s[0].riskUsed, c.riskUsed) << c.planned.value_or(-1);
  }
  // 1150 over a planned 1000 is oversized in the flag that feeds psychFlag as well.
  TradeStats t = closed("y", 0, 5, "take", 1);
  t.plannedRiskDollars = 1000;
  t.riskDollars = 1150;
  EXPECT_FALSE(buildSignals(inputOf({t}))[0].psychFlag);
  // One more cent is the sole change between the two calls, so it must be what raises psychFlag.
  t.riskDollars = 1150.01;
  EXPECT_TRUE(buildSignals(inputOf({t}))[0].psychFlag);

  // sizeChange skips trades without a risk figure.
  std::vector<TradeStats> trades;
  // The second trade has no risk and so no change, but the 100 before it is remembered: the third
  // gives (150 - 100) / 100 = 0.5, and the fourth 0.
  const std::optional<double> risks[] = {100, std::nullopt, 150, 150};
  for (int i = 0; i < 4; ++i) {
    auto tr = closed("s" + std::to_string(i), i * 10, i * 10 + 5, "take", 1);
    tr.riskDollars = risks[i];
    trades.push_back(tr);
  }
  const auto s = buildSignals(inputOf(trades));
  EXPECT_FALSE(s[0].sizeChange);
  EXPECT_FALSE(s[1].sizeChange);
  EXPECT_DOUBLE_EQ(s[2].sizeChange.value_or(-9), 0.5);
  EXPECT_DOUBLE_EQ(s[3].sizeChange.value_or(-9), 0.0);
  // These trades have an actual risk but no plan, so growth from 100 to 150 is a size change and
  // never an oversized trade.
  for (const auto& sig : s) {
    EXPECT_FALSE(sig.riskComparable);
    EXPECT_FALSE(sig.oversized);
  }
}

TEST(TradeSignals, ReentryAndHoldMinutes) {
  struct Case {
    const char* name;
    std::optional<std::string> ticker2;
    int64_t entryMs;  // of the second trade, from the first exit
    std::optional<double> minutes;
  };
  const int64_t firstExit = kBase + 60 * kMinute;
  // A re-entry needs the same known ticker and a gap from 0 to 720 minutes, both ends included.
  // Gaps are cut to whole seconds first: 90,999 ms becomes 90 s, or 1.5 minutes, while half a
  // minute past 720 is too late.
  const Case cases[] = {
      {"same ticker 12 min", "ES", 12 * kMinute, 12.0},
      {"other ticker", "NQ", 12 * kMinute, std::nullopt},
      {"no ticker", std::nullopt, 12 * kMinute, std::nullopt},
      {"exactly 0", "ES", 0, 0.0},
      {"720.0", "ES", 720 * kMinute, 720.0},
      {"720.5", "ES", 720 * kMinute + 30'000, std::nullopt},
      {"before the exit", "ES", -kMinute, std::nullopt},
      {"partial seconds truncate", "ES", 90'999, 1.5},
  };
  for (const auto& c : cases) {
    TradeStats a = closed("a", 0, 60, "stop", -1);
    a.ticker = "ES";
    // Built by hand because closed() takes whole minutes, and some gaps here are finer than that.
    TradeStats b;
    b.tradeId = "b";
    b.ticker = c.ticker2;
    b.entryTime = firstExit + c.entryMs;
    // The exit lies a day after the later of the first exit and this entry. That keeps b second in
    // the sorted signals even when it was entered before a closed, so s[1] is b in every row.
    b.exitTime = firstExit + std::max<int64_t>(c.entryMs, 0) + 24 * 60 * kMinute;
    const auto s = buildSignals(inputOf({a, b}));
    ASSERT_EQ(s.size(), 2u) << c.name;
    EXPECT_FALSE(s[0].reentryMinutes) << c.name;
    EXPECT_EQ(s[1].reentryMinutes, c.minutes) << c.name;
  }
  struct Hold {
    int64_t durationMs;
    std::optional<double> minutes;
  };
  // A holding time must be above 0 and below 86,400 minutes, which is 60 days: 86,399 is kept,
  // while 0, a negative time and the full 60 days are missing.
  const Hold holds[] = {{30 * kMinute, 30.0}, {0, std::nullopt}, {-kMinute, std::nullopt},
                        {86'399 * kMinute, 86'399.0}, {86'400 * kMinute, std::nullopt}};
  for (const auto& h : holds) {
    TradeStats t;
    t.tradeId = "h";
    t.entryTime = kBase;
    t.exitTime = kBase + h.durationMs;
    EXPECT_EQ(buildSignals(inputOf({t}))[0].holdMinutes, h.minutes) << h.durationMs;
  }
}

TEST(TradeSignals, ExitReasonTable) {
  struct Case {
    std::optional<std::string> text;
    ExitReasonClass cls;
  };
  // Several texts fit more than one class, so the order of the checks matters. "Stopped at target"
  // is a take profit despite its "stop", "Manual stop" is a manual loss, and "Session close time"
  // is time based. Short codes must match as a whole, so "SL" is a stop loss but "slt" is not.
  // Blank text is unknown; text that fits nothing is other.
  const Case cases[] = {
      {std::nullopt, ExitReasonClass::unknown},
      {"   ", ExitReasonClass::unknown},
      {"Take Profit", ExitReasonClass::takeProfit},
      {" TP ", ExitReasonClass::takeProfit},
      {"Stopped at target", ExitReasonClass::takeProfit},
      {"manual profit", ExitReasonClass::manualProfit},
      {"Manual win", ExitReasonClass::manualProfit},
      {"Manual stop", ExitReasonClass::manualLoss},
      {"Discretionary", ExitReasonClass::manualLoss},
      {"Stop Loss", ExitReasonClass::stopLoss},
      {"SL", ExitReasonClass::stopLoss},
      {"stop-out", ExitReasonClass::stopLoss},
      {"Trailing", ExitReasonClass::trailed},
      {"BE", ExitReasonClass::breakeven},
      {"Break even", ExitReasonClass::breakeven},
      {"Session close time", ExitReasonClass::timeBased},
      {"Session close", ExitReasonClass::closeSession},
      {"EOD", ExitReasonClass::closeSession},
      {"News", ExitReasonClass::news},
      {"gap", ExitReasonClass::other},
      {"slt", ExitReasonClass::other},
  };
  for (const auto& c : cases)
    EXPECT_EQ(exitReasonClassText(classifyExitReason(c.text)), exitReasonClassText(c.cls)) << c.text.value_or("<null>");
  EXPECT_EQ(exitReasonClassText(ExitReasonClass::news), "ExitReasonClass.news");
  // The two lists together hold each class used in the table above. A new class belongs in one of
  // them. Note that a take profit does not count as mechanical.
  const ExitReasonClass mechanical[] = {ExitReasonClass::stopLoss,     ExitReasonClass::trailed,
                                        ExitReasonClass::timeBased,    ExitReasonClass::closeSession,
                                        ExitReasonClass::breakeven,    ExitReasonClass::news};
  const ExitReasonClass manual[] = {ExitReasonClass::takeProfit, ExitReasonClass::manualProfit,
                                    ExitReasonClass::manualLoss, ExitReasonClass::other, ExitReasonClass::unknown};
  for (auto c : mechanical) EXPECT_TRUE(isMechanical(c)) << exitReasonClassText(c);
  for (auto c : manual) EXPECT_FALSE(isMechanical(c)) << exitReasonClassText(c);
}

TEST(TradeSignals, DirectionAndPriceRatios) {
  struct Case {
    std::optional<std::string> direction;
    std::optional<bool> isLong;
    double exit;  // entry 100, target 110 (long) / 90 (short), stop 95 / 105
    std::optional<double> capture, stopUse;
  };
  // Both ratios are distances from the entry in percent. A long closed at 105 has made 5 of the 10
  // points to its target, so 50, and has moved 5 points away from a stop 5 points off, so -100. A
  // short closed at 95 gives the same figures. Without a direction the ratios still work, since
  // the prices show which side the target is on.
  const Case cases[] = {
      {"Long", true, 105, 50, -100},    {"Buy", true, 110, 100, -200},  {"L", true, 95, -50, 100},
      {"Short", false, 95, 50, -100},   {" s", false, 105, -50, 100},   {"Sell", false, 90, 100, -200},
      {"", std::nullopt, 105, 50, -100}, {std::nullopt, std::nullopt, 105, 50, -100},
  };
  for (const auto& c : cases) {
    TradeStats t = closed("p", 0, 5, "take", 1);
    t.direction = c.direction;
    PsycheInput in = inputOf({t});
    // An empty optional is not equal to false, so a trade without a direction gets the long
    // prices. Writing !c.isLong would give it the short ones.
    const bool isShort = c.isLong == false;
    in.entryPriceById["p"] = 100;
    in.exitPriceById["p"] = c.exit;
    in.targetPriceById["p"] = isShort ? 90 : 110;
    in.stopPriceById["p"] = isShort ? 105 : 95;
    const auto s = buildSignals(in);
    const std::string name = c.direction.value_or("<null>");
    EXPECT_EQ(s[0].isLong, c.isLong) << name;
    // Both values must be present before they are dereferenced below.
    ASSERT_TRUE(s[0].targetCapturePct && s[0].stopUsePct) << name;
    EXPECT_NEAR(*s[0].targetCapturePct, *c.capture, 1e-9) << name;
    EXPECT_NEAR(*s[0].stopUsePct, *c.stopUse, 1e-9) << name;
  }
  // Missing or broken prices give no ratio; a target or stop at the entry gives none for it.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Broken {
    std::optional<double> entry, exit, target, stop;
    bool capture, stopUse;
  };
  // A bad entry or exit removes both ratios, as each needs them. A bad target or stop removes just
  // its own: with a NaN target the stop ratio remains. A target and stop equal to the entry leave
  // a distance of zero to divide by.
  const Broken broken[] = {
      {std::nullopt, 105, 110, 95, false, false}, {100, std::nullopt, 110, 95, false, false},
      {nan, 105, 110, 95, false, false},          {100, inf, 110, 95, false, false},
      {100, 105, 100, 100, false, false},         {100, 105, nan, 95, false, true},
      {100, 105, 110, std::nullopt, true, false},
  };
  for (const auto& b : broken) {
    TradeStats t = closed("p", 0, 5, "take", 1);
    PsycheInput in = inputOf({t});
    // The key is stored even when the price is empty, so these rows cover a present cell without a
    // value as well as broken numbers.
    in.entryPriceById["p"] = b.entry;
    in.exitPriceById["p"] = b.exit;
    in.targetPriceById["p"] = b.target;
    in.stopPriceById["p"] = b.stop;
    const auto [capture, stopUse] = _priceRatios(in, t);
    EXPECT_EQ(capture.has_value(), b.capture);
    EXPECT_EQ(stopUse.has_value(), b.stopUse);
  }
}

TEST(TradeSignals, WithoutTheExtraColumnsEverythingOptionalIsMissing) {
  TradeStats t = closed("bare", 0, 5, "stop", -1);
  const auto s = buildSignals(inputOf({t}))[0];
  EXPECT_EQ(s.exitClass, ExitReasonClass::unknown);
  EXPECT_FALSE(s.targetCapturePct);
  EXPECT_FALSE(s.stopUsePct);
  EXPECT_FALSE(s.stopAtr);
  EXPECT_FALSE(s.emotionAfter);
  EXPECT_TRUE(s.contextTags.empty());
  EXPECT_FALSE(s.externalFlag);
  EXPECT_FALSE(s.hasPsychTag);
  EXPECT_FALSE(s.hasSystemTag);
  EXPECT_FALSE(s.psychFlag);
  EXPECT_FALSE(s.isLong);
  // A trade with nothing but an id and an exit still yields a signal.
  TradeStats empty;
  // With no entry time there is neither an hour nor a holding time, yet the exit alone is enough
  // to keep the trade.
  empty.tradeId = "e";
  empty.exitTime = kBase;
  const auto e = buildSignals(inputOf({empty}))[0];
  EXPECT_FALSE(e.netR);
  EXPECT_FALSE(e.entryHour);
  EXPECT_FALSE(e.holdMinutes);
  EXPECT_FALSE(e.reentryMinutes);
}

TEST(TradeSignals, ContextTagsMarketConditionAndPsychMarks) {
  struct Case {
    const char* name;
    std::optional<std::string> context, market, mistakes, emotionBefore, emotionAfter, exitReason;
    bool external, system, psychTag, psychFlag;
  };
  const auto none = std::nullopt;
  // psychFlag needs one mark out of several: a psychological tag, a mistake, an emotion before or
  // after, or a manual exit. An emotion counts by being filled in, so "calm" raises it too. An
  // empty list "[]" is no mistake, but as an emotion it is plain text and does count. Technical
  // tags split in two: "Slippage" is external, while "scaled IN" is a system tag and not external.
  const Case cases[] = {
      {"slippage and a user psych option", R"(["Slippage","Tilted"])", none, none, none, none, none, true, false, true,
       true},
      {"user technical option", "My setup rule", none, none, none, none, none, true, false, false, false},
      {"stored category compared as is", "Capital", none, none, none, none, none, false, false, false, false},
      {"system option", " scaled IN ", none, none, none, none, none, false, true, false, false},
      {"unknown user tag", "whatever", none, none, none, none, none, false, false, false, false},
      {"news market", none, "High NEWS day", none, none, none, none, true, false, false, false},
      {"low-volume market", none, " low-volume ", none, none, none, none, true, false, false, false},
      {"blank market", none, "   ", none, none, none, none, false, false, false, false},
      {"mistakes", none, none, "Revenge", none, none, none, false, false, false, true},
      {"empty mistake list", none, none, "[]", none, none, none, false, false, false, false},
      {"quoted empty mistakes", none, none, "\"\"", none, none, none, false, false, false, false},
      {"emotion [] counts", none, none, none, "[]", none, none, false, false, false, true},
      {"emotion after", none, none, none, none, "calm", none, false, false, false, true},
      {"blank emotions", none, none, "  ", " ", "\t", none, false, false, false, false},
      {"manual exit", none, none, none, none, none, "Manual stop", false, false, false, true},
  };
  for (const auto& c : cases) {
    TradeStats t = closed("c", 0, 5, "stop", -1);
    t.mistakeTags = c.mistakes;
    t.emotionBefore = c.emotionBefore;
    PsycheInput in = inputOf({t});
    in.tradeContextById["c"] = c.context;
    in.marketConditionById["c"] = c.market;
    in.emotionAfterById["c"] = c.emotionAfter;
    in.exitReasonById["c"] = c.exitReason;
    // The option names are in lower case and are found for tags written as "Tilted" or "My setup
    // rule". The category is compared exactly, so "Psychological" with a capital does not make
    // "Capital" a psychological tag.
    in.contextCategories = {{"tilted", "psychological"}, {"my setup rule", "technical"}, {"capital", "Psychological"}};
    const auto s = buildSignals(in)[0];
    EXPECT_EQ(s.externalFlag, c.external) << c.name;
    EXPECT_EQ(s.hasSystemTag, c.system) << c.name;
    EXPECT_EQ(s.hasPsychTag, c.psychTag) << c.name;
    EXPECT_EQ(s.psychFlag, c.psychFlag) << c.name;
    EXPECT_EQ(s.mistakeTags, c.mistakes) << c.name;  // stored as written
  }
  EXPECT_FALSE(_marketConditionIsExternal(std::nullopt));
  EXPECT_TRUE(_marketConditionIsExternal("Volatile open"));
  EXPECT_TRUE(_marketConditionIsExternal("low volume"));
  EXPECT_FALSE(_marketConditionIsExternal("trending"));
}

// Hours and days follow the display zone, not the machine's.
TEST(TradeSignals, EntryHourAndDayKeyFollowTheDisplayZone) {
  // 2024-03-07 23:30 UTC is 2024-03-08 08:30 in Tokyo.
  const int64_t at = kBase + (23 * 60 + 30) * kMinute;
  const auto tokyo = findZone("Asia/Tokyo");
  ASSERT_TRUE(tokyo);
  EXPECT_EQ(psycheLocalTime(at, tokyo.zone).hour, 8);
  // Month and day carry no leading zeros, so keys can be compared for equality but do not sort by
  // date as text.
  EXPECT_EQ(psycheDayKey(at, tokyo.zone), "2024-3-8");
  EXPECT_EQ(psycheDayKey(at, utcZone()), "2024-3-7");
  // A null zone means the machine's own. The expected fields are read from that zone at run time,
  // so the test holds wherever it runs.
  const auto machine = fieldsAt(at, localZone());
  EXPECT_EQ(psycheLocalTime(at, nullptr).hour, machine.hour);
  EXPECT_EQ(psycheDayKey(at, nullptr), std::to_string(machine.year) + "-" + std::to_string(machine.month) + "-" +
                                           std::to_string(machine.day));

  TradeStats t;
  t.tradeId = "z";
  t.entryTime = at;
  t.exitTime = at + 5 * kMinute;
  PsycheInput in = inputOf({t});
  // inputOf leaves the zone null, so it has to be set for the hour to be predictable. Below, the
  // same trade goes from hour 8 to 23 by changing nothing but the zone.
  in.displayZone = tokyo.zone;
  EXPECT_EQ(buildSignals(in)[0].entryHour, 8);
  in.displayZone = utcZone();
  EXPECT_EQ(buildSignals(in)[0].entryHour, 23);
}

TEST(TradeSignals, NonFiniteValuesAreMissing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Three of the values sit in the trade and the stop distance comes from the cells by id, so both
  // routes are covered. A single NaN let through would spread into every sum and average it
  // enters.
  TradeStats t = closed("n", 0, 5, "stop", nan);
  t.maxR = std::numeric_limits<double>::infinity();
  t.plannedRr = nan;
  PsycheInput in = inputOf({t});
  in.stopAtrById["n"] = nan;
  const auto s = buildSignals(in)[0];
  EXPECT_FALSE(s.netR);
  EXPECT_FALSE(s.maxR);
  EXPECT_FALSE(s.plannedRr);
  EXPECT_FALSE(s.stopAtr);
}

}  // namespace
}  // namespace vp
