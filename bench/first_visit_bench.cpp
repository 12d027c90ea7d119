// First visits of the equity screen, the analytics hub, the prop-firm calculator, settings
// and the dashboard at 50,000 trades (200,000 with VP_BENCH_FULL=1), as a trader
// makes them: the sheet is open (its statistics rows and trades read, as in the app, and
// with the second arg 1 the dashboard's summary of the period held, as the start page
// leaves it), a 1280 x 800 window is already on screen with the shell's 222 px sidebar
// beside the screen's place, and the screen is made and put there the way the router does.
// The event loop then runs as the app's does, sleeping when it has nothing to do, until the
// screen has been quiet (no paint) for 300 ms after its content (not a spinner) was painted.
// `first_frame_ms`: until the screen's first painted frame of any kind. `ui_blocked_ms`: the
// most processor time one turn of the event loop took, the making of the screen included.
// `ui_busy_ms`: the longest stretch in which the UI thread never rested for a millisecond,
// however many turns it took (turns that follow one another without a rest hold the window
// as one does); it is watched from a second thread through the UI thread's processor clock.
// First arg: 0 equity, 1 the hub (its first tab), 2 the prop-firm calculator, 3 settings (the
// services the app's root keeps alive already made), 4 the dashboard, 5 the calendar.
// Third arg 1: equity in its live-versus-backtest mode, whose two curves read their own rows.
// Fourth arg 1: a journal without R values, whose hub sections are all locked (blurred).
// VP_BENCH_VERBOSE=1 lists the making and every turn of the event loop over 16 ms (with its
// monotonic span and thread, to cut a profile by); VP_BENCH_GRAB=<folder>
// saves a picture of the window once the screen is filled. VP_BENCH_PLATFORM and
// VP_BENCH_WINDOW (offscreen_app.h) show the window on another platform at another size.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <memory>
#include <thread>

#include "bench_support.h"
#include "bench_window.h"
#include "loaded_stats_rows.h"
#include "offscreen_app.h"
#include "mcp/connection/mcp_connection_service.h"
#include "presentation/screens/analytics_hub/analytics_hub_screen.h"
#include "presentation/screens/calendar/calendar_screen.h"
#include "presentation/screens/dashboard/dashboard_screen.h"
#include "presentation/screens/prop_calc/prop_calc_screen.h"
#include "presentation/screens/settings/settings_screen.h"
#include "services/connectivity_service.h"
#include "services/platform/clipboard.h"
#include "services/platform/connectivity_monitor.h"
#include "services/platform/url_launcher.h"
#include "presentation/screens/settings/local_ai_section.h"
#include "state/providers/auth_provider.h"
#include "state/providers/clipboard_provider.h"
#include "state/providers/mcp_connection_service_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/sync_health_provider.h"
#include "state/providers/sync_provider.h"
#include "state/providers/update_provider.h"
#include "state/providers/url_launcher_provider.h"
#include "presentation/screens/equity/equity_chart.h"
#include "presentation/screens/equity/equity_screen.h"
#include "presentation/screens/time_analysis/time_analysis_content.h"
#include "presentation/widgets/progress_spinner.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/equity_provider.h"
#include "state/providers/trades_table_currency.h"
#include "state/providers/trades_table_provider.h"
#include "stats_rows_sheet.h"

namespace first_visit_bench {
namespace {

namespace state = vp::state;

// Counts paint events of a widget and its children, with the times of the first and last.
class PaintWatch : public QObject {
 public:
  QWidget* target = nullptr;
  QElapsedTimer* clock = nullptr;
  double firstMs = -1;
  double lastMs = -1;
  int paints = 0;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint && target && o->isWidgetType()) {
      auto* w = static_cast<QWidget*>(o);
      if (w == target || target->isAncestorOf(w)) {
        lastMs = double(clock->nsecsElapsed()) / 1e6;
        if (firstMs < 0) firstMs = lastMs;
        ++paints;
      }
    }
    return false;
  }
};

// The longest stretch the watched thread ran without sleeping: every quarter millisecond a
// second thread reads its processor clock; a stretch ends once the thread has rested for a
// millisecond (shorter waits, such as for the raster engine's helper threads inside a paint,
// do not end it). Processor time, so a machine busy with other work counts less than an
// outside look at the thread's state would.
class BusyWatch {
 public:
  BusyWatch() { pthread_getcpuclockid(pthread_self(), &_clock); }
  ~BusyWatch() { stop(); }
  void start() {
    _longestUs = 0;
    _run = true;
    _thread = std::thread([this] { _watch(); });
  }
  double stop() {
    if (_thread.joinable()) {
      _run = false;
      _thread.join();
    }
    return double(_longestUs.load()) / 1e3;
  }

 private:
  static double nowUs(clockid_t id) {
    timespec t{};
    clock_gettime(id, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
  }
  void _watch() {
    double wall = nowUs(CLOCK_MONOTONIC), cpu = nowUs(_clock);
    double stretchStart = -1, lastBusy = 0, rested = 0;
    while (_run) {
      std::this_thread::sleep_for(std::chrono::microseconds(250));
      const double w = nowUs(CLOCK_MONOTONIC), c = nowUs(_clock);
      if (c - cpu >= 0.5 * (w - wall)) {
        if (stretchStart < 0) stretchStart = wall;
        lastBusy = w;
        rested = 0;
        _longestUs = std::max<long>(_longestUs.load(), long(lastBusy - stretchStart));
      } else if ((rested += w - wall) >= 1000) {
        stretchStart = -1;
      }
      wall = w;
      cpu = c;
    }
  }
  clockid_t _clock{};
  std::thread _thread;
  std::atomic<bool> _run{false};
  std::atomic<long> _longestUs{0};
};

double monotonicSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
}

enum Screen { equity, hub, propCalc, settings, dashboard, calendar };

// 50,000 trades, or 200,000 with VP_BENCH_FULL set.
int benchTrades() { return std::getenv("VP_BENCH_FULL") ? 200'000 : vp::bench::kTrades; }

vp::bench::BenchSheet& benchSheet(bool withR) {
  if (!withR) {
    static vp::bench::BenchSheet s(false, benchTrades());
    return s;
  }
  static vp::bench::BenchSheet s(true, benchTrades());
  return s;
}

// What the app's root keeps alive before any screen is opened: the local-AI service and the
// sync health, here over the benchmark's own folder.
std::vector<state::Override> rootServices(vp::bench::BenchSheet& sheet) {
  vp::mcp::McpConnectionOptions options;
  options.handshakeFile = sheet.root / "mcp.json";
  options.defaultPort = 0;
  auto prefs = std::make_shared<vp::PreferencesStore>(sheet.root / "bench_mcp_prefs.json");
  auto service = std::make_shared<vp::mcp::McpConnectionService>(
      sheet.database, [] { return std::optional<std::string>("u"); }, prefs, options);
  const auto root = sheet.root;
  return {
      state::mcpConnectionServiceProvider.overrideWithValue(service),
      state::urlLauncherProvider.overrideWithValue(std::shared_ptr<vp::UrlLauncher>(std::make_shared<vp::MemoryUrlLauncher>())),
      state::clipboardProvider.overrideWithValue(std::shared_ptr<vp::Clipboard>(std::make_shared<vp::MemoryClipboard>())),
      state::connectivityServiceProvider.overrideWithValue(std::make_shared<vp::ConnectivityService>(
          std::make_shared<vp::FakeConnectivityMonitor>(vp::ConnectionKinds{vp::ConnectionKind::wifi}))),
      state::syncHealthPathsProvider.overrideWithValue(
          state::SyncHealthPaths{[root] { return root; }, [root] { return root / "images"; }}),
      state::currentVersionProvider.overrideWithValue(state::AsyncValue<state::AppVersion>::data({"45", "1.2.3"})),
  };
}

// Made into its place, as the branch navigator makes a route's screen: a screen made without
// a parent and put in afterwards has its whole tree re-styled once more under the app's
// style sheet, which the app never pays.
QWidget* makeScreen(int which, state::ProviderContainer& c, QWidget* parent) {
  switch (which) {
    case equity: return new vp::EquityScreen(c, parent);
    case hub: return new vp::AnalyticsHubScreen(c, parent);
    case propCalc: return new vp::PropCalcScreen(c, parent);
    case settings: return new vp::SettingsScreen(c, parent);
    case calendar: return new vp::CalendarScreen(c, parent);
    default: return new vp::DashboardScreen(c, parent);
  }
}

bool noSpinnerShown(QWidget* w) {
  for (auto* s : w->findChildren<vp::ProgressSpinner*>())
    if (s->isVisible()) return false;
  return true;
}

// The screen's content is on screen: the equity chart, or the hub's first tab with all its
// views, not the spinner that stands in while its figures are worked out; the calculator's
// sections with their figures; every section of settings; the dashboard's sections; the
// calendar's month with its summary.
bool contentShown(QWidget* screen, int which) {
  if (which == propCalc) {
    auto* risk = screen->findChild<QWidget*>(QStringLiteral("propSection_Risk"));
    return risk && risk->isVisible() && noSpinnerShown(screen);
  }
  if (which == settings) {
    auto* s = static_cast<vp::SettingsScreen*>(screen);
    return s->about() && s->about()->isVisible() && s->localAi() && s->localAi()->isVisible();
  }
  if (which == dashboard) {
    auto* d = static_cast<vp::DashboardScreen*>(screen);
    return d->shownState() == 2 && !d->buildingSections() && noSpinnerShown(screen);
  }
  if (which == calendar) {
    auto* c = static_cast<vp::CalendarScreen*>(screen);
    return c->shownState() == 2 && c->body() && c->body()->isVisible() && noSpinnerShown(screen);
  }
  if (which == 0) {
    auto* equity = static_cast<vp::EquityScreen*>(screen);
    return equity->bodyState() == 2 && equity->chart()->isVisible() &&
           equity->chart()->shown() != vp::EquityChart::Shown::loading;
  }
  auto* body = screen->findChild<QWidget*>(QStringLiteral("hubBody"));
  if (!body || !body->isVisible() || body->findChild<vp::ProgressSpinner*>()) return false;
  // The time analysis makes its views one per turn: shown once the last one is made.
  auto* content = body->findChild<vp::TimeAnalysisContent*>();
  return !content || !content->buildingViews();
}

void BM_FirstVisit(benchmark::State& st) {
  vp::bench::offscreenApp("first_visit_bench");
  const int which = int(st.range(0));
  const bool verbose = std::getenv("VP_BENCH_VERBOSE") != nullptr;
  double longest = 0, busiest = 0, firstFrame = 0, worstFirstFrame = 0;
  int rounds = 0;
  for (auto _ : st) {
    st.PauseTiming();
    auto& sheet = benchSheet(st.range(3) != 1);
    auto container = vp::bench::containerFor(sheet, which == settings ? rootServices(sheet) : std::vector<state::Override>{});
    if (which == settings) {
      container->read(state::mcpConnectionServiceProvider)->init();
      benchmark::DoNotOptimize(container->read(state::syncHealthNotifierProvider));
      benchmark::DoNotOptimize(container->read(state::updateServiceProvider));
    }
    // The dashboard opens on the period a new run starts with, as after a restart; the other
    // screens show every trade.
    if (which != dashboard) container->notifier(state::selectedPeriodProvider).set(vp::Period::allTime);
    container->notifier(state::equityCompareModeProvider)
        .set(st.range(2) == 1 ? state::EquityCompareMode::liveVsBacktest : state::EquityCompareMode::single);
    vp::bench::waitUntil([&] { return !container->read(state::sheetLiveTradesProvider).isLoading(); });
    const size_t trades = container->read(state::domainTradeStatsProvider)->size();
    if (st.range(1) == 1) benchmark::DoNotOptimize(container->read(state::dashboardSummaryProvider).tradesCount);
    // The app's window at its usual size, its sidebar taking the left.
    auto window = std::make_unique<QWidget>();
    window->resize(vp::bench::benchWindowSize(1280, 800));
    auto* row = new QHBoxLayout(window.get());
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* sidebar = new QWidget;
    sidebar->setFixedWidth(222);
    row->addWidget(sidebar);
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    row->addLayout(layout, 1);
    if (!vp::bench::requireDone(st, vp::bench::showExposed(*window), "the window was never exposed")) break;
    settle();
    st.SetLabel(vp::bench::windowLabel(*window));
    if (rounds == 0 && !vp::bench::haveItems(st, "trades", double(trades))) break;
    QElapsedTimer clock;
    PaintWatch watch;
    watch.clock = &clock;
    qApp->installEventFilter(&watch);
    // Wakes the loop now and then to look at the screen; it sleeps in between.
    QTimer look;
    look.start(5);
    BusyWatch busy;
    st.ResumeTiming();

    busy.start();
    clock.start();
    double turnStart = vp::bench::threadCpuMs();
    double turnStartMono = monotonicSeconds();
    // A listed turn gives its span on the monotonic clock and the thread's id, the terms a
    // profile of the run (perf record -k mono) is cut by.
    auto list = [&](const char* what, double took) {
      if (verbose && took > 16)
        std::fprintf(stderr, "%s at %.1f ms took %.1f ms (monotonic %.6f-%.6f s, tid %ld)\n", what,
                     double(clock.nsecsElapsed()) / 1e6, took, turnStartMono, monotonicSeconds(), long(gettid()));
    };
    QWidget* screen = makeScreen(which, *container, window.get());
    watch.target = screen;
    layout->addWidget(screen);
    screen->setVisible(true);  // the navigator shows its top page in the same turn
    double roundLongest = vp::bench::threadCpuMs() - turnStart;
    list("making", roundLongest);
    double shownAt = -1;
    while (clock.elapsed() < 30000) {
      if (shownAt < 0 && contentShown(screen, which)) shownAt = double(clock.nsecsElapsed()) / 1e6;
      const double now = double(clock.nsecsElapsed()) / 1e6;
      if (shownAt >= 0 && watch.lastMs > shownAt && now - std::max(watch.lastMs, shownAt) > 300) break;
      turnStart = vp::bench::threadCpuMs();
      turnStartMono = monotonicSeconds();
      QApplication::processEvents(QEventLoop::WaitForMoreEvents);
      list("turn", vp::bench::threadCpuMs() - turnStart);
      roundLongest = std::max(roundLongest, vp::bench::threadCpuMs() - turnStart);
    }
    const bool done = shownAt >= 0 && watch.lastMs > shownAt;
    const double roundBusiest = busy.stop();
    // A picture of the window as the first round left it, to compare a change's look.
    if (const char* dir = std::getenv("VP_BENCH_GRAB"); dir && rounds == 0 && done)
      vp::bench::savePicture(*window, QString::fromLocal8Bit(dir) + QStringLiteral("/first_visit_%1_%2.png").arg(which).arg(trades));

    st.PauseTiming();
    look.stop();
    qApp->removeEventFilter(&watch);
    firstFrame += watch.firstMs;
    worstFirstFrame = std::max(worstFirstFrame, watch.firstMs);
    longest = std::max(longest, roundLongest);
    busiest = std::max(busiest, roundBusiest);
    ++rounds;
    window.reset();
    settle();
    if (which == settings) container->read(state::mcpConnectionServiceProvider)->stop();
    container.reset();
    st.ResumeTiming();
    if (!vp::bench::requireDone(st, done, "the screen's content was never painted")) break;
  }
  if (rounds) {
    st.counters["first_frame_ms"] = firstFrame / rounds;
    st.counters["worst_first_frame_ms"] = worstFirstFrame;
    st.counters["ui_blocked_ms"] = longest;
    st.counters["ui_busy_ms"] = busiest;
  }
}
BENCHMARK(BM_FirstVisit)
    ->Args({0, 0, 0, 0})
    ->Args({0, 1, 0, 0})
    ->Args({0, 1, 1, 0})
    ->Args({1, 0, 0, 0})
    ->Args({1, 1, 0, 0})
    ->Args({1, 0, 0, 1})
    ->Args({2, 1, 0, 0})
    ->Args({3, 1, 0, 0})
    ->Args({4, 0, 0, 0})
    ->Args({4, 1, 0, 0})
    ->Args({5, 0, 0, 0})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace first_visit_bench
