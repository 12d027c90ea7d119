#pragma once
// One participant's connection to one room of the live-session relay: a hello on every
// (re)connect, live events out as text frames and in from either frame kind, the room's
// presence list, and reconnects with back-off. Lives on the thread that created it.
//
// QWebSocket cannot send before it is connected, so the hello and anything sent meanwhile
// wait in a queue of our own that is flushed on `connected`; an opened socket with its hello
// queued already counts as subscribed. A socket that never finishes its handshake is given
// up after kHandshakeTimeoutMs and counts as ended without a close code.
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

// The ws/wss form of a backend address followed by "/relay/v1"; empty for an address that is
// not http or https.
std::string relayBaseFromBackend(const std::string& backendUrl);
// The build's relay base, else the one derived from the build's backend address.
std::string defaultRelayBase();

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
};

class LiveSessionRelayService final : public LiveSessionTransport {
  Q_OBJECT

 public:
  static constexpr int kHandshakeTimeoutMs = 10'000;
  // Larger incoming frames are dropped: the host never needs one from a viewer.
  static constexpr qint64 kMaxIncomingFrameBytes = 1024 * 1024;
  static constexpr const char* kAlreadySubscribed = "LiveSessionRelayService already subscribed";
  static constexpr const char* kDisposed = "LiveSessionRelayService disposed";

  // Timers default to Qt's.
  LiveSessionRelayService(std::string participantId, std::string roomId, std::string relayBase = defaultRelayBase(),
                          std::shared_ptr<LiveTimers> timers = {});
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
  void putPresence(PresencePeer peer);
  void finishSubscribe(std::optional<std::string> error);

  const std::string _participantId;
  const std::string _roomId;
  const std::string _roomAddress;
  std::shared_ptr<LiveTimers> _timers;

  QWebSocket* _socket = nullptr;  // owned; none while disconnected
  quint64 _generation = 0;        // of the current socket; callbacks of older ones do nothing
  bool _connected = false;
  std::vector<QString> _queue;    // frames waiting for `connected`
  std::optional<LiveTimers::Id> _handshakeTimer;

  std::string _displayName;
  int64_t _joinedAt = 0;
  bool _disposed = false;
  int _attempts = 0;
  std::optional<LiveTimers::Id> _reconnectTimer;
  SubscribeDone _pending;
  std::vector<PresencePeer> _presence;
  std::string _refusal;
};

}  // namespace vp::live
