#pragma once
// How a sheet's trades would fare in a prop-firm evaluation: the risk per trade its rules
// allow, the time to the target, losing-streak odds, contracts per instrument, what rounding
// contract counts costs, and replays of the trades at a given risk. Pure; infinity stands for
// "no limit" and the markers 0, 9999, -1 and 2147483647 for what cannot be computed.
#include <cstdint>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "domain/statistics/trade_stats.h"

namespace vp {

struct PropCalcInput {
  double profitTarget = 9000;
  double maxDrawdown = 4400;
  double dailyLossLimit = 2800;
  double safetyMargin = 0.3;  // clamped into [0, 1] wherever it is used
  double riskPerTrade = 300;
  double roundingTolerance = 0.05;
  bool operator==(const PropCalcInput&) const = default;
};

enum class PropCalcVerdict { insufficientData, fail, risky, pass };
enum class PropCalcStatus { passed, ddFail, dllFail, inProgress };

struct StreakRow {
  int64_t length = 0;
  double probability = 0;
  int64_t oncePerTrades = 0;
  double lossAmount = 0;
  double mddPercent = 0;
  bool operator==(const StreakRow&) const = default;
};

struct InstrumentUtilization {
  std::string ticker;
  double avgRiskPerContract = 0;
  int64_t trades = 0;
  int64_t contracts = 0;
  double utilizationPct = 0;
  bool operator==(const InstrumentUtilization&) const = default;
};

struct RoundingAnalysisResult {
  int64_t tradesAnalysed = 0;
  int64_t tradesWithRequiredFields = 0;
  double risk = 0;
  double floorSaved = 0;
  double floorMissed = 0;
  double floorNet = 0;
  double smartExtraLoss = 0;
  double smartExtraGain = 0;
  double smartNet = 0;
  double toleranceFraction = 0.05;

  static const RoundingAnalysisResult& empty();
  RoundingAnalysisResult copyWithRisk(double value) const;
  RoundingAnalysisResult copyWithToleranceFraction(double value) const;
  RoundingAnalysisResult copyWithTradesWithRequiredFields(int64_t value) const;
  bool operator==(const RoundingAnalysisResult&) const = default;
};

struct PropCalcResult {
  static constexpr double kNoLimit = std::numeric_limits<double>::infinity();

  double strategyDrawdownR = 0;
  double worstDayR = 0;
  double winRate = 0;
  double payoffRatio = 0;
  double breakEvenWinRate = 1;
  double edge = -1;
  int64_t streak99 = 0;
  double ddRiskCap = kNoLimit;
  double dllRiskCap = kNoLimit;
  double streakRiskCap = kNoLimit;
  double recommendedRisk = kNoLimit;
  double expectancyR = 0;
  double tradesPerMonth = 0;
  double projectedMonthlyPnl = 0;
  bool meetsMonthlyTarget = false;
  double tradesPerDay = 0;
  double projectedDailyPnl = 0;
  int64_t daysToTarget = -1;
  PropCalcVerdict verdict = PropCalcVerdict::insufficientData;
  std::string verdictReason = "Not enough trades to project a prop firm pass.";
  std::vector<InstrumentUtilization> instruments;
  RoundingAnalysisResult rounding;
  double totalR = 0;
  double pnlAtRisk = 0;
  double pnlAtRecommended = 0;
  PropCalcStatus statusAtRisk = PropCalcStatus::inProgress;
  PropCalcStatus statusAtRecommended = PropCalcStatus::inProgress;
  std::vector<StreakRow> streakTable;
  int64_t rTradeCount = 0;
  int64_t tradeCount = 0;
  int64_t dayCount = 0;

  static const PropCalcResult& empty();
  PropCalcResult copyWith(int64_t tradeCount, int64_t dayCount) const;
  // NaN compares unequal to itself: two results are equal when every field matches,
  // NaN matching NaN, so a cached recompute can be checked against a cold one.
  bool operator==(const PropCalcResult&) const;
};

// What depends on the trades alone: worked out once per trade list and reused on every
// change of an input.
struct PropCalcTradeFacts {
  int64_t tradeCount = 0;
  int64_t dayCount = 0;
  int64_t spanDays = 1;
  std::vector<double> rValues;  // of the R trades, in list order
  double strategyDrawdownR = 0;
  double worstDayR = 0;
  double winRate = 0;
  double avgWin = 0;
  double avgLoss = 0;
  double expectancyR = 0;
  double totalR = 0;
  // The R trades with an exit time, by exit time: (R, exit day key).
  std::vector<std::pair<double, int64_t>> chronologicalR;
  // Per ticker in order of first appearance: (ticker, sum of risk $, count).
  std::vector<std::tuple<std::string, double, int64_t>> tickerRisk;
  // (R, risk $) of the trades that have both, risk above 0, in list order.
  std::vector<std::pair<double, double>> roundingInputs;
};

PropCalcTradeFacts propCalcTradeFacts(const std::vector<TradeStats>& trades);
PropCalcResult computePropCalc(const PropCalcInput& input, const PropCalcTradeFacts& facts);
PropCalcResult computePropCalc(const PropCalcInput& input, const std::vector<TradeStats>& trades);

// The lengths of the losing-streak table for a number of losses that use up the drawdown.
std::vector<int64_t> streakLengths(int64_t maxLosses);

// A double to a 64-bit integer, saturating at the ends; NaN must be checked before.
int64_t saturatingInt64(double value);

}  // namespace vp
