// The chart layer at the sizes the equity screen meets: one frame of a 50,000-point equity
// curve (line, zero-split areas, grid, axis labels) at 1000 × 600 into an image, with the
// painting decimation cached and made afresh; a hover (nearest spot and tooltip layout);
// and the equity holders' recompute over a 50,000-trade sheet when the period changes.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <random>

#include "offscreen_app.h"
#include "presentation/widgets/charts/line_chart.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/equity_provider.h"
#include "stats_rows_sheet.h"

namespace chart_bench {
namespace {

namespace charts = vp::charts;

std::vector<double> randomWalk(size_t n) {
  std::mt19937_64 rng(11);
  std::normal_distribution<double> step(0.05, 1.2);
  std::vector<double> out(n);
  double y = 0;
  for (auto& v : out) v = y += step(rng);
  return out;
}

charts::LineChartRenderer equityRenderer(const std::vector<double>& ys) {
  charts::LineChartOptions o;
  o.leftText = [](double v) { return QString::number(v, 'f', 1) + QStringLiteral("R"); };
  o.bottomCount = static_cast<double>(ys.size());
  o.bottomText = [](int i) { return QStringLiteral("#%1").arg(i + 1); };
  o.hover = true;
  o.tooltip = [](int i, double y) {
    return std::vector<charts::TooltipLine>{{QStringLiteral("05.13  #%1").arg(i + 1)},
                                            {QStringLiteral("R: +1.25R")},
                                            {QStringLiteral("Cum: %1R").arg(y, 0, 'f', 2)}};
  };
  charts::LineChartRenderer r;
  r.setOptions(std::move(o));
  charts::LineSeries s;
  s.ys = ys;
  s.zeroSplitColour = true;
  s.area = charts::LineSeries::Area::zeroSplit;
  r.setSeries({std::move(s)});
  return r;
}

// Arg 0: the decimation cached from the frame before (a repaint); 1: new data each frame.
void BM_EquityCurveFrame(benchmark::State& st) {
  vp::bench::offscreenApp("chart_bench");
  const auto ys = randomWalk(50'000);
  auto r = equityRenderer(ys);
  if (!vp::bench::haveItems(st, "points", static_cast<double>(ys.size()))) return;
  QImage image(1000, 600, QImage::Format_ARGB32_Premultiplied);
  const QRectF area(0, 0, 1000, 600);
  for (auto _ : st) {
    if (st.range(0) == 1) {
      st.PauseTiming();
      r = equityRenderer(ys);
      st.ResumeTiming();
    }
    image.fill(QColor(0x13, 0x15, 0x19));
    QPainter p(&image);
    r.paint(p, area);
    p.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_EquityCurveFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_EquityHover(benchmark::State& st) {
  vp::bench::offscreenApp("chart_bench");
  auto r = equityRenderer(randomWalk(50'000));
  const QRectF area(0, 0, 1000, 600);
  st.counters["points"] = 50'000;
  double x = 60;
  for (auto _ : st) {
    x = x > 990 ? 60 : x + 7.3;
    r.setHovered(r.spotAt(area, QPointF(x, 300)));
    const QRectF box = r.tooltipRect(area);
    benchmark::DoNotOptimize(box);
  }
}
BENCHMARK(BM_EquityHover)->Unit(benchmark::kMicrosecond);

// The three curves of the equity screen after a period change: the dashboard's filtered
// list and its curve, and the live and backtest lists cut and turned into curves.
void BM_EquityHoldersRecompute(benchmark::State& st) {
  auto& s = vp::bench::sheet();
  auto c = vp::bench::containerFor(s);
  c->notifier(vp::state::lastNTradesCountProvider).set(vp::bench::kTrades - 1);
  std::vector<vp::state::Subscription> subs;
  size_t points = 0;
  subs.push_back(c->listen(vp::state::equityCurveProvider, [&](const auto& v) { points = v.size(); }));
  subs.push_back(c->listen(vp::state::equityLiveCurveProvider, [&](const auto& v) { points += v.size(); }));
  subs.push_back(c->listen(vp::state::equityBacktestCurveProvider, [&](const auto& v) { points += v.size(); }));
  if (!vp::bench::haveItems(st, "curve_points", static_cast<double>(c->read(vp::state::equityCurveProvider).size())))
    return;
  bool all = false;
  for (auto _ : st) {
    all = !all;
    c->notifier(vp::state::selectedPeriodProvider).set(all ? vp::Period::allTime : vp::Period::lastNTrades);
    benchmark::DoNotOptimize(points);
  }
  st.counters["live_points"] = static_cast<double>(c->read(vp::state::equityLiveCurveProvider).size());
}
BENCHMARK(BM_EquityHoldersRecompute)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace chart_bench

