// Switching the analytics hub's tabs at 50,000 trades, from "Time Analysis" to the compare,
// distributions or full-report tab, up to its first frame: the tab's holders, the body's
// widgets, the layout and one paint of the 1280 x 900 window. Period: all time.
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

#include "offscreen_app.h"
#include "presentation/screens/analytics_hub/analytics_hub_screen.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/trades_table_currency.h"
#include "stats_rows_sheet.h"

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

  explicit Hub(bool dashboardSeen = false) {
    container = vp::bench::containerFor(vp::bench::sheet());
    container->notifier(state::selectedPeriodProvider).set(vp::Period::allTime);
    // The sheet's rows and the domain list, as the hub finds them when the sheet is open.
    benchmark::DoNotOptimize(container->read(state::tradeStatsStreamProvider).value);
    benchmark::DoNotOptimize(container->read(state::domainTradeStatsProvider)->size());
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

void BM_HubTabSwitchFirstVisit(benchmark::State& st) {
  vp::bench::offscreenApp("analytics_hub_bench");
  const _HubTab tab = tabFor(st.range(0));
  QImage frame = frameImage();
  for (auto _ : st) {
    st.PauseTiming();
    auto hub = std::make_unique<Hub>(st.range(1) == 1);
    st.ResumeTiming();
    hub->switchTo(tab, frame);
    st.PauseTiming();
    hub.reset();
    st.ResumeTiming();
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
