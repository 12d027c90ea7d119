// The annotation editor's hot paths on one 500-item scene: the top-down hit test of a
// pointer move, and reading and writing the stored JSON against nlohmann alone.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include "annotation_scene.h"
#include "domain/annotation/annotation_hit_test.h"

namespace annotation_scene_bench {
namespace {

using namespace vp::annotation;

// A pointer over empty space tests every item, the worst case of a hover.
void BM_HoverHitTestTopDown(benchmark::State& state) {
  const DrawingList scene = vp::bench::makeAnnotationScene();
  if (!vp::bench::haveItems(state, "drawings", static_cast<double>(scene.size()))) return;
  const Offset pointer{-500, -500};
  for (auto _ : state) {
    const DrawingItem* hit = nullptr;
    for (auto it = scene.rbegin(); it != scene.rend(); ++it)
      if (isPointInDrawing(pointer, **it)) {
        hit = it->get();
        break;
      }
    benchmark::DoNotOptimize(hit);
  }
}
BENCHMARK(BM_HoverHitTestTopDown)->Unit(benchmark::kMicrosecond);

void BM_SceneReadAndWrite(benchmark::State& state) {
  const std::string text = *drawingsToJsonText(vp::bench::makeAnnotationScene());
  state.counters["bytes"] = static_cast<double>(text.size());
  for (auto _ : state) {
    DrawingList items = drawingsFromJsonText(text);
    auto written = drawingsToJsonText(items);
    benchmark::DoNotOptimize(written);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SceneReadAndWrite)->Unit(benchmark::kMillisecond);

// nlohmann's own parse and dump of the same text: the yardstick of the line above.
void BM_SceneNlohmannParseAndDump(benchmark::State& state) {
  const std::string text = *drawingsToJsonText(vp::bench::makeAnnotationScene());
  if (!vp::bench::haveItems(state, "bytes", static_cast<double>(text.size()))) return;
  for (auto _ : state) {
    auto parsed = vp::Json::parse(text);
    auto written = vp::toCompactJson(parsed);
    benchmark::DoNotOptimize(written);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SceneNlohmannParseAndDump)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace annotation_scene_bench
