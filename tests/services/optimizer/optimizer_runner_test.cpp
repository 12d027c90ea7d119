/*
 * Checks that a search reports through the finished signal on the thread that owns the runner, and
 * that a cancelled or replaced search stays silent. Results are compared with a direct hyperEdge
 * call on the same trades. Waiting on the signal spy runs the event loop, so each test makes sure
 * an application object exists first.
 */
#include "services/optimizer/optimizer_runner.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

namespace vp {
namespace {

// QCoreApplication keeps using argc and argv after construction, so they are static like the
// application itself, which then serves the later tests too.
void ensureApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "vp_services_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

// The values depend only on the index, so equal counts give equal trades. Every third trade, from
// index 0, loses 1 R and the others win 1 R, while the differing cycle lengths mix the categories.
std::vector<TradeStats> manyTrades(int n) {
  std::vector<TradeStats> out;
  const char* tickers[] = {"ES", "NQ", "CL", "GC", "YM", "RTY", "ZB", "6E"};
  for (int i = 0; i < n; ++i) {
    TradeStats t;
    t.tradeId = std::to_string(i);
    t.rValueNet = i % 3 ? 1.0 : -1.0;
    t.ticker = tickers[i % 8];
    t.direction = i % 2 ? "long" : "short";
    t.session = "S" + std::to_string(i % 5);
    t.style = "St" + std::to_string(i % 7);
    t.stopType = "T" + std::to_string(i % 6);
    t.entryQuality = i % 4;
    out.push_back(t);
  }
  return out;
}

TEST(OptimizerRunner, DeliversTheResultOnTheOwningThread) {
  ensureApp();
  OptimizerRunner runner;
  QSignalSpy done(&runner, &OptimizerRunner::finished);
  QThread* owner = QThread::currentThread();
  QThread* deliveredOn = nullptr;
  // Connected without a context object, the lambda runs in whichever thread emits the signal, so
  // it records the emitting thread.
  QObject::connect(&runner, &OptimizerRunner::finished, [&] { deliveredOn = QThread::currentThread(); });
  auto trades = manyTrades(60);
  runner.start(trades, 1);
  EXPECT_TRUE(runner.isRunning());
  ASSERT_TRUE(done.wait(20000));
  EXPECT_EQ(deliveredOn, owner);
  EXPECT_FALSE(runner.isRunning());
  EXPECT_EQ(done.takeFirst().at(0).value<CombinatorialResult>(), hyperEdge(trades, 1));
}

TEST(OptimizerRunner, NoTradesGiveTheEmptyResultAtOnce) {
  ensureApp();
  OptimizerRunner runner;
  QSignalSpy done(&runner, &OptimizerRunner::finished);
  runner.start({}, 10);
  // Nothing waits here: with no trades the signal has to be emitted inside start().
  ASSERT_EQ(done.size(), 1);
  EXPECT_FALSE(runner.isRunning());
  EXPECT_EQ(done.takeFirst().at(0).value<CombinatorialResult>(), CombinatorialResult::empty());
}

TEST(OptimizerRunner, CancelAndRestartDropTheEarlierSearch) {
  ensureApp();
  OptimizerRunner runner;
  QSignalSpy done(&runner, &OptimizerRunner::finished);
  QSignalSpy cancelled(&runner, &OptimizerRunner::cancelled);
  runner.start(manyTrades(3000), 0);
  runner.cancel();
  // No event loop has run since cancel(), so the signal must come from within that call.
  EXPECT_EQ(cancelled.size(), 1);
  EXPECT_FALSE(runner.isRunning());

  // A second start replaces a running first one; only the second reports.
  runner.start(manyTrades(3000), 0);
  auto small = manyTrades(20);
  runner.start(small, 2);
  ASSERT_TRUE(done.wait(20000));
  // wait() returns at the first result; this gives a queued one from the replaced search the
  // chance to show up before the count is checked.
  QCoreApplication::processEvents();
  ASSERT_EQ(done.size(), 1);
  EXPECT_EQ(done.takeFirst().at(0).value<CombinatorialResult>(), hyperEdge(small, 2));
}

}  // namespace
}  // namespace vp
