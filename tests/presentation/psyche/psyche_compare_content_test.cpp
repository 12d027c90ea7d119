/*
 * Checks the wording and number rules behind the block comparison first, then the screen built on
 * them. The pure tests feed hand-made blocks from block() to the text functions and pin rounding,
 * ties and missing scores. The screen tests put a trade list into a ProviderContainer through
 * overrides, build the widget on it, and find its parts by name. The container is created before
 * the screen, which takes it by reference, and so outlives it. settle() has to follow a config
 * change or click before the widget is read again.
 */
#include "presentation/screens/psyche/psyche_compare_content.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <random>

#include "../kit_test_support.h"
#include "../pickers/screens_dir.h"
#include "presentation/screens/psyche/psyche_compare_texts.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/stream_notifier.h"
#include "state/providers/trades_table_provider.h"

namespace vp::test {
namespace {

using namespace vp::state;
using Opt = std::optional<double>;

// Filled by position, so the order matters: {50, 60.4, 50} sets edge, disc and comp. Trailing
// scores left out stay nullopt, meaning not scored.
struct Scores {
  Opt edge{}, disc{}, comp{}, stab{}, focus{}, fg{};
};

// Composure and focus are optional in the profile, so an unset score leaves the whole scale
// absent. Discipline, stability and fearGreed are present even when they carry no score.
PsycheCompareBlock block(std::string label, Scores s, int trades = 50) {
  PsycheProfile p;
  p.edgeScore = s.edge;
  p.discipline = {"discipline", s.disc, {}};
  if (s.comp) p.composure = ScaleResult{"composure", s.comp, {}};
  p.stability = {"stability", s.stab, {}};
  if (s.focus) p.focus = ScaleResult{"focus", s.focus, {}};
  p.fearGreed = {"fearGreed", s.fg, {}};
  return {std::move(label), trades, p};
}

TEST(PsycheCompareTexts, EdgeChangeRolesAndStory) {
  // The change comes from the unrounded scores: 50.6 − 46.4 = 4.2 gives "+4", although the
  // displayed 46 and 51 differ by 5.
  const std::vector<PsycheCompareBlock> up = {block("1–50", {46.4}), block("51–100", {50.6})};
  EXPECT_EQ(compareScoreText(up[0].profile.edgeScore), "46");
  EXPECT_EQ(compareScoreText(up[1].profile.edgeScore), "51");
  EXPECT_EQ(edgeChange(up).text, "+4");
  EXPECT_EQ(edgeChange(up).word, "improving");
  EXPECT_EQ(joined(storySpans(up)), "1–50 was your low — Edge dipped to 46. Edge 46 → 51 across the window. ");

  // The change compares the two ends and ignores the dip to 40 between them. Zero still carries a
  // plus sign.
  const std::vector<PsycheCompareBlock> equalEnds = {block("a", {50}), block("b", {40}), block("c", {50})};
  EXPECT_EQ(edgeChange(equalEnds).text, "+0");
  EXPECT_EQ(edgeChange(equalEnds).word, "flat");
  const std::vector<PsycheCompareBlock> down = {block("a", {50}), block("b", {46.5})};
  EXPECT_EQ(edgeChange(down).text, "-4");  // -3.5 rounds away from zero
  EXPECT_EQ(edgeChange(down).word, "slipping");

  // An unscored end is not replaced by the nearest scored block, so there is no change, no word
  // and no story even though b and c have scores.
  const std::vector<PsycheCompareBlock> firstUnscored = {block("a", {}), block("b", {60}), block("c", {55})};
  EXPECT_EQ(compareScoreText(firstUnscored[0].profile.edgeScore), "—");
  EXPECT_EQ(edgeChange(firstUnscored).text, "—");
  EXPECT_EQ(edgeChange(firstUnscored).word, std::nullopt);
  EXPECT_EQ(joined(storySpans(firstUnscored)),
            "Not enough resolved data across the blocks yet — widen the period or lower the chunk size, and the "
            "trajectory sharpens.");
  // Unlike the change, the roles pass over unscored blocks: 60 at index 1 is best and 55 at index
  // 2 is low.
  const BlockRoles skipUnscored = blockRoles(firstUnscored);
  EXPECT_EQ(skipUnscored.best, 1u);
  EXPECT_EQ(skipUnscored.low, 2u);

  // On a tie the earliest block takes both roles. Index 0 is then best and low at once, and toneOf
  // has to let best win.
  const std::vector<PsycheCompareBlock> allEqual = {block("a", {52}), block("b", {52}), block("c", {52})};
  const BlockRoles roles = blockRoles(allEqual);
  EXPECT_EQ(roles.best, 0u);
  EXPECT_EQ(roles.low, 0u);
  EXPECT_EQ(toneOf(0, roles), Tone::best);
  EXPECT_EQ(toneOf(1, roles), Tone::neutral);
  EXPECT_EQ(joined(legendSpans(allEqual, 0)),
            "Greener cell = healthier block. a was the low across most rows. Equal chunks, so blocks compare fairly.");
  EXPECT_EQ(storySpans(allEqual)[0], (TextSpan{"a was your low", TextSpan::Look::amber}));
}

TEST(PsycheCompareTexts, FearGreedNoteAndBalance) {
  struct Case {
    Opt first, last;
    std::optional<std::string> note;
  };
  // The note turns on a move of 3 points: 49 to 51 is steady, while 48 to 51 and 53 to 50 already
  // count. Keep last set in new cases, because the failure message dereferences it.
  const Case cases[] = {{49, 51, "steady"}, {48, 51, "heated"}, {40, 55, "heated"},
                        {60, 50, "cooled"}, {53, 50, "cooled"}, {std::nullopt, 50, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(fgNote(c.first, c.last), c.note) << c.first.value_or(-1) << "→" << *c.last;
  // Balance peaks at 100 for a score of 50 and loses two points per point of distance either way:
  // 20 is 30 away, so 100 − 60 = 40.
  EXPECT_EQ(fgBalance(50), 100);
  EXPECT_EQ(fgBalance(0), 0);
  EXPECT_EQ(fgBalance(100), 0);
  EXPECT_EQ(fgBalance(20), 40);
  // The sixth score is fear-greed, going from 60 to 50. This row's net cell shows the word from
  // fgNote instead of a signed number.
  const std::vector<PsycheCompareBlock> b = {block("a", {50, 50, 50, 50, 50, 60}), block("b", {50, 50, 50, 50, 50, 50})};
  EXPECT_EQ(netCell(b, CompareRow::fearGreed).text, "cooled");
}

TEST(PsycheCompareTexts, DriverAndNetCells) {
  struct Case {
    const char* name;
    Scores first, last;
    std::optional<std::string> sentence;
  };
  // In the first case composure moves −5 and stability +5; the tie goes to the scale that comes
  // first. The limit of 4 applies to the raw change, so 3.9 yields no sentence although it would
  // round to 4.
  const Case cases[] = {
      {"first of the largest equal changes", {60, 50, 50, 50, 50}, {60, 53, 45, 55, 50},
       "The drag is composure — losses knocked you off process more."},
      {"below four", {60, 50, 50, 50, 50}, {60, 53.9, 50, 50, 50}, std::nullopt},
      {"exactly four", {60, 50, 50, 50, 50}, {60, 54, 50, 50, 50}, "The lift is discipline — you traded closer to plan."},
      {"a scale missing at one end is skipped", {60, 50, 50, 50, 50}, {60, 50, 50, 50, std::nullopt}, std::nullopt},
      {"focus lift", {60, 50, 50, 50, 40}, {60, 52, 50, 50, 50}, "The lift is focus — more of your edge in your best hours."},
      {"stability drag", {60, 50, 50, 60, 50}, {60, 50, 50, 52, 50}, "The drag is stability — sizing and pace got choppier."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(driverSentence({block("a", c.first), block("b", c.last)}), c.sentence) << c.name;

  // The composure change is −0.6 and shows "-1"; stability's +5.5 shows "+6". Focus has a score at
  // one end only, which makes the cell missing.
  const std::vector<PsycheCompareBlock> b = {block("a", {50, 60.4, 50, 50, std::nullopt}),
                                             block("b", {51, 60, 49.4, 55.5, 70})};
  EXPECT_EQ(netCell(b, CompareRow::discipline).text, "+0");  // -0.4 rounds to 0
  // The gain flag follows the rounded value: −0.4 becomes 0, and 0 counts as a gain.
  EXPECT_TRUE(netCell(b, CompareRow::discipline).gain);
  EXPECT_EQ(netCell(b, CompareRow::composure).text, "-1");
  EXPECT_FALSE(netCell(b, CompareRow::composure).gain);
  EXPECT_EQ(netCell(b, CompareRow::stability).text, "+6");
  EXPECT_TRUE(netCell(b, CompareRow::focus).missing);
  EXPECT_EQ(netCell(b, CompareRow::focus).text, "—");
  // Halves move away from zero on both sides. Adding 0.5 and taking the floor would turn −2.5 into
  // −2.
  EXPECT_EQ(roundHalfAway(2.5), 3);
  EXPECT_EQ(roundHalfAway(-2.5), -3);
}

TEST(PsycheCompareTexts, LegendSkippedPlaceholdersAndNames) {
  // With no scored block there is no low to name, so the legend leaves that sentence out. The
  // skipped count also switches between "trade" and "trades".
  const std::vector<PsycheCompareBlock> none = {block("a", {}), block("b", {})};
  EXPECT_EQ(joined(legendSpans(none, 1)),
            "Greener cell = healthier block. Equal chunks, so blocks compare fairly. 1 trade skipped (no timestamp).");
  EXPECT_EQ(joined(legendSpans(none, 2)),
            "Greener cell = healthier block. Equal chunks, so blocks compare fairly. 2 trades skipped (no timestamp).");

  // A period count of 1 is raised to 2, since a comparison needs two blocks. Naming std::pair in
  // the first element lets the bare braces after it convert to the same type.
  for (auto [periods, expected] : {std::pair{1, 2u}, {2, 2u}, {6, 6u}}) {
    PsycheCompareConfig config;
    config.periodCount = periods;
    const auto blocks = placeholderBlocks(config);
    ASSERT_EQ(blocks.size(), expected);
    EXPECT_EQ(blocks[0].label, "—");
    EXPECT_EQ(blocks[0].tradeCount, 0);
    EXPECT_EQ(archName(blocks[0].profile), "Not scored");
    EXPECT_EQ(blocks[0].profile.discipline, ScaleResult::empty("discipline"));
    EXPECT_FALSE(blocks[0].profile.composure);
  }
  // The name falls back in steps: no edge score gives "Not scored", a score without an archetype
  // gives "Building", and a primary archetype gives its own name.
  PsycheProfile scored;
  scored.edgeScore = 40;
  EXPECT_EQ(archName(scored), "Building");
  scored.archetypes = ArchetypeResult{};
  scored.archetypes->primary = ArchetypeScore{ArchetypeId::nightHunter};
  EXPECT_EQ(archName(scored), std::string(archetypeName(ArchetypeId::nightHunter)));
}

TEST(PsycheCompareTexts, ControlTaps) {
  using A = PsycheSliceAxis;
  // A step past a limit returns the config unchanged. The chunk floor is 20 for trades and 1 for
  // days, and one step up goes from 20 to 30 trades but from 1 to 2 days. Periods stay within 2 to
  // 8.
  const PsycheCompareConfig trades20{A::everyNTrades, 20, 4}, days1{A::everyNDays, 1, 4}, days5{A::everyNDays, 5, 4};
  EXPECT_EQ(chunkStep(trades20, -1), trades20);
  EXPECT_EQ(chunkStep(trades20, 1).chunkN, 30);
  EXPECT_EQ(chunkStep(days1, -1), days1);
  EXPECT_EQ(chunkStep(days1, 1).chunkN, 2);
  EXPECT_EQ(periodStep({A::everyNTrades, 50, 8}, 1).periodCount, 8);
  EXPECT_EQ(periodStep({A::everyNTrades, 50, 2}, -1).periodCount, 2);
  EXPECT_EQ(periodStep({A::everyNTrades, 50, 4}, 1).periodCount, 5);
  // Moving to the trades axis lifts a chunk below its floor, 5 to 20, and keeps one above it, such
  // as 60.
  EXPECT_EQ(tabTap(days5, A::everyNTrades), (PsycheCompareConfig{A::everyNTrades, 20, 4}));
  EXPECT_EQ(tabTap({A::everyNDays, 60, 4}, A::everyNTrades).chunkN, 60);
  EXPECT_EQ(tabTap(PsycheCompareConfig{}, A::everyNDays), (PsycheCompareConfig{A::everyNDays, 50, 4}));
  // The month axis has no use for a chunk, yet the 5 is carried along for a later switch back.
  EXPECT_EQ(tabTap(days5, A::calendarMonth), (PsycheCompareConfig{A::calendarMonth, 5, 4}));
}

// 200 trades over weeks, mixed results and sizing, so each block of 50 is scored.
TradeStatsListPtr varied(int n = 200) {
  // The fixed seed makes each run produce the same trades. Adding, removing or reordering an rng()
  // call shifts the values of all the trades after it.
  std::mt19937 rng(7);
  std::vector<TradeStats> out;
  const int64_t start = 1709798400000;  // 2024-03-07 08:00 UTC
  for (int i = 0; i < n; ++i) {
    TradeStats t;
    t.tradeId = "t" + std::to_string(1000 + i);
    // Five entries per day sit in hourly slots from 08:00: i = 7 falls on the second day at 10:00
    // plus under 30 minutes. Entry jitter and holding time together stay below one hour, so trades
    // never overlap.
    t.entryTime = start + (i / 5) * 86'400'000LL + (i % 5) * 3'600'000LL + static_cast<int64_t>(rng() % 1800) * 1000;
    t.exitTime = *t.entryTime + 600'000 + static_cast<int64_t>(rng() % 1200) * 1000;
    // The win chance climbs from 35% at i = 0 to 59% at i = 199, since 199 / 8 is 24. This gives
    // the blocks a trend to compare.
    const bool win = rng() % 100 < static_cast<unsigned>(35 + i / 8);
    t.tradeResult = win ? "take" : "stop";
    t.rValueNet = win ? 1.0 + (rng() % 20) / 10.0 : -1.0;
    t.ticker = i % 2 ? "ES" : "NQ";
    t.direction = i % 3 ? "Long" : "Short";
    t.plannedRiskDollars = 100;
    // Risk spreads over 80 to 149 in the first hundred trades and 80 to 109 after that, so sizing
    // gets steadier.
    t.riskDollars = 80 + static_cast<double>(rng() % (i < 100 ? 70 : 30));
    t.followedPlan = rng() % 4 != 0;
    t.setup = "S" + std::to_string(rng() % 3);
    out.push_back(t);
  }
  // One extra trade without an entry time can't be placed in a block. It accounts for the skipped
  // count of 1, and the list is one longer than n.
  TradeStats untimed;
  untimed.tradeId = "untimed";
  out.push_back(untimed);
  return std::make_shared<const TradeStatsList>(std::move(out));
}

// The column and raw trade streams are held at loading, so the screen works from the given list
// alone. The UTC zone keeps day boundaries independent of the machine running the test.
std::unique_ptr<ProviderContainer> containerWith(TradeStatsListPtr trades) {
  return std::make_unique<ProviderContainer>(std::vector<Override>{
      vp::state::dashboard::filteredTradeStatsProvider.overrideWithValue(std::move(trades)),
      allColumnsProvider.overrideWith([](Ref&) { return StreamNotifier<vp::state::ColumnList>::loading(); }),
      rawTradesProvider.overrideWith([](Ref&) { return StreamNotifier<vp::state::TradeList>::loading(); }),
      userTimezoneProvider.overrideWithValue(utcZone()),
  });
}

// A missing part or a widget that is no label gives an empty string, so the caller's comparison
// fails instead of crashing.
QString labelText(QWidget* w) {
  auto* l = qobject_cast<QLabel*>(w);
  return l ? l->text() : QString();
}

// The assertion returns from this helper only; the calling test goes on after a missing part.
void click(PsycheCompareContent& screen, const QString& name) {
  QWidget* w = screen.part(name);
  ASSERT_NE(w, nullptr) << name.toStdString();
  QTest::mouseClick(w, Qt::LeftButton);
  settle();
}

TEST(PsycheCompareScreen, FourBlocksControlsAndPicture) {
  auto c = containerWith(varied());
  PsycheCompareContent screen(*c);
  screen.resize(780, 1100);
  screen.show();
  settle();
  ASSERT_EQ(screen.result().blocks.size(), 4u);
  EXPECT_FALSE(screen.showsPreview());
  EXPECT_EQ(screen.result().skipped, 1);
  EXPECT_TRUE(screen.part("legend")->property("plainText").toString().endsWith("1 trade skipped (no timestamp)."));
  EXPECT_EQ(labelText(screen.part("net-Trades")), QStringLiteral("200"));
  EXPECT_EQ(labelText(screen.part("heroChange")), QString::fromStdString(edgeChange(screen.result().blocks).text));
  EXPECT_TRUE(screen.grab().save(screensDir() + "/psyche_compare_four_blocks.png"));

  // Setting the config through the notifier below is not a write by the screen, so the spy counts
  // button taps alone.
  QSignalSpy writes(&screen, &PsycheCompareContent::configWritten);
  // Trades at 20: "−" writes 20 again.
  c->notifier(psycheCompareConfigProvider).set({PsycheSliceAxis::everyNTrades, 20, 8});
  settle();
  EXPECT_EQ(labelText(screen.part("chunk-caption")), QStringLiteral("20 trades"));
  // 20 is the chunk floor and 8 the period ceiling, so neither tap changes the config, yet both
  // must still report a write.
  click(screen, "chunk-minus");
  click(screen, "period-plus");
  ASSERT_EQ(writes.size(), 2);
  for (const auto& w : writes)
    EXPECT_EQ(w.at(0).value<PsycheCompareConfig>(), (PsycheCompareConfig{PsycheSliceAxis::everyNTrades, 20, 8}));
  // 200 trades at 20 each would fill ten chunks; the period count caps them at 8.
  EXPECT_EQ(screen.result().blocks.size(), 8u);

  click(screen, "tab-Trading days");
  EXPECT_EQ(c->read(psycheCompareConfigProvider), (PsycheCompareConfig{PsycheSliceAxis::everyNDays, 20, 8}));
  c->notifier(psycheCompareConfigProvider).set({PsycheSliceAxis::everyNDays, 1, 2});
  settle();
  EXPECT_EQ(labelText(screen.part("chunk-caption")), QStringLiteral("1 trading day"));
  click(screen, "chunk-minus");
  click(screen, "period-minus");
  EXPECT_EQ(writes.back().at(0).value<PsycheCompareConfig>(), (PsycheCompareConfig{PsycheSliceAxis::everyNDays, 1, 2}));
  EXPECT_EQ(labelText(screen.part("period-caption")), QStringLiteral("2 periods"));

  click(screen, "tab-Months");
  EXPECT_EQ(screen.part("chunk-caption"), nullptr);  // no chunk stepper on calendar axes
  // The day chunk of 1 survives the visit to Months, and the trades axis then raises it to 20.
  click(screen, "tab-Trades");
  EXPECT_EQ(c->read(psycheCompareConfigProvider).chunkN, 20);
}

TEST(PsycheCompareScreen, NotEnoughBlocksShowsThePreview) {
  struct Case {
    TradeStatsListPtr trades;
    int periodCount;
    int previewBlocks;
  };
  // Both lists are too short for two chunks of the default 50. The preview takes its block count
  // from the config, not from the trades.
  const Case cases[] = {{std::make_shared<const TradeStatsList>(), 4, 4}, {varied(10), 6, 6}};
  for (const auto& k : cases) {
    auto c = containerWith(k.trades);
    c->notifier(psycheCompareConfigProvider).set(PsycheCompareConfig{}.copyWith(std::nullopt, std::nullopt, k.periodCount));
    PsycheCompareContent screen(*c);
    screen.resize(780, 1000);
    screen.show();
    settle();
    EXPECT_TRUE(screen.showsPreview());
    ASSERT_NE(screen.part("notEnough"), nullptr);
    QWidget* preview = screen.part("preview");
    ASSERT_NE(preview, nullptr);
    // Finding the last expected index and not the next one pins the number of preview blocks.
    EXPECT_NE(preview->findChild<QWidget*>(QStringLiteral("flow-%1").arg(k.previewBlocks - 1)), nullptr);
    EXPECT_EQ(preview->findChild<QWidget*>(QStringLiteral("flow-%1").arg(k.previewBlocks)), nullptr);
    if (k.periodCount == 4) { EXPECT_TRUE(screen.grab().save(screensDir() + "/psyche_compare_preview.png")); }
  }
  // A host's own result with one block (a mentee's) shows the two-block preview.
  auto c = containerWith(std::make_shared<const TradeStatsList>());
  // The result passed in replaces the one computed from the container. Its period count of 1 is
  // below the minimum of two placeholder blocks.
  PsycheCompareResult one;
  one.config.periodCount = 1;
  one.blocks = {block("Jan", {55})};
  PsycheCompareContent hosted(*c, one);
  EXPECT_TRUE(hosted.showsPreview());
  EXPECT_NE(hosted.part("preview")->findChild<QWidget*>("flow-1"), nullptr);
  EXPECT_EQ(hosted.part("preview")->findChild<QWidget*>("flow-2"), nullptr);
}

}  // namespace
}  // namespace vp::test
