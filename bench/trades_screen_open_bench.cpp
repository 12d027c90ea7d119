// Opening the trades screen on a sheet of 50,000 trades on the default template, offscreen:
// the time until every row is in the grid's body, and `ui_blocked_ms`, the longest stretch
// the UI thread spent inside one call (building and showing the screen, or one pass of its
// event loop) before it could take the next event. The load runs on a worker, so that
// stretch should stay far below the time the whole load takes.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <QApplication>
#include <QElapsedTimer>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "grid_cells.h"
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

}  // namespace
}  // namespace trades_screen_open_bench
