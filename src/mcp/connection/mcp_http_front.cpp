#include "mcp/connection/mcp_http_front.h"

#include <QHttpServerRequest>
#include <QMetaEnum>
#include <QTimer>

namespace vp::mcp {

namespace {

const QByteArray kTooLargeBody =
    "{\"jsonrpc\":\"2.0\",\"error\":{\"code\":-32600,\"message\":\"Payload too large: a body holds at most " +
    QByteArray::number(kMaxBodyBytes) + " bytes\"},\"id\":null}";
const QByteArray kTooLarge = "HTTP/1.1 413 Payload Too Large\r\nContent-Type: application/json; charset=utf-8\r\n"
                             "Content-Length: " + QByteArray::number(kTooLargeBody.size()) +
                             "\r\nConnection: close\r\n\r\n" + kTooLargeBody;

// The Content-Length of a request head at the start of `data`, when the head is complete.
std::optional<qint64> declaredLength(const QByteArray& data) {
  const qsizetype end = data.indexOf("\r\n\r\n");
  if (end < 0) return std::nullopt;
  for (const QByteArray& line : data.left(end).split('\n')) {
    const qsizetype colon = line.indexOf(':');
    if (colon < 0) continue;
    if (line.left(colon).trimmed().toLower() != "content-length") continue;
    bool ok = false;
    const qint64 n = line.mid(colon + 1).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
  }
  return std::nullopt;
}

// The rest of the body is read and dropped for a while before the connection closes: closed
// at once, the client still sending would see a reset instead of the answer.
void refuse(QTcpSocket* socket) {
  socket->readAll();
  socket->write(kTooLarge);
  QTimer::singleShot(2000, socket, [socket] { socket->disconnectFromHost(); });
}

}  // namespace

CappedTcpServer::CappedTcpServer(qint64 maxBodyBytes, QObject* parent)
    : QTcpServer(parent), _maxBodyBytes(maxBodyBytes) {}

void CappedTcpServer::incomingConnection(qintptr descriptor) {
  auto* socket = new QTcpSocket(this);
  if (!socket->setSocketDescriptor(descriptor)) {
    delete socket;
    return;
  }
  // An answer goes out whole at once: without this, the second of two writes waits for the
  // client's delayed acknowledgement (about 40 ms).
  socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  // Connected before the HTTP server's own slot, so this one sees the bytes first.
  const qint64 cap = _maxBodyBytes;
  connect(socket, &QTcpSocket::readyRead, socket, [socket, cap] {
    if (socket->property("vp_refused").toBool()) {
      socket->readAll();
      return;
    }
    const QByteArray head = socket->peek(16 * 1024);
    const auto length = declaredLength(head);
    // What no head declares (a chunked body) is caught once that much is waiting.
    if ((length && *length > cap) || socket->bytesAvailable() > cap + 64 * 1024) {
      socket->setProperty("vp_refused", true);
      refuse(socket);
    }
  });
  addPendingConnection(socket);
}

McpHttpFront::McpHttpFront(Handler handler, QObject* parent) : QAbstractHttpServer(parent), _handler(std::move(handler)) {}

bool McpHttpFront::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
  if (socket->property("vp_refused").toBool()) return true;
  auto slot = std::make_shared<Slot>(Slot{makeResponder(request, socket), std::nullopt});
  auto [queue, fresh] = _queues.try_emplace(socket);
  if (fresh) connect(socket, &QObject::destroyed, this, [this, socket] { _queues.erase(socket); });
  queue->second.push_back(slot);
  if (request.body().size() > kMaxBodyBytes) {
    slot->answer = McpHttpAnswer{413, {{"Content-Type", "application/json; charset=utf-8"}}, kTooLargeBody};
    _flush(socket);
    return true;
  }
  QPointer<McpHttpFront> self(this);
  QPointer<QTcpSocket> peer(socket);
  std::weak_ptr<Slot> weak = slot;
  _handler(request, [self, peer, weak](McpHttpAnswer answer) {
    auto s = weak.lock();
    if (!self || !peer || !s || s->answer) return;
    s->answer = std::move(answer);
    self->_flush(peer.data());
  });
  return true;
}

void McpHttpFront::missingHandler(const QHttpServerRequest&, QTcpSocket*) {
  // handleRequest takes every request.
}

void McpHttpFront::_flush(QTcpSocket* socket) {
  auto found = _queues.find(socket);
  if (found == _queues.end()) return;
  auto& queue = found->second;
  while (!queue.empty() && queue.front()->answer) {
    auto slot = queue.front();
    queue.pop_front();
    writeAnswer(slot->responder, socket, *slot->answer);
  }
}

void writeAnswer(QHttpServerResponder& out, QTcpSocket* socket, const McpHttpAnswer& answer) {
  if (!socket || socket->state() != QAbstractSocket::ConnectedState) return;
  using Status = QHttpServerResponder::StatusCode;
  const bool known = QMetaEnum::fromType<Status>().valueToKey(answer.status) != nullptr;
  out.writeStatusLine(known ? static_cast<Status>(answer.status) : Status::InternalServerError);
  for (const auto& [name, value] : answer.headers) out.writeHeader(name, value);
  out.writeHeader("Content-Length", QByteArray::number(answer.body.size()));
  out.writeBody(answer.body);
}

}  // namespace vp::mcp
