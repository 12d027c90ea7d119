#include "state/providers/hyper_edge_provider.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <stdexcept>
#include <vector>
#include "services/platform/worker_pool.h"

namespace vp::state_tests {
namespace {

using namespace vp::state;

// An application loop for the runner's hand-back, only for the length of one test: other
// tests of this binary rely on there being none.
std::unique_ptr<QCoreApplication> ownApp;
void ensureApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "vp_state_tests";
  static char* argv[] = {name, nullptr};
  ownApp = std::make_unique<QCoreApplication>(argc, argv);
}

class HyperEdgeProvider : public ::testing::Test {
 protected:
  void SetUp() override { ensureApp(); }
  void TearDown() override {
    vp::workerPool().waitForDone();
    ownApp.reset();
  }
};

TradeStatsListPtr trades(int n) {
  auto out = std::make_shared<TradeStatsList>();
  for (int i = 0; i < n; ++i) {
    TradeStats t;
    t.tradeId = std::to_string(i);
    t.rValueNet = i % 3 ? 1.0 : -1.0;
    t.ticker = i % 2 ? "ES" : "NQ";
    out->push_back(t);
  }
  return out;
}

// A search that takes a while and tells which minimum (and list size) it ran with.
struct SlowSearch {
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
  OptimizerRunner::Search fn() const {
    auto c = calls;
    return [c](const std::vector<TradeStats>& list, int64_t minTrades, const std::atomic<bool>&) {
      ++*c;
      QThread::msleep(20);
      CombinatorialResult r;
      r.evaluatedCount = minTrades;
      r.qualifiedCount = static_cast<int64_t>(list.size());
      return std::optional<CombinatorialResult>(r);
    };
  }
};

template <class Done>
void pumpUntil(Done done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void pumpFor(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void settle(ProviderContainer& c) {
  pumpUntil([&] { return !c.read(hyperEdgeProvider).isLoading(); });
}

TEST_F(HyperEdgeProvider, NoTradesGiveTheEmptyResultAtOnceWithoutAWorker) {
  SlowSearch search;
  ProviderContainer c({domainTradeStatsProvider.overrideWithValue(trades(0)),
                       hyperEdgeSearchProvider.overrideWithValue(search.fn())});
  const auto& v = c.read(hyperEdgeProvider);
  ASSERT_TRUE(v.hasValue());
  EXPECT_EQ(*v.value, CombinatorialResult::empty());
  EXPECT_FALSE(c.notifier(hyperEdgeProvider).startedWorker());
  EXPECT_EQ(*search.calls, 0);
  EXPECT_EQ(c.read(minTradesFilterProvider), 10);
}

TEST_F(HyperEdgeProvider, ADragShowsOnlyTheResultOfTheLastMinimum) {
  SlowSearch search;
  ProviderContainer c({domainTradeStatsProvider.overrideWithValue(trades(30)),
                       hyperEdgeSearchProvider.overrideWithValue(search.fn())});
  std::vector<AsyncValue<CombinatorialResult>> seen;
  Subscription sub = c.listen(hyperEdgeProvider, [&](const auto& v) { seen.push_back(v); });
  EXPECT_TRUE(c.read(hyperEdgeProvider).isLoading());
  // 48 steps of the slider, each a write while the previous search still runs.
  for (int64_t m = 2; m <= 50; ++m) {
    c.notifier(minTradesFilterProvider).set(m);
    QCoreApplication::processEvents();
  }
  settle(c);
  const auto& v = c.read(hyperEdgeProvider);
  ASSERT_TRUE(v.hasValue());
  EXPECT_EQ(v.value->evaluatedCount, 50);
  // Settle a while longer: late results of overtaken searches must not surface.
  pumpFor(300);
  EXPECT_EQ(c.read(hyperEdgeProvider).value->evaluatedCount, 50);
  for (const auto& s : seen)
    if (s.hasValue()) { EXPECT_EQ(s.value->evaluatedCount, 50); }
}

const NotifierProvider<ValueNotifier<int>> sheetSizeProvider(
    "sheetSize", [](Ref&) { return std::make_shared<ValueNotifier<int>>(5); });

TEST_F(HyperEdgeProvider, ANewDomainListRestartsTheSearchAndAMentorScopeKeepsItsOwn) {
  SlowSearch search;
  ProviderContainer c({domainTradeStatsProvider.overrideWith([](Ref& ref) { return trades(ref.watch(sheetSizeProvider)); }),
                       hyperEdgeSearchProvider.overrideWithValue(search.fn())});
  Subscription sub = c.listen(hyperEdgeProvider, [](const auto&) {});
  settle(c);
  EXPECT_EQ(c.read(hyperEdgeProvider).value->qualifiedCount, 5);
  c.notifier(sheetSizeProvider).set(9);  // an import mid-search
  c.notifier(sheetSizeProvider).set(12);
  EXPECT_TRUE(c.read(hyperEdgeProvider).isLoading());
  settle(c);
  EXPECT_EQ(c.read(hyperEdgeProvider).value->qualifiedCount, 12);
  c.notifier(sheetSizeProvider).set(5);
  settle(c);
  // A child scope stands for a mentor view: its own list and minimum, the parent's untouched.
  ProviderContainer mentee(c, {domainTradeStatsProvider.overrideWithValue(trades(7)),
                               minTradesFilterProvider.overrideWith([](Ref&) {
                                 return std::make_shared<ValueNotifier<int64_t>>(kDefaultMinTradesFilter);
                               })});
  mentee.notifier(minTradesFilterProvider).set(3);
  settle(mentee);
  EXPECT_EQ(mentee.read(hyperEdgeProvider).value->qualifiedCount, 7);
  EXPECT_EQ(mentee.read(hyperEdgeProvider).value->evaluatedCount, 3);
  EXPECT_EQ(c.read(minTradesFilterProvider), 10);
  EXPECT_EQ(c.read(hyperEdgeProvider).value->evaluatedCount, 10);
}

TEST_F(HyperEdgeProvider, AFailingSearchReachesReadersAsTheError) {
  OptimizerRunner::Search throwing = [](const std::vector<TradeStats>&, int64_t,
                                        const std::atomic<bool>&) -> std::optional<CombinatorialResult> {
    throw std::runtime_error("factor table broken");
  };
  ProviderContainer c({domainTradeStatsProvider.overrideWithValue(trades(4)),
                       hyperEdgeSearchProvider.overrideWithValue(throwing)});
  settle(c);
  const auto& v = c.read(hyperEdgeProvider);
  ASSERT_TRUE(v.hasError());
  EXPECT_EQ(v.error, "factor table broken");
}

TEST_F(HyperEdgeProvider, TheRealSearchCompletesOffTheUiThread) {
  ProviderContainer c({domainTradeStatsProvider.overrideWithValue(trades(40))});
  c.notifier(minTradesFilterProvider).set(2);
  settle(c);
  ASSERT_TRUE(c.read(hyperEdgeProvider).hasValue());
  EXPECT_EQ(*c.read(hyperEdgeProvider).value, hyperEdge(*trades(40), 2));
}

}  // namespace
}  // namespace vp::state_tests
