#include "relay_service.h"

#include "json_limits.h"
#include "pg_connection.h"
#include "request_context.h"
#include "worker_pool.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QUrl>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vp::cloud::relay {

namespace {

Q_LOGGING_CATEGORY(lcRelay, "vp.cloud.relay")

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr QLatin1StringView kPrefix("/relay/");
constexpr QLatin1StringView kRoomsPath("/relay/v1/rooms/");
constexpr QLatin1StringView kControlPath("/relay/v1/control");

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

QWebSocketProtocol::CloseCode closeCode(int code) { return static_cast<QWebSocketProtocol::CloseCode>(code); }

// "Try again later": the store could not be reached; clients come back.
constexpr int kTryAgainCode = 1013;

// ---- the store in PostgreSQL ----

class PgRoomStore final : public RoomStore {
 public:
  PgRoomStore(WorkerPool& pool, QObject* context) : _pool(pool), _context(context) {}

  void state(const QString& room, std::function<void(std::optional<State>)> done) override {
    run([room = room.toStdString()](PgConnection& db) {
      const PgResult r = db.exec("SELECT host_participant_id, ended FROM relay.room_state($1)", {room});
      State s;
      if (r.rows() > 0) {
        s.hostParticipant = std::string(r.text(0, 0));
        s.ended = r.text(0, 1) == "t";
      }
      return s;
    }, std::move(done));
  }

  void claim(const QString& room, const JwtClaims& host, const std::string& participant,
             std::function<void(Claim)> done) override {
    run([room = room.toStdString(), host, participant](PgConnection& db) {
      if (!sessionIsActive(db, host)) return Claim::signedOut;
      const std::string answer(
          db.exec("SELECT relay.claim_host($1, $2::uuid, $3)", {room, host.sub, participant}).text(0, 0));
      if (answer == "ok") return Claim::ok;
      if (answer == "ended") return Claim::ended;
      return Claim::taken;
    }, [done = std::move(done)](std::optional<Claim> c) { done(c.value_or(Claim::failed)); });
  }

  void end(const QString& room, std::function<void()> done) override {
    run([room = room.toStdString()](PgConnection& db) {
      db.exec("SELECT relay.end_room($1)", {room});
      return true;
    }, std::function<void(std::optional<bool>)>([done = std::move(done)](std::optional<bool>) { done(); }));
  }

  void touch(const std::vector<QString>& rooms) override {
    json ids = json::array();
    for (const QString& r : rooms) ids.push_back(r.toStdString());
    run([ids = ids.dump()](PgConnection& db) {
      db.exec("SELECT relay.touch_rooms(ARRAY(SELECT jsonb_array_elements_text($1::jsonb)))", {ids});
      return true;
    }, std::function<void(std::optional<bool>)>());
  }

 private:
  // Runs `job` on a worker and hands its result (nullopt when it threw) to `done` on the
  // context's thread. The pool stops before the context goes, so no answer outlives it.
  template <class Job, class Done>
  void run(Job job, Done done) {
    using Result = std::invoke_result_t<Job&, PgConnection&>;
    std::function<void(std::optional<Result>)> callback = std::move(done);
    QObject* context = _context;
    _pool.post([job = std::move(job), done = std::move(callback), context](PgConnection& db) mutable {
      std::optional<Result> result;
      try {
        db.ensureOpen();
        result = job(db);
      } catch (const std::exception& e) {
        qCWarning(lcRelay, "the room store failed: %s", e.what());
      }
      if (!done) return;
      QMetaObject::invokeMethod(
          context, [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); },
          Qt::QueuedConnection);
    });
  }

  WorkerPool& _pool;
  QObject* _context;
};

}  // namespace

std::unique_ptr<RoomStore> makePgRoomStore(WorkerPool& pool, QObject* context) {
  return std::make_unique<PgRoomStore>(pool, context);
}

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
  QHostAddress address;
  QString key;             // the address's "key": takes the identity over from a stale socket
  bool wantsHost = false;  // the address's "role=host"
  std::optional<JwtClaims> hostToken;  // the verified token a host's socket came with
  std::optional<std::string> identity;
  QString hello;           // its last hello, told to later joiners
  bool gone = false;       // said goodbye, was replaced or ended: no leave is told for it
  bool overfull = false;   // too far behind: being dropped, gets nothing more
  bool checking = false;   // its hello is being checked; its frames wait in `held`
  bool ended = false;      // its socket ended while it was checked: dropped once that is done
  std::vector<std::pair<QByteArray, bool>> held;
  qint64 heldBytes = 0;
  qint64 queued = 0;       // handed to the socket, not yet written
  Clock::time_point progress;  // when it last wrote (or, idle and caught up, was handed a frame)
  // When it came and when it was bound, on one count: a socket hears a hello forwarded to it
  // once it is there, so only hellos bound before it came are told again.
  quint64 cameAt = 0;
  quint64 boundAt = 0;
  Clock::time_point lastPong;
  std::optional<Script> script;
  int frames = 0;
};

struct RelayService::Room {
  std::vector<quint64> members;         // sockets in joining order
  std::map<std::string, QString> keys;  // identities held by a socket now, with their keys
  std::optional<std::string> host;      // the host's participant id, once known
  bool stateKnown = false;              // host and ended are the store's (or no store)
  bool ended = false;
  bool loading = false;                 // the store is being read
  struct Awaiting {
    quint64 id;
    std::string sender;
    QByteArray hello;
    bool binary;
  };
  std::vector<Awaiting> awaiting;       // hellos waiting for that read, in their order
};

RelayService::RelayService(bool testModes, std::string jwtSecret, QObject* parent, RelaySettings settings)
    : QObject(parent), _testModes(testModes), _jwtSecret(std::move(jwtSecret)), _settings(settings) {
  _pingTimer.setInterval(_settings.pingIntervalMs);
  connect(&_pingTimer, &QTimer::timeout, this, &RelayService::pingAll);
  _pingTimer.start();
  _touchTimer.setInterval(_settings.touchIntervalMs);
  connect(&_touchTimer, &QTimer::timeout, this, &RelayService::touchRooms);
  _touchTimer.start();
  _trimTimer.setSingleShot(true);
  _trimTimer.setInterval(100);
  connect(&_trimTimer, &QTimer::timeout, this, [this] {
    _freedSinceTrim = 0;
#if defined(__GLIBC__)
    // Freed queues otherwise stay with the process, above all under a high trim threshold.
    malloc_trim(0);
#endif
  });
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

void RelayService::setStore(std::unique_ptr<RoomStore> store) { _store = std::move(store); }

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
    refuseAtOnce(std::move(s), QWebSocketProtocol::CloseCodePolicyViolated, "Not a room");
  }
  return true;
}

void RelayService::refuseAtOnce(std::unique_ptr<QWebSocket> socket, int code, const char* reason) {
  socket->close(closeCode(code), QString::fromLatin1(reason));
  socket.release()->deleteLater();
}

void RelayService::accept(std::unique_ptr<QWebSocket> socket, const QString& room) {
  const QHostAddress address = socket->peerAddress();
  if (_perAddress.value(address) >= _settings.maxSocketsPerAddress) {
    refuseAtOnce(std::move(socket), QWebSocketProtocol::CloseCodePolicyViolated, kTooManyFromAddress);
    return;
  }
  const QUrlQuery query(socket->requestUrl());
  const bool wantsHost = query.queryItemValue(QStringLiteral("role")) == QLatin1String("host");
  std::optional<JwtClaims> hostToken;
  if (wantsHost) {
    // The token is never logged; only whether it passed.
    static constexpr QByteArrayView kBearer("Bearer ");
    const QByteArray authorization = socket->request().rawHeader("Authorization");
    if (!authorization.startsWith(kBearer)) {
      refuseAtOnce(std::move(socket), QWebSocketProtocol::CloseCodePolicyViolated, kSignInToHost);
      return;
    }
    JwtVerifyResult verified = verifyAccessToken(authorization.mid(kBearer.size()).toStdString(), _jwtSecret,
                                                 QDateTime::currentSecsSinceEpoch());
    if (verified.error == JwtError::expired) {
      refuseAtOnce(std::move(socket), kHostTokenExpiredCode, kHostTokenExpired);
      return;
    }
    if (!verified.claims || verified.claims->role != "authenticated" || verified.claims->sub.empty()) {
      refuseAtOnce(std::move(socket), QWebSocketProtocol::CloseCodePolicyViolated, kSignInToHost);
      return;
    }
    hostToken = std::move(verified.claims);
  }

  const quint64 id = _nextId++;
  auto peer = std::make_unique<Peer>();
  peer->id = id;
  peer->room = room;
  peer->address = address;
  peer->lastPong = Clock::now();
  peer->cameAt = ++_order;
  peer->progress = peer->lastPong;
  peer->key = query.queryItemValue(QStringLiteral("key"));
  peer->wantsHost = wantsHost;
  peer->hostToken = std::move(hostToken);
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
  connect(s, &QWebSocket::bytesWritten, this, [this, id](qint64 bytes) {
    auto found = _peers.find(id);
    if (found == _peers.end() || found->second->overfull) return;
    Peer& p = *found->second;
    const qint64 written = std::min(bytes, p.queued);
    p.queued -= written;
    _queuedTotal -= written;
    p.progress = Clock::now();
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
  ++_perAddress[address];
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
      peer.socket->close(closeCode(script.code), script.reason);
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
  if ((!peer.ended && peer.socket->state() != QAbstractSocket::ConnectedState) || peer.gone) return;
  if (peer.checking) {
    peer.heldBytes += utf8.size();
    if (peer.heldBytes > _settings.maxHeldBytes) {
      peer.held.clear();
      peer.socket->close(QWebSocketProtocol::CloseCodeTooMuchData, QStringLiteral("Too much before the hello was taken"));
      return;
    }
    peer.held.emplace_back(utf8, binary);
    return;
  }
  const RoomModes* modes = nullptr;
  if (_testModes) {
    if (auto m = _modes.find(peer.room); m != _modes.end()) modes = &m->second;
  }
  if (modes && modes->raw) {
    deliver(peer, utf8, binary, {});
    return;
  }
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
    admit(peer, *sender, utf8, binary);
    return;
  }
  if (sender != peer.identity) {
    qCDebug(lcRelay) << "dropped a frame under another sender in room" << peer.room;
    return;
  }
  if (type == "peer:hello") peer.hello = QString::fromUtf8(utf8);
  deliver(peer, utf8, binary, type);
}

// A hello checked against the room: the host's claim goes to the store; a viewer's needs the
// room's host and end, read once per room.
void RelayService::admit(Peer& peer, const std::string& sender, const QByteArray& hello, bool binary) {
  Room& room = _rooms[peer.room];
  const quint64 id = peer.id;
  if (peer.wantsHost) {
    if (room.host && *room.host != sender) {
      peer.socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QString::fromLatin1(kRoomHasHost));
      return;
    }
    if (!_store || !peer.hostToken) {
      finishAdmission(id, sender, hello, binary, 0, nullptr);
      return;
    }
    peer.checking = true;
    _store->claim(peer.room, *peer.hostToken, sender, [this, id, sender, hello, binary](RoomStore::Claim claim) {
      switch (claim) {
        case RoomStore::Claim::ok: {
          auto found = _peers.find(id);
          if (found != _peers.end()) {
            Room& r = _rooms[found->second->room];
            r.host = sender;
            r.stateKnown = true;
            r.ended = false;
          }
          finishAdmission(id, sender, hello, binary, 0, nullptr);
          return;
        }
        case RoomStore::Claim::taken:
          return finishAdmission(id, sender, hello, binary, QWebSocketProtocol::CloseCodePolicyViolated, kRoomHasHost);
        case RoomStore::Claim::ended:
          // Not 1000: the host's app would come back forever.
          return finishAdmission(id, sender, hello, binary, QWebSocketProtocol::CloseCodePolicyViolated, kSessionEnded);
        case RoomStore::Claim::signedOut:
          return finishAdmission(id, sender, hello, binary, QWebSocketProtocol::CloseCodePolicyViolated, kSignInToHost);
        case RoomStore::Claim::failed:
          return finishAdmission(id, sender, hello, binary, kTryAgainCode, kTryAgain);
      }
    });
    return;
  }
  if (room.stateKnown || !_store) {
    finishAdmission(id, sender, hello, binary, 0, nullptr);
    return;
  }
  // One read per room; hellos that come meanwhile are taken in their order once it is in.
  peer.checking = true;
  room.awaiting.push_back({id, sender, hello, binary});
  if (room.loading) return;
  room.loading = true;
  const QString name = peer.room;
  _store->state(name, [this, name](std::optional<RoomStore::State> state) {
    auto found = _rooms.find(name);
    if (found == _rooms.end()) return;
    Room& r = found->second;
    r.loading = false;
    if (state && !r.stateKnown) {
      if (!r.host) r.host = state->hostParticipant;
      r.ended = r.ended || state->ended || _endsInFlight.count(name) > 0;
      r.stateKnown = true;
    }
    const auto awaiting = std::move(r.awaiting);
    r.awaiting.clear();
    for (const auto& a : awaiting) {
      if (state) {
        finishAdmission(a.id, a.sender, a.hello, a.binary, 0, nullptr);
      } else {
        finishAdmission(a.id, a.sender, a.hello, a.binary, kTryAgainCode, kTryAgain);
      }
    }
  });
}

// closeCode 0: admitted unless the room says otherwise; else the socket is closed with it.
void RelayService::finishAdmission(quint64 id, const std::string& sender, const QByteArray& hello, bool binary,
                                   int code, const char* reason) {
  auto found = _peers.find(id);
  if (found == _peers.end()) return;
  Peer& peer = *found->second;
  peer.checking = false;
  std::vector<std::pair<QByteArray, bool>> held = std::move(peer.held);
  peer.held.clear();
  peer.heldBytes = 0;
  // A socket that ended meanwhile still has its frames told (a host's goodbye ends the room),
  // then goes.
  struct DropAfter {
    RelayService* relay;
    quint64 id;
    bool ended;
    ~DropAfter() {
      if (ended) relay->drop(id);
    }
  } dropAfter{this, id, peer.ended};
  if (peer.gone || (!peer.ended && peer.socket->state() != QAbstractSocket::ConnectedState)) return;
  const Room& room = _rooms[peer.room];
  if (code == 0 && room.ended) {
    code = peer.wantsHost ? QWebSocketProtocol::CloseCodePolicyViolated : QWebSocketProtocol::CloseCodeNormal;
    reason = kSessionEnded;
  } else if (code == 0 && !peer.wantsHost && room.host == sender) {
    code = QWebSocketProtocol::CloseCodePolicyViolated;
    reason = kIdTaken;
  }
  if (code != 0) {
    if (!peer.ended) peer.socket->close(closeCode(code), QString::fromLatin1(reason));
    return;
  }
  if (!bind(peer, sender, hello)) return;
  deliver(peer, hello, binary, "peer:hello");
  for (const auto& [frame, isBinary] : held) onFrame(id, frame, isBinary);
}

// Binds the socket to its hello's sender; false when it was refused (and is closing).
bool RelayService::bind(Peer& peer, const std::string& sender, const QByteArray& hello) {
  Room& room = _rooms[peer.room];
  const bool rightfulHost = peer.wantsHost && peer.hostToken && _store && room.host == sender;
  const auto bound = room.keys.find(sender);
  if (!rightfulHost && bound != room.keys.end() && (peer.key.isEmpty() || bound->second != peer.key)) {
    peer.socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QString::fromLatin1(kIdTaken));
    return false;
  }
  if (peer.wantsHost && room.host && *room.host != sender) {
    peer.socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QString::fromLatin1(kRoomHasHost));
    return false;
  }
  room.keys[sender] = peer.key;
  if (peer.wantsHost && !room.host) room.host = sender;
  peer.identity = sender;
  peer.hello = QString::fromUtf8(hello);
  peer.boundAt = ++_order;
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
    if (other != peer.id && !o.gone && o.identity && !o.hello.isEmpty() && o.boundAt < peer.cameAt) {
      sendTo(peer, o.hello);
    }
  }
  for (QWebSocket* s : stale) s->close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("Replaced"));
  return true;
}

void RelayService::deliver(Peer& peer, const QByteArray& utf8, bool binary, const std::string& type) {
  const bool raw = type.empty() && _testModes && _modes.count(peer.room) && _modes[peer.room].raw;
  if (!raw && isHostEvent(type) && _rooms[peer.room].host != peer.identity) {
    qCDebug(lcRelay) << "dropped a host event from a viewer in room" << peer.room;
    return;
  }
  forward(peer, utf8, binary);
  if (!raw && type == "peer:leave") {
    peer.gone = true;
    if (_rooms[peer.room].host == peer.identity) endRoom(peer.room);
    return;
  }
  if (peer.script && ++peer.frames >= peer.script->afterFrames) act(peer);
}

void RelayService::forward(Peer& from, const QByteArray& utf8, bool binary) {
  const bool echo = _testModes && _modes.count(from.room) && _modes[from.room].echo;
  const QString text = binary ? QString() : QString::fromUtf8(utf8);
  // A copy: a shed socket's end may run while this goes on.
  const std::vector<quint64> members = _rooms[from.room].members;
  for (quint64 to : members) {
    if (to == from.id && !echo) continue;
    auto found = _peers.find(to);
    if (found == _peers.end()) continue;
    if (binary) {
      sendTo(*found->second, {}, &utf8);
    } else {
      sendTo(*found->second, text);
    }
  }
}

// What a socket is handed counts until it is written. Room for a frame is made first by
// dropping the sockets furthest behind, so the total never passes its cap by more than one
// frame; a dropped socket is aborted on the next turn, never inside the loop that sends.
void RelayService::sendTo(Peer& to, const QString& text, const QByteArray* binary) {
  QWebSocket* s = to.socket.get();
  if (to.overfull || s->state() != QAbstractSocket::ConnectedState) return;
  const qint64 size = binary ? binary->size() : text.size();
  if (_queuedTotal + size > _settings.maxTotalQueuedBytes) shed(size);
  if (to.overfull) return;
  const qint64 before = s->bytesToWrite();
  if (binary) {
    s->sendBinaryMessage(*binary);
  } else {
    s->sendTextMessage(text);
  }
  const qint64 added = std::max<qint64>(0, s->bytesToWrite() - before);
  // A socket that was caught up and idle counts as writing from now on.
  if (to.queued == 0 && Clock::now() - to.progress > std::chrono::seconds(1)) to.progress = Clock::now();
  to.queued += added;
  _queuedTotal += added;
  if (to.queued > _settings.maxQueuedBytes) evict(to, "a socket that does not read");
}

// The slowest is the one whose socket has written nothing for the longest; a reader that
// keeps up writes all the time, whatever a burst left in its queue.
void RelayService::shed(qint64 needed) {
  while (_queuedTotal + needed > _settings.maxTotalQueuedBytes) {
    Peer* slowest = nullptr;
    for (auto& [id, p] : _peers) {
      if (p->overfull || p->queued == 0) continue;
      if (!slowest || p->progress < slowest->progress ||
          (p->progress == slowest->progress && p->queued > slowest->queued)) {
        slowest = p.get();
      }
    }
    if (!slowest) return;
    evict(*slowest, "the socket furthest behind, to keep the relay's memory");
  }
}

void RelayService::evict(Peer& peer, const char* why) {
  peer.overfull = true;
  _queuedTotal -= peer.queued;
  noteFreed(peer.queued);
  peer.queued = 0;
  qCWarning(lcRelay, "dropped %s, in room %s", why, qPrintable(peer.room));
  QMetaObject::invokeMethod(
      this,
      [this, id = peer.id] {
        if (auto found = _peers.find(id); found != _peers.end()) found->second->socket->abort();
      },
      Qt::QueuedConnection);
}

void RelayService::noteFreed(qint64 bytes) {
  _freedSinceTrim += bytes;
  if (_freedSinceTrim >= _settings.trimAfterFreedBytes && !_trimTimer.isActive()) _trimTimer.start();
}

void RelayService::drop(quint64 id) {
  auto found = _peers.find(id);
  if (found == _peers.end()) return;
  Peer& peer = *found->second;
  if (peer.checking) {
    peer.ended = true;
    return;
  }
  const QString room = peer.room;
  const auto identity = peer.identity;
  const bool gone = peer.gone;
  if (!peer.overfull) {
    _queuedTotal -= peer.queued;
    noteFreed(peer.queued);
  }
  if (auto count = _perAddress.find(peer.address); count != _perAddress.end() && --count.value() <= 0) {
    _perAddress.erase(count);
  }
  // Deleted later: this runs inside the socket's own signal.
  peer.socket->disconnect(this);
  peer.socket.release()->deleteLater();
  _peers.erase(found);
  Room& r = _rooms[room];
  std::erase(r.members, id);
  // The identity is free again once no socket holds it.
  if (identity && std::none_of(r.members.begin(), r.members.end(),
                               [&](quint64 m) { return _peers.at(m)->identity == identity; })) {
    r.keys.erase(*identity);
  }
  if (r.members.empty()) {
    _rooms.erase(room);
    return;
  }
  if (!identity || gone) return;
  const QString leave = leaveOf(*identity);
  for (quint64 to : std::vector<quint64>(r.members)) {
    if (auto p = _peers.find(to); p != _peers.end()) sendTo(*p->second, leave);
  }
}

// The host left for good: every other socket of the room is closed, which ends the room.
void RelayService::endRoom(const QString& room) {
  auto r = _rooms.find(room);
  if (r == _rooms.end()) return;
  r->second.ended = true;
  if (_store) {
    ++_endsInFlight[room];
    _store->end(room, [this, room] {
      if (auto left = _endsInFlight.find(room); left != _endsInFlight.end() && --left->second <= 0)
        _endsInFlight.erase(left);
    });
  }
  for (quint64 to : std::vector<quint64>(r->second.members)) {
    auto p = _peers.find(to);
    if (p == _peers.end() || (p->second->identity && p->second->identity == r->second.host)) continue;
    p->second->gone = true;
    p->second->socket->close(QWebSocketProtocol::CloseCodeNormal, QString::fromLatin1(kSessionEnded));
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

void RelayService::touchRooms() {
  if (!_store) return;
  std::vector<QString> live;
  for (const auto& [name, room] : _rooms) {
    if (room.host && room.keys.count(*room.host) && !room.ended) live.push_back(name);
  }
  if (!live.empty()) _store->touch(live);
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
