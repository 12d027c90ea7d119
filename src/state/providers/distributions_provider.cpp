#include "state/providers/distributions_provider.h"

#include "state/providers/dashboard_provider.h"
#include "state/providers/metric_mode_provider.h"

namespace vp::state {

namespace {
bool money(Ref& ref) { return ref.watch(distributionMetricModeProvider) == MetricMode::pnl; }
const TradeStatsList& domain(Ref& ref) {
  static const TradeStatsList kEmpty;
  const auto& list = ref.watch(domainTradeStatsProvider);
  return list ? *list : kEmpty;
}
}  // namespace

const Provider<std::vector<DistributionBin>> pnlDistributionFullProvider("pnlDistributionFullProvider", [](Ref& ref) {
  const bool m = money(ref);
  const auto& trades = domain(ref);
  return m ? computeDollarPnlDistribution(trades) : computePnlDistribution(trades);
});

const Provider<StreakInfo> streakDistributionProvider("streakDistributionProvider", [](Ref& ref) {
  const bool m = money(ref);
  const auto& trades = domain(ref);
  return m ? computeDollarStreakDistribution(trades) : computeStreakDistribution(trades);
});

const Provider<WinLossComparison> winLossComparisonProvider("winLossComparisonProvider", [](Ref& ref) {
  const bool m = money(ref);
  const auto& trades = domain(ref);
  return m ? computeDollarWinLossComparison(trades) : computeWinLossComparison(trades);
});

}  // namespace vp::state
