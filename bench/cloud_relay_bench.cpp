// One host sends screenshot chunk frames (51,200 raw bytes each, in base64) to 20 viewers
// through the live-session relay, beside the same frames sent straight from one socket to
// each of 20: frames per second until every viewer has every frame, and the time until all
// 20 have the first. Target: the relay at least half the direct rate.
#include "support/cloud_fixture.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkRequest>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace cloud_relay_bench {
namespace {

using vp::test::CloudFixture;

constexpr int kViewers = 20;
constexpr int kFrames = 40;

QString chunkFrame(int idx) {
  const QByteArray raw(51200, static_cast<char>('a' + idx % 26));
  const nlohmann::ordered_json frame = {{"t", "state:snapshot:chunk"}, {"sender", "HOST"}, {"to", "V0"},
                                        {"idx", idx}, {"data", raw.toBase64().toStdString()}};
  return QString::fromStdString(frame.dump());
}

struct Viewer {
  QWebSocket socket;
  int got = 0;
  Viewer() {
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString&) { ++got; });
  }
};

// Sends the frames with `send`, then runs events until every viewer has them all.
void fanOut(benchmark::State& state, std::vector<std::unique_ptr<Viewer>>& viewers,
            const std::function<void(const QString&)>& send) {
  CloudFixture& cloud = CloudFixture::instance();
  std::vector<QString> frames;
  for (int i = 0; i < kFrames; ++i) frames.push_back(chunkFrame(i));
  double firstMs = 0;
  for (auto _ : state) {
    for (auto& v : viewers) v->got = 0;
    QElapsedTimer clock;
    clock.start();
    for (const auto& f : frames) send(f);
    cloud.waitUntil([&] {
      for (auto& v : viewers)
        if (v->got == 0) return false;
      return true;
    });
    firstMs += clock.nsecsElapsed() / 1e6;
    cloud.waitUntil([&] {
      for (auto& v : viewers)
        if (v->got < kFrames) return false;
      return true;
    });
  }
  state.counters["frames_per_s"] = benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["first_frame_at_all_ms"] = firstMs / static_cast<double>(state.iterations());
}

void BM_RelayChunkFanOut(benchmark::State& state) {
  CloudFixture& cloud = CloudFixture::instance();
  QUrl room(cloud.baseUrl());
  room.setScheme(QStringLiteral("ws"));
  room.setPath(QStringLiteral("/relay/v1/rooms/BenchRoom1"));
  std::vector<std::unique_ptr<Viewer>> viewers;
  for (int i = 0; i < kViewers; ++i) {
    viewers.push_back(std::make_unique<Viewer>());
    viewers.back()->socket.open(room);
  }
  // The host is a signed-in account: only its socket may send the host's chunks.
  cloud.sql("DELETE FROM relay.live_rooms");
  QUrl hostRoom = room;
  hostRoom.setQuery(QStringLiteral("role=host"));
  QNetworkRequest request(hostRoom);
  request.setRawHeader("Authorization", "Bearer " + QByteArray::fromStdString(cloud.makeUser().accessToken));
  QWebSocket host;
  bool hostClosed = false;
  QObject::connect(&host, &QWebSocket::disconnected, [&] { hostClosed = true; });
  host.open(request);
  cloud.waitUntil([&] {
    for (auto& v : viewers)
      if (v->socket.state() != QAbstractSocket::ConnectedState) return false;
    return hostClosed || host.state() == QAbstractSocket::ConnectedState;
  });
  host.sendTextMessage(QStringLiteral(R"({"t":"peer:hello","sender":"HOST","name":"Host","joinedAt":1})"));
  // A relay that refuses this host (one that asks for its credentials) skips the case
  // instead of ending the binary, so the cases after it still run.
  QElapsedTimer waited;
  waited.start();
  bool allHeard = false;
  while (!hostClosed && !allHeard && waited.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    allHeard = std::all_of(viewers.begin(), viewers.end(), [](const auto& v) { return v->got > 0; });
  }
  if (!allHeard) {
    state.SkipWithError(hostClosed ? "the relay refused the host socket"
                                   : "the viewers never heard the host's hello");
    return;
  }
  fanOut(state, viewers, [&](const QString& f) { host.sendTextMessage(f); });
}
BENCHMARK(BM_RelayChunkFanOut)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_DirectChunkFanOut(benchmark::State& state) {
  CloudFixture& cloud = CloudFixture::instance();
  QWebSocketServer server(QStringLiteral("bench"), QWebSocketServer::NonSecureMode);
  if (!server.listen(QHostAddress::LocalHost)) {
    state.SkipWithError("no loopback port");
    return;
  }
  std::vector<std::unique_ptr<QWebSocket>> sides;
  QObject::connect(&server, &QWebSocketServer::newConnection, [&] {
    while (server.hasPendingConnections()) sides.emplace_back(server.nextPendingConnection());
  });
  std::vector<std::unique_ptr<Viewer>> viewers;
  for (int i = 0; i < kViewers; ++i) {
    viewers.push_back(std::make_unique<Viewer>());
    viewers.back()->socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(server.serverPort())));
  }
  cloud.waitUntil([&] {
    for (auto& v : viewers)
      if (v->socket.state() != QAbstractSocket::ConnectedState) return false;
    return sides.size() == kViewers;
  });
  fanOut(state, viewers, [&](const QString& f) {
    for (auto& s : sides) s->sendTextMessage(f);
  });
}
BENCHMARK(BM_DirectChunkFanOut)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
}  // namespace cloud_relay_bench
