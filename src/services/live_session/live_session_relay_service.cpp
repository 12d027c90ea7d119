/*
 * Keeps one participant in a relay room through a series of WebSockets. subscribe() stores the
 * identity and calls attempt(), which opens a socket, queues the hello and answers the subscriber;
 * onConnected() then flushes the queue, and receive() turns frames into presence changes and
 * events. When a socket ends, socketEnded() discards it and sets a timer that leads back to
 * attempt(), unless the relay closed it for policy. Socket callbacks carry the generation they
 * were made for, so those of a replaced socket do nothing. Slots may call dispose() from inside a
 * signal, which is why _disposed is tested again after some emits.
 */
#include "services/live_session/live_session_relay_service.h"

#include <QDebug>
#include <QHostAddress>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>

#include <algorithm>

#include "domain/models/bad_state_error.h"

#ifndef VP_LIVE_WEB_BASE
#define VP_LIVE_WEB_BASE ""
#endif

namespace vp::live {
namespace {

// scheduleReconnect() clamps its index to 4, the last entry here, so a change in the table's
// length has to be matched there.
constexpr int kDelaysMs[] = {500, 1000, 2000, 4000, 8000};
// What Qt may buffer of one incoming message before it closes the socket; the relay closes
// senders of larger frames, so only a broken relay gets there.
constexpr qint64 kQtMessageCap = 17 * 1024 * 1024;

void debugLine(const std::string& line) { qDebug().noquote() << QString::fromStdString(line); }

bool isLoopbackHost(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

// Only a URL that can be opened at once goes to the socket: ws and wss, ws to loopback only.
std::optional<std::string> unopenable(const QUrl& url) {
  const QString scheme = url.scheme();
  // An empty relay base ends here too: the room address is then just "/rooms/<id>", which has no
  // host.
  if (!url.isValid() || url.host().isEmpty()) return "invalid relay address " + url.toString().toStdString();
  if (scheme == QLatin1String("wss")) return std::nullopt;
  if (scheme != QLatin1String("ws")) return "unsupported relay scheme " + scheme.toStdString();
  if (isLoopbackHost(url.host())) return std::nullopt;
  return "ws:// is only for a loopback host, not " + url.host().toStdString();
}

// 128 random bits, URL-safe: what lets this participant take its id back after a drop.
QString newRoomKey() {
  // Four 32-bit words are 16 bytes, which Base64 turns into 24 characters, or 22 once the two
  // trailing "=" are omitted.
  quint32 words[4];
  QRandomGenerator::system()->fillRange(words);
  return QString::fromLatin1(
      QByteArray(reinterpret_cast<const char*>(words), sizeof words).toBase64(QByteArray::Base64UrlEncoding |
                                                                               QByteArray::OmitTrailingEquals));
}

}  // namespace

std::string liveSessionStatusText(LiveSessionStatus status) {
  switch (status) {
    case LiveSessionStatus::subscribed:
      return "LiveSessionStatus.subscribed";
    case LiveSessionStatus::error:
      return "LiveSessionStatus.error";
    case LiveSessionStatus::closed:
      return "LiveSessionStatus.closed";
  }
  return {};
}

std::string PresencePeer::toString() const {
  return "PresencePeer(" + id + ", " + name + ", joinedAt=" + std::to_string(joinedAt) + ")";
}

// Mixes the same three fields that operator== compares, so equal peers hash equally; a field added
// to PresencePeer should not be hashed unless it is compared as well. Unsigned overflow just
// wraps.
size_t PresencePeerHash::operator()(const PresencePeer& p) const {
  const size_t a = std::hash<std::string>()(p.id);
  const size_t b = std::hash<std::string>()(p.name);
  const size_t c = std::hash<int64_t>()(p.joinedAt);
  return (a * 31 + b) * 31 + c;
}

std::string relayBaseFromBackend(const std::string& backendUrl) {
  // Strict mode rejects a malformed address instead of repairing it, so outer whitespace has to be
  // trimmed first.
  QUrl url(QString::fromStdString(backendUrl).trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return {};
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) {
    url.setScheme(QStringLiteral("wss"));
  } else if (scheme == QLatin1String("http") && isLoopbackHost(url.host())) {
    url.setScheme(QStringLiteral("ws"));
  } else {
    return {};
  }
  // A null string removes the query together with its "?"; an empty but non-null one would leave
  // the "?" behind.
  url.setQuery(QString());
  url.setFragment(QString());
  QString path = url.path();
  while (path.endsWith(QLatin1Char('/'))) path.chop(1);
  // With trailing slashes chopped, "/api//" becomes "/api/relay/v1" and a bare "/" becomes
  // "/relay/v1", never a double slash.
  url.setPath(path + QStringLiteral("/relay/v1"));
  return url.toString(QUrl::FullyEncoded).toStdString();
}

std::string relayBaseForRun(const std::string& backendUrl) {
  // A configured base is returned as it stands; its scheme and host are first checked by
  // unopenable() when a socket is about to be opened.
  const std::string configured = VP_RELAY_BASE;
  return configured.empty() ? relayBaseFromBackend(backendUrl) : configured;
}

std::string defaultRelayBase() { return relayBaseForRun(VP_BACKEND_URL); }

std::string webBaseFromBackend(const std::string& backendUrl) {
  QUrl url(QString::fromStdString(backendUrl).trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return {};
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("https") && !(scheme == QLatin1String("http") && isLoopbackHost(url.host()))) return {};
  url.setScheme(scheme);
  url.setQuery(QString());
  url.setFragment(QString());
  QString path = url.path();
  while (path.endsWith(QLatin1Char('/'))) path.chop(1);
  // A bare "/" has become empty by now, so callers can append a path that starts with a slash.
  url.setPath(path);
  return url.toString(QUrl::FullyEncoded).toStdString();
}

std::string webBaseForRun(const std::string& backendUrl) {
  const std::string configured = VP_LIVE_WEB_BASE;
  return configured.empty() ? webBaseFromBackend(backendUrl) : configured;
}

// Members initialize in declaration order, so _roomAddress must read _roomId and not the
// moved-from parameter, and _roomId must stay declared before it. The key is made once per object,
// so every reconnect presents the same one.
LiveSessionRelayService::LiveSessionRelayService(std::string participantId, std::string roomId, std::string relayBase,
                                                 std::shared_ptr<LiveTimers> timers, LiveAccessToken accessToken)
    : _participantId(std::move(participantId)),
      _roomId(std::move(roomId)),
      _roomAddress(relayBase + "/rooms/" + _roomId),
      _key(newRoomKey()),
      _timers(timers ? std::move(timers) : makeQtLiveTimers()),
      _accessToken(std::move(accessToken)) {}

LiveSessionRelayService::~LiveSessionRelayService() {
  // Nobody is left to hear a pending subscribe fail.
  _pending = nullptr;
  // Cancels the timers as well: the LiveTimers object is shared and may outlive this one, and its
  // callbacks capture this.
  dispose();
}

void LiveSessionRelayService::subscribe(int64_t joinedAt, std::optional<std::string> displayName,
                                        SubscribeDone done) {
  if (_socket || _pending) throw BadStateError(kAlreadySubscribed);
  _joinedAt = joinedAt;
  _displayName = displayName.value_or("Guest");
  // A null callback becomes an empty one, so that a set _pending always means a subscribe is still
  // unanswered.
  _pending = done ? std::move(done) : [](std::optional<std::string>) {};
  attempt();
}

void LiveSessionRelayService::attempt() {
  if (_disposed) return;
  QUrl url(QString::fromStdString(_roomAddress));
  // A refused address creates no socket but is counted and retried like a failed one, and _pending
  // stays unanswered.
  if (const auto why = unopenable(url)) {
    debugLine("LiveSessionRelayService: connect threw " + *why + "\n(no stack)");
    noteDown();
    scheduleReconnect();
    return;
  }
  // The app only hosts; the key stays in this process and keeps the id ours.
  QUrlQuery query(url);
  query.addQueryItem(QStringLiteral("role"), QStringLiteral("host"));
  query.addQueryItem(QStringLiteral("key"), _key);
  url.setQuery(query);
  // Raised before the lambdas below capture it, which makes every callback of an earlier socket
  // stale at once.
  const quint64 generation = ++_generation;
  _socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
  _socket->setMaxAllowedIncomingMessageSize(kQtMessageCap);
  _connected = false;
  _queue.clear();
  connect(_socket, &QWebSocket::connected, this, [this, generation] { onConnected(generation); });
  // Text goes back to UTF-8 so that both frame kinds share one path and the size limit counts
  // bytes, not UTF-16 units.
  connect(_socket, &QWebSocket::textMessageReceived, this,
          [this, generation](const QString& text) { receive(generation, text.toUtf8(), false); });
  connect(_socket, &QWebSocket::binaryMessageReceived, this,
          [this, generation](const QByteArray& bytes) { receive(generation, bytes, true); });
  connect(_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this, [this, generation](QAbstractSocket::SocketError) {
    if (generation != _generation || !_socket) return;
    debugLine("LiveSessionRelayService: socket error: " + _socket->errorString().toStdString() + "\n(no stack)");
    // Before the handshake an error is the socket's end; after it, `disconnected` follows.
    if (!_connected) socketEnded(generation, std::nullopt, _socket->errorString());
  });
  connect(_socket, &QWebSocket::disconnected, this, [this, generation] {
    if (generation != _generation || !_socket) return;
    if (_connected) {
      socketEnded(generation, static_cast<int>(_socket->closeCode()), _socket->closeReason());
    } else {
      socketEnded(generation, std::nullopt, QString());
    }
  });
  _handshakeTimer = _timers->start(kHandshakeTimeoutMs, [this, generation] {
    // The id is spent once the timer fires, so it is forgotten before socketEnded() would cancel
    // it.
    _handshakeTimer.reset();
    if (generation != _generation || !_socket || _connected) return;
    socketEnded(generation, std::nullopt, QStringLiteral("handshake-timeout"));
  });
  QNetworkRequest request(url);
  // In a header, not the address: addresses end up in proxies' logs.
  if (const auto token = _accessToken ? _accessToken() : std::nullopt; token && !token->empty()) {
    // Without a token, or with an empty one, the header is left out and the socket is opened all
    // the same.
    request.setRawHeader("Authorization", "Bearer " + QByteArray::fromStdString(*token));
  }
  // This only starts the handshake. The hello is queued right after it, ahead of whatever send()
  // adds later, and so is the first frame flushed.
  _socket->open(request);

  PeerHello hello;
  hello.sender = _participantId;
  hello.name = _displayName;
  hello.joinedAt = _joinedAt;
  _queue.push_back(QString::fromStdString(hello.toJsonText()));
  // The first attempt adds the own entry and later ones replace it in place; presenceChanged is
  // emitted either way.
  putPresence({_participantId, _displayName, _joinedAt});
  emit statusChanged(LiveSessionStatus::subscribed);
  finishSubscribe(std::nullopt);
  // Back to the shortest delay as soon as a socket is open and its hello queued.
  _attempts = 0;
}

void LiveSessionRelayService::onConnected(quint64 generation) {
  if (_disposed || generation != _generation || !_socket) return;
  _connected = true;
  if (_handshakeTimer) _timers->cancel(*_handshakeTimer);
  _handshakeTimer.reset();
  std::vector<QString> queued;
  // Queued frames go out before connectionChanged is emitted, so anything a slot sends in answer
  // follows the hello.
  queued.swap(_queue);
  for (const auto& text : queued) _socket->sendTextMessage(text);
  _failures = 0;
  emit connectionChanged(true, 0);
}

// Counts one more failure and reduces the presence list to the own entry. Callers run it before
// scheduleReconnect(), so listeners hear of the drop before the next attempt is timed.
void LiveSessionRelayService::noteDown() {
  ++_failures;
  // Nobody is reachable through a relay we are not connected to: the others are heard again
  // from the relay (it tells a new socket who is in the room) or by their own hellos.
  const auto before = _presence.size();
  std::erase_if(_presence, [&](const PresencePeer& p) { return p.id != _participantId; });
  if (_presence.size() != before) emit presenceChanged(_presence);
  // Tested again because a presenceChanged slot may just have disposed this object.
  if (!_disposed) emit connectionChanged(false, _failures);
}

// Without a socket the event is dropped, during the handshake it is queued, and afterwards it is
// sent directly. The queue belongs to the current socket and is cleared with it, so no event
// reaches a later one.
void LiveSessionRelayService::send(const LiveEvent& event) {
  const std::string type(event.type());
  if (!_socket) {
    debugLine("LiveSessionRelayService.send: not connected, dropping " + type);
    return;
  }
  try {
    QString text = QString::fromStdString(event.toJsonText());
    if (_connected) {
      _socket->sendTextMessage(text);
    } else {
      _queue.push_back(std::move(text));
    }
  } catch (const std::exception& e) {
    debugLine("LiveSessionRelayService.send failed (" + type + "): " + e.what() + "\n(no stack)");
  }
}

void LiveSessionRelayService::receive(quint64 generation, const QByteArray& utf8, bool binary) {
  if (_disposed || generation != _generation) return;
  // A frame of exactly 1048576 bytes still passes. Qt's own cap is far higher, so a frame between
  // the two limits is dropped here while the socket stays open.
  if (utf8.size() > kMaxIncomingFrameBytes) {
    debugLine("LiveSessionRelayService: oversized frame dropped (" + std::to_string(utf8.size()) + " bytes)");
    return;
  }
  if (binary) {
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder converts only when its result is taken.
    const QString decoded = strict.decode(utf8);
    if (strict.hasError()) {
      debugLine("LiveSessionRelayService: non-utf8 binary frame, dropped (" + std::to_string(utf8.size()) + " bytes)");
      return;
    }
  }
  const std::string text = utf8.toStdString();
  LiveEventPtr event;
  try {
    event = LiveEvent::fromJsonText(text);
  } catch (const std::exception& e) {
    // Failures are rare, so the text is read again as a tree only to say which kind it was.
    Json value;
    try {
      value = Json::parse(text);
    } catch (const std::exception& parseError) {
      debugLine(std::string("LiveSessionRelayService: bad JSON dropped: ") + parseError.what() + "\n" + text);
      return;
    }
    if (!value.is_object()) {
      debugLine("LiveSessionRelayService: non-object JSON dropped: " + text);
      return;
    }
    debugLine(std::string("LiveSessionRelayService: bad event dropped: ") + e.what() + "\npayload=" +
              toCompactJson(value) + "\n(no stack)");
    return;
  }
  // Leaves before the presence update too, so an echoed hello cannot overwrite the own entry that
  // attempt() maintains.
  if (event->sender == _participantId) return;  // own echo
  if (const auto* hello = dynamic_cast<const PeerHello*>(event.get())) {
    putPresence({hello->sender, hello->name, hello->joinedAt});
  } else if (dynamic_cast<const PeerLeave*>(event.get())) {
    const auto before = _presence.size();
    std::erase_if(_presence, [&](const PresencePeer& p) { return p.id == event->sender; });
    // A leave from an unknown id changes no presence, yet is still passed on as an event below.
    if (_presence.size() != before) emit presenceChanged(_presence);
  }
  if (_disposed) return;
  emit eventReceived(event);
}

void LiveSessionRelayService::socketEnded(quint64 generation, std::optional<int> code, const QString& reason) {
  if (generation != _generation || !_socket) return;
  debugLine("LiveSessionRelayService: socket done (code=" + (code ? std::to_string(*code) : std::string("null")) +
            " reason=" + (reason.isEmpty() ? std::string("null") : reason.toStdString()) + ")");
  // Done before any signal, so a slot that calls send() finds no socket and its event is dropped.
  forgetSocket();
  if (_disposed) return;
  // A missing code, as after a failed or timed-out handshake, never equals this one and takes the
  // retry path. A policy close returns without scheduling a reconnect.
  if (code == QWebSocketProtocol::CloseCodePolicyViolated) {
    // Stored before the signal so that a slot can already read refusalText().
    _refusal = "Relay closed: " + (reason.isEmpty() ? std::string("policy violation") : reason.toStdString());
    emit statusChanged(LiveSessionStatus::error);
    if (_pending) finishSubscribe(_refusal);
    return;
  }
  emit statusChanged(LiveSessionStatus::closed);
  noteDown();
  scheduleReconnect();
}

void LiveSessionRelayService::forgetSocket() {
  if (_handshakeTimer) _timers->cancel(*_handshakeTimer);
  _handshakeTimer.reset();
  if (!_socket) return;
  QWebSocket* socket = _socket;
  _socket = nullptr;
  _connected = false;
  _queue.clear();
  // Must come before abort(), whose disconnected signal would otherwise come back into this
  // object.
  socket->disconnect(this);
  if (socket->state() != QAbstractSocket::UnconnectedState) socket->abort();
  // Deleted later: this may run inside the socket's own signal.
  socket->deleteLater();
}

void LiveSessionRelayService::scheduleReconnect() {
  if (_disposed) return;
  // Gives 500, 1000, 2000, 4000, then 8000 ms from the fifth call on. attempt() zeroes _attempts
  // once it has opened a socket, so the wait grows only over attempts that stop before that point.
  const int delay = kDelaysMs[std::min(_attempts, 4)];
  ++_attempts;
  if (_reconnectTimer) _timers->cancel(*_reconnectTimer);
  _reconnectTimer = _timers->start(delay, [this] {
    _reconnectTimer.reset();
    if (!_disposed) attempt();
  });
}

// The id is the key: a repeated hello updates name and time but keeps the peer's place in the
// list.
void LiveSessionRelayService::putPresence(PresencePeer peer) {
  auto found = std::find_if(_presence.begin(), _presence.end(), [&](const PresencePeer& p) { return p.id == peer.id; });
  if (found != _presence.end()) {
    *found = std::move(peer);
  } else {
    _presence.push_back(std::move(peer));
  }
  emit presenceChanged(_presence);
}

void LiveSessionRelayService::finishSubscribe(std::optional<std::string> error) {
  if (!_pending) return;
  // Moved out and cleared before the call, so the callback runs once even if it re-enters, for
  // example through dispose().
  SubscribeDone done = std::move(_pending);
  _pending = nullptr;
  done(std::move(error));
}

void LiveSessionRelayService::dispose() {
  if (_disposed) return;
  // Set first, so that a nested call returns at once and callbacks still under way stop at their
  // own checks.
  _disposed = true;
  if (_reconnectTimer) _timers->cancel(*_reconnectTimer);
  _reconnectTimer.reset();
  if (_socket) {
    QWebSocket* socket = _socket;
    _socket = nullptr;
    socket->disconnect(this);
    // The goodbye that tells the room this participant is gone for good.
    if (_connected) {
      PeerLeave goodbye;
      goodbye.sender = _participantId;
      socket->sendTextMessage(QString::fromStdString(goodbye.toJsonText()));
    }
    // Unlike abort(), close() lets the goodbye written above go out ahead of the close frame.
    socket->close();
    socket->deleteLater();
  }
  if (_handshakeTimer) _timers->cancel(*_handshakeTimer);
  _handshakeTimer.reset();
  _queue.clear();
  finishSubscribe(kDisposed);
}

}  // namespace vp::live
