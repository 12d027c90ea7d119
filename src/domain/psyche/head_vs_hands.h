#pragma once
// Head versus hands: is the R lost on stop-outs lost to the trader's state or to
// execution and the market?
#include <vector>

#include "domain/psyche/psyche_types.h"

namespace vp {

HeadVsHands computeHeadVsHands(const std::vector<TradeSignal>& signals);

}  // namespace vp
