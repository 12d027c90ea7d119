#pragma once
// The server's TCP side, on the server's thread. It reads each request's head itself, so that
// limits hold before a body is read: a body over its route's cap is refused unread, object
// uploads go to their file as they arrive and downloads leave it in pieces, and a client that
// sends nothing, or too slowly, is closed. WebSocket upgrades go to the WebSocket server
// through a gate that checks the client's frames (websocket_gate.h). Other requests are
// copied into an ApiRequest for a worker and, when the worker's answer comes back, written to
// the socket if the client is still there.
#include "http_types.h"
#include "server_config.h"
#include "worker_pool.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocketServer>

#include <memory>
#include <unordered_map>

namespace vp::cloud {

// What connections are counted under: an IPv4 address as it is (an IPv4-mapped IPv6 one too),
// an IPv6 address by its /64, which one holder usually has whole.
QHostAddress connectionGroupOf(const QHostAddress& peer);

// The caller's address: the peer itself, unless it is a trusted proxy; then the right-most
// address of the forwarded chain that is not one (the left-most when all are). An entry
// that is no address ends the walk at the hop that wrote it. `values` are the header's
// lines in the order they came.
QHostAddress callerAddressOf(const QHostAddress& peer, const QList<QByteArray>& values,
                             ForwardedHeader header, const TrustedProxies& trusted);

class HttpFrontend : public QObject {
  Q_OBJECT

 public:
  // config, secrets and pool are not owned and outlive the frontend.
  HttpFrontend(const ServerConfig& config, const ServerSecrets& secrets, WorkerPool& pool,
               QObject* parent = nullptr);
  ~HttpFrontend() override;

  // False with *error saying why when the address cannot be listened on.
  bool listen(const QHostAddress& address, uint16_t port, QString* error);
  uint16_t port() const;
  // Where upgraded sockets arrive.
  QWebSocketServer* webSockets() { return &_webSockets; }

  struct Connection;
  struct AddressCount;
  enum class Phase;

 private:
  void onNewConnections();
  void onReadable(quint64 id);
  void onWritten(quint64 id);
  bool readHead(Connection& c);
  void readBody(Connection& c);
  bool readChunked(Connection& c);
  // The request's last n bytes, the very last left in the socket's buffer (see holdReading).
  QByteArray takeLast(Connection& c, qint64 n);
  // While a request is answered nothing more is read: a client's end of sending, which Qt
  // takes for the end of the connection, then waits until the answer is out.
  void holdReading(Connection& c);
  void resumeReading(Connection& c);  // once the answer is out: the next request is read
  bool refusedBeforeBody(Connection& c);
  void closeIdlest();
  // Counts the connection under the caller's address instead of the one it was counted
  // under; false, with the connection refused, when that address has its cap open already.
  bool countUnder(Connection& c, const QHostAddress& caller);
  void startRequest(Connection& c);
  void dispatch(Connection& c);
  void finishUpload(Connection& c);
  void answer(quint64 id, const ApiResponse& response);
  // Writes the head, and the body unless it is a HEAD request's. bodyLength < 0: the body's.
  void write(Connection& c, const ApiResponse& response, qint64 bodyLength = -1);
  void refuse(Connection& c, int status, const char* message);
  void pumpFile(Connection& c);
  void endAnswer(Connection& c);
  void expect(Connection& c);  // waiting for a request again
  void close(Connection& c, bool abort);
  void forget(quint64 id);
  void sweep();
  // The upgrade's head is the first headLength bytes of the request.
  void handOver(Connection& c, qsizetype headLength);
  qint64 now() const { return _clock.elapsed(); }

  const ServerConfig& _config;
  const ServerSecrets& _secrets;
  WorkerPool& _pool;
  QTcpServer _server;
  QWebSocketServer _webSockets;
  QTimer _sweepTimer;
  QElapsedTimer _clock;
  int _maxConnections = 0;
  int _open = 0;
  QHash<QHostAddress, int> _openPerAddress;
  quint64 _nextId = 0;
  std::unordered_map<quint64, std::unique_ptr<Connection>> _connections;
};

}  // namespace vp::cloud
