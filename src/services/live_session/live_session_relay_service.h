#pragma once
// One participant's connection to one room of the live-session relay: a hello on every
// (re)connect, live events out as text frames and in from either frame kind, the room's
// presence list, and reconnects with back-off. Lives on the thread that created it.
//
// QWebSocket cannot send before it is connected, so the hello and anything sent meanwhile
// wait in a queue of our own that is flushed on `connected`; an opened socket with its hello
// queued already counts as subscribed. A socket that never finishes its handshake is given
// up after kHandshakeTimeoutMs and counts as ended without a close code.
//
// The room address carries "role=host" and a random key of this transport's, and each socket's
// upgrade request the signed-in account's access token ("Authorization: Bearer", taken anew
// for every socket, so a refreshed token is used): the relay binds the room to that account
// and this participant id, so the host takes its room back after a drop or a restart of the
// relay and nobody else can. While no socket is connected the presence list holds only the
// own entry. Disposing a connected transport says peer:leave first, which ends the room for
// its viewers.
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/live_session/live_event.h"
#include "services/live_session/live_timers.h"

class QWebSocket;

namespace vp::live {

enum class LiveSessionStatus { subscribed, error, closed };
// "LiveSessionStatus." followed by the value's name.
std::string liveSessionStatusText(LiveSessionStatus status);

struct PresencePeer {
  std::string id;
  std::string name;
  int64_t joinedAt = 0;
  bool operator==(const PresencePeer&) const = default;
  // "PresencePeer(<id>, <name>, joinedAt=<joinedAt>)"
  std::string toString() const;
};
struct PresencePeerHash {
  size_t operator()(const PresencePeer& p) const;
};

// The ws/wss form of a backend address followed by "/relay/v1": https gives wss, http gives
// ws for a loopback host only (as the cloud client allows); empty for anything else.
std::string relayBaseFromBackend(const std::string& backendUrl);
// The build's relay base when it has one, else the one derived from the backend address the
// run uses; empty when there is neither.
std::string relayBaseForRun(const std::string& backendUrl);
// relayBaseForRun of the build's backend address.
std::string defaultRelayBase();

// The viewer page's web base of a backend address: the address itself (without a trailing
// slash, query or fragment) when it is https, or http for a loopback host; empty otherwise.
std::string webBaseFromBackend(const std::string& backendUrl);
// The build's web base when it has one, else the one of the backend address the run uses.
std::string webBaseForRun(const std::string& backendUrl);

// The signed-in account's current access token; none when signed out.
using LiveAccessToken = std::function<std::optional<std::string>()>;

class LiveSessionTransport : public QObject {
  Q_OBJECT

 public:
  // nullopt on success, else the error's text.
  using SubscribeDone = std::function<void(std::optional<std::string> error)>;
  using QObject::QObject;

  // Throws BadStateError while a socket exists or a subscribe is pending.
  virtual void subscribe(int64_t joinedAt, std::optional<std::string> displayName, SubscribeDone done) = 0;
  // Never throws and never keeps an event for a later socket.
  virtual void send(const LiveEvent& event) = 0;
  // Idempotent.
  virtual void dispose() = 0;
  // Why the relay refused the room ("Relay closed: " and its reason); empty until then.
  virtual std::string refusalText() const { return {}; }

 signals:
  // From other participants only.
  void eventReceived(vp::live::LiveEventPtr event);
  // Own entry included, in the order participants were first seen.
  void presenceChanged(const std::vector<vp::live::PresencePeer>& peers);
  void statusChanged(vp::live::LiveSessionStatus status);
  // Whether the socket has finished its handshake; `failedAttempts` counts the sockets that
  // ended or failed since the last one that did (the reconnect under way is the next).
  void connectionChanged(bool connected, int failedAttempts);
};

class LiveSessionRelayService final : public LiveSessionTransport {
  Q_OBJECT

 public:
  static constexpr int kHandshakeTimeoutMs = 10'000;
  // Larger incoming frames are dropped: the host never needs one from a viewer.
  static constexpr qint64 kMaxIncomingFrameBytes = 1024 * 1024;
  static constexpr const char* kAlreadySubscribed = "LiveSessionRelayService already subscribed";
  static constexpr const char* kDisposed = "LiveSessionRelayService disposed";

  // Timers default to Qt's. Without an access token the relay refuses the host's socket.
  LiveSessionRelayService(std::string participantId, std::string roomId, std::string relayBase = defaultRelayBase(),
                          std::shared_ptr<LiveTimers> timers = {}, LiveAccessToken accessToken = {});
  ~LiveSessionRelayService() override;

  void subscribe(int64_t joinedAt, std::optional<std::string> displayName, SubscribeDone done) override;
  void send(const LiveEvent& event) override;
  void dispose() override;
  std::string refusalText() const override { return _refusal; }

  const std::string& roomAddress() const { return _roomAddress; }
  const std::vector<PresencePeer>& presence() const { return _presence; }
  bool disposed() const { return _disposed; }

 private:
  void attempt();
  void onConnected(quint64 generation);
  void receive(quint64 generation, const QByteArray& utf8, bool binary);
  void socketEnded(quint64 generation, std::optional<int> code, const QString& reason);
  void forgetSocket();
  void scheduleReconnect();
  void noteDown();
  void putPresence(PresencePeer peer);
  void finishSubscribe(std::optional<std::string> error);

  const std::string _participantId;
  const std::string _roomId;
  const std::string _roomAddress;
  const QString _key;
  std::shared_ptr<LiveTimers> _timers;
  LiveAccessToken _accessToken;

  QWebSocket* _socket = nullptr;  // owned; none while disconnected
  quint64 _generation = 0;        // of the current socket; callbacks of older ones do nothing
  bool _connected = false;
  std::vector<QString> _queue;    // frames waiting for `connected`
  std::optional<LiveTimers::Id> _handshakeTimer;

  std::string _displayName;
  int64_t _joinedAt = 0;
  bool _disposed = false;
  int _attempts = 0;
  int _failures = 0;  // ended sockets since the last handshake
  std::optional<LiveTimers::Id> _reconnectTimer;
  SubscribeDone _pending;
  std::vector<PresencePeer> _presence;
  std::string _refusal;
};

}  // namespace vp::live
