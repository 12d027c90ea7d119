#pragma once
// The live-session relay: sockets at /relay/v1/rooms/<id> form a room, and every frame one of
// them sends goes, in order, to the others of that room. It keeps nothing but the sockets:
// a room ends with its last one, and no presence is made up.
//
// Senders are bound: a socket's first frame must be a peer:hello, whose "sender" becomes the
// socket's identity; later frames naming another sender are dropped. An identity stays bound
// to the key its first socket came with (the room address's "key" query) for the room's life:
// only a socket with that same key takes it again, replacing the old socket at once, so a
// host reconnects over its own stale socket and nobody else can become a departed peer. A
// socket that asks for "role=host" claims the room's host; the first claim wins, and only
// the host's sockets may send the host's events (screenshots, snapshots, trade data,
// permissions). A newly bound socket first hears the hellos of those already in the room.
//
// Departures are told: when a bound socket ends, or says peer:leave itself, the others get
// its peer:leave. When the host says peer:leave itself (it ends the session), the room
// ends: its other sockets are closed with 1000 "Session ended". A socket that lets more than
// maxQueuedBytes pile up unsent (a viewer that never reads) is dropped.
//
// With test modes on (a start option only tests set), /relay/v1/control takes JSON commands
// that script a room's next sockets: refusals, closes, aborts, echoes and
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
  // Above one largest frame, so no single burst trips it for a socket that reads.
  qint64 maxQueuedBytes = 40 * 1024 * 1024;
  int maxJsonDepth = 64;  // deeper frames are dropped unread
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
  struct Room;
  struct Script;
  struct RoomModes;

 private:
  void accept(std::unique_ptr<QWebSocket> socket, const QString& room);
  void onFrame(quint64 id, const QByteArray& utf8, bool binary);
  bool bind(Peer& peer, const std::string& sender, const QByteArray& hello);
  void forward(Peer& from, const QByteArray& utf8, bool binary);
  void sendTo(Peer& to, const QString& text, const QByteArray* binary = nullptr);
  void drop(quint64 id);
  void endRoom(const QString& room);
  void pingAll();
  void control(QWebSocket* socket, const QString& text);
  void act(Peer& peer);

  bool _testModes;
  RelaySettings _settings;
  quint64 _nextId = 0;
  std::unordered_map<quint64, std::unique_ptr<Peer>> _peers;
  std::map<QString, Room> _rooms;
  // Test modes only.
  std::map<QString, RoomModes> _modes;
  std::vector<std::unique_ptr<QWebSocket>> _controls;
  QTimer _pingTimer;
};

}  // namespace vp::cloud::relay
