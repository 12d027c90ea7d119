// Opening the trades screen on a sheet of 50,000 trades on the default template, offscreen.
// BM_OpenTradesInTheApp: the whole app, as a trader meets it: the window opens on its start
// page over a journal in a home folder of its own (trades with their statistics rows), and
// once it is idle the Trades branch is opened; the time until the grid holds every trade
// and no worker is busy, and `ui_blocked_ms`, the longest the UI thread went without taking
// an event meanwhile, the navigation's own call included (a 1 ms timer's longest gap).
// `open_blocked_ms` is the same for the window's opening, until its start page is idle.
// BM_OpenSheetOf50k: the trades screen alone in a container of its own, the share of the
// screen in the app's figure: the time until every row is in the grid's body, and
// `ui_blocked_ms`, the longest stretch the UI thread spent inside one call.
#include <benchmark/benchmark.h>

#include "event_loop_wait.h"
#include "bench_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/router/app_routes.h"
#include "app/startup.h"
#include "app/vorn_plix_app.h"
#include "data/database/helpers/sync_trade_stats.h"
#include "domain/utils/time_utils.h"
#include "grid_cells.h"
#include "services/app_paths.h"
#include "services/platform/worker_pool.h"
#include "state/providers/current_user_provider.h"
#include "offscreen_app.h"
#include "data/database/app_database.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/template_dao.h"
#include "data/database/seed/default_template.h"
#include "data/database/tables/trades.h"
#include "data/preferences/preferences_store.h"
#include "presentation/screens/trades/trades_screen.h"
#include "presentation/screens/trades/widgets/trades_table.h"
#include "presentation/screens/trades/widgets/trades_table_body.h"
#include "presentation/theme/app_theme.h"
#include "state/providers/database_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/sheets_provider.h"

namespace trades_screen_open_bench {
namespace {

using vp::Json;
namespace db = vp::db;
namespace state = vp::state;

constexpr size_t kTrades = 50000;

QApplication& app() { return vp::bench::offscreenApp("trades_screen_open_bench"); }

using vp::bench::gridCellsFor;

struct BenchData {
  vp::bench::TempFolder folder{"screen_open_bench"};
  std::filesystem::path root = folder.path();
  std::shared_ptr<db::AppDatabase> database;
  std::shared_ptr<vp::PreferencesStore> prefs;
  std::string sheetId;

  BenchData() {
    database = std::make_shared<db::AppDatabase>([this] { return root; });
    prefs = std::make_shared<vp::PreferencesStore>(root / "prefs.json");
    const std::string templateId = db::createDefaultTemplate(*database, "dev-local-user");
    const auto columns = database->templateDao().getColumnsForTemplate(templateId);
    database->connection().run("UPDATE template_columns SET is_visible = 1");
    sheetId = database->sheetsDao().createNewSheet("dev-local-user", "Big", templateId);
    auto& conn = database->connection();
    conn.transaction([&] {
      for (size_t i = 0; i < kTrades; ++i) {
        const int n = static_cast<int>(i);
        db::TradesCompanion t;
        t.id = "t" + std::to_string(n);
        t.userId = std::string("dev-local-user");
        t.sheetId = std::optional<std::string>(sheetId);
        t.data = gridCellsFor(n, columns);
        t.createdAt = int64_t(1700000000) + n;
        t.updatedAt = int64_t(1700000000) + n;
        t.source = std::string(n % 3 == 0 ? "csv_import" : "manual");
        t.context = std::string("live");
        db::tradesTable().insert(conn, t);
      }
    });
  }
  ~BenchData() { database.reset(); }
};

BenchData& data() {
  static BenchData d;
  return d;
}

void BM_OpenSheetOf50k(benchmark::State& st) {
  app();
  auto& d = data();
  double longest = 0;
  for (auto _ : st) {
    // A fresh container each round: nothing of the sheet is cached yet.
    auto c = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        state::databaseProvider.overrideWithValue(d.database),
        state::preferencesStoreProvider.overrideWithValue(d.prefs)});
    c->notifier(state::selectedSheetIdProvider).set(d.sheetId);
    QElapsedTimer blocked;
    blocked.start();
    auto screen = std::make_unique<vp::TradesScreen>(*c);
    screen->resize(1920, 1080);
    screen->show();
    longest = std::max(longest, static_cast<double>(blocked.elapsed()));
    QElapsedTimer waited;
    waited.start();
    while (screen->table()->body()->trades().size() < kTrades && waited.elapsed() < 60000) {
      blocked.restart();
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      longest = std::max(longest, static_cast<double>(blocked.elapsed()));
    }
    if (!vp::bench::requireDone(st, screen->table()->body()->trades().size() == kTrades,
                                "the sheet's rows never reached the grid"))
      break;
    st.PauseTiming();
    screen.reset();
    c.reset();
    QApplication::processEvents();
    st.ResumeTiming();
  }
  st.counters["ui_blocked_ms"] = longest;
  st.counters["trades"] = static_cast<double>(kTrades);
}
BENCHMARK(BM_OpenSheetOf50k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The journal of the whole-app case, written once into a home folder of its own.
struct AppJournal {
  vp::bench::TempFolder home{"trades_open_app_bench"};
  AppJournal() {
    qputenv("VORN_PLIX_HOME", QByteArray::fromStdString(home.path().string()));
    vp::AppPaths::resetForTesting();
    db::AppDatabase database([] { return std::filesystem::path(vp::AppPaths::dbDirectory("vorn_plix")); });
    const std::string user = state::kDevLocalUserId;
    const std::string templateId = db::createDefaultTemplate(database, user);
    const auto columns = database.templateDao().getColumnsForTemplate(templateId);
    const std::string sheetId = database.sheetsDao().createNewSheet(user, "Journal", templateId, std::string("USD"));
    std::map<std::string, std::string> idOf;
    for (const auto& c : columns)
      if (c.semanticType) idOf[*c.semanticType] = c.id;
    auto& conn = database.connection();
    conn.transaction([&] {
      db::TradeStatsRebuilder stats(conn);
      for (size_t i = 0; i < kTrades; ++i) {
        const int n = static_cast<int>(i);
        Json cells = gridCellsFor(n, columns);
        const int64_t entry = int64_t(1640995200) + int64_t(n) * 1800;
        cells[idOf.at("ENTRY_DATETIME")] = vp::isoUtcMs(entry * 1000);
        cells[idOf.at("EXIT_DATETIME")] = vp::isoUtcMs((entry + 900) * 1000);
        cells[idOf.at("PNL_NET")] = std::to_string((n * 37) % 2000 - 900) + ".25";
        const std::string id = "t" + std::to_string(n);
        db::TradesCompanion t;
        t.id = id;
        t.userId = user;
        t.sheetId = std::optional<std::string>(sheetId);
        t.data = cells;
        t.createdAt = entry;
        t.updatedAt = entry;
        t.source = std::string("csv_import");
        t.context = std::string("live");
        db::tradesTable().insert(conn, t);
        stats.holdWritten(id, user, sheetId, cells);
        if (i % 1000 == 999) stats.flushWritten();
      }
      stats.flushWritten();
    });
    database.close();
  }
};

using vp::bench::turnUntil;

// No worker busy for `quietMs` on end, the event loop turning.
void idleFor(int quietMs, double& longestMs) {
  QElapsedTimer quiet;
  quiet.start();
  turnUntil(
      [&] {
        if (vp::workerPool().activeThreadCount() > 0) quiet.restart();
        return quiet.elapsed() >= quietMs;
      },
      longestMs);
}

int branchOf(const char* path) {
  for (int i = 0; i < vp::app::kBranchCount; ++i)
    if (std::string(vp::app::kBranches[i].path) == path) return i;
  return -1;
}

void BM_OpenTradesInTheApp(benchmark::State& st) {
  app();
  static AppJournal journal;
  qputenv("VORN_PLIX_HOME", QByteArray::fromStdString(journal.home.path().string()));
  vp::AppPaths::resetForTesting();
  const int trades = branchOf("/trades");
  double openBlocked = 0, blocked = 0, idleMs = 0;
  for (auto _ : st) {
    auto started = vp::app::prepareStartup({});
    auto& container = *started.container;
    QElapsedTimer call;
    call.start();
    auto window = std::make_unique<vp::VornPlixApp>(container);
    window->resize(1920, 1080);
    window->show();
    openBlocked = std::max(openBlocked, call.nsecsElapsed() / 1e6);
    const bool opened = turnUntil([&] { return window->shell() && window->shell()->firstFrameTasksRan(); }, openBlocked);
    if (!vp::bench::requireDone(st, opened, "the window never showed its start page")) break;
    idleFor(1500, openBlocked);

    QElapsedTimer sinceClick;
    sinceClick.start();
    call.restart();
    window->router()->goBranch(trades);
    double roundBlocked = call.nsecsElapsed() / 1e6;
    vp::TradesScreen* screen = nullptr;
    const bool filled = turnUntil(
        [&] {
          if (!screen) screen = dynamic_cast<vp::TradesScreen*>(window->shell()->branchNavigator(trades)->topPage());
          return screen && screen->table()->body()->trades().size() == kTrades &&
                 vp::workerPool().activeThreadCount() == 0;
        },
        roundBlocked);
    const double roundMs = sinceClick.nsecsElapsed() / 1e6;
    if (!vp::bench::requireDone(st, filled, "the trades screen never held every trade")) break;
    st.SetIterationTime(roundMs / 1000);
    blocked = std::max(blocked, roundBlocked);
    idleMs = std::max(idleMs, roundMs);
    window.reset();
    QApplication::processEvents();
    vp::workerPool().waitForDone();
    started.container.reset();
  }
  st.counters["ui_blocked_ms"] = blocked;
  st.counters["open_blocked_ms"] = openBlocked;
  st.counters["trades_idle_ms"] = idleMs;
  st.counters["trades"] = static_cast<double>(kTrades);
}
BENCHMARK(BM_OpenTradesInTheApp)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

}  // namespace
}  // namespace trades_screen_open_bench
