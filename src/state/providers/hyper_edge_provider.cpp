#include "state/providers/hyper_edge_provider.h"

namespace vp::state {

const Provider<OptimizerRunner::Search> hyperEdgeSearchProvider("hyperEdgeSearchProvider", [](Ref&) {
  return OptimizerRunner::Search(
      [](const std::vector<TradeStats>& trades, int64_t minTrades, const std::atomic<bool>& cancelled) {
        return hyperEdge(trades, minTrades, cancelled);
      });
});

HyperEdgeNotifier::HyperEdgeNotifier(TradeStatsListPtr trades, int64_t minTrades, OptimizerRunner::Search search) {
  if (!trades || trades->empty()) {
    setData(CombinatorialResult::empty());
    return;
  }
  _runner = std::make_unique<OptimizerRunner>(std::move(search));
  // The runner lives and dies with this holder, so its signals never outlive `this`.
  QObject::connect(_runner.get(), &OptimizerRunner::finished,
                   [this](const CombinatorialResult& result) { setData(result); });
  QObject::connect(_runner.get(), &OptimizerRunner::failed,
                   [this](const QString& message) { setError(message.toStdString()); });
  _startedWorker = true;
  _runner->startShared(std::move(trades), minTrades);
}

const NotifierProvider<HyperEdgeNotifier> hyperEdgeProvider("hyperEdgeProvider", [](Ref& ref) {
  auto trades = ref.watch(domainTradeStatsProvider);
  const int64_t minTrades = ref.watch(minTradesFilterProvider);
  return std::make_shared<HyperEdgeNotifier>(std::move(trades), minTrades, ref.read(hyperEdgeSearchProvider));
});

}  // namespace vp::state
