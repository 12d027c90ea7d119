/*
 * Keeps at most one current search, identified by its watcher and its own cancel flag. Starting
 * drops the previous pair, hands the work to the pool, and turns the outcome into one of three
 * signals. Cancelling is cooperative: a dropped search may go on running, but its result is no
 * longer delivered.
 */
#include "services/optimizer/optimizer_runner.h"

#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include "services/platform/worker_pool.h"

namespace vp {

OptimizerRunner::OptimizerRunner(QObject* parent)
    : OptimizerRunner(
          [](const std::vector<TradeStats>& trades, int64_t minTrades, const std::atomic<bool>& cancelled) {
            return hyperEdge(trades, minTrades, cancelled);
          },
          parent) {}

OptimizerRunner::OptimizerRunner(Search search, QObject* parent) : QObject(parent), _search(std::move(search)) {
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
  startShared(std::make_shared<const std::vector<TradeStats>>(std::move(trades)), minTrades);
}

void OptimizerRunner::startShared(std::shared_ptr<const std::vector<TradeStats>> trades, int64_t minTrades) {
  // A replaced search ends silently: `cancelled` is not emitted for it.
  dropCurrent();
  if (!trades || trades->empty()) {
    emit finished(CombinatorialResult::empty());
    return;
  }
  // Each run gets a fresh flag, so starting anew cannot clear the cancel request of an older
  // search.
  auto flag = std::make_shared<std::atomic<bool>>(false);
  _cancelFlag = flag;
  _watcher = new Watcher(this);
  Watcher* watcher = _watcher;
  // Connected before the future is set, so that even a very quick search is reported.
  connect(watcher, &Watcher::finished, this, [this, watcher] {
    if (watcher != _watcher) return;
    auto outcome = watcher->result();
    // State is cleared before emitting, so a slot sees the runner idle and may start again.
    _watcher = nullptr;
    _cancelFlag.reset();
    watcher->deleteLater();
    if (outcome.error)
      emit failed(*outcome.error);
    else if (outcome.result)
      emit finished(*outcome.result);
    else
      emit cancelled();
  });
  // The task captures copies and never `this`, so it can outlive the runner.
  watcher->setFuture(QtConcurrent::run(&vp::workerPool(), [search = _search, trades = std::move(trades), minTrades, flag]() {
    // Whatever the search throws is handed back as text, never across the pool.
    try {
      return Outcome{search(*trades, minTrades, *flag), std::nullopt};
    } catch (const std::exception& e) {
      return Outcome{std::nullopt, QString::fromUtf8(e.what())};
    } catch (...) {
      return Outcome{std::nullopt, QStringLiteral("unknown error")};
    }
  }));
}

void OptimizerRunner::cancel() {
  const bool wasRunning = _watcher != nullptr;
  dropCurrent();
  if (wasRunning) emit cancelled();
}

}  // namespace vp
