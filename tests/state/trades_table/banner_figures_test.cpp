// The trades banner's figures made once per change on a worker: the same figures as made
// in place, quick changes taken together with the last one winning and results applied in
// order, the flag answers followed trade by trade as a fresh make gives them, and a failed
// write that changes nothing and reaches the caller.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "services/platform/worker_pool.h"
#include "state/providers/database_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/trades_table_provider.h"
#include "state/providers/trades_table_stats.h"
#include "state/providers/trades_table_undo.h"
#include "data/database/daos/stats_dao.h"
#include "domain/statistics/metric_definitions.h"
#include "data/database/daos/trades_dao.h"
#include "state/support/core_app.h"
#include "state/trades_table/providers_fixture.h"

namespace vp::state_tests {
namespace {

using namespace vp::state;

class BannerFiguresTest : public TradesTableTest {
 protected:
  void SetUp() override {
    TradesTableTest::SetUp();
    _app.emplace();
    // Every list goes to the worker, however small.
    BannerFiguresNotifier::setMinTradesOnWorker(0);
    addColumn("pnl", "PNL_NET", "number", 0);
    addColumn("lvl", "RIGHT_LEVEL", "boolean", 1);
    addColumn("tick", "TICKER", "text", 2);
    for (int i = 0; i < 8; ++i)
      addTrade("t" + std::to_string(i),
               Json{{"pnl", std::to_string(10 * i - 30)}, {"lvl", i % 3 == 0 ? Json(true) : i % 3 == 1 ? Json("no") : Json()},
                    {"tick", i % 2 ? "NQ" : "ES"}},
               int64_t(i + 1));
  }
  void TearDown() override {
    subs.clear();
    TradesTableTest::TearDown();
    vp::workerPool().waitForDone();
    QCoreApplication::processEvents();
    BannerFiguresNotifier::setMinTradesOnWorker(BannerFiguresNotifier::kDefaultMinTradesOnWorker);
    _app.reset();
  }
  BannerFiguresNotifier& figures() { return c().notifier(bannerFiguresProvider); }
  // Runs the event loop until `done` (or 10 s have passed).
  bool turnUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 10000) {
      QCoreApplication::processEvents();
      QThread::msleep(1);
    }
    return done();
  }
  bool settle() {
    return turnUntil([&] { return figures().settled(); });
  }
  // The figures made in place from the inputs as they are now.
  BannerFigures madeInPlace() { return BannerFiguresNotifier::make(*c().read(bannerInputsProvider)); }
  double storedTotal() {
    double total = 0;
    for (const auto& r : db->statsDao().getStatsForSheetNewestFirst("s1")) total += r.pnlNet.value_or(0);
    return total;
  }

  std::optional<ScopedCoreApplication> _app;
  std::vector<Subscription> subs;
};

TEST_F(BannerFiguresTest, TheWorkerMakesTheFiguresThatAreMadeInPlace) {
  subs.push_back(c().listen(bannerFiguresProvider, [](const auto&) {}));
  ASSERT_TRUE(settle());
  const auto& shown = *c().read(bannerFiguresProvider);
  EXPECT_EQ(shown, madeInPlace());
  EXPECT_EQ(shown.summary.tradesCount, 8);
  EXPECT_DOUBLE_EQ(shown.summary.totalPnlNet, storedTotal());
  EXPECT_TRUE(shown.breakdown.wrRightLevel.has_value());
  EXPECT_FALSE(shown.chips.empty());
  EXPECT_EQ(c().read(detailedBreakdownProvider), shown.breakdown);
}

// A large list has its summary and breakdown made in parts on several threads: the very
// figures one pass over it makes, group texts unique to a trade included.
TEST_F(BannerFiguresTest, ALargeListMadeInPartsGivesTheFiguresOfOnePass) {
  auto trades = std::make_shared<StatisticsEngine::List>();
  auto level = std::make_shared<BoolByTradeId>();
  auto bias = std::make_shared<BoolByTradeId>();
  for (int i = 0; i < 9000; ++i) {
    TradeStats t;
    t.tradeId = "t" + std::to_string(i);
    t.pnlNet = (i * 37) % 2000 - 999.75;
    if (i % 7) t.rValueNet = ((i * 13) % 90 - 40) / 9.0;
    t.tradeResult = std::string(i % 3 ? "take" : "stop");
    t.direction = std::string(i % 2 ? "Long" : "Short");
    t.session = std::string(i % 4 ? "New York" : "London");
    t.style = std::string(i % 5 ? R"(["scalp","swing"])" : "scalp");
    t.emotionBefore = "note " + std::to_string(i);
    // Trades without an R name groups of their own: their totals tie at 0 across shares.
    t.mistakeTags = i % 7 == 0 ? "untimed " + std::to_string(i % 13) : std::string(i % 6 ? "late" : R"(["late","size"])");
    t.setup = "setup " + std::to_string(i % 101);
    if (i % 4) t.entryQuality = i % 5;
    if (i % 3) (*level)[t.tradeId] = i % 2 == 0;
    if (i % 5 == 0) (*bias)[t.tradeId] = true;
    trades->push_back(std::move(t));
  }
  BannerInputs inputs;
  inputs.trades = trades;
  inputs.flags.rightLevel = level;
  inputs.flags.rightBias = bias;
  inputs.currencySymbol = std::string("USD");
  BannerFigures expected;
  expected.summary = StatisticsEngine::computeSummary(*trades);
  expected.breakdown = StatisticsEngine::computeDetailedBreakdown(*trades, bias.get(), level.get(), nullptr);
  expected.chips = buildAvailableMetrics(expected.summary, expected.breakdown, inputs.currencySymbol);
  ASSERT_TRUE(expected.breakdown.wrByEmotion && expected.breakdown.wrRightLevel && expected.breakdown.wrRightBias);
  EXPECT_EQ(expected.breakdown.wrByEmotion->size(), 9000u);
  ASSERT_TRUE(expected.breakdown.ddByMistake);
  EXPECT_EQ(expected.breakdown.ddByMistake->size(), 15u);
  // The banner's model too, with the pins and either currency rule.
  inputs.pins = {MetricId::pnlNet, MetricId::wrTrades, MetricId::wrEmotion};
  for (const bool mixed : {false, true}) {
    SCOPED_TRACE(mixed ? "mixed currencies" : "one currency");
    inputs.mixedCurrency = mixed;
    const BannerFigures made = BannerFiguresNotifier::make(inputs);
    EXPECT_EQ(made, expected);
    const MetricsBannerModel model = buildMetricsBannerModel(expected.chips, mixed, inputs.pins);
    ASSERT_TRUE(made.model);
    EXPECT_EQ(made.model->chips, model.chips);
    EXPECT_EQ(made.model->single, model.single);
    EXPECT_EQ(made.model->breakdown, model.breakdown);
    EXPECT_EQ(made.model->pinnedSlots, model.pinnedSlots);
    EXPECT_EQ(made.modelPins, inputs.pins);
    EXPECT_EQ(made.modelMixedCurrency, mixed);
  }
}

TEST_F(BannerFiguresTest, QuickChangesAreTakenTogetherAppliedInOrderAndTheLastWins) {
  std::vector<uint64_t> applied;
  subs.push_back(c().listen(bannerFiguresProvider, [&](const auto&) { applied.push_back(figures().appliedSerial()); }));
  ASSERT_TRUE(settle());
  applied.clear();
  auto& history = c().notifier(undoRedoProvider);
  // Faster than the worker: no turn of the event loop between them.
  for (int round = 1; round <= 6; ++round) {
    const auto trade = db->tradesDao().getTradeById("t" + std::to_string(round % 3)).value();
    commitCellEdit("pnl", *db, Json(std::to_string(100 * round)), trade, history);
  }
  // The summary follows each change at once; the rest comes from the worker.
  EXPECT_DOUBLE_EQ(c().read(summaryMetricsProvider).totalPnlNet, storedTotal());
  ASSERT_TRUE(settle());
  EXPECT_EQ(*c().read(bannerFiguresProvider), madeInPlace());
  EXPECT_DOUBLE_EQ(c().read(bannerFiguresProvider)->summary.totalPnlNet, storedTotal());
  // One make for the changes of that turn: the first, or nothing older than the last.
  ASSERT_FALSE(applied.empty());
  EXPECT_LE(applied.size(), 2u);
  for (size_t i = 1; i < applied.size(); ++i) EXPECT_LT(applied[i - 1], applied[i]);
  EXPECT_EQ(applied.back(), figures().submittedSerial());
}

TEST_F(BannerFiguresTest, AResultForANotifierThatHasGoneIsDropped) {
  subs.push_back(c().listen(bannerFiguresProvider, [](const auto&) {}));
  QCoreApplication::processEvents();  // the make is on a worker now
  subs.clear();
  container.reset();
  vp::workerPool().waitForDone();
  QCoreApplication::processEvents();
  SUCCEED();
}

TEST_F(BannerFiguresTest, FlagAnswersFollowEachChangeAsAFreshMakeGivesThem) {
  subs.push_back(c().listen(tradeFlagMapsProvider, [](const auto&) {}));
  // Made whole off the thread here (every list counts as large): the first change takes up
  // the maps made, the later ones follow them.
  auto answers = [](const TradeFlagMaps& pending) {
    const TradeFlagMaps maps = pending.made();
    EXPECT_TRUE(maps.rightLevel);
    EXPECT_FALSE(maps.rightBias);
    EXPECT_FALSE(maps.rightSetup);
    return maps.rightLevel ? *maps.rightLevel : BoolByTradeId{};
  };
  // Not made on this thread when the list is read: the figures' worker makes them.
  EXPECT_TRUE(c().read(tradeFlagMapsProvider).pending);
  EXPECT_FALSE(c().read(tradeFlagMapsProvider).rightLevel);
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"an answer given", [&] { updateCells("t2", Json{{"pnl", "1"}, {"lvl", "yes"}}, 50); }},
      {"an answer taken back", [&] { updateCells("t0", Json{{"pnl", "1"}}, 51); }},
      {"a trade deleted", [&] { conn().run("UPDATE trades SET deleted_at = 9 WHERE id = 't3'"); }},
      {"a trade added", [&] { addTrade("n1", Json{{"lvl", false}}, 99); }},
      {"a trade back", [&] { conn().run("UPDATE trades SET deleted_at = NULL WHERE id = 't3'"); }},
      {"a trade deleted and one added in one write",
       [&] {
         conn().transaction([&] {
           conn().run("UPDATE trades SET deleted_at = 9 WHERE id = 't1'");
           addTrade("n2", Json{{"lvl", true}}, 5);
         });
       }},
      {"the newest and the oldest trades deleted",
       [&] { conn().run("UPDATE trades SET deleted_at = 9 WHERE id IN ('n1', 't0')"); }},
      {"both back", [&] { conn().run("UPDATE trades SET deleted_at = NULL WHERE id IN ('n1', 't0')"); }},
      {"two trades in one write",
       [&] {
         conn().transaction([&] {
           updateCells("t4", Json{{"lvl", true}}, 60);
           updateCells("t5", Json{{"lvl", true}}, 60);
         });
       }},
  };
  for (const auto& k : cases) {
    k.change();
    const BoolByTradeId followed = answers(c().read(tradeFlagMapsProvider));
    ProviderContainer fresh({databaseProvider.overrideWithValue(db), preferencesStoreProvider.overrideWithValue(prefs)});
    EXPECT_EQ(followed, answers(fresh.read(tradeFlagMapsProvider))) << k.what;
  }
  const BoolByTradeId last = answers(c().read(tradeFlagMapsProvider));
  EXPECT_EQ(last.count("t0"), 0u);  // no answer held for a trade without one
  EXPECT_EQ(last.at("t2"), true);
  EXPECT_EQ(last.at("n1"), false);
}

TEST_F(BannerFiguresTest, AWriteThatFailsChangesNoFigureAndReachesTheCaller) {
  subs.push_back(c().listen(bannerFiguresProvider, [](const auto&) {}));
  ASSERT_TRUE(settle());
  const auto shown = c().read(bannerFiguresProvider);
  const double total = c().read(summaryMetricsProvider).totalPnlNet;
  const uint64_t submitted = figures().submittedSerial();
  conn().execute("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON trades BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto& history = c().notifier(undoRedoProvider);
  const auto trade = db->tradesDao().getTradeById("t1").value();
  EXPECT_ANY_THROW(commitCellEdit("pnl", *db, Json("12345"), trade, history));
  QCoreApplication::processEvents();
  EXPECT_EQ(figures().submittedSerial(), submitted);
  EXPECT_EQ(c().read(bannerFiguresProvider).get(), shown.get());
  EXPECT_DOUBLE_EQ(c().read(summaryMetricsProvider).totalPnlNet, total);
  EXPECT_FALSE(history.state().canUndo());
}

}  // namespace
}  // namespace vp::state_tests
