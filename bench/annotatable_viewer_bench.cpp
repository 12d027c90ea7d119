// The viewer's two heavy paths: the notes painted over a screenshot in viewing mode (the
// shared 500-item scene in a 1920 x 1080 box; a frame at 60 fps has 16.7 ms): the picture
// made on a worker, and the repaint that lays it on; and the
// annotated PNG export of a 5120 x 2880 screenshot with 300 items (time and peak memory).
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QThread>

#include <fstream>
#include <string>

#include "annotation_scene.h"
#include "offscreen_app.h"
#include "presentation/widgets/annotatable_image_viewer/annotated_png_export.h"
#include "presentation/widgets/annotatable_image_viewer/viewer_parts.h"

namespace annotatable_viewer_bench {
namespace {

using namespace vp::annotation;

// The process's peak resident size in MiB, from the kernel's high-water mark.
double peakRssMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// The picture of the notes, made on a worker once per change of notes or box.
void BM_NotesOverlayPicture500Items(benchmark::State& state) {
  vp::bench::offscreenApp("annotatable_viewer_bench");
  const DrawingList scene = vp::bench::makeAnnotationScene();
  state.counters["drawings"] = static_cast<double>(scene.size());
  QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    frame.fill(Qt::transparent);
    QPainter p(&frame);
    NotesOverlay::paintNotes(p, QSizeF(1920, 1080), scene, QSizeF(1920, 1080));
    p.end();
    benchmark::DoNotOptimize(frame.constBits());
  }
}
BENCHMARK(BM_NotesOverlayPicture500Items)->Unit(benchmark::kMillisecond)->MinTime(2);

// A repaint of the overlay on the UI thread once the picture exists: what every frame costs.
void BM_NotesOverlayRepaint500Items(benchmark::State& state) {
  vp::bench::offscreenApp("annotatable_viewer_bench");
  NotesOverlay overlay;
  overlay.resize(1920, 1080);
  const DrawingList scene = vp::bench::makeAnnotationScene();
  state.counters["drawings"] = static_cast<double>(scene.size());
  overlay.setNotes(scene, QSizeF(1920, 1080));
  overlay.show();
  for (int i = 0; i < 2000 && !overlay.notesReady(); ++i) {
    QApplication::processEvents();
    QThread::msleep(5);
  }
  if (!overlay.notesReady()) state.SkipWithError("the picture of the notes never came");
  QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    frame.fill(Qt::transparent);
    overlay.render(&frame);
    benchmark::DoNotOptimize(frame.constBits());
  }
}
BENCHMARK(BM_NotesOverlayRepaint500Items)->Unit(benchmark::kMillisecond)->MinTime(2);

QByteArray screenshot5k() {
  QImage img(5120, 2880, QImage::Format_RGB32);
  QPainter p(&img);
  for (int y = 0; y < 2880; y += 90)
    p.fillRect(0, y, 5120, 90, QColor(20 + (y / 90) % 40, 30, 40 + (y / 45) % 60));
  p.setPen(QPen(QColor(80, 200, 140), 5));
  for (int x = 0; x < 5120; x += 64) p.drawLine(x, 1400 + (x * 7) % 500, x + 64, 1400 + ((x + 64) * 7) % 500);
  p.end();
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "PNG");
  return out;
}

void BM_Export5kWith300Items(benchmark::State& state) {
  vp::bench::offscreenApp("annotatable_viewer_bench");
  const QByteArray bytes = screenshot5k();
  // The scene spread over the larger shot.
  DrawingList items;
  for (const DrawingPtr& d : vp::bench::makeAnnotationScene(300)) items.push_back(d);
  const double before = peakRssMiB();
  size_t outBytes = 0;
  for (auto _ : state) {
    const AnnotatedPngResult r = renderAnnotatedPng(bytes, items, kDefaultColor, 4);
    if (!r.image) {
      state.SkipWithError(r.error.toStdString().c_str());
      break;
    }
    outBytes = static_cast<size_t>(r.image->png.size());
  }
  state.counters["peak_rss_MiB"] = peakRssMiB();
  state.counters["peak_growth_MiB"] = peakRssMiB() - before;
  state.counters["png_MiB"] = static_cast<double>(outBytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_Export5kWith300Items)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace annotatable_viewer_bench
