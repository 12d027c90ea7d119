// The detailed breakdown made in parts: each part alone gives its own fields as the whole
// make does and leaves the others empty, and the parts taken together are the whole
// breakdown to the last bit, across key lists, repeated and unique texts, blanks and flags.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "domain/statistics/breakdown_parts.h"
#include "domain/statistics/metric_definitions.h"
#include "domain/statistics/statistics_engine.h"
#include "stats_test_support.h"

namespace vp::test {
namespace {

using SE = StatisticsEngine;

struct Sheet {
  std::vector<TradeStats> trades;
  BoolByTradeId level, bias, setup;
};

// Texts repeated, in key lists, blank, and unique to a trade (a note per trade).
Sheet mixedSheet(int n) {
  const std::vector<std::optional<std::string>> texts = {
      std::nullopt, "", "A", "b", R"(["A","b"])", R"(["A","A"])", " [\"c\"]", "[broken", "[]", R"([1,true,null,"A"])",
      "A "};
  const std::vector<std::optional<std::string>> codes = {std::nullopt, "take", "STOP", "breakeven", "manual_sl", "odd"};
  const std::vector<std::optional<std::string>> dirs = {std::nullopt, "Long", "short", "SHORT", "sideways"};
  uint64_t seed = 11;
  auto next = [&seed](uint64_t k) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return (seed >> 33) % k;
  };
  auto text = [&](int i) -> std::optional<std::string> {
    if (next(3) == 0) return "note " + std::to_string(i);
    return texts[next(texts.size())];
  };
  Sheet s;
  for (int i = 0; i < n; ++i) {
    auto t = trade("t" + std::to_string(i));
    if (next(6) != 0) t.rValueNet = (static_cast<double>(next(1000)) - 450.0) / 97.0;
    if (next(5) != 0) t.pnlNet = (static_cast<double>(next(100000)) - 48000.0) / 100.0;
    if (!t.rValueNet && next(2)) t.riskDollars = 50;
    t.tradeResult = codes[next(codes.size())];
    t.direction = dirs[next(dirs.size())];
    t.session = text(i);
    t.style = text(i);
    t.emotionBefore = text(i);
    t.mistakeTags = text(i);
    t.setup = text(i);
    if (next(4) != 0) t.entryQuality = static_cast<int64_t>(next(7)) - 1;
    if (auto k = next(3); k != 0) s.level[t.tradeId] = k == 1;
    if (next(4) == 0) s.bias[t.tradeId] = std::nullopt;
    else if (next(2)) s.bias[t.tradeId] = true;
    if (next(2)) s.setup[t.tradeId] = next(2) == 0;
    s.trades.push_back(t);
  }
  return s;
}

constexpr uint32_t kEachPart[] = {kBreakdownDirections, kBreakdownSessions,   kBreakdownEntryPoints, kBreakdownStyles,
                                  kBreakdownEmotions,   kBreakdownMistakes,   kBreakdownSetups,      kBreakdownRightLevel,
                                  kBreakdownRightBias,  kBreakdownRightSetup};

TEST(BreakdownPartsTest, PartsTakenTogetherAreTheWholeBreakdown) {
  const Sheet s = mixedSheet(3000);
  const DetailedBreakdown whole = SE::computeDetailedBreakdown(s.trades, &s.bias, &s.level, &s.setup);
  ASSERT_TRUE(whole.wrByEmotion && whole.ddByMistake && whole.rBySetup && whole.wrRightLevel && whole.wrRightSetup);
  DetailedBreakdown together;
  for (uint32_t part : kEachPart) {
    DetailedBreakdown alone = computeBreakdownParts(s.trades, &s.bias, &s.level, &s.setup, part);
    // Only its own fields: the rest as an empty breakdown has them.
    DetailedBreakdown onlyOwn = DetailedBreakdown::empty();
    takeBreakdownParts(onlyOwn, DetailedBreakdown(alone), part);
    EXPECT_EQ(alone, onlyOwn) << "part " << part << " filled another part's fields";
    DetailedBreakdown expected = DetailedBreakdown::empty();
    takeBreakdownParts(expected, DetailedBreakdown(whole), part);
    EXPECT_EQ(alone, expected) << "part " << part << " differs from the whole make";
    takeBreakdownParts(together, std::move(alone), part);
  }
  EXPECT_EQ(together, whole);
  EXPECT_EQ(computeBreakdownParts(s.trades, &s.bias, &s.level, &s.setup, kBreakdownAllParts), whole);
}

TEST(BreakdownPartsTest, ChipsOfThePartsInListOrderAreTheWholeChipList) {
  const Sheet s = mixedSheet(2000);
  const SummaryMetrics summary = SE::computeSummary(s.trades);
  const DetailedBreakdown whole = SE::computeDetailedBreakdown(s.trades, &s.bias, &s.level, &s.setup);
  const std::optional<std::string> asset = std::string("EUR");
  std::vector<MetricChipData> chips = buildLeadingChips(summary, whole.wrLong, whole.wrShort, asset);
  for (uint32_t part : {kBreakdownDirections | kBreakdownSessions | kBreakdownEntryPoints, uint32_t(kBreakdownStyles),
                        uint32_t(kBreakdownSetups), uint32_t(kBreakdownEmotions), uint32_t(kBreakdownMistakes),
                        uint32_t(kBreakdownRightLevel), uint32_t(kBreakdownRightBias), uint32_t(kBreakdownRightSetup)}) {
    const DetailedBreakdown made = computeBreakdownParts(s.trades, &s.bias, &s.level, &s.setup, part);
    if (part == kBreakdownEmotions || part == kBreakdownMistakes || part == kBreakdownSetups) {
      // In ranges of its groups, as the banner makes them side by side.
      const size_t groups = textPartGroupCount(made, part);
      for (size_t at = 0; at < groups; at += 7) appendTextPartChips(chips, made, part, at, at + 7);
    } else {
      appendBreakdownChips(chips, made, part);
    }
  }
  const auto expected = buildAvailableMetrics(summary, whole, asset);
  EXPECT_GT(expected.size(), 1000u);
  EXPECT_EQ(chips, expected);
}

TEST(BreakdownPartsTest, SharesOfATextPartPutTogetherAreThePart) {
  Sheet s = mixedSheet(3000);
  // Ties of total R among the mistakes' groups keep their first-met order.
  for (size_t i = 0; i < s.trades.size(); i += 5) s.trades[i].rValueNet = 1.0;
  for (uint32_t part : {uint32_t(kBreakdownEmotions), uint32_t(kBreakdownMistakes), uint32_t(kBreakdownSetups)}) {
    const DetailedBreakdown expected = computeBreakdownParts(s.trades, nullptr, nullptr, nullptr, part);
    for (uint32_t count : {2u, 3u, 8u}) {
      std::vector<BreakdownShare> shares;
      for (uint32_t i = 0; i < count; ++i) shares.push_back(computeBreakdownShare(s.trades, part, i, count));
      EXPECT_EQ(mergeBreakdownShares(std::move(shares), part), expected) << "part " << part << " in " << count;
    }
  }
  // A part without any text has no groups, as the whole make has none.
  std::vector<TradeStats> blank(4, trade("x", 1.0, "take"));
  for (uint32_t part : {uint32_t(kBreakdownEmotions), uint32_t(kBreakdownMistakes), uint32_t(kBreakdownSetups)}) {
    std::vector<BreakdownShare> shares;
    for (uint32_t i = 0; i < 2; ++i) shares.push_back(computeBreakdownShare(blank, part, i, 2));
    EXPECT_EQ(mergeBreakdownShares(std::move(shares), part), computeBreakdownParts(blank, nullptr, nullptr, nullptr, part));
  }
}

// One table of the three flags gives each part as the three maps of one flag each do: the
// bits of one flag never leak into another's groups.
TEST(BreakdownPartsTest, TheFlagsFromOneTableAreThoseOfAMapPerFlag) {
  const Sheet s = mixedSheet(3000);
  const FlagAnswers answers = flagAnswersOf(&s.level, &s.bias, &s.setup);
  const FlagAnswers levelOnly = flagAnswersOf(&s.level, nullptr, nullptr);
  for (uint32_t part : {uint32_t(kBreakdownRightLevel), uint32_t(kBreakdownRightBias), uint32_t(kBreakdownRightSetup),
                        uint32_t(kBreakdownRightFlags), uint32_t(kBreakdownAllParts)}) {
    EXPECT_EQ(computeBreakdownParts(s.trades, &answers, part), computeBreakdownParts(s.trades, &s.bias, &s.level, &s.setup, part))
        << "part " << part;
    EXPECT_EQ(computeBreakdownParts(s.trades, &levelOnly, part), computeBreakdownParts(s.trades, nullptr, &s.level, nullptr, part))
        << "part " << part << ", level only";
  }
  const FlagAnswers none;
  EXPECT_EQ(computeBreakdownParts(s.trades, &none, kBreakdownAllParts),
            computeBreakdownParts(s.trades, nullptr, nullptr, nullptr, kBreakdownAllParts));
}

// The table against a plain map through answers set, changed, taken out and set again,
// past several growths and the clean-ups of the text of ids taken out; a copy goes its own
// way. Ids share their hash's home often in so small a table early on.
TEST(FlagAnswersTest, HoldsWhatAPlainMapHoldsThroughChangesAndRemovals) {
  FlagAnswers table;
  std::unordered_map<std::string, uint8_t> plain;
  uint64_t seed = 7;
  auto next = [&seed](uint64_t k) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return (seed >> 33) % k;
  };
  auto idOf = [](uint64_t n) { return n % 5 == 0 ? "a-long-trade-id-" + std::to_string(n) : std::to_string(n); };
  auto same = [&](const char* when) {
    ASSERT_EQ(table.size(), plain.size()) << when;
    size_t seen = 0;
    table.forEach([&](std::string_view id, uint8_t bits) {
      ++seen;
      auto it = plain.find(std::string(id));
      ASSERT_TRUE(it != plain.end()) << when << ": " << id << " held";
      EXPECT_EQ(it->second, bits) << when << ": " << id;
    });
    EXPECT_EQ(seen, plain.size()) << when;
    for (uint64_t n = 0; n < 6000; ++n) {
      const std::string id = idOf(n);
      auto it = plain.find(id);
      const uint8_t expected = it == plain.end() ? 0 : it->second;
      ASSERT_EQ(table.find(id), expected) << when << ": " << id;
      ASSERT_EQ(table.find(id, std::hash<std::string>{}(id)), expected) << when << ": " << id;
    }
  };
  auto apply = [&](const std::string& id, uint8_t bits) {
    table.set(id, bits);
    if (bits)
      plain[id] = bits;
    else
      plain.erase(id);
  };
  struct Round {
    const char* what;
    size_t steps;
    uint64_t outOfThree;  // how many steps of three take a trade's answers out
  };
  for (const Round& round : {Round{"filled", 5000, 0}, Round{"mostly taken out", 12000, 2}, Round{"mixed", 8000, 1},
                             Round{"filled again", 6000, 0}}) {
    for (size_t k = 0; k < round.steps; ++k) {
      const std::string id = idOf(next(6000));
      // One flag's answer changed, the others kept; or the trade's answers taken out.
      const bool out = next(3) < round.outOfThree;
      const uint8_t kept = table.find(id);
      const unsigned shift = static_cast<unsigned>(next(3)) * 2;
      const uint8_t bits = static_cast<uint8_t>((kept & ~(3u << shift)) | ((1u + next(2)) << shift));
      apply(id, out ? 0 : bits);
    }
    same(round.what);
    if (round.what == std::string("mixed")) {
      FlagAnswers copy = table;
      const auto plainCopy = plain;
      for (uint64_t n = 0; n < 3000; ++n) apply(idOf(n), 0);
      same("the original after its copy");
      std::swap(table, copy);
      plain = plainCopy;
      same("the copy");
    }
  }
  // Growing to a given size at once loses nothing.
  table.reserve(100000, 1000000);
  same("after room was made");
}

TEST(BreakdownPartsTest, NoTradesGiveTheEmptyBreakdownForEveryPart) {
  const BoolByTradeId flags{{"t1", true}};
  for (uint32_t part : kEachPart)
    EXPECT_EQ(computeBreakdownParts({}, &flags, &flags, &flags, part), DetailedBreakdown::empty()) << part;
  const FlagAnswers answers = flagAnswersOf(&flags, &flags, &flags);
  for (uint32_t part : kEachPart)
    EXPECT_EQ(computeBreakdownParts({}, &answers, part), DetailedBreakdown::empty()) << part;
}

}  // namespace
}  // namespace vp::test
