// The trades grid on screen: painting 1920 x 1080 frames of a 33-column sheet at several
// scroll positions (20,000 and 2,000 trades), and switching the screen to that sheet, with
// how long the UI thread is held by the switch.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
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
#include "state/providers/trades_table_provider.h"

namespace trades_grid_paint_bench {
namespace {

using vp::Json;
namespace db = vp::db;
namespace state = vp::state;

QApplication& app() { return vp::bench::offscreenApp("trades_grid_paint_bench"); }

using vp::bench::gridCellsFor;

// One database with a 20,000-trade sheet and a 2,000-trade sheet on the default template.
struct BenchData {
  vp::bench::TempFolder folder{"grid_paint_bench"};
  std::filesystem::path root = folder.path();
  std::shared_ptr<db::AppDatabase> database;
  std::shared_ptr<vp::PreferencesStore> prefs;
  std::string bigSheet, smallSheet, emptySheet;

  BenchData() {
    database = std::make_shared<db::AppDatabase>([this] { return root; });
    prefs = std::make_shared<vp::PreferencesStore>(root / "prefs.json");
    const std::string templateId = db::createDefaultTemplate(*database, "dev-local-user");
    const auto columns = database->templateDao().getColumnsForTemplate(templateId);
    database->connection().run("UPDATE template_columns SET is_visible = 1");
    bigSheet = database->sheetsDao().createNewSheet("dev-local-user", "Big", templateId);
    smallSheet = database->sheetsDao().createNewSheet("dev-local-user", "Small", templateId);
    emptySheet = database->sheetsDao().createNewSheet("dev-local-user", "Empty", templateId);
    auto& conn = database->connection();
    conn.transaction([&] {
      for (int i = 0; i < 22000; ++i) {
        db::TradesCompanion t;
        t.id = "t" + std::to_string(i);
        t.userId = std::string("dev-local-user");
        t.sheetId = std::optional<std::string>(i < 20000 ? bigSheet : smallSheet);
        t.data = gridCellsFor(i, columns);
        t.createdAt = int64_t(1700000000) + i;
        t.updatedAt = int64_t(1700000000) + i;
        t.source = std::string(i % 3 == 0 ? "csv_import" : "manual");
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

std::unique_ptr<state::ProviderContainer> containerOn(const std::string& sheetId) {
  auto& d = data();
  auto c = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
      state::databaseProvider.overrideWithValue(d.database), state::preferencesStoreProvider.overrideWithValue(d.prefs)});
  c->notifier(state::selectedSheetIdProvider).set(sheetId);
  return c;
}

// Arg 0: 20,000 or 2,000 trades. Arg 1: 0 cycles five offsets (their rows' texts stay
// laid out), 1 jumps to a new vertical offset every frame (rows laid out afresh). Each
// iteration paints the body at one vertical and horizontal offset into a 1920 x 1080 frame.
void BM_PaintGridFrame(benchmark::State& st) {
  app();
  auto& d = data();
  const size_t expected = static_cast<size_t>(st.range(0));
  auto c = containerOn(expected == 20000 ? d.bigSheet : d.smallSheet);
  vp::TradesScreen screen(*c);
  screen.resize(1920, 1080);
  screen.show();
  auto* table = screen.table();
  auto* body = table->body();
  // A large sheet is read on a worker: the frames are of its rows, not of the empty grid.
  vp::bench::waitUntil([&] { return body->trades().size() >= expected; });
  QApplication::processEvents();
  body->syncIndicatorsNow();
  QImage frame(body->size(), QImage::Format_ARGB32_Premultiplied);
  const int rows = static_cast<int>(body->trades().size());
  if (!vp::bench::haveItems(st, "trades", rows)) return;
  const int vMax = std::max(0, rows * 24 - body->height());
  const int hMax = table->horizontalGroup()->maximum();
  const std::pair<int, int> offsets[] = {{0, 0}, {vMax / 2, 0}, {vMax, hMax / 2}, {vMax / 3, hMax}, {17, 333}};
  size_t i = 0;
  int painted = 0;
  for (auto _ : st) {
    auto [v, h] = offsets[i % std::size(offsets)];
    if (st.range(1) == 1) v = static_cast<int>((static_cast<int64_t>(i) * 7919 * 24) % (vMax + 1));
    ++i;
    body->setVerticalOffset(v);
    table->horizontalGroup()->setOffset(h);
    frame.fill(Qt::transparent);
    QPainter p(&frame);
    body->render(&p);
    p.end();
    if (!vp::bench::requireDone(st, body->lastPaintedRows() > 0, "a frame painted no rows")) break;
    painted += body->lastPaintedRows();
  }
  st.counters["rows_per_frame"] = benchmark::Counter(painted, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PaintGridFrame)
    ->Args({20000, 0})
    ->Args({20000, 1})
    ->Args({2000, 0})
    ->Args({2000, 1})
    ->Unit(benchmark::kMillisecond);

// Switching the shown screen from an empty sheet to the 20,000-trade one: the time until
// its rows are in the body. `ui_blocked_ms` is the longest stretch the UI thread spent
// inside one call before returning to its event loop.
void BM_SwitchToLargeSheet(benchmark::State& st) {
  app();
  auto& d = data();
  double longest = 0;
  for (auto _ : st) {
    st.PauseTiming();
    auto c = containerOn(d.emptySheet);
    auto screen = std::make_unique<vp::TradesScreen>(*c);
    screen->resize(1920, 1080);
    screen->show();
    QApplication::processEvents();
    st.ResumeTiming();
    QElapsedTimer blocked;
    blocked.start();
    c->notifier(state::selectedSheetIdProvider).set(d.bigSheet);
    longest = std::max(longest, static_cast<double>(blocked.elapsed()));
    QElapsedTimer waited;
    waited.start();
    while (screen->table()->body()->trades().size() < 20000 && waited.elapsed() < 60000) {
      blocked.restart();
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      longest = std::max(longest, static_cast<double>(blocked.elapsed()));
    }
    if (!vp::bench::requireDone(st, screen->table()->body()->trades().size() == 20000,
                                "the sheet's rows never reached the grid"))
      break;
    st.PauseTiming();
    screen.reset();
    c.reset();
    st.ResumeTiming();
  }
  st.counters["ui_blocked_ms"] = longest;
  st.counters["trades"] = 20000;
}
BENCHMARK(BM_SwitchToLargeSheet)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace trades_grid_paint_bench
