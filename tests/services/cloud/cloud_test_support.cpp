/*
 * Puts a loopback relay between the cloud client and its server, and turns the client's
 * asynchronous calls into blocking ones. The relay pairs each incoming connection with one to the
 * target, copies bytes both ways and records request lines as they pass. When a request contains
 * the armed marker, its connection is flagged, and the next data from the server is replaced by a
 * truncated reply. The blocking helpers start a call, then wait through the shared fixture until
 * the handler has stored its answer.
 */
#include "services/cloud/cloud_test_support.h"

#include <QPointer>
#include <QTcpSocket>
#include <QUrl>

namespace vp::test {

// Port 0 lets the system pick a free port, so baseUrl is usable as soon as the constructor is
// done.
CuttingRelay::CuttingRelay(quint16 targetPort) : _target(targetPort) {
  listen(QHostAddress::LocalHost, 0);
  connect(this, &QTcpServer::newConnection, this, &CuttingRelay::_relay);
}

QString CuttingRelay::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

int CuttingRelay::countRequests(const std::string& prefix) const {
  int n = 0;
  // rfind with position 0 matches only at the start of the line, and the resulting bool adds 0 or
  // 1.
  for (const auto& line : _lines) n += line.rfind(prefix, 0) == 0;
  return n;
}

void CuttingRelay::_relay() {
  // One newConnection signal can stand for several waiting connections, so the loop empties the
  // queue.
  while (QTcpSocket* inbound = nextPendingConnection()) {
    // The outbound socket is a child of the inbound one and is deleted along with it.
    auto* outbound = new QTcpSocket(inbound);
    // One flag for each connection, shared by the two lambdas below and kept alive by them.
    auto cutting = std::make_shared<bool>(false);
    outbound->connectToHost(QHostAddress::LocalHost, _target);
    connect(inbound, &QTcpSocket::readyRead, outbound, [this, inbound, outbound, cutting] {
      const QByteArray data = inbound->readAll();
      for (const QByteArray& line : data.split('\n')) {
        for (const char* method : {"GET ", "POST ", "PUT ", "PATCH ", "DELETE "})
          if (line.startsWith(method)) _lines.push_back(line.trimmed().toStdString());
      }
      // An empty marker is contained in any data, so it has to be ruled out first. Clearing it
      // limits the cut to one reply.
      if (!_cutMarker.isEmpty() && data.contains(_cutMarker)) {
        _cutMarker.clear();
        *cutting = true;
      }
      outbound->write(data);
    });
    connect(outbound, &QTcpSocket::readyRead, inbound, [this, inbound, outbound, cutting] {
      const QByteArray data = outbound->readAll();
      // The header promises 400 bytes but only 5 follow, so the client can tell that the body is
      // incomplete.
      if (*cutting) {
        // The server has answered (and rotated); the client gets half a reply.
        inbound->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 400\r\n\r\n{\"acc");
        inbound->flush();
        inbound->disconnectFromHost();
        _cutDone = true;
        *cutting = false;
        return;
      }
      inbound->write(data);
    });
    connect(inbound, &QTcpSocket::disconnected, inbound, &QObject::deleteLater);
    // When the server closes, the inbound side is closed too, and its own disconnected signal then
    // deletes both sockets.
    connect(outbound, &QTcpSocket::disconnected, inbound, [inbound] { inbound->disconnectFromHost(); });
  }
}

std::shared_ptr<backend::CloudClient> makeClient(const QString& baseUrl,
                                                 std::shared_ptr<backend::SessionStorage> storage,
                                                 bool autoRefresh) {
  return std::make_shared<backend::CloudClient>(backend::CloudClient::Options{
      baseUrl.toStdString(), CloudFixture::instance().publishableKey(), std::move(storage), autoRefresh});
}

backend::AuthResponse signIn(backend::CloudClient& client, const std::string& email, const std::string& password) {
  std::optional<backend::AuthResponse> out;
  client.signInWithPassword(email, password, [&out](const backend::AuthResponse& r) { out = r; });
  // The handler writes to the local variable out, so the function must not return before it has
  // run. If the wait ends without an answer, a default response is returned.
  CloudFixture::instance().waitUntil([&out] { return out.has_value(); });
  return out.value_or(backend::AuthResponse{});
}

backend::CloudReply waitReply(const std::function<void(backend::CloudClient::ReplyHandler)>& start) {
  std::optional<backend::CloudReply> out;
  start([&out](const backend::CloudReply& r) { out = r; });
  CloudFixture::instance().waitUntil([&out] { return out.has_value(); });
  return out.value_or(backend::CloudReply{});
}

quint16 portOf(const QString& baseUrl) { return quint16(QUrl(baseUrl).port()); }

}  // namespace vp::test
