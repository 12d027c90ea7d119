// What an attacker with no more than the publishable key sends the server, over real sockets
// to a server on the fixture's PostgreSQL: each probe checks the answer, and that the server
// still serves someone else afterwards.
#include "support/cloud_fixture.h"

#include "http_frontend.h"
#include "server_config.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using vp::test::CloudFixture;
using vp::test::HttpCall;
using vp::test::HttpReply;

// Used by RawSocket as well, whose waits run through the fixture's waitUntil.
CloudFixture& cloud() { return CloudFixture::instance(); }

// Wraps the number 1 in depth levels: nested(2) is [[1]] and nested(2, true) is {"a":{"a":1}}. An
// object level takes 6 characters, 5 to open and 1 to close, hence the reserve. Built by loops, so
// the depth costs no stack here.
std::string nested(int depth, bool objects = false) {
  std::string text;
  text.reserve(static_cast<size_t>(depth) * 6 + 2);
  for (int i = 0; i < depth; ++i) text += objects ? "{\"a\":" : "[";
  text += "1";
  for (int i = 0; i < depth; ++i) text += objects ? "}" : "]";
  return text;
}

struct RawAnswer {
  int status = 0;  // 0: the server closed without one
  QByteArray head;
  QByteArray body;
};

// A TCP connection to a server, from any loopback address, that speaks HTTP and WebSocket
// frames by hand. bufferBytes > 0 fixes its kernel buffers at that size.
class RawSocket {
 public:
  explicit RawSocket(const QString& baseUrl, const QHostAddress& from = QHostAddress::LocalHost,
                     int bufferBytes = 0) {
    const QUrl url(baseUrl);
    // Binding gives the caller its source address. It also creates the descriptor, which a
    // QTcpSocket otherwise lacks until it connects and which the buffer sizes below need.
    if (from != QHostAddress::LocalHost || bufferBytes > 0) _socket.bind(from);
    if (bufferBytes > 0) {
      // Before connecting, so that the window it offers is small from the start.
      const int descriptor = int(_socket.socketDescriptor());
      ::setsockopt(descriptor, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
      ::setsockopt(descriptor, SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof bufferBytes);
    }
    // Only the port is taken from the URL. The wait ends on success or failure alike, so a caller
    // that cares has to ask connected().
    _socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(url.port()));
    cloud().waitUntil([this] { return _socket.state() != QAbstractSocket::ConnectingState &&
                                      _socket.state() != QAbstractSocket::HostLookupState; });
  }

  bool connected() const { return _socket.state() == QAbstractSocket::ConnectedState; }
  // The end as its kernel knows it, read or not: the socket learns of one only by reading,
  // which a client that stopped reading does not.
  bool endedUnread() const {
    // A missing descriptor or a failed query counts as ended too. Otherwise the TCP state decides:
    // once the server's FIN has arrived it is no longer ESTABLISHED, even with unread data in
    // front of it.
    const int descriptor = int(_socket.socketDescriptor());
    tcp_info info{};
    socklen_t size = sizeof info;
    return descriptor < 0 || ::getsockopt(descriptor, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
           info.tcpi_state != TCP_ESTABLISHED;
  }
  QTcpSocket& socket() { return _socket; }

  // The flush hands the bytes to the kernel now instead of at a later turn of the event loop. What
  // the kernel does not take stays in Qt's buffer and shows up in bytesToWrite().
  void send(const QByteArray& bytes) {
    _socket.write(bytes);
    _socket.flush();
  }

  // The next answer; status 0 when the connection ended first.
  RawAnswer answer() {
    // Takes one answer off the front of _buffer and leaves the rest, so pipelined answers come out
    // one per call. Reading comes before the connected() check, so an answer that arrives together
    // with the close is still found.
    RawAnswer out;
    cloud().waitUntil([&] {
      _buffer += _socket.readAll();
      const qsizetype end = _buffer.indexOf("\r\n\r\n");
      if (end >= 0) {
        const QByteArray head = _buffer.left(end);
        // An answer without Content-Length counts as having no body, which is what lets a bare 100
        // be read as an answer of its own.
        qint64 length = 0;
        for (const QByteArray& line : head.split('\n')) {
          // The name with its colon is 15 characters long. Splitting at LF leaves a CR at the end
          // of the value, which trimmed() removes.
          if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
        }
        // The 4 is the blank line's CR LF CR LF: with the head ending at 80 and a length of 11, 95
        // bytes must be there.
        if (_buffer.size() >= end + 4 + length) {
          out.head = head;
          // In "HTTP/1.1 200 OK" the status starts at index 9.
          out.status = head.mid(9, 3).toInt();
          out.body = _buffer.mid(end + 4, length);
          _buffer = _buffer.mid(end + 4 + length);
          return true;
        }
      }
      return !connected();
    });
    return out;
  }

  // True once the server closed the connection (fails the test after a minute).
  bool waitClosed() {
    // Reading on is part of the wait, since the socket notices the close by reading. The bytes are
    // kept for a later answer() or nextFrame().
    cloud().waitUntil([this] {
      _buffer += _socket.readAll();
      return !connected();
    });
    return !connected();
  }

  // WebSocket: the upgrade (with `behind` sent in the same write), then masked frames out and
  // the server's frames in.
  bool upgrade(const QString& pathAndQuery, const QByteArray& behind = {}) {
    send("GET " + pathAndQuery.toUtf8() +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n" + behind);
    cloud().waitUntil([this] {
      _buffer += _socket.readAll();
      return _buffer.contains("\r\n\r\n") || !connected();
    });
    const bool upgraded = _buffer.startsWith("HTTP/1.1 101");
    // Drops the head alone: frames that came right behind it stay in the buffer for nextFrame().
    _buffer = _buffer.mid(_buffer.indexOf("\r\n\r\n") + 4);
    return upgraded;
  }

  // A frame as a client builds it: `first` is its first byte (FIN, reserved bits, opcode).
  static QByteArray frame(int first, const QByteArray& payload, bool masked = true) {
    QByteArray frame;
    frame += char(first);
    const char maskBit = masked ? char(0x80) : char(0);
    const qint64 size = payload.size();
    // Three length forms: below 126 in the second byte itself, below 65536 as 126 and two bytes,
    // otherwise as 127 and eight bytes, high byte first. A payload of 300 gives 126, 0x01, 0x2c.
    if (size < 126) {
      frame += char(maskBit | size);
    } else if (size < 65536) {
      frame += char(maskBit | 126);
      frame += char(size >> 8);
      frame += char(size & 0xff);
    } else {
      frame += char(maskBit | 127);
      for (int shift = 56; shift >= 0; shift -= 8) frame += char((size >> shift) & 0xff);
    }
    // Without the mask there is no key either; the tests use this to send what a client must not.
    if (!masked) return frame + payload;
    const quint32 mask = QRandomGenerator::global()->generate();
    const char key[4] = {char(mask >> 24), char(mask >> 16), char(mask >> 8), char(mask)};
    frame.append(key, 4);
    QByteArray out = payload;
    // Each payload byte is XORed with the key byte at its index modulo 4, as the server does again
    // to undo it.
    for (qsizetype i = 0; i < out.size(); ++i) out[i] = char(out[i] ^ key[i % 4]);
    return frame + out;
  }
  // 0x80 is the FIN bit, so opcode 1 goes out as 0x81, a whole text message in one frame.
  void sendFrame(int opcode, const QByteArray& payload) { send(frame(0x80 | opcode, payload)); }

  struct Frame {
    int opcode = -1;  // -1: the connection ended first
    QByteArray payload;
  };
  // Takes one frame off the front of _buffer, or waits until it is there whole. A server's frames
  // are not masked, so no key is expected after the length.
  Frame nextFrame() {
    Frame out;
    cloud().waitUntil([&] {
      _buffer += _socket.readAll();
      if (_buffer.size() >= 2) {
        qint64 length = _buffer[1] & 0x7f;
        qsizetype at = 2;
        if (length == 126 && _buffer.size() >= 4) {
          // The casts to quint8 matter: plain char may be signed, and a byte such as 0x9c would
          // otherwise turn negative. 0x01 and 0x2c give 300.
          length = (quint8(_buffer[2]) << 8) | quint8(_buffer[3]);
          at = 4;
        } else if (length == 127 && _buffer.size() >= 10) {
          length = 0;
          for (int i = 0; i < 8; ++i) length = (length << 8) | quint8(_buffer[2 + i]);
          at = 10;
        } else if (length >= 126) {
          // The second byte announces a longer length whose bytes have not come yet, so 126 or 127
          // must not be taken for the size itself.
          return !connected();
        }
        if (_buffer.size() >= at + length) {
          out.opcode = _buffer[0] & 0x0f;
          out.payload = _buffer.mid(at, length);
          _buffer = _buffer.mid(at + length);
          return true;
        }
      }
      return !connected();
    });
    return out;
  }
  // The close code the server sent; -1 when it ended without a close frame.
  int closeCode() {
    // Frames still queued ahead of the close, such as answers or pongs, are skipped. The code is
    // two bytes, high first: 0x03 0xea is 1002. A close frame without one is reported as 1005, the
    // number the protocol reserves for that.
    for (;;) {
      const Frame frame = nextFrame();
      if (frame.opcode == -1) return -1;
      if (frame.opcode == 8) {
        return frame.payload.size() >= 2 ? (quint8(frame.payload[0]) << 8) | quint8(frame.payload[1])
                                         : 1005;
      }
    }
  }
  // The next text frame as JSON (null when the connection ended or sent a close).
  json nextMessage() {
    // Pongs and other non-text frames are passed over. Calling value() on the null result throws,
    // so a test that chains it fails there if the socket ended.
    for (;;) {
      const Frame frame = nextFrame();
      if (frame.opcode == -1 || frame.opcode == 8) return json();
      if (frame.opcode == 1) return json::parse(frame.payload.toStdString());
    }
  }

 private:
  QTcpSocket _socket;
  // Bytes received but not yet handed out, shared by the HTTP and the WebSocket readers so that
  // one can follow the other on a connection.
  QByteArray _buffer;
};

class HostileClient : public ::testing::Test {
 protected:
  // Runs before each test, so the statements must stand being repeated: hence IF NOT EXISTS, OR
  // REPLACE and ON CONFLICT. Row 1 is what othersRead() reads, and the tests that count or list
  // rows expect it alone. The two echo functions serve different routes, public through RPC and
  // functions through /functions/v1/.
  void SetUp() override {
    cloud().resetData();
    cloud().sql(
        "CREATE TABLE IF NOT EXISTS public.hostile_notes (id int PRIMARY KEY, body jsonb);"
        "GRANT SELECT, INSERT ON public.hostile_notes TO anon, authenticated;"
        "CREATE OR REPLACE FUNCTION public.hostile_echo(value jsonb) RETURNS jsonb "
        "LANGUAGE sql AS 'SELECT value';"
        "GRANT EXECUTE ON FUNCTION public.hostile_echo(jsonb) TO anon, authenticated;"
        "CREATE OR REPLACE FUNCTION functions.hostile_echo(p_body jsonb) RETURNS jsonb "
        "LANGUAGE sql AS 'SELECT p_body';"
        "GRANT EXECUTE ON FUNCTION functions.hostile_echo(jsonb) TO anon, authenticated;"
        "INSERT INTO public.hostile_notes VALUES (1, '{}') ON CONFLICT DO NOTHING;");
    // Short limits, so that the probes end in seconds.
    url = cloud().startExtraServer([](vp::cloud::ServerConfig& config) {
      config.headTimeoutMs = 500;
      config.idleTimeoutMs = 700;
      config.bodyTimeoutMs = 500;
      config.minBodyBytesPerSecond = 1024 * 1024;
      config.writeTimeoutMs = 1000;
      // AFloodFromOneAddressLeavesAnotherServed opens exactly this many connections, so the two
      // numbers must change together.
      config.maxConnectionsPerAddress = 12;
      // Holds one of the 200 KB messages of ARealtimeClientThatDoesNotReadIsDropped, but not two.
      config.maxQueuedSocketBytes = 256 * 1024;
    });
    key = QByteArray::fromStdString(cloud().publishableKey());
  }

  // Goes through the fixture's HTTP client to the server with the short limits, not to the main
  // one. Without a bearer the call is anonymous.
  HttpReply call(QByteArray method, const QString& path, QByteArray body = {},
                 std::optional<std::string> bearer = std::nullopt) {
    HttpCall c;
    c.baseUrl = url;
    c.method = std::move(method);
    c.path = path;
    c.body = std::move(body);
    c.bearer = std::move(bearer);
    c.headers = {{"Content-Type", "application/json"}};
    return cloud().call(c);
  }

  // Another user's one-row read, from another loopback address than the attacker's.
  int othersRead(const QHostAddress& from = QHostAddress(QStringLiteral("127.0.0.2"))) {
    RawSocket socket(url, from);
    socket.send("GET /rest/v1/hostile_notes?select=id HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " +
                key + "\r\n\r\n");
    return socket.answer().status;
  }

  QString realtimePath() const {
    // The realtime socket takes its key in the query instead of a header.
    return QStringLiteral("/realtime/v1/websocket?apikey=%1&vsn=1.0.0").arg(QString::fromLatin1(key));
  }

  // Joins a public channel, again while the server's change listener is not up yet.
  static bool join(RawSocket& socket, const QByteArray& topic) {
    // Up to 100 attempts with at least 50 ms after each refused one, so a listener that is slow to
    // start has some five seconds.
    for (int attempt = 0; attempt < 100; ++attempt) {
      socket.sendFrame(1, "{\"topic\":\"" + topic + "\",\"event\":\"phx_join\",\"payload\":{},\"ref\":\"j\"}");
      json answer;
      // Other messages may come before the answer, so everything without the ref "j" is skipped. A
      // null message means that the socket ended, and stops both loops.
      do {
        answer = socket.nextMessage();
      } while (answer.is_object() && answer.value("ref", json()) != "j");
      if (!answer.is_object()) return false;
      if (answer["payload"].value("status", "") == "ok") return true;
      QElapsedTimer pause;
      pause.start();
      // The pause runs inside waitUntil, so sockets are still served meanwhile.
      cloud().waitUntil([&] { return pause.elapsed() > 50; });
    }
    return false;
  }

  QString url;
  QByteArray key;
};

TEST_F(HostileClient, DeepJsonIsRefusedOnEveryRouteAndTheServerStaysUp) {
  const vp::test::CloudSession user = cloud().makeUser();
  // Deep but not large: 100,000 levels are 200,001 bytes as arrays and 600,001 as objects, so the
  // refusals below are about depth and not about body size.
  const QByteArray deep = QByteArray::fromStdString(nested(100'000));
  const QByteArray deepObjects = QByteArray::fromStdString(nested(100'000, true));
  struct Case {
    const char* name;
    QByteArray method;
    QString path;
    QByteArray body;
    bool signedIn;
  };
  const Case cases[] = {
      {"function, anonymous", "POST", "/functions/v1/hostile-echo", "{\"a\":" + deep + "}", false},
      {"function, signed in", "POST", "/functions/v1/hostile-echo", "{\"a\":" + deep + "}", true},
      {"storage-url", "POST", "/functions/v1/storage-url", deepObjects, true},
      {"REST insert", "POST", "/rest/v1/hostile_notes", "{\"id\":2,\"body\":" + deep + "}", true},
      {"RPC", "POST", "/rest/v1/rpc/hostile_echo", "{\"value\":" + deepObjects + "}", false},
      {"auth", "POST", "/auth/v1/signup", "{\"email\":" + deep + "}", false},
  };
  for (const Case& c : cases) {
    const HttpReply reply =
        call(c.method, c.path, c.body, c.signedIn ? std::optional(user.accessToken) : std::nullopt);
    EXPECT_EQ(reply.status, 400) << c.name << ": " << reply.body.left(200).toStdString();
    // The auth route is held to the status alone; the others must also use the error shape with
    // code, details and hint.
    if (!c.path.startsWith(QLatin1StringView("/auth/"))) {
      const json body = json::parse(reply.body.toStdString(), nullptr, false);
      EXPECT_EQ(body.value("code", ""), "PGRST102") << c.name;
      EXPECT_TRUE(body.contains("details") && body.contains("hint")) << c.name;
    }
    EXPECT_EQ(othersRead(), 200) << "after " << c.name;
  }
  // The refused insert carried id 2. A count of 1 shows that it left no row.
  EXPECT_EQ(cloud().sql("SELECT count(*) FROM public.hostile_notes").at(0), "1");

  // Within the limit a deep value goes through whole.
  const std::string fine = nested(500);
  const HttpReply echoed =
      call("POST", "/functions/v1/hostile-echo", QByteArray::fromStdString("{\"a\":" + fine + "}"));
  ASSERT_EQ(echoed.status, 200) << echoed.body.left(200).toStdString();
  // The value is compared as text: dump() writes no spaces, and neither does nested().
  EXPECT_EQ(echoed.json()["a"].dump(), fine);

  // A deep realtime frame closes that socket with 1009; a relay frame is not a hello.
  RawSocket realtime(url);
  ASSERT_TRUE(realtime.upgrade(realtimePath()));
  realtime.sendFrame(1, "{\"topic\":\"phoenix\",\"event\":\"heartbeat\",\"payload\":" + deep +
                            ",\"ref\":\"1\"}");
  // 1009 is the protocol's code for a message too big to process; the relay below answers with
  // 1008, a policy violation.
  EXPECT_EQ(realtime.closeCode(), 1009);
  RawSocket relay(url);
  ASSERT_TRUE(relay.upgrade(QStringLiteral("/relay/v1/rooms/AbCdE12345")));
  relay.sendFrame(1, deepObjects);
  EXPECT_EQ(relay.closeCode(), 1008);
  EXPECT_EQ(othersRead(), 200);
}

TEST_F(HostileClient, BadFramesAndHugeNumbersGetClearAnswers) {
  const std::string digits(10'000, '7');
  // As bodies: refused, never a server error.
  for (const QString& path : {QStringLiteral("/functions/v1/hostile-echo"),
                              QStringLiteral("/rest/v1/hostile_notes"),
                              QStringLiteral("/rest/v1/rpc/hostile_echo")}) {
    const HttpReply reply =
        call("POST", path, QByteArray::fromStdString("{\"id\":3,\"value\":" + digits + "}"));
    // Integer division keeps the class of the status: 400 and 422 both give 4, a server error
    // gives 5.
    EXPECT_EQ(reply.status / 100, 4) << path.toStdString() << ": " << reply.body.left(200).toStdString();
  }
  EXPECT_EQ(othersRead(), 200);

  RawSocket socket(url);
  ASSERT_TRUE(socket.upgrade(realtimePath()));
  // Sends a heartbeat with the given ref and returns the ref of the next message, whichever frame
  // that message answers.
  const auto heartbeat = [&socket](const char* ref) {
    socket.sendFrame(1, QByteArray("{\"topic\":\"phoenix\",\"event\":\"heartbeat\",\"payload\":{},\"ref\":\"") +
                            ref + "\"}");
    return socket.nextMessage().value("ref", "");
  };
  // An empty frame and a number with 10,000 digits are not messages: dropped, socket kept.
  socket.sendFrame(1, QByteArray());
  socket.sendFrame(1, QByteArray::fromStdString("{\"topic\":\"phoenix\",\"event\":\"heartbeat\","
                                                "\"payload\":{},\"ref\":" + digits + "}"));
  socket.sendFrame(2, QByteArray());
  // The ref tells which frame was answered. Had one of the three before it drawn a reply, that
  // reply would come out here instead.
  EXPECT_EQ(heartbeat("after"), "after");
  // Text that is not UTF-8 ends the socket as the protocol says (1007).
  socket.sendFrame(1, QByteArray("\xff\xfe{\"topic\":\"phoenix\"}", 17));
  EXPECT_EQ(socket.closeCode(), 1007);
  EXPECT_EQ(othersRead(), 200);
}

TEST_F(HostileClient, AnnouncedHugeBodiesAreRefusedUnread) {
  struct Case {
    const char* name;
    QByteArray head;
    int status;
  };
  const QByteArray gib = QByteArray::number(qint64(1) << 30);
  // The statuses show which check comes first: a length over the cap is refused even without a
  // key, while an unsigned PUT is turned down for its signature and not its size. 2147483648 is
  // one more than a signed 32-bit number holds. The chunk size 2000000 is hexadecimal, 32 MiB, and
  // that line alone must bring the refusal.
  const Case cases[] = {
      {"REST, 1 GiB", "POST /rest/v1/hostile_notes HTTP/1.1\r\nHost: x\r\napikey: " + key +
                          "\r\nContent-Type: application/json\r\nContent-Length: " + gib + "\r\n\r\n",
       413},
      {"function, 2 GiB, no key", "POST /functions/v1/hostile-echo HTTP/1.1\r\nHost: x\r\n"
                                  "Content-Length: 2147483648\r\n\r\n",
       413},
      {"unsigned object PUT, 1 GiB", "PUT /storage/v1/object/users/x/a.png HTTP/1.1\r\nHost: x\r\n"
                                     "Content-Length: " + gib + "\r\n\r\n",
       403},
      {"chunked past the cap", "POST /rest/v1/hostile_notes HTTP/1.1\r\nHost: x\r\napikey: " + key +
                                   "\r\nTransfer-Encoding: chunked\r\n\r\n2000000\r\n",
       413},
  };
  for (const Case& c : cases) {
    RawSocket socket(url);
    socket.send(c.head);  // and not one byte of the body
    const RawAnswer answer = socket.answer();
    EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.head.toStdString();
    // The connection cannot be kept: with the body unread, the server could not tell where a next
    // request begins.
    EXPECT_TRUE(answer.head.toLower().contains("connection: close")) << c.name;
    EXPECT_TRUE(socket.waitClosed()) << c.name;
    EXPECT_EQ(othersRead(), 200) << "after " << c.name;
  }
}

TEST_F(HostileClient, SilentAndTricklingSocketsAreClosed) {
  const QByteArray get =
      "GET /rest/v1/hostile_notes?select=id HTTP/1.1\r\nHost: x\r\napikey: " + key + "\r\n\r\n";
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  // The rows meet different limits: the first two the 500 ms for a head, the third those for a
  // body, and the last the 700 ms for an idle connection.
  const Case cases[] = {
      {"sends nothing", {}},
      {"half a head", "GET /rest/v1/hostile_notes HTTP/1.1\r\nHost: x\r\nap"},
      {"a tenth of its body",
       "POST /rest/v1/hostile_notes HTTP/1.1\r\nHost: x\r\napikey: " + key +
           "\r\nContent-Length: 100\r\n\r\n{\"id\":"},
      {"idle after an answer", get},
  };
  // The sockets are opened together, so their time limits run side by side and the test does not
  // have to wait for them one after another.
  std::vector<std::unique_ptr<RawSocket>> sockets;
  for (const Case& c : cases) {
    sockets.push_back(std::make_unique<RawSocket>(url));
    if (!c.bytes.isEmpty()) sockets.back()->send(c.bytes);
  }
  // The last socket's answer is read first, so what closes it afterwards is the idle limit.
  EXPECT_EQ(sockets.back()->answer().status, 200);
  for (size_t i = 0; i < sockets.size(); ++i) {
    EXPECT_TRUE(sockets[i]->waitClosed()) << cases[i].name;
  }
  // One that keeps sending a byte now and then is closed all the same.
  RawSocket trickle(url);
  const QByteArray slow = "GET /rest/v1/hostile_notes HTTP/1.1\r\nHost: x\r\n";
  qsizetype sent = 0;
  cloud().waitUntil([&] {
    // One byte per turn, so the socket is never silent for long while it has bytes left. The text
    // ends without the blank line, so the head stays incomplete: the limit has to cover the whole
    // head, not the gap between two bytes.
    if (trickle.connected() && sent < slow.size()) trickle.send(slow.mid(sent++, 1));
    return !trickle.connected();
  });
  EXPECT_FALSE(trickle.connected());
  EXPECT_EQ(othersRead(), 200);
}

TEST_F(HostileClient, AFloodFromOneAddressLeavesAnotherServed) {
  // The attacker holds every connection its address may have.
  std::vector<std::unique_ptr<RawSocket>> flood;
  // Twelve is maxConnectionsPerAddress from SetUp. Reading the answer before opening the next
  // proves that each was admitted. The 700 ms idle limit already runs for the first ones, so the
  // loop must be done before it frees a place.
  for (int i = 0; i < 12; ++i) {
    flood.push_back(std::make_unique<RawSocket>(url));
    flood.back()->send("GET /rest/v1/hostile_notes?select=id HTTP/1.1\r\nHost: x\r\napikey: " +
                       key + "\r\n\r\n");
    ASSERT_EQ(flood.back()->answer().status, 200);
  }
  // More from the same address are turned away at once; another address is served.
  RawSocket extra(url);
  // Nothing was sent on this socket: the 503 comes on connecting.
  EXPECT_EQ(extra.answer().status, 503);
  EXPECT_TRUE(extra.waitClosed());
  EXPECT_EQ(othersRead(QHostAddress(QStringLiteral("127.0.0.2"))), 200);
  EXPECT_EQ(othersRead(QHostAddress(QStringLiteral("127.0.0.3"))), 200);
  // Once its idle connections are closed, the attacker's address is served again.
  for (auto& socket : flood) EXPECT_TRUE(socket->waitClosed());
  // The default address is replaced by the one that held the twelve connections.
  EXPECT_EQ(othersRead(QHostAddress::LocalHost), 200);
}

TEST_F(HostileClient, ARealtimeClientThatDoesNotReadIsDropped) {
  // Each frame makes the server send the reader 200 KB, and it stops reading at a few
  // kilobytes. Its kernel buffers are small, so that on any machine 400 frames are far more
  // than the server and the kernels hold for it.
  const QByteArray big(200 * 1024, 't');
  const QByteArray topic = "realtime:hostile-listeners";
  struct Case {
    const char* name;
    bool itAsks;  // it sends the frames, answered to it; else another client broadcasts to a
                  // channel it joined, and it sends nothing more
  };
  // Two ways for unread data to pile up: answers to the reader's own frames, and broadcasts that
  // somebody else causes.
  for (const Case c : {Case{"it keeps asking", true}, Case{"it only listens", false}}) {
    RawSocket reader(url, QHostAddress::LocalHost, 64 * 1024);
    ASSERT_TRUE(reader.upgrade(realtimePath())) << c.name;
    std::unique_ptr<RawSocket> talker;
    // The long text is the topic, so an answer that names the topic is as large as the question.
    QByteArray frame = "{\"topic\":\"" + big + "\",\"event\":\"x\",\"payload\":{},\"ref\":\"1\"}";
    if (!c.itAsks) {
      // Sends from another address, so that the two clients do not share one. It joins the same
      // channel because its broadcasts are meant for that channel's listeners.
      talker = std::make_unique<RawSocket>(url, QHostAddress(QStringLiteral("127.0.0.2")));
      ASSERT_TRUE(talker->upgrade(realtimePath()));
      ASSERT_TRUE(join(reader, topic));
      ASSERT_TRUE(join(*talker, topic));
      frame = "{\"topic\":\"" + topic + "\",\"event\":\"broadcast\",\"payload\":{\"type\":\"broadcast\","
              "\"event\":\"x\",\"payload\":{\"a\":\"" + big + "\"}},\"ref\":\"2\"}";
    }
    // From here Qt takes at most 4 KB out of the kernel, and nothing below reads even that, so the
    // rest backs up towards the server. It comes after the upgrade and the joins, which have to
    // read their answers.
    reader.socket().setReadBufferSize(4096);
    RawSocket& sender = talker ? *talker : reader;
    // Both views are needed: Qt may still believe in a connection whose end waits behind unread
    // data in the kernel.
    const auto gone = [&reader] { return !reader.connected() || reader.endedUnread(); };
    int sent = 0;
    cloud().waitUntil([&] {
      // A new frame is queued only while less than 1 MiB waits in the sender, which ties the pace
      // to what the server accepts. At most 400 frames of about 200 KB are sent, some 78 MiB.
      if (!gone() && sender.socket().bytesToWrite() < 1024 * 1024 && sent < 400) {
        sender.sendFrame(1, frame);
        ++sent;
      }
      return gone() || sent >= 400;
    });
    // It must hear the end, even when the server's last bytes wait for it unread.
    try {
      // The wait throws when its time is up. The exception is swallowed so that the check below
      // reports the case and the number of frames.
      cloud().waitUntil(gone);
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(gone()) << c.name << ": still connected after " << sent << " frames";
    // Once it is dropped its frames are not read on: they wait in its own buffers.
    if (c.itAsks) EXPECT_LT(sent, 400) << c.name;
    // Dropping the listener must not cost the broadcaster its connection.
    if (talker) EXPECT_TRUE(talker->connected()) << c.name;
  }
  // Others are still served, over HTTP and realtime.
  EXPECT_EQ(othersRead(), 200);
  RawSocket other(url);
  ASSERT_TRUE(other.upgrade(realtimePath()));
  other.sendFrame(1, "{\"topic\":\"phoenix\",\"event\":\"heartbeat\",\"payload\":{},\"ref\":\"9\"}");
  EXPECT_EQ(other.nextMessage().value("ref", ""), "9");
}

// The server repeats the ref in its answer, so a distinct ref tells the tests which frame was
// answered.
QByteArray heartbeat(const QByteArray& ref) {
  return "{\"topic\":\"phoenix\",\"event\":\"heartbeat\",\"payload\":{},\"ref\":\"" + ref + "\"}";
}

TEST_F(HostileClient, ClientFramesTheProtocolForbidsAreClosedWith1002AndAllowedOnesPass) {
  const QByteArray beat = heartbeat("bad");
  // A 64-bit length with its top bit set, then a few bytes as if they were its payload.
  const QByteArray topBit = QByteArray("\x82\xff\x80\0\0\0\0\0\0\x05", 10) + "\x11\x22\x33\x44" + "hello";
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  // The first byte is FIN (0x80), the reserved bits (0x40, 0x20, 0x10) and the opcode. So 0xc1 is
  // a text frame with RSV1, 0xb1 one with RSV2 and RSV3, 0x83 and 0x8b carry opcodes the protocol
  // leaves undefined, and 0x09 is a ping without FIN. Control frames may hold at most 125 bytes,
  // hence the ping of 126.
  const Case cases[] = {
      {"an unmasked text frame", RawSocket::frame(0x81, beat, false)},
      {"an unmasked ping", RawSocket::frame(0x89, "p", false)},
      {"RSV1 set", RawSocket::frame(0xc1, beat)},
      {"RSV2 and RSV3 set", RawSocket::frame(0xb1, beat)},
      {"the unknown data opcode 3", RawSocket::frame(0x83, beat)},
      {"the unknown control opcode 11", RawSocket::frame(0x8b, {})},
      {"a ping of 126 bytes", RawSocket::frame(0x89, QByteArray(126, 'p'))},
      {"a ping without FIN", RawSocket::frame(0x09, "p")},
      {"a 64-bit length with its top bit set", topBit},
      {"a continuation with no message open", RawSocket::frame(0x80, beat)},
      {"a text frame while a message is open",
       RawSocket::frame(0x01, beat.left(10)) + RawSocket::frame(0x81, beat)},
  };
  for (const Case& c : cases) {
    RawSocket socket(url);
    ASSERT_TRUE(socket.upgrade(realtimePath())) << c.name;
    // An answered heartbeat first proves that the socket works, so the close that follows is due
    // to the case's bytes.
    socket.sendFrame(1, heartbeat("before"));
    EXPECT_EQ(socket.nextMessage().value("ref", ""), "before") << c.name;
    socket.send(c.bytes);
    EXPECT_EQ(socket.closeCode(), 1002) << c.name;
    EXPECT_TRUE(socket.waitClosed()) << c.name;
  }
  // In the same write as the upgrade, before the server has answered it.
  RawSocket early(url);
  // The bad frame travels behind the upgrade request, so the check must also cover bytes received
  // before the connection became a WebSocket.
  ASSERT_TRUE(early.upgrade(realtimePath(), RawSocket::frame(0x81, beat, false)));
  EXPECT_EQ(early.closeCode(), 1002);
  EXPECT_TRUE(early.waitClosed());
  // The relay's sockets come through the same door.
  RawSocket relay(url);
  ASSERT_TRUE(relay.upgrade(QStringLiteral("/relay/v1/rooms/AbCdE12345")));
  relay.send(RawSocket::frame(0x81, R"({"t":"peer:hello","sender":"U1","name":"U","joinedAt":1})", false));
  EXPECT_EQ(relay.closeCode(), 1002);
  EXPECT_TRUE(relay.waitClosed());
  EXPECT_EQ(othersRead(), 200);

  // Frames a client may send, in any pieces, are answered.
  RawSocket socket(url);
  ASSERT_TRUE(socket.upgrade(realtimePath()));
  // Turns off the kernel's gathering of small writes, so that the single bytes below leave one by
  // one.
  socket.socket().setSocketOption(QAbstractSocket::LowDelayOption, 1);
  const QByteArray longRef(300, 'r');  // a 16-bit length
  const QByteArray split = RawSocket::frame(0x81, heartbeat(longRef));
  // A masked frame with a 16-bit length has an 8-byte header: 2 bytes, 2 of length and 4 of key.
  // Twelve single bytes therefore cut through the whole header and into the payload.
  for (qsizetype i = 0; i < 12; ++i) {
    socket.send(split.mid(i, 1));
    QThread::msleep(5);
  }
  socket.send(split.mid(12));
  EXPECT_EQ(socket.nextMessage().value("ref", ""), longRef.toStdString());
  // A message in three fragments with a ping between them: the pong, then the answer.
  const QByteArray pieces = heartbeat("pieces");
  // The first byte 0x01 opens a text message, 0x00 continues it and 0x80 ends it; the cuts at 7
  // and 16 cover the text without gap or overlap. The ping is allowed in between, as control
  // frames may come between fragments.
  socket.send(RawSocket::frame(0x01, pieces.left(7)) + RawSocket::frame(0x89, "ping") +
              RawSocket::frame(0x00, pieces.mid(7, 9)) + RawSocket::frame(0x80, pieces.mid(16)));
  // The pong comes first: the ping was whole when it arrived, while the heartbeat is complete only
  // with the last fragment.
  const RawSocket::Frame pong = socket.nextFrame();
  EXPECT_EQ(pong.opcode, 10);
  EXPECT_EQ(pong.payload, "ping");
  EXPECT_EQ(socket.nextMessage().value("ref", ""), "pieces");
  const QByteArray bigRef(70'000, 'b');  // a 64-bit length
  // If the answer comes as one frame it is over 65,535 bytes too, so nextFrame() reads it through
  // its eight-byte length.
  socket.sendFrame(1, heartbeat(bigRef));
  EXPECT_EQ(socket.nextMessage().value("ref", ""), bigRef.toStdString());
  EXPECT_TRUE(socket.connected());
}

TEST_F(HostileClient, TheRelayCountsWebSocketsUnderTheClientsOwnAddress) {
  // The main server: its per-address connection cap is above the relay's 64 sockets.
  const QString main = cloud().baseUrl();
  const QString room = QStringLiteral("/relay/v1/rooms/AdDr3sS123");
  // A masked text frame with the relay's first message. The sender name is what tells the clients
  // apart.
  const auto hello = [](const char* sender) {
    return RawSocket::frame(0x81, QByteArray(R"({"t":"peer:hello","sender":")") + sender +
                                      R"(","name":"N","joinedAt":1})");
  };
  // Comes from a third address, so it takes none of the 64 places filled below.
  RawSocket watcher(main, QHostAddress(QStringLiteral("127.0.0.3")));
  ASSERT_TRUE(watcher.upgrade(room));
  watcher.send(hello("W"));
  std::vector<std::unique_ptr<RawSocket>> held;
  // These sockets upgrade but send no hello, so nothing of theirs can reach the watcher.
  for (int i = 0; i < 64; ++i) {
    held.push_back(std::make_unique<RawSocket>(main));
    ASSERT_TRUE(held.back()->upgrade(room)) << i;
  }
  RawSocket over(main);
  // The 65th still gets its 101; the limit shows as a close with 1008 afterwards, not as an HTTP
  // status.
  ASSERT_TRUE(over.upgrade(room));
  EXPECT_EQ(over.closeCode(), 1008);
  // Another address still gets in: its hello reaches the room.
  RawSocket other(main, QHostAddress(QStringLiteral("127.0.0.2")));
  ASSERT_TRUE(other.upgrade(room));
  other.send(hello("O"));
  // The first message the watcher gets is the hello of O, which proves both that O was admitted
  // and that it is in the same room.
  EXPECT_EQ(watcher.nextMessage().value("sender", ""), "O");
}

TEST_F(HostileClient, MalformedHeadsGetTheirStatusAndPipelinedRequestsTheirAnswers) {
  struct Case {
    const char* name;
    QByteArray bytes;
    int status;
  };
  const QByteArray post = "POST /rest/v1/rpc/hostile_echo HTTP/1.1\r\nHost: x\r\napikey: " + key +
                          "\r\nContent-Type: application/json\r\n";
  // The fault is in the head in every row, so the status must come without a usable request: 400
  // for contradictory or malformed lines, 501 for a coding the server does not take, 431 for 300
  // KB of header, 505 for another protocol version.
  const Case cases[] = {
      {"two lengths", post + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}", 400},
      {"length and chunked", post + "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
      {"unknown coding", post + "Transfer-Encoding: gzip\r\n\r\n", 501},
      {"headers past the cap", "GET / HTTP/1.1\r\nX: " + QByteArray(300 * 1024, 'x') + "\r\n\r\n", 431},
      {"HTTP/2 preface", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", 505},
      {"a header without a name", "GET / HTTP/1.1\r\n: x\r\n\r\n", 400},
  };
  for (const Case& c : cases) {
    RawSocket socket(url);
    socket.send(c.bytes);
    EXPECT_EQ(socket.answer().status, c.status) << c.name;
    EXPECT_EQ(othersRead(), 200) << "after " << c.name;
  }
  // A chunked body, then a second request sent before the first was answered.
  RawSocket socket(url);
  // The chunks are {"val with 5 bytes and ue":[1]} with 8, which join to {"value":[1]}. The
  // extension ;x=y is ignored and the chunk of size 0 ends the body, so the GET behind it starts
  // at the right byte.
  socket.send(post + "Transfer-Encoding: chunked\r\n\r\n5\r\n{\"val\r\n8;x=y\r\nue\":[1]}\r\n0\r\n\r\n" +
              "GET /rest/v1/hostile_notes?select=id HTTP/1.1\r\nHost: x\r\napikey: " + key + "\r\n\r\n");
  const RawAnswer first = socket.answer();
  EXPECT_EQ(first.status, 200) << first.body.toStdString();
  EXPECT_EQ(json::parse(first.body.toStdString()), json::array({1}));
  // The answers come in the order of the requests; this one may already lie in the buffer from the
  // first read.
  const RawAnswer second = socket.answer();
  EXPECT_EQ(second.status, 200);
  EXPECT_EQ(json::parse(second.body.toStdString()), json::parse(R"([{"id":1}])"));
}

TEST_F(HostileClient, AHeadOfManyHeadersIsRefusedAtOnceWhileOthersAreServed) {
  // 40,000 distinct empty headers, under the head's byte cap.
  QByteArray head = "GET /rest/v1/hostile_notes?select=id HTTP/1.1\r\nHost: x\r\napikey: " + key + "\r\n";
  const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  int made = 0;
  // Widths 1 and 2 give 36 and 1,296 names, and the remaining 38,668 come from the 46,656 of width
  // 3. Names of one width differ because they are different numbers in base 36.
  for (int width = 1; made < 40'000; ++width) {
    int combinations = 1;
    for (int i = 0; i < width; ++i) combinations *= 36;
    for (int n = 0; n < combinations && made < 40'000; ++n, ++made) {
      QByteArray name;
      // Writes n in base 36 with the lowest digit first: width 2 and n = 38 give 2, then 1, so
      // "cb".
      for (int i = 0, rest = n; i < width; ++i, rest /= 36) name += alphabet[rest % 36];
      head += name + ":\r\n";
    }
  }
  head += "\r\n";
  // Keeps the test honest: the head must stay below the byte cap, so that the 431 is for the
  // number of headers.
  ASSERT_LT(head.size(), 256 * 1024);
  std::vector<std::unique_ptr<RawSocket>> senders;
  for (int i = 0; i < 4; ++i) {
    senders.push_back(std::make_unique<RawSocket>(url));
    senders.back()->send(head);
  }
  // The clock starts after the four heads are sent, so the read competes with the work they cause.
  QElapsedTimer others;
  others.start();
  EXPECT_EQ(othersRead(), 200);
  EXPECT_LT(others.elapsed(), 5000);
  for (auto& sender : senders) EXPECT_EQ(sender->answer().status, 431);
  // Up to the cap the headers are taken, in any case of their names.
  QByteArray fine = "GET /rest/v1/hostile_notes?select=id HTTP/1.1\r\nHost: x\r\nAPIKEY: " + key + "\r\n";
  // With Host and APIKEY these make 128 headers.
  for (int i = 0; i < 126; ++i) fine += "X-" + QByteArray::number(i) + ": " + QByteArray::number(i) + "\r\n";
  RawSocket socket(url);
  socket.send(fine + "\r\n");
  EXPECT_EQ(socket.answer().status, 200);
}

TEST_F(HostileClient, FramingThatTwoReadersCouldReadTwoWaysIsRefused) {
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  const QByteArray post = "POST /rest/v1/rpc/hostile_echo HTTP/1.1\r\nHost: x\r\napikey: " + key +
                          "\r\nContent-Type: application/json\r\n";
  // The chunk size used below, b, is 11 in hexadecimal, the length of {"value":1}. The body itself
  // is thus in order, and a refusal is for the framing.
  const QByteArray chunked = post + "Transfer-Encoding: chunked\r\n\r\n";
  const QByteArray get = "GET /rest/v1/hostile_notes?select=id HTTP/1.1\r\n";
  const QByteArray keyLine = "apikey: " + key + "\r\n";
  // Each row bends one rule of framing or of the head. Some would even give the same body under a
  // lenient reading, such as the two equal lengths or the 17-digit size that is still 11; they are
  // refused all the same.
  const Case cases[] = {
      {"a second Transfer-Encoding",
       post + "Transfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n\r\nb\r\n{\"value\":1}\r\n0\r\n\r\n"},
      {"chunked not last", post + "Transfer-Encoding: chunked, gzip\r\n\r\nb\r\n{\"value\":1}\r\n0\r\n\r\n"},
      {"chunked twice", post + "Transfer-Encoding: chunked, chunked\r\n\r\nb\r\n{\"value\":1}\r\n0\r\n\r\n"},
      {"Transfer-Encoding in HTTP/1.0",
       "POST /rest/v1/rpc/hostile_echo HTTP/1.0\r\nHost: x\r\n" + keyLine +
           "Transfer-Encoding: chunked\r\n\r\nb\r\n{\"value\":1}\r\n0\r\n\r\n"},
      {"two equal lengths", post + "Content-Length: 11\r\nContent-Length: 11\r\n\r\n{\"value\":1}"},
      {"a size with 0x", chunked + "0xb\r\n{\"value\":1}\r\n0\r\n\r\n"},
      {"a size with +", chunked + "+b\r\n{\"value\":1}\r\n0\r\n\r\n"},
      {"a last size of -0", chunked + "b\r\n{\"value\":1}\r\n-0\r\n\r\n"},
      {"a size then NUL", chunked + QByteArray("b\0\r\n{\"value\":1}\r\n0\r\n\r\n", 22)},
      {"a size of 17 hex digits", chunked + "0000000000000000b\r\n{\"value\":1}\r\n0\r\n\r\n"},
      {"a size line ending in a bare LF", chunked + "b\n{\"value\":1}\r\n0\r\n\r\n"},
      {"a chunk ending in a bare LF", chunked + "b\r\n{\"value\":1}\n0\r\n\r\n"},
      {"a head of bare LFs", "GET /rest/v1/hostile_notes?select=id HTTP/1.1\nHost: x\napikey: " + key + "\n\n"},
      {"one bare LF in a head", get + "Host: x\n" + keyLine + "\r\n"},
      {"a bare CR in a value", get + "Host: x\r\n" + keyLine + "X-Note: a\rb\r\n\r\n"},
      {"a NUL in a value", get + "Host: x\r\n" + keyLine + QByteArray("X-Note: a\0b\r\n\r\n", 14)},
      {"no Host", get + keyLine + "\r\n"},
      {"two Hosts", get + "Host: x\r\nHost: y\r\n" + keyLine + "\r\n"},
      {"two Hosts differing in case", get + "Host: x\r\nhost: y\r\n" + keyLine + "\r\n"},
      {"a WebSocket key of 8 bytes",
       "GET /realtime/v1/websocket?apikey=" + key + "&vsn=1.0.0 HTTP/1.1\r\nHost: x\r\n"
       "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dG9vc2hvcnQ=\r\n"
       "Sec-WebSocket-Version: 13\r\n\r\n"},
      {"a WebSocket key of 17 bytes",
       "GET /realtime/v1/websocket?apikey=" + key + "&vsn=1.0.0 HTTP/1.1\r\nHost: x\r\n"
       "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: MDEyMzQ1Njc4OWFiY2RlZmc=\r\n"
       "Sec-WebSocket-Version: 13\r\n\r\n"},
  };
  // A complete and valid request with the key. If the server went on reading after a refusal, this
  // one would be answered with 200.
  const QByteArray next = get + "Host: x\r\n" + keyLine + "\r\n";
  for (const Case& c : cases) {
    RawSocket socket(url);
    // A request sent behind the refused one is not read.
    socket.send(c.bytes + next);
    const RawAnswer answer = socket.answer();
    EXPECT_EQ(answer.status, 400) << c.name << ": " << answer.head.toStdString();
    EXPECT_TRUE(answer.head.toLower().contains("connection: close")) << c.name;
    // Status 0 means that the connection ended without another answer.
    EXPECT_EQ(socket.answer().status, 0) << c.name;
    EXPECT_EQ(othersRead(), 200) << "after " << c.name;
  }
  // The same requests framed plainly are served.
  for (const QByteArray& fine :
       {chunked + "b\r\n{\"value\":1}\r\n0\r\nX-Trailer: 1\r\n\r\n",
        post + "Content-Length: 11\r\n\r\n{\"value\":1}",
        "POST /rest/v1/rpc/hostile_echo HTTP/1.0\r\n" + keyLine + "Content-Length: 11\r\n\r\n{\"value\":1}"}) {
    // The accepted forms are a chunked body with a trailer, a plain length, and HTTP/1.0 without a
    // Host, which that version does not require.
    RawSocket socket(url);
    socket.send(fine);
    const RawAnswer answer = socket.answer();
    EXPECT_EQ(answer.status, 200) << fine.toStdString() << answer.body.toStdString();
  }
}

TEST_F(HostileClient, OneHundredContinueComesOnlyAfterTheKeyIsChecked) {
  struct Case {
    const char* name;
    QByteArray keyLine;
    int status;
  };
  const Case cases[] = {
      {"no key", "", 401},
      {"a wrong key", "apikey: not-the-key\r\n", 401},
  };
  for (const Case& c : cases) {
    RawSocket socket(url);
    socket.send("POST /rest/v1/rpc/hostile_echo HTTP/1.1\r\nHost: x\r\n" + c.keyLine +
                "Content-Type: application/json\r\nContent-Length: 11\r\nExpect: 100-continue\r\n\r\n");
    // The first answer must be the final 401. A 100 sent before the key is checked would turn up
    // here and fail the comparison.
    const RawAnswer answer = socket.answer();
    EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.head.toStdString();
    EXPECT_TRUE(socket.waitClosed()) << c.name;
  }
  // With the key the body is asked for, and answered.
  RawSocket socket(url);
  socket.send("POST /rest/v1/rpc/hostile_echo HTTP/1.1\r\nHost: x\r\napikey: " + key +
              "\r\nContent-Type: application/json\r\nContent-Length: 11\r\nExpect: 100-continue\r\n\r\n");
  // The 100 has a head and no body; answer() takes just that and leaves the final answer for the
  // next call.
  EXPECT_EQ(socket.answer().status, 100);
  // Eleven bytes, as the Content-Length promised.
  socket.send("{\"value\":1}");
  const RawAnswer answer = socket.answer();
  EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
}

TEST_F(HostileClient, AClientThatEndsItsSendingStillGetsItsAnswer) {
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  const QByteArray post = "POST /rest/v1/rpc/hostile_echo HTTP/1.1\r\nHost: x\r\napikey: " + key +
                          "\r\nContent-Type: application/json\r\n";
  const Case cases[] = {
      {"GET", "GET /rest/v1/hostile_notes?select=id HTTP/1.1\r\nHost: x\r\napikey: " + key + "\r\n\r\n"},
      {"POST with a length", post + "Content-Length: 11\r\n\r\n{\"value\":1}"},
      {"chunked POST", post + "Transfer-Encoding: chunked\r\n\r\nb\r\n{\"value\":1}\r\n0\r\n\r\n"},
      {"two requests", "GET /rest/v1/hostile_notes?select=id HTTP/1.1\r\nHost: x\r\napikey: " + key +
                           "\r\n\r\n" + post + "Content-Length: 11\r\n\r\n{\"value\":1}"},
  };
  for (const Case& c : cases) {
    RawSocket socket(url);
    socket.send(c.bytes);
    // Closes the sending direction alone, on the descriptor itself, so the socket can still
    // receive. send() has flushed before, so the request goes out ahead of the end.
    ASSERT_EQ(::shutdown(int(socket.socket().socketDescriptor()), SHUT_WR), 0);
    const RawAnswer answer = socket.answer();
    EXPECT_EQ(answer.status, 200) << c.name;
    // Picks the row with two requests, whose second answer must come as well although the sending
    // ended before the first.
    if (c.bytes.count("HTTP/1.1") == 2) {
      EXPECT_EQ(socket.answer().status, 200) << c.name;
    }
    // No further request can come from this side, so the server is expected to close once it has
    // answered.
    EXPECT_TRUE(socket.waitClosed()) << c.name;
  }
}

TEST_F(HostileClient, AtTheConnectionCapIdleConnectionsGiveWay) {
  const QString small = cloud().startExtraServer([](vp::cloud::ServerConfig& config) {
    config.headTimeoutMs = 60000;  // only the cap may close anyone here
    config.idleTimeoutMs = 60000;
    // Both caps are 6, so one address can fill the server and newcomers meet the total cap.
    config.maxConnections = 6;
    config.maxConnectionsPerAddress = 6;
  });
  // One address holds every connection: one mid-request, the others waiting for nothing.
  std::vector<std::unique_ptr<RawSocket>> held;
  for (int i = 0; i < 6; ++i) held.push_back(std::make_unique<RawSocket>(small));
  // The head lacks its blank line, so this connection counts as busy with a request and not as
  // idle.
  held.back()->send("GET /rest/v1/hostile_notes HTTP/1.1\r\nHost: x\r\n");
  std::vector<std::unique_ptr<RawSocket>> callers;  // kept open: each newcomer finds the cap
  for (int i = 0; i < 3; ++i) {
    const QHostAddress from(QStringLiteral("127.0.0.%1").arg(2 + i));
    callers.push_back(std::make_unique<RawSocket>(small, from));
    callers.back()->send("GET /rest/v1/hostile_notes?select=id HTTP/1.1\r\nHost: x\r\napikey: " +
                         key + "\r\n\r\n");
    EXPECT_EQ(callers.back()->answer().status, 200) << "caller " << i;
    // The longest idle gave way; the one mid-request did not.
    EXPECT_TRUE(held[size_t(i)]->waitClosed()) << "idle " << i;
  }
  EXPECT_TRUE(held.back()->connected());
  // The key and the blank line complete the head begun before, so the spared connection still gets
  // its answer.
  held.back()->send("apikey: " + key + "\r\n\r\n");
  EXPECT_EQ(held.back()->answer().status, 200);
}

TEST(ConnectionGroup, IPv6CallersAreCountedByTheirSlash64) {
  // Maps an address to the one its connections are counted under; needs neither server nor
  // database.
  const auto group = [](const char* address) {
    return vp::cloud::connectionGroupOf(QHostAddress(QString::fromLatin1(address)));
  };
  // The first 64 bits are kept and the rest becomes zero: 2001:db8:1:2::1 is counted as
  // 2001:db8:1:2::, and so is the last address of that network.
  EXPECT_EQ(group("2001:db8:1:2::1"), group("2001:db8:1:2:ffff:ffff:ffff:ffff"));
  EXPECT_EQ(group("2001:db8:1:2::1"), QHostAddress(QStringLiteral("2001:db8:1:2::")));
  EXPECT_NE(group("2001:db8:1:2::1"), group("2001:db8:1:3::1"));
  // IPv4 addresses are counted one by one, without grouping.
  EXPECT_EQ(group("198.51.100.7"), QHostAddress(QStringLiteral("198.51.100.7")));
  EXPECT_NE(group("198.51.100.7"), group("198.51.100.8"));
  // An IPv4 address in its mapped IPv6 form must land in the same group as the plain one. Cut to
  // 64 bits like other IPv6 addresses, the mapped ones would all fall into one group.
  EXPECT_EQ(group("::ffff:198.51.100.7"), group("198.51.100.7"));
}

}  // namespace
