// One step of the toolbar's weight slider while an item of the shared 500-item scene is
// selected: the selected item is restyled, the history takes a snapshot and the toolbar
// follows the controller. A frame at 60 fps has 16.7 ms.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <memory>

#include "annotation_scene.h"
#include "offscreen_app.h"
#include "presentation/widgets/annotation/annotation_toolbar.h"
#include "presentation/widgets/annotation/annotation_toolbar_parts.h"

namespace annotation_toolbar_bench {
namespace {

using namespace vp::annotation;

void send(QWidget* w, QEvent::Type type, double x) {
  const QPointF at(x, w->height() / 2.0);
  QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

void BM_SliderStepWithASelectedItem(benchmark::State& state) {
  vp::bench::offscreenApp("annotation_toolbar_bench");
  AnnotationController controller;
  controller.replaceDrawings(vp::bench::makeAnnotationScene(500));
  controller.setTool(DrawTool::select);
  // A line from the middle of the list, so finding it walks half the scene.
  std::string id;
  for (size_t i = controller.drawings().size() / 2; i < controller.drawings().size(); ++i) {
    if (controller.drawings()[i]->kind() == DrawingKind::line) {
      id = controller.drawings()[i]->id();
      break;
    }
  }
  if (!vp::bench::haveItems(state, "drawings", static_cast<double>(controller.drawings().size())) ||
      !vp::bench::requireDone(state, !id.empty(), "the scene has no line"))
    return;
  controller.setSelectedId(id);
  QWidget host;
  host.resize(1600, 900);
  auto* bar = new AnnotationToolbar(&controller, &host);
  host.show();
  QApplication::processEvents();
  toolbar::ToolbarSlider* slider = bar->firstSlider()->slider();
  const double a = slider->xFor(10), b = slider->xFor(11);
  send(slider, QEvent::MouseButtonPress, a);
  bool flip = false;
  for (auto _ : state) {
    send(slider, QEvent::MouseMove, flip ? a : b);
    flip = !flip;
  }
  send(slider, QEvent::MouseButtonRelease, a);
  benchmark::DoNotOptimize(controller.lineWidth());
  state.counters["history"] = static_cast<double>(controller.history().snapshots().size());
}
BENCHMARK(BM_SliderStepWithASelectedItem)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace annotation_toolbar_bench
