#pragma once
// The hyper-edge search as state: the minimum trades a combination needs (for the run, not
// stored) and the search over the domain list. Each change of either makes the holder again,
// and dropping the old one cancels its search, so only the latest search is ever shown.
// A mentor's nested scope overrides the minimum and the domain list; the search follows.
#include <cstdint>
#include <memory>

#include "domain/statistics/optimizer/combinatorial_optimizer.h"
#include "services/optimizer/optimizer_runner.h"
#include "state/container/provider_container.h"
#include "state/providers/dashboard_provider.h"

namespace vp::state {

inline constexpr int64_t kDefaultMinTradesFilter = 10;
inline constexpr int64_t kMinTradesFilterLowest = 2;
inline constexpr int64_t kMinTradesFilterHighest = 50;

inline const NotifierProvider<ValueNotifier<int64_t>> minTradesFilterProvider(
    "minTradesFilterProvider",
    [](Ref&) { return std::make_shared<ValueNotifier<int64_t>>(kDefaultMinTradesFilter); });

// The search the holder runs on its worker; tests override it with a slow or failing one.
extern const Provider<OptimizerRunner::Search> hyperEdgeSearchProvider;

class HyperEdgeNotifier : public AsyncNotifier<CombinatorialResult> {
 public:
  // Starts at once: no trades complete before this returns, anything else loads.
  HyperEdgeNotifier(TradeStatsListPtr trades, int64_t minTrades, OptimizerRunner::Search search);
  // Whether a worker was started for this holder (none for an empty list).
  bool startedWorker() const { return _startedWorker; }

 private:
  std::unique_ptr<OptimizerRunner> _runner;  // its end cancels the search in flight
  bool _startedWorker = false;
};

extern const NotifierProvider<HyperEdgeNotifier> hyperEdgeProvider;

}  // namespace vp::state
