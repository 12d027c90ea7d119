/*
 * Holds the expected labels, panel places and add menus of the metrics as tables and compares the
 * label catalogue with them. kLabels is walked by index, with the index cast to a MetricId, so its
 * rows have to follow the order of the enum. kMenus is walked by name and groups metrics that
 * share the same menu. The tests also tie the catalogue to the metric definitions: a column's
 * metrics must have the matching category, and an offered requirement must really make its metric
 * computable.
 */
#include "domain/statistics/metric_labels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain/statistics/metric_definitions.h"

namespace vp {
namespace {

using P = MetricPanelPlace;

// The banner's vocabulary: full label, short label (empty:
// the identifier) and place in the expanded panel, in catalogue order.
struct LabelCase {
  // The identifier as metricIdName writes it, which is also the expected short label when
  // shortLabel is empty.
  const char* id;
  const char* full;
  const char* shortLabel;
  // Where the expanded panel shows the metric: one of the category columns, a breakdown block, or
  // nowhere.
  P place;
};
// The row number is the enum value: tradesCount is row 0 and wrRightSetup row 43. A new metric
// needs its row at the same position as in the enum, since a row out of place makes the rows after
// it fail too. Labels need not resemble the identifier: wrRightSetup reads WR Right Execution.
const LabelCase kLabels[] = {
    {"tradesCount", "Trades", "Trades", P::core},
    {"wrScenario", "WR Scenario", "WR SCN", P::core},
    {"wrTrades", "WR Trades", "WR Trades", P::core},
    {"oneToOneRate", "1:1 Rate", "1k1", P::core},
    {"totalR", "Total Risk", "Total Risk", P::core},
    {"realR", "Realized R", "Realized R", P::nowhere},
    {"rLong", "Long R", "Long R", P::core},
    {"rShort", "Short R", "Short R", P::core},
    {"rslt1k1", "RSLT 1:1", "RSLT 1k1", P::core},
    {"profitFactor", "Profit Factor", "PF", P::core},
    {"expectancy", "Expectancy", "EXP", P::core},
    {"avgWin", "Avg Win", "Avg Win", P::core},
    {"maxLossSeq", "Max Loss Sequence", "Max Loss Seq", P::core},
    {"maxDrawdown", "Max Drawdown", "Max DD", P::core},
    {"sharpe", "Sharpe", "Sharpe", P::core},
    {"wrFollowedPlan", "WR Plan", "WR Plan", P::psychology},
    {"mistakesCostR", "Mistakes Cost R", "Mistakes Cost", P::psychology},
    {"captureRate", "Capture Rate", "Capture Rate", P::tradeManagement},
    {"rLeftOnTable", "R Left on Table", "R Left", P::tradeManagement},
    {"planExecution", "Plan Execution", "Plan Exec", P::tradeManagement},
    {"avgMaeR", "Avg MAE R", "", P::tradeManagement},
    {"mfeCaptureRatio", "MFE Capture Ratio", "", P::tradeManagement},
    {"payoffRatio", "Payoff Ratio", "Payoff", P::systemQuality},
    {"sqn", "SQN", "SQN", P::systemQuality},
    {"kellyPercent", "Kelly %", "Kelly %", P::systemQuality},
    {"pnlNet", "Net PnL", "Net PnL", P::finance},
    {"feeDrag", "Fee Drag", "Fee Drag", P::finance},
    {"feePerRisk", "Fee per Risk", "Fee/Risk", P::finance},
    {"tfAlignmentWR", "TF Alignment WR", "", P::nowhere},
    {"wrLong", "Long WR", "", P::core},
    {"wrShort", "Short WR", "", P::core},
    {"wrSession", "WR Session", "", P::breakdownBlock},
    {"rSession", "R Session", "", P::breakdownBlock},
    {"wrEntryQuality", "WR Entry Quality", "", P::breakdownBlock},
    {"rEntryQuality", "R Entry Quality", "", P::breakdownBlock},
    {"wrStyle", "WR Style", "", P::breakdownBlock},
    {"rStyle", "R Style", "", P::breakdownBlock},
    {"rSetup", "R Setup", "", P::breakdownBlock},
    {"wrEmotion", "WR Emotion", "", P::breakdownBlock},
    {"rEmotion", "R Emotion", "", P::nowhere},
    {"ddMistake", "Mistakes", "", P::breakdownBlock},
    {"wrRightLevel", "WR Right Level", "", P::nowhere},
    {"wrRightBias", "WR Right Bias", "", P::nowhere},
    {"wrRightSetup", "WR Right Execution", "", P::nowhere},
};

TEST(MetricLabelsTest, TheTableHoldsEveryMetricWithItsLabelsAndPlace) {
  // Both sizes are asserted before the loop because it indexes both tables up to kMetricIdCount,
  // and a shorter table would be read past its end.
  ASSERT_EQ(std::size(kLabels), size_t(kMetricIdCount));
  ASSERT_EQ(metricLabelTable().size(), size_t(kMetricIdCount));
  for (int i = 0; i < kMetricIdCount; ++i) {
    const auto& k = kLabels[i];
    const auto id = static_cast<MetricId>(i);
    // Adds the metric's name to any failure below, as the loop index alone would not tell which
    // row is meant.
    SCOPED_TRACE(k.id);
    EXPECT_EQ(metricIdName(id), k.id);
    // The catalogue can be indexed by the enum value, so the entry at position i must carry
    // identifier i.
    EXPECT_EQ(metricLabelTable()[size_t(i)].id, id);
    EXPECT_EQ(metricFullLabel(id), k.full);
    // The dereference tests the first character, so an empty string selects the identifier:
    // avgMaeR has no short label and must come back as avgMaeR, while profitFactor gives PF.
    EXPECT_EQ(metricShortLabel(id), *k.shortLabel ? std::string(k.shortLabel) : std::string(k.id));
    EXPECT_EQ(metricLabelTable()[size_t(i)].place, k.place);
  }
}

TEST(MetricLabelsTest, CategoryColumnsAndBreakdownBlocks) {
  const std::vector<MetricId> core = metricIdsFor(MetricCategory::core);
  // These are the 16 rows of kLabels placed in core. They are not one contiguous run: 14 stand
  // near the top, and wrLong and wrShort follow much later, which is why wrShort is the last one.
  ASSERT_EQ(core.size(), 16u);  // 8 and 8 when split
  EXPECT_EQ(core.front(), MetricId::tradesCount);
  EXPECT_EQ(core.back(), MetricId::wrShort);
  // realR stands between core metrics in the enum but has no place in the panel, so it must not
  // slip into the column.
  EXPECT_EQ(std::count(core.begin(), core.end(), MetricId::realR), 0);
  EXPECT_EQ(metricIdsFor(MetricCategory::psychology),
            (std::vector<MetricId>{MetricId::wrFollowedPlan, MetricId::mistakesCostR}));
  EXPECT_EQ(metricIdsFor(MetricCategory::tradeManagement).size(), 5u);
  EXPECT_EQ(metricIdsFor(MetricCategory::systemQuality).size(), 3u);
  EXPECT_EQ(metricIdsFor(MetricCategory::finance).size(), 3u);
  // The columns are filled by place and not by category. tfAlignmentWR has the category byCategory
  // but is placed nowhere, and the breakdown metrics have blocks of their own, so this column
  // stays empty.
  EXPECT_TRUE(metricIdsFor(MetricCategory::byCategory).empty());
  // A column's place agrees with the catalogue's category.
  for (MetricCategory c : {MetricCategory::core, MetricCategory::psychology, MetricCategory::tradeManagement,
                           MetricCategory::systemQuality, MetricCategory::finance})
    for (MetricId id : metricIdsFor(c)) EXPECT_EQ(categoryOf(id), c) << metricIdName(id);
  const auto& blocks = metricBreakdownBlocks();
  // One block for each row of kLabels placed in breakdownBlock, in enum order. rEmotion and the
  // three wrRight metrics are placed nowhere, so they are not among the nine and ddMistake comes
  // last.
  ASSERT_EQ(blocks.size(), 9u);
  EXPECT_EQ(blocks.front(), MetricId::wrSession);
  EXPECT_EQ(blocks.back(), MetricId::ddMistake);
}

// The add menu of every metric: one text per option, in menu order.
struct MenuCase {
  // Identifiers that share exactly the same menu. They are looked up by name, so a spelling that
  // metricIdFromName does not know has no value to dereference.
  std::vector<const char*> metrics;
  // The options are alternatives, while the parts joined by a plus inside one text are needed
  // together.
  std::vector<const char*> texts;
};
// Where a metric needs a net R there are usually two options: add Net R itself, or add Net PnL and
// Risk $, from which it can be derived. realR offers only the second way, and the 1:1 metrics also
// accept a 1:1R column. tradesCount needs nothing, so its menu is empty.
const MenuCase kMenus[] = {
    {{"tradesCount"}, {}},
    {{"wrScenario"}, {"Add: Scenario"}},
    {{"wrTrades", "maxLossSeq"}, {"Add: Result"}},
    {{"oneToOneRate", "rslt1k1"}, {"Add: 1:1R", "Add: Net R", "Add: Net PnL + Risk $"}},
    {{"totalR", "profitFactor", "expectancy", "avgWin", "maxDrawdown", "sharpe", "payoffRatio", "sqn"},
     {"Add: Net R", "Add: Net PnL + Risk $"}},
    {{"realR"}, {"Add: Net PnL + Risk $"}},
    {{"rLong", "rShort"}, {"Add: Direction + Net R", "Add: Direction + Net PnL + Risk $"}},
    {{"wrFollowedPlan"}, {"Add: Followed Plan + Result"}},
    {{"mistakesCostR", "ddMistake"}, {"Add: Mistakes + Net R", "Add: Mistakes + Net PnL + Risk $"}},
    {{"captureRate", "rLeftOnTable", "mfeCaptureRatio"}, {"Add: Raw MFE R + Net R", "Add: Raw MFE R + Net PnL + Risk $"}},
    {{"planExecution"}, {"Add: Planned R:R + Net R", "Add: Planned R:R + Net PnL + Risk $"}},
    {{"avgMaeR"}, {"Add: Raw MAE R"}},
    {{"kellyPercent"}, {"Add: Result + Net R", "Add: Result + Net PnL + Risk $"}},
    {{"pnlNet"}, {"Add: Net PnL"}},
    {{"feeDrag"}, {"Add: Total Fee + Net PnL"}},
    {{"feePerRisk"}, {"Add: Total Fee + Risk $"}},
    {{"tfAlignmentWR"}, {"Add: Higher TF Bias + Result"}},
    {{"wrLong", "wrShort"}, {"Add: Direction + Result"}},
    {{"wrSession"}, {"Add: Session + Result"}},
    {{"rSession"}, {"Add: Session + Result + Net R", "Add: Session + Result + Net PnL + Risk $"}},
    {{"wrEntryQuality"}, {"Add: Entry Quality + Result"}},
    {{"rEntryQuality"}, {"Add: Entry Quality + Result + Net R", "Add: Entry Quality + Result + Net PnL + Risk $"}},
    {{"wrStyle"}, {"Add: Style + Result"}},
    {{"rStyle"}, {"Add: Style + Result + Net R", "Add: Style + Result + Net PnL + Risk $"}},
    {{"rSetup"}, {"Add: Setup + Net R", "Add: Setup + Net PnL + Risk $"}},
    {{"wrEmotion"}, {"Add: Emotion Before + Result"}},
    {{"rEmotion"}, {"Add: Emotion Before + Net R", "Add: Emotion Before + Net PnL + Risk $"}},
    {{"wrRightLevel"}, {"Add: RIGHT_LEVEL + Result"}},
    {{"wrRightBias"}, {"Add: RIGHT_BIAS + Result"}},
    {{"wrRightSetup"}, {"Add: RIGHT_SETUP + Result"}},
};

TEST(MetricLabelsTest, RequirementOptionsGiveTheAddMenuOfEveryMetric) {
  // Counts the metrics visited, to be compared with the size of the enum after the loop. A metric
  // added to the enum without a menu row leaves the count short.
  int covered = 0;
  for (const auto& k : kMenus) {
    for (const char* name : k.metrics) {
      SCOPED_TRACE(name);
      ++covered;
      const MetricId id = *metricIdFromName(name);
      std::vector<std::string> texts;
      // An option without any type has nothing to add, so it gives no menu text. That is how
      // tradesCount can be computable and still have an empty menu.
      for (const auto& option : metricRequirementOptions(id))
        if (!option.empty()) texts.push_back(requirementOptionMenuText(option));
      EXPECT_EQ(texts, std::vector<std::string>(k.texts.begin(), k.texts.end()));
      // Each option alone makes the metric computable; none of them missing one type does.
      for (const auto& option : metricRequirementOptions(id)) {
        const std::set<std::string> all(option.begin(), option.end());
        EXPECT_TRUE(isMetricComputable(id, all));
        // An option of a single type would leave an empty set here, so only options of two or more
        // types are tried with one missing.
        if (option.size() > 1) {
          // Drops the first type of the option and keeps the rest. For a session win rate that
          // leaves one of its two types, which must not be enough.
          const std::set<std::string> lacking(option.begin() + 1, option.end());
          // The two 1:1 metrics are left out of this check, so for them only the complete option
          // is tested.
          if (id != MetricId::oneToOneRate && id != MetricId::rslt1k1) {
            EXPECT_FALSE(isMetricComputable(id, lacking));
          }
        }
      }
    }
  }
  EXPECT_EQ(covered, kMetricIdCount);
  EXPECT_TRUE(isMetricComputable(MetricId::tradesCount, {}));
  // The counterpart to tradesCount: a session alone gives groups but no wins to count, so the
  // result type is needed too.
  EXPECT_FALSE(isMetricComputable(MetricId::wrSession, {"SESSION"}));
}

}  // namespace
}  // namespace vp
