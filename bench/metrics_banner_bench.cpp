// The metrics banner over 20,000 displayed trades of the default template: the recompute
// after one cell edit (summary, breakdown and chip list; then the whole path from the
// write to the rebuilt banner), and a pointer move over the banner, which recomputes
// nothing. Besides, the banner's figures of 200,000 trades after one edit, made whole and
// patched.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "loaded_stats_rows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QThread>
#include <QVBoxLayout>

#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "offscreen_app.h"
#include "data/database/app_database.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/template_dao.h"
#include "data/database/daos/trades_dao.h"
#include "data/database/seed/default_template.h"
#include "data/mappers/trade_stats_mapper.h"
#include "data/preferences/preferences_store.h"
#include "domain/statistics/metric_definitions.h"
#include "domain/statistics/metrics_banner_model.h"
#include "domain/statistics/statistics_engine.h"
#include "presentation/screens/trades/widgets/trades_metrics_banner.h"
#include "presentation/widgets/metrics/metric_banner_parts.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/pinned_metrics_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/trades_table_stats.h"
#include "state/providers/trades_table_undo.h"

namespace metrics_banner_bench {
namespace {

using vp::Json;

constexpr int kTrades = 20000;

QApplication& app() { return vp::bench::offscreenApp("metrics_banner_bench", false); }

struct BenchSheet {
  vp::bench::TempFolder folder{"metrics_banner_bench"};
  std::filesystem::path root = folder.path();
  std::shared_ptr<vp::db::AppDatabase> db;
  std::shared_ptr<vp::PreferencesStore> prefs;
  std::unique_ptr<vp::state::ProviderContainer> container;
  std::string sheetId;
  std::map<std::string, std::string> col;

  BenchSheet() {
    db = std::make_shared<vp::db::AppDatabase>([this] { return root; });
    prefs = std::make_shared<vp::PreferencesStore>(root / "prefs.json");
    const std::string user = vp::state::kDevLocalUserId;
    const std::string templateId = vp::db::createDefaultTemplate(*db, user);
    sheetId = db->sheetsDao().createNewSheet(user, "Bench", templateId, std::string("USD"));
    for (const auto& c : db->templateDao().getColumnsForTemplate(templateId))
      if (c.semanticType) col[*c.semanticType] = c.id;
    const char* sessions[] = {"London", "NY AM", "NY PM", "Asian"};
    db->transaction([&] {
      for (int i = 0; i < kTrades; ++i) {
        vp::db::TradesCompanion t;
        t.id = "t" + std::to_string(i);
        t.userId = user;
        t.sheetId = std::optional<std::string>(sheetId);
        const bool win = i % 3 != 0;
        t.data = Json{{col.at("ENTRY_DATETIME"), "2024-02-01T10:15:00Z"},
                      {col.at("EXIT_DATETIME"), "2024-02-01T11:00:00Z"},
                      {col.at("TICKER"), i % 2 ? "MES" : "NQ"},
                      {col.at("DIRECTION"), i % 4 ? "Long" : "Short"},
                      {col.at("SESSION"), sessions[i % 4]},
                      {col.at("TRADE_RESULT"), win ? "Win" : "Loss"},
                      {col.at("NET_RISK_RESULT"), win ? "1.5" : "-1"},
                      {col.at("RISK_DOLLARS"), "50"},
                      {col.at("PNL_NET"), win ? "75" : "-50"}};
        t.createdAt = int64_t(1700000000) + i;
        t.updatedAt = t.createdAt;
        db->tradesDao().insertTrade(t);
      }
    });
    container = std::make_unique<vp::state::ProviderContainer>(std::vector<vp::state::Override>{
        vp::state::databaseProvider.overrideWithValue(db), vp::state::preferencesStoreProvider.overrideWithValue(prefs)});
  }
  ~BenchSheet() {
    container.reset();
    db->close();
    db.reset();
  }
};

// Runs events until `done` holds, for at most 10 s. A count of empty passes ended a few
// milliseconds after the edit, before the worker handed the banner its figures, so the
// case could never see the redraw it times.
void settleUntil(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 10'000) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!done()) QThread::usleep(100);
  }
}

// Lets the first loads of the live queries arrive and the banner settle.
void settleFor(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The banner's own computation over the 20,000 statistics rows of the view.
void BM_BannerRecomputeOf20000(benchmark::State& state) {
  app();
  BenchSheet sheet;
  // The rows of so large a sheet are read on a worker.
  vp::bench::loadedStatsRows(*sheet.container);
  const auto rows = sheet.container->read(vp::state::filteredTradeStatsProvider);
  vp::StatisticsEngine::List trades;
  for (const auto& r : rows) trades.push_back(vp::db::TradeStatsMapper::toDomain(r));
  const std::vector<vp::MetricId> pins = vp::state::PinnedMetricsNotifier::defaultPins();
  if (!vp::bench::haveItems(state, "trades", static_cast<double>(trades.size()))) return;
  for (auto _ : state) {
    auto summary = vp::StatisticsEngine::computeSummary(trades);
    auto breakdown = vp::StatisticsEngine::computeDetailedBreakdown(trades);
    auto model = vp::buildMetricsBannerModel(vp::buildAvailableMetrics(summary, breakdown), false, pins);
    benchmark::DoNotOptimize(model);
  }
}
BENCHMARK(BM_BannerRecomputeOf20000)->Unit(benchmark::kMillisecond);

// The same with the rows turned into the engine's records first, as the providers do
// (once each for the summary and the breakdown).
void BM_BannerRecomputeFromRowsOf20000(benchmark::State& state) {
  app();
  BenchSheet sheet;
  vp::bench::loadedStatsRows(*sheet.container);
  const auto rows = sheet.container->read(vp::state::filteredTradeStatsProvider);
  const std::vector<vp::MetricId> pins = vp::state::PinnedMetricsNotifier::defaultPins();
  if (!vp::bench::haveItems(state, "trades", static_cast<double>(rows.size()))) return;
  auto toDomain = [&] {
    vp::StatisticsEngine::List trades;
    trades.reserve(rows.size());
    for (const auto& r : rows) trades.push_back(vp::db::TradeStatsMapper::toDomain(r));
    return trades;
  };
  for (auto _ : state) {
    auto summary = vp::StatisticsEngine::computeSummary(toDomain());
    auto breakdown = vp::StatisticsEngine::computeDetailedBreakdown(toDomain());
    auto model = vp::buildMetricsBannerModel(vp::buildAvailableMetrics(summary, breakdown), false, pins);
    benchmark::DoNotOptimize(model);
  }
}
BENCHMARK(BM_BannerRecomputeFromRowsOf20000)->Unit(benchmark::kMillisecond);

// One cell edit to the redrawn banner: the write, the live queries, the providers and the
// rebuilt widgets.
void BM_BannerAfterOneCellEdit(benchmark::State& state) {
  app();
  BenchSheet sheet;
  QWidget window;
  window.resize(1200, 800);
  auto* layout = new QVBoxLayout(&window);
  auto* banner = new vp::TradesMetricsBanner(*sheet.container, &window);
  layout->addWidget(banner);
  layout->addStretch(1);
  window.show();
  settleFor(1500);
  if (!vp::bench::haveItems(state, "trades", static_cast<double>(vp::bench::loadedStatsRows(*sheet.container))))
    return;
  vp::state::UndoRedoNotifier history(sheet.db);
  const std::string netR = sheet.col.at("NET_RISK_RESULT");
  const vp::db::Trade trade = sheet.db->tradesDao().getTradeById("t" + std::to_string(kTrades / 2)).value();
  int n = 0;
  double writeMs = 0, summaryMs = 0;
  for (auto _ : state) {
    const int before = banner->rebuildCount();
    QElapsedTimer t;
    t.start();
    vp::state::commitCellEdit(netR, *sheet.db, Json(std::to_string(2 + n++ % 50)), trade, history, {}, 300.0);
    writeMs += double(t.nsecsElapsed()) / 1e6;
    settleUntil([&] { return banner->rebuildCount() != before; });
    if (!vp::bench::requireDone(state, banner->rebuildCount() != before, "the banner never redrew")) break;
  }
  // The banner's share: its inputs made again from the rows in view, then its content.
  for (int i = 0; i < 5; ++i) {
    QElapsedTimer t;
    t.start();
    sheet.container->invalidate(vp::state::bannerInputsProvider);
    const int before = banner->rebuildCount();
    settleUntil([&] { return banner->rebuildCount() != before; });
    summaryMs += double(t.nsecsElapsed()) / 1e6;
  }
  double widgetsMs = 0;
  for (int i = 0; i < 6; ++i) {
    QElapsedTimer t;
    t.start();
    const int before = banner->rebuildCount();
    banner->setExpanded(i % 2 == 0);
    settleUntil([&] { return banner->rebuildCount() != before; });
    widgetsMs += double(t.nsecsElapsed()) / 1e6;
  }
  banner->setExpanded(false);
  state.counters["widgets_ms"] = widgetsMs / 6;
  state.counters["write_ms"] = writeMs / double(state.iterations());
  state.counters["banner_ms"] = summaryMs / 5;
}
BENCHMARK(BM_BannerAfterOneCellEdit)->Unit(benchmark::kMillisecond)->Iterations(20);

// The banner's figures of 200,000 trades with a new text in every text column (a group per
// trade in each), after one trade's R changed: made whole (arg 0) or patched from the last
// figures and their groups (arg 1). `patched` is 1 when every round was patched.
void BM_BannerFiguresAfterOneEdit(benchmark::State& state) {
  const bool patch = state.range(0) != 0;
  constexpr int kMany = 200000;
  auto list = std::make_shared<vp::StatisticsEngine::List>();
  auto level = std::make_shared<vp::BoolByTradeId>();
  for (int i = 0; i < kMany; ++i) {
    vp::TradeStats t;
    t.tradeId = "t" + std::to_string(i);
    t.pnlNet = (i * 37) % 2000 - 999.75;
    t.rValueNet = ((i * 13) % 90 - 40) / 9.0;
    t.tradeResult = std::string(i % 3 ? "take" : "stop");
    t.direction = std::string(i % 2 ? "Long" : "Short");
    const std::string n = std::to_string(i);
    t.session = "session " + n;
    t.style = "style " + n;
    t.emotionBefore = "emotion " + n;
    t.mistakeTags = "mistake " + n;
    t.setup = "setup " + n;
    t.entryQuality = i % 5;
    if (i % 3) (*level)[t.tradeId] = i % 2 == 0;
    list->push_back(std::move(t));
  }
  vp::state::BannerInputs inputs;
  inputs.trades = list;
  inputs.flags.answers = std::make_shared<const vp::FlagAnswers>(vp::flagAnswersOf(level.get(), nullptr, nullptr));
  inputs.currencySymbol = std::string("USD");
  inputs.pins = vp::state::PinnedMetricsNotifier::defaultPins();
  std::shared_ptr<vp::state::FollowedFigures> followed;
  auto last = vp::state::BannerFiguresNotifier::make(inputs, followed);
  bool allPatched = true;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto next = std::make_shared<vp::StatisticsEngine::List>(*list);
    (*next)[static_cast<size_t>(kMany / 3)].rValueNet = 1.5 + round++ % 7;
    list = next;
    inputs.trades = list;
    state.ResumeTiming();
    if (patch) {
      last = vp::state::BannerFiguresNotifier::make(inputs, followed);
      allPatched = allPatched && followed && followed->patched;
    } else {
      last = std::make_shared<const vp::state::BannerFigures>(vp::state::BannerFiguresNotifier::make(inputs));
    }
    state.PauseTiming();
    // The figures before are let go off the clock, as the app does on a worker.
    last.reset();
    state.ResumeTiming();
  }
  state.counters["chips"] = followed && followed->figures ? static_cast<double>(followed->figures->chips.size()) : 0;
  if (patch) state.counters["patched"] = allPatched ? 1 : 0;
}
BENCHMARK(BM_BannerFiguresAfterOneEdit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(8);

// Pointer moves across the banner: the tooltip follows, nothing is recomputed.
void BM_PointerMoveOverBanner(benchmark::State& state) {
  app();
  BenchSheet sheet;
  QWidget window;
  window.resize(1200, 800);
  auto* layout = new QVBoxLayout(&window);
  auto* banner = new vp::TradesMetricsBanner(*sheet.container, &window);
  layout->addWidget(banner);
  layout->addStretch(1);
  window.show();
  settleFor(1500);
  QWidget* area = banner->copyArea();
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), area->mapToGlobal(QPointF(2, 2)));
  QApplication::sendEvent(area, &enter);
  settleFor(200);
  const int rebuilds = banner->rebuildCount();
  int x = 0;
  for (auto _ : state) {
    const QPointF local(5 + (x++ % 400), 8);
    QMouseEvent move(QEvent::MouseMove, local, area->mapToGlobal(local), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(area, &move);
    QApplication::processEvents();
  }
  if (banner->rebuildCount() != rebuilds) state.SkipWithError("a pointer move recomputed the banner");
  state.counters["rebuilds"] = double(banner->rebuildCount() - rebuilds);
}
BENCHMARK(BM_PointerMoveOverBanner)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace metrics_banner_bench
