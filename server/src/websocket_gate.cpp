#include "websocket_gate.h"

#include <QLoggingCategory>
#include <QScopeGuard>

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vp::cloud {

namespace {

Q_LOGGING_CATEGORY(lcGate, "vp.cloud.websocket")

// Pieces moved at a time, and how much may wait in either side's buffer before the other is
// read no further: a slow side holds the other back instead of filling memory.
constexpr qint64 kGatePiece = 64 * 1024;
constexpr qint64 kGateHighWater = 64 * 1024;
// How often a paused pair is looked at for the server's end.
constexpr int kHangupCheckMs = 100;
constexpr int kDrainCheckMs = 20;
// The pair's kernel buffers: kept small, so that a client slow to read shows in the
// WebSocket's own queue, which the realtime and relay services cap.
constexpr int kPairBufferBytes = 64 * 1024;

constexpr unsigned char kFin = 0x80;
constexpr unsigned char kReservedBits = 0x70;
constexpr unsigned char kMaskBit = 0x80;

bool isKnownOpcode(unsigned opcode) { return opcode <= 2 || (opcode >= 8 && opcode <= 10); }

// The length a frame's header announces, once the header is whole.
uint64_t announcedLength(const unsigned char* header) {
  const unsigned short7 = header[1] & 0x7f;
  if (short7 == 126) return (uint64_t(header[2]) << 8) | header[3];
  if (short7 < 126) return short7;
  uint64_t length = 0;
  for (int i = 2; i < 10; ++i) length = (length << 8) | header[i];
  return length;
}

int headerSize(const unsigned char* header) {
  const unsigned short7 = header[1] & 0x7f;
  const int extended = short7 == 126 ? 2 : short7 == 127 ? 8 : 0;
  return 2 + extended + ((header[1] & kMaskBit) ? 4 : 0);
}

// The WebSocket server's end of the pair: it reports the client's addresses, which the relay
// and the per-address caps key on.
class PairedSocket : public QTcpSocket {
 public:
  explicit PairedSocket(QObject* parent) : QTcpSocket(parent) {}
  bool adopt(int descriptor, const QTcpSocket& client) {
    if (!setSocketDescriptor(descriptor)) return false;
    setPeerAddress(client.peerAddress());
    setPeerPort(client.peerPort());
    setLocalAddress(client.localAddress());
    setLocalPort(client.localPort());
    return true;
  }
};

}  // namespace

qint64 ClientFrameCheck::feed(const char* data, qint64 n) {
  if (_refused) return 0;
  qint64 at = 0;
  if (_skip > 0) {
    at = std::min(_skip, n);
    _skip -= at;
  }
  qint64 frameStart = at;  // where the frame being read begins within these bytes
  while (at < n) {
    if (_payloadLeft > 0) {
      const uint64_t take = std::min<uint64_t>(_payloadLeft, uint64_t(n - at));
      _payloadLeft -= take;
      at += qint64(take);
      continue;
    }
    if (_have == 0) frameStart = at;
    _header[_have++] = static_cast<unsigned char>(data[at++]);
    if (_have == 2) {
      const unsigned first = _header[0];
      const unsigned opcode = first & 0x0f;
      const bool fin = (first & kFin) != 0;
      const bool control = opcode >= 8;
      // No extension is agreed, so no reserved bit has a meaning; a client masks every frame;
      // a control frame is whole and short; a continuation belongs to an open message, and a
      // new message waits until the open one is done.
      if ((first & kReservedBits) != 0 || !isKnownOpcode(opcode) || !(_header[1] & kMaskBit) ||
          (control && (!fin || (_header[1] & 0x7f) > 125)) || (opcode == 0 && !_messageOpen) ||
          ((opcode == 1 || opcode == 2) && _messageOpen)) {
        _refused = true;
        return frameStart;
      }
      if (opcode == 0 && fin) _messageOpen = false;
      if (opcode == 1 || opcode == 2) _messageOpen = !fin;
      _need = headerSize(_header);
    }
    if (_have >= 2 && _have == _need) {
      if (!headerDone()) return frameStart;
      _have = 0;
      _need = 2;
    }
  }
  return n;
}

bool ClientFrameCheck::headerDone() {
  const uint64_t length = announcedLength(_header);
  if (length >> 63) {  // the protocol keeps the top bit of a 64-bit length clear
    _refused = true;
    return false;
  }
  _payloadLeft = length;
  return true;
}

qint64 ServerFrameTrack::feed(const char* data, qint64 n, bool stopAtBoundary) {
  if (stopAtBoundary && atBoundary()) return 0;
  static constexpr char kHeadEnd[] = "\r\n\r\n";
  qint64 at = 0;
  while (at < n) {
    if (!_headDone) {
      const char c = data[at++];
      if (_statusLine.size() < 12) _statusLine += c;
      if (c == kHeadEnd[_endMatched]) {
        ++_endMatched;
      } else {
        _endMatched = c == '\r' ? 1 : 0;
      }
      if (_endMatched == 4) {
        _headDone = true;
        _upgraded = _statusLine.startsWith("HTTP/1.1 101");
        if (stopAtBoundary && _upgraded) return at;
      }
      continue;
    }
    if (!_upgraded) return n;  // an answer refusing the upgrade; the connection ends with it
    if (_payloadLeft > 0) {
      const uint64_t take = std::min<uint64_t>(_payloadLeft, uint64_t(n - at));
      _payloadLeft -= take;
      at += qint64(take);
      if (stopAtBoundary && _payloadLeft == 0) return at;
      continue;
    }
    _header[_have++] = static_cast<unsigned char>(data[at++]);
    if (_have == 2) _need = headerSize(_header);
    if (_have >= 2 && _have == _need) {
      _payloadLeft = announcedLength(_header);
      _have = 0;
      _need = 2;
      if (stopAtBoundary && _payloadLeft == 0) return at;
    }
  }
  return n;
}

QTcpSocket* WebSocketGate::open(QTcpSocket* client, qint64 headLength, int lingerMs,
                                QObject* parent, QObject* innerParent) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) {
    qCWarning(lcGate, "no socket pair for a WebSocket: %s", strerror(errno));
    return nullptr;
  }
  for (const int descriptor : pair) {
    ::setsockopt(descriptor, SOL_SOCKET, SO_SNDBUF, &kPairBufferBytes, sizeof kPairBufferBytes);
  }
  auto* theirs = new PairedSocket(innerParent);
  if (!theirs->adopt(pair[1], *client)) {
    qCWarning(lcGate, "a socket pair could not be taken: %s", qPrintable(theirs->errorString()));
    delete theirs;
    ::close(pair[0]);
    ::close(pair[1]);
    return nullptr;
  }
  new WebSocketGate(client, pair[0], headLength, lingerMs, parent);
  return theirs;
}

WebSocketGate::WebSocketGate(QTcpSocket* client, int pairEnd, qint64 headLength, int lingerMs,
                             QObject* parent)
    : QObject(parent),
      _client(client),
      _pair(pairEnd),
      _readable(std::make_unique<QSocketNotifier>(pairEnd, QSocketNotifier::Read)),
      _writable(std::make_unique<QSocketNotifier>(pairEnd, QSocketNotifier::Write)),
      _check(headLength),
      _linger(this),
      _hangupCheck(this),
      _drainCheck(this) {
  _client->setParent(this);
  // Unread bytes wait in the kernel past this: the client is held back.
  _client->setReadBufferSize(kGatePiece);
  _readBuffer.resize(kGatePiece);
  _writable->setEnabled(false);
  connect(_readable.get(), &QSocketNotifier::activated, this, [this] { pumpOut(); });
  connect(_writable.get(), &QSocketNotifier::activated, this, [this] {
    flushInner();
    if (pendingIn() == 0) pumpIn();
  });
  _linger.setSingleShot(true);
  _linger.setInterval(std::max(1, lingerMs));
  connect(&_linger, &QTimer::timeout, this, [this] {
    qCDebug(lcGate, "a WebSocket that did not take its last bytes was closed");
    closeInner();
    resetClient();
    maybeDone();
  });
  _hangupCheck.setInterval(kHangupCheckMs);
  connect(&_hangupCheck, &QTimer::timeout, this, [this] { checkServerHangup(); });
  // A full read buffer brings no more readyRead: whether the client now takes our bytes is
  // looked at again a little later.
  _drainCheck.setSingleShot(true);
  _drainCheck.setInterval(kDrainCheckMs);
  connect(&_drainCheck, &QTimer::timeout, this, [this] {
    if ((_refusing || _ending) && _client->state() == QAbstractSocket::ConnectedState) drainWhileKeepingUp();
  });
  connect(_client, &QIODevice::readyRead, this, [this] {
    if (_refusing || _ending) {
      // Nothing more is read from it. What it sends is dropped while it takes what we send;
      // a client that does not is held back by its own unread bytes instead of keeping us
      // busy, and they go with the reset that ends it.
      drainWhileKeepingUp();
    } else {
      pumpIn();
    }
  });
  connect(_client, &QIODevice::bytesWritten, this, [this] {
    if (!_ending) {
      _hangupCheck.stop();
      if (_readable) _readable->setEnabled(true);
      pumpOut();
      return;
    }
    _linger.start();  // it is still reading
    if (!_halfClosed && _client->bytesToWrite() == 0 &&
        _client->state() == QAbstractSocket::ConnectedState) {
      _halfClosed = true;
      ::shutdown(int(_client->socketDescriptor()), SHUT_WR);
    }
  });
  connect(_client, &QAbstractSocket::disconnected, this, [this] { clientGone(); });
  // The head, and whatever came behind it, is in the client's buffer already.
  QMetaObject::invokeMethod(this, [this] { pumpIn(); }, Qt::QueuedConnection);
}

WebSocketGate::~WebSocketGate() { closeInner(); }

void WebSocketGate::pumpIn(bool all) {
  // A flush may tell of bytes written at once; the loop below looks again anyway.
  if (_pumpingIn) return;
  _pumpingIn = true;
  const auto done = qScopeGuard([this] { _pumpingIn = false; });
  while (!_refusing && !_ending && _client->bytesAvailable() > 0 &&
         (all || pendingIn() < kGateHighWater)) {
    const QByteArray piece = _client->read(std::min(_client->bytesAvailable(), kGatePiece));
    const qint64 passed = _check.feed(piece.constData(), piece.size());
    if (passed > 0 && _innerReads) _toInner.append(piece.constData(), passed);
    flushInner();
    if (_check.refused()) {
      refuse();
      return;
    }
  }
}

void WebSocketGate::flushInner() {
  while (_pair >= 0 && _innerReads && pendingIn() > 0) {
    const ssize_t sent = ::send(_pair, _toInner.constData() + _toInnerAt, size_t(pendingIn()),
                                MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      _toInnerAt += sent;
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      _writable->setEnabled(true);  // the server reads on; the rest goes then
      return;
    } else {
      _innerReads = false;  // its end is closed; what it wrote before is still read
    }
  }
  _toInner.clear();
  _toInnerAt = 0;
  if (_writable) _writable->setEnabled(false);
  if (_shutInnerAfter && _pair >= 0) {
    _shutInnerAfter = false;
    ::shutdown(_pair, SHUT_WR);
  }
}

void WebSocketGate::pumpOut() {
  if (_pumpingOut) return;
  _pumpingOut = true;
  const auto done = qScopeGuard([this] { _pumpingOut = false; });
  while (_pair >= 0) {
    const bool passing = !_ending && _client->state() == QAbstractSocket::ConnectedState;
    if (passing && _client->bytesToWrite() >= kGateHighWater) {
      pauseReadingServer();
      return;
    }
    const ssize_t got = ::recv(_pair, _readBuffer.data(), size_t(_readBuffer.size()), MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (got <= 0) {  // its end, or its reset: all it wrote has been read
      innerGone();
      return;
    }
    if (!passing) continue;  // nobody is left to hear it
    const qint64 taken = _track.feed(_readBuffer.constData(), got, _refusing);
    if (taken > 0) _client->write(_readBuffer.constData(), taken);
    _client->flush();  // now, not on the next turn of the event loop
    if (_refusing && _track.atBoundary()) {
      refuse();
      return;
    }
  }
}

void WebSocketGate::refuse() {
  if (!_refusing) {
    _refusing = true;
    qCDebug(lcGate, "a WebSocket frame a client may not send was refused");
    _client->skip(_client->bytesAvailable());
    _linger.start();
  }
  if (_ending) return;
  if (!_track.atBoundary()) {
    // The server's frame being sent goes out whole first; its answer to the upgrade too.
    if (_readable) _readable->setEnabled(true);
    pumpOut();
    return;
  }
  // Close, status 1002 (protocol error); a server's frame is not masked.
  static constexpr char kProtocolError[] = {char(0x88), 0x02, char(0x03), char(0xea)};
  if (_client->state() == QAbstractSocket::ConnectedState) _client->write(kProtocolError, 4);
  endClient();
  closeInner();  // the WebSocket server sees the connection end
  maybeDone();
}

void WebSocketGate::endClient() {
  if (_ending) return;
  _ending = true;
  _linger.start();
  if (_readable) _readable->setEnabled(true);  // the server's rest is read and dropped
  if (_client->state() != QAbstractSocket::ConnectedState) return;
  // Once its buffer is out the client hears the end; it is read (and dropped) until it closes,
  // while it takes what we send.
  if (_client->bytesToWrite() == 0) {
    _halfClosed = true;
    ::shutdown(int(_client->socketDescriptor()), SHUT_WR);
  }
}

void WebSocketGate::clientGone() {
  if (!_refusing && !_ending) pumpIn(true);  // what it sent before it went
  _ending = true;
  _linger.start();
  if (_readable) _readable->setEnabled(true);
  // The WebSocket server gets what is on its way, then the end; what it still writes is read
  // and dropped until it closes its end.
  if (_pair >= 0) {
    if (_innerReads && pendingIn() > 0) {
      _shutInnerAfter = true;
    } else {
      ::shutdown(_pair, SHUT_WR);
    }
  }
  maybeDone();
}

void WebSocketGate::innerGone() {
  closeInner();
  endClient();
  maybeDone();
}

void WebSocketGate::pauseReadingServer() {
  _readable->setEnabled(false);
  if (!_hangupCheck.isActive()) _hangupCheck.start();
}

void WebSocketGate::checkServerHangup() {
  if (_pair < 0) {
    _hangupCheck.stop();
    return;
  }
  pollfd watch{_pair, POLLRDHUP, 0};
  if (::poll(&watch, 1, 0) <= 0 || (watch.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0) return;
  // What the server sent last cannot reach a client that does not read: it ends as abruptly.
  qCDebug(lcGate, "the server ended a WebSocket whose client was not reading; the client is closed");
  _hangupCheck.stop();
  closeInner();
  resetClient();
  maybeDone();
}

void WebSocketGate::drainWhileKeepingUp() {
  if (clientKeepsUp()) {
    _client->skip(_client->bytesAvailable());
  } else if (!_drainCheck.isActive()) {
    _drainCheck.start();
  }
}

bool WebSocketGate::clientKeepsUp() const {
  if (_client->bytesToWrite() > 0) return false;
  int unacknowledged = 0;
  const int descriptor = int(_client->socketDescriptor());
  return descriptor < 0 || ::ioctl(descriptor, SIOCOUTQ, &unacknowledged) != 0 || unacknowledged == 0;
}

void WebSocketGate::resetClient() {
  // A plain close would leave the connection to the kernel, its end queued behind bytes the
  // client never takes: the client would not hear of it, and the kernel would hold them.
  const int descriptor = int(_client->socketDescriptor());
  if (descriptor >= 0) {
    const linger reset{1, 0};
    ::setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  }
  _client->abort();
}

void WebSocketGate::closeInner() {
  if (_pair < 0) return;
  _hangupCheck.stop();
  _readable.reset();  // before the descriptor goes
  _writable.reset();
  ::close(_pair);
  _pair = -1;
}

void WebSocketGate::maybeDone() {
  if (_done || _pair >= 0 || _client->state() != QAbstractSocket::UnconnectedState) return;
  _done = true;
  _linger.stop();
  _drainCheck.stop();
  deleteLater();  // the client's socket with it: its count is given back
}

}  // namespace vp::cloud
