// Several server processes on one cluster and data folder behind haproxy (the repository's
// own configuration), and a server behind PgBouncer in transaction pooling: the caller's
// address from trusted proxies only, the same keys from a first start together, realtime
// across processes and through the pooler, and the statement limit kept after the pool's
// connections were opened anew.
#include "realtime_test_support.h"

#include "http_frontend.h"
#include "pg_connection.h"
#include "server_config.h"

#include <libpq-fe.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vp::test::processes {
namespace {

using nlohmann::json;
using vp::cloud::ForwardedHeader;
using vp::cloud::TrustedProxies;
using vp::test::realtime::RealtimeClient;

// Where the test stands: haproxy connects to the servers from kProxy; kFront plays a TLS
// proxy in front of haproxy (trusted too); kStranger is any other caller.
const QHostAddress kProxy(QStringLiteral("127.0.0.2"));
// All three are loopback addresses, so a test takes a role just by choosing the local address its
// socket is bound to before it connects.
const QHostAddress kFront(QStringLiteral("127.0.0.3"));
const QHostAddress kStranger(QStringLiteral("127.0.0.1"));
// kStranger is left out on purpose: a forwarding header it sends straight to a server must count
// for nothing.
const QString kTrusted = QStringLiteral("127.0.0.2/32,127.0.0.3/32");

// A list that does not parse fails the test with the parser's own reason, and the caller goes on
// with an empty set instead of reading a missing value.
TrustedProxies trusted(const char* list) {
  QString bad;
  const auto parsed = TrustedProxies::parse(QString::fromLatin1(list), &bad);
  EXPECT_TRUE(parsed.has_value()) << bad.toStdString();
  return parsed.value_or(TrustedProxies{});
}

TEST(ForwardedCaller, TheRightMostUntrustedEntryOfTrustedProxiesChainsIsTheCaller) {
  std::string forged100;
  // Each of the 99 made-up entries brings its own trailing separator, so the real caller can be
  // appended as the right-most entry.
  for (int i = 0; i < 99; ++i) forged100 += "203.0.113." + std::to_string(i % 250) + ", ";
  forged100 += "198.51.100.9";
  std::string trusted100;
  for (int i = 0; i < 100; ++i) trusted100 += (i ? ", 127.0.1." : "127.0.1.") + std::to_string(i);
  // peer is the address the socket came from; lines are the header's lines in the order they
  // arrived, and an empty list means the header was absent.
  struct Case {
    const char* name;
    const char* peer;
    std::vector<std::string> lines;
    ForwardedHeader header;
    const char* expected;
  };
  const Case cases[] = {
      {"an untrusted peer's header is ignored", "192.0.2.1", {"198.51.100.7"}, ForwardedHeader::xForwardedFor, "192.0.2.1"},
      {"no header from a proxy: the proxy", "127.0.0.2", {}, ForwardedHeader::xForwardedFor, "127.0.0.2"},
      {"one entry", "127.0.0.2", {"198.51.100.7"}, ForwardedHeader::xForwardedFor, "198.51.100.7"},
      {"forged entries left of the real one", "127.0.0.2", {"6.6.6.6, 198.51.100.7"}, ForwardedHeader::xForwardedFor, "198.51.100.7"},
      {"a second line added by the next proxy", "127.0.0.2", {"198.51.100.7", "127.0.0.3"}, ForwardedHeader::xForwardedFor, "198.51.100.7"},
      {"all trusted: the farthest", "127.0.0.2", {"127.0.0.3"}, ForwardedHeader::xForwardedFor, "127.0.0.3"},
      {"garbage where the caller should be: the hop that wrote it", "127.0.0.2", {"198.51.100.7, 127.0.0.3, junk"}, ForwardedHeader::xForwardedFor, "127.0.0.2"},
      {"ports and brackets", "127.0.0.2", {"[2001:db8::1]:443, 198.51.100.7:5000"}, ForwardedHeader::xForwardedFor, "198.51.100.7"},
      {"an IPv6 entry", "127.0.0.2", {"2001:db8::1"}, ForwardedHeader::xForwardedFor, "2001:db8::1"},
      {"an IPv4-mapped proxy", "::ffff:127.0.0.2", {"198.51.100.7"}, ForwardedHeader::xForwardedFor, "198.51.100.7"},
      {"a chain of 100, 99 forged", "127.0.0.2", {forged100}, ForwardedHeader::xForwardedFor, "198.51.100.9"},
      {"a chain of 100 trusted", "127.0.0.2", {trusted100}, ForwardedHeader::xForwardedFor, "127.0.1.0"},
      {"Forwarded for=", "127.0.0.2", {"for=192.0.2.60;proto=http;by=203.0.113.43, for=\"[2001:db8:cafe::17]:4711\""}, ForwardedHeader::forwarded, "2001:db8:cafe::17"},
      {"Forwarded for=unknown", "127.0.0.2", {"for=unknown"}, ForwardedHeader::forwarded, "127.0.0.2"},
      {"Forwarded with a quoted comma", "127.0.0.2", {"for=198.51.100.1;x=\"a,b\""}, ForwardedHeader::forwarded, "198.51.100.1"},
  };
  // The list mixes a /32, a bare address and a /24, with and without spaces, so the table above
  // also depends on each of these spellings being understood.
  const TrustedProxies proxies = trusted("127.0.0.2/32, 127.0.0.3, 127.0.1.0/24");
  for (const Case& c : cases) {
    QList<QByteArray> lines;
    for (const std::string& line : c.lines) lines.append(QByteArray::fromStdString(line));
    const QHostAddress caller = vp::cloud::callerAddressOf(QHostAddress(QString::fromLatin1(c.peer)), lines, c.header, proxies);
    EXPECT_EQ(caller, QHostAddress(QString::fromLatin1(c.expected))) << c.name << ": " << caller.toString().toStdString();
  }
}

TEST(ForwardedCaller, TrustedProxiesAreAddressesOrCidrs) {
  EXPECT_TRUE(trusted("").empty());
  const TrustedProxies proxies = trusted("127.0.0.1/32,::1/128, 10.0.0.0/8,::ffff:192.0.2.0/120");
  EXPECT_TRUE(proxies.contains(QHostAddress(QStringLiteral("127.0.0.1"))));
  // An IPv4 caller on a dual-stack socket shows up in this mapped form and has to match the plain
  // IPv4 range.
  EXPECT_TRUE(proxies.contains(QHostAddress(QStringLiteral("::ffff:127.0.0.1"))));
  EXPECT_TRUE(proxies.contains(QHostAddress(QStringLiteral("::1"))));
  EXPECT_TRUE(proxies.contains(QHostAddress(QStringLiteral("10.200.1.1"))));
  EXPECT_TRUE(proxies.contains(QHostAddress(QStringLiteral("192.0.2.77"))));
  EXPECT_FALSE(proxies.contains(QHostAddress(QStringLiteral("127.0.0.2"))));
  EXPECT_FALSE(proxies.contains(QHostAddress(QStringLiteral("11.0.0.1"))));
  // A word, a prefix longer than IPv4's 32 bits and a prefix that is no number: each must be
  // refused as a whole and leave a reason for the operator.
  for (const char* bad : {"nonsense", "127.0.0.1/33", "1.2.3.4/x"}) {
    QString why;
    EXPECT_FALSE(TrustedProxies::parse(QString::fromLatin1(bad), &why).has_value()) << bad;
    EXPECT_FALSE(why.isEmpty()) << bad;
  }
}

TEST(StatementLimit, IsSetInsideEachTransactionAndNeverOnTheSession) {
  // What a pooler in transaction mode hands the next client must carry nothing of ours,
  // and what it hands us may have lost everything a session once set.
  vp::cloud::PgConnection db(CloudFixture::instance().serverConfig().conninfo, 300);
  // True only for SQLSTATE 57014, PostgreSQL's query_canceled. A statement that succeeds or fails
  // in some other way gives false, so an unrelated error cannot pass for a timeout.
  const auto timedOut = [&db](const std::string& sql) {
    try {
      db.exec(sql);
    } catch (const vp::cloud::PgException& e) {
      return e.error().sqlstate == "57014";
    }
    return false;
  };
  // Asks through libpq directly and not through exec, since exec is the very thing under test and
  // could show a limit of its own making. "0" is PostgreSQL's way of saying that no limit is set.
  const auto sessionValue = [&db] {
    PGresult* shown = PQexec(db.raw(), "SHOW statement_timeout");
    // PQgetvalue points into the result's memory, so the text is copied into the string before
    // PQclear frees it.
    const std::string value = PQgetvalue(shown, 0, 0);
    PQclear(shown);
    return value;
  };
  EXPECT_TRUE(timedOut("SELECT pg_sleep(2)")) << "a statement of its own";
  // The statement before was cancelled by a limit, yet the session shows none: the limit went away
  // with its transaction.
  EXPECT_EQ(sessionValue(), "0");
  db.exec("BEGIN");
  EXPECT_TRUE(timedOut("SELECT pg_sleep(2)")) << "in a transaction begun with exec";
  // After the cancelled statement PostgreSQL refuses everything but the end of the transaction, so
  // the next BEGIN needs this first.
  db.exec("ROLLBACK");
  // Here the transaction is opened inside a script, together with a role that lasts only as long
  // as the transaction. Reading current_user next shows that applying the limit did not disturb
  // that role.
  db.execScript("BEGIN; SET LOCAL ROLE anon");
  EXPECT_EQ(std::string(db.exec("SELECT current_user").text(0, 0)), "anon");
  EXPECT_TRUE(timedOut("SELECT pg_sleep(2)")) << "in a caller's transaction";
  db.exec("ROLLBACK");
  EXPECT_EQ(sessionValue(), "0");
  // After three cancelled statements the connection still serves a statement with a parameter: 41
  // + 1 gives 42.
  EXPECT_EQ(std::string(db.exec("SELECT 41 + $1::int", {"1"}).text(0, 0)), "42");
}

// Runs the test thread's events until condition holds or ms pass; false then.
bool waitFor(const std::function<bool()>& condition, int ms) {
  QElapsedTimer clock;
  clock.start();
  // The condition is tried before the clock is read, so one that already holds succeeds even with
  // ms at 0. A condition that blocks, such as an HTTP call, can carry the wait past ms, because
  // the clock is only read between tries.
  while (!condition()) {
    if (clock.elapsed() > ms) return false;
    // Sockets living on this thread receive nothing unless its events are run, so a plain sleep
    // here would keep a realtime client from ever hearing its change.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The short sleep keeps the loop from spinning at full speed when no events are pending.
    QThread::msleep(2);
  }
  return true;
}

// Holds what the multi-process tests share. A test calls startProcesses first and then hands
// serverUrls to the proxy, which can only be told of servers that already have a port.
class CloudProcesses : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Dropping the table first lets the suite run again on the same cluster, and also takes it out
    // of the publication, where adding it a second time would be an error. user_id defaults to the
    // caller, so the tests can insert a body alone and still satisfy the owner policy.
    CloudFixture::instance().sql(R"SQL(
      drop table if exists public.mp_notes;
      create table public.mp_notes (
        id uuid primary key default gen_random_uuid(),
        user_id uuid not null default auth.uid(),
        body text not null default '');
      alter table public.mp_notes enable row level security;
      create policy mp_notes_owner on public.mp_notes for all to authenticated
        using (user_id = auth.uid()) with check (user_id = auth.uid());
      grant select, insert, update, delete on public.mp_notes to authenticated;
      alter publication supabase_realtime add table public.mp_notes;
      create or replace function public.mp_sleep(seconds float8) returns int
        language sql as 'select 1 from pg_sleep(seconds)';
      grant execute on function public.mp_sleep(float8) to anon, authenticated;)SQL");
  }
  void SetUp() override { cloud.resetData(); }

  // count processes with the auth limits on and the test's proxies trusted.
  void startProcesses(int count, const QStringList& extra = {}) {
    // Servers are appended in the order they start, so servers[0] is the first one started.
    // Options in extra come after the trusted list on the command line.
    for (int i = 0; i < count; ++i) {
      servers.push_back(std::make_unique<CloudServerProcess>());
      servers.back()->start(QStringList{QStringLiteral("--trusted-proxies"), kTrusted} + extra, true);
    }
  }
  QStringList serverUrls() const {
    QStringList urls;
    for (const auto& server : servers) urls << server->baseUrl();
    return urls;
  }
  // The URL has to name its port: QUrl::port gives -1 otherwise, which the cast would turn into
  // 65535.
  static quint16 portOf(const QString& url) { return static_cast<quint16>(QUrl(url).port()); }

  // The request is built by hand so that a test can choose both the address it is sent from and
  // the forwarding header, apart from each other. An empty forwardedFor leaves the header out
  // altogether.
  QByteArray signUp(const std::string& email, const QByteArray& forwardedFor) const {
    const QByteArray body = QByteArray::fromStdString(json{{"email", email}, {"password", "password-123"}}.dump());
    QByteArray request = "POST /auth/v1/signup HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " +
                         QByteArray::fromStdString(cloud.publishableKey()) +
                         "\r\nContent-Type: application/json\r\nConnection: close\r\n";
    if (!forwardedFor.isEmpty()) request += "X-Forwarded-For: " + forwardedFor + "\r\n";
    return request + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
  }
  static std::string email(const char* tag, int i) {
    return std::string(tag) + std::to_string(i) + "@example.com";
  }

  // A WebSocket handshake for the realtime route from one address; true when it upgraded.
  struct Handshake {
    // The connection stays open for as long as this is kept. Tests that count connections must
    // hold on to every Handshake, or its place would be free again. The pointer is what makes the
    // struct movable into a vector.
    std::unique_ptr<QTcpSocket> socket;
    bool upgraded = false;
  };
  // Each failure on the way, from bind to a missing reply, returns with upgraded still false, so
  // callers have one thing to check. A given path replaces the whole request target, query
  // included.
  Handshake openSocket(const QHostAddress& from, quint16 port, const QByteArray& forwardedFor,
                       const QByteArray& path = {}) const {
    Handshake out;
    out.socket = std::make_unique<QTcpSocket>();
    // The source address must be fixed before connecting; port 0 lets the system pick a free one.
    if (!out.socket->bind(from, 0)) return out;
    out.socket->connectToHost(QHostAddress::LocalHost, port);
    if (!out.socket->waitForConnected(10000)) return out;
    const QByteArray target = path.isEmpty() ? "/realtime/v1/websocket?vsn=1.0.0&apikey=" +
                                                   QByteArray::fromStdString(cloud.publishableKey())
                                             : path;
    // Only the status line of the reply is looked at, so one fixed key serves all sockets and the
    // accept value is not checked.
    QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
    if (!forwardedFor.isEmpty()) request += "X-Forwarded-For: " + forwardedFor + "\r\n";
    out.socket->write(request + "\r\n");
    QByteArray head;
    QElapsedTimer clock;
    clock.start();
    // One CRLF is enough, as it ends the status line. The wait also ends after ten seconds or when
    // the connection is no longer up.
    while (!head.contains("\r\n") && clock.elapsed() < 10000 &&
           out.socket->state() == QAbstractSocket::ConnectedState) {
      if (out.socket->waitForReadyRead(200)) head += out.socket->readAll();
    }
    out.upgraded = head.startsWith("HTTP/1.1 101");
    return out;
  }

  CloudFixture& cloud = CloudFixture::instance();
  // Members are destroyed from last to first, so the proxy goes before the servers it forwards to.
  std::vector<std::unique_ptr<CloudServerProcess>> servers;
  HaproxyProcess proxy;
  QTemporaryDir temp;
};

// The next test finds thirty sign-ups allowed from one address. Counted under the proxy's address,
// these eighty would break that limit even if split evenly, at forty for each process.
TEST_F(CloudProcesses, EightyPeopleSigningUpThroughTheProxyFromTheirOwnAddressesAllGetIn) {
  startProcesses(2);
  proxy.start(serverUrls(), kProxy.toString());
  // Eight at a time, as people would come: each from an address of its own, through a front
  // proxy that says so and haproxy that appends what it saw.
  std::vector<int> statuses(80, -1);
  std::vector<std::thread> senders;
  // Hands each number to exactly one thread. As each thread then writes only the element of its
  // own number, statuses needs no lock.
  std::atomic<int> next{0};
  for (int t = 0; t < 8; ++t) {
    senders.emplace_back([&] {
      for (int i = next++; i < 80; i = next++) {
        const QByteArray address = "198.51.100." + QByteArray::number(i + 1);
        statuses[size_t(i)] = rawHttp(kFront, proxy.port(), signUp(email("crowd", i), address)).status;
      }
    });
  }
  // The results are read only after all threads have ended. A -1 still standing would mean that
  // the request was never answered.
  for (std::thread& t : senders) t.join();
  for (int i = 0; i < 80; ++i) EXPECT_EQ(statuses[size_t(i)], 200) << "person " << i + 1;
}

TEST_F(CloudProcesses, AForgedForwardedForFromAnUntrustedCallerIsIgnored) {
  startProcesses(1);
  proxy.start(serverUrls(), kProxy.toString());
  // The server's own port, so that these requests pass by haproxy and the stranger is the direct
  // peer.
  const quint16 direct = portOf(servers[0]->baseUrl());
  // Thirty sign-ups from one address are allowed; each forged a new address.
  for (int i = 0; i < 30; ++i) {
    const HttpReply reply = rawHttp(kStranger, direct, signUp(email("forger", i), "198.51.100." + QByteArray::number(i + 1)));
    // The checks below count on exactly thirty sign-ups having been let in, so the test stops here
    // if one was not.
    ASSERT_EQ(reply.status, 200) << i << " " << reply.body.toStdString();
  }
  // Had the header been believed, this would be the first sign-up from a new address and would get
  // 200.
  EXPECT_EQ(rawHttp(kStranger, direct, signUp(email("forger", 30), "198.51.100.99")).status, 429);
  // Through the proxy the forged part is left of what haproxy saw: still the same caller.
  EXPECT_EQ(rawHttp(kStranger, proxy.port(), signUp(email("forger", 31), "198.51.100.98")).status, 429);
  // A trusted front proxy speaking for someone else is heard.
  EXPECT_EQ(rawHttp(kFront, proxy.port(), signUp(email("forger", 32), "198.51.100.97")).status, 200);
  // A chain of 100 addresses: the right-most one is the caller when a trusted proxy passed
  // it on, and none of them counts when the stranger sent it.
  QByteArray chain;
  for (int i = 0; i < 99; ++i) chain += "203.0.113." + QByteArray::number(i + 1) + ", ";
  chain += "198.51.100.95";
  EXPECT_EQ(rawHttp(kFront, proxy.port(), signUp(email("forger", 34), chain)).status, 200);
  EXPECT_EQ(rawHttp(kStranger, direct, signUp(email("forger", 35), chain)).status, 429);
  // A trusted proxy that drops its socket half-way through a request harms nobody.
  {
    QTcpSocket half;
    ASSERT_TRUE(half.bind(kProxy, 0));
    half.connectToHost(QHostAddress::LocalHost, direct);
    ASSERT_TRUE(half.waitForConnected(5000));
    // A body of 100 bytes is announced but only its beginning is sent, so the server is still
    // waiting for the rest when the socket goes away.
    half.write("POST /auth/v1/signup HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: 198.51.100.96\r\n"
               "Content-Length: 100\r\n\r\n{\"email\":");
    // abort throws away whatever is still in the write buffer, so the half request has to be
    // written out first.
    half.waitForBytesWritten(5000);
    half.abort();
  }
  // The same proxy then speaks for the same caller with a complete request, which must be served
  // as if nothing had happened.
  EXPECT_EQ(rawHttp(kProxy, direct, signUp(email("forger", 33), "198.51.100.96")).status, 200);
}

TEST_F(CloudProcesses, ConnectionsThroughTheProxyCountUnderTheirCallersAndTheCapStillHolds) {
  startProcesses(2, {QStringLiteral("--max-connections-per-address"), QStringLiteral("4")});
  proxy.start(serverUrls(), kProxy.toString());
  // Keeps all sockets open to the end of the test, since only open connections count towards the
  // cap.
  std::vector<Handshake> held;
  int upgraded = 0;
  // With a cap of four on each of two processes, counting under the proxy's address would let in
  // at most eight of these twelve.
  for (int i = 0; i < 12; ++i) {
    held.push_back(openSocket(kFront, proxy.port(), "198.51.100." + QByteArray::number(i + 1)));
    upgraded += held.back().upgraded ? 1 : 0;
  }
  EXPECT_EQ(upgraded, 12) << "sockets of twelve callers through one proxy";
  // One forwarded caller still meets its cap (four on each of the two processes).
  int sameCaller = 0;
  for (int i = 0; i < 10; ++i) {
    held.push_back(openSocket(kFront, proxy.port(), "198.51.100.200"));
    sameCaller += held.back().upgraded ? 1 : 0;
  }
  // The result depends on how the proxy spreads the ten sockets: five on each process gives 4 + 4
  // = 8, all ten on one gives 4, and other splits lie between.
  EXPECT_LE(sameCaller, 8);
  EXPECT_GE(sameCaller, 4);
}

TEST_F(CloudProcesses, EachLiveSessionRoomsSocketsMeetInOneProcess) {
  startProcesses(3);
  proxy.start(serverUrls(), kProxy.toString());
  for (const char* room : {"room-a", "room-b", "room-c", "room-d"}) {
    // The proxy's counters go on growing from room to room, so only the difference around one
    // room's sockets says where they went.
    const std::vector<int> before = proxy.sessionsPerServer("relay");
    std::vector<Handshake> sockets;
    for (int i = 0; i < 6; ++i) {
      // Host and viewers, with the query the app sends; only the path picks the process.
      const QByteArray path = "/relay/v1/rooms/" + QByteArray(room) + "?role=" + (i ? "viewer" : "host") +
                              "&key=k" + QByteArray::number(i);
      sockets.push_back(openSocket(kFront, proxy.port(), "198.51.100." + QByteArray::number(i + 1), path));
      EXPECT_TRUE(sockets.back().upgraded) << room << " socket " << i;
    }
    const std::vector<int> after = proxy.sessionsPerServer("relay");
    ASSERT_EQ(after.size(), 3u);
    int servers = 0;
    // A process counts once if its number grew at all. From 6, 0, 0 to 6, 6, 0 the answer is one,
    // however many sockets it took. The local name hides the fixture's list of servers inside this
    // loop.
    for (size_t s = 0; s < after.size(); ++s) servers += after[s] > before[s] ? 1 : 0;
    EXPECT_EQ(servers, 1) << room << "'s sockets went to more than one process";
  }
}

TEST_F(CloudProcesses, ARealtimeChangeWrittenThroughOneProcessIsHeardThroughTheOtherAndAKilledOneIsSkipped) {
  startProcesses(2);
  proxy.start(serverUrls(), kProxy.toString());
  const CloudSession user = cloud.makeUser();
  // The listener goes straight to the second process and the write below straight to the first.
  // Through the proxy both could land on one process and the test would prove nothing.
  QUrl url(servers[1]->baseUrl());
  url.setScheme(QStringLiteral("ws"));
  url.setPath(QStringLiteral("/realtime/v1/websocket"));
  url.setQuery(QStringLiteral("apikey=%1&vsn=1.0.0").arg(QString::fromStdString(cloud.publishableKey())));
  RealtimeClient listener(url);
  ASSERT_TRUE(listener.connected());
  // The subscription has to be confirmed before the write, as the test relies on hearing the
  // change live.
  const json joined = listener.join("mp_" + user.userId, json::array({{{"event", "*"}, {"schema", "public"}, {"table", "mp_notes"}}}), user.accessToken);
  ASSERT_EQ(joined["payload"]["status"], "ok") << joined.dump();

  HttpCall write;
  write.method = "POST";
  write.path = QStringLiteral("/rest/v1/mp_notes");
  write.body = R"({"body":"from the first process"})";
  write.headers = {{"Content-Type", "application/json"}};
  write.bearer = user.accessToken;
  write.baseUrl = servers[0]->baseUrl();
  ASSERT_EQ(cloud.call(write).status, 201);
  ASSERT_TRUE(waitFor([&] { return !listener.changes().empty(); }, 10000)) << "no change heard";
  EXPECT_EQ(listener.changes().front()["data"]["record"]["body"], "from the first process");

  // The first process dies; the proxy serves every request on the other.
  servers[0]->kill();
  HttpCall read;
  read.path = QStringLiteral("/rest/v1/mp_notes?select=body");
  read.bearer = user.accessToken;
  read.baseUrl = proxy.baseUrl();
  // The reads start right after the kill, with no pause for the proxy to settle, and not one of
  // them may fail.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(cloud.call(read).status, 200) << "request " << i + 1;
}

TEST_F(CloudProcesses, TwoProcessesStartedAtOnceOnAnEmptyDataFolderServeTheSameKeys) {
  // Whether the two starts really collide is a matter of timing, so the race is run three times,
  // each on a folder that does not exist yet.
  for (int round = 0; round < 3; ++round) {
    const QString dir = temp.filePath(QStringLiteral("fresh-%1").arg(round));
    std::vector<std::unique_ptr<QProcess>> started;
    for (int i = 0; i < 2; ++i) {
      auto process = std::make_unique<QProcess>();
      // With both streams in one, the line with the address is found wherever it is printed, and a
      // failed start shows its error in the assertion.
      process->setProcessChannelMode(QProcess::MergedChannels);
      process->start(QStringLiteral(VP_CLOUD_BINARY),
                     cloud.serverArguments() + QStringList{QStringLiteral("--data-dir"), dir, QStringLiteral("--port"), QStringLiteral("0")});
      started.push_back(std::move(process));
    }
    // Both processes are already running before the first one is waited for; waiting inside the
    // loop above would turn the race into one start after the other.
    QStringList urls;
    for (auto& process : started) {
      QByteArray output;
      QElapsedTimer clock;
      clock.start();
      // Ends early when the process has exited, so a failed start is reported at once and not
      // after thirty seconds.
      while (!output.contains("listening on ") && clock.elapsed() < 30000 &&
             process->state() != QProcess::NotRunning) {
        if (process->waitForReadyRead(200)) output += process->readAll();
      }
      ASSERT_TRUE(output.contains("listening on ")) << "round " << round << ": " << output.toStdString();
      // Port 0 let the system choose, so the address is known only from this line. 13 is the
      // length of "listening on ", and the rest of the line is the URL.
      urls << QString::fromUtf8(output.mid(output.indexOf("listening on ") + 13).split('\n').front().trimmed());
    }
    // Read once both processes are listening, when the keys they serve with should be settled.
    QFile secrets(dir + QStringLiteral("/secrets.json"));
    ASSERT_TRUE(secrets.open(QIODevice::ReadOnly));
    const json keys = json::parse(secrets.readAll().toStdString());
    // Signed up on one process, signed in on the other, the token read back on the first.
    const auto call = [&](const QString& base, const QByteArray& path, const QByteArray& body,
                          const std::string& bearer = {}) {
      // An empty body makes the call a GET, anything else a POST. The key comes from the shared
      // file, so both processes have to accept it.
      QByteArray request = (body.isEmpty() ? "GET " : "POST ") + path + " HTTP/1.1\r\nHost: x\r\napikey: " +
                           QByteArray::fromStdString(keys.at("publishable_key").get<std::string>()) +
                           "\r\nConnection: close\r\nContent-Type: application/json\r\n";
      if (!bearer.empty()) request += "Authorization: Bearer " + QByteArray::fromStdString(bearer) + "\r\n";
      return rawHttp(kStranger, portOf(base), request + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    };
    // The rounds share one database cluster though not a data folder, hence a new address in each.
    const QByteArray credentials = QByteArray::fromStdString(json{{"email", email("fresh", round)}, {"password", "password-123"}}.dump());
    EXPECT_EQ(call(urls[0], "/auth/v1/signup", credentials).status, 200) << "round " << round;
    const HttpReply token = call(urls[1], "/auth/v1/token?grant_type=password", credentials);
    ASSERT_EQ(token.status, 200) << "round " << round << ": " << token.body.toStdString();
    const std::string access = token.json().at("access_token").get<std::string>();
    // The token was issued by the second process. The first accepts it only if both hold the same
    // signing key.
    EXPECT_EQ(call(urls[0], "/auth/v1/user", {}, access).status, 200) << "round " << round;
    // Both processes are asked to end and waited for, so that none from this round is normally
    // left when the next one starts.
    for (auto& process : started) {
      process->terminate();
      process->waitForFinished(10000);
    }
  }
}

TEST_F(CloudProcesses, BehindPgBouncerInTransactionPoolingASlowReadEndsAtTheTimeoutAndChangesAreHeard) {
  PgBouncerProcess bouncer;
  bouncer.start(2);
  const std::string direct = cloud.serverConfig().conninfo;
  const QString url = cloud.startExtraServer([&](vp::cloud::ServerConfig& config) {
    config.conninfo = bouncer.conninfo();
    // LISTEN belongs to a session, and transaction pooling may give each transaction a different
    // one. Notifications therefore need a connection that bypasses the pooler.
    config.listenConninfo = direct;
    config.statementTimeoutMs = 500;
    config.workerCount = 2;
  });
  const CloudSession user = cloud.makeUser();
  // A call of zero seconds serves as a probe that the server answers again; one of five seconds is
  // far beyond the limit of 500 ms.
  const auto sleepCall = [&](double seconds) {
    HttpCall call;
    call.method = "POST";
    call.path = QStringLiteral("/rest/v1/rpc/mp_sleep");
    call.body = QByteArray::fromStdString(json{{"seconds", seconds}}.dump());
    call.headers = {{"Content-Type", "application/json"}};
    call.bearer = user.accessToken;
    call.baseUrl = url;
    return call;
  };
  // Makes sure that a connection through the pooler has been opened and used before the
  // connections are ended below.
  ASSERT_EQ(cloud.call(sleepCall(0)).status, 200);
  // The pool's server connections are opened anew (as after a restart of PostgreSQL's side):
  // nothing set on a session before survives.
  cloud.sql("select pg_terminate_backend(pid) from pg_stat_activity "
            "where usename = 'authenticator' and pid <> pg_backend_pid()");
  // PgBouncer notices its idle server connections closing and drops them; its clients, the
  // workers, stay connected and do not start their sessions again.
  QThread::msleep(1000);
  // Calls may still fail while the pooler connects again, so the probe is repeated until one
  // succeeds and the timing below starts from a working pool.
  ASSERT_TRUE(waitFor([&] { return cloud.call(sleepCall(0)).status == 200; }, 20000));
  QElapsedTimer clock;
  clock.start();
  const HttpReply slow = cloud.call(sleepCall(5));
  EXPECT_EQ(slow.status, 500) << slow.body.toStdString();
  EXPECT_NE(slow.body.indexOf("57014"), -1) << slow.body.toStdString();
  // Wide enough for a slow machine at a limit of 500 ms, yet below the five seconds that the call
  // would take if the limit had been lost.
  EXPECT_LT(clock.elapsed(), 4000);

  // A change written through the pooler is heard: LISTEN went straight to PostgreSQL.
  QUrl socket(url);
  socket.setScheme(QStringLiteral("ws"));
  socket.setPath(QStringLiteral("/realtime/v1/websocket"));
  socket.setQuery(QStringLiteral("apikey=%1&vsn=1.0.0").arg(QString::fromStdString(cloud.publishableKey())));
  const json notes = json::array({{{"event", "*"}, {"schema", "public"}, {"table", "mp_notes"}}});
  std::unique_ptr<RealtimeClient> listener;
  // The terminated LISTEN connection is opened again first.
  ASSERT_TRUE(waitFor([&] {
    // Each try uses a new client, because a join that was refused earlier says nothing about
    // whether the server can listen by now.
    listener = std::make_unique<RealtimeClient>(socket);
    return listener->join("mp_" + user.userId, notes, user.accessToken)["payload"]["status"] == "ok";
  }, 20000));
  HttpCall write;
  write.method = "POST";
  write.path = QStringLiteral("/rest/v1/mp_notes");
  write.body = R"({"body":"through the pooler"})";
  write.headers = {{"Content-Type", "application/json"}};
  write.bearer = user.accessToken;
  write.baseUrl = url;
  ASSERT_EQ(cloud.call(write).status, 201);
  EXPECT_TRUE(waitFor([&] { return !listener->changes().empty(); }, 10000)) << "no change heard";

  // PgBouncer restarted under load: calls fail for a moment, then are served again.
  std::vector<HttpCall> load(8, sleepCall(0.2));
  std::vector<HttpReply> during;
  during = cloud.callTogether(load, [&] { bouncer.restart(); });
  // At 0.2 seconds the calls stay under the statement limit, so a failure here comes from the
  // restart. It must be reported as 503, temporarily unavailable, and not as 500.
  for (const HttpReply& reply : during) EXPECT_TRUE(reply.status == 200 || reply.status == 503) << reply.status;
  EXPECT_TRUE(waitFor([&] { return cloud.call(sleepCall(0)).status == 200; }, 20000));
  cloud.stopExtraServers();  // before the pooler goes
}

}  // namespace
}  // namespace vp::test::processes
