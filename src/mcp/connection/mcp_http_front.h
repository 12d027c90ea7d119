#pragma once
// The HTTP side of the endpoint on Qt HttpServer: every request goes to one handler, whose
// answer may come later (tool calls run on workers). Answers on one connection leave in the
// order their requests came, so pipelined requests stay paired with their answers. A body
// declared or found larger than the cap answers 413 and closes the connection, before Qt
// has buffered it whole where the declared length tells.
#include <QAbstractHttpServer>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <deque>
#include <functional>
#include <map>
#include <memory>

#include "mcp/protocol/streamable_http_transport.h"

namespace vp::mcp {

inline constexpr qint64 kMaxBodyBytes = 4 * 1024 * 1024;

// Listens on its own address; watches each new connection's head for an oversized body.
class CappedTcpServer : public QTcpServer {
  Q_OBJECT

 public:
  explicit CappedTcpServer(qint64 maxBodyBytes = kMaxBodyBytes, QObject* parent = nullptr);

 protected:
  void incomingConnection(qintptr descriptor) override;

 private:
  qint64 _maxBodyBytes;
};

class McpHttpFront : public QAbstractHttpServer {
  Q_OBJECT

 public:
  using Reply = std::function<void(McpHttpAnswer)>;
  using Handler = std::function<void(const QHttpServerRequest&, Reply)>;

  explicit McpHttpFront(Handler handler, QObject* parent = nullptr);

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

 private:
  struct Slot {
    QHttpServerResponder responder;
    std::optional<McpHttpAnswer> answer;
  };
  void _flush(QTcpSocket* socket);

  Handler _handler;
  std::map<QTcpSocket*, std::deque<std::shared_ptr<Slot>>> _queues;
};

// Writes one answer with its length; nothing when the client is gone.
void writeAnswer(QHttpServerResponder& out, QTcpSocket* socket, const McpHttpAnswer& answer);

}  // namespace vp::mcp
