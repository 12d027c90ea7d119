#pragma once
// Trades sliced by time: buckets of the day, weekday, session, holding time, place
// within the day and weekday x time of day. Win rates count by result code; the
// holding-time views class by the sign of the chosen value.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "domain/statistics/trade_stats.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/shared_text.h"

namespace vp {

enum class TimeAnalysisTzMode { local, utc, custom };

// Reads an instant (epoch ms) as wall-clock fields in the analysis zone.
using TzConverter = std::function<DateTimeFields(int64_t epochMs)>;

// `local`: the display zone (null: UTC); `utc`: UTC; `custom`: the named IANA zone,
// looked up once here. Throws std::invalid_argument("Unknown time zone: X") for an
// unknown custom zone.
TzConverter timeAnalysisTzConverter(TimeAnalysisTzMode mode, const std::string& customZoneName,
                                    const date::time_zone* displayZone);

struct HourMetrics {
  int bucketStartMinute = 0;
  int bucketMinutes = 0;
  int64_t tradeCount = 0;
  double totalR = 0, avgR = 0, totalPnl = 0, avgPnl = 0;
  double winRateR = 0, winRatePnl = 0, profitFactorR = 0, profitFactorPnl = 0;
  double medianPnl = 0, medianR = 0, topWinnerPctPnl = 0, topWinnerPctR = 0;
  bool operator==(const HourMetrics&) const = default;
};

struct DayOfWeekMetrics {
  int weekday = 1;  // 1 = Monday ... 7 = Sunday
  std::string label;
  int64_t tradeCount = 0;
  double totalR = 0, avgR = 0, totalPnl = 0, avgPnl = 0;
  double winRateR = 0, winRatePnl = 0, profitFactorR = 0, profitFactorPnl = 0;
  bool operator==(const DayOfWeekMetrics&) const = default;
};

struct SessionMetrics {
  std::string session;
  int64_t tradeCount = 0;
  double totalR = 0, avgR = 0, totalPnl = 0, avgPnl = 0;
  double winRateR = 0, winRatePnl = 0, profitFactorR = 0, profitFactorPnl = 0;
  double medianPnl = 0, medianR = 0, topWinnerPctPnl = 0, topWinnerPctR = 0;
  bool operator==(const SessionMetrics&) const = default;
};

struct TradeSequenceMetrics {
  int position = 1;  // 5 stands for the fifth and every later trade of a day
  std::string label;
  int64_t tradeCount = 0;
  double totalR = 0, avgR = 0, totalPnl = 0, avgPnl = 0;
  double winRateR = 0, winRatePnl = 0;
  bool operator==(const TradeSequenceMetrics&) const = default;
};

struct HeatmapCell {
  int bucketStartMinute = 0;
  int bucketMinutes = 0;
  int weekday = 1;
  int64_t tradeCount = 0;
  double totalR = 0, avgR = 0, avgPnl = 0, winRate = 0;
  bool operator==(const HeatmapCell&) const = default;
};

struct HoldTimeSlotMetrics {
  std::string label;  // "09–10"
  double avgWinHoldMinutes = 0;
  double avgLossHoldMinutes = 0;
  bool operator==(const HoldTimeSlotMetrics&) const = default;
};

struct HoldTimePoint {
  double holdMinutes = 0;
  double rValue = 0;
  double pnlNet = 0;
  SharedText tradeResult;
  bool operator==(const HoldTimePoint&) const = default;
};

struct TrendLine {
  double slope = 0;
  double intercept = 0;
  bool operator==(const TrendLine&) const = default;
};

struct HoldTimeScatter {
  std::vector<HoldTimePoint> points;
  TrendLine trend;
  bool operator==(const HoldTimeScatter&) const = default;
};

using TradeList = std::vector<TradeStats>;

// Bucket sizes below 1 mean 60 minutes.
std::vector<HourMetrics> computeTimeAnalysis(const TradeList& trades, int bucketMinutes,
                                             const TzConverter& zoned);
std::vector<DayOfWeekMetrics> computeDayOfWeek(const TradeList& trades, const TzConverter& zoned);
std::vector<SessionMetrics> computeSessionPerformance(const TradeList& trades);
std::vector<HoldTimeSlotMetrics> computeHoldTimeBySlot(const TradeList& trades,
                                                       const TzConverter& zoned, bool money);
HoldTimeScatter computeHoldTimeScatter(const TradeList& trades, bool money);
std::vector<HeatmapCell> computeHeatmap(const TradeList& trades, const TzConverter& zoned,
                                        int bucketMinutes = 60);
std::vector<TradeSequenceMetrics> computeTradeSequence(const TradeList& trades,
                                                       const TzConverter& zoned);

}  // namespace vp
