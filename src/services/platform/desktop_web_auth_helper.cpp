#include "services/platform/desktop_web_auth_helper.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include "domain/utils/log.h"

namespace vp {

namespace {

constexpr qint64 kMaxCallbackBytes = 16 * 1024;
const char* const kDesktopFile = "vorn-plix-url-handler.desktop";

}  // namespace

QString webAuthServerName() {
  // One per user and home, so two accounts on one machine never hear each other.
  const QByteArray home = QDir::homePath().toUtf8();
  return QStringLiteral("vorn-plix-login-") +
         QString::fromLatin1(QCryptographicHash::hash(home, QCryptographicHash::Sha256).toHex().left(16));
}

DesktopWebAuthHelper::DesktopWebAuthHelper(QString serverName, int timeoutMs, OpenUrl openUrl,
                                           RegisterScheme registerScheme, QObject* parent)
    : QObject(parent),
      _serverName(std::move(serverName)),
      _timeoutMs(timeoutMs),
      _openUrl(std::move(openUrl)),
      _registerScheme(std::move(registerScheme)) {
  if (!_openUrl) _openUrl = [](const QString& url) { return QDesktopServices::openUrl(QUrl(url)); };
  if (!_registerScheme) {
    _registerScheme = [](const QString& scheme) {
#if defined(Q_OS_LINUX)
      const QString apps = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
      const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
      if (!registerUrlSchemeHandler(apps, config + QStringLiteral("/mimeapps.list"),
                                    QCoreApplication::applicationFilePath(), scheme))
        debugLog("WebAuth", "the sign-in scheme could not be registered");
#else
      (void)scheme;
#endif
    };
  }
  _timer = new QTimer(this);
  _timer->setSingleShot(true);
  connect(_timer, &QTimer::timeout, this, [this] {
    _finish({std::nullopt, "TIMEOUT", "The browser did not return within " + std::to_string(_timeoutMs / 1000) + " s"});
  });
}

DesktopWebAuthHelper::~DesktopWebAuthHelper() {
  if (_done) _finish({std::nullopt, backend::kWebAuthCanceled, "Sign-in was closed"});
}

bool DesktopWebAuthHelper::_listen() {
  if (_server && _server->isListening()) return true;
  if (!_server) {
    _server = new QLocalServer(this);
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(_server, &QLocalServer::newConnection, this, &DesktopWebAuthHelper::_onConnection);
  }
  if (_server->listen(_serverName)) return true;
  // A socket file left by a crashed run blocks the name.
  QLocalServer::removeServer(_serverName);
  return _server->listen(_serverName);
}

void DesktopWebAuthHelper::authenticate(const std::string& url, const std::string& callbackScheme,
                                        std::function<void(const Outcome&)> done) {
  if (_done) _finish({std::nullopt, backend::kWebAuthCanceled, "Sign-in was closed"});
  if (!_listen()) {
    done({std::nullopt, "LISTEN_FAILED", "Cannot receive the browser's answer: " + _server->errorString().toStdString()});
    return;
  }
  _scheme = callbackScheme;
  _done = std::move(done);
  _registerScheme(QString::fromStdString(callbackScheme));
  if (!_openUrl(QString::fromStdString(url))) {
    _finish({std::nullopt, "LAUNCH_FAILED", "The browser could not be opened"});
    return;
  }
  _timer->start(_timeoutMs);
}

void DesktopWebAuthHelper::_finish(const Outcome& outcome) {
  _timer->stop();
  auto done = std::move(_done);
  _done = nullptr;
  if (done) done(outcome);
}

void DesktopWebAuthHelper::_onConnection() {
  while (QLocalSocket* socket = _server->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (socket->bytesAvailable() > kMaxCallbackBytes) return socket->abort();
      if (!socket->canReadLine()) return;
      const QString line = QString::fromUtf8(socket->readLine()).trimmed();
      socket->disconnectFromServer();
      if (!offerCallback(line)) debugLog("WebAuth", "ignored a callback that is not for this sign-in");
    });
  }
}

bool DesktopWebAuthHelper::offerCallback(const QString& line) {
  // Only an address of the scheme this flow waits for ends it; anything else is noise.
  const QUrl url(line, QUrl::StrictMode);
  if (!_done || !url.isValid() || url.scheme().compare(QString::fromStdString(_scheme), Qt::CaseInsensitive) != 0)
    return false;
  _finish({line.toStdString(), {}, {}});
  return true;
}

std::optional<QString> webAuthCallbackArgument(const QStringList& arguments) {
  const QString prefix = QString::fromLatin1(backend::kOAuthSchemeName) + QLatin1Char(':');
  for (int i = 1; i < arguments.size(); ++i)
    if (arguments[i].startsWith(prefix, Qt::CaseInsensitive)) return arguments[i];
  return std::nullopt;
}

bool forwardWebAuthCallback(const QString& serverName, const QString& url, int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(serverName);
  if (!socket.waitForConnected(timeoutMs)) return false;
  socket.write(url.toUtf8() + '\n');
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
  return true;
}

bool registerUrlSchemeHandler(const QString& applicationsDir, const QString& mimeappsList, const QString& executable,
                              const QString& scheme) {
  if (!QDir().mkpath(applicationsDir)) return false;
  const QString mime = QStringLiteral("x-scheme-handler/") + scheme;
  QSaveFile entry(QDir(applicationsDir).filePath(QString::fromLatin1(kDesktopFile)));
  if (!entry.open(QIODevice::WriteOnly)) return false;
  QString quoted = executable;
  quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
  entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Vorn Plix\nExec=\"%1\" %u\n"
                             "NoDisplay=true\nMimeType=%2;\n")
                  .arg(quoted, mime)
                  .toUtf8());
  if (!entry.commit()) return false;

  QStringList lines;
  if (QFile in(mimeappsList); in.open(QIODevice::ReadOnly))
    lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
  while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  const QString assignment = mime + QLatin1Char('=') + QString::fromLatin1(kDesktopFile);
  int section = -1;
  for (int i = 0; i < lines.size(); ++i)
    if (lines[i].trimmed() == QLatin1String("[Default Applications]")) section = i;
  if (section < 0) {
    lines << QStringLiteral("[Default Applications]") << assignment;
  } else {
    int i = section + 1;
    bool replaced = false;
    for (; i < lines.size() && !lines[i].trimmed().startsWith(QLatin1Char('[')); ++i) {
      if (lines[i].section(QLatin1Char('='), 0, 0).trimmed() == mime) {
        lines[i] = assignment;
        replaced = true;
      }
    }
    if (!replaced) lines.insert(section + 1, assignment);
  }
  QDir().mkpath(QFileInfo(mimeappsList).absolutePath());
  QSaveFile out(mimeappsList);
  if (!out.open(QIODevice::WriteOnly)) return false;
  out.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
  return out.commit();
}

}  // namespace vp
