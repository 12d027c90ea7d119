// Switching the analytics hub's tabs at 50,000 trades, from "Time Analysis" to the compare,
// distributions or full-report tab, up to its first frame: the tab's holders, the body's
// widgets, the layout and one paint of the 1280 x 900 window. Period: all time. The
// sheet's statistics rows and trades are read (on workers, as in the app) before a round.
//   BM_HubTabSwitchFirstVisit: the first visit after the sheet was read, so the tab's
//     holders are computed inside the measured time (a fresh container each round).
//     Second arg 1: the period's summary is already held, as it is in the app, where the
//     dashboard (the start page, kept on its branch) shows the same period's summary.
//   BM_HubTabSwitchAgain: a later visit, the holders' values kept by the container.
// First arg: 0 compare, 1 distributions, 2 full report.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include <memory>

#include "bench_support.h"
#include "loaded_stats_rows.h"
#include "offscreen_app.h"
#include "presentation/screens/analytics_hub/analytics_hub_screen.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/full_report_provider.h"
#include "state/providers/trades_table_currency.h"
#include "state/providers/trades_table_provider.h"
#include "stats_rows_sheet.h"

namespace analytics_hub_bench {
namespace {

namespace state = vp::state;
using vp::_HubTab;

_HubTab tabFor(int64_t arg) {
  switch (arg) {
    case 0: return _HubTab::compare;
    case 1: return _HubTab::distributions;
    default: return _HubTab::fullReport;
  }
}

void settle() {
  for (int i = 0; i < 2; ++i) QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
}

struct Hub {
  std::unique_ptr<state::ProviderContainer> container;
  std::unique_ptr<QWidget> window;
  vp::AnalyticsHubScreen* screen = nullptr;
  size_t rows = 0, trades = 0;

  explicit Hub(bool dashboardSeen = false) {
    container = vp::bench::containerFor(vp::bench::sheet());
    container->notifier(state::selectedPeriodProvider).set(vp::Period::allTime);
    // The sheet's rows, its trades and the domain list, as the hub finds them when the
    // sheet is open.
    rows = vp::bench::loadedStatsRows(*container);
    vp::bench::waitUntil([&] { return !container->read(state::sheetLiveTradesProvider).isLoading(); });
    trades = container->read(state::domainTradeStatsProvider)->size();
    if (dashboardSeen) benchmark::DoNotOptimize(container->read(state::dashboardSummaryProvider).tradesCount);
    window = std::make_unique<QWidget>();
    window->resize(1280, 900);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    screen = new vp::AnalyticsHubScreen(*container, window.get());
    layout->addWidget(screen);
    window->show();
    settle();
  }
  ~Hub() {
    window.reset();
    settle();
  }
  // The tab chosen, then what the window system asks for its next frame.
  void switchTo(_HubTab tab, QImage& frame) {
    screen->selectTab(tab);
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QPainter p(&frame);
    window->render(&p);
  }
};

QImage frameImage() { return QImage(1280, 900, QImage::Format_ARGB32_Premultiplied); }

// Whether the tab's holders hold what it shows; the full report's model is made on its
// first visit, so it must be there after the switch and not before.
bool tabHolds(Hub& hub, _HubTab tab) {
  if (tab != _HubTab::fullReport) return true;
  return hub.container->exists(state::fullReportModelProvider) &&
         hub.container->read(state::fullReportModelProvider) != nullptr;
}

void BM_HubTabSwitchFirstVisit(benchmark::State& st) {
  vp::bench::offscreenApp("analytics_hub_bench");
  const _HubTab tab = tabFor(st.range(0));
  QImage frame = frameImage();
  bool first = true;
  for (auto _ : st) {
    st.PauseTiming();
    auto hub = std::make_unique<Hub>(st.range(1) == 1);
    if (first && (!vp::bench::haveItems(st, "trades", static_cast<double>(hub->trades)) ||
                  !vp::bench::requireDone(st, !(tab == _HubTab::fullReport && tabHolds(*hub, tab)),
                                          "the full report was made before its visit")))
      break;
    first = false;
    st.ResumeTiming();
    hub->switchTo(tab, frame);
    st.PauseTiming();
    const bool held = tabHolds(*hub, tab);
    hub.reset();
    st.ResumeTiming();
    if (!vp::bench::requireDone(st, held, "the tab's holders were not made")) break;
  }
}
BENCHMARK(BM_HubTabSwitchFirstVisit)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

void BM_HubTabSwitchAgain(benchmark::State& st) {
  vp::bench::offscreenApp("analytics_hub_bench");
  const _HubTab tab = tabFor(st.range(0));
  QImage frame = frameImage();
  Hub hub;
  if (!vp::bench::haveItems(st, "trades", static_cast<double>(hub.trades))) return;
  hub.switchTo(tab, frame);
  for (auto _ : st) {
    st.PauseTiming();
    hub.screen->selectTab(_HubTab::timeAnalysis);
    settle();
    st.ResumeTiming();
    hub.switchTo(tab, frame);
  }
}
BENCHMARK(BM_HubTabSwitchAgain)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace analytics_hub_bench
