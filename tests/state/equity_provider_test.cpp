#include "state/providers/equity_provider.h"
#include "state/providers/trade_stats_stream.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "services/platform/worker_pool.h"
#include "state/support/core_app.h"
#include "state/support/trade_stats_rows_fixture.h"

namespace vp::state_tests {
namespace {

using namespace vp::state;

class EquityState : public TradeStatsRowsTest {
 protected:
  // The context curves are made only while compared.
  void compared() { c().notifier(equityCompareModeProvider).set(EquityCompareMode::liveVsBacktest); }
  void period(Period p) { c().notifier(selectedPeriodProvider).set(p); }
  std::vector<std::string> curveIds(const EquityCurve& curve) {
    std::vector<std::string> out;
    for (const auto& p : curve) out.push_back(p.tradeId);
    return out;
  }
  // A trade of `context` entered and closed on day `day` of May 2026 at 10:00 / 11:00.
  void trade(const std::string& id, int day, std::optional<int> exitDay, const char* context = "live",
             double r = 1) {
    add({id, at(2026, 5, day, 10), "take", 100 * r, r, "USD", "ES", context, false,
         exitDay ? std::optional<int64_t>(at(2026, 5, *exitDay, 11)) : std::nullopt});
  }
};

TEST_F(EquityState, NoSheetGivesOneEmptyListAndEmptyCurves) {
  conn().run("DELETE FROM sheets");
  period(Period::allTime);
  const auto& live = c().read(liveStatsStreamProvider);
  ASSERT_TRUE(live.hasValue());
  EXPECT_TRUE(live.value->empty());
  EXPECT_TRUE(c().read(backtestStatsStreamProvider).value->empty());
  EXPECT_TRUE(c().read(equityLiveCurveProvider).empty());
  EXPECT_TRUE(c().read(equityBacktestCurveProvider).empty());
  EXPECT_TRUE(c().read(equityCurveProvider).empty());
}

TEST_F(EquityState, LiveAndBacktestListsIgnoreTheTableSelectionsAndSortByExit) {
  trade("l-late", 3, 9);
  trade("l-early", 4, 5);
  trade("l-open", 1, std::nullopt);
  trade("b1", 2, 6, "backtest");
  trade("d1", 2, 6, "demo");
  // Equal exit times keep the order they came in (the query's, newest entry first).
  trade("l-same-a", 6, 7);
  trade("l-same-b", 8, 7);
  c().notifier(hiddenTradeIdsProvider).set({"l-late"});
  c().notifier(selectedContextProvider).set({db::TradeContext::backtest});
  period(Period::allTime);
  const auto live = ids(*c().read(equityLiveTradesProvider));
  EXPECT_EQ(live, (std::vector<std::string>{"l-early", "l-same-b", "l-same-a", "l-late", "l-open"}));
  EXPECT_EQ(ids(*c().read(equityBacktestTradesProvider)), (std::vector<std::string>{"b1"}));
  // The curve leaves the open trade out and orders ties by id.
  compared();
  EXPECT_EQ(curveIds(c().read(equityLiveCurveProvider)),
            (std::vector<std::string>{"l-early", "l-same-a", "l-same-b", "l-late"}));
  // The single curve follows the dashboard's list: hidden and other contexts left out.
  EXPECT_EQ(curveIds(c().read(equityCurveProvider)), (std::vector<std::string>{"b1"}));
}

// A stream's records (in entry order) come out in exit order exactly as their rows (in the
// order they are read) do: equal exits, and trades without one, as the rows' order has them.
TEST(ExitOrder, RecordsGiveTheOrderOfTheirRows) {
  struct Row {
    const char* id;
    std::optional<int64_t> entryDate, entryTime, exitTime;
  };
  // In the order the statistics DAO reads them: newest entry date first, then by id.
  const Row rows[] = {
      {"a", 300, 310, 900}, {"c", 300, 305, 900}, {"d", 300, std::nullopt, std::nullopt},
      {"b", 200, 290, 900}, {"e", 200, 205, std::nullopt}, {"f", 100, 400, 800},
      {"g", std::nullopt, 100, 900}, {"h", std::nullopt, std::nullopt, std::nullopt},
  };
  TradeStatsRows read;
  for (const auto& r : rows) {
    db::TradeStatsDataData row;
    row.tradeId = std::string(r.id);
    row.sheetId = std::string("s1");
    row.entryDate = r.entryDate;
    row.entryTime = r.entryTime;
    row.exitTime = r.exitTime;
    read.push_back(row);
  }
  const auto whole = TradeStatsStream::makeWholeList(read);
  EXPECT_EQ(ids(toExitOrderedTrades(*whole.list)), ids(toExitOrderedTrades(read)));
  EXPECT_EQ(ids(toExitOrderedTrades(read)), (std::vector<std::string>{"f", "a", "c", "b", "g", "d", "e", "h"}));
}

TEST_F(EquityState, PeriodCutsOfTheCompareCurves) {
  struct Case {
    const char* what;
    int trades;
    int open;  // the last `open` trades have no exit time
    Period period;
    std::optional<DateRange> range;
    int64_t lastN;
    size_t points;
  } cases[] = {
      {"last 50 of 30", 30, 0, Period::lastNTrades, std::nullopt, 50, 30},
      {"last 5 of 8, two open", 8, 2, Period::lastNTrades, std::nullopt, 5, 3},
      {"custom without a range", 8, 0, Period::custom, std::nullopt, 50, 8},
      // Trades enter on days 1 … n; the range's last day is kept, the day after dropped.
      {"range to day 4", 8, 0, Period::custom, DateRange{at(2026, 5, 2), at(2026, 5, 4, 23, 59, 59, 999)}, 50, 3},
      {"range from day 5", 8, 0, Period::custom, DateRange{at(2026, 5, 5), at(2026, 5, 30)}, 50, 4},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    conn().run("DELETE FROM trade_stats_data");
    conn().run("DELETE FROM trades");
    conn().transaction([&] {
      for (int i = 0; i < k.trades; ++i) {
        const int day = 1 + i % 28;
        const bool open = i >= k.trades - k.open;
        trade("t" + std::to_string(100 + i), day, open ? std::nullopt : std::optional<int>(day), "backtest");
      }
    });
    period(k.period);
    c().notifier(customDateRangeProvider).set(k.range);
    c().notifier(lastNTradesCountProvider).set(k.lastN);
    compared();
    EXPECT_EQ(c().read(equityBacktestCurveProvider).size(), k.points);
  }
}

TEST_F(EquityState, ATradeWithoutAnEntryDateGoesOnlyWhenARangeApplies) {
  add({"dateless", std::nullopt, "take", 50.0, 0.5, "USD", "ES", "live", false, at(2026, 5, 3, 11)});
  trade("dated", 3, 3);
  compared();
  struct Case {
    Period period;
    std::optional<DateRange> range;
    size_t points;
  } cases[] = {
      {Period::allTime, std::nullopt, 2},
      {Period::lastNTrades, std::nullopt, 2},
      {Period::custom, std::nullopt, 2},
      {Period::custom, DateRange{at(2026, 5, 1), at(2026, 5, 31)}, 1},
      {Period::thisMonth, std::nullopt, 1},
  };
  for (const auto& k : cases) {
    period(k.period);
    c().notifier(customDateRangeProvider).set(k.range);
    EXPECT_EQ(c().read(equityLiveCurveProvider).size(), k.points) << static_cast<int>(k.period);
  }
}

TEST_F(EquityState, TheContextCurvesReadNoRowsUntilCompared) {
  trade("a", 3, 3);
  period(Period::allTime);
  EXPECT_TRUE(c().read(equityLiveCurveProvider).empty());
  EXPECT_TRUE(c().read(equityBacktestCurveProvider).empty());
  EXPECT_FALSE(c().exists(liveStatsStreamProvider));
  EXPECT_FALSE(c().exists(backtestStatsStreamProvider));
  compared();
  EXPECT_EQ(c().read(equityLiveCurveProvider).size(), 1u);
}

TEST_F(EquityState, ThePeriodFilterWatchesRangeAndCountOnlyUnderTheirOwnPeriod) {
  trade("a", 3, 3);
  trade("b", 4, 4);
  int recomputes = 0;
  period(Period::allTime);
  compared();
  auto sub = c().listen(equityLiveCurveProvider, [&](const auto&) { ++recomputes; });
  c().notifier(customDateRangeProvider).set(DateRange{at(2026, 5, 4), at(2026, 5, 4, 23)});
  c().notifier(lastNTradesCountProvider).set(1);
  EXPECT_EQ(recomputes, 0);
  EXPECT_EQ(c().read(equityLiveCurveProvider).size(), 2u);
  period(Period::custom);
  EXPECT_EQ(c().read(equityLiveCurveProvider).size(), 1u);
  c().notifier(customDateRangeProvider).set(std::nullopt);
  EXPECT_EQ(c().read(equityLiveCurveProvider).size(), 2u);
  period(Period::lastNTrades);
  EXPECT_EQ(c().read(equityLiveCurveProvider).size(), 1u);
}

TEST_F(EquityState, TheCompareModeLastsTheRunAndStartsSingle) {
  EXPECT_EQ(c().read(equityCompareModeProvider), EquityCompareMode::single);
  c().notifier(equityCompareModeProvider).set(EquityCompareMode::liveVsBacktest);
  {
    // A screen that watched it and went away leaves the choice in place.
    auto sub = c().listen(equityCompareModeProvider, [](const auto&) {});
  }
  EXPECT_EQ(c().read(equityCompareModeProvider), EquityCompareMode::liveVsBacktest);
  ProviderContainer fresh;
  EXPECT_EQ(fresh.read(equityCompareModeProvider), EquityCompareMode::single);
  EXPECT_EQ(toText(EquityCompareMode::liveVsBacktest), "EquityCompareMode.liveVsBacktest");
}

TEST_F(EquityState, AFailedReadKeepsTheTradesDeliveredLast) {
  trade("a", 3, 3);
  period(Period::allTime);
  compared();
  EXPECT_EQ(c().read(equityLiveCurveProvider).size(), 1u);
  c().notifier(liveStatsStreamProvider).setError("disk I/O error");
  EXPECT_EQ(c().read(equityLiveCurveProvider).size(), 1u);
}

// A large list's curves are made on a worker: the same points as made at once, for every
// period cut (the single curve of the dashboard's list as well as the two context curves),
// and only the curve of the latest period shows once the work is in.
TEST_F(EquityState, CurvesMadeOnAWorkerMatchThoseMadeAtOnce) {
  ScopedCoreApplication app;
  conn().transaction([&] {
    for (int i = 0; i < 40; ++i) {
      const int day = 1 + i % 28;
      // Open trades among them, ties of exit time, and money without R.
      const bool open = i % 9 == 4;
      add({"w" + std::to_string(100 + (i * 7) % 40), at(2026, 5, day, 9 + i % 5), "take", 10.0 * (i % 7 - 3),
           i % 4 ? std::optional<double>(0.5 * (i % 5 - 2)) : std::nullopt, "USD", "ES", i % 3 ? "live" : "backtest",
           false, open ? std::nullopt : std::optional<int64_t>(at(2026, 5, day, 15 + i % 2)), 25.0});
    }
  });
  struct Cut {
    const char* what;
    Period period;
    std::optional<DateRange> range;
    int64_t lastN;
  } cuts[] = {
      {"all", Period::allTime, std::nullopt, 50},
      {"last 7", Period::lastNTrades, std::nullopt, 7},
      {"range", Period::custom, DateRange{at(2026, 5, 3), at(2026, 5, 12, 23, 59, 59, 999)}, 50},
      {"this month", Period::thisMonth, std::nullopt, 50},
  };
  auto pump = [](const auto& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  };
  auto settled = [this] {
    return !c().read(equityLiveCurveWorkProvider).isLoading() && !c().read(equityBacktestCurveWorkProvider).isLoading() &&
           !c().read(equityCurveWorkProvider).isLoading();
  };
  struct Curves {
    EquityCurve live, backtest, single;
  };
  auto curves = [&](bool onWorker) {
    std::vector<Curves> out;
    container.reset();
    extraOverrides = {equityCurveInlineRowsProvider.overrideWithValue(size_t(onWorker ? 0 : 1000))};
    compared();
    for (const Cut& k : cuts) {
      period(k.period);
      c().notifier(customDateRangeProvider).set(k.range);
      c().notifier(lastNTradesCountProvider).set(k.lastN);
      EXPECT_EQ(c().read(equityLiveCurveWorkProvider).isLoading(), onWorker) << k.what;
      // An empty cut has nothing to hand to a worker.
      EXPECT_EQ(c().read(equityCurveWorkProvider).isLoading(),
                onWorker && !c().read(dashboard::filteredTradeStatsProvider)->empty())
          << k.what;
      pump(settled);
      out.push_back({c().read(equityLiveCurveProvider), c().read(equityBacktestCurveProvider),
                     c().read(equityCurveProvider)});
    }
    return out;
  };
  const auto atOnce = curves(false);
  const auto onWorker = curves(true);
  ASSERT_EQ(atOnce.size(), onWorker.size());
  for (size_t i = 0; i < atOnce.size(); ++i) {
    SCOPED_TRACE(cuts[i].what);
    EXPECT_FALSE(atOnce[i].live.empty());
    EXPECT_EQ(onWorker[i].live, atOnce[i].live);
    EXPECT_EQ(onWorker[i].backtest, atOnce[i].backtest);
    EXPECT_EQ(onWorker[i].single, atOnce[i].single);
  }
  EXPECT_FALSE(atOnce[0].single.empty());
  // Two cuts asked for in a row: the first one's curve, made later or sooner, never shows.
  period(Period::allTime);
  period(Period::lastNTrades);
  c().notifier(lastNTradesCountProvider).set(12);  // the 4 open live trades and the 8 closed last
  pump(settled);
  vp::workerPool().waitForDone();
  QCoreApplication::processEvents();
  EXPECT_EQ(c().read(equityLiveCurveProvider).size(), 8u);
  EXPECT_EQ(c().read(equityCurveProvider),
            StatisticsEngine::computeEquityCurve(*c().read(dashboard::filteredTradeStatsProvider)));
  container.reset();
}

}  // namespace
}  // namespace vp::state_tests
