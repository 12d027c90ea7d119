// The setup page for a setup tagged on all of 50,000 trades, with 30 conditions, offscreen.
// Open: a new container, the page built, shown and painted once (the rows read, the summary
// and the analytics computed, all of it on the UI thread as the providers do today).
// First paint after the data: the same with the setup's rows already delivered to the
// container. `ui_blocked_ms` is the longest stretch the UI thread spent in one call.
// Repaint: one paint of the analytics table of 30 rows.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>

#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "offscreen_app.h"
#include "data/database/app_database.h"
#include "data/database/daos/trades_dao.h"
#include "data/preferences/preferences_store.h"
#include "domain/utils/json.h"
#include "presentation/screens/setups/condition_analytics_panel.h"
#include "presentation/screens/setups/detail/setup_detail_screen.h"
#include "presentation/screens/setups/setup_stats_banner.h"
#include "services/app_paths.h"
#include "state/providers/database_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/setups_provider.h"

namespace setup_detail_bench {
namespace {

namespace db = vp::db;
namespace state = vp::state;

constexpr int kTrades = 50'000;
constexpr int kConditions = 30;

QApplication& app() { return vp::bench::offscreenApp("setup_detail_bench"); }

std::string conditionName(int i) { return "Condition number " + std::to_string(i); }

struct BenchData {
  vp::bench::TempFolder folder{"setup_detail_bench"};
  std::shared_ptr<db::AppDatabase> database;
  std::shared_ptr<vp::PreferencesStore> prefs;

  BenchData() {
    setenv("VORN_PLIX_HOME", (folder.path() / "home").c_str(), 1);
    vp::AppPaths::resetForTesting();
    database = std::make_shared<db::AppDatabase>([root = folder.path()] { return root; });
    prefs = std::make_shared<vp::PreferencesStore>(folder.path() / "prefs.json");
    auto& conn = database->connection();
    vp::Json must = vp::Json::array(), good = vp::Json::array(), avoid = vp::Json::array();
    for (int i = 0; i < kConditions; ++i) (i % 3 == 0 ? must : i % 3 == 1 ? good : avoid).push_back(conditionName(i));
    const vp::Json conditions = {{"must_have", must}, {"good", good}, {"avoid", avoid}};
    conn.transaction([&] {
      conn.run("INSERT INTO table_templates (id, user_id, name, created_at, updated_at) "
               "VALUES ('tpl', 'dev-local-user', 'Mine', 0, 0)");
      conn.run("INSERT INTO sheets (id, user_id, template_id, name, is_default, created_at, updated_at) "
               "VALUES ('s1', 'dev-local-user', 'tpl', 'Sheet 1', 1, 0, 0)");
      conn.run("INSERT INTO setups (id, user_id, identifier, name, description, conditions_json, sort_order, "
               "created_at, updated_at) VALUES ('S1', 'dev-local-user', 'ORB', 'Opening range breakout', "
               "'Break of the first range.', ?, 0, 0, 0)",
               conditions.dump());
      for (int t = 0; t < kTrades; ++t) {
        const std::string id = "t" + std::to_string(t);
        db::TradesCompanion row;
        row.id = id;
        row.userId = std::string("dev-local-user");
        row.sheetId = std::optional<std::string>("s1");
        row.data = vp::Json::object();
        row.createdAt = int64_t(t);
        row.updatedAt = int64_t(t);
        row.source = std::string("manual");
        row.context = std::string("live");
        database->tradesDao().insertTrade(row);
        vp::Json tagged = vp::Json::array();
        for (int c = 0; c < kConditions; ++c)
          if ((t * 7 + c * 13) % 5 < 2) tagged.push_back(conditionName(c));
        conn.run("INSERT OR REPLACE INTO trade_stats_data (trade_id, user_id, sheet_id, entry_date, trade_result, "
                 "r_value_net, setup, conditions) VALUES (?, 'dev-local-user', 's1', ?, ?, ?, 'ORB', ?)",
                 id, int64_t(1'700'000'000 + t * 60), std::string(t % 3 == 0 ? "stop" : "take"),
                 t % 3 == 0 ? -1.0 : 1.5, tagged.dump());
      }
    });
  }
};

BenchData& data() {
  static BenchData d;
  return d;
}

std::unique_ptr<state::ProviderContainer> containerOver(BenchData& d) {
  return std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
      state::databaseProvider.overrideWithValue(d.database), state::preferencesStoreProvider.overrideWithValue(d.prefs)});
}

bool showsEverything(vp::SetupDetailScreen& s) {
  return s.view() == vp::SetupDetailScreen::View::viewing && s.statsBanner() &&
         s.statsBanner()->summary().tradesCount == kTrades && s.analyticsPanel() &&
         s.analyticsPanel()->view()->stats().size() == size_t(kConditions);
}

// Builds, shows and paints the page, then lets its event loop run until everything shows.
void openOnce(benchmark::State& st, state::ProviderContainer& c, double& longest) {
  QElapsedTimer blocked;
  blocked.start();
  auto screen = std::make_unique<vp::SetupDetailScreen>(c, "S1", nullptr);
  screen->resize(1200, 900);
  screen->show();
  QPixmap frame(screen->size());
  screen->render(&frame);
  longest = std::max(longest, double(blocked.elapsed()));
  QElapsedTimer waited;
  waited.start();
  while (!showsEverything(*screen) && waited.elapsed() < 50000) {
    blocked.restart();
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    longest = std::max(longest, double(blocked.elapsed()));
  }
  if (!vp::bench::requireDone(st, showsEverything(*screen), "the statistics never arrived")) return;
  st.PauseTiming();
  screen.reset();
  QApplication::processEvents();
  st.ResumeTiming();
}

void BM_SetupDetailOpen(benchmark::State& st) {
  app();
  auto& d = data();
  double longest = 0;
  for (auto _ : st) {
    st.PauseTiming();
    auto c = containerOver(d);
    st.ResumeTiming();
    openOnce(st, *c, longest);
    st.PauseTiming();
    c.reset();
    st.ResumeTiming();
  }
  st.counters["ui_blocked_ms"] = longest;
  st.counters["trades"] = kTrades;
}
BENCHMARK(BM_SetupDetailOpen)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_SetupDetailFirstPaintAfterData(benchmark::State& st) {
  app();
  auto& d = data();
  double longest = 0;
  for (auto _ : st) {
    st.PauseTiming();
    auto c = containerOver(d);
    // The rows arrive first; the page then computes and paints.
    auto keep = c->listen(state::setupTradeStatsProvider("ORB"), [](const auto&) {});
    auto setupKeep = c->listen(state::userSetupsProvider, [](const auto&) {});
    QApplication::processEvents();
    st.ResumeTiming();
    openOnce(st, *c, longest);
    st.PauseTiming();
    keep.cancel();
    setupKeep.cancel();
    c.reset();
    st.ResumeTiming();
  }
  st.counters["ui_blocked_ms"] = longest;
  st.counters["trades"] = kTrades;
}
BENCHMARK(BM_SetupDetailFirstPaintAfterData)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_ConditionAnalyticsRepaint(benchmark::State& st) {
  app();
  std::vector<vp::ConditionStat> stats;
  for (int i = 0; i < kConditions; ++i)
    stats.push_back({conditionName(i) + " with a longer tail that is cut", vp::ConditionGroup(i % 3), 0.01 * i,
                     40.0 + i, 60.0 - i, -1.0 + 0.07 * i, -15.0 + i});
  vp::ConditionAnalyticsView view(stats);
  view.resize(600, view.heightForWidth(600));
  view.show();
  QApplication::processEvents();
  QPixmap frame(view.size());
  for (auto _ : st) {
    view.render(&frame);
    benchmark::DoNotOptimize(frame);
  }
  st.counters["rows"] = kConditions;
}
BENCHMARK(BM_ConditionAnalyticsRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace setup_detail_bench
