#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "data/database/app_database.h"
#include "data/database/daos/stats_dao.h"
#include "data/database/tables/trades.h"
#include "services/platform/worker_pool.h"
#include "state/providers/trades_table_currency.h"
#include "state/providers/trades_table_provider.h"
#include "state/trades_table/providers_fixture.h"

namespace vp::state_tests {
namespace {

using namespace vp::state;

// Past the size a sheet is read in place: its first read runs on a worker.
constexpr int kLargeSheet = 2100;

class FirstLoad : public TradesTableTest {
 protected:
  void SetUp() override {
    TradesTableTest::SetUp();
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char name[] = "vp_state_tests";
      static char* argv[] = {name, nullptr};
      _app = std::make_unique<QCoreApplication>(argc, argv);
    }
    addColumn("tick", "TICKER", "text", 0);
    conn().transaction([&] {
      for (int i = 0; i < kLargeSheet; ++i) {
        db::TradesCompanion t;
        t.id = "t" + std::to_string(i);
        t.userId = std::string(kUser);
        t.sheetId = std::optional<std::string>("s1");
        t.data = Json{{"tick", "ES" + std::to_string(i)}};
        t.createdAt = int64_t(1000) + i;
        t.updatedAt = int64_t(1000) + i;
        db::tradesTable().insert(conn(), t);
      }
    });
  }
  void TearDown() override {
    TradesTableTest::TearDown();
    _app.reset();
  }
  // Runs the event loop until the raw trades have arrived (or 20 s have passed).
  void waitForTrades() {
    QElapsedTimer clock;
    clock.start();
    while (c().read(rawTradesProvider).isLoading() && clock.elapsed() < 20000) QCoreApplication::processEvents();
  }
  // The trade's ticker in the raw trades as they are now; empty when it is not there.
  std::string tickOf(const std::string& id) {
    for (const auto& t : StreamNotifier<TradeList>::liveValue(c().read(rawTradesProvider)))
      if (t->id == id) return t->data.value("tick", Json("")).get<std::string>();
    return {};
  }
  std::unique_ptr<QCoreApplication> _app;
};

TEST_F(FirstLoad, ALargeSheetStaysLoadingUntilItsRowsArriveWhole) {
  int emissions = 0;
  Subscription sub = c().listen(displayTradesProvider, [&](const state::TradeList&) { ++emissions; });
  EXPECT_TRUE(c().read(rawTradesProvider).isLoading());
  EXPECT_TRUE(c().read(displayTradesProvider).empty());

  // A commit while the worker reads is in the rows handed over.
  addTrade("late", Json{{"tick", "NQ"}}, 999999);
  waitForTrades();
  ASSERT_FALSE(c().read(rawTradesProvider).isLoading());
  const state::TradeList& shown = c().read(displayTradesProvider);
  ASSERT_EQ(shown.size(), size_t(kLargeSheet + 1));
  EXPECT_EQ(shown.front()->id, "late");
  EXPECT_EQ(shown.back()->id, "t0");
  EXPECT_GE(emissions, 1);

  // Later commits flow as for any sheet (read on a worker, as the sheet is large).
  updateCells("t5", Json{{"tick", "CL"}}, 2000000);
  QElapsedTimer clock;
  clock.start();
  while (tickOf("t5") != "CL" && clock.elapsed() < 20000) QCoreApplication::processEvents();
  const state::TradeList& after = c().read(displayTradesProvider);
  ASSERT_EQ(after.size(), size_t(kLargeSheet + 1));
  auto edited = std::find_if(after.begin(), after.end(), [](const TradePtr& t) { return t->id == "t5"; });
  ASSERT_NE(edited, after.end());
  EXPECT_EQ((*edited)->data["tick"], "CL");
}

TEST_F(FirstLoad, ALargeSheetsStatisticsRowsArriveFromAWorkerAsAnInPlaceReadGivesThem) {
  const std::string insertStats =
      "INSERT INTO trade_stats_data (trade_id, user_id, sheet_id, entry_date, pnl_net) VALUES (?, ?, 's1', ?, ?)";
  conn().transaction([&] {
    for (int i = 0; i < kLargeSheet; i += 3)
      conn().run(insertStats, "t" + std::to_string(i), std::string(kUser), int64_t(5000 + i % 7), double(i));
  });
  EXPECT_TRUE(c().read(tradeStatsStreamProvider).isLoading());
  // A commit while the worker reads is in the rows handed over.
  conn().run(insertStats, std::string("t1"), std::string(kUser), int64_t(9000), 1.5);
  QElapsedTimer clock;
  clock.start();
  while (c().read(tradeStatsStreamProvider).isLoading() && clock.elapsed() < 20000) QCoreApplication::processEvents();
  const auto& streamed = c().read(tradeStatsStreamProvider);
  ASSERT_TRUE(streamed.value.has_value());
  const auto inPlace = db->statsDao().getStatsForSheetNewestFirst("s1");
  const auto streamedRows = streamed.value->rows();
  ASSERT_EQ(streamedRows.size(), inPlace.size());
  EXPECT_EQ(inPlace.size(), size_t(kLargeSheet / 3 + 1));  // every third trade, and t1
  for (size_t i = 0; i < inPlace.size(); ++i) {
    EXPECT_EQ(streamedRows[i].tradeId, inPlace[i].tradeId) << i;
    EXPECT_EQ(streamedRows[i].pnlNet, inPlace[i].pnlNet) << i;
  }
  EXPECT_EQ(streamedRows.front().tradeId, "t1");

  // Later commits flow as for any sheet: a commit on this thread is put in place once the
  // event loop has turned after it (its second pass of posted events).
  conn().run("UPDATE trade_stats_data SET pnl_net = 42 WHERE trade_id = 't0'");
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  const auto& after = *c().read(tradeStatsStreamProvider).value;
  auto t0 = std::find_if(after.begin(), after.end(), [](const auto& r) { return r.tradeId == "t0"; });
  ASSERT_NE(t0, after.end());
  EXPECT_EQ(t0->pnlNet, 42.0);
}

// Commits to a large sheet on this thread are read on a worker: the list changes once the
// event loop turns, never shows an older commit after a newer one, and ends with the last.
TEST_F(FirstLoad, QuickCommitsToALargeSheetAreReadOnAWorkerAndTheLastWins) {
  std::vector<int> shown;  // the commit t5's ticker came from, at each emission
  Subscription sub = c().listen(rawTradesProvider, [&](const auto&) {
    const std::string tick = tickOf("t5");
    if (tick.rfind("v", 0) == 0) shown.push_back(std::stoi(tick.substr(1)));
  });
  waitForTrades();
  ASSERT_EQ(tickOf("t5"), "ES5");
  constexpr int kCommits = 20;
  for (int i = 0; i < kCommits; ++i) updateCells("t5", Json{{"tick", "v" + std::to_string(i)}}, 2000000 + i);
  EXPECT_EQ(tickOf("t5"), "ES5");  // nothing read on this thread

  const std::string last = "v" + std::to_string(kCommits - 1);
  QElapsedTimer clock;
  clock.start();
  while (tickOf("t5") != last && clock.elapsed() < 20000) QCoreApplication::processEvents();
  ASSERT_EQ(tickOf("t5"), last);
  // Reads still on their way change nothing.
  vp::workerPool().waitForDone();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(tickOf("t5"), last);
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
  EXPECT_EQ(StreamNotifier<TradeList>::liveValue(c().read(rawTradesProvider)).size(), size_t(kLargeSheet));
}

// The read that hands a large sheet's first list over runs where the list was read: on the
// application's thread it waited for the connection while another thread held it.
TEST_F(FirstLoad, TheHandOverOfALargeSheetsFirstReadLeavesTheApplicationsThreadFree) {
  EXPECT_TRUE(c().read(rawTradesProvider).isLoading());
  // The read ahead ends (and whatever it hands on is queued for this thread).
  vp::workerPool().waitForDone();
  std::atomic<bool> holding{false}, turned{false};
  std::thread other([&] {
    std::unique_lock<db::ConnectionMutex> lock(conn().mutex());
    holding = true;
    QElapsedTimer held;
    held.start();
    while (!turned && held.elapsed() < 10000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    holding = false;
  });
  while (!holding) std::this_thread::yield();
  bool turnedWhileHeld = false;
  QTimer::singleShot(0, [&] {
    turnedWhileHeld = holding;
    turned = true;
  });
  QElapsedTimer clock;
  clock.start();
  while (!turned && clock.elapsed() < 20000) QCoreApplication::processEvents();
  other.join();
  EXPECT_TRUE(turnedWhileHeld) << "the application's thread waited for the connection";
  waitForTrades();
  ASSERT_FALSE(c().read(rawTradesProvider).isLoading());
  EXPECT_EQ(StreamNotifier<TradeList>::liveValue(c().read(rawTradesProvider)).size(), size_t(kLargeSheet));
}

TEST_F(FirstLoad, WithoutAnEventLoopASheetIsReadInPlace) {
  _app.reset();
  if (QCoreApplication::instance()) GTEST_SKIP() << "another test owns the application";
  EXPECT_FALSE(c().read(rawTradesProvider).isLoading());
  EXPECT_EQ(c().read(displayTradesProvider).size(), size_t(kLargeSheet));
}

}  // namespace
}  // namespace vp::state_tests
