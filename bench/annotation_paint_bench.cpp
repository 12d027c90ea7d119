// The annotation painter at 4K: one frame of the shared 500-item scene with two peers'
// laser trails at zoom 2, and one pressed pointer move over it on the canvas (the hover
// test over every item, then the repaint). A frame at 60 fps has 16.7 ms.
// The frame is measured four ways: painted afresh (no kept layers, as the export paints),
// with the canvas's kept layers while the view stays (`kept`), with each frame panned by
// whole pixels (`pan`: the kept frame moved, the uncovered strip painted), and with a new
// zoom each frame through the kept layers (the canvas's first frame at a new zoom).
// Every frame starts with the clear of its 33 MB image, as each repaint of the canvas's
// backing store does, and the clear is timed with the frame.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <chrono>

#include "offscreen_app.h"
#include "annotation_scene.h"
#include "domain/utils/time_utils.h"
#include "presentation/theme/app_theme.h"
#include "presentation/widgets/annotation/annotation_canvas.h"
#include "presentation/widgets/annotation/annotation_painter.h"

namespace annotation_paint_bench {
namespace {

using namespace vp::annotation;

constexpr int kW = 3840, kH = 2160;

QApplication& app() { return vp::bench::offscreenApp("annotation_paint_bench"); }

QMarginsF twelfths() { return {kW / 12.0, kH / 12.0, kW / 12.0, kH / 12.0}; }

// Two peers, each with a trail of 40 fresh points across the shot.
AnnotationController::Trails peerTrails(int64_t now) {
  AnnotationController::Trails trails;
  for (int peer = 0; peer < 2; ++peer) {
    std::vector<RemoteLaserPoint> points;
    for (int i = 0; i < 40; ++i)
      points.push_back({{300.0 + i * 30, 200.0 + peer * 400 + (i % 5) * 12}, now - 780 + i * 19,
                        peer ? 0xFFFF5A5Au : 0xFF5AC8FFu, 6, i == 0});
    trails.emplace_back(peer ? "peer-b" : "peer-a", std::move(points));
  }
  return trails;
}

// One frame of the scene at `view`, as the canvas paints it: the selection, the peers' trails
// and names, the shot's insets and size.
void paintFrame(QImage& image, const DrawingList& scene, const ViewTransform& view,
                const std::shared_ptr<AnnotationPaintCache>& cache, const AnnotationController::Trails& trails,
                const AnnotationController::Names& names) {
  AnnotationPaintInputs in;
  in.drawings = scene;
  in.selectedId = scene[4]->id();
  in.tool = DrawTool::pencilPermanent;
  in.view = view;
  in.cache = cache;
  in.screenshotInsets = twelfths();
  in.intrinsicSize = QSizeF(1920, 1080);
  in.remoteLaserTrails = &trails;
  in.remoteLaserNames = &names;
  QPainter p(&image);
  AnnotationPainter(std::move(in)).paint(p, QSizeF(kW, kH));
  p.end();
  benchmark::DoNotOptimize(image.constBits());
}

// 0: afresh; 1: kept layers, same view; 2: kept layers, a whole-pixel pan each frame;
// 3: kept layers, a new zoom each frame (a wheel step in or out, as the canvas paints it).
void BM_PaintScene4kZoom2(benchmark::State& state) {
  const int mode = int(state.range(0));
  auto cache = mode ? std::make_shared<AnnotationPaintCache>() : nullptr;
  int frame = 0;
  app();
  const DrawingList scene = vp::bench::makeAnnotationScene();
  if (!vp::bench::haveItems(state, "drawings", static_cast<double>(scene.size()))) return;
  const int64_t now = vp::nowMs();
  const auto trails = peerTrails(now);
  const AnnotationController::Names names = {{"peer-a", "Ann"}, {"peer-b", "Bo"}};
  QImage image(kW, kH, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::transparent);
    // The middle of the shot; a pan moves by one logical pixel, half a unit at zoom 2.
    const double pan = mode == 2 ? 0.5 * (frame % 40) : 0;
    const double zoom = mode == 3 ? (frame % 2 ? 2 / 1.1 : 2) : 2;
    ++frame;
    paintFrame(image, scene, {zoom, {-480 + pan, -270}}, cache, trails, names);
  }
  if (cache) {
    state.counters["frames_kept"] = double(cache->sceneHits()) / double(state.iterations());
    state.counters["frames_moved"] = double(cache->sceneShifts()) / double(state.iterations());
    state.counters["lines_kept"] = double(cache->strokeHits()) / double(state.iterations());
  }
}
BENCHMARK(BM_PaintScene4kZoom2)
    ->ArgName("mode")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

// What a wheel zoom costs on the canvas, frame by frame: a first view and two steps in,
// each a new view, then two more frames of the view that stays (as a pointer move or a
// laser repaints it). The time is the whole sequence; the counters give each frame's own,
// in ms.
void BM_ZoomStepsThenStill4k(benchmark::State& state) {
  app();
  auto cache = std::make_shared<AnnotationPaintCache>();
  const DrawingList scene = vp::bench::makeAnnotationScene();
  const int64_t now = vp::nowMs();
  const auto trails = peerTrails(now);
  const AnnotationController::Names names = {{"peer-a", "Ann"}, {"peer-b", "Bo"}};
  QImage image(kW, kH, QImage::Format_ARGB32_Premultiplied);
  constexpr int kFrames = 5;
  // Steps of the wheel from zoom 2 on; each sequence starts a little apart from the last, so
  // that no sequence comes back to a view the one before kept.
  const double steps[kFrames] = {1, 1.1, 1.21, 1.21, 1.21};
  double spent[kFrames] = {};
  int round = 0;
  for (auto _ : state) {
    const double from = 2 + 0.01 * (round++ % 10);
    for (int f = 0; f < kFrames; ++f) {
      const auto start = std::chrono::steady_clock::now();
      image.fill(Qt::transparent);
      // Each step keeps the middle of the shot in the middle.
      const double z = from * steps[f];
      paintFrame(image, scene, {z, {-960 + 960 / z, -540 + 540 / z}}, cache, trails, names);
      spent[f] += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
  }
  const char* names_[kFrames] = {"zoom1_ms", "zoom2_ms", "zoom3_ms", "still1_ms", "still2_ms"};
  for (int f = 0; f < kFrames; ++f) state.counters[names_[f]] = spent[f] / double(state.iterations());
}
BENCHMARK(BM_ZoomStepsThenStill4k)->Unit(benchmark::kMillisecond)->MinTime(2);

// With `repaint` 0 only the move itself: the hover test over every item and the draft update.
void BM_PressedMoveAndRepaint4k(benchmark::State& state) {
  const bool repaint = state.range(0) != 0;
  app();
  AnnotationController controller;
  controller.replaceDrawings(vp::bench::makeAnnotationScene(), false);
  controller.setView({2, {-480, -270}});
  controller.setTool(DrawTool::line);
  AnnotationCanvas canvas(&controller);
  canvas.setScreenshotInsets(twelfths());
  canvas.setIntrinsicSize(QSizeF(1920, 1080));
  canvas.resize(kW, kH);
  canvas.show();
  QApplication::processEvents();
  QImage image(kW, kH, QImage::Format_ARGB32_Premultiplied);
  auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton b, Qt::MouseButtons bs) {
    QMouseEvent e(type, at, at, b, bs, Qt::NoModifier);
    QApplication::sendEvent(&canvas, &e);
  };
  send(QEvent::MouseButtonPress, QPointF(1000, 900), Qt::LeftButton, Qt::LeftButton);
  int i = 0;
  for (auto _ : state) {
    // Back and forth over a miss-heavy path, so most items are tested every move.
    const double x = 1000 + (i++ % 200) * 7;
    send(QEvent::MouseMove, QPointF(x, 900 + (i % 3)), Qt::NoButton, Qt::LeftButton);
    if (!repaint) continue;
    image.fill(Qt::transparent);
    canvas.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
  send(QEvent::MouseButtonRelease, QPointF(1000, 900), Qt::LeftButton, Qt::NoButton);
}
BENCHMARK(BM_PressedMoveAndRepaint4k)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
}  // namespace annotation_paint_bench
