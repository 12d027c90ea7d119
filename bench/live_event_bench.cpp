// The answer a late joiner gets: a state:snapshot holding the shared 500-item scene, its
// participants and a trade panel, written to its wire text and read back from it. Target:
// under 20 ms for the pair.
#include <benchmark/benchmark.h>

#include "annotation_scene.h"
#include "services/live_session/live_event.h"

namespace live_event_bench {
namespace {

using namespace vp::live;

StateSnapshot makeSnapshot() {
  StateSnapshot s;
  s.sender = "01HOSTHOSTHOSTHOSTHOSTHOST";
  s.to = "01VIEWERVIEWERVIEWERVIEWER";
  s.screenshot = ScreenshotRef{ScreenshotBytes{1920, 1080, 12, 600000}};
  s.intrinsicWidth = 1920;
  s.intrinsicHeight = 1080;
  s.drawings = vp::bench::makeAnnotationScene(500);
  for (int i = 0; i < 20; ++i) s.participants.push_back({"P" + std::to_string(i), "Viewer", i, 4283276406u, i % 2 == 0, i == 0});
  TradeDataPayload p;
  p.tradeId = "T1";
  p.header = {1, 40, std::nullopt};
  for (int i = 0; i < 30; ++i) p.rows.push_back({"Row " + std::to_string(i), "number", "1,234.50", 4283276406u, std::nullopt});
  s.tradeData = p;
  return s;
}

// The quick read must give what the tree read gives; checked once, outside the timing.
bool readsAlike(benchmark::State& state, const StateSnapshot& snapshot) {
  const std::string text = snapshot.toJsonText();
  if (LiveEvent::fromJsonText(text)->toJsonText() == LiveEvent::fromJson(vp::Json::parse(text))->toJsonText())
    return true;
  state.SkipWithError("the two reads of the snapshot differ");
  return false;
}

void BM_SnapshotOf500DrawingsEncodeAndDecode(benchmark::State& state) {
  const StateSnapshot snapshot = makeSnapshot();
  if (!readsAlike(state, snapshot)) return;
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = snapshot.toJsonText();
    const auto back = LiveEvent::fromJsonText(text);
    benchmark::DoNotOptimize(back);
    bytes = text.size();
  }
  state.counters["wire_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SnapshotOf500DrawingsEncodeAndDecode)->Unit(benchmark::kMillisecond);

// The same pair with the whole text parsed to a JSON tree first, for comparison.
void BM_SnapshotOf500DrawingsEncodeAndDecodeThroughTree(benchmark::State& state) {
  const StateSnapshot snapshot = makeSnapshot();
  for (auto _ : state) {
    const std::string text = snapshot.toJsonText();
    const auto back = LiveEvent::fromJson(vp::Json::parse(text));
    benchmark::DoNotOptimize(back);
  }
}
BENCHMARK(BM_SnapshotOf500DrawingsEncodeAndDecodeThroughTree)->Unit(benchmark::kMillisecond);

void BM_SnapshotOf500DrawingsEncode(benchmark::State& state) {
  const StateSnapshot snapshot = makeSnapshot();
  for (auto _ : state) benchmark::DoNotOptimize(snapshot.toJsonText());
}
BENCHMARK(BM_SnapshotOf500DrawingsEncode)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace live_event_bench
