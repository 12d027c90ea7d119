#pragma once
// The distributions tab's three figures over the domain list, in R or in money as the
// tab's metric mode says. A mentor's nested scope replaces the domain list and the mode;
// these holders follow the scope they are read in.
#include <vector>

#include "domain/statistics/distributions.h"
#include "state/container/provider_container.h"

namespace vp::state {

extern const Provider<std::vector<DistributionBin>> pnlDistributionFullProvider;
extern const Provider<StreakInfo> streakDistributionProvider;
extern const Provider<WinLossComparison> winLossComparisonProvider;

}  // namespace vp::state
