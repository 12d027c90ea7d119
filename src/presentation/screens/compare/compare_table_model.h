#pragma once
// The cells of the compare table: twelve metrics, each a column of slice 1, slice 2 and
// their difference (slice 2 minus slice 1), in R or in money. A difference is green when
// the metric moved the good way, red when it moved the bad way, grey when it did not move.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "domain/statistics/summary_metrics.h"

namespace vp::compare {

enum class Format { integer, percent, r, pnl, decimal2 };

namespace colors {
inline constexpr uint32_t value = 0xD4D4D4;
inline constexpr uint32_t better = 0x4D9C76;
inline constexpr uint32_t worse = 0xF06666;
inline constexpr uint32_t neutral = 0x9E9EA3;
}  // namespace colors

// Which column a metric cannot do without.
enum class Needs { nothing, resultColumn, valueColumn };

// One metric as the table knows it, in both modes.
struct MetricSpec {
  const char* rLabel;
  const char* moneyLabel;
  double (*rSource)(const SummaryMetrics&);
  double (*moneySource)(const SummaryMetrics&);
  Format rFormat;
  Format moneyFormat;
  bool higherIsBetter;
  Needs needs;
};
// The twelve, in column order.
const std::vector<MetricSpec>& metricSpecs();

struct RawMetric {
  std::string label;
  double value1 = 0;
  double value2 = 0;
  Format format = Format::integer;
  bool higherIsBetter = true;
  bool unavailable = false;
};

struct Cell {
  std::string text;
  uint32_t color = colors::value;
  bool operator==(const Cell&) const = default;
};

struct MetricCol {
  std::string label;
  Cell slice1, slice2, delta;
};

// "—" for 0 or NaN; otherwise the value in its format (money with its sign).
std::string _fmtValue(Format format, const std::optional<std::string>& currency, double value);
// "—" for 0 or NaN; otherwise "↑" or "↓" and the size in the format (money without sign).
std::string _fmtDelta(Format format, const std::optional<std::string>& currency, double difference);
// The colour of a difference.
uint32_t deltaColor(double difference, bool higherIsBetter);

MetricCol metricColumn(const RawMetric& metric, const std::optional<std::string>& currency);
// The twelve columns; `columnTypes` are the semantic types among the sheet's columns.
std::vector<MetricCol> _buildColumns(const SummaryMetrics& s1, const SummaryMetrics& s2, bool money,
                                     const std::optional<std::string>& currency,
                                     const std::set<std::string>& columnTypes);

inline constexpr const char* kValueColumnR = "NET_RISK_RESULT";
inline constexpr const char* kValueColumnMoney = "PNL_NET";
inline constexpr const char* kResultColumn = "TRADE_RESULT";

}  // namespace vp::compare
