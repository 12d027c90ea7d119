#include "relay_service.h"

#include "json_limits.h"

#include <QLoggingCategory>
#include <QStringDecoder>
#include <QUrl>
#include <QUrlQuery>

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
constexpr QLatin1StringView kSessionEnded("Session ended");

// What only the room's host may send.
constexpr std::string_view kHostEvents[] = {
    "state:snapshot",      "state:snapshot:chunk", "session:init:meta", "session:init:chunk",
    "screenshot:set:meta", "screenshot:set:chunk", "screenshot:clear",  "trade:data:set",
    "trade:data:clear",    "perm:set",             "perm:set:all"};

// The event's sender, when the frame is a JSON object naming one.
std::optional<std::string> senderOf(const json& event) {
  if (!event.is_object()) return std::nullopt;
  const auto it = event.find("sender");
  if (it == event.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string typeOf(const json& event) {
  if (!event.is_object()) return {};
  auto it = event.find("t");
  if (it == event.end() || it->is_null()) it = event.find("type");
  return it != event.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool isHostEvent(const std::string& type) {
  return std::find(std::begin(kHostEvents), std::end(kHostEvents), type) != std::end(kHostEvents);
}

QString leaveOf(const std::string& identity) {
  return QString::fromStdString(json{{"t", "peer:leave"}, {"sender", identity}}.dump());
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
  bool leaves = false;  // kept for old scripts: every bound socket's end is told now
  bool raw = false;     // no sender binding
  std::deque<Script> next;
};

struct RelayService::Peer {
  quint64 id = 0;
  QString room;
  std::unique_ptr<QWebSocket> socket;
  QString key;            // the address's "key": reclaims the identity after a drop
  bool wantsHost = false; // the address's "role=host"
  std::optional<std::string> identity;
  QString hello;          // its last hello, told to later joiners
  bool gone = false;      // said goodbye, was replaced or ended: no leave is told for it
  bool overfull = false;  // more unsent than the cap: being dropped
  Clock::time_point lastPong;
  std::optional<Script> script;
  int frames = 0;
};

struct RelayService::Room {
  std::vector<quint64> members;        // sockets in joining order
  std::map<std::string, QString> keys; // every identity bound in the room's life
  std::optional<std::string> host;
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
  const QUrlQuery query(socket->requestUrl());
  peer->key = query.queryItemValue(QStringLiteral("key"));
  peer->wantsHost = query.queryItemValue(QStringLiteral("role")) == QLatin1String("host");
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
  _rooms[room].members.push_back(id);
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
  if (peer.socket->state() != QAbstractSocket::ConnectedState || peer.gone) return;
  const RoomModes* modes = nullptr;
  if (_testModes) {
    if (auto m = _modes.find(peer.room); m != _modes.end()) modes = &m->second;
  }
  bool goodbye = false;
  if (!modes || !modes->raw) {
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const std::string text = QString(strict.decode(utf8)).toStdString();
    json event;
    if (!strict.hasError()) {
      event = parseOuterJson(text, {std::string::npos, _settings.maxJsonDepth}).value;
    }
    const auto sender = senderOf(event);
    const std::string type = typeOf(event);
    if (!peer.identity) {
      if (!sender || type != "peer:hello") {
        peer.socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("First frame must be peer:hello"));
        return;
      }
      if (!bind(peer, *sender, utf8)) return;
    } else if (sender != peer.identity) {
      qCDebug(lcRelay) << "dropped a frame under another sender in room" << peer.room;
      return;
    } else if (type == "peer:hello") {
      peer.hello = QString::fromUtf8(utf8);
    }
    if (isHostEvent(type) && _rooms[peer.room].host != peer.identity) {
      qCDebug(lcRelay) << "dropped a host event from a viewer in room" << peer.room;
      return;
    }
    goodbye = type == "peer:leave";
  }
  forward(peer, utf8, binary);
  if (goodbye) {
    peer.gone = true;
    if (_rooms[peer.room].host == peer.identity) endRoom(peer.room);
    return;
  }
  if (peer.script && ++peer.frames >= peer.script->afterFrames) act(peer);
}

// Binds the socket to its hello's sender; false when it was refused (and is closing).
bool RelayService::bind(Peer& peer, const std::string& sender, const QByteArray& hello) {
  Room& room = _rooms[peer.room];
  const auto bound = room.keys.find(sender);
  if (bound != room.keys.end() && (peer.key.isEmpty() || bound->second != peer.key)) {
    peer.socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Participant id taken"));
    return false;
  }
  if (peer.wantsHost && room.host && *room.host != sender) {
    peer.socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Room has a host"));
    return false;
  }
  if (bound == room.keys.end()) room.keys.emplace(sender, peer.key);
  if (peer.wantsHost && !room.host) room.host = sender;
  peer.identity = sender;
  peer.hello = QString::fromUtf8(hello);
  // The same participant on a new socket: the old one goes without a leave.
  std::vector<QWebSocket*> stale;
  for (quint64 other : room.members) {
    Peer& o = *_peers.at(other);
    if (other == peer.id || o.gone || o.identity != sender) continue;
    o.gone = true;
    stale.push_back(o.socket.get());
  }
  for (quint64 other : room.members) {
    Peer& o = *_peers.at(other);
    if (other != peer.id && !o.gone && o.identity && !o.hello.isEmpty()) sendTo(peer, o.hello);
  }
  for (QWebSocket* s : stale) s->close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("Replaced"));
  return true;
}

void RelayService::forward(Peer& from, const QByteArray& utf8, bool binary) {
  const bool echo = _testModes && _modes.count(from.room) && _modes[from.room].echo;
  const QString text = binary ? QString() : QString::fromUtf8(utf8);
  for (quint64 to : _rooms[from.room].members) {
    if (to == from.id && !echo) continue;
    Peer& peer = *_peers.at(to);
    if (binary) {
      sendTo(peer, {}, &utf8);
    } else {
      sendTo(peer, text);
    }
  }
}

// A socket that has more than the cap unsent is aborted on the next turn, never inside the
// loop that sends, and gets nothing more meanwhile; its end then tells its leave.
void RelayService::sendTo(Peer& to, const QString& text, const QByteArray* binary) {
  QWebSocket* s = to.socket.get();
  if (to.overfull || s->state() != QAbstractSocket::ConnectedState) return;
  if (binary) {
    s->sendBinaryMessage(*binary);
  } else {
    s->sendTextMessage(text);
  }
  if (s->bytesToWrite() <= _settings.maxQueuedBytes) return;
  to.overfull = true;
  qCWarning(lcRelay) << "dropped a socket that does not read, in room" << to.room;
  QMetaObject::invokeMethod(
      this,
      [this, id = to.id] {
        if (auto found = _peers.find(id); found != _peers.end()) found->second->socket->abort();
      },
      Qt::QueuedConnection);
}

void RelayService::drop(quint64 id) {
  auto found = _peers.find(id);
  if (found == _peers.end()) return;
  const QString room = found->second->room;
  const auto identity = found->second->identity;
  const bool gone = found->second->gone;
  // Deleted later: this runs inside the socket's own signal.
  found->second->socket->disconnect(this);
  found->second->socket.release()->deleteLater();
  _peers.erase(found);
  Room& r = _rooms[room];
  std::erase(r.members, id);
  if (r.members.empty()) {
    _rooms.erase(room);
    return;
  }
  if (!identity || gone) return;
  const QString leave = leaveOf(*identity);
  for (quint64 to : r.members) sendTo(*_peers.at(to), leave);
}

// The host left for good: every other socket of the room is closed, which ends the room.
void RelayService::endRoom(const QString& room) {
  auto r = _rooms.find(room);
  if (r == _rooms.end()) return;
  for (quint64 to : std::vector<quint64>(r->second.members)) {
    auto p = _peers.find(to);
    if (p == _peers.end() || p->second->identity == r->second.host) continue;
    p->second->gone = true;
    p->second->socket->close(QWebSocketProtocol::CloseCodeNormal, kSessionEnded);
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
