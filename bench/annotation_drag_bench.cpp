// A handle drag on the annotation canvas over the shared 500-item scene at 4K: each
// pressed pointer move reshapes the item through the ephemeral update, runs the hover
// test over every item and repaints. A frame at 60 fps has 16.7 ms.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include "offscreen_app.h"
#include "annotation_scene.h"
#include "presentation/widgets/annotation/annotation_canvas.h"

namespace annotation_drag_bench {
namespace {

using namespace vp::annotation;

constexpr int kW = 3840, kH = 2160;

void BM_HandleDragMove4k(benchmark::State& state) {
  const bool repaint = state.range(0) != 0;
  vp::bench::offscreenApp("annotation_drag_bench");
  AnnotationController controller;
  const DrawingList scene = vp::bench::makeAnnotationScene();
  controller.replaceDrawings(scene, false);
  controller.setTool(DrawTool::select);
  const RectangleDrawing* target = nullptr;
  for (const DrawingPtr& d : scene)
    if (d->kind() == DrawingKind::rectangle) {
      target = static_cast<const RectangleDrawing*>(d.get());
      break;
    }
  if (!target) {
    state.SkipWithError("the scene has no rectangle");
    return;
  }
  state.counters["drawings"] = static_cast<double>(scene.size());
  controller.setSelectedId(target->id());
  AnnotationCanvas canvas(&controller);
  canvas.setScreenshotInsets({kW / 12.0, kH / 12.0, kW / 12.0, kH / 12.0});
  canvas.setIntrinsicSize(QSizeF(1920, 1080));
  canvas.resize(kW, kH);
  canvas.show();
  QApplication::processEvents();
  QImage image(kW, kH, QImage::Format_ARGB32_Premultiplied);
  auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton b, Qt::MouseButtons bs) {
    QMouseEvent e(type, at, at, b, bs, Qt::NoModifier);
    QApplication::sendEvent(&canvas, &e);
  };
  // The `se` handle sits 6 units outside the corner.
  const QPointF handle = canvas.toCanvas({target->cx + target->w / 2 + 6, target->cy + target->h / 2 + 6});
  send(QEvent::MouseButtonPress, handle, Qt::LeftButton, Qt::LeftButton);
  if (!canvas.activeHandle()) {
    state.SkipWithError("the press missed the handle");
    return;
  }
  int i = 0;
  for (auto _ : state) {
    const double d = (i++ % 120) * 3;
    send(QEvent::MouseMove, handle + QPointF(d, d / 2), Qt::NoButton, Qt::LeftButton);
    if (!repaint) continue;
    canvas.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
  send(QEvent::MouseButtonRelease, handle, Qt::LeftButton, Qt::NoButton);
}
BENCHMARK(BM_HandleDragMove4k)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
}  // namespace annotation_drag_bench
