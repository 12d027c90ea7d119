// The screenshot viewer's picture path on a 5120 x 2880 PNG of 10 to 15 MB: opening (a cold
// scaled decode and the first paint) and a move to the next trade (another cold file), and
// coming back to a cached one.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <cstdlib>
#include <filesystem>

#include "offscreen_app.h"
#include "presentation/screens/trades/widgets/trade_images_panel_pictures.h"
#include "presentation/widgets/annotatable_image_viewer/contain_fit_image.h"
#include "services/app_paths.h"

namespace trade_screenshot_viewer_bench {
namespace {

namespace fs = std::filesystem;

// Times the path from a picture file to painted pixels, with the picture cache empty or filled.
// files() writes two large PNGs once and hands out their rows, paintOnce() loads one and renders
// it, and the benchmarks differ in what they do to the cache before the timed call. The cache is
// shared by the whole process, so each benchmark sets the state it needs itself.
struct Files {
  fs::path root;
  vp::db::TradeImage a, b;
};

Files& files() {
  static Files f = [] {
    Files out;
    // Static, so the folder outlives this lambda and the pictures stay on disk for later
    // benchmarks.
    static vp::bench::TempFolder folder("viewer_bench");
    out.root = folder.path();
    // The variable is set and AppPaths reset before imagesDir() is asked, so that the pictures
    // land under the temporary folder.
    setenv("VORN_PLIX_HOME", out.root.c_str(), 1);
    vp::AppPaths::resetForTesting();
    const fs::path dir = vp::AppPaths::imagesDir() / "t";
    fs::create_directories(dir);
    auto make = [&](const std::string& id) {
      const fs::path file = dir / (id + ".png");
      if (!fs::exists(file)) {
        // Noise in part of the picture keeps the file above 10 MB, as a chart screenshot with detail is.
        QImage img(5120, 2880, QImage::Format_RGB32);
        img.fill(QColor(20, 24, 30));
        auto* rng = QRandomGenerator::global();
        // One pixel in four is random: 1280 x 2880 pixels of 3 colour bytes are about 11 MB that
        // compression cannot shrink. The mask sets the unused alpha byte to opaque.
        for (int y = 0; y < 2880; y += 1)
          for (int x = 0; x < 5120; x += 4) img.setPixel(x, y, rng->generate() | 0xFF000000u);
        img.save(QString::fromStdString(file.string()), "PNG", 1);
      }
      vp::db::TradeImage row;
      row.id = id;
      row.tradeId = "t";
      row.localPath = file.string();
      return row;
    };
    out.a = make("a");
    out.b = make("b");
    return out;
  }();
  return f;
}

// The view is built anew for each call, so its construction counts too. At 1600 x 900 it has the
// 16:9 shape of the 5120 x 2880 picture.
void paintOnce(const vp::db::TradeImage& image) {
  const QImage picture = vp::loadTradePicture(image, QSize(2560, 1600));
  vp::annotation::ContainFitImage view(picture);
  view.resize(1600, 900);
  QImage target(1600, 900, QImage::Format_ARGB32_Premultiplied);
  view.render(&target);
  benchmark::DoNotOptimize(target.bits());
}

void BM_OpenToFirstPaint(benchmark::State& state) {
  vp::bench::offscreenApp("trade_screenshot_viewer_bench");
  auto& f = files();
  if (!vp::bench::haveItems(state, "file_MB", static_cast<double>(fs::file_size(*f.a.localPath)) / 1e6)) return;
  for (auto _ : state) {
    // Without this, passes after the first could be served from the cache. Only the application's
    // cache is emptied; the system's file cache is left alone.
    vp::clearTradePictureCache();
    paintOnce(f.a);
  }
}
BENCHMARK(BM_OpenToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MoveToNextTrade(benchmark::State& state) {
  vp::bench::offscreenApp("trade_screenshot_viewer_bench");
  auto& f = files();
  if (!vp::bench::haveItems(state, "file_MB", static_cast<double>(fs::file_size(*f.b.localPath)) / 1e6)) return;
  for (auto _ : state) {
    state.PauseTiming();
    // Untimed, this drops the second picture left by the pass before and brings back the starting
    // point: the first picture shown, the second not yet loaded.
    vp::clearTradePictureCache();
    paintOnce(f.a);
    state.ResumeTiming();
    paintOnce(f.b);
  }
}
BENCHMARK(BM_MoveToNextTrade)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MoveBackToACachedTrade(benchmark::State& state) {
  vp::bench::offscreenApp("trade_screenshot_viewer_bench");
  auto& f = files();
  vp::clearTradePictureCache();
  paintOnce(f.a);
  // Loading the second picture after the first makes the timed call a return. It stays a cache hit
  // only if the cache can hold both.
  paintOnce(f.b);
  if (!vp::bench::haveItems(state, "file_MB", static_cast<double>(fs::file_size(*f.a.localPath)) / 1e6)) return;
  for (auto _ : state) paintOnce(f.a);
}
BENCHMARK(BM_MoveBackToACachedTrade)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace trade_screenshot_viewer_bench
