#pragma once
// Pure statistics over lists of TradeStats. R figures read effectiveNetR, money
// figures pnlNet. Win rates count by result code; a few figures count by the sign of
// R, and say so. Nothing is cached and no list is changed.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "domain/statistics/group_metrics.h"
#include "domain/statistics/summary_metrics.h"
#include "domain/statistics/trade_stats.h"

namespace date {
class time_zone;
}

namespace vp {

struct EquityCurvePoint {
  int64_t tradeIndex = 0;
  std::string tradeId;
  int64_t exitTime = 0;  // epoch ms
  double rValue = 0;
  double cumulativeR = 0;
  double pnlNet = 0;
  double cumulativePnl = 0;
  bool operator==(const EquityCurvePoint&) const = default;
};

struct CalendarDay {
  // Local midnight (machine zone) of the exit's date as read in the display zone.
  int64_t date = 0;
  int64_t tradesCount = 0;
  int64_t winCount = 0;
  int64_t lossCount = 0;
  double totalR = 0;
  double totalPnlNet = 0;
  bool operator==(const CalendarDay&) const = default;
};

// Trade id -> yes/no value of a RIGHT_LEVEL / RIGHT_BIAS / RIGHT_SETUP column.
using BoolByTradeId = std::unordered_map<std::string, std::optional<bool>>;
using TradeKeyFn = std::function<std::optional<std::string>(const TradeStats&)>;

class StatisticsEngine {
 public:
  using List = std::vector<TradeStats>;

  static bool isWinResult(const SharedText& code);
  static bool isLossResult(const SharedText& code);
  static bool isBreakEvenResult(const SharedText& code);

  // Trades with an exit time, by exit time, ties by trade id (byte order).
  static List chronological(const List& trades);

  static SummaryMetrics computeSummary(const List& trades);

  static int64_t tradesCount(const List& trades);
  static double winRateScenario(const List& trades);
  static double winRateTrades(const List& trades);
  static double oneToOneRate(const List& trades);
  static double totalR(const List& trades);
  static double rLong(const List& trades);
  static double rShort(const List& trades);
  static double rslt1k1(const List& trades);
  static double profitFactor(const List& trades);
  static double expectancy(const List& trades);
  static double avgWin(const List& trades);
  static double avgLoss(const List& trades);
  static int64_t maxLossSequence(const List& trades);
  static int64_t maxWinSequence(const List& trades);
  static double maxDrawdown(const List& trades);
  static double maxDrawdownPnl(const List& trades);
  static double sharpe(const List& trades);
  static BestFixedR bestFixedR(const List& trades);
  static std::optional<double> wrFollowedPlan(const List& trades);
  static std::optional<double> mistakesCostR(const List& trades);
  static std::optional<double> captureRate(const List& trades);
  static std::optional<double> rLeftOnTable(const List& trades);
  static std::optional<double> planExecution(const List& trades);
  static std::optional<double> payoffRatio(const List& trades);
  static std::optional<double> sqn(const List& trades);
  static std::optional<double> kellyPercent(const List& trades);
  static std::optional<double> feeDrag(const List& trades);
  static std::optional<double> feePerRisk(const List& trades);
  static std::optional<double> tfAlignmentWR(const List& trades);
  static std::optional<double> avgMaeR(const List& trades);
  static double winRatePnl(const List& trades);
  static double profitFactorPnl(const List& trades);
  static double expectancyPnl(const List& trades);
  static double avgWinPnl(const List& trades);
  static double avgLossPnl(const List& trades);
  static double pnlLong(const List& trades);
  static double pnlShort(const List& trades);
  // (sum of positive R, sum of negative R)
  static std::pair<double, double> grossSplitR(const List& trades);

  // Group-by: a key text holding a JSON array puts the trade in every group it names.
  static GroupedMetrics groupBy(const List& trades, const std::string& label,
                                const TradeKeyFn& keyOf);
  static GroupedMetrics winRateBySession(const List& trades);
  static GroupedMetrics winRateByDirection(const List& trades);
  static GroupedMetrics winRateByEntryQuality(const List& trades);

  static DetailedBreakdown computeDetailedBreakdown(
      const List& trades, const BoolByTradeId* rightBiasByTradeId = nullptr,
      const BoolByTradeId* rightLevelByTradeId = nullptr,
      const BoolByTradeId* rightSetupByTradeId = nullptr);
  static double wrLongByResult(const List& trades);
  static double wrShortByResult(const List& trades);
  static std::vector<SessionBreakdown> sessionBreakdowns(const List& trades);
  static std::vector<EntryPointBreakdown> entryPointBreakdowns(const List& trades);
  static std::vector<StyleBreakdown> styleBreakdowns(const List& trades);
  static std::optional<std::vector<GroupMetrics>> wrByEmotion(const List& trades);
  static std::optional<std::vector<GroupMetrics>> ddByMistake(const List& trades);
  static std::optional<GroupedMetrics> rBySetup(const List& trades);
  static std::optional<std::vector<GroupMetrics>> wrByBooleanBucket(const List& trades,
                                                                    const BoolByTradeId* map);

  // One point per trade with an exit time, in chronological order.
  static std::vector<EquityCurvePoint> computeEquityCurve(const List& trades);
  // One day per exit date in `displayZone` (null: UTC), ascending.
  static std::vector<CalendarDay> computeCalendarData(const List& trades,
                                                      const date::time_zone* displayZone);
};

// Splits a key text into group keys: a JSON array gives its items, anything else
// (not JSON, or JSON that is no array) is the one key; absent or empty gives none.
std::vector<std::string> expandKeyValues(const SharedText& text);

}  // namespace vp
