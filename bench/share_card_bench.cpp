// The trade card's PNG export with a large screenshot: the capture on the UI thread, the PNG
// encoding on a worker, and how long the export call holds the UI thread.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <QApplication>
#include <QBuffer>
#include <QTemporaryDir>
#include <QThread>

#include "offscreen_app.h"
#include "presentation/screens/trades/widgets/share_card_common.h"
#include "presentation/screens/trades/widgets/share_trade_card.h"

namespace share_card_bench {
namespace {

// Times the steps of a share card export one by one, then the call that starts the whole export.
// The cases share one fixture, built on first use, which writes a patterned picture to a temporary
// folder and lays out a card from it. The loading case makes a new card in each pass, while the
// capture, encoding and export cases work on the fixture's card. Setup and the waits for the saved
// file stay outside the measured time.
QApplication& app() { return vp::bench::offscreenApp("share_card_bench"); }

struct Fixture {
  Fixture() {
    QImage shot(5120, 2880, QImage::Format_RGB32);
    for (int y = 0; y < shot.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(shot.scanLine(y));
      // The masks keep the channels within 0 to 255: at x = 100, y = 100, red is 700 & 255 = 188,
      // green is 300 & 255 = 44 and blue is 0.
      for (int x = 0; x < shot.width(); ++x) line[x] = qRgb((x * 7) & 255, (y * 3) & 255, ((x ^ y) >> 3) & 255);
    }
    path = dir.filePath(QStringLiteral("shot.png"));
    shot.save(path);
    inputs.ticker = QStringLiteral("ES");
    inputs.direction = QStringLiteral("Long");
    inputs.dateTimeLine = QStringLiteral("Mar 5, 2024 · 09:30:00 — 10:15:00 UTC+2");
    inputs.hero = vp::PnlHeroData{QStringLiteral("Net P&L"), QStringLiteral("+562.50"), 562.5, QStringLiteral("+2R")};
    inputs.format = QStringLiteral("9:16");
    inputs.screenshotPath = path;
    inputs.asset = QStringLiteral("USD");
    // Comes last, because the card gets only a path and the picture must already be on disk.
    card.setInputs(inputs);
  }
  // Members are built in declaration order, so the application exists before the card below.
  QApplication& application = app();
  QTemporaryDir dir;
  QString path;
  vp::TradeCardInputs inputs;
  vp::TradeCardContent card;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_LoadAndFitScreenshot(benchmark::State& state) {
  auto& f = fixture();
  // A picture that can't be read has width 0, which makes the item count 0; a good one gives 5120
  // * 2880 = 14,745,600.
  if (!vp::bench::haveItems(state, "screenshot_px", QImage(f.path).width() * 2880.0)) return;
  for (auto _ : state) {
    vp::TradeCardContent card;
    card.setInputs(f.inputs);
    benchmark::DoNotOptimize(card.height());
  }
}
BENCHMARK(BM_LoadAndFitScreenshot)->Unit(benchmark::kMillisecond);

void BM_CaptureAtPixelRatio3(benchmark::State& state) {
  auto& f = fixture();
  if (!vp::bench::haveItems(state, "card_px", f.card.width() * f.card.height())) return;
  for (auto _ : state) benchmark::DoNotOptimize(vp::captureShareCard(&f.card));
}
BENCHMARK(BM_CaptureAtPixelRatio3)->Unit(benchmark::kMillisecond);

void BM_EncodePng(benchmark::State& state) {
  auto& f = fixture();
  // Captured once, before the loop, so that the passes time the encoding alone.
  const QImage image = vp::captureShareCard(&f.card);
  if (!vp::bench::haveItems(state, "image_px", static_cast<double>(image.width()) * image.height())) return;
  for (auto _ : state) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    benchmark::DoNotOptimize(bytes.size());
  }
}
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond);

// The time the export call itself keeps the UI thread (capture only; the encoding runs on
// a worker), then the wait for the saved file.
void BM_ExportCallOnUiThread(benchmark::State& state) {
  auto& f = fixture();
  auto save = std::make_shared<vp::ScriptedSaveFileDialog>(f.dir.filePath(QStringLiteral("out.png")).toStdString());
  QWidget owner;
  for (auto _ : state) {
    // The callback writes to this local by reference, so the pass must not end before the wait
    // below has seen it set.
    bool done = false;
    vp::exportShareCardPng(&owner, &f.card, save, "t", "x.png", "ok", [&](const vp::ExportOutcome&) { done = true; });
    state.PauseTiming();
    while (!done) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ExportCallOnUiThread)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace share_card_bench

