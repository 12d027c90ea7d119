#pragma once
// The loopback HTTP servers of the tests share this: accepting, buffering and splitting
// requests by Content-Length; what is answered, and when, is up to the server built on it.
#include <QTcpServer>
#include <QTcpSocket>

#include <map>
#include <string>

namespace vp::test {

class LoopbackHttpServer : public QTcpServer {
 public:
  LoopbackHttpServer() {
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, s, [this, s] { _read(s); });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

  static void writeJson(QTcpSocket* s, int status, const std::string& body) {
    const QByteArray out = QByteArray::fromStdString(body);
    s->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
             QByteArray::number(out.size()) + "\r\n\r\n" + out);
  }

 protected:
  // `line` is "POST /auth/v1/token": the method and the path without its query.
  virtual void onRequest(QTcpSocket* socket, std::string line, std::string body) = 0;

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
      std::string body = buffer.mid(headEnd + 4, length).toStdString();
      buffer.remove(0, headEnd + 4 + length);
      const QList<QByteArray> parts = head.left(head.indexOf("\r\n")).split(' ');
      const std::string path = parts.value(1).toStdString();
      onRequest(s, parts.value(0).toStdString() + " " + path.substr(0, path.find('?')), std::move(body));
    }
  }
  std::map<QTcpSocket*, QByteArray> _buffers;
};

}  // namespace vp::test
