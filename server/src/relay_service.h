#pragma once
// The live-session relay: sockets at /relay/v1/rooms/<id> form a room, and every frame one of
// them sends goes, in order, to the others of that room. It keeps nothing but the sockets:
// a room ends with its last one, and no presence is made up.
//
// Senders are bound: a socket's first frame must be a peer:hello, whose "sender" becomes the
// socket's identity; later frames naming another sender are dropped, and a second socket
// claiming an identity an open socket holds is closed with 1013 (try again), so a host that
// reconnects over its own stale socket gets in once the relay has dropped the old one.
//
// With test modes on (a start option only tests set), /relay/v1/control takes JSON commands
// that script a room's next sockets: refusals, closes, aborts, echoes, made-up leaves and
// raw forwarding without sender binding.
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWebSocket>

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vp::cloud::relay {

struct RelaySettings {
  int pingIntervalMs = 10'000;  // no pong for two intervals: dropped within three (30 s)
  qint64 maxFrameBytes = 16 * 1024 * 1024;  // larger frames close the socket with 1009
};

// [a-zA-Z0-9]{10}
bool isRelayRoomId(QStringView id);

class RelayService : public QObject {
  Q_OBJECT

 public:
  RelayService(bool testModes, QObject* parent = nullptr, RelaySettings settings = {});
  ~RelayService() override;

  // Takes a socket whose path is under /relay/; false leaves it for another route.
  bool take(std::unique_ptr<QWebSocket>& socket);

  struct Peer;
  struct Script;
  struct RoomModes;

 private:
  void accept(std::unique_ptr<QWebSocket> socket, const QString& room);
  void onFrame(quint64 id, const QByteArray& utf8, bool binary);
  void forward(Peer& from, const QByteArray& utf8, bool binary);
  void drop(quint64 id);
  void pingAll();
  void control(QWebSocket* socket, const QString& text);
  void act(Peer& peer);

  bool _testModes;
  RelaySettings _settings;
  quint64 _nextId = 0;
  std::unordered_map<quint64, std::unique_ptr<Peer>> _peers;
  std::map<QString, std::vector<quint64>> _rooms;  // sockets in joining order
  // Test modes only.
  std::map<QString, RoomModes> _modes;
  std::vector<std::unique_ptr<QWebSocket>> _controls;
  QTimer _pingTimer;
};

}  // namespace vp::cloud::relay
