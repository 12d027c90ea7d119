#include "http_frontend.h"

#include "dispatcher.h"
#include "storage_api.h"
#include "storage_objects.h"
#include "websocket_gate.h"

#include <QFile>
#include <QHttpServerResponder>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <nlohmann/json.hpp>
#include <sys/resource.h>

#include <algorithm>
#include <optional>

namespace vp::cloud {

namespace {

Q_LOGGING_CATEGORY(lcFrontend, "vp.cloud.http")

// Pieces of a body read, or of a file written, at a time.
constexpr qint64 kPieceBytes = 256 * 1024;
constexpr qint64 kMaxFileBytesInFlight = 1024 * 1024;
// Answers up to this size are written with their head in one piece.
constexpr qsizetype kWholeAnswerBytes = 64 * 1024;
// A connection being closed after an answer gets this long to take it.
constexpr int kLingerMs = 2000;
// At most, once upgraded: the client's socket and the WebSocket gate's pair.
constexpr rlim_t kDescriptorsPerConnection = 3;

// Form decoding as PostgREST applies it: '+' is a space, %XX is a byte, and the split on '&'
// and '=' happens before decoding so that encoded ones stay inside a value.
QString decodeComponent(QByteArray part) {
  part.replace('+', ' ');
  return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
}

// One caller has as many requests waiting as it may: the others' turns come first.
ApiResponse callerBusy() {
  ApiResponse response = ApiResponse::json(
      429, QByteArray::fromStdString(nlohmann::json{
          {"message", "Too many requests at once from this account or address; try again in a moment"}}
                                         .dump()));
  response.setHeader("Retry-After", "1");
  return response;
}

ApiResponse messageAnswer(int status, const char* text) {
  return ApiResponse::json(
      status, QByteArray::fromStdString(nlohmann::json{{"message", text}}.dump()));
}

QByteArray reasonOf(int status) {
  const char* key = QMetaEnum::fromType<QHttpServerResponder::StatusCode>().valueToKey(status);
  if (!key) return "Unknown";
  // "PayloadTooLarge" -> "Payload Too Large"
  QByteArray out;
  for (const char* c = key; *c; ++c) {
    if (c != key && *c >= 'A' && *c <= 'Z') out += ' ';
    out += *c;
  }
  return out;
}

bool isToken(QByteArrayView text) {
  if (text.isEmpty()) return false;
  for (const char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
    if (!ok) return false;
  }
  return true;
}

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A request target holds no space and no control byte.
bool isTargetText(QByteArrayView text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte != 0x7f;
  });
}

// Optional white space around a header value: spaces and tabs only.
QByteArrayView trimmedOws(QByteArrayView text) {
  while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t')) text = text.sliced(1);
  while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t')) text.chop(1);
  return text;
}

bool allDigits(QByteArrayView text) {
  if (text.isEmpty() || text.size() > 18) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool hasToken(const QByteArray& list, QByteArrayView token) {
  for (const QByteArray& item : list.split(',')) {
    if (item.trimmed().compare(token, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

enum class Coding { chunked, unsupported, bad };

// A Transfer-Encoding value: chunked once and last. Other codings are not taken.
Coding codingOf(QByteArrayView value) {
  const QList<QByteArray> items = value.toByteArray().split(',');
  bool unsupported = false;
  for (qsizetype i = 0; i < items.size(); ++i) {
    const QByteArrayView item = trimmedOws(items[i]);
    if (!isToken(item)) return Coding::bad;
    if (item.compare("chunked", Qt::CaseInsensitive) != 0) {
      unsupported = true;
    } else if (i != items.size() - 1) {
      return Coding::bad;  // the body's end could not be known
    }
  }
  return unsupported ? Coding::unsupported : Coding::chunked;
}

// Base64 of exactly 16 bytes, in its one canonical spelling.
bool isWebSocketKey(const QByteArray& key) {
  if (key.size() != 24) return false;
  const auto decoded = QByteArray::fromBase64Encoding(key, QByteArray::AbortOnBase64DecodingErrors);
  return decoded && decoded.decoded.size() == 16 && decoded.decoded.toBase64() == key;
}

bool underApiArea(const QString& path) {
  for (const QLatin1StringView area : {QLatin1StringView("/rest/v1/"), QLatin1StringView("/auth/v1/"),
                                       QLatin1StringView("/functions/v1/")}) {
    if (path.startsWith(area) || path == area.chopped(1)) return true;
  }
  return false;
}

// Splits on commas outside quoted strings.
QList<QByteArrayView> splitOutsideQuotes(QByteArrayView text, char separator) {
  QList<QByteArrayView> parts;
  bool quoted = false;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted && c == '\\') {
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == separator && !quoted) {
      parts.append(text.sliced(start, i - start));
      start = i + 1;
    }
  }
  parts.append(text.sliced(start));
  return parts;
}

QHostAddress plainAddress(const QHostAddress& address) {
  bool v4 = false;
  const quint32 ipv4 = address.toIPv4Address(&v4);
  return v4 ? QHostAddress(ipv4) : address;
}

// "192.0.2.1", "192.0.2.1:80", "[2001:db8::1]:80", "2001:db8::1", quoted or not.
std::optional<QHostAddress> nodeAddress(QByteArrayView text) {
  text = trimmedOws(text);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.sliced(1, text.size() - 2);
  QByteArrayView host = text;
  if (text.startsWith('[')) {
    const qsizetype end = text.indexOf(']');
    if (end < 0) return std::nullopt;
    host = text.sliced(1, end - 1);
    const QByteArrayView rest = text.sliced(end + 1);
    if (!rest.isEmpty() && (rest.front() != ':' || !allDigits(rest.sliced(1)))) return std::nullopt;
  } else if (text.count(':') == 1) {
    const qsizetype colon = text.indexOf(':');
    if (!allDigits(text.sliced(colon + 1))) return std::nullopt;
    host = text.first(colon);
  }
  if (host.isEmpty() || host.size() > 64) return std::nullopt;
  QHostAddress address;
  if (!address.setAddress(QString::fromLatin1(host))) return std::nullopt;
  return plainAddress(address);
}

// The for= of one element of a Forwarded header.
std::optional<QHostAddress> forwardedFor(QByteArrayView element) {
  for (const QByteArrayView pair : splitOutsideQuotes(element, ';')) {
    const qsizetype eq = pair.indexOf('=');
    if (eq < 0) continue;
    if (trimmedOws(pair.first(eq)).compare("for", Qt::CaseInsensitive) == 0) {
      return nodeAddress(pair.sliced(eq + 1));
    }
  }
  return std::nullopt;
}

}  // namespace

QHostAddress callerAddressOf(const QHostAddress& peer, const QList<QByteArray>& values,
                             ForwardedHeader header, const TrustedProxies& trusted) {
  QHostAddress caller = plainAddress(peer);
  if (!trusted.contains(caller)) return caller;
  QList<QByteArrayView> entries;
  for (const QByteArray& value : values) entries += splitOutsideQuotes(value, ',');
  for (qsizetype i = entries.size() - 1; i >= 0; --i) {
    const auto address = header == ForwardedHeader::xForwardedFor ? nodeAddress(entries[i])
                                                                  : forwardedFor(entries[i]);
    if (!address) return caller;
    caller = *address;
    if (!trusted.contains(caller)) return caller;
  }
  return caller;
}

QHostAddress connectionGroupOf(const QHostAddress& peer) {
  bool v4 = false;
  const quint32 ipv4 = peer.toIPv4Address(&v4);
  if (v4) return QHostAddress(ipv4);
  Q_IPV6ADDR ipv6 = peer.toIPv6Address();
  for (int i = 8; i < 16; ++i) ipv6[i] = 0;
  return QHostAddress(ipv6);
}

enum class HttpFrontend::Phase { head, body, working, writing, closing };

// Which address a connection is counted under, shared with the release that gives the count
// back when the socket goes (also once a WebSocket owns it).
struct HttpFrontend::AddressCount {
  QHostAddress group;
  bool counted = false;
};

struct HttpFrontend::Connection {
  quint64 id = 0;
  QTcpSocket* socket = nullptr;
  bool gone = false;  // disconnected; taken off the map once the current call is done
  Phase phase = Phase::head;
  bool sawBytes = false;
  qint64 deadline = 0;   // on the frontend's clock; 0: none
  qint64 lastWrite = 0;  // the last progress writing an answer
  qint64 idleSince = 0;   // when it began to wait for a request
  QByteArray head;       // read so far, inside a read transaction
  qsizetype scanned = 0;    // bytes of head looked at
  qsizetype lineStart = 0;  // where the line being read begins
  QList<QPair<qsizetype, qsizetype>> lines;  // start and length of the head's lines
  // The request's last byte is still in the socket's buffer, so that nothing more is read.
  bool held = false;
  // The request being read.
  ApiRequest request;
  bool keepAlive = true;
  bool headOnly = false;
  bool closeAfter = false;
  qint64 bodyLeft = 0;
  bool chunked = false;
  int trailerLines = 0;
  enum class Chunk { size, data, dataEnd, trailer } chunk = Chunk::size;
  std::unique_ptr<storage::ObjectUpload> upload;
  // The object being written out.
  std::shared_ptr<QFile> file;
  qint64 fileLeft = 0;
  QList<QMetaObject::Connection> links;
  std::shared_ptr<AddressCount> count;
};

HttpFrontend::HttpFrontend(const ServerConfig& config, const ServerSecrets& secrets,
                           WorkerPool& pool, QObject* parent)
    : QObject(parent),
      _config(config),
      _secrets(secrets),
      _pool(pool),
      _server(this),
      _webSockets(QStringLiteral("vorn-plix-cloud"), QWebSocketServer::NonSecureMode, this),
      _sweepTimer(this) {
  _clock.start();
  int cap = std::max(1, config.maxConnections);
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
    // A WebSocket holds three descriptors (its socket and the gate's pair); descriptors for
    // the database connections, files and the listener stay free. The soft limit is raised
    // as far as the hard one allows.
    const rlim_t wanted = rlim_t(cap) * kDescriptorsPerConnection + 128;
    if (files.rlim_cur < wanted && (files.rlim_max == RLIM_INFINITY || files.rlim_cur < files.rlim_max)) {
      rlimit raised = files;
      raised.rlim_cur = files.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, files.rlim_max);
      if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) files = raised;
    }
    cap = std::min<qint64>(
        cap, std::max<qint64>(16, (qint64(files.rlim_cur) - 128) / kDescriptorsPerConnection));
  }
  _maxConnections = cap;
  _webSockets.setMaxPendingConnections(std::max(30, cap));
  _webSockets.setHandshakeTimeout(std::max(1, config.headTimeoutMs));
  connect(&_server, &QTcpServer::newConnection, this, &HttpFrontend::onNewConnections);
  // Qt stops accepting for good when accept fails (out of descriptors); a moment later the
  // caps have made room again.
  connect(&_server, &QTcpServer::acceptError, this, [this] {
    QTimer::singleShot(200, this, [this] { _server.resumeAccepting(); });
  });
  const int shortest = std::min({config.headTimeoutMs, config.idleTimeoutMs, config.bodyTimeoutMs,
                                 config.writeTimeoutMs});
  _sweepTimer.setInterval(std::clamp(shortest / 4, 20, 1000));
  connect(&_sweepTimer, &QTimer::timeout, this, &HttpFrontend::sweep);
}

HttpFrontend::~HttpFrontend() {
  for (auto& [id, c] : _connections) {
    // One that went has let its socket go (deleted later, or handed to the WebSocket server,
    // which may have closed it) while its entry waits for a queued erase: the socket may be
    // destroyed already.
    if (c->gone) continue;
    for (const auto& link : c->links) disconnect(link);
    if (c->socket) c->socket->abort();
  }
  // Sockets handed to the WebSocket server or refused over the caps are still our children:
  // they are destroyed after our members, and must not reach the counts on their way out.
  for (QTcpSocket* socket : findChildren<QTcpSocket*>()) disconnect(socket, nullptr, this, nullptr);
}

bool HttpFrontend::listen(const QHostAddress& address, uint16_t port, QString* error) {
  // The pending queue is taken at once; the operating system's backlog holds the rest.
  _server.setMaxPendingConnections(std::max(30, _maxConnections));
  if (!_server.listen(address, port)) {
    if (error) *error = _server.errorString();
    return false;
  }
  _sweepTimer.start();
  return true;
}

uint16_t HttpFrontend::port() const { return _server.serverPort(); }

void HttpFrontend::onNewConnections() {
  while (_server.hasPendingConnections()) {
    QTcpSocket* socket = _server.nextPendingConnection();
    if (!socket) break;
    // Without it a kept-alive answer's last segment waits for the client's delayed ACK.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // A trusted proxy's connections count under the callers their requests name, never
    // under the proxy's own address: it carries everyone's.
    const bool viaProxy = _config.trustedProxies.contains(socket->peerAddress());
    const QHostAddress peer = connectionGroupOf(socket->peerAddress());
    const bool addressFull =
        !viaProxy && _openPerAddress.value(peer) >= _config.maxConnectionsPerAddress;
    // A caller waiting for nothing gives way to a new one.
    if (!addressFull && _open >= _maxConnections) closeIdlest();
    if (addressFull || _open >= _maxConnections) {
      qCDebug(lcFrontend, "a connection over the cap was closed");
      socket->write("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      QTimer::singleShot(kLingerMs, socket, [socket] { socket->abort(); });
      socket->disconnectFromHost();
      continue;
    }
    auto count = std::make_shared<AddressCount>();
    if (!viaProxy) {
      ++_openPerAddress[peer];
      count->group = peer;
      count->counted = true;
    }
    ++_open;
    // Counted until the socket goes, also once a WebSocket owns it.
    auto released = std::make_shared<bool>(false);
    const auto release = [this, count, released] {
      if (*released) return;
      *released = true;
      --_open;
      if (!count->counted) return;
      count->counted = false;
      const auto found = _openPerAddress.find(count->group);
      if (found != _openPerAddress.end() && --found.value() <= 0) _openPerAddress.erase(found);
    };
    connect(socket, &QAbstractSocket::disconnected, this, release);
    connect(socket, &QObject::destroyed, this, release);

    const quint64 id = _nextId++;
    auto c = std::make_unique<Connection>();
    c->id = id;
    c->socket = socket;
    c->count = std::move(count);
    // Unread bytes stay in the kernel past this: a client that sends ahead waits.
    socket->setReadBufferSize(_config.maxHeadBytes + 64 * 1024);
    c->links.append(connect(socket, &QIODevice::readyRead, this, [this, id] { onReadable(id); }));
    c->links.append(connect(socket, &QIODevice::bytesWritten, this, [this, id] { onWritten(id); }));
    c->links.append(connect(socket, &QAbstractSocket::disconnected, this, [this, id] { forget(id); }));
    Connection& added = *c;
    _connections.emplace(id, std::move(c));
    added.deadline = now() + _config.headTimeoutMs;
    added.idleSince = now();
    added.sawBytes = false;
    added.phase = Phase::head;
    added.socket->startTransaction();
    if (added.socket->bytesAvailable() > 0) onReadable(id);
  }
}

bool HttpFrontend::countUnder(Connection& c, const QHostAddress& caller) {
  AddressCount& count = *c.count;
  // The proxy's own requests (its health checks) are nobody's.
  if (_config.trustedProxies.contains(caller)) {
    if (count.counted) {
      const auto found = _openPerAddress.find(count.group);
      if (found != _openPerAddress.end() && --found.value() <= 0) _openPerAddress.erase(found);
      count.counted = false;
    }
    return true;
  }
  const QHostAddress group = connectionGroupOf(caller);
  if (count.counted && count.group == group) return true;
  if (_openPerAddress.value(group) >= _config.maxConnectionsPerAddress) {
    qCDebug(lcFrontend, "a forwarded connection over its caller's cap was closed");
    refuse(c, 503, "Too many connections from this address");
    return false;
  }
  if (count.counted) {
    const auto found = _openPerAddress.find(count.group);
    if (found != _openPerAddress.end() && --found.value() <= 0) _openPerAddress.erase(found);
  }
  ++_openPerAddress[group];
  count.group = group;
  count.counted = true;
  return true;
}

void HttpFrontend::closeIdlest() {
  Connection* idlest = nullptr;
  for (const auto& [id, c] : _connections) {
    if (c->gone || c->phase != Phase::head || c->sawBytes || c->held) continue;
    // Connections taken in one go share a millisecond: the older one (by id) gives way, not
    // whichever the map happens to list first.
    if (!idlest || c->idleSince < idlest->idleSince ||
        (c->idleSince == idlest->idleSince && c->id < idlest->id))
      idlest = c.get();
  }
  if (!idlest) return;
  qCDebug(lcFrontend, "an idle connection was closed to make room");
  // Its count is given back at once: the socket says it is disconnected within the call.
  close(*idlest, true);
}

void HttpFrontend::forget(quint64 id) {
  const auto found = _connections.find(id);
  if (found == _connections.end() || found->second->gone) return;
  Connection& c = *found->second;
  c.gone = true;
  for (const auto& link : c.links) disconnect(link);
  c.socket->deleteLater();
  // Callers up the stack may still hold the connection.
  QMetaObject::invokeMethod(this, [this, id] { _connections.erase(id); }, Qt::QueuedConnection);
}

void HttpFrontend::onReadable(quint64 id) {
  const auto found = _connections.find(id);
  if (found == _connections.end() || found->second->gone) return;
  Connection& c = *found->second;
  switch (c.phase) {
    case Phase::head: readHead(c); break;
    case Phase::body: readBody(c); break;
    case Phase::closing: c.socket->readAll(); break;  // what a refused request still sends
    default: break;  // read once the answer is out
  }
}

void HttpFrontend::onWritten(quint64 id) {
  const auto found = _connections.find(id);
  if (found == _connections.end() || found->second->gone) return;
  Connection& c = *found->second;
  c.lastWrite = now();
  if (c.phase == Phase::writing) {
    pumpFile(c);
  } else if (c.phase == Phase::head && c.socket->bytesToWrite() == 0) {
    if (!c.sawBytes) c.deadline = now() + _config.idleTimeoutMs;
    resumeReading(c);
  }
}

QByteArray HttpFrontend::takeLast(Connection& c, qint64 n) {
  QByteArray bytes = c.socket->read(n - 1);
  bytes += c.socket->peek(1);
  c.held = true;
  return bytes;
}

void HttpFrontend::holdReading(Connection& c) {
  // A buffer limit no larger than what it holds keeps Qt from reading the socket; the held
  // byte makes sure it holds something.
  c.socket->setReadBufferSize(std::max<qint64>(1, c.socket->bytesAvailable()));
}

void HttpFrontend::resumeReading(Connection& c) {
  if (c.phase != Phase::head || c.socket->bytesToWrite() > 0) return;  // onWritten comes back
  if (c.held) {
    c.socket->read(1);
    c.held = false;
  }
  c.socket->setReadBufferSize(_config.maxHeadBytes + 64 * 1024);
  c.idleSince = now();
  if (!c.socket->isTransactionStarted()) c.socket->startTransaction();
  if (c.socket->bytesAvailable() > 0) {
    // A request sent ahead is read once this call is done.
    QMetaObject::invokeMethod(this, [this, id = c.id] { onReadable(id); }, Qt::QueuedConnection);
  }
}

bool HttpFrontend::readHead(Connection& c) {
  if (c.held) return false;  // the answer before is still going out
  const QByteArray more = c.socket->read(c.socket->bytesAvailable());
  if (more.isEmpty()) return false;
  if (!c.sawBytes) {
    c.sawBytes = true;
    c.deadline = now() + _config.headTimeoutMs;
  }
  c.head += more;
  // Each byte is looked at once, as its line completes, so that a head costs its size and no
  // more; a head with too many lines is refused before its end.
  qsizetype headLength = -1;
  while (headLength < 0) {
    const qsizetype lf = c.head.indexOf('\n', c.scanned);
    if (lf < 0) {
      c.scanned = c.head.size();
      break;
    }
    c.scanned = lf + 1;
    const qsizetype start = c.lineStart;
    c.lineStart = lf + 1;
    // A bare LF is read as a line's end by some and not by others.
    if (lf == start || c.head[lf - 1] != '\r') {
      refuse(c, 400, "Bad request: lines end with CR LF");
      return false;
    }
    const qsizetype length = lf - 1 - start;
    if (length == 0) {
      if (!c.lines.isEmpty()) headLength = lf + 1;
      continue;  // empty lines before a request are allowed
    }
    if (c.lines.size() > _config.maxHeaderLines) {
      refuse(c, 431, "The request has more header lines than this server takes");
      return false;
    }
    c.lines.append({start, length});
  }
  if (headLength < 0 ? c.head.size() > _config.maxHeadBytes : headLength > _config.maxHeadBytes) {
    refuse(c, 431, "The request's headers are larger than this server takes");
    return false;
  }
  if (headLength < 0) return false;

  const QByteArrayView whole(c.head);
  const auto lineAt = [&](qsizetype i) { return whole.sliced(c.lines[i].first, c.lines[i].second); };
  // method SP target SP version, with single spaces
  const QByteArrayView requestLine = lineAt(0);
  const qsizetype firstSpace = requestLine.indexOf(' ');
  const qsizetype lastSpace = requestLine.lastIndexOf(' ');
  if (firstSpace <= 0 || lastSpace == firstSpace) {
    refuse(c, 400, "Bad request");
    return false;
  }
  const QByteArrayView method = requestLine.first(firstSpace);
  const QByteArray version = requestLine.sliced(lastSpace + 1).toByteArray();
  QByteArray target = requestLine.sliced(firstSpace + 1, lastSpace - firstSpace - 1).toByteArray();
  if (!isToken(method) || target.isEmpty() || !isTargetText(target)) {
    refuse(c, 400, "Bad request");
    return false;
  }
  if (version != "HTTP/1.1" && version != "HTTP/1.0") {
    refuse(c, version.startsWith("HTTP/") ? 505 : 400, "Bad request");
    return false;
  }
  ApiRequest request;
  request.method = method.toByteArray();
  const bool viaProxy = _config.trustedProxies.contains(c.socket->peerAddress());
  const QByteArrayView forwardedName =
      _config.forwardedHeader == ForwardedHeader::forwarded ? "forwarded" : "x-forwarded-for";
  QList<QByteArray> forwarded;  // every line of it, in order: proxies may add their own
  QSet<QByteArray> names;
  names.reserve(c.lines.size());
  int hosts = 0;
  int lengths = 0;
  int codings = 0;
  QByteArray length;
  QByteArray coding;
  for (qsizetype i = 1; i < c.lines.size(); ++i) {
    const QByteArrayView line = lineAt(i);
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0 || !isToken(line.first(colon))) {
      refuse(c, 400, "Bad request");
      return false;
    }
    const QByteArrayView value = trimmedOws(line.sliced(colon + 1));
    if (value.contains('\r') || value.contains('\0')) {
      refuse(c, 400, "Bad request: a header value holds CR or NUL");
      return false;
    }
    // Names differing only in case are one header.
    QByteArray name = line.first(colon).toByteArray().toLower();
    if (name == "host") {
      ++hosts;
    } else if (name == "content-length") {
      ++lengths;
      length = value.toByteArray();
    } else if (name == "transfer-encoding") {
      ++codings;
      coding = value.toByteArray();
    } else if (viaProxy && name == forwardedName) {
      forwarded.append(value.toByteArray());
    }
    if (!names.contains(name)) {
      names.insert(name);
      request.headers.append({std::move(name), value.toByteArray()});
    }
  }
  // Framing that two readers could read two ways (a proxy in front and this server) is
  // refused: each could see another request in the same bytes.
  if (hosts > 1 || (hosts == 0 && version == "HTTP/1.1")) {
    refuse(c, 400, "Bad request: a request names one Host");
    return false;
  }
  if (lengths > 1 || (lengths == 1 && !allDigits(length))) {
    refuse(c, 400, "Bad Content-Length");
    return false;
  }
  if (codings > 0) {
    const Coding kind = codingOf(coding);
    if (codings > 1 || lengths > 0 || version == "HTTP/1.0" || kind == Coding::bad) {
      refuse(c, 400, "Bad request: Transfer-Encoding");
      return false;
    }
    if (kind == Coding::unsupported) {
      refuse(c, 501, "Transfer-Encoding is not supported");
      return false;
    }
  }

  if (target.startsWith("http://") || target.startsWith("https://")) {
    const QUrl url = QUrl::fromEncoded(target);
    target = url.path(QUrl::FullyEncoded).toLatin1();
    if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
  }
  if (const qsizetype hash = target.indexOf('#'); hash >= 0) target.truncate(hash);
  const qsizetype question = target.indexOf('?');
  const QByteArray rawPath = question < 0 ? target : target.left(question);
  request.path = QString::fromUtf8(QByteArray::fromPercentEncoding(rawPath));
  if (question >= 0) {
    for (const QByteArray& item : target.mid(question + 1).split('&')) {
      if (item.isEmpty()) continue;
      const qsizetype eq = item.indexOf('=');
      if (eq < 0) {
        request.query.append({decodeComponent(item), QString()});
      } else {
        request.query.append({decodeComponent(item.left(eq)), decodeComponent(item.mid(eq + 1))});
      }
    }
  }
  if (viaProxy) {
    request.peer = callerAddressOf(c.socket->peerAddress(), forwarded, _config.forwardedHeader,
                                   _config.trustedProxies);
  } else {
    request.peer = c.socket->peerAddress();
  }

  const QByteArray connection = request.header("connection").value_or(QByteArray());
  c.keepAlive = version == "HTTP/1.1" ? !hasToken(connection, "close")
                                      : hasToken(connection, "keep-alive");
  c.headOnly = request.method == "HEAD";
  c.closeAfter = false;
  c.chunked = codings > 0;
  c.chunk = Connection::Chunk::size;
  c.trailerLines = 0;
  c.bodyLeft = lengths > 0 ? length.toLongLong() : 0;
  if (viaProxy && !countUnder(c, request.peer)) return false;

  if (request.header("upgrade").value_or(QByteArray()).compare("websocket", Qt::CaseInsensitive) ==
      0) {
    if (!isWebSocketKey(request.header("sec-websocket-key").value_or(QByteArray()))) {
      refuse(c, 400, "Bad request: Sec-WebSocket-Key is not 16 bytes in base64");
      return false;
    }
    c.request = std::move(request);
    handOver(c, headLength);
    return false;
  }
  c.socket->rollbackTransaction();
  takeLast(c, headLength);
  c.head.clear();
  c.scanned = 0;
  c.lineStart = 0;
  c.lines.clear();
  c.request = std::move(request);
  startRequest(c);
  return false;
}

void HttpFrontend::handOver(Connection& c, qsizetype headLength) {
  // Every frame the client sends is checked on its way to the WebSocket server, which reads
  // the handshake again from the start.
  QTcpSocket* inner = WebSocketGate::open(c.socket, headLength, _config.writeTimeoutMs, this, this);
  if (!inner) {
    refuse(c, 503, "The server cannot take another WebSocket now");
    return;
  }
  c.socket->rollbackTransaction();
  for (const auto& link : c.links) disconnect(link);
  const quint64 id = c.id;
  c.gone = true;
  QMetaObject::invokeMethod(this, [this, id] { _connections.erase(id); }, Qt::QueuedConnection);
  _webSockets.handleConnection(inner);
}

void HttpFrontend::expect(Connection& c) {
  c.phase = Phase::head;
  c.sawBytes = false;
  c.deadline = now() + _config.idleTimeoutMs;
  c.request = ApiRequest();
  c.head.clear();
  c.scanned = 0;
  c.lineStart = 0;
  c.lines.clear();
  c.upload.reset();
  c.file.reset();
  resumeReading(c);
}

bool HttpFrontend::refusedBeforeBody(Connection& c) {
  // A client that waits for 100 Continue sends its body only when it is wanted: a request
  // the workers would refuse for its key is refused before that.
  if (!underApiArea(c.request.path)) return false;
  const auto apikey = c.request.header("apikey");
  if (!apikey) {
    refuse(c, 401, "No API key found in request");
    return true;
  }
  if (!constantTimeEquals(apikey->toStdString(), _secrets.publishableKey)) {
    refuse(c, 401, "Invalid API key");
    return true;
  }
  return false;
}

void HttpFrontend::startRequest(Connection& c) {
  const qint64 announced = c.bodyLeft;
  const bool expectsContinue =
      hasToken(c.request.header("expect").value_or(QByteArray()), "100-continue");
  const auto startBody = [&] {
    c.phase = Phase::body;
    if (c.held) {
      c.socket->read(1);
      c.held = false;
    }
    const qint64 cap = c.chunked ? _config.maxBodyBytes : c.bodyLeft;
    c.deadline = now() + _config.bodyTimeoutMs +
                 cap * 1000 / std::max<int64_t>(1, _config.minBodyBytesPerSecond);
    if (expectsContinue) c.socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    readBody(c);
  };

  if (c.request.path.startsWith(kObjectRoutePrefix)) {
    ObjectRoutePlan plan = planObjectRoute(c.request, _config, _secrets);
    if (plan.uploadKey) {
      try {
        c.upload = storage::ObjectStore(_config.dataDir).beginUpload(*plan.uploadKey);
      } catch (const std::exception& e) {
        qCWarning(lcFrontend, "storing an object failed: %s", e.what());
        refuse(c, 500, "Internal error");
        return;
      }
      c.bodyLeft = plan.uploadLength;
      startBody();
      return;
    }
    // Nothing else takes a body; one announced is not read.
    if (announced > 0 || c.chunked) c.closeAfter = true;
    if (plan.file && !c.headOnly && plan.length > 0) {
      if (!plan.file->seek(plan.offset)) {
        refuse(c, 500, "Internal error");
        return;
      }
      write(c, plan.answer, plan.length);
      if (c.gone) return;
      c.file = std::move(plan.file);
      c.fileLeft = plan.length;
      c.phase = Phase::writing;
      pumpFile(c);
      return;
    }
    write(c, plan.answer, plan.file ? plan.length : -1);
    endAnswer(c);
    return;
  }

  if (!c.chunked && announced > _config.maxBodyBytes) {
    refuse(c, 413, "The request body is larger than this server takes");
    return;
  }
  if (c.chunked || announced > 0) {
    if (expectsContinue && refusedBeforeBody(c)) return;
    startBody();
    return;
  }
  dispatch(c);
}

void HttpFrontend::readBody(Connection& c) {
  if (c.chunked) {
    if (readChunked(c)) dispatch(c);
    return;
  }
  while (c.bodyLeft > 0 && c.socket->bytesAvailable() > 0) {
    const qint64 want = std::min(c.bodyLeft, kPieceBytes);
    const QByteArray piece = want == c.bodyLeft && c.socket->bytesAvailable() >= want
                                 ? takeLast(c, want)
                                 : c.socket->read(want);
    if (piece.isEmpty()) break;
    c.bodyLeft -= piece.size();
    if (!c.upload) {
      c.request.body += piece;
      continue;
    }
    try {
      c.upload->append(piece.constData(), static_cast<size_t>(piece.size()));
    } catch (const std::exception& e) {
      qCWarning(lcFrontend, "storing an object failed: %s", e.what());
      c.upload.reset();
      refuse(c, 500, "Internal error");
      return;
    }
  }
  if (c.bodyLeft > 0) return;
  if (c.upload) {
    finishUpload(c);
  } else {
    dispatch(c);
  }
}

// True once the last chunk and the trailers are in. Every line ends with CR LF; a size is
// hex digits only, at most 16 of them.
bool HttpFrontend::readChunked(Connection& c) {
  using Chunk = Connection::Chunk;
  QTcpSocket& s = *c.socket;
  while (s.bytesAvailable() > 0) {
    if (c.chunk == Chunk::data) {
      const QByteArray piece = s.read(std::min(c.bodyLeft, kPieceBytes));
      c.request.body += piece;
      c.bodyLeft -= piece.size();
      if (c.bodyLeft == 0) c.chunk = Chunk::dataEnd;
      continue;
    }
    if (c.chunk == Chunk::trailer && s.bytesAvailable() >= 2 && s.peek(2) == "\r\n") {
      takeLast(c, 2);
      return true;
    }
    if (!s.canReadLine()) {
      if (s.bytesAvailable() > 1024) {
        refuse(c, 400, "Bad chunked body");
        return false;
      }
      return false;
    }
    QByteArray line = s.readLine(1025);
    if (!line.endsWith("\r\n")) {
      refuse(c, 400, "Bad chunked body");
      return false;
    }
    line.chop(2);
    if (line.contains('\r') || line.contains('\0')) {
      refuse(c, 400, "Bad chunked body");
      return false;
    }
    if (c.chunk == Chunk::dataEnd) {
      if (!line.isEmpty()) {
        refuse(c, 400, "Bad chunked body");
        return false;
      }
      c.chunk = Chunk::size;
    } else if (c.chunk == Chunk::trailer) {
      // Trailer fields are not used; they count as header lines.
      if (++c.trailerLines > _config.maxHeaderLines) {
        refuse(c, 431, "The request has more header lines than this server takes");
        return false;
      }
    } else {
      qsizetype digits = 0;
      while (digits < line.size() && isHexDigit(line[digits])) ++digits;
      // After the size only extensions may follow: white space, then ';'.
      const QByteArrayView rest = trimmedOws(QByteArrayView(line).sliced(digits));
      if (digits == 0 || digits > 16 || (!rest.isEmpty() && rest.front() != ';')) {
        refuse(c, 400, "Bad chunked body");
        return false;
      }
      bool ok = false;
      const quint64 size = line.left(digits).toULongLong(&ok, 16);
      if (!ok) {
        refuse(c, 400, "Bad chunked body");
        return false;
      }
      if (size > quint64(_config.maxBodyBytes - c.request.body.size())) {
        refuse(c, 413, "The request body is larger than this server takes");
        return false;
      }
      c.bodyLeft = qint64(size);
      c.chunk = size == 0 ? Chunk::trailer : Chunk::data;
    }
  }
  return false;
}

void HttpFrontend::finishUpload(Connection& c) {
  c.phase = Phase::working;
  c.deadline = 0;
  holdReading(c);
  // Flushing a large file to disk takes a while: a worker does it.
  std::shared_ptr<storage::ObjectUpload> upload = std::move(c.upload);
  _pool.post([this, id = c.id, upload](PgConnection&) {
    ApiResponse response;
    try {
      upload->commit();
    } catch (const std::exception& e) {
      qCWarning(lcFrontend, "storing an object failed: %s", e.what());
      response.status = 500;
      response.body = "Internal error";
      response.setHeader("Content-Type", "text/plain; charset=utf-8");
    }
    QMetaObject::invokeMethod(
        this, [this, id, response = std::move(response)] { answer(id, response); },
        Qt::QueuedConnection);
  });
}

void HttpFrontend::dispatch(Connection& c) {
  c.phase = Phase::working;
  c.deadline = 0;
  holdReading(c);
  const std::string caller = callerOf(c.request, _secrets);
  const bool queued =
      _pool.post(caller, [this, id = c.id, request = std::move(c.request)](PgConnection& db) {
        ApiResponse response = dispatchRequest(request, db, _config, _secrets);
        QMetaObject::invokeMethod(
            this, [this, id, response = std::move(response)] { answer(id, response); },
            Qt::QueuedConnection);
      });
  c.request = ApiRequest();
  if (!queued) {
    write(c, callerBusy());
    if (!c.gone) endAnswer(c);
  }
}

void HttpFrontend::answer(quint64 id, const ApiResponse& response) {
  const auto found = _connections.find(id);
  if (found == _connections.end() || found->second->gone) return;
  Connection& c = *found->second;
  if (c.phase != Phase::working) return;
  write(c, response);
  if (c.gone) return;
  endAnswer(c);
  // Sent now rather than on the loop's next turn, which under load comes milliseconds later
  // (the next request is read once it is out).
  if (!c.gone && c.phase == Phase::head) c.socket->flush();
}

void HttpFrontend::refuse(Connection& c, int status, const char* message) {
  // The rest of what the client sends is not read: the connection ends with the answer.
  c.closeAfter = true;
  c.upload.reset();
  if (c.socket->isTransactionStarted()) c.socket->commitTransaction();
  write(c, messageAnswer(status, message));
  if (!c.gone) endAnswer(c);
}

void HttpFrontend::write(Connection& c, const ApiResponse& response, qint64 bodyLength) {
  if (c.socket->state() != QAbstractSocket::ConnectedState) return;
  if (c.held) holdReading(c);
  // Statuses Qt lists are written as they are, as before; others were never meant.
  const bool known =
      QMetaEnum::fromType<QHttpServerResponder::StatusCode>().valueToKey(response.status) != nullptr;
  const int status = known ? response.status : 500;
  QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonOf(status) + "\r\n";
  for (const auto& [name, value] : response.headers) {
    if (name.compare("content-length", Qt::CaseInsensitive) == 0 ||
        name.compare("connection", Qt::CaseInsensitive) == 0) {
      continue;
    }
    head += name + ": " + value + "\r\n";
  }
  const qint64 length = bodyLength >= 0 ? bodyLength : response.body.size();
  head += "Content-Length: " + QByteArray::number(length) + "\r\n";
  if (c.closeAfter || !c.keepAlive) head += "Connection: close\r\n";
  head += "\r\n";
  c.lastWrite = now();
  const bool withBody = !c.headOnly && bodyLength < 0 && !response.body.isEmpty();
  if (withBody && response.body.size() <= kWholeAnswerBytes) {
    // Head and body in one piece: one send, one segment where it fits.
    head += response.body;
    c.socket->write(head);
    return;
  }
  c.socket->write(head);
  // The body goes to the socket as the array it is: its buffer holds a shallow copy of a
  // large one instead of copying it (pulls answer a hundred megabytes).
  if (withBody) c.socket->write(response.body);
}

void HttpFrontend::pumpFile(Connection& c) {
  while (c.fileLeft > 0 && c.socket->bytesToWrite() < kMaxFileBytesInFlight) {
    const QByteArray piece = c.file->read(std::min(c.fileLeft, kPieceBytes));
    if (piece.isEmpty()) {
      // The length was promised in the head; the client must see the answer cut short.
      qCWarning(lcFrontend, "an object could not be read to its end");
      close(c, true);
      return;
    }
    c.fileLeft -= piece.size();
    c.socket->write(piece);
    if (c.gone) return;
  }
  if (c.fileLeft == 0) {
    c.file.reset();
    endAnswer(c);
  }
}

void HttpFrontend::endAnswer(Connection& c) {
  if (c.closeAfter || !c.keepAlive) {
    close(c, false);
  } else {
    expect(c);
  }
}

void HttpFrontend::close(Connection& c, bool abort) {
  c.phase = Phase::closing;
  c.deadline = now() + kLingerMs;
  c.upload.reset();
  c.file.reset();
  if (abort) {
    c.socket->abort();
  } else {
    c.socket->disconnectFromHost();
  }
}

void HttpFrontend::sweep() {
  const qint64 at = now();
  std::vector<quint64> late;
  for (const auto& [id, c] : _connections) {
    if (c->gone || c->phase == Phase::working) continue;
    const bool unsent = c->socket->bytesToWrite() > 0 || c->phase == Phase::writing;
    if (unsent && c->phase != Phase::closing) {
      if (at - c->lastWrite > _config.writeTimeoutMs) late.push_back(id);
    } else if (c->deadline != 0 && at > c->deadline) {
      late.push_back(id);
    }
  }
  for (const quint64 id : late) {
    const auto found = _connections.find(id);
    if (found == _connections.end() || found->second->gone) continue;
    qCDebug(lcFrontend, "a connection that was too slow was closed");
    close(*found->second, true);
  }
}

}  // namespace vp::cloud
