#pragma once
// Metric ids, their categories, and the display chips of the metrics banners. The
// names of MetricId values are stored by the pinned-metrics preferences.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vp {

enum class MetricId {
  tradesCount,
  wrScenario,
  wrTrades,
  oneToOneRate,
  totalR,
  realR,
  rLong,
  rShort,
  rslt1k1,
  profitFactor,
  expectancy,
  avgWin,
  maxLossSeq,
  maxDrawdown,
  sharpe,
  wrFollowedPlan,
  mistakesCostR,
  captureRate,
  rLeftOnTable,
  planExecution,
  avgMaeR,
  mfeCaptureRatio,
  payoffRatio,
  sqn,
  kellyPercent,
  pnlNet,
  feeDrag,
  feePerRisk,
  tfAlignmentWR,
  wrLong,
  wrShort,
  wrSession,
  rSession,
  wrEntryQuality,
  rEntryQuality,
  wrStyle,
  rStyle,
  rSetup,
  wrEmotion,
  rEmotion,
  ddMistake,
  wrRightLevel,
  wrRightBias,
  wrRightSetup,
};
inline constexpr int kMetricIdCount = 44;

enum class MetricCategory { core, psychology, tradeManagement, systemQuality, finance, byCategory };

// "tradesCount", ...; the stored form.
std::string_view metricIdName(MetricId id);
// "MetricId.tradesCount"
std::string toString(MetricId id);
// From the bare name ("sharpe") or the text form ("MetricId.sharpe").
std::optional<MetricId> metricIdFromName(std::string_view name);
MetricCategory categoryOf(MetricId id);
// "MetricCategory.core"
std::string toString(MetricCategory category);

// Opaque ARGB colours of chip values.
namespace metric_colors {
inline constexpr uint32_t green = 0xFF4D9C76;
inline constexpr uint32_t red = 0xFFF06666;
inline constexpr uint32_t grey = 0xFF9E9EA3;
inline constexpr uint32_t amber = 0xFFF5B945;
inline constexpr uint32_t white = 0xFFF5F5F7;
}  // namespace metric_colors

struct MetricChipData {
  MetricId id = MetricId::tradesCount;
  std::string label;
  std::string value;
  uint32_t color = metric_colors::white;
  int kind = 1;  // 1: a metric's headline chip; 2: one chip of a per-group series
  bool operator==(const MetricChipData&) const = default;
};

}  // namespace vp
