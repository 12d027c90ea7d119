// The live-session host at its two heavy moments.
// 1. A 10 MB screenshot is published while 10 viewers join at once: the replacement stream
//    and ten snapshot streams run to their end on a stepped clock. Each event is written as
//    the relay transport writes it (its JSON text, then the UTF-16 and UTF-8 forms the socket
//    takes) and dropped. Reported: the heap's peak above its level before publishing (target
//    under 1 × the image) and the process CPU time per chunk (target under 1 ms), beside the
//    number of events and the megabytes of UTF-8 written.
// 2. computeAnnotationDiff over 500 drawings of 200 points with one moved (target under 1 ms).
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <time.h>

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "domain/utils/time_utils.h"
#include "services/annotation/annotation_controller.h"
#include "services/live_session/live_session_controller.h"

namespace live_session_controller_bench {
namespace {

using namespace vp;
using namespace vp::live;

size_t heapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

class BenchTimers final : public LiveTimers {
 public:
  Id start(int delayMs, std::function<void()> fire) override {
    _pending.push_back({_next, now + delayMs, std::move(fire)});
    return _next++;
  }
  void cancel(Id id) override {
    std::erase_if(_pending, [id](const Timer& t) { return t.id == id; });
  }
  // Fires everything due by `now + ms`, in order.
  void advance(int64_t ms) {
    const int64_t target = now + ms;
    for (;;) {
      auto it = std::min_element(_pending.begin(), _pending.end(),
                                 [](const Timer& a, const Timer& b) { return a.due < b.due || (a.due == b.due && a.id < b.id); });
      if (it == _pending.end() || it->due > target) break;
      Timer t = std::move(*it);
      _pending.erase(it);
      now = t.due;
      t.fire();
    }
    now = target;
  }
  bool idle() const { return _pending.empty(); }
  int64_t now = 1'714'521'600'000;

 private:
  struct Timer {
    Id id;
    int64_t due;
    std::function<void()> fire;
  };
  std::vector<Timer> _pending;
  Id _next = 1;
};

// Writes every event as the relay service would and keeps only counts and the heap's peak.
class WireTransport final : public LiveSessionTransport {
 public:
  explicit WireTransport(std::string self) : _self(std::move(self)) {}
  // The host's own entry as the relay reports it: its id and the joinedAt it said hello with,
  // so that it is the oldest in the room and answers the viewers.
  void subscribe(int64_t joinedAt, std::optional<std::string> name, SubscribeDone done) override {
    room = {{_self, name.value_or("Guest"), joinedAt}};
    emit presenceChanged(room);
    emit statusChanged(LiveSessionStatus::subscribed);
    done(std::nullopt);
  }
  void send(const LiveEvent& event) override {
    const QString text = QString::fromStdString(event.toJsonText());
    const QByteArray utf8 = text.toUtf8();
    benchmark::DoNotOptimize(utf8.constData());
    ++events;
    sentBytes += utf8.size();
    peak = std::max(peak, heapInUse());
    chunks += event.type() == ScreenshotSetChunk::kType || event.type() == StateSnapshotChunk::kType;
  }
  void dispose() override {}
  void join(int i) {
    auto hello = std::make_shared<PeerHello>();
    hello->sender = "viewer-" + std::to_string(i);
    hello->name = "Viewer " + std::to_string(i);
    hello->joinedAt = 1'714'521'700'000 + i;
    room.push_back({hello->sender, hello->name, hello->joinedAt});
    emit presenceChanged(room);
    emit eventReceived(hello);
  }
  std::vector<PresencePeer> room;
  size_t peak = 0;
  int64_t chunks = 0;
  int64_t events = 0;
  int64_t sentBytes = 0;

 private:
  std::string _self;
};

void BM_TenMegabyteScreenshotToTenJoiningViewers(benchmark::State& state) {
  constexpr int kViewers = 10;
  QByteArray image(10 * 1024 * 1024, '\0');
  for (qsizetype i = 0; i < image.size(); ++i) image[i] = static_cast<char>((i * 131) ^ (i >> 9));
  auto timers = std::make_shared<BenchTimers>();
  vp::setClockForTesting([timers] { return timers->now; });
  double extraMb = 0, cpuPerChunkUs = 0;
  int64_t chunks = 0, events = 0;
  double sentMb = 0;
  for (auto _ : state) {
    std::shared_ptr<WireTransport> wire;
    auto session = LiveSessionController::withTransport(
        [&wire](const std::string& participantId, const std::string&) {
          wire = std::make_shared<WireTransport>(participantId);
          return wire;
        },
        timers);
    annotation::AnnotationController editor;
    session->startHosting("Host", [](std::optional<SessionLink>, std::string) {});
    session->attachViewer(&editor, "editor");
    const size_t before = heapInUse();
    wire->peak = before;
    const double cpu0 = cpuSeconds();
    session->setActiveScreenshot(QSizeF(3840, 2160), std::make_shared<LiveScreenshotSourceBytes>(image, 3840, 2160),
                                 "editor");
    for (int i = 0; i < kViewers; ++i) wire->join(i);
    while (!timers->idle()) timers->advance(100);
    const double cpu = cpuSeconds() - cpu0;
    extraMb = static_cast<double>(wire->peak - before) / (1024.0 * 1024.0);
    chunks = wire->chunks;
    events = wire->events;
    sentMb = static_cast<double>(wire->sentBytes) / (1024.0 * 1024.0);
    cpuPerChunkUs = cpu * 1e6 / static_cast<double>(std::max<int64_t>(1, chunks));
    session->leave({});
  }
  vp::setClockForTesting({});
  const int64_t expected = (kViewers + 1) * liveChunkCount(image.size());
  if (!vp::bench::haveItems(state, "chunks", static_cast<double>(chunks == expected ? chunks : 0))) return;
  state.counters["image_MB"] = static_cast<double>(image.size()) / (1024.0 * 1024.0);
  state.counters["peak_extra_MB"] = extraMb;
  state.counters["cpu_us_per_chunk"] = cpuPerChunkUs;
  state.counters["chunks"] = static_cast<double>(chunks);
  state.counters["events"] = static_cast<double>(events);
  state.counters["sent_MB"] = sentMb;
}
BENCHMARK(BM_TenMegabyteScreenshotToTenJoiningViewers)->Unit(benchmark::kMillisecond)->Iterations(3);

annotation::DrawingList strokes(size_t count, size_t points) {
  annotation::DrawingList out;
  for (size_t i = 0; i < count; ++i) {
    annotation::DrawingBase b;
    b.id = "stroke-" + std::to_string(i);
    std::vector<annotation::Offset> pts;
    pts.reserve(points);
    for (size_t k = 0; k < points; ++k) pts.push_back({static_cast<double>(k) * 1.5, static_cast<double>((k * 7) % 90)});
    out.push_back(std::make_shared<annotation::PencilPermanent>(b, std::move(pts), 100.0 + i, 200.0, 300.0, 200.0,
                                                                300.0, 200.0));
  }
  return out;
}

void BM_ComputeAnnotationDiffOneMovedOf500(benchmark::State& state) {
  const annotation::DrawingList previous = strokes(500, 200);
  annotation::DrawingList current = previous;
  const auto& moved = static_cast<const annotation::PencilPermanent&>(*current[250]);
  current[250] = moved.copyWith({.cx = *moved.cx + 12});
  size_t events = 0;
  for (auto _ : state) {
    const auto diff = computeAnnotationDiff(current, previous, "host");
    events = diff.size();
    benchmark::DoNotOptimize(diff.data());
  }
  if (!vp::bench::haveItems(state, "events", events == 1 ? 1.0 : 0.0)) return;
}
BENCHMARK(BM_ComputeAnnotationDiffOneMovedOf500)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace live_session_controller_bench
