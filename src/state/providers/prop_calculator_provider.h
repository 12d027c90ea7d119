#pragma once
// The prop calculator's risk per trade, in account currency, for this run.
#include <memory>

#include "state/container/provider_container.h"

namespace vp::state {

inline const NotifierProvider<ValueNotifier<double>> propRiskPerTradeProvider(
    "propRiskPerTradeProvider", [](Ref&) { return std::make_shared<ValueNotifier<double>>(300.0); });

}  // namespace vp::state
