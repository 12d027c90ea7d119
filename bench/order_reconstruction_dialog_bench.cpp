// A multiplier edit in the reconstruction preview over 100,000 order rows: the time from
// the edit to the new result on screen, and the longest the UI thread went without
// turning its event loop meanwhile (a 1 ms timer's largest gap). The rerun is meant to
// run off the UI thread: no stall over 100 ms.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <random>

#include "offscreen_app.h"
#include "presentation/screens/import/order_reconstruction_preview_dialog.h"
#include "services/import/parsing/value_parser.h"

namespace order_reconstruction_dialog_bench {
namespace {

using namespace vp;
using Rows = std::vector<std::vector<std::string>>;

std::string isoAt(int64_t seconds) {
  const int64_t day = seconds / 86400, rest = seconds % 86400;
  char buf[40];
  std::snprintf(buf, sizeof buf, "2024-%02d-%02dT%02d:%02d:%02dZ", static_cast<int>(1 + day / 28 % 12),
                static_cast<int>(1 + day % 28), static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                static_cast<int>(rest % 60));
  return buf;
}

// Twenty contracts, half of them roots no table knows, so the default multiplier matters.
std::shared_ptr<const Rows> makeRows(int count) {
  static const char* const roots[] = {"ES", "NQ", "QQA", "QQB", "CL", "QQC", "RTY", "QQD", "ZN", "QQE"};
  std::mt19937 rng(5);
  auto rows = std::make_shared<Rows>();
  rows->reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const int symbol = i % 20;
    const char* side = (i / 20) % 4 < 2 ? "Buy" : "Sell";
    rows->push_back({std::string(roots[symbol % 10]) + (symbol < 10 ? "H5" : "Z4"), side, std::to_string(1 + rng() % 3),
                     std::to_string(4000 + rng() % 1000), isoAt(int64_t{i} * 7), "Filled", "1.25"});
  }
  return rows;
}

void BM_MultiplierEdit(benchmark::State& state) {
  bench::offscreenApp("order_reconstruction_dialog_bench");
  const int count = static_cast<int>(state.range(0));
  auto rows = makeRows(count);
  const std::map<OrderField, int> index{{OrderField::ticker, 0},   {OrderField::side, 1},
                                        {OrderField::quantity, 2}, {OrderField::price, 3},
                                        {OrderField::fillTime, 4}, {OrderField::status, 5},
                                        {OrderField::commission, 6}};
  state::ProviderContainer container;
  QWidget window;
  window.resize(1000, 800);
  OrderReconstructionPreviewDialog dialog(container, &window, "s1", rows, index, OrderAssetClass::futures,
                                          makeFillTimeParser(makeDateTimeOptions(std::nullopt, "UTC")),
                                          [](std::optional<QVariant>) {}, &window);
  window.show();
  QCoreApplication::processEvents();
  int64_t longestStallMs = 0;
  int edit = 0;
  for (auto _ : state) {
    QElapsedTimer sinceTick;
    int64_t stall = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      stall = std::max<int64_t>(stall, sinceTick.elapsed());
      sinceTick.restart();
    });
    sinceTick.start();
    ticker.start();
    dialog.onMultiplierChanged(QString::number(10 + (edit++ % 40)));
    while (dialog.rerunPending()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QCoreApplication::processEvents();
    stall = std::max<int64_t>(stall, sinceTick.elapsed());
    ticker.stop();
    longestStallMs = std::max(longestStallMs, stall);
  }
  state.counters["longest_ui_stall_ms"] = static_cast<double>(longestStallMs);
  vp::bench::haveItems(state, "trades", static_cast<double>(dialog.result().trades.size()));
}
BENCHMARK(BM_MultiplierEdit)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace
}  // namespace order_reconstruction_dialog_bench
