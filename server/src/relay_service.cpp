#include "relay_service.h"

#include "json_limits.h"

#include <QLoggingCategory>
#include <QStringDecoder>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vp::cloud::relay {

namespace {

Q_LOGGING_CATEGORY(lcRelay, "vp.cloud.relay")

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr QLatin1StringView kPrefix("/relay/");
constexpr QLatin1StringView kRoomsPath("/relay/v1/rooms/");
constexpr QLatin1StringView kControlPath("/relay/v1/control");
constexpr auto kTryAgain = static_cast<QWebSocketProtocol::CloseCode>(1013);

// The event's sender, when the frame is a JSON object naming one.
std::optional<std::string> senderOf(const json& event) {
  if (!event.is_object()) return std::nullopt;
  const auto it = event.find("sender");
  if (it == event.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool isHello(const json& event) {
  auto it = event.find("t");
  if (it == event.end() || it->is_null()) it = event.find("type");
  return it != event.end() && *it == "peer:hello";
}

}  // namespace

bool isRelayRoomId(QStringView id) {
  if (id.size() != 10) return false;
  for (QChar c : id) {
    const char16_t u = c.unicode();
    if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))) return false;
  }
  return true;
}

// What a test has scripted for the next socket of a room.
struct RelayService::Script {
  enum class Action { refuse, close, abort } action = Action::refuse;
  int code = 1000;
  QString reason;
  int afterFrames = 0;
};

struct RelayService::RoomModes {
  bool echo = false;    // frames go back to their sender too
  bool leaves = false;  // a bound socket's end is told to the room as its peer:leave
  bool raw = false;     // no sender binding
  std::deque<Script> next;
};

struct RelayService::Peer {
  quint64 id = 0;
  QString room;
  std::unique_ptr<QWebSocket> socket;
  std::optional<std::string> identity;
  Clock::time_point lastPong;
  std::optional<Script> script;
  int frames = 0;
};

RelayService::RelayService(bool testModes, QObject* parent, RelaySettings settings)
    : QObject(parent), _testModes(testModes), _settings(settings) {
  _pingTimer.setInterval(_settings.pingIntervalMs);
  connect(&_pingTimer, &QTimer::timeout, this, &RelayService::pingAll);
  _pingTimer.start();
}

RelayService::~RelayService() {
  for (auto& [id, peer] : _peers) {
    peer->socket->disconnect(this);
    peer->socket->abort();
  }
  for (auto& s : _controls) {
    s->disconnect(this);
    s->abort();
  }
}

bool RelayService::take(std::unique_ptr<QWebSocket>& socket) {
  const QString path = socket->requestUrl().path(QUrl::FullyEncoded);
  if (!path.startsWith(kPrefix)) return false;
  std::unique_ptr<QWebSocket> s = std::move(socket);
  if (path.startsWith(kRoomsPath) && isRelayRoomId(QStringView(path).mid(kRoomsPath.size()))) {
    accept(std::move(s), path.mid(kRoomsPath.size()));
  } else if (_testModes && path == kControlPath) {
    QWebSocket* raw = s.get();
    connect(raw, &QWebSocket::textMessageReceived, this, [this, raw](const QString& text) { control(raw, text); });
    connect(raw, &QWebSocket::disconnected, this, [this, raw] {
      auto found = std::find_if(_controls.begin(), _controls.end(), [raw](const auto& c) { return c.get() == raw; });
      if (found == _controls.end()) return;
      found->release()->deleteLater();
      _controls.erase(found);
    });
    _controls.push_back(std::move(s));
  } else {
    s->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Not a room"));
    s.release()->deleteLater();
  }
  return true;
}

void RelayService::accept(std::unique_ptr<QWebSocket> socket, const QString& room) {
  const quint64 id = _nextId++;
  auto peer = std::make_unique<Peer>();
  peer->id = id;
  peer->room = room;
  peer->lastPong = Clock::now();
  peer->socket = std::move(socket);
  peer->socket->setMaxAllowedIncomingMessageSize(_settings.maxFrameBytes);
  peer->socket->setMaxAllowedIncomingFrameSize(_settings.maxFrameBytes);
  QWebSocket* s = peer->socket.get();
  connect(s, &QWebSocket::textMessageReceived, this,
          [this, id](const QString& text) { onFrame(id, text.toUtf8(), false); });
  connect(s, &QWebSocket::binaryMessageReceived, this,
          [this, id](const QByteArray& bytes) { onFrame(id, bytes, true); });
  connect(s, &QWebSocket::pong, this, [this, id] {
    if (auto found = _peers.find(id); found != _peers.end()) found->second->lastPong = Clock::now();
  });
  connect(s, &QWebSocket::disconnected, this, [this, id] { drop(id); });
  if (_testModes) {
    auto modes = _modes.find(room);
    if (modes != _modes.end() && !modes->second.next.empty()) {
      peer->script = modes->second.next.front();
      modes->second.next.pop_front();
    }
  }
  Peer& p = *peer;
  _peers.emplace(id, std::move(peer));
  _rooms[room].push_back(id);
  if (p.script && p.script->afterFrames == 0) act(p);
}

void RelayService::act(Peer& peer) {
  const Script script = *peer.script;
  peer.script.reset();
  switch (script.action) {
    case Script::Action::refuse:
      peer.socket->close(QWebSocketProtocol::CloseCodePolicyViolated, script.reason);
      break;
    case Script::Action::close:
      peer.socket->close(static_cast<QWebSocketProtocol::CloseCode>(script.code), script.reason);
      break;
    case Script::Action::abort:
      peer.socket->abort();
      break;
  }
}

void RelayService::onFrame(quint64 id, const QByteArray& utf8, bool binary) {
  auto found = _peers.find(id);
  if (found == _peers.end()) return;
  Peer& peer = *found->second;
  if (peer.socket->state() != QAbstractSocket::ConnectedState) return;
  const RoomModes* modes = nullptr;
  if (_testModes) {
    if (auto m = _modes.find(peer.room); m != _modes.end()) modes = &m->second;
  }
  if (!modes || !modes->raw) {
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = strict.decode(utf8);
    const json event = strict.hasError() ? json() : parseOuterJson(text.toStdString()).value;
    const auto sender = senderOf(event);
    if (!peer.identity) {
      if (!sender || !isHello(event)) {
        peer.socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("First frame must be peer:hello"));
        return;
      }
      for (quint64 other : _rooms[peer.room]) {
        const Peer& o = *_peers.at(other);
        if (other != id && o.identity == sender && o.socket->state() == QAbstractSocket::ConnectedState) {
          peer.socket->close(kTryAgain, QStringLiteral("Participant id in use"));
          return;
        }
      }
      peer.identity = sender;
    } else if (sender != peer.identity) {
      qCDebug(lcRelay) << "dropped a frame under another sender in room" << peer.room;
      return;
    }
  }
  forward(peer, utf8, binary);
  if (peer.script && ++peer.frames >= peer.script->afterFrames) act(peer);
}

void RelayService::forward(Peer& from, const QByteArray& utf8, bool binary) {
  const bool echo = _testModes && _modes.count(from.room) && _modes[from.room].echo;
  const QString text = binary ? QString() : QString::fromUtf8(utf8);
  for (quint64 to : _rooms[from.room]) {
    if (to == from.id && !echo) continue;
    QWebSocket* s = _peers.at(to)->socket.get();
    if (s->state() != QAbstractSocket::ConnectedState) continue;
    if (binary) {
      s->sendBinaryMessage(utf8);
    } else {
      s->sendTextMessage(text);
    }
  }
}

void RelayService::drop(quint64 id) {
  auto found = _peers.find(id);
  if (found == _peers.end()) return;
  const QString room = found->second->room;
  const auto identity = found->second->identity;
  // Deleted later: this runs inside the socket's own signal.
  found->second->socket.release()->deleteLater();
  _peers.erase(found);
  auto& members = _rooms[room];
  std::erase(members, id);
  if (members.empty()) {
    _rooms.erase(room);
    return;
  }
  if (_testModes && identity && _modes.count(room) && _modes[room].leaves) {
    const QString leave = QString::fromStdString(json{{"t", "peer:leave"}, {"sender", *identity}}.dump());
    for (quint64 to : members) _peers.at(to)->socket->sendTextMessage(leave);
  }
}

void RelayService::pingAll() {
  const auto oldest = Clock::now() - std::chrono::milliseconds(2 * _settings.pingIntervalMs);
  std::vector<quint64> dead;
  for (auto& [id, peer] : _peers) {
    if (peer->lastPong < oldest) {
      dead.push_back(id);
    } else {
      peer->socket->ping();
    }
  }
  // An abort reports the disconnection at once, which takes the peer off the map.
  for (quint64 id : dead) {
    if (auto found = _peers.find(id); found != _peers.end()) found->second->socket->abort();
  }
}

// {"room": id, "echo", "leaves", "raw": bool (each optional), "reset": true,
//  "next": [{"action": "refuse" | "close" | "abort", "code", "reason", "afterFrames"}]}
void RelayService::control(QWebSocket* socket, const QString& text) {
  const json command = json::parse(text.toStdString(), nullptr, false);
  if (!command.is_object() || !command.contains("room") || !command["room"].is_string()) {
    socket->sendTextMessage(QStringLiteral(R"({"ok":false})"));
    return;
  }
  const QString room = QString::fromStdString(command["room"].get<std::string>());
  if (command.value("reset", false)) _modes.erase(room);
  RoomModes& modes = _modes[room];
  modes.echo = command.value("echo", modes.echo);
  modes.leaves = command.value("leaves", modes.leaves);
  modes.raw = command.value("raw", modes.raw);
  for (const auto& n : command.value("next", json::array())) {
    Script s;
    const std::string action = n.value("action", "refuse");
    s.action = action == "close" ? Script::Action::close
               : action == "abort" ? Script::Action::abort
                                   : Script::Action::refuse;
    s.code = n.value("code", 1000);
    s.reason = QString::fromStdString(n.value("reason", std::string()));
    s.afterFrames = n.value("afterFrames", 0);
    modes.next.push_back(s);
  }
  socket->sendTextMessage(QStringLiteral(R"({"ok":true})"));
}

}  // namespace vp::cloud::relay
