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
// keystroke in an input only redoes the input-dependent rest.
extern const Provider<PropCalcTradeFacts> propCalcTradeFactsProvider;
extern const Provider<PropCalcResult> propCalcResultProvider;

}  // namespace vp::state
