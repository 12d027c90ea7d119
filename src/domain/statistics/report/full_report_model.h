#pragma once
// The values of the on-screen full report: thirteen sections of label/value rows, best and
// worst tables and the long/short table, built once from the report's inputs. The widgets
// only lay this out; a value whose template columns are missing carries the names of the
// columns to add instead.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "domain/statistics/group_metrics.h"
#include "domain/statistics/report/best_worst_breakdown.h"
#include "domain/statistics/summary_metrics.h"
#include "domain/statistics/trade_stats.h"
#include "domain/utils/json.h"
#include "domain/utils/trade_cells.h"

namespace vp {

using SemanticTypes = std::set<std::string>;
// Alternatives, each a list of semantic types; met when one alternative is all available.
// [[]] and [] are always met.
using Requirement = std::vector<std::vector<std::string>>;
// 0xRRGGBB; none paints the neutral value colour.
using ReportColor = std::optional<uint32_t>;

inline constexpr uint32_t kReportGreen = 0x4D9C76;
inline constexpr uint32_t kReportRed = 0xF06666;

// The missing types of the alternative that misses the fewest (the earlier one on a tie);
// empty when the requirement is met.
std::vector<std::string> shortestMissing(const Requirement& requirement, const SemanticTypes& available);
// The same as column display names (a code without one shows as itself).
std::vector<std::string> missingColumnNames(const Requirement& requirement, const SemanticTypes& available);
// Green above 0 (+∞ too), red below, none for none, NaN or exactly 0.
ReportColor signedColor(std::optional<double> value);

struct MetricCell {
  std::string text;
  Requirement requirement;
  ReportColor color;
  std::vector<std::string> missing;  // display names; non-empty replaces the text
  bool operator==(const MetricCell&) const = default;
};

struct ReportRow {
  std::string label;
  MetricCell cell;
  bool operator==(const ReportRow&) const = default;
};

ReportRow metricRow(const SemanticTypes& available, const std::string& label, const Requirement& requirement,
                    const std::string& text);
ReportRow signedMetricRow(const SemanticTypes& available, const std::string& text, const std::string& label,
                          std::optional<double> value, const Requirement& requirement);

struct BreakdownRow {
  std::string label;
  std::string bestGroups;  // joined with ", "; empty when there is nothing to show
  std::string bestValue;
  ReportColor bestColor;
  std::string worstGroups;
  std::string worstValue;
  ReportColor worstColor;
  std::vector<std::string> missingColumns;  // display names
  bool operator==(const BreakdownRow&) const = default;
};

// Required types that are not available, as display names, in the order given.
std::vector<std::string> resolveMissing(const std::vector<std::string>& required, const SemanticTypes& available);
std::string fmtForMetric(BreakdownMetric metric, const std::optional<std::string>& currency, double value);
ReportColor colorForMetric(BreakdownMetric metric, double value);

BreakdownRow buildBreakdownRow(const SemanticTypes& available, const std::string& label, const BucketKeyFn& keyOf,
                               BreakdownMetric metric, const std::vector<std::string>& required,
                               const std::vector<TradeStats>& trades,
                               const std::optional<std::string>& asset = std::nullopt);
BreakdownRow buildMultiBreakdownRow(const SemanticTypes& available, const std::string& label,
                                    const BucketKeysFn& keysOf, const std::vector<std::string>& required,
                                    const std::vector<TradeStats>& trades);
BreakdownRow buildBucketsBreakdownRow(const SemanticTypes& available, const Buckets& buckets);

struct LongShortRow {
  std::string label;
  std::string longText;
  ReportColor longColor;
  std::string shortText;
  ReportColor shortColor;
  bool operator==(const LongShortRow&) const = default;
};

struct ReportSectionModel {
  enum class Kind { table, breakdown, longShort };
  std::string title;
  Kind kind = Kind::table;
  std::vector<ReportRow> rows;              // table
  std::vector<BreakdownRow> breakdown;      // breakdown
  std::vector<LongShortRow> longShort;      // longShort
  bool hasDirection = true;                 // longShort: false shows only the "Direction" pill
  // The row labelled `label`; throws std::out_of_range without one.
  const ReportRow& row(const std::string& label) const;
  const BreakdownRow& breakdownRow(const std::string& label) const;
  const LongShortRow& longShortRow(const std::string& label) const;
  bool operator==(const ReportSectionModel&) const = default;
};

// trade id -> the trade's cell map (column id -> value). Not owned: the caller keeps the
// maps alive while the model is built.
using TradeCellsById = std::unordered_map<std::string, CellsRef>;

struct FullReportInputs {
  const std::vector<TradeStats>* trades = nullptr;  // not owned; none: no trades
  SemanticTypes available;
  std::map<std::string, std::string> columnIdByType;
  const TradeCellsById* cells = nullptr;  // not owned; none: no cells
  std::optional<std::string> currency;
  bool use24h = true;
  // The summary of exactly these trades when the caller already has it.
  const SummaryMetrics* summary = nullptr;
};

struct FullReportModel {
  ReportSectionModel overview, tradeCounts, strategyQuality, winRates, pnlBreakdown, averages, tradingDays, streaks,
      drawdownRisk, edgeVsHole, time, longShort;
  std::optional<ReportSectionModel> symbols;  // only with two distinct symbols or more

  // The page's six rows of two columns, top to bottom.
  std::vector<std::pair<std::vector<const ReportSectionModel*>, std::vector<const ReportSectionModel*>>> pageRows()
      const;
  // Every section, in page order; throws std::out_of_range for an unknown title.
  const ReportSectionModel& section(const std::string& title) const;
};

FullReportModel buildFullReportModel(const FullReportInputs& inputs);

// The sections on their own.
ReportSectionModel sectionOverview(const SummaryMetrics& s, const SemanticTypes& available,
                                   const std::optional<std::string>& currency);
ReportSectionModel sectionTradeCounts(const std::vector<TradeStats>& trades, const SemanticTypes& available);
ReportSectionModel sectionStrategyQuality(const SummaryMetrics& s, const SemanticTypes& available,
                                          const std::optional<std::string>& currency);
ReportSectionModel sectionWinRates(const SummaryMetrics& s, const DetailedBreakdown& b,
                                   const std::vector<TradeStats>& trades, const SemanticTypes& available);
ReportSectionModel sectionPnlBreakdown(const SummaryMetrics& s, const std::vector<TradeStats>& trades,
                                       const SemanticTypes& available, const std::optional<std::string>& currency);
ReportSectionModel sectionAverages(const SummaryMetrics& s, const std::vector<TradeStats>& trades,
                                   const SemanticTypes& available);
ReportSectionModel sectionTradingDays(const std::vector<TradeStats>& trades, const SemanticTypes& available,
                                      const std::optional<std::string>& currency);
ReportSectionModel sectionStreaks(const SummaryMetrics& s, const std::vector<TradeStats>& trades,
                                  const SemanticTypes& available, const std::optional<std::string>& currency);
ReportSectionModel sectionDrawdownRisk(const SummaryMetrics& s, const std::vector<TradeStats>& trades,
                                       const SemanticTypes& available, const std::optional<std::string>& currency);
ReportSectionModel sectionLongShort(const std::vector<TradeStats>& trades, const SemanticTypes& available,
                                    const std::optional<std::string>& currency);
ReportSectionModel sectionEdgeVsHole(const std::vector<TradeStats>& trades, const SemanticTypes& available,
                                     const TradeCellsById& cells,
                                     const std::map<std::string, std::string>& columnIdByType);
ReportSectionModel sectionTime(const std::vector<TradeStats>& trades, const SemanticTypes& available, bool use24h);
ReportSectionModel sectionSymbols(const std::vector<TradeStats>& trades, const SemanticTypes& available,
                                  const std::optional<std::string>& currency);

// Distinct trimmed, non-empty tickers.
size_t distinctSymbolCount(const std::vector<TradeStats>& trades);

}  // namespace vp
