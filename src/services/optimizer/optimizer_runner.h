#pragma once
// Runs the combination optimiser on a pool thread and hands the result back on the
// thread that owns the runner (the UI thread). The caller never waits: start returns
// at once, and a new start or cancel drops the search in flight.
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "domain/statistics/optimizer/combinatorial_optimizer.h"

namespace vp {

class OptimizerRunner : public QObject {
  Q_OBJECT
 public:
  // The search the runner calls on the worker; nullopt when it saw the cancel flag.
  using Search = std::function<std::optional<CombinatorialResult>(const std::vector<TradeStats>&, int64_t,
                                                                  const std::atomic<bool>&)>;
  explicit OptimizerRunner(QObject* parent = nullptr);
  // Another search in place of hyperEdge (stand-ins in tests).
  explicit OptimizerRunner(Search search, QObject* parent = nullptr);
  // Cancels a running search without waiting for it; its result is dropped.
  ~OptimizerRunner() override;

  // No trades: `finished` with the empty result before returning, no worker.
  void start(std::vector<TradeStats> trades, int64_t minTrades);
  // The same over a shared list, which the worker reads without a copy on this thread.
  void startShared(std::shared_ptr<const std::vector<TradeStats>> trades, int64_t minTrades);
  void cancel();
  bool isRunning() const { return _watcher != nullptr; }

 signals:
  void finished(const vp::CombinatorialResult& result);
  void cancelled();
  // The search threw; the text of what it threw.
  void failed(const QString& message);

 private:
  struct Outcome {
    std::optional<CombinatorialResult> result;
    std::optional<QString> error;
  };
  using Watcher = QFutureWatcher<Outcome>;
  void dropCurrent();

  Watcher* _watcher = nullptr;  // owned through the QObject tree
  std::shared_ptr<std::atomic<bool>> _cancelFlag;
  Search _search;
};

}  // namespace vp

Q_DECLARE_METATYPE(vp::CombinatorialResult)
