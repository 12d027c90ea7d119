#pragma once
// A loopback HTTP server that answers each request from a script: by method and path, a
// status and a body, or no answer at all (the request then hangs until the test ends).
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vp::test {

struct ScriptedAnswer {
  int status = 200;
  std::string body = "{}";
};

class ScriptedHttpServer : public QTcpServer {
 public:
  // "POST /auth/v1/token" → answer; none: never answered. Unscripted requests get 404.
  std::map<std::string, std::optional<ScriptedAnswer>> script;
  std::vector<std::string> requests;  // "POST /auth/v1/token", in arrival order
  std::vector<std::string> bodies;

  ScriptedHttpServer() {
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, s, [this, s] { _read(s); });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
  int count(const std::string& request) const {
    int n = 0;
    for (const auto& r : requests) n += r == request;
    return n;
  }

 private:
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
      const QByteArray body = buffer.mid(headEnd + 4, length);
      buffer.remove(0, headEnd + 4 + length);
      const QList<QByteArray> parts = head.left(head.indexOf("\r\n")).split(' ');
      std::string path = parts.value(1).toStdString();
      path = path.substr(0, path.find('?'));
      const std::string key = parts.value(0).toStdString() + " " + path;
      requests.push_back(key);
      bodies.push_back(body.toStdString());
      const auto it = script.find(key);
      if (it != script.end() && !it->second) continue;  // hangs
      const ScriptedAnswer answer = it == script.end() ? ScriptedAnswer{404, R"({"message":"not scripted"})"} : *it->second;
      const QByteArray out = QByteArray::fromStdString(answer.body);
      s->write("HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\nContent-Type: application/json\r\n"
               "Content-Length: " + QByteArray::number(out.size()) + "\r\n\r\n" + out);
    }
  }
  std::map<QTcpSocket*, QByteArray> _buffers;
};

}  // namespace vp::test
