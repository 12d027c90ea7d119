#pragma once
// The live-session relay: sockets at /relay/v1/rooms/<id> form a room, and every frame one of
// them sends goes, in order, to the others of that room. A room in this process ends with its
// last socket; what must outlive the process (who hosts a room, whether it ended) is kept by
// the room store.
//
// Senders are bound: a socket's first frame must be a peer:hello, whose "sender" becomes the
// socket's identity; later frames naming another sender are dropped. While a socket holds an
// identity only a socket with the same key (the room address's "key" query) takes it over,
// replacing the old socket at once; when the socket ends the identity is free again.
//
// The host is an account: a socket that asks for "role=host" must carry the signed-in
// account's access token ("Authorization: Bearer"). The room store binds the room to that
// account and the participant id of its hello the first time, and from then on, across
// restarts, only that account's socket with that id becomes the host; a viewer never takes
// the host's id. Only the host's sockets may send the host's events (screenshots, snapshots,
// trade data, permissions). A newly bound socket first hears the hellos of those in the room.
//
// Departures are told: when a bound socket ends, or says peer:leave itself, the others get
// its peer:leave. When the host says peer:leave itself (it ends the session), the room ends:
// its other sockets are closed with 1000 "Session ended", and so is any socket that comes
// later.
//
// Memory is bounded in all: a socket with more than maxQueuedBytes unsent is dropped, and
// when the unsent frames of all sockets would pass maxTotalQueuedBytes the slowest readers
// (those whose sockets have written nothing for the longest) are dropped first; what they held
// goes back to the system. One address may hold
// maxSocketsPerAddress sockets.
//
// With test modes on (a start option only tests set), /relay/v1/control takes JSON commands
// that script a room's next sockets: refusals, closes, aborts, echoes and
// raw forwarding without sender binding.
#include "jwt.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWebSocket>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vp::cloud {
class WorkerPool;
}

namespace vp::cloud::relay {

struct RelaySettings {
  int pingIntervalMs = 10'000;  // no pong for two intervals: dropped within three (30 s)
  qint64 maxFrameBytes = 16 * 1024 * 1024;  // larger frames close the socket with 1009
  // Unsent bytes of one socket, and of all sockets together.
  qint64 maxQueuedBytes = 16 * 1024 * 1024;
  qint64 maxTotalQueuedBytes = 64 * 1024 * 1024;
  int maxJsonDepth = 64;  // deeper frames are dropped unread
  int maxSocketsPerAddress = 64;
  // Frames a socket sends while its hello is being checked wait, up to this much.
  qint64 maxHeldBytes = 4 * 1024 * 1024;
  // Freed queues this large are handed back to the system at once.
  qint64 trimAfterFreedBytes = 4 * 1024 * 1024;
  int touchIntervalMs = 10 * 60'000;  // how often live rooms tell the store they still run
};

// Close reasons the relay gives.
inline constexpr const char* kSignInToHost = "Sign in to host a live session";
inline constexpr const char* kHostTokenExpired = "Host token expired";
inline constexpr const char* kRoomHasHost = "Room has a host";
inline constexpr const char* kIdTaken = "Participant id taken";
inline constexpr const char* kSessionEnded = "Session ended";
inline constexpr const char* kTooManyFromAddress = "Too many connections from this address";
inline constexpr const char* kTryAgain = "Try again later";
// Not 1008: the app's transport tries again, and by then its session has a fresh token.
inline constexpr int kHostTokenExpiredCode = 4001;

// [a-zA-Z0-9]{10}
bool isRelayRoomId(QStringView id);

// The lasting facts of rooms, for every process that serves them. Answers arrive on the
// relay's thread.
class RoomStore {
 public:
  struct State {
    std::optional<std::string> hostParticipant;  // none: nobody has hosted the room yet
    bool ended = false;
  };
  enum class Claim { ok, taken, ended, signedOut, failed };
  virtual ~RoomStore() = default;
  // nullopt when the store could not be read.
  virtual void state(const QString& room, std::function<void(std::optional<State>)> done) = 0;
  // Binds the room to the token's account and the participant, or checks it is theirs.
  virtual void claim(const QString& room, const JwtClaims& host, const std::string& participant,
                     std::function<void(Claim)> done) = 0;
  // `done` runs once the end is written (or failed), on the store's context thread.
  virtual void end(const QString& room, std::function<void()> done) = 0;
  virtual void touch(const std::vector<QString>& rooms) = 0;
};

// The store in PostgreSQL (relay.live_rooms), read and written by the worker pool; answers
// are delivered through `context`'s thread. `pool` and `context` outlive the store.
std::unique_ptr<RoomStore> makePgRoomStore(WorkerPool& pool, QObject* context);

class RelayService : public QObject {
  Q_OBJECT

 public:
  // `jwtSecret` checks hosts' tokens. Without a store, rooms are bound in memory only.
  RelayService(bool testModes, std::string jwtSecret, QObject* parent = nullptr, RelaySettings settings = {});
  ~RelayService() override;

  // Takes the store; call before the first socket.
  void setStore(std::unique_ptr<RoomStore> store);

  // Takes a socket whose path is under /relay/; false leaves it for another route.
  bool take(std::unique_ptr<QWebSocket>& socket);

  // Unsent bytes of all sockets, as counted against maxTotalQueuedBytes.
  qint64 queuedBytes() const { return _queuedTotal; }

  struct Peer;
  struct Room;
  struct Script;
  struct RoomModes;

 private:
  void accept(std::unique_ptr<QWebSocket> socket, const QString& room);
  void refuseAtOnce(std::unique_ptr<QWebSocket> socket, int code, const char* reason);
  void onFrame(quint64 id, const QByteArray& utf8, bool binary);
  void admit(Peer& peer, const std::string& sender, const QByteArray& hello, bool binary);
  void finishAdmission(quint64 id, const std::string& sender, const QByteArray& hello, bool binary,
                       int closeCode, const char* reason);
  bool bind(Peer& peer, const std::string& sender, const QByteArray& hello);
  void deliver(Peer& peer, const QByteArray& utf8, bool binary, const std::string& type);
  void forward(Peer& from, const QByteArray& utf8, bool binary);
  void sendTo(Peer& to, const QString& text, const QByteArray* binary = nullptr);
  void shed(qint64 needed);
  void evict(Peer& peer, const char* why);
  void noteFreed(qint64 bytes);
  void drop(quint64 id);
  void endRoom(const QString& room);
  void pingAll();
  void touchRooms();
  void control(QWebSocket* socket, const QString& text);
  void act(Peer& peer);

  bool _testModes;
  std::string _jwtSecret;
  RelaySettings _settings;
  std::unique_ptr<RoomStore> _store;
  quint64 _nextId = 0;
  quint64 _order = 0;
  std::unordered_map<quint64, std::unique_ptr<Peer>> _peers;
  std::map<QString, Room> _rooms;
  // Rooms ended here whose end the store has not written yet: a viewer arriving meanwhile
  // would read the room as live from the store and wait in it for good.
  std::map<QString, int> _endsInFlight;
  QHash<QHostAddress, int> _perAddress;
  qint64 _queuedTotal = 0;
  qint64 _freedSinceTrim = 0;
  QTimer _trimTimer;
  // Test modes only.
  std::map<QString, RoomModes> _modes;
  std::vector<std::unique_ptr<QWebSocket>> _controls;
  QTimer _pingTimer;
  QTimer _touchTimer;
};

}  // namespace vp::cloud::relay
