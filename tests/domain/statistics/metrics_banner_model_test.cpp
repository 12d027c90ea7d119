/*
 * Checks the model behind the metrics banner, built from a chip list, a flag for mixed currencies
 * and the pinned metrics. The model offers the chips, one slot per pinned metric and the breakdown
 * rows of each metric, and the tests read these directly or through the copy text. The copy list
 * has two forms: the collapsed one follows the pinned slots, the expanded one the value chips in
 * list order. Breakdown rows are compared by address, because they must refer to the model's own
 * chips.
 */
#include "domain/statistics/metrics_banner_model.h"

#include <gtest/gtest.h>

#include <vector>

namespace vp {
namespace {

// Kind 1 is a chip with a single value and kind 2 one row of a breakdown. The colour is white
// throughout, so an amber chip in a result can only come from the model.
MetricChipData chip(MetricId id, const char* label, const char* value, int kind = 1) {
  return {id, label, value, metric_colors::white, kind};
}

TEST(MetricsBannerModelTest, MixedCurrenciesReplaceTheMoneyChipsWithOneAmberPnlChip) {
  std::vector<MetricChipData> chips = {chip(MetricId::tradesCount, "Trades", "4"),
                                       chip(MetricId::pnlNet, "Net PnL", "+$10"),
                                       chip(MetricId::feeDrag, "Fee Drag", "3%"),
                                       chip(MetricId::feePerRisk, "Fee/Risk", "1%"),
                                       chip(MetricId::sharpe, "Sharpe", "1.2")};
  // The flag says that the trades have different currencies, so amounts cannot be added up. The
  // pin order differs from the list order so that the copy text shows which of the two it follows.
  const auto m = buildMetricsBannerModel(chips, true,
                                         {MetricId::pnlNet, MetricId::feeDrag, MetricId::feePerRisk, MetricId::tradesCount});
  // Of the five chips the three money ones go and one replacement is appended at the end: 5 - 3 +
  // 1 = 3.
  ASSERT_EQ(m.chips.size(), 3u);
  EXPECT_EQ(m.chips.back(), (MetricChipData{MetricId::pnlNet, "PnL", "Select one currency", metric_colors::amber, 1}));
  // A pinned metric keeps its slot even without a chip, so four pins give four slots at unchanged
  // positions.
  ASSERT_EQ(m.pinnedSlots.size(), 4u);
  EXPECT_EQ(m.pinnedSlots[0].chip->label, "PnL");
  EXPECT_FALSE(m.pinnedSlots[1].chip);  // feeDrag falls back to its short label
  EXPECT_FALSE(m.pinnedSlots[2].chip);
  // Collapsed, the text follows the pins, so PnL comes before Trades. The two empty slots leave no
  // line behind.
  EXPECT_EQ(metricsCopyText(metricsCopyList(m, false)), "PnL: Select one currency\nTrades: 4");
  // Expanded: every value chip in list order, the amber one included.
  EXPECT_EQ(metricsCopyText(metricsCopyList(m, true)), "Trades: 4\nSharpe: 1.2\nPnL: Select one currency");
}

TEST(MetricsBannerModelTest, LookupsSlotsAndCopyText) {
  std::vector<MetricChipData> chips = {
      chip(MetricId::tradesCount, "Trades", "1"),       chip(MetricId::tradesCount, "Trades", "2"),
      chip(MetricId::wrSession, "WR London", "50%", 2), chip(MetricId::wrSession, "WR NY", "40%", 2),
      chip(MetricId::rSetup, "R A", "+1R", 2),
  };
  const auto m = buildMetricsBannerModel(chips, false, {MetricId::wrSession, MetricId::tradesCount});
  EXPECT_EQ(m.singleOf(MetricId::tradesCount)->value, "2");  // a later chip replaces an earlier one
  // Unlike value chips, rows of the same metric do not replace each other.
  EXPECT_EQ(m.breakdownOf(MetricId::wrSession).size(), 2u);
  EXPECT_TRUE(m.breakdownOf(MetricId::rSetup).empty());  // one row counts as missing
  EXPECT_FALSE(m.pinnedSlots[0].chip);                   // a breakdown metric has no value chip
  EXPECT_EQ(metricsCopyText(metricsCopyList(m, false)), "Trades: 2");
  // The expanded text walks the list and not the lookup, so both Trades chips appear although
  // singleOf returns only the later one. Breakdown rows are left out of both texts.
  EXPECT_EQ(metricsCopyText(metricsCopyList(m, true)), "Trades: 1\nTrades: 2");
  // Nothing pinned: the empty text.
  EXPECT_EQ(metricsCopyText(metricsCopyList(buildMetricsBannerModel(chips, false, {}), false)), "");
}

// A metric's rows are its breakdown chips in list order, wherever they lie: at even steps
// (a part's groups each giving a chip to two metrics) or not; read where the list holds
// them, never copied.
TEST(MetricsBannerModelTest, BreakdownRowsAreTheMetricsChipsReadWhereTheListHoldsThem) {
  const MetricChipData trades = chip(MetricId::tradesCount, "Trades", "3");
  auto wr = [](const char* g) { return chip(MetricId::wrSession, g, "50%", 2); };
  auto r = [](const char* g) { return chip(MetricId::rSession, g, "+1R", 2); };
  const MetricChipData setup = chip(MetricId::rSetup, "R A", "+1R", 2);
  struct Case {
    const char* what;
    std::vector<MetricChipData> chips;
    bool mixed;
  };
  // In the first case the wrSession rows lie at 1, 3 and 5, a constant step of two. In the uneven
  // case they lie at 1, 3 and 7, and the single rSetup row between them must not count as a
  // breakdown. In the last case removing the money chips moves the wrSession rows from 2 and 5 to
  // 1 and 3, so positions must be those of the final list.
  const std::vector<Case> cases = {
      {"two metrics a group, interleaved", {trades, wr("A"), r("A"), wr("B"), r("B"), wr("C"), r("C")}, false},
      {"one metric a group, after another part", {trades, wr("A"), wr("B"), setup, chip(MetricId::rSetup, "R B", "0R", 2)}, false},
      {"uneven steps", {trades, wr("A"), r("A"), wr("B"), setup, r("B"), r("C"), wr("C")}, false},
      {"money chips taken out first",
       {trades, chip(MetricId::pnlNet, "Net PnL", "+$1"), wr("A"), chip(MetricId::feeDrag, "Fee Drag", "1%"), r("A"),
        wr("B"), r("B")},
       true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // The list gets a name so that the model's chips can be compared with it afterwards.
    const ChipList list(k.chips);
    const auto m = buildMetricsBannerModel(list, k.mixed, {});
    // Without mixed currencies the model must keep the given list, and only the money replacement
    // calls for another one.
    EXPECT_EQ(m.chips.sameAs(list), !k.mixed);
    for (int id = 0; id < kMetricIdCount; ++id) {
      std::vector<const MetricChipData*> expected;
      // The expected rows are collected from the model's own chips and not from k.chips, since the
      // comparison below is by address.
      for (const auto& c : m.chips)
        if (c.kind == 2 && static_cast<int>(c.id) == id) expected.push_back(&c);
      // A single row is no breakdown, so a metric with fewer than two rows is expected to be
      // empty.
      if (expected.size() < 2) expected.clear();
      const ChipRows& rows = m.breakdown[id];
      ASSERT_EQ(rows.size(), expected.size()) << id;
      size_t i = 0;
      // Compares addresses, not contents: an equal copy of a chip would fail. The size check above
      // keeps the index within expected.
      for (const MetricChipData& row : rows) EXPECT_EQ(&row, expected[i++]) << id;
    }
  }
}

}  // namespace
}  // namespace vp
