#include "cloud_fixture.h"

#include "cloud_server.h"
#include "jwt.h"
#include "pg_connection.h"
#include "server_config.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QLocalSocket>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUuid>
#include <QWebSocket>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

namespace vp::test {

namespace {

const QString kPgBin = QStringLiteral("/usr/lib/postgresql/15/bin");
const QString kPrefix = QStringLiteral("vpc-");
constexpr const char* kMissing =
    "PostgreSQL 15 is not installed (no /usr/lib/postgresql/15/bin/initdb): run scripts/setup.sh";

bool runningAsRoot() { return ::geteuid() == 0; }

// PostgreSQL refuses to run as root, so under root its programs run as the postgres user.
QStringList asClusterUser(const QString& program, const QStringList& arguments) {
  if (!runningAsRoot()) return QStringList{program} + arguments;
  return QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=postgres"),
                     QStringLiteral("--regid=postgres"), QStringLiteral("--init-groups"),
                     QStringLiteral("--")} +
         QStringList{program} + arguments;
}

// Runs a PostgreSQL program to its end; throws with its output when it fails.
void runTool(const QString& tool, const QStringList& arguments, const QString& workDir) {
  const QStringList command = asClusterUser(kPgBin + QLatin1Char('/') + tool, arguments);
  QProcess process;
  process.setWorkingDirectory(workDir);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(command.first(), command.mid(1));
  if (!process.waitForStarted(30000) || !process.waitForFinished(180000) ||
      process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    throw std::runtime_error(command.join(QLatin1Char(' ')).toStdString() + " failed:\n" +
                             process.readAll().toStdString());
  }
}

void chownToClusterUser(const QString& path) {
  if (!runningAsRoot()) return;
  const passwd* user = ::getpwnam("postgres");
  if (!user) throw std::runtime_error("running as root, but there is no postgres user");
  if (::chown(QFile::encodeName(path).constData(), user->pw_uid, user->pw_gid) != 0) {
    throw std::runtime_error("cannot hand " + path.toStdString() + " to the postgres user");
  }
}

bool processAlive(qint64 pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno != ESRCH); }

QStringList postgresOptions(const QString& root) {
  return {QStringLiteral("-o"),
          QStringLiteral("-c listen_addresses='' -k %1 -c fsync=off -c synchronous_commit=off "
                         "-c full_page_writes=off")
              .arg(root)};
}

// pg_ctl only says "could not start server" and points at the log: the reason (a socket path
// too long, a port taken, a full disk) is in the log's last lines, so they go into the failure.
void runPgCtlWithLog(const QStringList& arguments, const QString& root) {
  try {
    runTool(QStringLiteral("pg_ctl"), arguments + postgresOptions(root), root);
  } catch (const std::runtime_error& e) {
    QFile log(root + QStringLiteral("/postgres.log"));
    QStringList tail;
    if (log.open(QIODevice::ReadOnly)) tail = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'));
    while (!tail.isEmpty() && tail.last().trimmed().isEmpty()) tail.removeLast();
    const QString reason = tail.mid(std::max<qsizetype>(0, tail.size() - 12)).join(QLatin1Char('\n'));
    throw std::runtime_error(std::string(e.what()) + "\nPostgreSQL's log says:\n" +
                             (reason.isEmpty() ? std::string("(nothing)") : reason.toStdString()));
  }
}

// Clusters whose test process died with them still run and hold their folder: stop them.
void sweepAbandonedClusters() {
  const QDir temp(QDir::tempPath());
  for (const QString& name : temp.entryList({kPrefix + QLatin1Char('*')}, QDir::Dirs)) {
    const QString root = temp.filePath(name);
    QFile owner(root + QStringLiteral("/owner.pid"));
    if (!owner.open(QIODevice::ReadOnly)) continue;
    bool ok = false;
    const qint64 pid = owner.readAll().trimmed().toLongLong(&ok);
    if (!ok || processAlive(pid)) continue;
    if (QFile::exists(root + QStringLiteral("/pg/postmaster.pid"))) {
      try {
        runTool(QStringLiteral("pg_ctl"),
                {QStringLiteral("stop"), QStringLiteral("-D"), root + QStringLiteral("/pg"),
                 QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("-w")},
                root);
      } catch (const std::exception&) {
        // It may be gone already; the folder goes either way.
      }
    }
    QDir(root).removeRecursively();
  }
}

QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "vp_server_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  return *QCoreApplication::instance();
}

}  // namespace

std::optional<QByteArray> HttpReply::header(const QByteArray& lowerName) const {
  for (const auto& [name, value] : headers) {
    if (name == lowerName) return value;
  }
  return std::nullopt;
}

nlohmann::ordered_json HttpReply::json() const {
  return nlohmann::ordered_json::parse(body.toStdString());
}

struct CloudFixture::State {
  QString root;     // short, so that the socket path stays under the kernel's limit
  QString pgData;
  QString serverData;
  std::unique_ptr<vp::cloud::CloudServer> server;
  std::vector<std::unique_ptr<vp::cloud::CloudServer>> extraServers;
  std::unique_ptr<vp::cloud::PgConnection> superuser;
  std::unique_ptr<QNetworkAccessManager> network;
  int userCount = 0;
};

CloudFixture& CloudFixture::instance() {
  // GoogleTest owns (and deletes) registered environments.
  static CloudFixture* fixture = new CloudFixture;
  return *fixture;
}

CloudFixture::~CloudFixture() = default;

void CloudFixture::SetUp() {
  if (!QFile::exists(kPgBin + QStringLiteral("/initdb"))) GTEST_FAIL() << kMissing;
  application();
  try {
    sweepAbandonedClusters();
    auto state = std::make_unique<State>();
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + kPrefix) + "XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    state->root = QFile::decodeName(pattern);
    QFile owner(state->root + QStringLiteral("/owner.pid"));
    if (!owner.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write owner.pid");
    owner.write(QByteArray::number(QCoreApplication::applicationPid()));
    owner.close();
    chownToClusterUser(state->root);
    state->pgData = state->root + QStringLiteral("/pg");
    state->serverData = state->root + QStringLiteral("/server");
    _state = std::move(state);

    runTool(QStringLiteral("initdb"),
            {QStringLiteral("-D"), _state->pgData, QStringLiteral("-U"), QStringLiteral("postgres"),
             QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"),
             QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"), QStringLiteral("-N")},
            _state->root);
    startPostgres();
    _state->superuser = std::make_unique<vp::cloud::PgConnection>(superuserConninfo());

    vp::cloud::ServerConfig config = serverConfig();
    config.ownerConninfo = superuserConninfo();
    _state->server = std::make_unique<vp::cloud::CloudServer>(config);
    _state->server->start();
  } catch (const std::exception& e) {
    if (_state) _state->server.reset();
    GTEST_FAIL() << "the cloud test cluster did not start: " << e.what();
  }
}

void CloudFixture::TearDown() {
  if (!_state) return;
  stopExtraServers();
  _state->network.reset();
  if (_state->server) _state->server->stop();
  _state->server.reset();
  _state->superuser.reset();
  try {
    stopPostgres();
  } catch (const std::exception&) {
  }
  QDir(_state->root).removeRecursively();
  _state.reset();
}

vp::cloud::ServerConfig CloudFixture::serverConfig() const {
  vp::cloud::ServerConfig config;
  config.dataDir = _state->serverData;
  config.conninfo =
      "host=" + _state->root.toStdString() + " dbname=postgres user=authenticator";
  config.autoConfirm = true;
  config.workerCount = 4;
  // Tests make users by the hundred from one address; the limits have tests of their own.
  config.authRateLimits = vp::cloud::AuthRateLimits::none();
  return config;
}

QStringList CloudFixture::serverArguments() const {
  const vp::cloud::ServerConfig config = serverConfig();
  return {QStringLiteral("--data-dir"), config.dataDir, QStringLiteral("--db"),
          QString::fromStdString(config.conninfo), QStringLiteral("--auto-confirm"),
          QStringLiteral("--no-auth-rate-limits")};
}

QString CloudFixture::rootFolder() const { return _state->root; }

bool CloudFixture::ready() const { return _state && _state->server; }
QString CloudFixture::baseUrl() const { return _state->server->baseUrl(); }
std::string CloudFixture::publishableKey() const {
  return _state->server->secrets().publishableKey;
}
std::string CloudFixture::jwtSecret() const { return _state->server->secrets().jwtSecret; }

std::string CloudFixture::superuserConninfo() const {
  return "host=" + _state->root.toStdString() + " dbname=postgres user=postgres";
}

QString CloudFixture::startExtraServer(
    const std::function<void(vp::cloud::ServerConfig&)>& tweak) {
  vp::cloud::ServerConfig config = serverConfig();
  if (tweak) tweak(config);
  auto server = std::make_unique<vp::cloud::CloudServer>(config);
  server->start();
  const QString url = server->baseUrl();
  _state->extraServers.push_back(std::move(server));
  return url;
}

void CloudFixture::stopExtraServers() {
  if (!_state) return;
  for (auto& server : _state->extraServers) server->stop();
  _state->extraServers.clear();
}

void CloudFixture::resetData() {
  stopExtraServers();
  sql(R"SQL(
    DO $$
    DECLARE names text;
    BEGIN
      SELECT string_agg(format('%I.%I', schemaname, tablename), ', ') INTO names
        FROM pg_tables WHERE schemaname IN ('public', 'auth');
      IF names IS NULL THEN RETURN; END IF;
      -- A request of the previous test may still hold a row lock the truncate needs while
      -- waiting for one the truncate took: PostgreSQL breaks that tie on either side, and
      -- this side simply tries again once the other has finished.
      FOR attempt IN 1..20 LOOP
        BEGIN
          EXECUTE 'TRUNCATE ' || names || ' RESTART IDENTITY CASCADE';
          RETURN;
        EXCEPTION WHEN deadlock_detected OR lock_not_available THEN
          IF attempt = 20 THEN RAISE; END IF;
          PERFORM pg_sleep(0.05 * attempt);
        END;
      END LOOP;
    END $$)SQL");
  // Stored objects go with the rows: an earlier test's folders would be orphans here.
  const QString objects = _state->serverData + QStringLiteral("/objects");
  QDir(objects).removeRecursively();
  QDir().mkpath(objects);
}

CloudSession CloudFixture::makeUser(std::string email, std::string password) {
  if (email.empty()) {
    email = "user" + std::to_string(++_state->userCount) + "-" +
            QUuid::createUuid().toString(QUuid::Id128).left(8).toStdString() + "@example.com";
  }
  CloudSession session;
  session.email = email;
  session.password = password;
  const nlohmann::json credentials = {{"email", email}, {"password", password}};
  HttpCall signup;
  signup.method = "POST";
  signup.path = QStringLiteral("/auth/v1/signup");
  signup.body = QByteArray::fromStdString(credentials.dump());
  signup.headers = {{"Content-Type", "application/json"}};
  const HttpReply signedUp = call(signup);
  if (signedUp.status == 404) {
    // The auth routes are not there yet: a user row and a token signed here stand in.
    const auto ids = sql("SELECT gen_random_uuid()");
    session.userId = ids.at(0);
    if (sql("SELECT to_regclass('auth.users') IS NOT NULL").at(0) == "t") {
      _state->superuser->exec("INSERT INTO auth.users (id, email) VALUES ($1, $2)",
                              {session.userId, email});
    }
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    const nlohmann::ordered_json payload = {
        {"sub", session.userId}, {"role", "authenticated"},
        {"email", email},        {"aud", "authenticated"},
        {"session_id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
        {"iat", now},            {"exp", now + 3600}};
    session.accessToken = vp::cloud::signAccessToken(payload, jwtSecret());
    return session;
  }
  if (signedUp.status != 200) {
    throw std::runtime_error("sign-up failed: " + std::to_string(signedUp.status) + " " +
                             signedUp.body.toStdString());
  }
  HttpCall token = signup;
  token.path = QStringLiteral("/auth/v1/token?grant_type=password");
  const HttpReply signedIn = call(token);
  if (signedIn.status != 200) {
    throw std::runtime_error("sign-in failed: " + std::to_string(signedIn.status) + " " +
                             signedIn.body.toStdString());
  }
  const auto json = signedIn.json();
  session.accessToken = json.at("access_token").get<std::string>();
  session.refreshToken = json.value("refresh_token", "");
  session.userId = json.at("user").at("id").get<std::string>();
  return session;
}

namespace {

QNetworkReply* send(QNetworkAccessManager& network, const HttpCall& call, const QString& base,
                    const std::string& key) {
  QNetworkRequest request(QUrl(base + call.path));
  // A hung server fails the test instead of hanging it.
  request.setTransferTimeout(60000);
  if (call.withApiKey) request.setRawHeader("apikey", QByteArray::fromStdString(key));
  if (call.bearer) {
    request.setRawHeader("Authorization", "Bearer " + QByteArray::fromStdString(*call.bearer));
  }
  for (const auto& [name, value] : call.headers) request.setRawHeader(name, value);
  return network.sendCustomRequest(request, call.method, call.body);
}

HttpReply replyOf(QNetworkReply* reply) {
  HttpReply out;
  out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  out.body = reply->readAll();
  for (const auto& [name, value] : reply->rawHeaderPairs()) {
    out.headers.append({name.toLower(), value});
  }
  reply->deleteLater();
  return out;
}

}  // namespace

HttpReply CloudFixture::call(const HttpCall& call) { return callTogether({call}).front(); }

std::vector<HttpReply> CloudFixture::callTogether(const std::vector<HttpCall>& calls,
                                                  const std::function<void()>& whileOut) {
  application();
  if (!_state->network) _state->network = std::make_unique<QNetworkAccessManager>();
  std::vector<QNetworkReply*> replies;
  for (const HttpCall& call : calls) {
    replies.push_back(send(*_state->network, call,
                           call.baseUrl.isEmpty() ? baseUrl() : call.baseUrl, publishableKey()));
  }
  if (whileOut) whileOut();
  waitUntil([&replies] {
    return std::all_of(replies.begin(), replies.end(),
                       [](QNetworkReply* reply) { return reply->isFinished(); });
  });
  std::vector<HttpReply> out;
  for (QNetworkReply* reply : replies) out.push_back(replyOf(reply));
  return out;
}

void CloudFixture::waitUntil(const std::function<bool()>& condition) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > 60000) throw std::runtime_error("waited a minute in vain");
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(2);
  }
}

std::vector<std::string> CloudFixture::sql(const std::string& statement) {
  const vp::cloud::PgResult result = _state->superuser->execScript(statement);
  std::vector<std::string> rows;
  for (int row = 0; row < result.rows(); ++row) {
    rows.push_back(result.columns() == 0 || result.isNull(row, 0)
                       ? std::string("<null>")
                       : std::string(result.text(row, 0)));
  }
  return rows;
}

void CloudFixture::stopPostgres() {
  runTool(QStringLiteral("pg_ctl"),
          {QStringLiteral("stop"), QStringLiteral("-D"), _state->pgData, QStringLiteral("-m"),
           QStringLiteral("fast"), QStringLiteral("-w")},
          _state->root);
}

void CloudFixture::startPostgres() {
  runPgCtlWithLog({QStringLiteral("start"), QStringLiteral("-D"), _state->pgData, QStringLiteral("-l"),
                   _state->root + QStringLiteral("/postgres.log"), QStringLiteral("-w")},
                  _state->root);
  waitUntilRealtimeListens();
}

// After an outage the server's change listener opens its LISTEN connection again after a
// back-off of up to 5 s, and until then every realtime join is refused. A later test
// joining in that time waited in vain (its rejoin runs on a stepped clock), so the test
// that caused the outage ends only once a join goes through again.
void CloudFixture::waitUntilRealtimeListens() {
  if (!_state || !_state->server) return;  // the fixture's own start
  QElapsedTimer clock;
  clock.start();
  const auto giveUp = [&](const char* what) {
    if (clock.elapsed() > 60000)
      throw std::runtime_error(std::string("after PostgreSQL started again, ") + what + " within a minute");
  };
  // The listener's session on this run of the cluster: its last statement attaches triggers.
  for (;;) {
    try {
      if (sql("SELECT count(*) > 0 FROM pg_stat_activity "
              "WHERE query = 'SELECT realtime.attach_announcers()'") == std::vector<std::string>{"t"})
        break;
    } catch (const std::exception&) {
      // Not answering yet.
    }
    giveUp("the server's change listener did not connect");
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(20);
  }
  // Its "connected" reaches the realtime service through the event loop: a join tells.
  QUrl url(baseUrl());
  url.setScheme(QStringLiteral("ws"));
  url.setPath(QStringLiteral("/realtime/v1/websocket"));
  url.setQuery(QStringLiteral("apikey=") +
               QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(publishableKey()))) +
               QStringLiteral("&vsn=1.0.0"));
  for (int attempt = 1;; ++attempt) {
    QWebSocket socket;
    std::optional<std::string> status;
    QObject::connect(&socket, &QWebSocket::connected, [&] {
      socket.sendTextMessage(QString::fromStdString(
          nlohmann::ordered_json{{"topic", "realtime:fixture-probe"},
                                 {"event", "phx_join"},
                                 {"payload", {{"config", nlohmann::ordered_json::object()}}},
                                 {"ref", std::to_string(attempt)}}
              .dump()));
    });
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString& text) {
      const auto m = nlohmann::ordered_json::parse(text.toStdString(), nullptr, false);
      if (m.is_object() && m.value("event", "") == "phx_reply" && m.value("ref", "") == std::to_string(attempt) &&
          m.contains("payload") && m["payload"].is_object())
        status = m["payload"].value("status", "");
    });
    bool gone = false;
    QObject::connect(&socket, &QWebSocket::disconnected, [&] { gone = true; });
    socket.open(url);
    while (!status && !gone && clock.elapsed() <= 60000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(2);
    }
    socket.close();
    QCoreApplication::processEvents();
    if (status == "ok") return;
    giveUp("realtime joins were still refused");
    QThread::msleep(50);
  }
}

void CloudFixture::restartPostgres() {
  runPgCtlWithLog({QStringLiteral("restart"), QStringLiteral("-D"), _state->pgData, QStringLiteral("-l"),
                   _state->root + QStringLiteral("/postgres.log"), QStringLiteral("-m"), QStringLiteral("fast"),
                   QStringLiteral("-w")},
                  _state->root);
  waitUntilRealtimeListens();
}

void CloudFixture::setRole(const std::string& email, const std::string& role) {
  QProcess program;
  program.setProcessChannelMode(QProcess::MergedChannels);
  program.start(QStringLiteral(VP_CLOUD_BINARY),
                {QStringLiteral("--owner-db"), QString::fromStdString(superuserConninfo()), QStringLiteral("role"),
                 QString::fromStdString(email), QString::fromStdString(role)});
  if (!program.waitForFinished(30000) || program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0) {
    throw std::runtime_error("the role command failed: " + program.readAll().toStdString());
  }
}

std::string CloudFixture::makeTeam(const std::string& ownerUserId, const std::string& name) {
  const vp::cloud::PgResult made = _state->superuser->exec(
      "INSERT INTO public.teams (owner_id, name) VALUES ($1::uuid, $2) RETURNING id::text", {ownerUserId, name});
  return std::string(made.text(0, 0));
}

CloudServerProcess::CloudServerProcess() = default;

CloudServerProcess::~CloudServerProcess() {
  if (running()) kill();
}

void CloudServerProcess::start(const QStringList& extraArguments, bool authRateLimits) {
  _process = std::make_unique<QProcess>();
  _process->setProcessChannelMode(QProcess::MergedChannels);
  QStringList arguments = CloudFixture::instance().serverArguments();
  if (authRateLimits) arguments.removeAll(QStringLiteral("--no-auth-rate-limits"));
  _process->start(QStringLiteral(VP_CLOUD_BINARY),
                  arguments + QStringList{QStringLiteral("--port"), QStringLiteral("0")} + extraArguments);
  QByteArray output;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 30000) {
    if (_process->canReadLine() || _process->waitForReadyRead(500)) {
      while (_process->canReadLine()) {
        const QByteArray line = _process->readLine();
        output += line;
        if (line.startsWith("listening on ")) {
          _baseUrl = QString::fromUtf8(line.mid(13).trimmed());
          return;
        }
      }
    }
    if (_process->state() == QProcess::NotRunning) break;
  }
  output += _process->readAll();
  throw std::runtime_error("vorn-plix-cloud did not start: " + output.toStdString());
}

qint64 CloudServerProcess::pid() const { return _process ? _process->processId() : 0; }
QString CloudServerProcess::baseUrl() const { return _baseUrl; }
bool CloudServerProcess::running() const {
  return _process && _process->state() != QProcess::NotRunning;
}

void CloudServerProcess::kill() {
  if (!running()) return;
  _process->kill();
  _process->waitForFinished(30000);
}

void CloudServerProcess::terminate() {
  if (!running()) return;
  _process->terminate();
  _process->waitForFinished(30000);
}

quint16 freeLocalPort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("no free local port");
  return probe.serverPort();
}

HttpReply rawHttp(const QHostAddress& from, quint16 port, const QByteArray& request, int timeoutMs) {
  HttpReply out;
  QTcpSocket socket;
  if (!socket.bind(from, 0)) return out;
  socket.connectToHost(QHostAddress::LocalHost, port);
  if (!socket.waitForConnected(timeoutMs)) return out;
  socket.write(request);
  QByteArray data;
  QElapsedTimer clock;
  clock.start();
  qsizetype headEnd = -1;
  qint64 length = -1;
  while (clock.elapsed() < timeoutMs) {
    if (headEnd < 0 && (headEnd = data.indexOf("\r\n\r\n")) >= 0) {
      for (const QByteArray& line : data.left(headEnd).split('\n').mid(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        out.headers.append({name, value});
        if (name == "content-length") length = value.toLongLong();
      }
      out.status = data.mid(9, 3).toInt();
    }
    if (headEnd >= 0 && length >= 0 && data.size() >= headEnd + 4 + length) break;
    if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0) break;
    if (socket.waitForReadyRead(int(std::max<qint64>(1, std::min<qint64>(200, timeoutMs - clock.elapsed()))))) {
      data += socket.readAll();
    }
  }
  if (headEnd < 0) {
    out.status = 0;
    return out;
  }
  out.body = data.mid(headEnd + 4, length >= 0 ? length : -1);
  return out;
}

namespace {

QString serverSqlDir() {
  return vp::cloud::CloudServer(CloudFixture::instance().serverConfig()).config().sqlDir;
}

void writeFile(const QString& path, const QByteArray& text) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) {
    throw std::runtime_error("cannot write " + path.toStdString());
  }
}

}  // namespace

HaproxyProcess::HaproxyProcess() = default;
HaproxyProcess::~HaproxyProcess() { stop(); }

void HaproxyProcess::start(const QStringList& serverUrls, const QString& source) {
  QFile templateFile(serverSqlDir() + QStringLiteral("/../deploy/haproxy.cfg.in"));
  if (!templateFile.open(QIODevice::ReadOnly)) throw std::runtime_error("no deploy/haproxy.cfg.in");
  QString config = QString::fromUtf8(templateFile.readAll());
  const QString root = CloudFixture::instance().rootFolder();
  const QString name = QStringLiteral("haproxy-%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
  _statsSocket = root + QLatin1Char('/') + name + QStringLiteral(".sock");
  _port = freeLocalPort();
  QString servers;
  for (int i = 0; i < serverUrls.size(); ++i) {
    const QUrl url(serverUrls[i]);
    servers += QStringLiteral("    server cloud%1 %2:%3\n").arg(i + 1).arg(url.host()).arg(url.port());
  }
  _servers = int(serverUrls.size());
  config.replace(QStringLiteral("@BIND@"), QStringLiteral("127.0.0.1:%1").arg(_port));
  config.replace(QStringLiteral("@SERVERS@"), servers);
  config.replace(QStringLiteral("@SERVER_OPTIONS@"),
                 source.isEmpty() ? QString() : QStringLiteral("source ") + source);
  config.replace(QStringLiteral("global\n"),
                 QStringLiteral("global\n    stats socket %1 mode 600 level admin\n").arg(_statsSocket));
  const QString path = root + QLatin1Char('/') + name + QStringLiteral(".cfg");
  writeFile(path, config.toUtf8());
  _process = std::make_unique<QProcess>();
  _process->setProcessChannelMode(QProcess::MergedChannels);
  _process->start(QStringLiteral("haproxy"), {QStringLiteral("-db"), QStringLiteral("-f"), path});
  if (!_process->waitForStarted(10000)) throw std::runtime_error("haproxy is not installed: run scripts/setup.sh");
  QElapsedTimer clock;
  clock.start();
  while (serversUp() < _servers) {
    if (_process->state() == QProcess::NotRunning || clock.elapsed() > 30000) {
      const QByteArray output = _process->readAll();
      const QByteArray stats = statsText();
      stop();
      throw std::runtime_error("haproxy did not come up: " + output.toStdString() + "\n" +
                               stats.toStdString());
    }
    _process->waitForFinished(50);
  }
}

QByteArray HaproxyProcess::statsText() {
  QLocalSocket socket;
  socket.connectToServer(_statsSocket);
  if (!socket.waitForConnected(1000)) return "(no stats socket: " + socket.errorString().toUtf8() + ")";
  socket.write("show stat\n");
  socket.waitForBytesWritten(1000);
  QByteArray stats;
  while (socket.waitForReadyRead(1000)) stats += socket.readAll();
  return stats + socket.readAll();
}

int HaproxyProcess::serversUp() {
  const QByteArray stats = statsText();
  int up = 0;
  for (const QByteArray& line : stats.split('\n')) {
    const QList<QByteArray> fields = line.split(',');
    if (fields.size() > 17 && fields[0] == "api" && fields[1] != "FRONTEND" &&
        fields[1] != "BACKEND" && fields[17].startsWith("UP")) {
      ++up;
    }
  }
  return up;
}

std::vector<int> HaproxyProcess::sessionsPerServer(const QByteArray& backend) {
  std::vector<int> totals;
  for (const QByteArray& line : statsText().split('\n')) {
    const QList<QByteArray> fields = line.split(',');
    // pxname, svname, ..., stot (the eighth)
    if (fields.size() > 7 && fields[0] == backend && fields[1] != "FRONTEND" && fields[1] != "BACKEND") {
      totals.push_back(fields[7].toInt());
    }
  }
  return totals;
}

void HaproxyProcess::stop() {
  if (!_process || _process->state() == QProcess::NotRunning) return;
  _process->terminate();
  if (!_process->waitForFinished(10000)) {
    _process->kill();
    _process->waitForFinished(10000);
  }
}

qint64 HaproxyProcess::pid() const { return _process ? _process->processId() : 0; }

QString HaproxyProcess::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(_port); }

PgBouncerProcess::PgBouncerProcess() = default;
PgBouncerProcess::~PgBouncerProcess() { stop(); }

void PgBouncerProcess::start(int poolSize) {
  _poolSize = poolSize;
  const QString root = CloudFixture::instance().rootFolder();
  if (_port == 0) _port = freeLocalPort();
  const QString users = root + QStringLiteral("/pgbouncer-users.txt");
  writeFile(users, "\"authenticator\" \"\"\n\"postgres\" \"\"\n");
  const QString ini = root + QStringLiteral("/pgbouncer-%1.ini").arg(_port);
  writeFile(ini, QStringLiteral("[databases]\n"
                                "postgres = host=%1 dbname=postgres\n"
                                "[pgbouncer]\n"
                                "listen_addr = 127.0.0.1\n"
                                "listen_port = %2\n"
                                "unix_socket_dir =\n"
                                "auth_type = trust\n"
                                "auth_file = %3\n"
                                "pool_mode = transaction\n"
                                "default_pool_size = %4\n"
                                "max_client_conn = 1000\n"
                                "ignore_startup_parameters = extra_float_digits\n")
                     .arg(root)
                     .arg(_port)
                     .arg(users)
                     .arg(poolSize)
                     .toUtf8());
  const QStringList command = asClusterUser(QStringLiteral("/usr/sbin/pgbouncer"), {ini});
  _process = std::make_unique<QProcess>();
  _process->setProcessChannelMode(QProcess::MergedChannels);
  _process->start(command.first(), command.mid(1));
  if (!_process->waitForStarted(10000)) throw std::runtime_error("pgbouncer is not installed: run scripts/setup.sh");
  QElapsedTimer clock;
  clock.start();
  while (true) {
    try {
      vp::cloud::PgConnection probe(conninfo("postgres"));
      probe.exec("SELECT 1");
      return;
    } catch (const vp::cloud::PgException&) {
    }
    if (_process->state() == QProcess::NotRunning || clock.elapsed() > 20000) {
      const QByteArray output = _process->readAll();
      throw std::runtime_error("pgbouncer did not come up: " + output.toStdString());
    }
    _process->waitForFinished(50);
  }
}

void PgBouncerProcess::stop() {
  if (!_process || _process->state() == QProcess::NotRunning) return;
  _process->terminate();  // an immediate shutdown: its connections are dropped
  if (!_process->waitForFinished(10000)) {
    _process->kill();
    _process->waitForFinished(10000);
  }
}

void PgBouncerProcess::restart() {
  stop();
  start(_poolSize);
}

std::string PgBouncerProcess::conninfo(const std::string& user) const {
  return "host=127.0.0.1 port=" + std::to_string(_port) + " dbname=postgres user=" + user +
         " connect_timeout=5";
}

namespace {
// Every binary linking the fixture gets its cluster without asking.
[[maybe_unused]] const ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(&CloudFixture::instance());
}  // namespace

}  // namespace vp::test
