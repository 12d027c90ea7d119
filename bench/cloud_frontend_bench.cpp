// What a request's head costs the server's one HTTP thread: the time to the answer of a head
// with N distinct empty headers besides Host and apikey (a signed-out read a worker answers;
// past 128 header lines it is refused with 431 as the lines arrive), and another caller's
// read while four sockets send heads of 40,000 headers. Target: that read within 50 ms.
// And a realtime round trip, whose frames pass the front end's frame check both ways: a
// heartbeat answered, short and with a ref of 256 KiB.
#include "support/cloud_fixture.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace cloud_frontend_bench {
namespace {

using vp::test::CloudFixture;

QByteArray headOf(int headers) {
  const QByteArray key = QByteArray::fromStdString(CloudFixture::instance().publishableKey());
  QByteArray head = "GET /rest/v1/sheets?select=id&limit=1 HTTP/1.1\r\nHost: x\r\napikey: " + key + "\r\n";
  for (int i = 0; i < headers; ++i) head += QByteArray::number(i, 36) + ":\r\n";
  return head + "\r\n";
}

// Sends the bytes on a new connection; the answer's status once its head is in, 0 if none.
class Exchange {
 public:
  explicit Exchange(const QByteArray& bytes) {
    const QUrl url(CloudFixture::instance().baseUrl());
    _socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(url.port()));
    _socket.write(bytes);
  }
  bool answered() {
    _buffer += _socket.readAll();
    return _buffer.contains("\r\n\r\n") || _socket.state() == QAbstractSocket::UnconnectedState;
  }
  int status() const { return _buffer.mid(9, 3).toInt(); }

 private:
  QTcpSocket _socket;
  QByteArray _buffer;
};

void BM_HeadOfManyHeaders(benchmark::State& state) {
  CloudFixture& cloud = CloudFixture::instance();
  const QByteArray head = headOf(static_cast<int>(state.range(0)));
  int status = 0;
  for (auto _ : state) {
    Exchange exchange(head);
    cloud.waitUntil([&] { return exchange.answered(); });
    status = exchange.status();
  }
  state.counters["status"] = status;
}
BENCHMARK(BM_HeadOfManyHeaders)->Arg(100)->Arg(126)->Arg(127)->Arg(5000)->Arg(40000)->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(10);

void BM_ReadBesideFourLongHeads(benchmark::State& state) {
  CloudFixture& cloud = CloudFixture::instance();
  const QByteArray longHead = headOf(40000);
  const QByteArray read = headOf(0);
  double worstMs = 0;
  for (auto _ : state) {
    std::vector<std::unique_ptr<Exchange>> senders;
    for (int i = 0; i < 4; ++i) senders.push_back(std::make_unique<Exchange>(longHead));
    QElapsedTimer clock;
    clock.start();
    Exchange other(read);
    cloud.waitUntil([&] { return other.answered(); });
    const double ms = clock.nsecsElapsed() / 1e6;
    worstMs = std::max(worstMs, ms);
    state.SetIterationTime(ms / 1000);
    cloud.waitUntil([&] {
      for (auto& sender : senders) {
        if (!sender->answered()) return false;
      }
      return true;
    });
  }
  state.counters["worst_ms"] = worstMs;
}
BENCHMARK(BM_ReadBesideFourLongHeads)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

void BM_RealtimeHeartbeatRoundTrip(benchmark::State& state) {
  CloudFixture& cloud = CloudFixture::instance();
  QUrl url(cloud.baseUrl());
  url.setScheme(QStringLiteral("ws"));
  url.setPath(QStringLiteral("/realtime/v1/websocket"));
  url.setQuery(QStringLiteral("apikey=%1&vsn=1.0.0").arg(QString::fromStdString(cloud.publishableKey())));
  QWebSocket socket;
  socket.open(url);
  cloud.waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; });
  const QString text = QStringLiteral(R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"%1"})")
                           .arg(QString(static_cast<qsizetype>(state.range(0)), QLatin1Char('r')));
  // Waited for on an event loop of its own: the fixture's wait sleeps between its looks.
  QEventLoop loop;
  bool answered = false;
  QObject::connect(&socket, &QWebSocket::textMessageReceived, &loop, [&] {
    answered = true;
    loop.quit();
  });
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
  for (auto _ : state) {
    answered = false;
    socket.sendTextMessage(text);
    guard.start(10'000);
    if (!answered) loop.exec();
    if (!answered) {
      state.SkipWithError("no answer within 10 s");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_RealtimeHeartbeatRoundTrip)->Arg(8)->Arg(256 * 1024)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace cloud_frontend_bench
