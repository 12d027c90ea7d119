#pragma once
// A loopback HTTP server that keeps each request open until the test answers it, in any
// order; requests to paths given an automatic answer are answered at once.
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <map>
#include <string>
#include <vector>

namespace vp::test {

class HeldHttpServer : public QTcpServer {
 public:
  struct Request {
    std::string line;  // "POST /functions/v1/team-admin"
    std::string body;
    QPointer<QTcpSocket> socket;
    bool answered = false;
  };
  std::map<std::string, std::pair<int, std::string>> automatic;  // by request line
  std::vector<Request> requests;

  HeldHttpServer() {
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, s, [this, s] { _read(s); });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

  // The indexes of the requests with that line still waiting.
  std::vector<size_t> waiting(const std::string& line) const {
    std::vector<size_t> out;
    for (size_t i = 0; i < requests.size(); ++i)
      if (requests[i].line == line && !requests[i].answered) out.push_back(i);
    return out;
  }
  void answer(size_t index, int status, const std::string& body) {
    Request& r = requests.at(index);
    r.answered = true;
    if (r.socket) _write(r.socket, status, body);
  }
  // Drops every waiting connection and stops listening: the server is gone.
  void die() {
    close();
    for (Request& r : requests) {
      if (!r.answered && r.socket) r.socket->abort();
      r.answered = true;
    }
  }

 private:
  static void _write(QTcpSocket* s, int status, const std::string& body) {
    const QByteArray out = QByteArray::fromStdString(body);
    s->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
             QByteArray::number(out.size()) + "\r\n\r\n" + out);
  }
  void _read(QTcpSocket* s) {
    QByteArray& buffer = _buffers[s];
    buffer += s->readAll();
    for (;;) {
      const int headEnd = buffer.indexOf("\r\n\r\n");
      if (headEnd < 0) return;
      const QByteArray head = buffer.left(headEnd);
      int length = 0;
      for (const QByteArray& line : head.split('\n'))
        if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toInt();
      if (buffer.size() < headEnd + 4 + length) return;
      Request r;
      r.body = buffer.mid(headEnd + 4, length).toStdString();
      buffer.remove(0, headEnd + 4 + length);
      const QList<QByteArray> parts = head.left(head.indexOf("\r\n")).split(' ');
      std::string path = parts.value(1).toStdString();
      r.line = parts.value(0).toStdString() + " " + path.substr(0, path.find('?'));
      r.socket = s;
      const auto it = automatic.find(r.line);
      if (it != automatic.end()) {
        r.answered = true;
        _write(s, it->second.first, it->second.second);
      }
      requests.push_back(std::move(r));
    }
  }
  std::map<QTcpSocket*, QByteArray> _buffers;
};

}  // namespace vp::test
