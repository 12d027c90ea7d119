#pragma once
// One PostgreSQL cluster per test binary, migrated, with the cloud server on 127.0.0.1.
// Register with ::testing::AddGlobalTestEnvironment(&CloudFixture::instance()) once (the
// fixture's cpp does it through a static registrar), call resetData() in SetUp.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QHostAddress;
class QProcess;

namespace vp::cloud {
struct ServerConfig;
}

namespace vp::test {

struct CloudSession {
  std::string userId;
  std::string email;
  std::string password;
  std::string accessToken;
  std::string refreshToken;
};

struct HttpReply {
  int status = 0;  // 0: no answer (connection refused or closed)
  QByteArray body;
  QList<QPair<QByteArray, QByteArray>> headers;  // names in lower case
  std::optional<QByteArray> header(const QByteArray& lowerName) const;
  nlohmann::ordered_json json() const;  // throws on a body that is not JSON
};

struct HttpCall {
  QByteArray method = "GET";
  QString path;  // with its query, e.g. "/rest/v1/profiles?select=*&id=eq.x"
  QByteArray body;
  QList<QPair<QByteArray, QByteArray>> headers;
  std::optional<std::string> bearer;  // Authorization: Bearer <token>
  bool withApiKey = true;             // apikey: <publishable key>
  QString baseUrl;                    // empty: the fixture's own server
};

class CloudFixture : public ::testing::Environment {
 public:
  ~CloudFixture() override;
  static CloudFixture& instance();

  void SetUp() override;     // initdb, postgres, migrations, server (fails naming setup.sh)
  void TearDown() override;  // server, postgres, the folder

  bool ready() const;       // SetUp brought the cluster and the server up
  QString baseUrl() const;  // "http://127.0.0.1:<port>"
  std::string publishableKey() const;
  std::string jwtSecret() const;
  // A superuser connection string to the cluster: for checks and set-up behind the server.
  std::string superuserConninfo() const;

  // Empties every table of public and the auth data, keeps the schema.
  void resetData();
  // Signs a new confirmed user up and in; the email is unique when left empty.
  CloudSession makeUser(std::string email = {}, std::string password = "password-123");
  // Sets an account's role ("mentor" or "trader") with the operator command of the program;
  // throws with its output when it fails.
  void setRole(const std::string& email, const std::string& role);
  // Makes the team that user owns, as the operator does; gives the team's id.
  std::string makeTeam(const std::string& ownerUserId, const std::string& name);

  // A blocking call through a local event loop of the test thread.
  HttpReply call(const HttpCall& call);
  // Sends all calls at once and, while they are out, runs whileOut (it may use waitUntil);
  // gives the replies in the calls' order.
  std::vector<HttpReply> callTogether(const std::vector<HttpCall>& calls,
                                      const std::function<void()>& whileOut = {});
  // Runs the test thread's events until condition holds; fails the test after a minute.
  void waitUntil(const std::function<bool()>& condition);
  // Runs SQL (one or more statements) as superuser and gives the first column of each row
  // of the last one (NULL as "<null>").
  std::vector<std::string> sql(const std::string& statement);

  // The configuration the fixture's server runs with (auto-confirm on).
  vp::cloud::ServerConfig serverConfig() const;
  // Another server in this process on the same cluster and data folder (so the same keys),
  // with the configuration tweaked; stopped at the end of the test. Gives its base URL.
  QString startExtraServer(const std::function<void(vp::cloud::ServerConfig&)>& tweak);
  // Stops the servers startExtraServer started.
  void stopExtraServers();
  // The program's arguments for this cluster and data folder, without --port.
  QStringList serverArguments() const;

  // The fixture's temporary folder (PostgreSQL's socket is there); helpers keep files in it.
  QString rootFolder() const;

  // PostgreSQL itself, for outage tests.
  void stopPostgres();
  void startPostgres();
  void restartPostgres();  // pg_ctl restart -m fast
  // Both start calls end once the server's realtime accepts joins again (throws after a minute).
  void waitUntilRealtimeListens();

 private:
  CloudFixture() = default;
  struct State;
  std::unique_ptr<State> _state;
};

// The server as a program of its own (vorn-plix-cloud), on the fixture's cluster: for tests
// that kill it. Killed when the handle goes.
class CloudServerProcess {
 public:
  CloudServerProcess();
  ~CloudServerProcess();
  CloudServerProcess(const CloudServerProcess&) = delete;
  CloudServerProcess& operator=(const CloudServerProcess&) = delete;

  // Starts it on a free port and waits for its start line; throws std::runtime_error with
  // what it printed when it does not come up. Later arguments win over the fixture's
  // (--data-dir, --db); authRateLimits keeps the sign-in and sign-up limits on.
  void start(const QStringList& extraArguments = {}, bool authRateLimits = false);
  qint64 pid() const;
  QString baseUrl() const;
  void kill();       // SIGKILL, and waits for it to go
  void terminate();  // SIGTERM, and waits for it to go
  bool running() const;

 private:
  std::unique_ptr<QProcess> _process;
  QString _baseUrl;
};

// A port on 127.0.0.1 that was free when asked.
quint16 freeLocalPort();

// One request written by hand from a local address of the test's choosing (127.0.0.x), as
// a proxy in front would send it; the connection ends after the answer. Blocking, so it may
// run on any thread. Status 0: no answer came in timeoutMs.
HttpReply rawHttp(const QHostAddress& from, quint16 port, const QByteArray& request,
                  int timeoutMs = 30000);

// haproxy from the repository's deploy/haproxy.cfg.in, on 127.0.0.1 in front of the given
// servers, its configuration in the fixture's folder. Stopped when the handle goes.
class HaproxyProcess {
 public:
  HaproxyProcess();
  ~HaproxyProcess();
  HaproxyProcess(const HaproxyProcess&) = delete;
  HaproxyProcess& operator=(const HaproxyProcess&) = delete;

  // serverUrls: "http://127.0.0.1:<port>" each; source: the address haproxy connects to them
  // from (empty: the system's choice). Waits until every server passed its health check;
  // throws std::runtime_error with haproxy's output when it does not come up.
  void start(const QStringList& serverUrls, const QString& source = {});
  void stop();
  quint16 port() const { return _port; }
  QString baseUrl() const;
  qint64 pid() const;
  // How many of the servers haproxy counts as up.
  int serversUp();
  // Connections each server of a backend ("api" or "relay") was handed so far, by server.
  std::vector<int> sessionsPerServer(const QByteArray& backend);

 private:
  QByteArray statsText();
  std::unique_ptr<QProcess> _process;
  QString _statsSocket;
  quint16 _port = 0;
  int _servers = 0;
};

// PgBouncer in transaction pooling in front of the fixture's cluster, on 127.0.0.1, its
// files in the fixture's folder. Runs as the cluster's user (it refuses root).
class PgBouncerProcess {
 public:
  PgBouncerProcess();
  ~PgBouncerProcess();
  PgBouncerProcess(const PgBouncerProcess&) = delete;
  PgBouncerProcess& operator=(const PgBouncerProcess&) = delete;

  // poolSize server connections per user; throws when it does not come up.
  void start(int poolSize = 2);
  void stop();     // SIGTERM... SIGINT: at once, dropping its connections
  void restart();  // stop, then start on the same port
  // A connection string through it for the login role.
  std::string conninfo(const std::string& user = "authenticator") const;

 private:
  std::unique_ptr<QProcess> _process;
  quint16 _port = 0;
  int _poolSize = 2;
};

}  // namespace vp::test
