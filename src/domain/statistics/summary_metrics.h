#pragma once
// The 38 summary metrics of one list of trades. Percentages run 0..100; a profit
// factor with gains and no losses is +infinity (test with std::isinf).
#include <cstdint>
#include <optional>

namespace vp {

struct BestFixedR {
  double optimalR = 0;
  double totalResult = 0;
  int64_t tradesUsed = 0;
  bool operator==(const BestFixedR&) const = default;
};

struct SummaryMetrics {
  int64_t tradesCount = 0;
  double winRateScenario = 0;
  double winRateTrades = 0;
  // Trades whose result code is a win or a loss: without any, winRateTrades means nothing.
  int64_t decidedTradesCount = 0;
  // Trades with a net R: without any, the R figures mean nothing.
  int64_t tradesWithRCount = 0;
  double oneToOneRate = 0;
  double totalR = 0;
  double totalPnlNet = 0;
  double rLong = 0;
  double rShort = 0;
  double rslt1k1 = 0;
  double profitFactor = 0;
  double expectancy = 0;
  double avgWin = 0;
  double avgLoss = 0;
  int64_t maxLossSequence = 0;
  double maxDrawdown = 0;
  double maxDrawdownPnl = 0;
  double sharpe = 0;
  BestFixedR bestFixedR;
  std::optional<double> wrFollowedPlan;
  std::optional<double> mistakesCostR;
  std::optional<double> captureRate;
  std::optional<double> rLeftOnTable;
  std::optional<double> planExecution;
  std::optional<double> payoffRatio;
  std::optional<double> sqn;
  std::optional<double> kellyPercent;
  std::optional<double> feeDrag;
  std::optional<double> feePerRisk;
  std::optional<double> tfAlignmentWR;
  std::optional<double> avgMaeR;
  std::optional<double> mfeCaptureRatio;
  double winRatePnl = 0;
  double profitFactorPnl = 0;
  double expectancyPnl = 0;
  double avgWinPnl = 0;
  double avgLossPnl = 0;
  double pnlLong = 0;
  double pnlShort = 0;

  // The summary of an empty list.
  static const SummaryMetrics& empty();
  bool operator==(const SummaryMetrics&) const = default;
};

}  // namespace vp
