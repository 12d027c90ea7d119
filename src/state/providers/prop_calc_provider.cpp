#include "state/providers/prop_calc_provider.h"

#include "state/providers/dashboard_provider.h"

namespace vp::state {

const Provider<PropCalcInput> propCalcInputProvider("propCalcInputProvider", [](Ref& ref) {
  PropCalcInput in;
  in.profitTarget = ref.watch(propProfitTargetProvider);
  in.maxDrawdown = ref.watch(propMaxDrawdownProvider);
  in.dailyLossLimit = ref.watch(propDailyLossLimitProvider);
  in.safetyMargin = ref.watch(propSafetyMarginProvider);
  in.riskPerTrade = ref.watch(propRiskPerTradeProvider);
  in.roundingTolerance = ref.watch(propRoundingToleranceProvider);
  return in;
});

const Provider<PropCalcTradeFacts> propCalcTradeFactsProvider(
    "propCalcTradeFactsProvider", [](Ref& ref) { return propCalcTradeFacts(*ref.watch(domainTradeStatsProvider)); });

const Provider<PropCalcResult> propCalcResultProvider("propCalcResultProvider", [](Ref& ref) {
  return computePropCalc(ref.watch(propCalcInputProvider), ref.watch(propCalcTradeFactsProvider));
});

}  // namespace vp::state
