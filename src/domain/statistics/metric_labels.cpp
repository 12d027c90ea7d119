/*
 * Supplies the wording for each metric and decides which column of the expanded panel lists it. A
 * single table, indexed by the numeric value of MetricId, serves the label lookups directly and is
 * filtered by place to list a category's metrics. The breakdown blocks come from a separate fixed
 * list, which has to agree with the rows marked as breakdown blocks.
 */
#include "domain/statistics/metric_labels.h"

namespace vp {

namespace {

using P = MetricPanelPlace;
using M = MetricId;

// Rows must follow the order of the MetricId enumerators, because the label functions use the id
// as an index without comparing it to the row's own id. The row order is also the display order
// within a column.
const std::vector<MetricLabelRow> kRows = {
    {M::tradesCount, "Trades", "Trades", P::core},
    {M::wrScenario, "WR Scenario", "WR SCN", P::core},
    {M::wrTrades, "WR Trades", "WR Trades", P::core},
    {M::oneToOneRate, "1:1 Rate", "1k1", P::core},
    {M::totalR, "Total Risk", "Total Risk", P::core},
    {M::realR, "Realized R", "Realized R", P::nowhere},
    {M::rLong, "Long R", "Long R", P::core},
    {M::rShort, "Short R", "Short R", P::core},
    {M::rslt1k1, "RSLT 1:1", "RSLT 1k1", P::core},
    {M::profitFactor, "Profit Factor", "PF", P::core},
    {M::expectancy, "Expectancy", "EXP", P::core},
    {M::avgWin, "Avg Win", "Avg Win", P::core},
    {M::maxLossSeq, "Max Loss Sequence", "Max Loss Seq", P::core},
    {M::maxDrawdown, "Max Drawdown", "Max DD", P::core},
    {M::sharpe, "Sharpe", "Sharpe", P::core},
    {M::wrFollowedPlan, "WR Plan", "WR Plan", P::psychology},
    {M::mistakesCostR, "Mistakes Cost R", "Mistakes Cost", P::psychology},
    {M::captureRate, "Capture Rate", "Capture Rate", P::tradeManagement},
    {M::rLeftOnTable, "R Left on Table", "R Left", P::tradeManagement},
    {M::planExecution, "Plan Execution", "Plan Exec", P::tradeManagement},
    {M::avgMaeR, "Avg MAE R", "", P::tradeManagement},
    {M::mfeCaptureRatio, "MFE Capture Ratio", "", P::tradeManagement},
    {M::payoffRatio, "Payoff Ratio", "Payoff", P::systemQuality},
    {M::sqn, "SQN", "SQN", P::systemQuality},
    {M::kellyPercent, "Kelly %", "Kelly %", P::systemQuality},
    {M::pnlNet, "Net PnL", "Net PnL", P::finance},
    {M::feeDrag, "Fee Drag", "Fee Drag", P::finance},
    {M::feePerRisk, "Fee per Risk", "Fee/Risk", P::finance},
    {M::tfAlignmentWR, "TF Alignment WR", "", P::nowhere},
    {M::wrLong, "Long WR", "", P::core},
    {M::wrShort, "Short WR", "", P::core},
    {M::wrSession, "WR Session", "", P::breakdownBlock},
    {M::rSession, "R Session", "", P::breakdownBlock},
    {M::wrEntryQuality, "WR Entry Quality", "", P::breakdownBlock},
    {M::rEntryQuality, "R Entry Quality", "", P::breakdownBlock},
    {M::wrStyle, "WR Style", "", P::breakdownBlock},
    {M::rStyle, "R Style", "", P::breakdownBlock},
    {M::rSetup, "R Setup", "", P::breakdownBlock},
    {M::wrEmotion, "WR Emotion", "", P::breakdownBlock},
    {M::rEmotion, "R Emotion", "", P::nowhere},
    {M::ddMistake, "Mistakes", "", P::breakdownBlock},
    {M::wrRightLevel, "WR Right Level", "", P::nowhere},
    {M::wrRightBias, "WR Right Bias", "", P::nowhere},
    {M::wrRightSetup, "WR Right Execution", "", P::nowhere},
};

// The by-category group has no column of its own, so it leaves the switch and ends as "nowhere".
// Without a default label, compilers can warn when a new category is not handled.
P placeOf(MetricCategory category) {
  switch (category) {
    case MetricCategory::core: return P::core;
    case MetricCategory::psychology: return P::psychology;
    case MetricCategory::tradeManagement: return P::tradeManagement;
    case MetricCategory::systemQuality: return P::systemQuality;
    case MetricCategory::finance: return P::finance;
    case MetricCategory::byCategory: break;
  }
  return P::nowhere;
}

}  // namespace

const std::vector<MetricLabelRow>& metricLabelTable() { return kRows; }

std::string metricFullLabel(MetricId id) { return std::string(kRows[static_cast<int>(id)].fullLabel); }

std::string metricShortLabel(MetricId id) {
  const auto& row = kRows[static_cast<int>(id)];
  // An empty short label falls back to the identifier, so avgMaeR is shown as "avgMaeR" and not as
  // its full label "Avg MAE R".
  return std::string(row.shortLabel.empty() ? metricIdName(id) : row.shortLabel);
}

// Membership is decided by the row's place, not by categoryOf. That is how realR stays out
// although its category is core.
std::vector<MetricId> metricIdsFor(MetricCategory category) {
  std::vector<MetricId> out;
  const P place = placeOf(category);
  // This early return is needed: "nowhere" is also a place that rows carry, so the filter below
  // would otherwise return realR, rEmotion and the other unplaced metrics.
  if (place == P::nowhere) return out;
  for (const auto& row : kRows)
    if (row.place == place) out.push_back(row.id);
  return out;
}

const std::vector<MetricId>& metricBreakdownBlocks() {
  // Holds the same metrics as the rows placed in breakdownBlock, written out by hand. Giving a
  // metric that place in the table does not add it here, so both need changing together.
  static const std::vector<MetricId> blocks = {M::wrSession, M::rSession, M::wrEntryQuality,
                                               M::rEntryQuality, M::wrStyle, M::rStyle,
                                               M::rSetup, M::wrEmotion, M::ddMistake};
  return blocks;
}

}  // namespace vp
