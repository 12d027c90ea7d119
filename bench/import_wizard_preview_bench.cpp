// The generic wizard on a 50 MB, 500,000-row file: read, decode and parse off the UI
// thread until the preview dialog is up. Counters: the longest gap between two ticks of a
// 2 ms UI timer while it runs (the worst stall a user would feel) and the rows parsed.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QTimer>

#include <filesystem>
#include <fstream>

#include "data/database/app_database.h"
#include "data/preferences/preferences_store.h"
#include "domain/utils/ulid.h"
#include "offscreen_app.h"
#include "presentation/screens/import/import_preview_dialog.h"
#include "presentation/screens/import/import_wizard_flow.h"
#include "state/container/provider_container.h"
#include "state/providers/database_provider.h"
#include "state/providers/import_provider.h"
#include "state/providers/preferences_provider.h"

namespace import_wizard_preview_bench {
namespace {

// Writes a CSV into a temporary folder, opens a database and preferences beside it, and runs the
// import flow against them through a provider container. Each round turns the event loop by hand
// until the dialog appears under the window, so one loop serves both the flow and the timer that
// shows how long it was held. The dialog and the import state are dropped with the clock paused,
// before the next round.
QApplication& app() { return vp::bench::offscreenApp("import_wizard_preview_bench", false); }

std::string makeFile(const std::filesystem::path& path, int rows) {
  std::ofstream out(path, std::ios::binary);
  out << "Entry Time,Exit Time,Symbol,Side,Qty,Entry Price,Exit Price,Commission,Notes\n";
  // Days run 10 to 27, hours 10 to 16 and minutes 10 to 59, so no field needs zero padding and
  // each exit falls one hour after its entry: row 17 goes from 2024-03-27 15:27 to 16:27, Long, 9
  // at 117.25, out at 118.75.
  for (int i = 0; i < rows; ++i)
    out << "2024-03-" << (10 + i % 18) << " 1" << (i % 6) << ":" << (10 + i % 50) << ":00,2024-03-" << (10 + i % 18)
        << " 1" << (i % 6 + 1) << ":" << (10 + i % 50) << ":00,SYM" << (i % 400) << "," << (i % 2 ? "Long" : "Short")
        << "," << (1 + i % 9) << "," << (100 + i % 37) << ".25," << (101 + i % 41) << ".75,1.25,row " << i << " clean breakout\n";
  return path.string();
}

void BM_FileToPreview(benchmark::State& state) {
  app();
  const auto root = std::filesystem::temp_directory_path() / ("vp_wizard_bench_" + vp::newHexId32());
  std::filesystem::create_directories(root);
  const int rows = static_cast<int>(state.range(0));
  const std::string file = makeFile(root / "big.csv", rows);
  state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
  auto db = std::make_shared<vp::db::AppDatabase>([root] { return root; });
  auto prefs = std::make_shared<vp::PreferencesStore>(root / "prefs.json");
  db->connection().run(
      "INSERT INTO table_templates (id, user_id, name, created_at, updated_at) VALUES ('tpl', 'dev-local-user', "
      "'Mine', 0, 0)");
  db->connection().run(
      "INSERT INTO sheets (id, user_id, template_id, name, is_default, created_at, updated_at) VALUES ('s1', "
      "'dev-local-user', 'tpl', 'Sheet 1', 1, 0, 0)");
  double worstStallMs = 0;
  {
    // Declared before the window, so the window goes first at the end of this block, and both are
    // gone before the database closes.
    vp::state::ProviderContainer container({vp::state::databaseProvider.overrideWithValue(db),
                                            vp::state::preferencesStoreProvider.overrideWithValue(prefs)});
    QWidget window;
    window.resize(1100, 820);
    window.show();
    auto* starter = new QWidget(&window);
    for (auto _ : state) {
      QElapsedTimer clock;
      qint64 last = 0;
      QTimer ticker;
      ticker.setInterval(2);
      QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        // Gaps include the timer's own 2 ms: ticks at 10 and 40 give 30. The maximum is kept
        // across all rounds.
        worstStallMs = std::max(worstStallMs, static_cast<double>(now - last));
        last = now;
      });
      clock.start();
      ticker.start();
      vp::import_wizard::runGenericImportFromPickedFile(starter, file, container);
      while (!window.findChild<vp::ImportPreviewDialog*>()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
      // One more turn lets an overdue tick fire, so a stall while the dialog was opening still
      // counts.
      QApplication::processEvents();
      ticker.stop();
      state.PauseTiming();
      if (auto p = container.read(vp::state::importPreviewProvider)) state.counters["rows"] = static_cast<double>(p->totalRows);
      // The parent takes the dialog with it; a dialog left behind would end the next round's wait
      // at once.
      delete window.findChild<vp::ImportPreviewDialog*>()->parentWidget();
      container.notifier(vp::state::importNotifierProvider).clear();
      QApplication::processEvents();
      state.ResumeTiming();
    }
  }
  state.counters["worst_ui_stall_ms"] = worstStallMs;
  // Pool work has to end before the database closes and its folder is removed.
  QThreadPool::globalInstance()->waitForDone();
  db->close();
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_FileToPreview)->Arg(500000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace import_wizard_preview_bench
