// What an attacker with no more than the publishable key sends the server, over real sockets
// to a server on the fixture's PostgreSQL: each probe checks the answer, and that the server
// still serves someone else afterwards.
#include "support/cloud_fixture.h"

#include "server_config.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QUrl>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using vp::test::CloudFixture;
using vp::test::HttpCall;
using vp::test::HttpReply;

CloudFixture& cloud() { return CloudFixture::instance(); }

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
// frames by hand.
class RawSocket {
 public:
  explicit RawSocket(const QString& baseUrl, const QHostAddress& from = QHostAddress::LocalHost) {
    const QUrl url(baseUrl);
    if (from != QHostAddress::LocalHost) _socket.bind(from);
    _socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(url.port()));
    cloud().waitUntil([this] { return _socket.state() != QAbstractSocket::ConnectingState &&
                                      _socket.state() != QAbstractSocket::HostLookupState; });
  }

  bool connected() const { return _socket.state() == QAbstractSocket::ConnectedState; }
  QTcpSocket& socket() { return _socket; }

  void send(const QByteArray& bytes) {
    _socket.write(bytes);
    _socket.flush();
  }

  // The next answer; status 0 when the connection ended first.
  RawAnswer answer() {
    RawAnswer out;
    cloud().waitUntil([&] {
      _buffer += _socket.readAll();
      const qsizetype end = _buffer.indexOf("\r\n\r\n");
      if (end >= 0) {
        const QByteArray head = _buffer.left(end);
        qint64 length = 0;
        for (const QByteArray& line : head.split('\n')) {
          if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
        }
        if (_buffer.size() >= end + 4 + length) {
          out.head = head;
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
    cloud().waitUntil([this] {
      _buffer += _socket.readAll();
      return !connected();
    });
    return !connected();
  }

  // WebSocket: the upgrade, then masked frames out and the server's frames in.
  bool upgrade(const QString& pathAndQuery) {
    send("GET " + pathAndQuery.toUtf8() +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    cloud().waitUntil([this] {
      _buffer += _socket.readAll();
      return _buffer.contains("\r\n\r\n") || !connected();
    });
    const bool upgraded = _buffer.startsWith("HTTP/1.1 101");
    _buffer = _buffer.mid(_buffer.indexOf("\r\n\r\n") + 4);
    return upgraded;
  }

  void sendFrame(int opcode, const QByteArray& payload) {
    QByteArray frame;
    frame += char(0x80 | opcode);
    const qint64 size = payload.size();
    if (size < 126) {
      frame += char(0x80 | size);
    } else if (size < 65536) {
      frame += char(0x80 | 126);
      frame += char(size >> 8);
      frame += char(size & 0xff);
    } else {
      frame += char(0x80 | 127);
      for (int shift = 56; shift >= 0; shift -= 8) frame += char((size >> shift) & 0xff);
    }
    const quint32 mask = QRandomGenerator::global()->generate();
    const char key[4] = {char(mask >> 24), char(mask >> 16), char(mask >> 8), char(mask)};
    frame.append(key, 4);
    QByteArray masked = payload;
    for (qsizetype i = 0; i < masked.size(); ++i) masked[i] = char(masked[i] ^ key[i % 4]);
    send(frame + masked);
  }

  struct Frame {
    int opcode = -1;  // -1: the connection ended first
    QByteArray payload;
  };
  Frame nextFrame() {
    Frame out;
    cloud().waitUntil([&] {
      _buffer += _socket.readAll();
      if (_buffer.size() >= 2) {
        qint64 length = _buffer[1] & 0x7f;
        qsizetype at = 2;
        if (length == 126 && _buffer.size() >= 4) {
          length = (quint8(_buffer[2]) << 8) | quint8(_buffer[3]);
          at = 4;
        } else if (length == 127 && _buffer.size() >= 10) {
          length = 0;
          for (int i = 0; i < 8; ++i) length = (length << 8) | quint8(_buffer[2 + i]);
          at = 10;
        } else if (length >= 126) {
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
    for (;;) {
      const Frame frame = nextFrame();
      if (frame.opcode == -1 || frame.opcode == 8) return json();
      if (frame.opcode == 1) return json::parse(frame.payload.toStdString());
    }
  }

 private:
  QTcpSocket _socket;
  QByteArray _buffer;
};

class HostileClient : public ::testing::Test {
 protected:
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
      config.maxConnectionsPerAddress = 12;
      config.maxQueuedSocketBytes = 256 * 1024;
    });
    key = QByteArray::fromStdString(cloud().publishableKey());
  }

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
    return QStringLiteral("/realtime/v1/websocket?apikey=%1&vsn=1.0.0").arg(QString::fromLatin1(key));
  }

  QString url;
  QByteArray key;
};

TEST_F(HostileClient, DeepJsonIsRefusedOnEveryRouteAndTheServerStaysUp) {
  const vp::test::CloudSession user = cloud().makeUser();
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
    if (!c.path.startsWith(QLatin1StringView("/auth/"))) {
      const json body = json::parse(reply.body.toStdString(), nullptr, false);
      EXPECT_EQ(body.value("code", ""), "PGRST102") << c.name;
      EXPECT_TRUE(body.contains("details") && body.contains("hint")) << c.name;
    }
    EXPECT_EQ(othersRead(), 200) << "after " << c.name;
  }
  EXPECT_EQ(cloud().sql("SELECT count(*) FROM public.hostile_notes").at(0), "1");

  // Within the limit a deep value goes through whole.
  const std::string fine = nested(500);
  const HttpReply echoed =
      call("POST", "/functions/v1/hostile-echo", QByteArray::fromStdString("{\"a\":" + fine + "}"));
  ASSERT_EQ(echoed.status, 200) << echoed.body.left(200).toStdString();
  EXPECT_EQ(echoed.json()["a"].dump(), fine);

  // A deep realtime frame closes that socket with 1009; a relay frame is not a hello.
  RawSocket realtime(url);
  ASSERT_TRUE(realtime.upgrade(realtimePath()));
  realtime.sendFrame(1, "{\"topic\":\"phoenix\",\"event\":\"heartbeat\",\"payload\":" + deep +
                            ",\"ref\":\"1\"}");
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
    EXPECT_EQ(reply.status / 100, 4) << path.toStdString() << ": " << reply.body.left(200).toStdString();
  }
  EXPECT_EQ(othersRead(), 200);

  RawSocket socket(url);
  ASSERT_TRUE(socket.upgrade(realtimePath()));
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
  const Case cases[] = {
      {"sends nothing", {}},
      {"half a head", "GET /rest/v1/hostile_notes HTTP/1.1\r\nHost: x\r\nap"},
      {"a tenth of its body",
       "POST /rest/v1/hostile_notes HTTP/1.1\r\nHost: x\r\napikey: " + key +
           "\r\nContent-Length: 100\r\n\r\n{\"id\":"},
      {"idle after an answer", get},
  };
  std::vector<std::unique_ptr<RawSocket>> sockets;
  for (const Case& c : cases) {
    sockets.push_back(std::make_unique<RawSocket>(url));
    if (!c.bytes.isEmpty()) sockets.back()->send(c.bytes);
  }
  EXPECT_EQ(sockets.back()->answer().status, 200);
  for (size_t i = 0; i < sockets.size(); ++i) {
    EXPECT_TRUE(sockets[i]->waitClosed()) << cases[i].name;
  }
  // One that keeps sending a byte now and then is closed all the same.
  RawSocket trickle(url);
  const QByteArray slow = "GET /rest/v1/hostile_notes HTTP/1.1\r\nHost: x\r\n";
  qsizetype sent = 0;
  cloud().waitUntil([&] {
    if (trickle.connected() && sent < slow.size()) trickle.send(slow.mid(sent++, 1));
    return !trickle.connected();
  });
  EXPECT_FALSE(trickle.connected());
  EXPECT_EQ(othersRead(), 200);
}

TEST_F(HostileClient, AFloodFromOneAddressLeavesAnotherServed) {
  // The attacker holds every connection its address may have.
  std::vector<std::unique_ptr<RawSocket>> flood;
  for (int i = 0; i < 12; ++i) {
    flood.push_back(std::make_unique<RawSocket>(url));
    flood.back()->send("GET /rest/v1/hostile_notes?select=id HTTP/1.1\r\nHost: x\r\napikey: " +
                       key + "\r\n\r\n");
    ASSERT_EQ(flood.back()->answer().status, 200);
  }
  // More from the same address are turned away at once; another address is served.
  RawSocket extra(url);
  EXPECT_EQ(extra.answer().status, 503);
  EXPECT_TRUE(extra.waitClosed());
  EXPECT_EQ(othersRead(QHostAddress(QStringLiteral("127.0.0.2"))), 200);
  EXPECT_EQ(othersRead(QHostAddress(QStringLiteral("127.0.0.3"))), 200);
  // Once its idle connections are closed, the attacker's address is served again.
  for (auto& socket : flood) EXPECT_TRUE(socket->waitClosed());
  EXPECT_EQ(othersRead(QHostAddress::LocalHost), 200);
}

TEST_F(HostileClient, ARealtimeClientThatDoesNotReadIsDropped) {
  RawSocket reader(url);
  ASSERT_TRUE(reader.upgrade(realtimePath()));
  // It stops reading at a few kilobytes; its frames each ask for an answer of 200 KB.
  reader.socket().setReadBufferSize(4096);
  const QByteArray topic(200 * 1024, 't');
  const QByteArray frame = "{\"topic\":\"" + topic + "\",\"event\":\"x\",\"payload\":{},\"ref\":\"1\"}";
  int sent = 0;
  cloud().waitUntil([&] {
    if (reader.connected() && reader.socket().bytesToWrite() < 1024 * 1024 && sent < 400) {
      reader.sendFrame(1, frame);
      ++sent;
    }
    return !reader.connected() || sent >= 400;
  });
  EXPECT_FALSE(reader.connected()) << sent << " frames sent";
  EXPECT_LT(sent, 400);
  // Others are still served, over HTTP and realtime.
  EXPECT_EQ(othersRead(), 200);
  RawSocket other(url);
  ASSERT_TRUE(other.upgrade(realtimePath()));
  other.sendFrame(1, "{\"topic\":\"phoenix\",\"event\":\"heartbeat\",\"payload\":{},\"ref\":\"9\"}");
  EXPECT_EQ(other.nextMessage().value("ref", ""), "9");
}

TEST_F(HostileClient, MalformedHeadsGetTheirStatusAndPipelinedRequestsTheirAnswers) {
  struct Case {
    const char* name;
    QByteArray bytes;
    int status;
  };
  const QByteArray post = "POST /rest/v1/rpc/hostile_echo HTTP/1.1\r\nHost: x\r\napikey: " + key +
                          "\r\nContent-Type: application/json\r\n";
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
  socket.send(post + "Transfer-Encoding: chunked\r\n\r\n5\r\n{\"val\r\n9;x=y\r\nue\":[1]}\r\n0\r\n\r\n" +
              "GET /rest/v1/hostile_notes?select=id HTTP/1.1\r\nHost: x\r\napikey: " + key + "\r\n\r\n");
  const RawAnswer first = socket.answer();
  EXPECT_EQ(first.status, 200) << first.body.toStdString();
  EXPECT_EQ(json::parse(first.body.toStdString()), json::array({1}));
  const RawAnswer second = socket.answer();
  EXPECT_EQ(second.status, 200);
  EXPECT_EQ(json::parse(second.body.toStdString()), json::parse(R"([{"id":1}])"));
}

}  // namespace
