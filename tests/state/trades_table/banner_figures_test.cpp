// The trades banner's figures made once per change on a worker: the same figures as made
// in place, quick changes taken together with the last one winning and results applied in
// order, the flag answers followed trade by trade (and flag by flag) as a fresh make gives
// them, and a failed write that changes nothing and reaches the caller.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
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
  inputs.flags.answers = std::make_shared<const FlagAnswers>(flagAnswersOf(level.get(), bias.get(), nullptr));
  inputs.currencySymbol = std::string("USD");
  BannerFigures expected;
  expected.summary = StatisticsEngine::computeSummary(*trades);
  expected.breakdown = StatisticsEngine::computeDetailedBreakdown(*trades, bias.get(), level.get(), nullptr);
  expected.chips = buildBannerChips(expected.summary, expected.breakdown, inputs.currencySymbol);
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
    // Without the currency rule the model holds the figures' list itself.
    EXPECT_EQ(made.model->chips.sameAs(made.chips), !mixed);
    EXPECT_EQ(made.model->single, model.single);
    EXPECT_EQ(made.model->breakdown, model.breakdown);
    EXPECT_EQ(made.model->pinnedSlots, model.pinnedSlots);
    EXPECT_EQ(made.modelPins, inputs.pins);
    EXPECT_EQ(made.modelMixedCurrency, mixed);
  }
}

// After a change of a few trades the figures made from the last ones and their groups are
// the very figures a whole make gives: the same groups in the same order (as met; mistakes
// by total R, ties as met; sessions and styles by name) with the same sums, and the same
// chips and model. Every text is new on most trades, lists of keys among them.
TEST_F(BannerFiguresTest, FiguresPatchedAfterAFewChangesAreThoseOfAWholeMake) {
  auto trade = [](int i) {
    TradeStats t;
    t.tradeId = "t" + std::to_string(i);
    t.pnlNet = (i * 37) % 2000 - 999.75;
    if (i % 7) t.rValueNet = ((i * 13) % 90 - 40) / 9.0;
    t.tradeResult = std::string(i % 3 ? "take" : "stop");
    t.direction = std::string(i % 2 ? "Long" : "Short");
    t.session = i % 5 ? "session " + std::to_string(i) : std::string("London");
    t.style = i % 9 == 0 ? std::string(R"(["scalp","swing"])") : "style " + std::to_string(i);
    t.emotionBefore = "note " + std::to_string(i);
    t.mistakeTags = i % 6 == 0 ? std::string(R"(["late","size"])") : "mistake " + std::to_string(i);
    t.setup = "setup " + std::to_string(i % 101);
    if (i % 4) t.entryQuality = i % 5;
    return t;
  };
  StatisticsEngine::List list;
  auto level = std::make_shared<BoolByTradeId>();
  for (int i = 0; i < 9000; ++i) {
    list.push_back(trade(i));
    if (i % 3) (*level)[list.back().tradeId] = i % 2 == 0;
  }
  auto at = [&](const std::string& id) -> TradeStats& {
    for (auto& t : list)
      if (t.tradeId == id) return t;
    throw std::runtime_error("no trade " + id);
  };
  auto indexOf = [&](const std::string& id) {
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].tradeId == id) return i;
    throw std::runtime_error("no trade " + id);
  };
  std::optional<TradeStats> deleted;
  struct Case {
    const char* what;
    std::function<void()> change;
    bool patched;
  };
  const Case cases[] = {
      {"one trade's R", [&] { at("t4000").rValueNet = 12.5; }, true},
      {"a text of a trade made a new key", [&] { at("t4001").mistakeTags = std::string("brand new"); }, true},
      {"a trade joined a group of many", [&] { at("t4002").setup = std::string("setup 7"); }, true},
      {"a group emptied (its one trade's text changed)", [&] { at("t4003").emotionBefore = std::string("note 12"); },
       true},
      {"the group refilled", [&] { at("t4003").emotionBefore = std::string("note 4003"); }, true},
      {"a key list changed (a new key at its second place)",
       [&] { at("t4005").style = std::string(R"(["swing","fresh","scalp"])"); }, true},
      {"a text taken away", [&] { at("t4006").session.reset(); }, true},
      {"a session named between two others", [&] { at("t4007").session = std::string("session 40070"); }, true},
      {"mistakes re-sorted: a group's total R now the lowest", [&] { at("t4008").rValueNet = -500.0; }, true},
      {"mistakes re-sorted: a total R tied with another group's",
       [&] { at("t4009").rValueNet = *at("t4010").rValueNet; }, true},
      {"a trade deleted",
       [&] {
         const size_t i = indexOf("t123");
         deleted = list[i];
         list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
       },
       true},
      {"its delete undone", [&] { list.insert(list.begin() + 123, *deleted); }, true},
      {"the first trade deleted (every group's first place moves)", [&] { list.erase(list.begin()); }, true},
      {"a trade added at the end", [&] { list.push_back(trade(9000)); }, true},
      {"a trade moved to another place", [&] {
         TradeStats t = list[50];
         list.erase(list.begin() + 50);
         list.insert(list.begin() + 7000, t);
       }, true},
      {"a flag answer changed", [&] { (*level)["t4011"] = true; }, true},
      {"a trade's direction, grade and result changed",
       [&] {
         at("t4012").direction = std::string("SHORT");
         at("t4012").entryQuality = 9;
         at("t4012").tradeResult = std::string("manual_sl");
       },
       true},
      {"two trades of one group changed in one go",
       [&] {
         at("t20").setup = std::string("setup 99");
         at("t30").setup = std::string("setup 99");
       },
       true},
      {"every mistake but one taken away: made whole",
       [&] {
         for (auto& t : list)
           if (t.tradeId != "t4020") t.mistakeTags.reset();
       },
       false},
      {"the last mistake taken away: no mistakes part", [&] { at("t4020").mistakeTags.reset(); }, true},
      {"a mistake again", [&] { at("t4021").mistakeTags = std::string("late"); }, true},
      {"every mistake back: made whole",
       [&] {
         for (auto& t : list) t.mistakeTags = trade(std::stoi(t.tradeId.str().substr(1))).mistakeTags;
       },
       false},
      {"too many trades changed: made whole",
       [&] {
         for (int i = 0; i < 2000; ++i) list[static_cast<size_t>(i)].rValueNet = i * 0.5;
       },
       false},
      {"one trade's R after the whole make", [&] { at("t8000").rValueNet = -3.25; }, true},
  };
  auto inputsNow = [&] {
    auto in = std::make_shared<BannerInputs>();
    in->trades = std::make_shared<const StatisticsEngine::List>(list);
    in->flags.answers = std::make_shared<const FlagAnswers>(flagAnswersOf(level.get(), nullptr, nullptr));
    in->currencySymbol = std::string("USD");
    in->pins = {MetricId::pnlNet, MetricId::wrTrades, MetricId::ddMistake};
    return in;
  };
  std::shared_ptr<FollowedFigures> followed;
  ASSERT_TRUE(BannerFiguresNotifier::make(*inputsNow(), followed));
  ASSERT_TRUE(followed) << "a large list's groups are kept";
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    k.change();
    const auto inputs = inputsNow();
    const auto made = BannerFiguresNotifier::make(*inputs, followed);
    ASSERT_TRUE(made && followed);
    EXPECT_EQ(followed->patched, k.patched);
    const BannerFigures whole = BannerFiguresNotifier::make(*inputs);
    EXPECT_EQ(made->breakdown, whole.breakdown);
    EXPECT_EQ(made->summary, whole.summary);
    EXPECT_EQ(made->chips, whole.chips);
    ASSERT_TRUE(made->model && whole.model);
    EXPECT_EQ(made->model->chips, whole.model->chips);
    EXPECT_TRUE(made->model->chips.sameAs(made->chips));
    EXPECT_EQ(made->model->single, whole.model->single);
    EXPECT_EQ(made->model->breakdown, whole.model->breakdown);
    EXPECT_EQ(made->model->pinnedSlots, whole.model->pinnedSlots);
    followed->patched = false;
  }
  // Each kind of part was reached: a group per trade in each text column.
  const auto& last = *followed->figures;
  EXPECT_GT(last.breakdown.sessionBreakdowns.size(), 7000u);
  EXPECT_GT(last.breakdown.styleBreakdowns.size(), 7000u);
  ASSERT_TRUE(last.breakdown.wrByEmotion && last.breakdown.ddByMistake && last.breakdown.rBySetup);
  EXPECT_GT(last.breakdown.wrByEmotion->size(), 8000u);
  EXPECT_GT(last.breakdown.ddByMistake->size(), 7000u);
}

// While the make waits (a commit's trades still being read), the summary and ids of each
// list submitted are made ahead: the figures are still those of the list they are made from,
// when a newer list replaced the one made ahead, and when the figures are patched.
TEST_F(BannerFiguresTest, FiguresMadeWhileHeldAreOfTheLastListSubmitted) {
  auto listOf = [](int shift) {
    auto list = std::make_shared<StatisticsEngine::List>();
    for (int i = 0; i < 9000; ++i) {
      TradeStats t;
      t.tradeId = "t" + std::to_string(i);
      t.pnlNet = (i * 37 + shift) % 2000 - 999.75;
      t.tradeResult = std::string(i % 3 ? "take" : "stop");
      t.mistakeTags = "mistake " + std::to_string(i);
      list->push_back(t);
    }
    return list;
  };
  auto inputsOf = [](std::shared_ptr<const StatisticsEngine::List> list) {
    auto in = std::make_shared<BannerInputs>();
    in->trades = std::move(list);
    in->currencySymbol = std::string("USD");
    return std::shared_ptr<const BannerInputs>(std::move(in));
  };
  BannerFiguresNotifier::setMinTradesOnWorker(BannerFiguresNotifier::kDefaultMinTradesOnWorker);
  BannerFiguresNotifier notifier;
  bool hold = true;
  notifier.setHoldWhile([&] { return hold; });
  auto madeOf = [&](const std::shared_ptr<const BannerInputs>& held) {
    hold = false;
    EXPECT_TRUE(turnUntil([&] { return notifier.settled(); }));
    const BannerFigures whole = BannerFiguresNotifier::make(*held);
    EXPECT_EQ(notifier.state()->summary, whole.summary);
    EXPECT_EQ(notifier.state()->breakdown, whole.breakdown);
    EXPECT_EQ(notifier.state()->chips, whole.chips);
  };
  {
    SCOPED_TRACE("a newer list replaced the one made ahead");
    auto first = inputsOf(listOf(0));
    notifier.submit(first);
    QCoreApplication::processEvents();  // held: its summary is made meanwhile
    auto second = inputsOf(listOf(500));
    notifier.submit(second);
    madeOf(second);
  }
  {
    SCOPED_TRACE("patched from the figures before");
    auto list = listOf(500);
    (*list)[4000].pnlNet = 12345.5;
    (*list)[4001].mistakeTags = std::string("brand new");
    hold = true;
    auto third = inputsOf(list);
    notifier.submit(third);
    madeOf(third);
    EXPECT_DOUBLE_EQ(notifier.state()->summary.totalPnlNet, StatisticsEngine::computeSummary(*list).totalPnlNet);
  }
}

// The mixed-currency rule and a list too short to keep groups for: made whole each time.
TEST_F(BannerFiguresTest, PatchedFiguresFollowTheCurrencyRuleAndShortListsAreMadeWhole) {
  StatisticsEngine::List list;
  for (int i = 0; i < 9000; ++i) {
    TradeStats t;
    t.tradeId = "t" + std::to_string(i);
    t.pnlNet = i % 11 - 5.0;
    t.tradeResult = std::string(i % 2 ? "take" : "stop");
    t.mistakeTags = "mistake " + std::to_string(i);
    list.push_back(std::move(t));
  }
  std::shared_ptr<FollowedFigures> followed;
  auto makeWith = [&](bool mixed) {
    BannerInputs in;
    in.trades = std::make_shared<const StatisticsEngine::List>(list);
    in.mixedCurrency = mixed;
    in.pins = {MetricId::pnlNet};
    if (followed) followed->patched = false;
    const auto made = BannerFiguresNotifier::make(in, followed);
    const BannerFigures whole = BannerFiguresNotifier::make(in);
    EXPECT_EQ(*made, whole);
    EXPECT_EQ(made->model->chips, whole.model->chips);
    EXPECT_EQ(made->model->pinnedSlots, whole.model->pinnedSlots);
    EXPECT_EQ(made->modelMixedCurrency, mixed);
  };
  makeWith(false);
  list[10].pnlNet = 400.0;
  makeWith(true);
  ASSERT_TRUE(followed);
  EXPECT_TRUE(followed->patched);
  // A column no trade had a text in gets its first one (and another), then loses it.
  for (const auto& change : std::vector<std::function<void()>>{
           [&] { list[20].setup = std::string("first setup"); },
           [&] { list[30].setup = std::string("second setup"); },
           [&] {
             list[20].setup.reset();
             list[30].setup.reset();
           }}) {
    change();
    makeWith(false);
    ASSERT_TRUE(followed);
    EXPECT_TRUE(followed->patched);
  }
  list.resize(100);
  makeWith(false);
  EXPECT_FALSE(followed);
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
    EXPECT_TRUE(maps.answers);
    EXPECT_EQ(maps.columns, TradeFlagMaps::kLevel);
    BoolByTradeId level;
    if (maps.answers)
      maps.answers->forEach([&](std::string_view id, uint8_t bits) {
        EXPECT_EQ(bits & ~TradeFlagMaps::kLevel, 0) << id;
        if (const unsigned answer = bits & TradeFlagMaps::kLevel) level[std::string(id)] = answer == 1;
      });
    return level;
  };
  // Not made on this thread when the list is read: the figures' worker makes them.
  EXPECT_TRUE(c().read(tradeFlagMapsProvider).pending);
  EXPECT_FALSE(c().read(tradeFlagMapsProvider).answers);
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

// With the three flags in the template, each trade's answers follow a change of one flag's
// cell while the other two stay, and the taking back of one or all, as a fresh make reads
// them.
TEST_F(BannerFiguresTest, EachFlagsAnswerFollowsItsOwnCellWhileTheOthersStay) {
  addColumn("bias", "RIGHT_BIAS", "boolean", 3);
  addColumn("exec", "RIGHT_SETUP", "boolean", 4);
  updateCells("t4", Json{{"pnl", "2"}, {"lvl", "no"}, {"bias", true}, {"exec", "yes"}}, 40);
  subs.push_back(c().listen(tradeFlagMapsProvider, [](const auto&) {}));
  auto answers = [](const TradeFlagMaps& pending) {
    const TradeFlagMaps maps = pending.made();
    EXPECT_EQ(maps.columns, TradeFlagMaps::kLevel | TradeFlagMaps::kBias | TradeFlagMaps::kSetup);
    std::map<std::string, int> held;
    if (maps.answers) maps.answers->forEach([&](std::string_view id, uint8_t bits) { held[std::string(id)] = bits; });
    return held;
  };
  constexpr int kYes = 1, kNo = 2, kLevel = FlagAnswers::kLevelShift, kBias = FlagAnswers::kBiasShift,
                kSetup = FlagAnswers::kSetupShift;
  struct Case {
    const char* what;
    Json cells;
    int bits;  // t1's answers after the change
  };
  const Case cases[] = {
      {"all three answered", Json{{"lvl", true}, {"bias", "no"}, {"exec", true}},
       kYes << kLevel | kNo << kBias | kYes << kSetup},
      {"the bias changed, the others kept", Json{{"lvl", true}, {"bias", "yes"}, {"exec", true}},
       kYes << kLevel | kYes << kBias | kYes << kSetup},
      {"the setup taken back, the others kept", Json{{"lvl", true}, {"bias", "yes"}},
       kYes << kLevel | kYes << kBias},
      {"the level changed alone", Json{{"lvl", false}, {"bias", "yes"}}, kNo << kLevel | kYes << kBias},
      {"every answer taken back", Json::object(), 0},
      {"the setup answered alone", Json{{"exec", "no"}}, kNo << kSetup},
  };
  int64_t at = 41;
  for (const auto& k : cases) {
    Json cells = k.cells;
    cells["pnl"] = "1";
    updateCells("t1", cells, at++);
    const auto followed = answers(c().read(tradeFlagMapsProvider));
    const auto it = followed.find("t1");
    EXPECT_EQ(it == followed.end() ? 0 : it->second, k.bits) << k.what;
    EXPECT_EQ(followed.at("t4"), kNo << kLevel | kYes << kBias | kYes << kSetup) << k.what;
    ProviderContainer fresh({databaseProvider.overrideWithValue(db), preferencesStoreProvider.overrideWithValue(prefs)});
    EXPECT_EQ(followed, answers(fresh.read(tradeFlagMapsProvider))) << k.what;
  }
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
