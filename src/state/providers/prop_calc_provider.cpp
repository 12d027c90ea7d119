#include "state/providers/prop_calc_provider.h"

#include <QCoreApplication>

#include <exception>

#include "services/platform/worker_pool.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/stream_notifier.h"
#include "state/providers/worker_figures.h"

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

// A few thousand trades give their facts in well under a millisecond.
const Provider<size_t> propCalcInlineTradesProvider("propCalcInlineTradesProvider", [](Ref&) { return size_t(5000); });

namespace {
PropCalcWorked workOut(const TradeStatsList& trades, const PropCalcInput& input) {
  PropCalcWorked w{propCalcTradeFacts(trades), input, {}};
  w.result = computePropCalc(input, w.facts);
  return w;
}
}  // namespace

const NotifierProvider<PropCalcFactsWork> propCalcTradeFactsWorkProvider(
    "propCalcTradeFactsWorkProvider", [](Ref& ref) {
      auto n = keepPreviousWhileLoading(ref, std::make_shared<PropCalcFactsWork>(), 0);
      // The list is never changed once handed out (a later change makes a copy), so the
      // worker reads it as it is. The inputs are read, not watched: a keystroke redoes only
      // the projection, from these facts.
      TradeStatsListPtr trades = ref.watch(domainTradeStatsProvider);
      const PropCalcInput input = ref.read(propCalcInputProvider);
      // Without an event loop there is no thread to hand the facts back to.
      if (trades->size() <= ref.watch(propCalcInlineTradesProvider) || QCoreApplication::instance() == nullptr) {
        n->land(AsyncValue<PropCalcWorked>::data(workOut(*trades, input)));
        return n;
      }
      landFromWorker<PropCalcWorked>(std::weak_ptr<PropCalcFactsWork>(n),
                                     [trades = std::move(trades), input] { return workOut(*trades, input); });
      return n;
    });

const Provider<PropCalcTradeFacts> propCalcTradeFactsProvider("propCalcTradeFactsProvider", [](Ref& ref) {
  const auto& work = ref.watch(propCalcTradeFactsWorkProvider);
  return work.value ? work.value->facts : PropCalcTradeFacts{};
});

const Provider<PropCalcResult> propCalcResultProvider("propCalcResultProvider", [](Ref& ref) {
  const PropCalcInput& input = ref.watch(propCalcInputProvider);
  // The projection made with the facts serves while the inputs are those it was made for.
  if (const auto& work = ref.watch(propCalcTradeFactsWorkProvider); work.value && work.value->input == input)
    return work.value->result;
  return computePropCalc(input, ref.watch(propCalcTradeFactsProvider));
});

}  // namespace vp::state
