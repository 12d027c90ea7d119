#pragma once
// The prop-firm calculator's six inputs, for this run only, and its projection over the
// dashboard's trade list. The risk per trade is also the active risk of the whole
// application: risk utilisation everywhere reads it.
#include <memory>

#include "domain/statistics/prop_calculator.h"
#include "state/container/provider_container.h"

namespace vp::state {

namespace detail {
inline std::shared_ptr<ValueNotifier<double>> propInput(double value) {
  return std::make_shared<ValueNotifier<double>>(value);
}
}  // namespace detail

inline const NotifierProvider<ValueNotifier<double>> propProfitTargetProvider(
    "propProfitTargetProvider", [](Ref&) { return detail::propInput(9000.0); });
inline const NotifierProvider<ValueNotifier<double>> propMaxDrawdownProvider(
    "propMaxDrawdownProvider", [](Ref&) { return detail::propInput(4400.0); });
inline const NotifierProvider<ValueNotifier<double>> propDailyLossLimitProvider(
    "propDailyLossLimitProvider", [](Ref&) { return detail::propInput(2800.0); });
inline const NotifierProvider<ValueNotifier<double>> propSafetyMarginProvider(
    "propSafetyMarginProvider", [](Ref&) { return detail::propInput(0.3); });
inline const NotifierProvider<ValueNotifier<double>> propRiskPerTradeProvider(
    "propRiskPerTradeProvider", [](Ref&) { return detail::propInput(300.0); });
inline const NotifierProvider<ValueNotifier<double>> propRoundingToleranceProvider(
    "propRoundingToleranceProvider", [](Ref&) { return detail::propInput(0.05); });

extern const Provider<PropCalcInput> propCalcInputProvider;

// What the projection reads of the trades alone, worked out once per trade list so a
// keystroke in an input only redoes the input-dependent rest. A list of more trades than
// `propCalcInlineTradesProvider` is worked out on a worker, so a first visit does not hold
// the UI: loading meanwhile, holding the facts of the list before (when there were any);
// the facts of the latest list win, an earlier one's are dropped.
// The worker makes the projection for the inputs of the time as well, so the page it fills
// shows it without a pass of its own.
struct PropCalcWorked {
  PropCalcTradeFacts facts;
  PropCalcInput input;
  PropCalcResult result;
};
class PropCalcFactsWork : public AsyncNotifier<PropCalcWorked> {
 public:
  // A failure keeps the facts held before.
  void land(AsyncValue<PropCalcWorked> value) {
    if (value.hasError()) setError(std::move(value.error));
    else this->setState(std::move(value));
  }
};
extern const NotifierProvider<PropCalcFactsWork> propCalcTradeFactsWorkProvider;
extern const Provider<size_t> propCalcInlineTradesProvider;
// The facts as they are now: those of the list before while the new ones are worked out,
// none before the first arrive.
extern const Provider<PropCalcTradeFacts> propCalcTradeFactsProvider;
extern const Provider<PropCalcResult> propCalcResultProvider;

}  // namespace vp::state
