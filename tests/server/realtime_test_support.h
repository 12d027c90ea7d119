#pragma once
// A realtime client for the tests: a QWebSocket on the test thread that keeps every message it
// hears, and a bare socket that reads the close code as it was sent.
#include "support/cloud_fixture.h"

#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>

#include <functional>
#include <string>
#include <vector>

namespace vp::test::realtime {

using Json = nlohmann::json;

inline CloudFixture& cloud() { return CloudFixture::instance(); }

inline QUrl socketUrl(const std::string& path = "/realtime/v1/websocket",
                      std::optional<std::string> apikey = std::nullopt) {
  QUrl url(cloud().baseUrl());
  url.setScheme(QStringLiteral("ws"));
  url.setPath(QString::fromStdString(path));
  url.setQuery(QStringLiteral("apikey=%1&vsn=1.0.0")
                   .arg(QString::fromStdString(apikey.value_or(cloud().publishableKey()))));
  return url;
}

class RealtimeClient {
 public:
  explicit RealtimeClient(const QUrl& url = socketUrl()) {
    QObject::connect(&_socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
      _messages.push_back(Json::parse(text.toStdString()));
    });
    QObject::connect(&_socket, &QWebSocket::disconnected, [this] { _closed = true; });
    _socket.open(url);
    cloud().waitUntil([this] { return _closed || _socket.state() == QAbstractSocket::ConnectedState; });
  }

  bool connected() const { return _socket.state() == QAbstractSocket::ConnectedState; }
  bool closed() const { return _closed; }
  QWebSocketProtocol::CloseCode closeCode() const { return _socket.closeCode(); }
  const std::vector<Json>& messages() const { return _messages; }

  void sendText(const QString& text) { _socket.sendTextMessage(text); }
  // Sends {topic, event, payload, ref} and gives the ref.
  std::string push(const std::string& topic, const std::string& event, Json payload) {
    const std::string ref = std::to_string(++_ref);
    sendText(QString::fromStdString(
        Json{{"topic", topic}, {"event", event}, {"payload", std::move(payload)}, {"ref", ref}}.dump()));
    return ref;
  }
  // The reply to ref, once it came.
  Json replyTo(const std::string& ref) {
    Json found;
    cloud().waitUntil([&] {
      for (const Json& message : _messages) {
        if (message.value("event", "") == "phx_reply" && message.value("ref", Json()) == ref) {
          found = message;
          return true;
        }
      }
      return _closed;
    });
    return found;
  }
  // Joins "realtime:<name>" with the given postgres_changes; gives the reply.
  Json join(const std::string& name, Json changes, const std::string& token) {
    return replyTo(push("realtime:" + name, "phx_join",
                        {{"config",
                          {{"broadcast", {{"self", false}}},
                           {"presence", {{"key", ""}}},
                           {"postgres_changes", std::move(changes)}}},
                         {"access_token", token}}));
  }
  // The postgres_changes data heard so far, in order.
  std::vector<Json> changes() const {
    std::vector<Json> out;
    for (const Json& message : _messages) {
      if (message.value("event", "") == "postgres_changes") out.push_back(message["payload"]);
    }
    return out;
  }
  void waitForChanges(size_t count) {
    cloud().waitUntil([&] { return changes().size() >= count || _closed; });
  }
  void waitClosed() { cloud().waitUntil([&] { return _closed; }); }

 private:
  QWebSocket _socket;
  std::vector<Json> _messages;
  bool _closed = false;
  int _ref = 0;
};

// Opens a WebSocket by hand and gives the status code of the server's close frame (Qt's own
// client reports codes it does not know, such as 1012, as a protocol error).
class BareSocket {
 public:
  BareSocket() {
    const QUrl url = socketUrl();
    _socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(url.port()));
    cloud().waitUntil([this] { return _socket.state() == QAbstractSocket::ConnectedState; });
    const QByteArray request = "GET " + url.path().toUtf8() + "?" + url.query().toUtf8() +
                               " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                               "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                               "Sec-WebSocket-Version: 13\r\n\r\n";
    _socket.write(request);
    cloud().waitUntil([this] {
      _buffer += _socket.readAll();
      return _buffer.contains("\r\n\r\n") || _socket.state() != QAbstractSocket::ConnectedState;
    });
    upgraded = _buffer.startsWith("HTTP/1.1 101");
    _buffer = _buffer.mid(_buffer.indexOf("\r\n\r\n") + 4);
  }

  // Waits for a close frame (opcode 8); -1 when the socket ended without one.
  int closeCode() {
    int code = -1;
    cloud().waitUntil([&] {
      _buffer += _socket.readAll();
      while (_buffer.size() >= 2) {
        const int opcode = _buffer[0] & 0x0f;
        const int length = _buffer[1] & 0x7f;  // the server's close and short frames
        if (length > 125 || _buffer.size() < 2 + length) break;
        if (opcode == 8) {
          code = length >= 2 ? (static_cast<uint8_t>(_buffer[2]) << 8) | static_cast<uint8_t>(_buffer[3]) : 1005;
          return true;
        }
        _buffer = _buffer.mid(2 + length);
      }
      return _socket.state() != QAbstractSocket::ConnectedState;
    });
    return code;
  }

  bool upgraded = false;

 private:
  QTcpSocket _socket;
  QByteArray _buffer;
};

}  // namespace vp::test::realtime
