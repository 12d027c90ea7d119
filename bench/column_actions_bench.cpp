// The column actions at 20,000 trades: the header's auto-fit over the shown trades (on the
// UI thread), and the type change and the column clear with its undo (both rewrite every
// trade with its statistics row and outbox entry; the grid runs them off the UI thread).
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "offscreen_app.h"
#include "data/database/app_database.h"
#include "domain/utils/date_time_formatter.h"
#include "domain/utils/json.h"
#include "presentation/screens/trades/widgets/column_auto_fit.h"
#include "presentation/theme/app_fonts.h"
#include "services/columns/change_column_type.h"
#include "state/providers/trades_table_undo.h"

namespace column_actions_bench {
namespace {

using vp::Json;

QApplication& app() { return vp::bench::offscreenApp("column_actions_bench", false); }

// The third value differs from the first only in case and a trailing space, so the type change
// meets near-duplicates as well as clearly different texts. Trade i takes entry i % 4.
const char* kSides[] = {"Long", "Short", "long ", "Break even"};

// The member order is a rule: root is read from folder, so folder is declared first and is also
// destroyed last, after the database in it is closed. The lambda given to the database captures
// this, so the object must stay where it was built.
struct BenchDb {
  vp::bench::TempFolder folder{"column_actions_bench"};
  std::filesystem::path root = folder.path();
  std::shared_ptr<vp::db::AppDatabase> db;
  explicit BenchDb(int trades) {
    db = std::make_shared<vp::db::AppDatabase>([this] { return root; });
    auto& c = db->connection();
    // One transaction around the template, the sheet and all trades spares the setup a commit for
    // each row.
    c.transaction([&] {
      c.run("INSERT INTO table_templates (id, user_id, name, created_at, updated_at) VALUES ('tpl', 'u', 'T', 0, 0)");
      c.run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) "
            "VALUES ('s', 'u', 'tpl', 'S', 0, 0)");
      c.run("INSERT INTO template_columns (id, template_id, display_name, data_type, sort_order, created_at, "
            "updated_at) VALUES ('side', 'tpl', 'Side', 'text', 0, 0, 0)");
      c.run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, data_type, sort_order, "
            "created_at, updated_at) VALUES ('pnl', 'tpl', 'PnL', 'PNL_NET', 'number', 1, 0, 0)");
      for (int i = 0; i < trades; ++i) {
        // The number is stored as text and runs through 200 values: trade 0 gets -100.50, trade
        // 100 gets 0.50 and trade 199 gets 99.50.
        const Json cells = {{"side", kSides[i % 4]}, {"pnl", std::to_string(i % 200 - 100) + ".50"}};
        c.run("INSERT INTO trades (id, user_id, sheet_id, data, created_at, updated_at) VALUES (?, 'u', 's', ?, ?, 0)",
              "t" + std::to_string(i), vp::toCompactJson(cells), int64_t(i));
      }
    });
  }
  ~BenchDb() {
    // Closed explicitly before the pointer is dropped, because the members, and with them the
    // folder, go only after this body has run.
    db->close();
    db.reset();
  }
};

void BM_AutoFitNumberColumn(benchmark::State& state) {
  app();
  // Loaded before the first measurement, since the width of a text depends on the font it is
  // measured in.
  vp::loadAppFonts();
  vp::state::TradeList trades;
  for (int i = 0; i < state.range(0); ++i) {
    auto t = std::make_shared<vp::db::Trade>();
    // Every value distinct, so nothing is measured from the cache.
    t->data = Json{{"pnl", std::to_string(i) + ".250"}};
    trades.push_back(t);
  }
  // Only the title and the data type are set here; the key of the cells is passed to the auto-fit
  // separately as "pnl".
  vp::db::TemplateColumn column;
  column.displayName = "Net P&L";
  column.dataType = "number";
  const vp::DateTimeFormatter formatter;
  for (auto _ : state) benchmark::DoNotOptimize(vp::grid::autoFitColumnWidth(column, "pnl", trades, formatter));
  state.counters["trades"] = double(state.range(0));
}
BENCHMARK(BM_AutoFitNumberColumn)->Arg(20000)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ChangeTypeTextToMultiSelectAndBack(benchmark::State& state) {
  BenchDb b(int(state.range(0)));
  for (auto _ : state) {
    // Text to multi-select rewrites every trade; multi-select to dropdown rewrites them again.
    auto there = vp::changeColumnType(*b.db, "side", "multiselect", "u");
    auto back = vp::changeColumnType(*b.db, "side", "dropdown", "u");
    state.PauseTiming();
    // Only the column's type goes back to text, outside the measured time. The cells keep what the
    // dropdown conversion wrote, so the second iteration converts those and not the texts first
    // inserted.
    b.db->connection().run("UPDATE template_columns SET data_type = 'text' WHERE id = 'side'");
    state.ResumeTiming();
    benchmark::DoNotOptimize(back);
    // Only the first conversion is checked by its count; a count other than the number of trades
    // ends the loop.
    if (!vp::bench::requireDone(state, there.convertedTrades == state.range(0), "not every trade was converted"))
      break;
  }
  state.counters["trades"] = double(state.range(0));
}
BENCHMARK(BM_ChangeTypeTextToMultiSelectAndBack)->Arg(20000)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_ClearColumnAndUndo(benchmark::State& state) {
  BenchDb b(int(state.range(0)));
  // Declared after the database holder and therefore destroyed before it, while the database is
  // still open.
  vp::state::UndoRedoNotifier notifier(b.db);
  for (auto _ : state) {
    notifier.clearColumnWithUndo("side", "s");
    // The undo is part of the measured time and also puts the cells back, so the next iteration
    // has a filled column to clear.
    notifier.undo();
  }
  state.counters["trades"] = double(state.range(0));
}
BENCHMARK(BM_ClearColumnAndUndo)->Arg(20000)->Iterations(2)->Unit(benchmark::kMillisecond);

// As the grid runs them: on a worker, with the UI thread's calls timed on their own.
void BM_ClearColumnAndUndoOffTheUiThread(benchmark::State& state) {
  app();
  BenchDb b(int(state.range(0)));
  vp::state::UndoRedoNotifier notifier(b.db);
  double longestCallMs = 0;
  // Measures only until the call returns, not the work that goes on after it, and keeps the
  // longest one. Nanoseconds become milliseconds: 2,500,000 / 1e6 = 2.5.
  auto timed = [&](auto&& call) {
    QElapsedTimer clock;
    clock.start();
    call();
    longestCallMs = std::max(longestCallMs, clock.nsecsElapsed() / 1e6);
  };
  // Keeps the event loop turning until the notifier is no longer busy. Without it the undo would
  // be called while the clear is still running, and the next clear while the undo is.
  auto settle = [&] {
    while (notifier.state().busy) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  };
  for (auto _ : state) {
    timed([&] { notifier.clearColumnWithUndo("side", "s"); });
    settle();
    timed([&] { notifier.undo(); });
    settle();
  }
  state.counters["trades"] = double(state.range(0));
  // The worst single call over both actions and all iterations, not a mean. The benchmark's own
  // time also includes the waiting in settle.
  state.counters["ui_call_ms"] = longestCallMs;
}
BENCHMARK(BM_ClearColumnAndUndoOffTheUiThread)->Arg(20000)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace column_actions_bench
