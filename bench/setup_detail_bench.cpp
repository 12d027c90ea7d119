// The setup page for a setup tagged on all of 50,000 trades, with 30 conditions, offscreen,
// opened in a window already on screen, as a route does in the app.
// Open: a new container, the page built, shown and painted once, the rows read on the UI
// thread, then the event loop run until the statistics show.
// First paint after the data: the same with the setup's rows already delivered to the
// container. `first_paint_ms` is the build, show and first paint (the statistics are computed
// on a worker meanwhile); `ui_blocked_ms` is the longest stretch the UI thread spent in one
// call until everything shows (building and painting, one pass of its event loop, the
// figures landing); `done_ms` is the time until the figures show. Beside the wall clock,
// the `*_cpu_ms` counters give the UI thread's own processor time: on a machine busy with
// other work the wall clock also counts the time the thread waited for a core; `*_warm_*`
// leave out the first pass, which also makes the process's first fonts and icons.
// Repaint: one paint of the analytics table of 30 rows.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "bench_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>

#include <stdlib.h>
#include <time.h>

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

struct OpenFigures {
  double firstPaint = 0, firstPaintCpu = 0, blocked = 0, blockedCpu = 0, done = 0;
};

struct OpenCounters {
  int pass = 0;
  OpenFigures worst, worstWarm;
  double doneSum = 0;

  void add(const OpenFigures& f) {
    const auto keep = [](OpenFigures& into, const OpenFigures& f) {
      into.firstPaint = std::max(into.firstPaint, f.firstPaint);
      into.firstPaintCpu = std::max(into.firstPaintCpu, f.firstPaintCpu);
      into.blocked = std::max(into.blocked, f.blocked);
      into.blockedCpu = std::max(into.blockedCpu, f.blockedCpu);
      into.done = std::max(into.done, f.done);
    };
    keep(worst, f);
    if (pass++ > 0) keep(worstWarm, f);
    doneSum += f.done;
  }
  void report(benchmark::State& st) const {
    st.counters["first_paint_ms"] = worst.firstPaint;
    st.counters["first_paint_cpu_ms"] = worst.firstPaintCpu;
    st.counters["first_paint_warm_ms"] = worstWarm.firstPaint;
    st.counters["first_paint_warm_cpu_ms"] = worstWarm.firstPaintCpu;
    st.counters["ui_blocked_ms"] = worst.blocked;
    st.counters["ui_blocked_cpu_ms"] = worst.blockedCpu;
    st.counters["ui_blocked_warm_ms"] = worstWarm.blocked;
    st.counters["ui_blocked_warm_cpu_ms"] = worstWarm.blockedCpu;
    st.counters["done_mean_ms"] = pass ? doneSum / pass : 0;
    st.counters["trades"] = kTrades;
  }
};

// Builds, shows and paints the page in the window, then lets its event loop run until
// everything shows.
void openOnce(benchmark::State& st, state::ProviderContainer& c, OpenCounters& counters) {
  QWidget& window = vp::bench::hostWindow(1200, 900);
  OpenFigures f;
  QElapsedTimer total, blocked;
  total.start();
  blocked.start();
  double cpu = vp::bench::threadCpuMs();
  const auto stretchEnds = [&] {
    f.blocked = std::max(f.blocked, double(blocked.nsecsElapsed()) / 1e6);
    f.blockedCpu = std::max(f.blockedCpu, vp::bench::threadCpuMs() - cpu);
  };
  auto screen = std::make_unique<vp::SetupDetailScreen>(c, "S1", nullptr, &window);
  screen->setGeometry(window.rect());
  screen->show();
  QPixmap frame(screen->size());
  screen->render(&frame);
  stretchEnds();
  f.firstPaint = f.blocked;
  f.firstPaintCpu = f.blockedCpu;
  while (!showsEverything(*screen) && total.elapsed() < 50000) {
    blocked.restart();
    cpu = vp::bench::threadCpuMs();
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    stretchEnds();
  }
  if (!vp::bench::requireDone(st, showsEverything(*screen), "the statistics never arrived")) return;
  blocked.restart();
  cpu = vp::bench::threadCpuMs();
  screen->render(&frame);
  stretchEnds();
  f.done = double(total.nsecsElapsed()) / 1e6;
  counters.add(f);
  st.PauseTiming();
  screen.reset();
  QApplication::processEvents();
  st.ResumeTiming();
}

void BM_SetupDetailOpen(benchmark::State& st) {
  app();
  auto& d = data();
  OpenCounters counters;
  for (auto _ : st) {
    st.PauseTiming();
    auto c = containerOver(d);
    st.ResumeTiming();
    openOnce(st, *c, counters);
    st.PauseTiming();
    c.reset();
    st.ResumeTiming();
  }
  counters.report(st);
}
BENCHMARK(BM_SetupDetailOpen)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_SetupDetailFirstPaintAfterData(benchmark::State& st) {
  app();
  auto& d = data();
  OpenCounters counters;
  for (auto _ : st) {
    st.PauseTiming();
    auto c = containerOver(d);
    // The rows arrive first; the page then computes and paints.
    auto keep = c->listen(state::setupTradeStatsProvider("ORB"), [](const auto&) {});
    auto setupKeep = c->listen(state::userSetupsProvider, [](const auto&) {});
    QApplication::processEvents();
    st.ResumeTiming();
    openOnce(st, *c, counters);
    st.PauseTiming();
    keep.cancel();
    setupKeep.cancel();
    c.reset();
    QApplication::processEvents();
    st.ResumeTiming();
  }
  counters.report(st);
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
