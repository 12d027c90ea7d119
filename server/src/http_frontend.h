#pragma once
// Qt HttpServer's side of the server. Lives on the server's thread: it copies each request
// into an ApiRequest for a worker and, when the worker's answer comes back, writes it to the
// socket, if the client is still there.
#include "http_types.h"
#include "server_config.h"
#include "worker_pool.h"

#include <QAbstractHttpServer>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpSocket>

#include <unordered_map>

namespace vp::cloud {

class HttpFrontend : public QAbstractHttpServer {
  Q_OBJECT

 public:
  // config, secrets and pool are not owned and outlive the frontend.
  HttpFrontend(const ServerConfig& config, const ServerSecrets& secrets, WorkerPool& pool);

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

 private:
  struct Pending {
    QHttpServerResponder responder;
    // Qt deletes a socket whose client went away; the answer is then dropped.
    QPointer<QTcpSocket> socket;
    bool head = false;
  };

  void answer(quint64 id, const ApiResponse& response);
  static void write(Pending& pending, const ApiResponse& response);

  const ServerConfig& _config;
  const ServerSecrets& _secrets;
  WorkerPool& _pool;
  quint64 _nextId = 0;
  std::unordered_map<quint64, Pending> _pending;
};

ApiRequest toApiRequest(const QHttpServerRequest& request);

}  // namespace vp::cloud
