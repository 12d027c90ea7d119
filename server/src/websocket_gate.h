#pragma once
// Every byte a WebSocket client sends passes a frame check of our own before the WebSocket
// server reads it: Qt's reader takes a client's unmasked frames and never shows the mask bit.
// The check refuses those and every other frame RFC 6455 forbids a client. The gate stands between the client's socket and one end
// of a socket pair whose other end the WebSocket server owns (it reports the client's own
// address). A frame the protocol forbids is answered with close 1002 at the next boundary of
// the server's own frames, and the connection is dropped.
#include <QObject>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <cstdint>
#include <memory>

namespace vp::cloud {

// A client's frames read as their bytes arrive, in pieces of any size.
class ClientFrameCheck {
 public:
  // The first `skip` bytes (the upgrade's head) are not frames.
  explicit ClientFrameCheck(qint64 skip = 0) : _skip(skip) {}
  // How many of the n bytes come before the first refused frame: n while none is.
  qint64 feed(const char* data, qint64 n);
  bool refused() const { return _refused; }

 private:
  bool headerDone();  // false: refused

  qint64 _skip = 0;
  unsigned char _header[14] = {};
  int _have = 0;  // bytes of the current frame's header so far
  int _need = 2;  // bytes its header takes, known once the second is in
  uint64_t _payloadLeft = 0;
  bool _messageOpen = false;  // a fragmented data message waits for its continuation
  bool _refused = false;
};

// Where the server's frames end in what it sends, after the head of its answer to the
// upgrade: a close of our own may only go in between two of them.
class ServerFrameTrack {
 public:
  // Reads n bytes; with stopAtBoundary, no further than the next boundary. Gives how many
  // it read.
  qint64 feed(const char* data, qint64 n, bool stopAtBoundary = false);
  // Between two frames of an upgraded connection.
  bool atBoundary() const { return _headDone && _upgraded && _have == 0 && _payloadLeft == 0; }
  bool headDone() const { return _headDone; }
  bool upgraded() const { return _upgraded; }

 private:
  bool _headDone = false;
  bool _upgraded = false;
  QByteArray _statusLine;  // the head's first bytes, enough for its status
  int _endMatched = 0;     // of the CR LF CR LF that ends the head
  unsigned char _header[14] = {};
  int _have = 0;
  int _need = 2;
  uint64_t _payloadLeft = 0;
};

class WebSocketGate : public QObject {
 public:
  // Takes the client's socket, whose buffer holds the upgrade's head (headLength bytes) and
  // whatever followed it. Gives the socket the WebSocket server is to read (a child of
  // innerParent), or nullptr (the client's socket untouched) when no socket pair could be
  // made. The gate ends itself once both sides are closed. lingerMs: how long a closing
  // client may go without taking any of the rest.
  static QTcpSocket* open(QTcpSocket* client, qint64 headLength, int lingerMs, QObject* parent,
                          QObject* innerParent);
  ~WebSocketGate() override;

 private:
  WebSocketGate(QTcpSocket* client, int pairEnd, qint64 headLength, int lingerMs, QObject* parent);
  void pumpIn(bool all = false);  // client to server, checked
  void flushInner();              // what waits for the server into the pair
  qint64 pendingIn() const { return _toInner.size() - _toInnerAt; }
  void pumpOut();  // server to client
  void clientGone();
  void innerGone();  // the server's end said all it will
  void closeInner();
  void refuse();
  void endClient();  // nothing more goes to the client once its buffer is out
  void maybeDone();
  void pauseReadingServer();  // until the client takes some of its buffer
  void checkServerHangup();
  bool clientKeepsUp() const;  // nothing we sent waits for it, in our buffer or the kernel's
  void drainWhileKeepingUp();  // drops what it sent, if it takes what we send; else looks again
  void resetClient();          // ends the connection at once, dropping what it did not take

  QTcpSocket* _client;
  // Our end of the pair, written and read by hand: a socket object would drop what the server
  // wrote last once a write to its closed end failed.
  int _pair = -1;
  std::unique_ptr<QSocketNotifier> _readable;
  std::unique_ptr<QSocketNotifier> _writable;
  QByteArray _toInner;
  qsizetype _toInnerAt = 0;
  QByteArray _readBuffer;
  bool _innerReads = true;      // the server's end still takes bytes
  bool _shutInnerAfter = false;  // its sending side ends once _toInner is out
  ClientFrameCheck _check;
  ServerFrameTrack _track;
  QTimer _linger;
  // While the client is not taking what the server sent, the pair is not read, so its end
  // would go unseen: the server dropping a client that does not read must end the client too.
  QTimer _hangupCheck;
  QTimer _drainCheck;  // while ending: whether the client takes our bytes now
  bool _refusing = false;
  bool _ending = false;      // endClient was called
  bool _halfClosed = false;  // our sending side of the client's socket is shut
  bool _done = false;
  bool _pumpingIn = false;
  bool _pumpingOut = false;
};

}  // namespace vp::cloud
