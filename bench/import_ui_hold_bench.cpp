// A CSV import through the wizard in the whole app, as a trader makes it: the window is open
// on the Trades branch (1920 x 1080) over a journal whose sheet is empty, the file has been
// picked and read into the preview dialog, and its "Import" button is pressed. From that
// press until the results dialog is up, and on until the trades screen's grid holds every
// imported trade and no worker is busy, a 1 ms timer on the UI thread records every gap
// between its ticks: the stretches the window could not answer.
// BM_ImportUiHold: `ui_hold_ms`, the longest gap from "Import" to the grid holding the trades;
// `ui_hold_cpu_ms`, the UI thread's own processor time in the longest-busy gap (what is left
// when the machine's load is taken out); `to_result_ms` and `to_grid_ms`, when the results
// dialog was up and when the grid held the trades; `holds_over_16`/`holds_over_50`, how many
// gaps passed a frame and the goal. 50,000 rows; 200,000 with VP_BENCH_FULL=1.
// VP_BENCH_VERBOSE=1 lists every gap over 16 ms with its time and the progress label then.
// BM_BlurredBackdrop: a blurred dialog opened over the trades screen of 50,000 trades on a
// 1400 x 900 window, as each of the import's dialogs opens: `open_ms` the first open's call,
// `again_ms` the worst of the next opens over the same, unchanged window, `open_hold_ms` the
// longest gap of the UI timer from the call until the backdrop's blur is fully in.
// VP_BENCH_PLATFORM and VP_BENCH_WINDOW (offscreen_app.h) show the window on another platform
// (a real X display) at another size.
// Each iteration's journal is made afresh in a home folder of its own by a child process
// (this program run with VP_IMPORT_BENCH_JOURNAL=<folder>), so nothing of its writing stays
// in the measuring process.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/router/app_routes.h"
#include "app/router/branch_navigator.h"
#include "app/router/shell_scaffold.h"
#include "app/startup.h"
#include "app/vorn_plix_app.h"
#include "bench_support.h"
#include "bench_window.h"
#include "data/database/app_database.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/template_dao.h"
#include "data/database/seed/default_template.h"
#include "data/database/tables/trades.h"
#include "data/database/helpers/sync_trade_stats.h"
#include "domain/utils/time_utils.h"
#include "event_loop_wait.h"
#include "grid_cells.h"
#include "offscreen_app.h"
#include "presentation/screens/import/import_preview_dialog.h"
#include "presentation/screens/import/import_results_dialog.h"
#include "presentation/screens/import/import_wizard_flow.h"
#include "presentation/screens/trades/trades_screen.h"
#include "presentation/screens/trades/widgets/trades_table.h"
#include "presentation/screens/trades/widgets/trades_table_body.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/blurred_dialog.h"
#include "services/app_paths.h"
#include "services/platform/worker_pool.h"
#include "services/import/wizard/import_wizard_state.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/import_provider.h"
#include "selected_benchmarks.h"

namespace import_ui_hold_bench {
namespace {

namespace db = vp::db;
namespace state = vp::state;

QApplication& app() { return vp::bench::offscreenApp("import_ui_hold_bench"); }

bool fullRun() {
  const char* full = std::getenv("VP_BENCH_FULL");
  return full && std::string(full) == "1";
}
bool verbose() {
  const char* v = std::getenv("VP_BENCH_VERBOSE");
  return v && std::string(v) == "1";
}

// The file a trader's platform exports: one closed trade a row, every required column named
// as the wizard recognises it.
void writeStatement(const std::filesystem::path& path, int rows) {
  std::ofstream out(path, std::ios::binary);
  out << "Entry Time,Exit Time,Symbol,Side,Qty,Entry Price,Exit Price,Commission,Net P&L,Notes\n";
  for (int i = 0; i < rows; ++i) {
    const int64_t entry = int64_t(1640995200) + int64_t(i) * 1800;
    const std::string in = vp::isoUtcMs(entry * 1000), outAt = vp::isoUtcMs((entry + 900) * 1000);
    out << in << ',' << outAt << ",SYM" << (i % 400) << ',' << (i % 2 ? "Long" : "Short") << ',' << (1 + i % 9)
        << ',' << (100 + i % 37) << ".25," << (101 + i % 41) << ".75,1.25," << ((i * 37) % 2000 - 900) << ".25,row "
        << i << " clean breakout\n";
  }
}

// Run in the child: the journal of one iteration, an empty sheet on the default template
// (and, for the backdrop, 50,000 trades already in it).
int writeJournal(const std::string& home, int trades) {
  qputenv("VORN_PLIX_HOME", QByteArray::fromStdString(home));
  vp::AppPaths::resetForTesting();
  db::AppDatabase database([] { return std::filesystem::path(vp::AppPaths::dbDirectory("vorn_plix")); });
  const std::string user = state::kDevLocalUserId;
  const std::string templateId = db::createDefaultTemplate(database, user);
  const auto columns = database.templateDao().getColumnsForTemplate(templateId);
  const std::string sheetId = database.sheetsDao().createNewSheet(user, "Journal", templateId, std::string("USD"));
  auto& conn = database.connection();
  conn.transaction([&] {
    db::TradeStatsRebuilder stats(conn);
    for (int n = 0; n < trades; ++n) {
      vp::Json cells = vp::bench::gridCellsFor(n, columns);
      const std::string id = "t" + std::to_string(n);
      db::TradesCompanion t;
      t.id = id;
      t.userId = user;
      t.sheetId = std::optional<std::string>(sheetId);
      t.data = cells;
      t.createdAt = int64_t(1640995200) + n;
      t.updatedAt = int64_t(1640995200) + n;
      t.source = std::string("csv_import");
      t.context = std::string("live");
      db::tradesTable().insert(conn, t);
      stats.holdWritten(id, user, sheetId, cells);
      if (n % 1000 == 999) stats.flushWritten();
    }
    stats.flushWritten();
  });
  database.close();
  return 0;
}

// This program again, writing the journal into `home`.
bool journalByChild(const std::filesystem::path& home, int trades) {
  QProcess child;
  QStringList env = QProcess::systemEnvironment();
  env << QStringLiteral("VP_IMPORT_BENCH_JOURNAL=") + QString::fromStdString(home.string())
      << QStringLiteral("VP_IMPORT_BENCH_TRADES=") + QString::number(trades);
  child.setEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(), {});
  return child.waitForFinished(120000) && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

// Every gap between two ticks of a 1 ms timer on the UI thread, with the thread's own
// processor time in it.
class HoldWatch {
 public:
  struct Gap {
    double atMs;
    double ms;
    double cpuMs;
    std::string label;
  };
  std::function<std::string()> labelNow;

  void start() {
    _gaps.clear();
    _clock.start();
    _last = 0;
    _lastCpu = vp::bench::threadCpuMs();
    QObject::connect(&_ticker, &QTimer::timeout, [this] { tick(); });
    _ticker.setTimerType(Qt::PreciseTimer);
    _ticker.start(1);
  }
  void stop() {
    tick();
    _ticker.stop();
    _ticker.disconnect();
  }
  double elapsedMs() const { return _clock.nsecsElapsed() / 1e6; }
  // The start on the system's monotonic clock, in seconds (to find a hold in a profile).
  double monotonicStartS() const { return _clock.msecsSinceReference() / 1e3; }
  const std::vector<Gap>& gaps() const { return _gaps; }
  double longest() const {
    double out = 0;
    for (const Gap& g : _gaps) out = std::max(out, g.ms);
    return out;
  }
  double longestCpu() const {
    double out = 0;
    for (const Gap& g : _gaps) out = std::max(out, g.cpuMs);
    return out;
  }
  int over(double ms) const {
    int n = 0;
    for (const Gap& g : _gaps) n += g.ms > ms;
    return n;
  }

 private:
  void tick() {
    const double now = elapsedMs(), cpu = vp::bench::threadCpuMs();
    const double gap = now - _last;
    // A tick is due every millisecond; only what passes two is a hold worth keeping.
    if (gap > 2) _gaps.push_back(Gap{_last, gap, cpu - _lastCpu, labelNow ? labelNow() : std::string()});
    _last = now;
    _lastCpu = cpu;
  }
  QElapsedTimer _clock;
  QTimer _ticker;
  double _last = 0;
  double _lastCpu = 0;
  std::vector<Gap> _gaps;
};

// Turns the event loop (sleeping while it has nothing to do) until `done` or `ms` passed.
bool turnWhile(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  }
  return true;
}

// No worker busy for `quietMs` on end.
void idleFor(int quietMs) {
  QElapsedTimer quiet;
  quiet.start();
  turnWhile(
      [&] {
        if (vp::workerPool().activeThreadCount() > 0) quiet.restart();
        return quiet.elapsed() >= quietMs;
      },
      60000);
}

// The results dialog is up: looked for in the window's overlay layers only, a search of the
// whole window each turn being a cost of its own on the UI thread.
bool resultsShown(QWidget* window) {
  for (auto* layer : window->findChildren<vp::OverlayLayer*>(QString(), Qt::FindDirectChildrenOnly))
    if (layer->findChild<vp::ImportResultsDialog*>()) return true;
  return false;
}

int branchOf(const char* path) {
  for (int i = 0; i < vp::app::kBranchCount; ++i)
    if (std::string(vp::app::kBranches[i].path) == path) return i;
  return -1;
}

// The app's window on its Trades branch over the journal in `home`, idle.
struct OpenApp {
  vp::app::StartupResult started;
  std::unique_ptr<vp::VornPlixApp> window;
  vp::TradesScreen* screen = nullptr;

  bool open(const std::filesystem::path& home, int width, int height) {
    qputenv("VORN_PLIX_HOME", QByteArray::fromStdString(home.string()));
    vp::AppPaths::resetForTesting();
    started = vp::app::prepareStartup({});
    window = std::make_unique<vp::VornPlixApp>(*started.container);
    window->resize(vp::bench::benchWindowSize(width, height));
    if (!vp::bench::showExposed(*window)) return false;
    if (!turnWhile([&] { return window->shell() && window->shell()->firstFrameTasksRan(); }, 30000)) return false;
    idleFor(800);
    // The fills onboarding shown once at a first start is not the case measured.
    for (auto* layer : window->findChildren<vp::OverlayLayer*>()) delete layer;
    const int trades = branchOf("/trades");
    window->router()->goBranch(trades);
    if (!turnWhile(
            [&] {
              screen = dynamic_cast<vp::TradesScreen*>(window->shell()->branchNavigator(trades)->topPage());
              return screen != nullptr;
            },
            30000))
      return false;
    idleFor(800);
    return true;
  }
  void close() {
    window.reset();
    QApplication::processEvents();
    vp::workerPool().waitForDone();
    started.container.reset();
    QApplication::processEvents();
  }
};

void BM_ImportUiHold(benchmark::State& st) {
  app();
  const int rows = fullRun() ? 200000 : int(st.range(0));
  double hold = 0, holdCpu = 0, toResult = 0, toGrid = 0;
  int over16 = 0, over50 = 0;
  for (auto _ : st) {
    st.PauseTiming();
    vp::bench::TempFolder home("import_ui_hold_bench");
    if (!vp::bench::requireDone(st, journalByChild(home.path(), 0), "the child never wrote the journal")) break;
    const auto file = home.path() / "statement.csv";
    writeStatement(file, rows);
    OpenApp opened;
    if (!vp::bench::requireDone(st, opened.open(home.path(), 1920, 1080), "the trades screen never opened")) break;
    auto& container = *opened.started.container;
    QWidget* window = opened.window.get();
    st.SetLabel(vp::bench::windowLabel(*window));
    // The file picked: read and parsed into the preview dialog, as the wizard does.
    vp::import_wizard::runGenericImportFromPickedFile(opened.screen, file.string(), container);
    vp::ImportPreviewDialog* preview = nullptr;
    turnWhile([&] { return (preview = window->findChild<vp::ImportPreviewDialog*>()) != nullptr; }, 60000);
    if (!vp::bench::requireDone(st, preview && preview->isReady(), "the preview dialog did not map the file")) break;
    idleFor(500);

    HoldWatch watch;
    watch.labelNow = [&container] {
      const auto& p = container.read(state::importNotifierProvider);
      return p ? p->label : std::string("-");
    };
    double resultAt = -1;
    st.ResumeTiming();
    watch.start();
    preview->startPrimary();  // "Import N trades"
    auto* body = opened.screen->table()->body();
    const bool done = turnWhile(
        [&] {
          if (resultAt < 0 && resultsShown(window)) resultAt = watch.elapsedMs();
          return resultAt >= 0 && body->trades().size() == size_t(rows) && vp::workerPool().activeThreadCount() == 0;
        },
        120000);
    const double gridAt = watch.elapsedMs();
    // A last look for holds that come once the grid is filled (the banner, the statistics).
    QElapsedTimer tail;
    tail.start();
    turnWhile([&] { return tail.elapsed() > 300; }, 1000);
    watch.stop();
    st.PauseTiming();
    if (verbose()) {
      for (const auto& g : watch.gaps())
        if (g.ms > 16)
          std::fprintf(stderr, "  hold %7.1f ms (cpu %6.1f) at %8.1f ms (monotonic %.4f s) [%s]\n", g.ms, g.cpuMs,
                       g.atMs, watch.monotonicStartS() + g.atMs / 1e3, g.label.c_str());
      std::fprintf(stderr, "  result at %.1f ms, grid at %.1f ms\n", resultAt, gridAt);
    }
    hold = std::max(hold, watch.longest());
    holdCpu = std::max(holdCpu, watch.longestCpu());
    over16 = std::max(over16, watch.over(16));
    over50 = std::max(over50, watch.over(50));
    toResult = std::max(toResult, resultAt);
    toGrid = std::max(toGrid, gridAt);
    opened.close();
    st.ResumeTiming();
    if (!vp::bench::requireDone(st, done, "the import's trades never reached the grid")) break;
  }
  st.counters["rows"] = rows;
  st.counters["ui_hold_ms"] = hold;
  st.counters["ui_hold_cpu_ms"] = holdCpu;
  st.counters["holds_over_16"] = over16;
  st.counters["holds_over_50"] = over50;
  st.counters["to_result_ms"] = toResult;
  st.counters["to_grid_ms"] = toGrid;
}
BENCHMARK(BM_ImportUiHold)->Arg(50000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BlurredBackdrop(benchmark::State& st) {
  app();
  constexpr int kTrades = 50000;
  double first = 0, again = 0, openHold = 0;
  for (auto _ : st) {
    st.PauseTiming();
    vp::bench::TempFolder home("import_backdrop_bench");
    if (!vp::bench::requireDone(st, journalByChild(home.path(), kTrades), "the child never wrote the journal")) break;
    OpenApp opened;
    if (!vp::bench::requireDone(st, opened.open(home.path(), 1400, 900), "the trades screen never opened")) break;
    st.SetLabel(vp::bench::windowLabel(*opened.window));
    auto* body = opened.screen->table()->body();
    turnWhile([&] { return body->trades().size() == size_t(kTrades); }, 60000);
    idleFor(500);
    st.ResumeTiming();
    for (int open = 0; open < 4; ++open) {
      HoldWatch watch;
      watch.start();
      QElapsedTimer call;
      call.start();
      QWidget* layer = vp::showBlurredDialog(
          opened.window.get(),
          [](const vp::DialogClose&) {
            auto* card = new QLabel(QStringLiteral("Importing Trades"));
            card->setFixedSize(400, 300);
            return card;
          },
          {});
      const double callMs = call.nsecsElapsed() / 1e6;
      auto* overlay = static_cast<vp::OverlayLayer*>(layer);
      // Open once the fade is over and the blurred picture is painted in full.
      turnWhile([&] { return !overlay->backdrop().isNull() && call.elapsed() > 200; }, 5000);
      watch.stop();
      (open == 0 ? first : again) = std::max(open == 0 ? first : again, callMs);
      openHold = std::max(openHold, watch.longest());
      delete layer;
      QApplication::processEvents();
    }
    st.PauseTiming();
    opened.close();
    st.ResumeTiming();
  }
  st.counters["open_ms"] = first;
  st.counters["again_ms"] = again;
  st.counters["open_hold_ms"] = openHold;
}
BENCHMARK(BM_BlurredBackdrop)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace import_ui_hold_bench

int main(int argc, char** argv) {
  if (const char* home = std::getenv("VP_IMPORT_BENCH_JOURNAL")) {
    const char* trades = std::getenv("VP_IMPORT_BENCH_TRADES");
    return import_ui_hold_bench::writeJournal(home, trades ? std::atoi(trades) : 0);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const bool ran = vp::bench::runSelectedBenchmarks();
  benchmark::Shutdown();
  return ran ? 0 : 1;
}
