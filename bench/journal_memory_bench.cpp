// The whole app on a large journal in a home folder of its own (VORN_PLIX_HOME), as a
// trader finds it: 50,000 imported trades of the default 33-column template on one sheet,
// with their statistics rows. One round starts the app on the dashboard (its start page),
// waits until it is idle, then clicks Trades and waits until the grid holds every trade
// and nothing is left to do. Counters: resident memory on each screen (all of it, and its
// anonymous and file-backed parts: the journal's file is mapped), the time from the click
// until the trades screen is idle, and the longest the UI thread went without turning its
// event loop meanwhile, and the process's peak resident memory until then (`trades_peak_rss_MB`).
// Then it visits every screen of the sidebar once and goes back to the dashboard (resident
// memory after each; `trades_held_after` is 1 when the sheet's parsed trades are still held
// once the trades screen is left). The journal is written by a child process before the app
// starts.
// Arg: trades in the journal (200,000 too with VP_BENCH_FULL set). VP_BENCH_VERBOSE=1 lists,
// for each of the edits case's writes, every UI turn over 16 ms with its time from the call.
// VP_BENCH_PLATFORM and VP_BENCH_WINDOW (offscreen_app.h) put the window on another platform
// (a real X display) at another size; the case's label names both. VP_BENCH_GRAB=<folder>
// saves a PNG of the trades screen, as the edits case finds it before its first write.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QPointer>
#include <QProcessEnvironment>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "event_loop_wait.h"
#include "domain/utils/ulid.h"
#include "app/router/app_routes.h"
#include "app/startup.h"
#include "app/vorn_plix_app.h"
#include "bench_support.h"
#include "data/database/app_database.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/template_dao.h"
#include "data/database/helpers/sync_trade_stats.h"
#include "data/database/seed/default_template.h"
#include "data/database/tables/trades.h"
#include "domain/utils/time_utils.h"
#include "grid_cells.h"
#include "offscreen_app.h"
#include "presentation/screens/trades/trades_screen.h"
#include "presentation/screens/trades/widgets/trades_table.h"
#include "presentation/screens/trades/widgets/trades_metrics_banner.h"
#include "presentation/screens/trades/widgets/trades_table_body.h"
#include "services/app_paths.h"
#include "data/preferences/preferences_store.h"
#include "presentation/screens/onboarding/fills_onboarding_dialog.h"
#include "services/platform/worker_pool.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/trades_table_stats.h"
#include "state/providers/trades_table_undo.h"
#include "data/database/daos/trades_dao.h"
#include "state/providers/trades_table_currency.h"
#include "state/providers/trades_table_provider.h"

namespace journal_memory_bench {
namespace {

namespace db = vp::db;

QApplication& app() {
  static int argc = 1;
  static char name[] = "journal_memory_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* created = [] {
    vp::bench::useBenchPlatform();
    auto* a = new QApplication(argc, argv);
    vp::installAppLook();
    return a;
  }();
  return *created;
}

// kB figures of /proc/self/status.
double statusMb(const char* key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key, 0) != 0) continue;
    return std::strtod(line.c_str() + std::string(key).size() + 1, nullptr) / 1024.0;
  }
  return 0;
}

// Writes a journal of `trades` trades into the home folder given by VORN_PLIX_HOME.
void writeJournal(int trades) {
  db::AppDatabase database([] { return std::filesystem::path(vp::AppPaths::dbDirectory("vorn_plix")); });
  const std::string user = vp::state::kDevLocalUserId;
  const std::string templateId = db::createDefaultTemplate(database, user);
  const auto columns = database.templateDao().getColumnsForTemplate(templateId);
  const std::string sheetId = database.sheetsDao().createNewSheet(user, "Journal", templateId, std::string("USD"));
  std::map<std::string, std::string> idOf;
  for (const auto& c : columns)
    if (c.semanticType) idOf[*c.semanticType] = c.id;
  auto& conn = database.connection();
  conn.transaction([&] {
    db::TradeStatsRebuilder stats(conn);
    for (int i = 0; i < trades; ++i) {
      vp::Json cells = vp::bench::gridCellsFor(i, columns);
      // Entries over three years, each trade closed half an hour later.
      const int64_t entry = int64_t(1640995200) + int64_t(i) * (94'608'000 / trades);
      cells[idOf.at("ENTRY_DATETIME")] = vp::isoUtcMs(entry * 1000);
      cells[idOf.at("EXIT_DATETIME")] = vp::isoUtcMs((entry + 1800) * 1000);
      cells[idOf.at("TICKER")] = i % 4 == 0 ? "ES" : i % 4 == 1 ? "NQ" : i % 4 == 2 ? "CL" : "GC";
      cells[idOf.at("PNL_NET")] = std::to_string((i * 37) % 2000 - 900) + ".25";
      // Ids, fingerprints and broker ids of the lengths an import gives them (a ULID, 16
      // hex digits, a broker's order number), so that none fits a string's own room.
      const std::string id = vp::newUlidAt(entry * 1000);
      db::TradesCompanion t;
      t.id = id;
      t.userId = user;
      t.sheetId = std::optional<std::string>(sheetId);
      t.data = cells;
      t.createdAt = entry;
      t.updatedAt = entry;
      t.source = std::string("csv_import");
      t.context = std::string("live");
      t.externalId = std::optional<std::string>("ORD-2024-" + std::to_string(100000000 + i));
      char fingerprint[17];
      std::snprintf(fingerprint, sizeof fingerprint, "%016llx", static_cast<unsigned long long>(i) * 0x9E3779B97F4A7C15ULL);
      t.fingerprint = std::optional<std::string>(fingerprint);
      db::tradesTable().insert(conn, t);
      stats.holdWritten(id, user, sheetId, cells);
      if (i % 1000 == 999) stats.flushWritten();
    }
    stats.flushWritten();
  });
  database.close();
  // A journal of years: the onboarding shown once at a first start was seen long ago, and
  // its dialog and blurred backdrop (two pictures of the window) are not the screens' cost.
  vp::PreferencesStore(vp::AppPaths::dataDir() / "preferences.json").setBool(vp::kFillsOnboardingSeenKey, true);
}

// Threads of this process.
int threadCount() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// The journal's file in a home folder of its own, written before any round. While the
// process has no thread but this one, a child process writes it, so that nothing the
// writing allocated or mapped is ever in this process: the figures are the app's alone.
struct Journal {
  vp::bench::TempFolder home{"journal_memory_bench"};
  bool writtenHere = false;
  explicit Journal(int trades) {
    qputenv("VORN_PLIX_HOME", QByteArray::fromStdString(home.path().string()));
    vp::AppPaths::resetForTesting();
    if (threadCount() == 1) {
      const pid_t child = fork();
      if (child == 0) {
        int code = 0;
        try {
          writeJournal(trades);
        } catch (...) {
          code = 1;
        }
        _exit(code);
      }
      int status = 0;
      if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
    }
    writtenHere = true;
    writeJournal(trades);
    // What making the file took goes back to the system before the app starts.
    malloc_trim(0);
  }
};

// Every size of the run, written at the first call (before the app exists).
Journal& journal(int trades) {
  static std::map<int, std::unique_ptr<Journal>> made = [] {
    std::map<int, std::unique_ptr<Journal>> m;
    m[50000] = std::make_unique<Journal>(50000);
    if (std::getenv("VP_BENCH_FULL")) m[200000] = std::make_unique<Journal>(200000);
    return m;
  }();
  auto& slot = made[trades];
  if (!slot) slot = std::make_unique<Journal>(trades);
  qputenv("VORN_PLIX_HOME", QByteArray::fromStdString(slot->home.path().string()));
  vp::AppPaths::resetForTesting();
  return *slot;
}

using vp::bench::turnUntil;

// Idle: no worker busy, and the event loop stays quiet for a while.
bool idleFor(int quietMs) {
  QElapsedTimer quiet;
  quiet.start();
  while (quiet.elapsed() < quietMs) {
    if (vp::workerPool().activeThreadCount() > 0) quiet.restart();
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(2);
  }
  return true;
}

int branchOf(const char* path) {
  for (int i = 0; i < vp::app::kBranchCount; ++i)
    if (std::string(vp::app::kBranches[i].path) == path) return i;
  return -1;
}

constexpr const char* kOwnProcess = "VP_JOURNAL_MEMORY_OWN_PROCESS";

// The round itself, in a process of its own (see BM_JournalDashboardThenTrades).
void dashboardThenTradesHere(benchmark::State& st) {
  const int trades = static_cast<int>(st.range(0));
  const Journal& made = journal(trades);
  app();
  const double before = statusMb("VmRSS:");
  for (auto _ : st) {
    QElapsedTimer round;
    round.start();
    auto started = vp::app::prepareStartup({});
    auto window = std::make_unique<vp::VornPlixApp>(*started.container);
    window->resize(vp::bench::benchWindowSize(1280, 800));
    if (!vp::bench::requireDone(st, vp::bench::showExposed(*window), "the window was never exposed")) break;
    st.SetLabel(vp::bench::windowLabel(*window));
    double ignored = 0;
    auto& container = *started.container;
    const bool shown = turnUntil(
        [&] {
          if (!window->shell() || !window->shell()->firstFrameTasksRan()) return false;
          const auto& rows = container.read(vp::state::tradeStatsStreamProvider);
          return !rows.isLoading() && rows.value && rows.value->size() == static_cast<size_t>(trades);
        },
        ignored);
    if (!vp::bench::requireDone(st, shown, "the dashboard never held the journal")) break;
    idleFor(1500);
    st.counters["dashboard_rss_MB"] = statusMb("VmRSS:");
    // What of the process the system has swapped out: resident figures on a machine short of
    // memory read low by as much.
    st.counters["dashboard_swap_MB"] = statusMb("VmSwap:");
    st.counters["dashboard_anon_MB"] = statusMb("RssAnon:");
    st.counters["dashboard_file_MB"] = statusMb("RssFile:");
    st.counters["dashboard_shmem_MB"] = statusMb("RssShmem:");

    // The click on Trades, until the grid holds every trade and nothing is left to do.
    QElapsedTimer sinceClick;
    sinceClick.start();
    double blocked = 0;
    window->router()->goBranch(branchOf("/trades"));
    vp::TradesScreen* screen = nullptr;
    const bool filled = turnUntil(
        [&] {
          if (!screen)
            screen = dynamic_cast<vp::TradesScreen*>(window->shell()->branchNavigator(branchOf("/trades"))->topPage());
          return screen && screen->table()->body()->trades().size() == static_cast<size_t>(trades) &&
                 vp::workerPool().activeThreadCount() == 0;
        },
        blocked);
    const double idleMs = sinceClick.nsecsElapsed() / 1e6;
    if (!vp::bench::requireDone(st, filled, "the trades screen never held the journal")) break;
    st.counters["trades_idle_ms"] = idleMs;
    st.counters["ui_blocked_ms"] = blocked;
    idleFor(1500);
    st.counters["trades_rss_MB"] = statusMb("VmRSS:");
    st.counters["trades_swap_MB"] = statusMb("VmSwap:");
    st.counters["trades_anon_MB"] = statusMb("RssAnon:");
    st.counters["trades_file_MB"] = statusMb("RssFile:");
    // Shared memory: on an X display, the window's backing store shared with the server.
    st.counters["trades_shmem_MB"] = statusMb("RssShmem:");
    // The most the process was resident with until now (the sheet's first read and the
    // figures made from it included).
    st.counters["trades_peak_rss_MB"] = statusMb("VmHWM:");
    st.counters["trades"] = trades;
    const QPointer<vp::TradesScreen> tradesScreen(screen);

    // Every screen of the sidebar once, then the dashboard again.
    for (int i = 0; i < vp::app::kBranchCount; ++i) {
      window->router()->goBranch(i);
      idleFor(700);
    }
    st.counters["all_screens_rss_MB"] = statusMb("VmRSS:");
    st.counters["all_screens_swap_MB"] = statusMb("VmSwap:");
    window->router()->goBranch(branchOf("/dashboard"));
    idleFor(1500);
    st.counters["dashboard_again_rss_MB"] = statusMb("VmRSS:");
    // 1 when the sheet's parsed trades are still held after the trades screen was left.
    st.counters["trades_held_after"] = vp::state::sheetTradesListenedThrough(container).empty() ? 0 : 1;
    st.counters["dashboard_again_anon_MB"] = statusMb("RssAnon:");
    // The trades banner's own chips still held once its screen is left.
    if (auto* banner = tradesScreen ? tradesScreen->findChild<vp::TradesMetricsBanner*>() : nullptr)
      st.counters["banner_chips_after"] = static_cast<double>(banner->model().chips.size());
    st.counters["before_start_rss_MB"] = before;
    st.counters["journal_written_here"] = made.writtenHere ? 1 : 0;
    st.SetIterationTime(round.nsecsElapsed() / 1e9);
    window.reset();
    QApplication::processEvents();
    vp::workerPool().waitForDone();
    started.container.reset();
  }
}

// Resident figures are the whole process's: cases run before this one left their heap,
// threads and mappings in it (the trades screen read 316-335 MB so, 290-294 MB alone), and
// their threads and heaps slow the next case. So each round runs in a child process of
// this program that runs nothing else, and the case reports the child's figures and time.
void runInOwnProcess(benchmark::State& st, const std::string& name) {
  const std::string filter = "--benchmark_filter=^" + name + "/" + std::to_string(st.range(0)) + "/";
  for (auto _ : st) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kOwnProcess), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QString::fromStdString(std::filesystem::read_symlink("/proc/self/exe").string()),
                {QString::fromStdString(filter), QStringLiteral("--benchmark_format=json")});
    if (!child.waitForFinished(10 * 60 * 1000)) {
      child.kill();
      child.waitForFinished();
      st.SkipWithError("the round in a process of its own did not end within 10 minutes");
      break;
    }
    const auto out = vp::Json::parse(child.readAllStandardOutput().toStdString(), nullptr, false);
    const vp::Json* run = nullptr;
    if (out.is_object() && out.contains("benchmarks") && out["benchmarks"].is_array() && !out["benchmarks"].empty())
      run = &out["benchmarks"][0];
    if (!run || !run->is_object()) {
      st.SkipWithError(("the round in a process of its own reported nothing (exit " +
                        std::to_string(child.exitCode()) + ")")
                           .c_str());
      break;
    }
    if (run->value("error_occurred", false)) {
      st.SkipWithError(run->value("error_message", std::string("the round failed")).c_str());
      break;
    }
    static const std::set<std::string> kNotCounters = {
        "family_index", "per_family_instance_index", "repetitions", "repetition_index",
        "threads",      "iterations",                "real_time",   "cpu_time"};
    for (const auto& [key, value] : run->items())
      if (value.is_number() && !kNotCounters.count(key)) st.counters[key] = value.get<double>();
    st.counters["own_process"] = 1;
    if (run->contains("label") && (*run)["label"].is_string()) st.SetLabel((*run)["label"].get<std::string>());
    st.SetIterationTime(run->value("real_time", 0.0) / 1e3);  // the child reports milliseconds
  }
}

// 50,000 trades, and 200,000 with VP_BENCH_FULL=1.
void journalSizes(benchmark::internal::Benchmark* b) {
  b->Arg(50000);
  if (std::getenv("VP_BENCH_FULL")) b->Arg(200000);
}

void BM_JournalDashboardThenTrades(benchmark::State& st) {
  if (std::getenv(kOwnProcess)) return dashboardThenTradesHere(st);
  runInOwnProcess(st, "BM_JournalDashboardThenTrades");
}
BENCHMARK(BM_JournalDashboardThenTrades)
    ->Apply(journalSizes)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// While alive, the gaps over 16 ms between two ticks of a 1 ms timer (the UI thread held),
// each with its start from the timer's start; listed on stderr with VP_BENCH_VERBOSE.
class HoldLog {
 public:
  explicit HoldLog(const char* name) : _name(name) {
    QObject::connect(&_ticker, &QTimer::timeout, [this] {
      const double now = _since.nsecsElapsed() / 1e6;
      if (now - _last > 16) _holds.emplace_back(_last, now - _last);
      _last = now;
    });
    _since.start();
    _ticker.start(1);
  }
  ~HoldLog() {
    if (!std::getenv("VP_BENCH_VERBOSE")) return;
    for (const auto& [at, ms] : _holds) std::fprintf(stderr, "%s: held at %.1f ms for %.1f ms\n", _name, at, ms);
  }

 private:
  const char* _name;
  QTimer _ticker;
  QElapsedTimer _since;
  double _last = 0;
  std::vector<std::pair<double, double>> _holds;
};

// Remembers, at each paint that reaches the banner or a widget inside it, which of the
// banner's rebuilds was on screen then.
class BannerPaints : public QObject {
 public:
  explicit BannerPaints(vp::TradesMetricsBanner* banner) : _banner(banner) { qApp->installEventFilter(this); }
  ~BannerPaints() override { qApp->removeEventFilter(this); }
  // The rebuild last painted; -1 before any paint.
  int paintedRebuild() const { return _painted; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && _banner) {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget && (widget == _banner || _banner->isAncestorOf(widget))) _painted = _banner->rebuildCount();
    }
    return false;
  }

 private:
  QPointer<vp::TradesMetricsBanner> _banner;
  int _painted = -1;
};

// The grid's own writes in the same app on the trades screen: a Net P&L cell edit, its
// undo and redo, the deletion of a row and its undo. Each counts the time from the call
// until the trades banner's figures hold the new total (`_ms`), the time until the banner's
// whole figures (breakdown and chip texts too) are made for it (`_made_ms`), the time until
// the banner has painted them (`_figures_ms`: what a trader sees), and the longest the UI
// thread was held meanwhile (the call itself included). Only what the trades screen reads
// is read meanwhile: the dashboard, not on screen then, makes its figures when it is
// shown, so its total is checked once each write is painted, outside the timed turns.
// `sorted`: the grid sorted by Net P&L (descending) before the writes, which move the
// edited trade in that order.
void editsReachBannerAndDashboardHere(benchmark::State& st, bool sorted) {
  const int trades = static_cast<int>(st.range(0));
  journal(trades);
  app();
  for (auto _ : st) {
    QElapsedTimer round;
    round.start();
    auto started = vp::app::prepareStartup({});
    auto window = std::make_unique<vp::VornPlixApp>(*started.container);
    window->resize(vp::bench::benchWindowSize(1280, 800));
    if (!vp::bench::requireDone(st, vp::bench::showExposed(*window), "the window was never exposed")) break;
    st.SetLabel(vp::bench::windowLabel(*window));
    auto& container = *started.container;
    double ignored = 0;
    const bool shown = turnUntil(
        [&] {
          if (!window->shell() || !window->shell()->firstFrameTasksRan()) return false;
          const auto& rows = container.read(vp::state::tradeStatsStreamProvider);
          return !rows.isLoading() && rows.value && rows.value->size() == static_cast<size_t>(trades);
        },
        ignored);
    if (!vp::bench::requireDone(st, shown, "the dashboard never held the journal")) break;
    window->router()->goBranch(branchOf("/trades"));
    vp::TradesScreen* screen = nullptr;
    const bool filled = turnUntil(
        [&] {
          if (!screen)
            screen = dynamic_cast<vp::TradesScreen*>(window->shell()->branchNavigator(branchOf("/trades"))->topPage());
          return screen && screen->table()->body()->trades().size() == static_cast<size_t>(trades) &&
                 vp::workerPool().activeThreadCount() == 0;
        },
        ignored);
    if (!vp::bench::requireDone(st, filled, "the trades screen never held the journal")) break;
    // The dashboard over the whole journal, as the banner is.
    container.notifier(vp::state::selectedPeriodProvider).set(vp::Period::allTime);
    idleFor(500);

    auto* banner = screen->findChild<vp::TradesMetricsBanner*>();
    if (!vp::bench::requireDone(st, banner != nullptr, "the trades screen has no banner")) break;
    if (const char* dir = std::getenv("VP_BENCH_GRAB"); dir && !sorted)
      vp::bench::savePicture(*window, QString::fromLocal8Bit(dir) + QStringLiteral("/trades_screen_%1.png").arg(trades));
    BannerPaints paints(banner);
    auto database = container.read(vp::state::databaseProvider);
    const std::string pnlColumn =
        database->connection().queryText("SELECT id FROM template_columns WHERE semantic_type = 'PNL_NET'").value_or("");
    if (sorted) {
      const auto& sheet = container.read(vp::state::currentSheetProvider);
      if (!vp::bench::requireDone(st, sheet.value && *sheet.value, "no current sheet to sort")) break;
      container.notifier(vp::state::sortStateProvider((*sheet.value)->id)).setSort(vp::state::SortState{pnlColumn, false});
      idleFor(500);
    }
    auto& history = container.notifier(vp::state::undoRedoProvider);
    const vp::db::Trade trade = *screen->table()->body()->trades()[trades / 3];
    const double oldPnl = std::strtod(trade.data.value(pnlColumn, vp::Json("0")).get<std::string>().c_str(), nullptr);
    auto& figures = container.notifier(vp::state::bannerFiguresProvider);
    // The banner's figures as they are now (a worker makes them); read as the banner does.
    auto bannerShows = [&](double expected) {
      return figures.state() && std::abs(figures.state()->summary.totalPnlNet - expected) < 1e-6;
    };
    auto dashboardShows = [&](double expected) {
      return std::abs(container.read(vp::state::dashboardSummaryProvider).totalPnlNet - expected) < 1e-6;
    };
    double total = 0;
    if (!vp::bench::requireDone(st, turnUntil([&] { return figures.settled() && figures.state(); }, ignored),
                                "the banner's figures were never made"))
      break;
    total = figures.state()->summary.totalPnlNet;
    if (!vp::bench::requireDone(st, dashboardShows(total), "the banner and the dashboard disagree before the edits")) break;
    bool ok = true;
    auto measure = [&](const char* name, const std::function<void()>& act, double expected) {
      if (!ok) return;
      std::optional<HoldLog> holds(std::in_place, name);
      QElapsedTimer since;
      since.start();
      act();
      const double callMs = since.nsecsElapsed() / 1e6;
      double blocked = 0;
      ok = turnUntil([&] { return bannerShows(expected); }, blocked);
      st.counters[std::string(name) + "_ms"] = since.nsecsElapsed() / 1e6;
      st.counters[std::string(name) + "_blocked_ms"] = std::max(callMs, blocked);
      if (!ok) st.SkipWithError((std::string(name) + " never reached the banner").c_str());
      // Until the banner's whole figures (breakdown and chip texts too) are made for it.
      double figuresBlocked = 0;
      ok = ok && turnUntil([&] {
             return figures.settled() && std::abs(figures.state()->summary.totalPnlNet - expected) < 1e-6;
           }, figuresBlocked);
      st.counters[std::string(name) + "_made_ms"] = since.nsecsElapsed() / 1e6;
      if (!ok) st.SkipWithError((std::string(name) + " never reached the banner's figures").c_str());
      // Until the banner shows those figures: its model holds their chips, and the rebuild
      // that put them there (or a later one) has been painted.
      double paintBlocked = 0;
      int shownRebuild = -1;
      ok = ok && turnUntil([&] {
             if (shownRebuild < 0 && banner->model().chips == figures.state()->chips)
               shownRebuild = banner->rebuildCount();
             return shownRebuild >= 0 && paints.paintedRebuild() >= shownRebuild;
           }, paintBlocked);
      st.counters[std::string(name) + "_figures_ms"] = since.nsecsElapsed() / 1e6;
      st.counters[std::string(name) + "_blocked_ms"] = std::max({callMs, blocked, figuresBlocked, paintBlocked});
      if (!ok) st.SkipWithError((std::string(name) + " never reached the banner's painted figures").c_str());
      idleFor(300);
      holds.reset();
      if (ok && !dashboardShows(expected)) {
        ok = false;
        st.SkipWithError((std::string(name) + " never reached the dashboard").c_str());
      }
    };
    const double edited = oldPnl + 1000;
    measure("edit", [&] {
      vp::state::commitCellEdit(pnlColumn, *database, vp::Json(std::to_string(edited)), trade, history);
    }, total - oldPnl + edited);
    measure("undo", [&] { history.undo(); }, total);
    measure("redo", [&] { history.redo(); }, total - oldPnl + edited);
    measure("undo_again", [&] { history.undo(); }, total);
    measure("delete_row", [&] {
      vp::state::deleteRowWithUndo(*database, history, *database->tradesDao().getTradeById(trade.id));
    }, total - oldPnl);
    measure("undo_delete", [&] { history.undo(); }, total);
    st.counters["trades"] = trades;
    st.counters["rss_MB"] = statusMb("VmRSS:");
    st.counters["swap_MB"] = statusMb("VmSwap:");
    st.SetIterationTime(round.nsecsElapsed() / 1e9);
    window.reset();
    QApplication::processEvents();
    vp::workerPool().waitForDone();
    started.container.reset();
  }
}
void BM_JournalEditsReachBannerAndDashboard(benchmark::State& st) {
  if (std::getenv(kOwnProcess)) return editsReachBannerAndDashboardHere(st, false);
  runInOwnProcess(st, "BM_JournalEditsReachBannerAndDashboard");
}
BENCHMARK(BM_JournalEditsReachBannerAndDashboard)
    ->Apply(journalSizes)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same writes on a grid sorted by Net P&L.
void BM_JournalSortedEditsReachBannerAndDashboard(benchmark::State& st) {
  if (std::getenv(kOwnProcess)) return editsReachBannerAndDashboardHere(st, true);
  runInOwnProcess(st, "BM_JournalSortedEditsReachBannerAndDashboard");
}
BENCHMARK(BM_JournalSortedEditsReachBannerAndDashboard)
    ->Apply(journalSizes)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace journal_memory_bench
