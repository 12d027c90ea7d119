#include "services/optimizer/optimizer_runner.h"

#include <QtConcurrent/QtConcurrentRun>

namespace vp {

OptimizerRunner::OptimizerRunner(QObject* parent) : QObject(parent) {
  qRegisterMetaType<vp::CombinatorialResult>();
}

OptimizerRunner::~OptimizerRunner() {
  if (_cancelFlag) _cancelFlag->store(true);
}

void OptimizerRunner::dropCurrent() {
  if (_cancelFlag) _cancelFlag->store(true);
  _cancelFlag.reset();
  if (_watcher) {
    // The pool task keeps its own copies; a deleted watcher just never reports.
    _watcher->disconnect(this);
    _watcher->deleteLater();
    _watcher = nullptr;
  }
}

void OptimizerRunner::start(std::vector<TradeStats> trades, int64_t minTrades) {
  dropCurrent();
  if (trades.empty()) {
    emit finished(CombinatorialResult::empty());
    return;
  }
  auto flag = std::make_shared<std::atomic<bool>>(false);
  _cancelFlag = flag;
  _watcher = new Watcher(this);
  Watcher* watcher = _watcher;
  connect(watcher, &Watcher::finished, this, [this, watcher] {
    if (watcher != _watcher) return;
    auto result = watcher->result();
    _watcher = nullptr;
    _cancelFlag.reset();
    watcher->deleteLater();
    if (result)
      emit finished(*result);
    else
      emit cancelled();
  });
  watcher->setFuture(QtConcurrent::run([trades = std::move(trades), minTrades, flag]() {
    return hyperEdge(trades, minTrades, *flag);
  }));
}

void OptimizerRunner::cancel() {
  const bool wasRunning = _watcher != nullptr;
  dropCurrent();
  if (wasRunning) emit cancelled();
}

}  // namespace vp
