// First visits of the equity screen and the analytics hub at 50,000 trades, as a trader
// makes them: the sheet is open (its statistics rows and trades read, as in the app, and
// with the second arg 1 the dashboard's summary of the period held, as the start page
// leaves it), a 1280 x 900 window is already on screen, and the screen is made and put in
// it the way the router does. The time is until the screen's content (not a spinner) has
// been painted; `first_frame_ms` until its first painted frame of any kind;
// `ui_blocked_ms` the longest stretch the UI thread spent before it turned its event loop
// again, the making of the screen included. First arg: 0 equity, 1 the hub (its first tab).
// Third arg 1: equity in its live-versus-backtest mode, whose two curves read their own rows.
// Fourth arg 1: a journal without R values, whose hub sections are all locked (blurred).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QVBoxLayout>

#include <memory>

#include "bench_support.h"
#include "loaded_stats_rows.h"
#include "offscreen_app.h"
#include "presentation/screens/analytics_hub/analytics_hub_screen.h"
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

// Counts paint events of a widget and its children, with the time of the first one.
class PaintWatch : public QObject {
 public:
  QWidget* target = nullptr;
  QElapsedTimer* clock = nullptr;
  double firstMs = -1;
  int paints = 0;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint && target && o->isWidgetType()) {
      auto* w = static_cast<QWidget*>(o);
      if (w == target || target->isAncestorOf(w)) {
        if (firstMs < 0) firstMs = double(clock->nsecsElapsed()) / 1e6;
        ++paints;
      }
    }
    return false;
  }
};

void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
}

// The screen's content is on screen: the equity chart, or the hub's first tab with all its
// views, not the spinner that stands in while its figures are worked out.
bool contentShown(QWidget* screen, int which) {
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
  double longest = 0, firstFrame = 0, worstFirstFrame = 0;
  int rounds = 0;
  for (auto _ : st) {
    st.PauseTiming();
    auto container =
        vp::bench::containerFor(st.range(3) == 1 ? vp::bench::sheetWithoutR() : vp::bench::sheet());
    container->notifier(state::selectedPeriodProvider).set(vp::Period::allTime);
    container->notifier(state::equityCompareModeProvider)
        .set(st.range(2) == 1 ? state::EquityCompareMode::liveVsBacktest : state::EquityCompareMode::single);
    vp::bench::waitUntil([&] { return !container->read(state::sheetLiveTradesProvider).isLoading(); });
    const size_t trades = container->read(state::domainTradeStatsProvider)->size();
    if (st.range(1) == 1) benchmark::DoNotOptimize(container->read(state::dashboardSummaryProvider).tradesCount);
    auto window = std::make_unique<QWidget>();
    window->resize(1280, 900);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    window->show();
    settle();
    if (rounds == 0 && !vp::bench::haveItems(st, "trades", double(trades))) break;
    QElapsedTimer clock;
    PaintWatch watch;
    watch.clock = &clock;
    qApp->installEventFilter(&watch);
    st.ResumeTiming();

    clock.start();
    QElapsedTimer stretch;
    stretch.start();
    QWidget* screen = which == 0 ? static_cast<QWidget*>(new vp::EquityScreen(*container))
                                 : static_cast<QWidget*>(new vp::AnalyticsHubScreen(*container));
    watch.target = screen;
    layout->addWidget(screen);
    double roundLongest = double(stretch.nsecsElapsed()) / 1e6;
    int paintsWhenShown = -1;
    while (clock.elapsed() < 30000) {
      if (paintsWhenShown < 0 && contentShown(screen, which)) paintsWhenShown = watch.paints;
      if (paintsWhenShown >= 0 && watch.paints > paintsWhenShown) break;
      stretch.restart();
      QApplication::processEvents(QEventLoop::AllEvents);
      roundLongest = std::max(roundLongest, double(stretch.nsecsElapsed()) / 1e6);
      QThread::usleep(200);
    }
    const bool done = paintsWhenShown >= 0 && watch.paints > paintsWhenShown;

    st.PauseTiming();
    qApp->removeEventFilter(&watch);
    firstFrame += watch.firstMs;
    worstFirstFrame = std::max(worstFirstFrame, watch.firstMs);
    longest = std::max(longest, roundLongest);
    ++rounds;
    window.reset();
    settle();
    container.reset();
    st.ResumeTiming();
    if (!vp::bench::requireDone(st, done, "the screen's content was never painted")) break;
  }
  if (rounds) {
    st.counters["first_frame_ms"] = firstFrame / rounds;
    st.counters["worst_first_frame_ms"] = worstFirstFrame;
    st.counters["ui_blocked_ms"] = longest;
  }
}
BENCHMARK(BM_FirstVisit)
    ->Args({0, 0, 0, 0})
    ->Args({0, 1, 0, 0})
    ->Args({0, 1, 1, 0})
    ->Args({1, 0, 0, 0})
    ->Args({1, 1, 0, 0})
    ->Args({1, 0, 0, 1})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace first_visit_bench
