// The drawing surface during a live session: the shared 500-item scene on a 1920 x 1080
// canvas, repainted for each 16 ms frame in which a peer's laser point arrives, with a
// peer's item update every 66 ms (every fourth frame). A frame at 60 fps has 16.7 ms.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "annotation_scene.h"
#include "domain/utils/time_utils.h"
#include "offscreen_app.h"
#include "presentation/widgets/annotation/annotation_canvas.h"

namespace live_session_bench {
namespace {

using namespace vp::annotation;

void BM_SceneWithPeerLaserAndUpdates(benchmark::State& state) {
  vp::bench::offscreenApp("live_session_bench");
  AnnotationController controller;
  controller.replaceDrawings(vp::bench::makeAnnotationScene(), false);
  if (!vp::bench::haveItems(state, "drawings", static_cast<double>(controller.drawings().size()))) return;
  AnnotationCanvas canvas(&controller);
  canvas.setScreenshotInsets({1920 / 12.0, 1080 / 12.0, 1920 / 12.0, 1080 / 12.0});
  canvas.setIntrinsicSize(QSizeF(1920, 1080));
  canvas.resize(1920, 1080);
  QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  int64_t clock = 1'714'521'600'000;
  vp::setClockForTesting([&clock] { return clock; });
  int n = 0;
  for (auto _ : state) {
    clock += 16;
    const double x = 200 + (n * 13) % 1500, y = 300 + (n * 7) % 500;
    controller.applyRemoteLaserPoint("peer-a", {x, y}, 0xFFFF5A5Au, 6, std::string("Maya"), n % 60 == 0);
    if (n % 4 == 0) {
      const auto& item = static_cast<const RectangleDrawing&>(*controller.drawings()[4]);
      controller.applyRemoteUpdate(item.copyWith({.cx = item.cx + 1}));
    }
    ++n;
    frame.fill(Qt::transparent);
    canvas.render(&frame);
    benchmark::DoNotOptimize(frame.constBits());
  }
  vp::setClockForTesting({});
}
BENCHMARK(BM_SceneWithPeerLaserAndUpdates)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
}  // namespace live_session_bench
