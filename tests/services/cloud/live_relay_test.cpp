// The live-session relay route of the cloud server, and the app's relay transport against it.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <memory>

#include "pg_connection.h"
#include "server_config.h"
#include "services/live_session/live_session_relay_service.h"
#include "support/cloud_fixture.h"
#include "support/live_session_fakes.h"
#include "support/live_viewer.h"
#include "support/qt_message_capture.h"

namespace vp::test {
namespace {

using live::LiveSessionRelayService;
using live::LiveSessionStatus;
using live::PresencePeer;

constexpr const char* kRoom = "Room000001";
constexpr const char* kOtherRoom = "Room000002";
constexpr const char* kHost = "01HOSTHOSTHOSTHOSTHOSTHOST";

class LiveRelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CloudFixture::instance().resetData();
    // Rooms are remembered across tests that reuse their ids otherwise.
    CloudFixture::instance().sql("DELETE FROM relay.live_rooms");
    base = QString::fromStdString(live::relayBaseFromBackend(CloudFixture::instance().baseUrl().toStdString()));
    hostToken = CloudFixture::instance().makeUser().accessToken;
  }
  // A socket of the room that claims the host's role with the signed-in host's token.
  std::unique_ptr<LiveViewer> hostSocket(const QString& query = QStringLiteral("?role=host")) {
    auto v = std::make_unique<LiveViewer>(room() + query, kHost);
    v->bearer = hostToken;
    return v;
  }
  // A server of this process with the relay's test modes on.
  void useTestModes() {
    const QString url = CloudFixture::instance().startExtraServer([](cloud::ServerConfig& c) {
      c.relayTestModes = true;
      c.workerCount = 1;
    });
    base = QString::fromStdString(live::relayBaseFromBackend(url.toStdString()));
  }
  QString room(const char* id = kRoom) const { return base + "/rooms/" + id; }
  std::unique_ptr<LiveViewer> viewer(const std::string& id, const char* roomId = kRoom) {
    return std::make_unique<LiveViewer>(room(roomId), id);
  }
  // Scripts the test-mode relay; waits for its answer.
  void script(const Json& command) {
    LiveViewer control(base + "/control", "control");
    ASSERT_TRUE(control.open());
    control.sendText(QString::fromStdString(command.dump()));
    ASSERT_TRUE(runEventsUntil([&] { return !control.texts.empty(); }));
    ASSERT_EQ(control.texts[0], R"({"ok":true})");
  }
  QString base;
  std::string hostToken;
};

// The app's transport with its streams recorded, on a stepped clock.
struct Host {
  explicit Host(const QString& base, std::string token = {}, std::string id = kHost)
      : relay(std::move(id), kRoom, base.toStdString(), timers,
              [token]() -> std::optional<std::string> { return token; }) {
    QObject::connect(&relay, &live::LiveSessionTransport::statusChanged,
                     [this](LiveSessionStatus s) { statuses.push_back(s); });
    QObject::connect(&relay, &live::LiveSessionTransport::presenceChanged,
                     [this](const std::vector<PresencePeer>& p) { presence.push_back(p); });
    QObject::connect(&relay, &live::LiveSessionTransport::eventReceived,
                     [this](live::LiveEventPtr e) { events.push_back(std::move(e)); });
  }
  void subscribe() {
    relay.subscribe(1000, "Ann", [this](std::optional<std::string> e) {
      ++subscribed;
      error = std::move(e);
    });
  }
  int64_t nextDelay() const { return timers->pending.empty() ? -1 : timers->pending.back().due - timers->now; }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    if (presence.empty()) return out;
    for (const auto& p : presence.back()) out.push_back(p.id + "=" + p.name);
    return out;
  }
  std::shared_ptr<SteppedTimers> timers = std::make_shared<SteppedTimers>();
  LiveSessionRelayService relay;
  std::vector<LiveSessionStatus> statuses;
  std::vector<std::vector<PresencePeer>> presence;
  std::vector<live::LiveEventPtr> events;
  int subscribed = 0;
  std::optional<std::string> error;
};

// ---- the relay route ----

TEST_F(LiveRelayTest, RoomIdsOutsideTenLettersAndDigitsAreRefused) {
  for (const char* path : {"/rooms/abcdefghi", "/rooms/abcdefghijk", "/rooms/abcde/ghij", "/rooms/abcd..ghij",
                           "/rooms/..........", "/rooms/abcdefgh%41", "/rooms/", "/control", "/other"}) {
    SCOPED_TRACE(path);
    LiveViewer v(base + path, "V");
    v.open();
    ASSERT_TRUE(v.waitClosed());
    EXPECT_EQ(v.closeCode, 1008);
  }
}

TEST_F(LiveRelayTest, FramesGoToTheOtherSocketsOfTheSameRoomOnly) {
  auto a1 = viewer("A1"), a2 = viewer("A2"), b1 = viewer("B1", kOtherRoom);
  ASSERT_TRUE(a1->join() && a2->join() && b1->join());
  ASSERT_TRUE(runEventsUntil([&] { return a1->texts.size() == 1; }));  // a2's hello
  a1->laser("A1", 1, 2, true);
  a1->sendBinary(QByteArray::fromStdString(R"({"t":"state:request","sender":"A1"})"));
  b1->laser("B1", 5, 5);
  // A2 first hears who was in the room (A1's hello), then A1's frames.
  ASSERT_TRUE(runEventsUntil([&] { return a2->events.size() == 3 && !a2->binaries.empty(); }));
  EXPECT_EQ(a2->events[0]->type(), "peer:hello");
  EXPECT_EQ(a2->events[1]->type(), "laser:point");
  EXPECT_EQ(a2->binaries.size(), 1u);  // forwarded as binary
  EXPECT_EQ(a2->events[2]->type(), "state:request");
  runEventsUntil([] { return false; }, 200);
  ASSERT_EQ(a1->events.size(), 1u);  // a2's hello: nothing of its own came back
  EXPECT_EQ(a1->events[0]->sender, "A2");
  EXPECT_TRUE(b1->events.empty());
  EXPECT_EQ(a2->events.size(), 3u);
}

TEST_F(LiveRelayTest, FrameOrderHoldsUnderLoad) {
  auto host = viewer(kHost);
  std::vector<std::unique_ptr<LiveViewer>> viewers;
  for (int i = 0; i < 3; ++i) {
    viewers.push_back(viewer("V" + std::to_string(i)));
    ASSERT_TRUE(viewers.back()->join());
  }
  ASSERT_TRUE(host->join("Host"));
  constexpr int kFrames = 2000;
  for (int i = 0; i < kFrames; ++i) host->laser(kHost, i, 0);
  for (auto& v : viewers) {
    ASSERT_TRUE(runEventsUntil([&] { return v->of("laser:point").size() == kFrames; }, 30'000));
    const auto points = v->of("laser:point");
    for (int i = 0; i < kFrames; ++i) {
      ASSERT_EQ(dynamic_cast<const live::LaserPointEvent&>(*points[i]).x, i) << v->id;
    }
  }
}

TEST_F(LiveRelayTest, SocketsAreBoundToTheSenderOfTheirHello) {
  auto host = viewer(kHost), v1 = viewer("V1"), v2 = viewer("V2");
  ASSERT_TRUE(host->join("Host") && v1->join() && v2->join());
  v1->laser(kHost, 1, 1);  // forged: dropped
  v1->sendText("not json");
  v1->laser("V1", 2, 2);
  ASSERT_TRUE(runEventsUntil([&] { return host->of("laser:point").size() == 1; }));
  runEventsUntil([] { return false; }, 200);
  const auto points = host->of("laser:point");
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0]->sender, "V1");
  EXPECT_EQ(host->texts.size(), 3u);  // two hellos and the honest point

  // Anything but a hello first is refused.
  auto rude = viewer("V3");
  ASSERT_TRUE(rude->open());
  rude->laser("V3", 1, 1);
  ASSERT_TRUE(rude->waitClosed());
  EXPECT_EQ(rude->closeCode, 1008);
}

TEST_F(LiveRelayTest, AnIdIsTakenOverOnlyWithItsKeyWhileHeldAndIsFreeOnceItsSocketEnds) {
  const QString keyed = room() + "?key=k1";
  auto old = std::make_unique<LiveViewer>(keyed, "V0");
  auto other = viewer("V1");
  ASSERT_TRUE(old->join("Vic") && other->join());
  const auto refused = [&](const QString& address, const std::string& id) {
    LiveViewer twin(address, id);
    if (!twin.join("Twin") || !twin.waitClosed()) return false;
    EXPECT_EQ(twin.closeCode, 1008) << address.toStdString();
    EXPECT_EQ(twin.closeReason, QStringLiteral("Participant id taken")) << address.toStdString();
    return true;
  };
  EXPECT_TRUE(refused(room(), "V0"));
  EXPECT_TRUE(refused(room() + "?key=k2", "V0"));

  // The rightful key takes it over at once, without a leave.
  LiveViewer back(keyed, "V0");
  ASSERT_TRUE(back.join("Vic"));
  ASSERT_TRUE(old->waitClosed());
  EXPECT_EQ(old->closeReason, QStringLiteral("Replaced"));
  back.laser("V0", 7, 7);
  ASSERT_TRUE(runEventsUntil([&] { return !other->of("laser:point").empty(); }));
  EXPECT_TRUE(other->of("peer:leave").empty());

  // Once its socket ended the id is free: a viewer that lost its key comes back under it.
  back.abort();
  ASSERT_TRUE(runEventsUntil([&] { return other->of("peer:leave").size() == 1; }));
  LiveViewer keyless(room(), "V0");
  ASSERT_TRUE(keyless.join("Vic"));
  keyless.laser("V0", 8, 8);
  ASSERT_TRUE(runEventsUntil([&] { return other->of("laser:point").size() == 2; }));
  EXPECT_FALSE(keyless.closed);
}

TEST_F(LiveRelayTest, OnlyTheHostsSocketSendsHostEventsAndARoomHasOneHost) {
  auto hostPtr = hostSocket("?role=host&key=h");
  LiveViewer& host = *hostPtr;
  ASSERT_TRUE(host.join("Host"));
  auto v1 = viewer("V1"), v2 = viewer("V2");
  ASSERT_TRUE(v1->join() && v2->join());
  live::ScreenshotClear clear;
  clear.sender = "V1";
  v1->send(clear);
  live::PermSetAllEvent perm;
  perm.sender = "V1";
  perm.canDraw = true;
  v1->send(perm);
  live::AnnotationClear wipe;  // a viewer's own kind: it passes
  wipe.sender = "V1";
  v1->send(wipe);
  clear.sender = kHost;
  host.send(clear);
  // Frames of two sockets may pass each other; v1's wipe comes after its forged events.
  ASSERT_TRUE(runEventsUntil([&] { return !v2->of("screenshot:clear").empty() && !v2->of("annotation:clear").empty(); }));
  ASSERT_EQ(v2->of("annotation:clear").size(), 1u);
  ASSERT_EQ(v2->of("screenshot:clear").size(), 1u);
  EXPECT_EQ(v2->of("screenshot:clear")[0]->sender, kHost);
  EXPECT_TRUE(v2->of("perm:set:all").empty());

  // Another account claiming the host's role is refused, whatever its key; so is the host's
  // own id from a socket that is not the host's, and a claim without a token.
  LiveViewer usurper(room() + "?role=host&key=u", "U1");
  usurper.bearer = CloudFixture::instance().makeUser().accessToken;
  ASSERT_TRUE(usurper.join("U"));
  ASSERT_TRUE(usurper.waitClosed());
  EXPECT_EQ(usurper.closeCode, 1008);
  EXPECT_EQ(usurper.closeReason, QStringLiteral("Room has a host"));
  LiveViewer impostor(room(), kHost);
  ASSERT_TRUE(impostor.join("Host"));
  ASSERT_TRUE(impostor.waitClosed());
  EXPECT_EQ(impostor.closeReason, QStringLiteral("Participant id taken"));
  for (const std::string& token : {std::string(), std::string("not.a.token")}) {
    LiveViewer anonymous(room() + "?role=host", kHost);
    anonymous.bearer = token;
    anonymous.open();
    ASSERT_TRUE(anonymous.waitClosed());
    EXPECT_EQ(anonymous.closeCode, 1008);
    EXPECT_EQ(anonymous.closeReason, QStringLiteral("Sign in to host a live session"));
  }
  EXPECT_FALSE(host.closed);
}

TEST_F(LiveRelayTest, ASocketsEndOrItsGoodbyeIsToldOnceAsItsLeave) {
  auto host = viewer(kHost), v1 = viewer("V1"), v2 = viewer("V2");
  ASSERT_TRUE(host->join("Host") && v1->join() && v2->join());
  ASSERT_TRUE(runEventsUntil([&] { return host->of("peer:hello").size() == 2; }));
  v1->abort();
  ASSERT_TRUE(runEventsUntil([&] { return host->of("peer:leave").size() == 1; }));
  EXPECT_EQ(host->of("peer:leave")[0]->sender, "V1");
  live::PeerLeave bye;
  bye.sender = "V2";
  v2->send(bye);
  ASSERT_TRUE(runEventsUntil([&] { return host->of("peer:leave").size() == 2; }));
  v2->close();
  ASSERT_TRUE(v2->waitClosed());
  runEventsUntil([] { return false; }, 300);
  ASSERT_EQ(host->of("peer:leave").size(), 2u) << "a goodbye is not told again at the close";
  EXPECT_EQ(host->of("peer:leave")[1]->sender, "V2");
}

TEST_F(LiveRelayTest, ANewcomerFirstHearsTheHellosOfThoseInTheRoom) {
  auto host = viewer(kHost), v1 = viewer("V1");
  ASSERT_TRUE(host->join("Host", 5) && v1->join("Vic", 6));
  auto v2 = viewer("V2");
  ASSERT_TRUE(v2->join("Val", 7));
  ASSERT_TRUE(runEventsUntil([&] { return v2->of("peer:hello").size() == 2; }));
  EXPECT_EQ(v2->of("peer:hello")[0]->sender, kHost);
  EXPECT_EQ(v2->of("peer:hello")[1]->sender, "V1");
  EXPECT_EQ(dynamic_cast<const live::PeerHello&>(*v2->of("peer:hello")[1]).name, "Vic");
}

// The room's end is written on a worker; a viewer who opens the link before it lands (held
// here by a lock on the room's row) is told the same and not left waiting in a dead room.
TEST_F(LiveRelayTest, AViewerWhoComesWhileTheEndIsStillBeingWrittenIsToldTheSessionEnded) {
  Host h(base, hostToken);
  h.subscribe();
  auto v1 = viewer("V1");
  ASSERT_TRUE(v1->join());
  ASSERT_TRUE(runEventsUntil([&] { return h.relay.presence().size() == 2; }));
  cloud::PgConnection lock(CloudFixture::instance().superuserConninfo());
  // The host's claim of the room is written on a worker too.
  ASSERT_TRUE(runEventsUntil([&] {
    return lock.exec("SELECT 1 FROM relay.live_rooms WHERE room_id = $1", {std::string(kRoom)}).rows() == 1;
  }));
  lock.exec("BEGIN");
  ASSERT_EQ(lock.exec("SELECT 1 FROM relay.live_rooms WHERE room_id = $1 FOR UPDATE", {std::string(kRoom)}).rows(), 1);
  h.relay.dispose();
  ASSERT_TRUE(runEventsUntil([&] { return v1->closed; }));
  runEventsUntil([] { return false; }, 300);  // the room's last socket is let go
  auto late = viewer("V2");
  ASSERT_TRUE(late->join());
  const bool closed = late->waitClosed(5000);
  lock.exec("ROLLBACK");
  ASSERT_TRUE(closed);
  EXPECT_EQ(late->closeCode, 1000);
  EXPECT_EQ(late->closeReason, QStringLiteral("Session ended"));
}

TEST_F(LiveRelayTest, TheHostsTransportEndingTellsEveryViewerTheSessionEnded) {
  Host h(base, hostToken);
  h.subscribe();
  auto v1 = viewer("V1"), v2 = viewer("V2");
  ASSERT_TRUE(v1->join() && v2->join());
  ASSERT_TRUE(runEventsUntil([&] { return h.relay.presence().size() == 3; }));
  h.relay.dispose();
  for (auto* v : {v1.get(), v2.get()}) {
    ASSERT_TRUE(runEventsUntil([&] { return !v->of("peer:leave").empty() && v->closed; })) << v->id;
    EXPECT_EQ(v->of("peer:leave")[0]->sender, kHost);
    EXPECT_EQ(v->closeCode, 1000);
    EXPECT_EQ(v->closeReason, QStringLiteral("Session ended"));
  }
  // A viewer who opens the link afterwards is told the same.
  auto late = viewer("V3");
  ASSERT_TRUE(late->join());
  ASSERT_TRUE(late->waitClosed());
  EXPECT_EQ(late->closeCode, 1000);
  EXPECT_EQ(late->closeReason, QStringLiteral("Session ended"));
}

TEST_F(LiveRelayTest, AFrameNestedTooDeepIsDroppedUnread) {
  auto host = viewer(kHost), v1 = viewer("V1");
  ASSERT_TRUE(host->join("Host") && v1->join());
  std::string deep = R"({"t":"laser:point","sender":"V1","x":1,"y":2,"color":1,"lineWidth":1,"pad":)";
  deep += std::string(200, '[') + std::string(200, ']') + "}";
  v1->sendText(QString::fromStdString(deep));
  std::string shallow = R"({"t":"laser:point","sender":"V1","x":3,"y":4,"color":1,"lineWidth":1,"pad":)";
  shallow += std::string(20, '[') + R"("]]]\"")" + std::string(20, ']') + "}";
  v1->sendText(QString::fromStdString(shallow));
  ASSERT_TRUE(runEventsUntil([&] { return !host->of("laser:point").empty(); }));
  runEventsUntil([] { return false; }, 200);
  ASSERT_EQ(host->of("laser:point").size(), 1u);
  EXPECT_EQ(dynamic_cast<const live::LaserPointEvent&>(*host->of("laser:point")[0]).x, 3);
  EXPECT_FALSE(v1->closed);
}

// The resident memory of a process, in MiB (Linux).
double residentMiB(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ')[0].toDouble() / 1024;
  return -1;
}

// A room socket that says its hello and then never reads: Qt keeps at most a few bytes of
// what arrives, so the kernel's buffers fill and the relay's queue for it grows.
class NonReadingSocket {
 public:
  bool join(const QUrl& room, const std::string& id) {
    socket.setReadBufferSize(1024);
    socket.connectToHost(room.host(), room.port());
    if (!socket.waitForConnected(5000)) return false;
    socket.write("GET " + room.path().toUtf8() + " HTTP/1.1\r\nHost: " + room.host().toUtf8() + ":" +
                 QByteArray::number(room.port()) +
                 "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                 "Sec-WebSocket-Version: 13\r\n\r\n");
    // The upgrade's answer first: nothing else comes before the hello below.
    QByteArray answer;
    while (!answer.contains("\r\n\r\n")) {
      if (!socket.waitForReadyRead(5000)) return false;
      answer += socket.readAll();
    }
    if (!answer.startsWith("HTTP/1.1 101")) return false;
    const QByteArray hello = QByteArray::fromStdString(
        R"({"t":"peer:hello","sender":")" + id + R"(","name":"Sink","joinedAt":1})");
    QByteArray frame;
    frame += char(0x81);
    frame += char(0x80 | hello.size());  // masked, under 126 bytes
    frame += QByteArray(4, '\0');       // a zero mask leaves the payload as it is
    frame += hello;
    socket.write(frame);
    return socket.waitForBytesWritten(5000);
  }
  QTcpSocket socket;
};

TEST_F(LiveRelayTest, AViewerThatNeverReadsIsDroppedAndTheOthersGetEverything) {
  CloudServerProcess server;
  server.start();
  base = QString::fromStdString(live::relayBaseFromBackend(server.baseUrl().toStdString()));
  auto host = viewer(kHost), reader = viewer("V1");
  ASSERT_TRUE(host->join("Host") && reader->join());
  NonReadingSocket sink;
  ASSERT_TRUE(sink.join(QUrl(room()), "Sink"));
  ASSERT_TRUE(runEventsUntil([&] { return host->of("peer:hello").size() == 2; }));
  const double before = residentMiB(server.pid());

  // 120 frames of 1 MiB, in steps the reader keeps up with: three times the relay's cap.
  constexpr int kFrames = 120;
  const std::string pad(1024 * 1024, 'x');
  for (int i = 0; i < kFrames; ++i) {
    host->sendText(QString::fromStdString(R"({"t":"laser:point","sender":")" + std::string(kHost) + R"(","x":)" +
                                          std::to_string(i) + R"(,"y":0,"color":1,"lineWidth":1,"pad":")" + pad +
                                          "\"}"));
    if (i % 8 == 7) {
      ASSERT_TRUE(runEventsUntil([&] { return reader->of("laser:point").size() == size_t(i + 1); }, 30'000));
    }
  }
  ASSERT_TRUE(runEventsUntil([&] { return reader->of("laser:point").size() == size_t(kFrames); }, 30'000));
  ASSERT_TRUE(runEventsUntil([&] { return !host->of("peer:leave").empty(); }, 30'000));
  EXPECT_EQ(host->of("peer:leave")[0]->sender, "Sink");
  const double after = residentMiB(server.pid());
  std::printf("[relay] server resident memory %.0f MiB before, %.0f MiB after %d MiB past a socket that never reads\n",
              before, after, kFrames);
  const auto points = reader->of("laser:point");
  for (int i = 0; i < kFrames; ++i) ASSERT_EQ(dynamic_cast<const live::LaserPointEvent&>(*points[i]).x, i);
  EXPECT_FALSE(host->closed);
  EXPECT_FALSE(reader->closed);
}

TEST_F(LiveRelayTest, ThirtyViewersThatNeverReadHoldLittleOfTheServerAndItFallsBackAfterThem) {
  CloudServerProcess server;
  server.start();
  base = QString::fromStdString(live::relayBaseFromBackend(server.baseUrl().toStdString()));
  auto host = viewer(kHost), reader = viewer("V1");
  ASSERT_TRUE(host->join("Host") && reader->join());
  const std::string pad(1024 * 1024, 'x');
  int sent = 0;
  // Frames of 1 MiB in steps the reader keeps up with.
  auto sendFrames = [&](int frames, int step, const std::function<void()>& between) {
    for (int i = 0; i < frames; ++i, ++sent) {
      host->sendText(QString::fromStdString(R"({"t":"laser:point","sender":")" + std::string(kHost) + R"(","x":)" +
                                            std::to_string(sent) + R"(,"y":0,"color":1,"lineWidth":1,"pad":")" + pad +
                                            "\"}"));
      if (i % step == step - 1) {
        ASSERT_TRUE(runEventsUntil([&] { return reader->of("laser:point").size() == size_t(sent + 1); }, 30'000))
            << "frame " << sent << ", the reader has " << reader->of("laser:point").size() << (reader->closed ? ", closed " : "")
            << reader->closeCode << " " << reader->closeReason.toStdString() << "; leaves " << host->of("peer:leave").size();
        between();
      }
    }
  };
  sendFrames(16, 8, [] {});  // the same path warmed up once
  const double idle = residentMiB(server.pid());

  std::vector<std::unique_ptr<NonReadingSocket>> sinks;
  for (int i = 0; i < 30; ++i) {
    sinks.push_back(std::make_unique<NonReadingSocket>());
    ASSERT_TRUE(sinks.back()->join(QUrl(room()), "Sink" + std::to_string(i))) << i;
  }
  ASSERT_TRUE(runEventsUntil([&] { return host->of("peer:hello").size() == 31; }));
  double peak = idle;
  // Frame by frame: the reader is caught up before each, the others fall further behind.
  sendFrames(120, 1, [&] { peak = std::max(peak, residentMiB(server.pid())); });
  // Each of them fell behind by more than the relay keeps for one socket, so each is gone.
  ASSERT_TRUE(runEventsUntil([&] { return host->of("peer:leave").size() == 30; }, 30'000));
  peak = std::max(peak, residentMiB(server.pid()));
  sinks.clear();
  runEventsUntil([] { return false; }, 1000);
  const double after = residentMiB(server.pid());
  std::printf("[relay] server resident memory: %.0f MiB idle, %.0f MiB at most with 30 sockets that never read "
              "(%d MiB sent to each), %.0f MiB after they went\n",
              idle, peak, sent, after);
  EXPECT_LT(peak - idle, 200);
  EXPECT_LT(after - idle, 64) << "what the dropped sockets held went back";
  EXPECT_EQ(reader->of("laser:point").size(), size_t(sent));
  EXPECT_FALSE(reader->closed);
}

TEST_F(LiveRelayTest, OneAddressHoldsAtMostSixtyFourSocketsAndAFreedPlaceIsTakenAgain) {
  // The viewer page opened over and over from one machine.
  std::vector<std::unique_ptr<LiveViewer>> pages;
  for (int i = 0; i < 64; ++i) {
    pages.push_back(viewer("P" + std::to_string(i)));
    ASSERT_TRUE(pages.back()->join()) << i;
  }
  auto refused = viewer("P64");
  refused->open();
  ASSERT_TRUE(refused->waitClosed());
  EXPECT_EQ(refused->closeCode, 1008);
  EXPECT_EQ(refused->closeReason, QStringLiteral("Too many connections from this address"));
  pages.front()->close();
  ASSERT_TRUE(pages.front()->waitClosed());
  ASSERT_TRUE(runEventsUntil([&] { return pages.back()->of("peer:leave").size() == 1; }));
  auto again = viewer("P65");
  ASSERT_TRUE(again->join());
  ASSERT_TRUE(runEventsUntil([&] { return pages.back()->of("peer:hello").size() >= 1 &&
                                          pages.back()->of("peer:hello").back()->sender == "P65"; }));
  EXPECT_FALSE(again->closed);
}

TEST_F(LiveRelayTest, AFrameOverSixteenMebibytesClosesItsSocket) {
  auto v1 = viewer("V1"), v2 = viewer("V2");
  ASSERT_TRUE(v1->join() && v2->join());
  v1->sendText(QString(20 * 1024 * 1024, QLatin1Char('x')));
  ASSERT_TRUE(v1->waitClosed(30'000));
  EXPECT_EQ(v1->closeCode, 1009);
  EXPECT_FALSE(v2->closed);

  // The host's 100 MB frame alike: refused by its header, never held; the room goes on and
  // the host's next socket takes it back.
  auto host = hostSocket();
  ASSERT_TRUE(host->join("Host"));
  ASSERT_TRUE(runEventsUntil([&] { return !v2->of("peer:hello").empty(); }));
  host->sendBinary(QByteArray(100 * 1024 * 1024, 'x'));
  ASSERT_TRUE(host->waitClosed(30'000));
  EXPECT_EQ(host->closeCode, 1009);
  auto back = hostSocket();
  ASSERT_TRUE(back->join("Host"));
  live::ScreenshotClear clear;
  clear.sender = kHost;
  back->send(clear);
  ASSERT_TRUE(runEventsUntil([&] { return !v2->of("screenshot:clear").empty(); }));
  EXPECT_FALSE(v2->closed);
}

// ---- the transport against the relay ----

TEST_F(LiveRelayTest, TransportSaysHelloOnEveryReconnectAfterHalfASecond) {
  useTestModes();
  auto v = viewer("V1");
  ASSERT_TRUE(v->join());
  script({{"room", kRoom},
          {"next", {{{"action", "close"}, {"code", 1000}, {"afterFrames", 1}}, {{"action", "abort"}, {"afterFrames", 1}}}}});
  Host h(base, hostToken);
  QtMessageCapture log;
  h.subscribe();
  EXPECT_EQ(h.subscribed, 1);
  EXPECT_FALSE(h.error);
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(runEventsUntil([&] { return v->of("peer:hello").size() == static_cast<size_t>(round); }));
    if (round == 3) break;
    ASSERT_TRUE(runEventsUntil([&] { return h.statuses.back() == LiveSessionStatus::closed; }));
    EXPECT_EQ(h.nextDelay(), 500);
    h.timers->advance(500);
  }
  EXPECT_EQ(h.statuses, (std::vector<LiveSessionStatus>{LiveSessionStatus::subscribed, LiveSessionStatus::closed,
                                                        LiveSessionStatus::subscribed, LiveSessionStatus::closed,
                                                        LiveSessionStatus::subscribed}));
  EXPECT_TRUE(log.contains("LiveSessionRelayService: socket done (code=1000"));
  const auto& hello = dynamic_cast<const live::PeerHello&>(*v->of("peer:hello").back());
  EXPECT_EQ(hello.sender, kHost);
  EXPECT_EQ(hello.name, "Ann");
  EXPECT_EQ(hello.joinedAt, 1000);
}

TEST_F(LiveRelayTest, TransportRetriesASocketThatEndsBeforeItsHandshake) {
  // A port that refuses, and one that accepts and never answers.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  std::vector<QTcpSocket*> held;
  QObject::connect(&silent, &QTcpServer::newConnection, [&] { held.push_back(silent.nextPendingConnection()); });
  quint16 closedPort = 0;
  {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    closedPort = probe.serverPort();
  }
  struct Case {
    const char* name;
    QString base;
    int64_t wait;  // fake time to let pass before the socket counts as ended
  };
  const Case cases[] = {{"refused", QStringLiteral("ws://127.0.0.1:%1/relay/v1").arg(closedPort), 0},
                        {"silent", QStringLiteral("ws://127.0.0.1:%1/relay/v1").arg(silent.serverPort()),
                         LiveSessionRelayService::kHandshakeTimeoutMs}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host h(c.base);
    QtMessageCapture log;
    h.subscribe();
    EXPECT_EQ(h.subscribed, 1);
    if (c.wait) {
      ASSERT_TRUE(runEventsUntil([&] { return !held.empty(); }));
      runEventsUntil([] { return false; }, 100);
      EXPECT_EQ(h.statuses.size(), 1u);
      h.timers->advance(c.wait);
    }
    ASSERT_TRUE(runEventsUntil([&] { return h.statuses.back() == LiveSessionStatus::closed; }));
    EXPECT_EQ(h.nextDelay(), 500);
    EXPECT_TRUE(log.contains("LiveSessionRelayService: socket done (code=null")) << log.all().join("\n").toStdString();
  }
}

TEST_F(LiveRelayTest, TransportStopsForGoodAfterARefusal) {
  useTestModes();
  script({{"room", kRoom}, {"next", {{{"action", "refuse"}, {"afterFrames", 1}}}}});
  Host h(base, hostToken);
  QtMessageCapture log;
  h.subscribe();
  ASSERT_TRUE(runEventsUntil([&] { return h.statuses.back() == LiveSessionStatus::error; }));
  EXPECT_TRUE(h.timers->pending.empty());
  EXPECT_TRUE(log.contains("LiveSessionRelayService: socket done (code=1008 reason=null)"));
  live::PeerLeave leave;
  leave.sender = kHost;
  h.relay.send(leave);
  EXPECT_TRUE(log.contains("LiveSessionRelayService.send: not connected, dropping peer:leave"));
}

TEST_F(LiveRelayTest, TransportKeepsPresencePlacesAndDropsWhatItCannotRead) {
  useTestModes();
  script({{"room", kRoom}, {"echo", true}, {"raw", true}});
  auto v1 = viewer("V1"), v2 = viewer("V2");
  ASSERT_TRUE(v1->open() && v2->open());
  Host h(base, hostToken);
  QtMessageCapture log;
  h.subscribe();
  ASSERT_TRUE(runEventsUntil([&] { return !v1->of("peer:hello").empty(); }));
  // One step at a time: frames of two sockets may pass each other.
  auto step = [&](LiveViewer& v, const std::string& name, int64_t at, size_t events) {
    v.hello(v.id, name, at);
    return runEventsUntil([&] { return h.events.size() == events; });
  };
  ASSERT_TRUE(step(*v1, "Bo", 2, 1));
  ASSERT_TRUE(step(*v2, "Cy", 3, 2));
  ASSERT_TRUE(step(*v1, "Bob", 4, 3));  // renamed, keeps its place
  v1->hello(kHost, "Mallory", 5);  // own id from another socket: ignored like an echo
  v2->sendText("not json");
  v2->sendText("[1,2]");
  v2->sendText(R"({"t":"peer:wave","sender":"V2"})");
  // Snapshots take the drawing-text path first; its failures must still be told apart.
  v2->sendText(R"({"t":"state:snapshot","sender":"V2","to":"H","drawings":[{"type":"blob"}],"participants":[]})");
  v2->sendText(R"({"t":"state:snapshot","sender":"V2","to":"H","drawings":[],"participants":[)");
  v2->sendBinary(QByteArray("\xff\xfe{", 3));
  v2->sendText(QString(1024 * 1024 + 10, QLatin1Char(' ')) + R"({"t":"state:request","sender":"V2"})");
  v2->sendBinary(QByteArray::fromStdString(R"({"t":"state:request","sender":"V2"})"));
  ASSERT_TRUE(runEventsUntil([&] { return h.events.size() == 4; }));
  v1->sendText(R"({"t":"peer:leave","sender":"V9"})");  // unknown: delivered, presence unchanged
  v1->sendText(R"({"t":"peer:leave","sender":"V1"})");
  ASSERT_TRUE(runEventsUntil([&] { return h.events.size() == 6; }));

  EXPECT_EQ(h.events[3]->type(), "state:request");  // the UTF-8 binary frame
  EXPECT_EQ(h.events[4]->sender, "V9");
  EXPECT_EQ(h.names(), (std::vector<std::string>{std::string(kHost) + "=Ann", "V2=Cy"}));
  // Own entry, V1, V2, V1 renamed, V1 gone: the unknown leave emitted nothing.
  ASSERT_EQ(h.presence.size(), 5u);
  EXPECT_EQ(h.presence[3][1], (PresencePeer{"V1", "Bob", 4}));
  for (const auto& e : h.events) EXPECT_NE(e->sender, kHost);
  for (const char* line : {"LiveSessionRelayService: bad JSON dropped: ", "LiveSessionRelayService: non-object JSON dropped: [1,2]",
                           "LiveSessionRelayService: bad event dropped: Unknown LiveEvent type: peer:wave",
                           "LiveSessionRelayService: bad event dropped: Unknown DrawingItem type: blob",
                           "\n{\"t\":\"state:snapshot\",\"sender\":\"V2\",\"to\":\"H\",\"drawings\":[],\"participants\":[",
                           "LiveSessionRelayService: non-utf8 binary frame, dropped (3 bytes)",
                           "LiveSessionRelayService: oversized frame dropped ("}) {
    EXPECT_TRUE(log.contains(line)) << line << "\n" << log.all().join("\n").left(3000).toStdString();
  }
  h.relay.dispose();
  v1->hello("V1", "Late", 9);
  runEventsUntil([] { return false; }, 200);
  EXPECT_EQ(h.events.size(), 6u);
}

TEST_F(LiveRelayTest, ViewerCollectsTheSnapshotAndTransfersAddressedToIt) {
  auto host = hostSocket();
  auto v1 = viewer("V1");
  ASSERT_TRUE(host->join("Host") && v1->join());
  QByteArray image(120000, '\0');
  for (int i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7);
  live::StateSnapshot snap;
  snap.sender = kHost;
  snap.to = "V1";
  snap.screenshot = live::ScreenshotRef{live::ScreenshotBytes{300, 200, live::liveChunkCount(image.size()), image.size()}};
  host->send(snap);
  snap.to = "V2";  // someone else's
  host->send(snap);
  for (int64_t i = 0; i < live::liveChunkCount(image.size()); ++i) {
    live::StateSnapshotChunk c;
    c.sender = kHost;
    c.to = "V1";
    c.idx = i;
    c.data = live::liveChunkData(image, i);
    host->send(c);
  }
  live::ScreenshotSetMeta meta;
  meta.sender = kHost;
  meta.transferId = "X1";
  meta.screenshot = live::ScreenshotRef{live::ScreenshotBytes{1, 1, 1, 3}};
  host->send(meta);
  live::ScreenshotSetChunk chunk;
  chunk.sender = kHost;
  chunk.transferId = "X1";
  chunk.data = "YWJj";
  host->send(chunk);
  live::ScreenshotClear clear;
  clear.sender = kHost;
  host->send(clear);
  live::TradeDataClearEvent tradeClear;
  tradeClear.sender = kHost;
  host->send(tradeClear);
  ASSERT_TRUE(runEventsUntil([&] { return v1->tradeDataClears == 1; }));
  ASSERT_TRUE(v1->snapshot);
  EXPECT_EQ(v1->snapshot->to, "V1");
  EXPECT_EQ(v1->snapshotBytes, image);
  EXPECT_EQ(v1->screenshots["X1"], QByteArray("abc"));
  EXPECT_EQ(v1->screenshotClears, 1);
}

// Runs the npm ws client in `room`; `whileOpen` runs once it has joined. Gives its output.
QByteArray runNpmClient(const QString& room, const QString& firstFrame, const std::function<void()>& whileOpen) {
  const QString sourceDir = QString::fromUtf8(VP_SOURCE_DIR);
  QProcess client;
  client.setProcessChannelMode(QProcess::MergedChannels);
  client.start(QStandardPaths::findExecutable(QStringLiteral("node")),
               {sourceDir + "/tests/support/ws_room_client.mjs", room, firstFrame});
  QByteArray out;
  auto drained = [&](const std::function<bool()>& until) {
    return runEventsUntil([&] {
      out += client.readAll();
      return until() || client.state() == QProcess::NotRunning;
    }, 20'000);
  };
  drained([&] { return out.contains("open\n"); });
  if (out.contains("open\n")) whileOpen();
  drained([] { return false; });
  out += client.readAll();
  return out + "exit " + QByteArray::number(client.exitCode());
}

TEST_F(LiveRelayTest, ThePlainNpmWsClientJoinsARoomHearsItsFramesAndSeesATakenId) {
  if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty()) GTEST_SKIP() << "node is not installed";
  if (!QFile::exists(QString::fromUtf8(VP_SOURCE_DIR) + "/tests/node_modules/ws/package.json"))
    GTEST_SKIP() << "the npm ws package is not installed (bash scripts/setup.sh)";
  auto host = viewer(kHost);
  ASSERT_TRUE(host->open());
  QByteArray out = runNpmClient(room(), {}, [&] { host->hello(kHost, "Host", 1); });
  EXPECT_TRUE(out.contains(R"(text {"t":"peer:hello","sender":"01HOSTHOSTHOSTHOSTHOSTHOST")")) << out.toStdString();
  EXPECT_TRUE(out.contains("close 1000\nexit 0")) << out.toStdString();

  const QString twinHello = QString::fromStdString(R"({"t":"peer:hello","sender":")" + std::string(kHost) +
                                                   R"(","name":"Twin","joinedAt":2})");
  out = runNpmClient(room(), twinHello, [] {});
  EXPECT_TRUE(out.contains("close 1008\nexit 0")) << out.toStdString();
}

}  // namespace
}  // namespace vp::test
