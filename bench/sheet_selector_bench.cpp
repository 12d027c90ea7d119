// Deleting and clearing a sheet of 20,000 trades from the sheet selector, with sync on so
// every removed trade is queued. Both run on a worker as the selector runs them;
// "ui_call_ms" is the longest time the UI thread spent in a call meanwhile.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "offscreen_app.h"
#include "data/database/app_database.h"
#include "domain/utils/json.h"
#include "services/sync_service.h"
#include "state/providers/sheet_selector_actions.h"
#include "state/providers/trades_table_undo.h"

namespace sheet_selector_bench {
namespace {

using vp::Json;

// Measures two things in each case: the time until the worker has finished, and the longest time
// the starting call alone held the UI thread. Deleting uses up its sheet, so that case builds a
// new database for each pass, outside the timing. Clearing keeps one database and undoes the clear
// before the next pass. The delete case starts the worker itself and follows it through a future
// watcher; the clear case goes through the notifier and waits on its busy flag.
QApplication& app() { return vp::bench::offscreenApp("sheet_selector_bench", false); }

struct BenchDb {
  vp::bench::TempFolder folder{"sheet_selector_bench"};
  std::filesystem::path root = folder.path();
  std::shared_ptr<vp::db::AppDatabase> db;
  explicit BenchDb(int trades) {
    // The callback reads root through this, so the object must stay at its address for as long as
    // the database may call it.
    db = std::make_shared<vp::db::AppDatabase>([this] { return root; });
    auto& c = db->connection();
    c.transaction([&] {
      c.run("INSERT INTO table_templates (id, user_id, name, created_at, updated_at) VALUES ('tpl', 'u', 'T', 0, 0)");
      c.run("INSERT INTO sheets (id, user_id, template_id, name, is_default, created_at, updated_at) "
            "VALUES ('s', 'u', 'tpl', 'Big', 1, 1, 0)");
      c.run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) "
            "VALUES ('keep', 'u', 'tpl', 'Keep', 0, 0)");
      for (int i = 0; i < trades; ++i) {
        // The values run from -100.50 at i = 0, a Short, to 99.50 at i = 199, a Long, and then
        // repeat.
        const Json cells = {{"side", i % 2 ? "Long" : "Short"}, {"pnl", std::to_string(i % 200 - 100) + ".50"}};
        c.run("INSERT INTO trades (id, user_id, sheet_id, data, created_at, updated_at) VALUES (?, 'u', 's', ?, ?, 0)",
              "t" + std::to_string(i), vp::toCompactJson(cells), int64_t(i));
      }
    });
  }
  ~BenchDb() {
    // Closes the database even if someone else still holds the shared pointer; reset() alone would
    // only drop this reference. The folder member is destroyed after this.
    db->close();
    db.reset();
  }
};

void BM_DeleteSheetOffTheUiThread(benchmark::State& state) {
  app();
  double longestCallMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto b = std::make_unique<BenchDb>(int(state.range(0)));
    vp::SyncService sync(*b->db, std::string("u"));
    vp::db::Sheet keep;
    keep.id = "keep";
    keep.templateId = "tpl";
    state.ResumeTiming();
    QElapsedTimer clock;
    clock.start();
    QFutureWatcher<vp::state::SheetDeletion> watcher;
    // The lambda holds references to locals of this pass, so the loop below has to see the worker
    // finish before they go.
    watcher.setFuture(QtConcurrent::run([&] { return vp::state::deleteSheetRows(*b->db, &sync, "u", "s", {keep}); }));
    longestCallMs = std::max(longestCallMs, clock.nsecsElapsed() / 1e6);
    while (!watcher.isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const auto outcome = watcher.result();
    state.PauseTiming();
    b.reset();
    state.ResumeTiming();
    // A pass counts only without an error and with one id per trade: 19,999 ids for 20,000 trades
    // would end the case.
    if (!vp::bench::requireDone(state, !outcome.error && outcome.tradeIds.size() == size_t(state.range(0)),
                                "delete failed"))
      break;
  }
  state.counters["trades"] = double(state.range(0));
  state.counters["ui_call_ms"] = longestCallMs;
}
BENCHMARK(BM_DeleteSheetOffTheUiThread)->Arg(20000)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_ClearSheetOffTheUiThread(benchmark::State& state) {
  app();
  BenchDb b(int(state.range(0)));
  // Declared after the database holder, so it is destroyed first, before the holder closes the
  // database.
  vp::state::UndoRedoNotifier notifier(b.db);
  double longestCallMs = 0;
  // Handles events on the UI thread until the notifier is no longer busy.
  auto settle = [&] {
    while (notifier.state().busy) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  };
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    notifier.clearSheetWithUndo("s");
    longestCallMs = std::max(longestCallMs, clock.nsecsElapsed() / 1e6);
    settle();
    // The undo is untimed but waited for, because the next pass clears the same sheet and must not
    // start while the notifier is busy.
    state.PauseTiming();
    notifier.undo();
    settle();
    state.ResumeTiming();
  }
  state.counters["trades"] = double(state.range(0));
  state.counters["ui_call_ms"] = longestCallMs;
}
BENCHMARK(BM_ClearSheetOffTheUiThread)->Arg(20000)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sheet_selector_bench
