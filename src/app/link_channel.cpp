/*
 * Finds a private folder for the socket, then covers both sides of the hand-off: the listener
 * reads one line, acknowledges it and emits it, while the sender counts only that acknowledgement
 * as success. Both sides must derive the same socket name from the data folder.
 */
#include "app/link_channel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include "domain/utils/log.h"
#include "services/platform/web_auth_helper.h"

namespace vp::app {

namespace {

constexpr qint64 kMaxLinkBytes = 16 * 1024;

// A folder of this user's that nobody else may enter, made when missing.
bool privateFolder(const std::string& path, std::string* why) {
  struct stat st {};
  // lstat does not follow a symbolic link, so a link planted under this name fails the folder test
  // below.
  if (::lstat(path.c_str(), &st) != 0) {
    if (::mkdir(path.c_str(), 0700) != 0 || ::lstat(path.c_str(), &st) != 0) {
      if (why) *why = "the folder " + path + " cannot be made";
      return false;
    }
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    if (why) *why = path + " is not a folder of this user";
    return false;
  }
  // 077 covers the rights of group and others: 0755 leaves 055, so the folder is set to 0700,
  // while 0700 leaves 0 and stays untouched.
  if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) {
    if (why) *why = path + " may be entered by others";
    return false;
  }
  return true;
}

// The same test without making or changing anything: for a folder that is not ours to set.
bool alreadyPrivate(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

std::optional<QString> linkChannelName(const std::filesystem::path& dataDir, std::string* why) {
  std::string folder;
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && alreadyPrivate(runtime.toStdString())) {
    folder = runtime.toStdString() + "/vorn-plix";
  } else {
    // The user's number keeps users who share the temporary folder apart.
    folder = QDir::tempPath().toStdString() + "/vorn-plix-" + std::to_string(::geteuid());
  }
  if (!privateFolder(folder, why)) return std::nullopt;
  // Made absolute and normalised, so that a relative path or one with "." parts gives the same
  // name as the plain one.
  const QByteArray key = QByteArray::fromStdString(std::filesystem::absolute(dataDir).lexically_normal().string());
  // Sixteen hex digits of the hash keep the name short whatever the folder's length, as socket
  // paths have a small limit.
  return QString::fromStdString(folder) + QStringLiteral("/links-") +
         QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16));
}

LinkChannel::LinkChannel(QString name, QObject* parent) : QObject(parent), _name(std::move(name)) {}

LinkChannel::~LinkChannel() = default;

bool LinkChannel::listen() {
  if (_server && _server->isListening()) return true;
  if (!_server) {
    _server = new QLocalServer(this);
    // Must be set before listen(), which creates the socket with these rights.
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(_server, &QLocalServer::newConnection, this, &LinkChannel::_onConnection);
  }
  if (_server->listen(_name)) return true;
  // Only one program holds the data folder (its lock), so a socket still there was left by
  // a run that ended without removing it.
  QLocalServer::removeServer(_name);
  if (_server->listen(_name)) return true;
  debugLog("Links", "links cannot be received: " + _server->errorString().toStdString());
  return false;
}

void LinkChannel::_onConnection() {
  while (QLocalSocket* socket = _server->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      // Too much waiting data ends the connection without an "ok", so the sender sees a failure.
      if (socket->bytesAvailable() > kMaxLinkBytes) return socket->abort();
      // Part of a line stays buffered until more data arrives.
      if (!socket->canReadLine()) return;
      const QString line = QString::fromUtf8(socket->readLine()).trimmed();
      // Answered before the signal is emitted, so the sender does not wait while the link is
      // handled. An empty line is acknowledged but not emitted.
      socket->write("ok\n");
      socket->disconnectFromServer();
      if (!line.isEmpty()) emit linkReceived(line);
    });
  }
}

// The timeout applies to each wait by itself: with 3000, connecting, writing and one wait for the
// answer may take 9 s together.
bool handLinkToRunningInstance(const QString& name, const QString& link, int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(timeoutMs)) return false;
  socket.write(link.toUtf8() + '\n');
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  // The answer says the running program read the whole line.
  while (!socket.canReadLine()) {
    if (!socket.waitForReadyRead(timeoutMs)) return false;
  }
  return socket.readLine().trimmed() == "ok";
}

std::optional<QString> linkArgument(const QStringList& arguments) {
  const QString scheme = QString::fromLatin1(backend::kOAuthSchemeName) + QLatin1Char(':');
  // Starts at 1 because the first argument is the program's own name.
  for (int i = 1; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    if (a.startsWith(scheme, Qt::CaseInsensitive)) return a;
    // Only the path is compared, so a query after it does not matter.
    if ((a.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) ||
         a.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive)) &&
        QUrl(a).path().endsWith(QStringLiteral("/auth/v1/verify")))
      return a;
  }
  return std::nullopt;
}

}  // namespace vp::app
