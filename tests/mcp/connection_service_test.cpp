// The endpoint over real loopback sockets: the request rules, sessions, ports, the token
// and its handshake file, and stopping with calls in flight.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include <fstream>

#include "data/preferences/preferences_store.h"
#include "event_loop.h"
#include "mcp/connection/mcp_connection_service.h"
#include "mcp_fixture.h"

namespace vp::mcp::testing {
namespace {

namespace fs = std::filesystem;

// The default status 0 stands for no answer at all, which post() returns when nothing could be
// parsed; no expected status equals it.
struct HttpReply {
  int status = 0;
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
};

// Reads every complete answer from `raw` (answers with a Content-Length).
std::vector<HttpReply> parseReplies(const QByteArray& raw) {
  std::vector<HttpReply> out;
  qsizetype at = 0;
  while (true) {
    const qsizetype end = raw.indexOf("\r\n\r\n", at);
    // The head has not fully arrived, so the replies read so far are returned.
    if (end < 0) break;
    HttpReply r;
    // Splitting at the line feed leaves a carriage return at the end of each line; trimmed()
    // removes it from names and values. In "HTTP/1.1 200 OK" the second word gives 200, and a line
    // without one gives 0.
    const auto lines = raw.mid(at, end - at).split('\n');
    r.status = lines[0].split(' ').value(1).toInt();
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      // Only the first colon separates, so values may hold colons of their own.
      const qsizetype colon = lines[i].indexOf(':');
      if (colon < 0) continue;
      std::string name = lines[i].left(colon).trimmed().toLower().toStdString();
      r.headers[name] = lines[i].mid(colon + 1).trimmed().toStdString();
      if (name == "content-length") length = lines[i].mid(colon + 1).trimmed().toLongLong();
    }
    // A body that is still arriving is not reported. Callers keep the raw bytes and parse the
    // whole buffer again once more has come in.
    if (raw.size() < end + 4 + length) break;
    r.body = raw.mid(end + 4, length).toStdString();
    out.push_back(std::move(r));
    // The next reply begins right after this body, which is how several answers on one connection
    // are told apart.
    at = end + 4 + length;
  }
  return out;
}

// Port 0 lets the system choose a free port. The probe releases it when it goes out of scope, so
// the service can bind it.
int freePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

class ConnectionServiceTest : public McpFixture {
 protected:
  void SetUp() override {
    // The base must run first, because the records below and `root` come from it.
    McpFixture::SetUp();
    ensureApp();
    addTemplate("tplA", true);
    addSheet("s1", "tplA", "Main", 100);
    addTrade("t1", "s1", {{"ticker", "MNQ"}, {"trade_result", "take"}, {"r_value_net", 2.0}});
    prefs = std::make_shared<PreferencesStore>(root / "preferences.json");
    options.handshakeFile = root / "support" / "mcp.json";
    // A callback, so the path is worked out when the service asks for it.
    options.readOnlyPath = [this] { return root / db::AppDatabase::kFileName; };
    // Each test gets its own default port, which keeps the tests off a port that another program
    // on the machine may hold.
    options.defaultPort = freePort();
  }
  void TearDown() override {
    // The service goes before the fixture's database, to which it holds a pointer without owning
    // it.
    service.reset();
    // The condition is never true, so this waits the full 20 ms and lets pending socket events
    // finish before the rest is torn down.
    waitUntil([] { return false; }, 20);
    McpFixture::TearDown();
  }

  // Replaces the current service, as a new run of the app would, while the preferences and options
  // stay. The assignment destroys the old service before this returns, so a port it held is free
  // by the time the caller starts the new one.
  McpConnectionService& make() {
    // The empty deleter makes a shared pointer that does not delete: the fixture remains the owner
    // of the database.
    service = std::make_unique<McpConnectionService>(
        std::shared_ptr<db::AppDatabase>(db.get(), [](db::AppDatabase*) {}), [this] { return currentUser; }, prefs,
        options);
    return *service;
  }
  // Options have to be changed before this call, as the session timeout test does.
  McpConnectionService& started() {
    make().enable();
    EXPECT_EQ(service->status().state, McpRunState::running) << service->status().error.value_or("");
    return *service;
  }

  // Dereferences the port, so it can be used only while the service runs; after a stop there is
  // none.
  QByteArray host() const { return "127.0.0.1:" + QByteArray::number(*service->port()); }
  QByteArray bearer() const { return "Bearer " + QByteArray::fromStdString(*service->token()); }

  // Writes `raw` on one connection and waits for `expected` answers.
  std::vector<HttpReply> exchange(const QByteArray& raw, size_t expected = 1) {
    // A new connection for each call, so tests that continue a session do it through the session
    // header and not through the socket.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, *service->port());
    QByteArray got;
    EXPECT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    socket.write(raw);
    // readAll() empties the socket, so the bytes are collected across rounds. The wait ends with
    // enough replies or with a closed connection, and the caller must check how many it got.
    waitUntil([&] {
      got += socket.readAll();
      return parseReplies(got).size() >= expected || socket.state() != QAbstractSocket::ConnectedState;
    });
    // Picks up bytes that arrived together with the disconnect.
    got += socket.readAll();
    return parseReplies(got);
  }
  static QByteArray requestText(const QByteArray& method, const QByteArray& path,
                                const std::vector<QByteArray>& headers, const QByteArray& body = {}) {
    // Adds no Host or Authorization of its own, so a test can leave either out. A POST gets a
    // Content-Length even for an empty body, which is why the chunked request below is written by
    // hand.
    QByteArray out = method + " " + path + " HTTP/1.1\r\n";
    for (const auto& h : headers) out += h + "\r\n";
    if (!body.isEmpty() || method == "POST") out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return out + "\r\n" + body;
  }
  HttpReply post(const Json& body, std::vector<QByteArray> extra = {}) {
    std::vector<QByteArray> headers = {"Host: " + host(), "Authorization: " + bearer(),
                                       "Content-Type: application/json"};
    headers.insert(headers.end(), extra.begin(), extra.end());
    auto replies = exchange(requestText("POST", "/mcp", headers, QByteArray::fromStdString(body.dump())));
    // An empty reply with status 0 makes a caller's status check fail instead of reading past the
    // end of the list.
    return replies.empty() ? HttpReply{} : replies[0];
  }

  static Json initialize(const Json& clientInfo = {{"name", "probe"}, {"version", "1"}}) {
    Json params = {{"protocolVersion", "2025-06-18"}, {"capabilities", Json::object()}};
    // Passing null leaves clientInfo out of the request altogether.
    if (!clientInfo.is_null()) params["clientInfo"] = clientInfo;
    return {{"jsonrpc", "2.0"}, {"id", 0}, {"method", "initialize"}, {"params", params}};
  }

  std::shared_ptr<PreferencesStore> prefs;
  McpConnectionOptions options;
  std::unique_ptr<McpConnectionService> service;
};

// One row of the request table. Host and auth may contain the words PORT, OTHER and TOKEN, which
// the loop replaces, because the real values exist only after the service has started.
struct RequestCase {
  const char* name;
  QByteArray method;
  QByteArray path;
  const char* host;   // "ok": the bound one; null: none
  const char* auth;   // "ok": the right token; null: none
  QByteArray body;    // "init": an initialize request
  int status;
};

TEST_F(ConnectionServiceTest, AnswersEachRequestByTheRules) {
  started();
  const QByteArray port = QByteArray::number(*service->port());
  // A valid port that is not the bound one: 51763 gives 51762, and port 1 gives 2 so that the
  // result does not become 0.
  const QByteArray other = QByteArray::number(*service->port() == 1 ? 2 : *service->port() - 1);
  const RequestCase cases[] = {
      {"root path, no token", "POST", "/", nullptr, nullptr, "init", 404},
      {"trailing slash, no token", "POST", "/mcp/", nullptr, nullptr, "init", 404},
      {"query ignored", "POST", "/mcp?x=1", "ok", "ok", "init", 200},
      {"IPv6 loopback host", "POST", "/mcp", "[::1]:PORT", "ok", "init", 403},
      {"another port", "POST", "/mcp", "127.0.0.1:OTHER", "ok", "init", 403},
      {"host without port", "POST", "/mcp", "127.0.0.1", "ok", "init", 403},
      {"no host", "POST", "/mcp", nullptr, "ok", "init", 403},
      {"localhost passes", "POST", "/mcp", "localhost:PORT", "ok", "init", 200},
      {"no token", "POST", "/mcp", "ok", nullptr, "init", 401},
      {"lower-case scheme", "POST", "/mcp", "ok", "bearer TOKEN", "init", 401},
      {"wrong token", "POST", "/mcp", "ok", "Bearer nope", "init", 401},
      {"blanks after the token", "POST", "/mcp", "ok", "Bearer TOKEN   ", "init", 200},
      {"not UTF-8", "POST", "/mcp", "ok", "ok", "{\"a\":\"\xff\xfe\"}", 500},
      {"not JSON", "POST", "/mcp", "ok", "ok", "{nope", 500},
      // Nested past the scan's limit: refused before it is parsed, the app stays up.
      {"initialize 100,000 deep", "POST", "/mcp", "ok", "ok",
       "{\"jsonrpc\":\"2.0\",\"id\":0,\"method\":\"initialize\",\"params\":{\"x\":" +
           QByteArray(100'000, '[') + QByteArray(100'000, ']') + "}}",
       500},
      {"no session, not initialize", "POST", "/mcp", "ok", "ok",
       "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}", 400},
      {"GET without session", "GET", "/mcp", "ok", "ok", "", 400},
  };
  const std::string token = *service->token();
  for (const auto& c : cases) {
    std::vector<QByteArray> headers;
    if (c.host) {
      // Goes through string_view because comparing two char pointers would compare addresses, not
      // text.
      QByteArray h = std::string_view(c.host) == "ok" ? host() : QByteArray(c.host);
      h.replace("PORT", port).replace("OTHER", other);
      headers.push_back("Host: " + h);
    }
    if (c.auth) {
      QByteArray a = std::string_view(c.auth) == "ok" ? bearer() : QByteArray(c.auth);
      headers.push_back("Authorization: " + a.replace("TOKEN", QByteArray::fromStdString(token)));
    }
    const QByteArray body = c.body == "init" ? QByteArray::fromStdString(initialize().dump()) : c.body;
    auto replies = exchange(requestText(c.method, c.path, headers, body));
    // An assertion that stops the test, since the next lines index the first reply.
    ASSERT_EQ(replies.size(), 1u) << c.name;
    EXPECT_EQ(replies[0].status, c.status) << c.name << " " << replies[0].body;
    if (c.status == 401) { EXPECT_EQ(replies[0].headers["www-authenticate"], "Bearer") << c.name; }
    // Every refusal says why, as a JSON-RPC error a client shows.
    if (c.status != 200) {
      // A body that is no JSON becomes null here, so the check can go on without dereferencing an
      // empty optional.
      const Json error = parseJson(replies[0].body).value_or(Json());
      EXPECT_TRUE(jsonMember(jsonMember(error, "error"), "message").is_string()) << c.name << " " << replies[0].body;
      EXPECT_EQ(replies[0].headers["content-type"], "application/json; charset=utf-8") << c.name;
    }
  }
  // The brackets are balanced and the text is about 200 KB, well under the 4 MiB body limit, so
  // neither syntax nor size explains a refusal: only the depth of 100,000 against 512 does.
  const std::string deep = "{\"jsonrpc\":\"2.0\",\"id\":0,\"method\":\"initialize\",\"params\":" +
                           std::string(100'000, '[') + std::string(100'000, ']') + "}";
  auto refused = exchange(requestText("POST", "/mcp", {"Host: " + host(), "Authorization: " + bearer()},
                                      QByteArray::fromStdString(deep)));
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(jsonMember(jsonMember(parseJson(refused[0].body).value_or(Json()), "error"), "message"),
            "Parse error: JSON nested deeper than 512 levels");
}

TEST_F(ConnectionServiceTest, OnlyPagesOfThisMachineMayCall) {
  started();
  const struct {
    // A null pointer and "" are different cases: without the header the request passes, as
    // non-browser clients send none, while an empty Origin is refused.
    const char* origin;  // none: no Origin header
    // The host must match as a whole, so localhost.evil.example fails although it begins with an
    // allowed name. Scheme and port may vary for a loopback host, but an origin with a path after
    // it is refused.
    int status;
  } cases[] = {
      {nullptr, 200},
      {"http://localhost:5173", 200},
      {"http://127.0.0.1:8080", 200},
      {"https://127.0.0.2", 200},
      {"http://[::1]:3000", 200},
      {"http://evil.example", 403},
      {"http://localhost.evil.example", 403},
      {"http://127.0.0.1.evil.example", 403},
      {"null", 403},
      {"file://", 403},
      {"http://localhost:5173/path", 403},
      {"", 403},
  };
  const std::string token = *service->token();
  for (const auto& c : cases) {
    std::vector<QByteArray> headers = {"Host: " + host(), "Authorization: " + bearer()};
    // Tests the pointer and not the text, so the empty origin is still sent as a header.
    if (c.origin) headers.push_back(QByteArray("Origin: ") + c.origin);
    auto replies = exchange(requestText("POST", "/mcp", headers, QByteArray::fromStdString(initialize().dump())));
    ASSERT_EQ(replies.size(), 1u) << (c.origin ? c.origin : "none");
    EXPECT_EQ(replies[0].status, c.status) << (c.origin ? c.origin : "none");
  }
}

TEST_F(ConnectionServiceTest, OptionsNeedsNeitherHostNorToken) {
  started();
  // Browsers send this preflight request without the Authorization header, so demanding a token
  // here would block every page before its real request.
  auto replies = exchange(requestText("OPTIONS", "/mcp", {}));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].status, 200);
  EXPECT_EQ(replies[0].headers["access-control-allow-origin"], "*");
  EXPECT_EQ(replies[0].headers["access-control-allow-methods"], "GET, POST, DELETE, OPTIONS");
  EXPECT_EQ(replies[0].headers["access-control-allow-headers"], "Authorization, Content-Type, Mcp-Session-Id, Last-Event-ID");
  // Without this header a page's script could not read the session id it has to send back.
  EXPECT_EQ(replies[0].headers["access-control-expose-headers"], "Mcp-Session-Id");
}

// Clients start a new session on a 404 for theirs (and on nothing else), so a session that
// ended, expired or was closed to make room is answered 404, even for an initialize.
TEST_F(ConnectionServiceTest, AnUnknownSessionIsNotFound) {
  // Short enough for a session to expire within the test, yet long enough for the ping that
  // follows the initialize to find it alive.
  options.sessionIdleTimeout = std::chrono::milliseconds(200);
  started();
  const std::string expected =
      "{\"jsonrpc\":\"2.0\",\"error\":{\"code\":-32001,\"message\":\"Session not found: it was ended, expired or "
      "closed. Send an initialize request to start a new one.\"},\"id\":null}";
  // A well-formed id that was not handed out, sent with an initialize, which would open a session
  // if the header were absent.
  HttpReply unknown = post(initialize(), {"Mcp-Session-Id: 00000000-0000-4000-8000-000000000000"});
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.headers["content-type"], "application/json; charset=utf-8");
  EXPECT_EQ(unknown.body, expected);
  // The refused initialize must not have opened a session on the side.
  EXPECT_EQ(service->status().activeSessions, 0);

  const Json ping = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "ping"}};
  const QByteArray sid = QByteArray::fromStdString(post(initialize()).headers["mcp-session-id"]);
  EXPECT_EQ(post(ping, {"Mcp-Session-Id: " + sid}).status, 200);
  // Polls the status instead of sending requests, since a request would count as use of the
  // session.
  ASSERT_TRUE(waitUntil([&] { return service->status().activeSessions == 0; }, 5000));  // idle past its time
  HttpReply expired = post(ping, {"Mcp-Session-Id: " + sid});
  EXPECT_EQ(expired.status, 404);
  EXPECT_EQ(expired.body, expected);
  // Without a session id a request that is not an initialize stays a 400.
  HttpReply none = post(ping);
  // Two codes keep the cases apart: -32001 with 404 for an id that is not known, -32000 with 400
  // for no id at all.
  EXPECT_EQ(none.status, 400);
  EXPECT_EQ(none.body,
            "{\"jsonrpc\":\"2.0\",\"error\":{\"code\":-32000,\"message\":\"No valid MCP session. Send an initialize "
            "request first.\"},\"id\":null}");
}

// Bodies a session cannot use get a JSON-RPC error, and the session goes on.
TEST_F(ConnectionServiceTest, BodiesThatAreNoMessagesAreRefused) {
  started();
  const QByteArray sid = QByteArray::fromStdString(post(initialize()).headers["mcp-session-id"]);
  const std::vector<QByteArray> session = {"Mcp-Session-Id: " + sid};
  const Json ping = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "ping"}};
  // Each message is a valid ping, so the number of messages, 1,000 against a limit of 100, is the
  // only reason for the refusal.
  Json thousand = Json::array();
  for (int i = 0; i < 1000; ++i) thousand.push_back({{"jsonrpc", "2.0"}, {"id", i}, {"method", "ping"}});
  // Many keys on one level, as the counterpart to the deep nesting above: width alone must not
  // cause a refusal.
  Json wide = Json::object();
  for (int i = 0; i < 10'000; ++i) wide["a" + std::to_string(i)] = i;
  struct Case {
    const char* name;
    Json body;
    int status;
    // Null where no error is expected; the loop then checks the status only.
    const char* message;  // part of the error's message
  };
  const Case cases[] = {
      {"a number", 42, 400, "must be a JSON-RPC message"},
      {"a text", "ping", 400, "must be a JSON-RPC message"},
      {"null", nullptr, 400, "must be a JSON-RPC message"},
      {"an empty batch", Json::array(), 400, "must be a JSON-RPC message"},
      {"a batch of 1,000", thousand, 400, "at most 100 messages"},
      {"10,000 arguments", {{"jsonrpc", "2.0"}, {"id", 2}, {"method", "tools/call"},
                            {"params", {{"name", "list_sheets"}, {"arguments", wide}}}}, 200, nullptr},
  };
  for (const Case& c : cases) {
    HttpReply r = post(c.body, session);
    // Cut to 200 characters so that a failure with a large body stays readable.
    EXPECT_EQ(r.status, c.status) << c.name << " " << r.body.substr(0, 200);
    if (c.message) {
      EXPECT_NE(r.body.find(c.message), std::string::npos) << c.name << " " << r.body.substr(0, 200);
    }
  }
  // The refusals above must not have ended or damaged the session.
  EXPECT_EQ(post(ping, session).status, 200);
}

TEST_F(ConnectionServiceTest, SessionsCountAndNameTheirClients) {
  started();
  HttpReply named = post(initialize());
  ASSERT_EQ(named.status, 200);
  const std::string sid = named.headers["mcp-session-id"];
  EXPECT_EQ(sid.size(), 36u);
  // The id has the 36-character UUID form. Index 14 is the first character of the third group (8 +
  // 1 + 4 + 1), where the version digit stands, and 4 is the random kind.
  EXPECT_EQ(sid[14], '4');
  // Has a version but no name, so it counts as a session without adding to the client names.
  HttpReply anonymous = post(initialize(Json{{"version", "1"}}));
  ASSERT_EQ(anonymous.status, 200);
  HttpReply batch = post(Json::array({initialize(Json{{"name", "batcher"}}),
                                      {{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}}}));
  ASSERT_EQ(batch.status, 200);
  // A batch is answered with an array, even though only the initialize in it gets a reply:
  // notifications have none.
  EXPECT_TRUE(parseJson(batch.body).value_or(Json()).is_array());
  // The named, the anonymous and the batch session.
  EXPECT_EQ(service->status().activeSessions, 3);
  // A batch's body is no object: its client's name is not read.
  EXPECT_EQ(service->status().connectedClients, std::set<std::string>{"probe"});

  HttpReply call = post({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"}, {"params", {{"name", "list_sheets"}}}},
                        {"Mcp-Session-Id: " + QByteArray::fromStdString(sid)});
  EXPECT_EQ(call.status, 200);
  // Answers from a session carry no charset, unlike the refusals checked in the other tests.
  EXPECT_EQ(call.headers["content-type"], "application/json");
  auto replies = exchange(requestText("DELETE", "/mcp", {"Host: " + host(), "Authorization: " + bearer(),
                                                         "Mcp-Session-Id: " + QByteArray::fromStdString(sid)}));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].status, 200);
  EXPECT_EQ(service->status().activeSessions, 2);
  // The ended session was the only one with a known name, so the set is empty while two sessions
  // go on.
  EXPECT_TRUE(service->status().connectedClients.empty());
  EXPECT_TRUE(service->status().lastRequestAt.has_value());
}

TEST_F(ConnectionServiceTest, PipelinedChunkedAndOversizedBodies) {
  started();
  const QByteArray init = QByteArray::fromStdString(initialize().dump());
  const std::vector<QByteArray> headers = {"Host: " + host(), "Authorization: " + bearer()};
  // Two requests in one write: two answers, in order.
  auto two = exchange(requestText("POST", "/mcp", headers, init) + requestText("POST", "/mcp/", headers, init), 2);
  ASSERT_EQ(two.size(), 2u);
  // The second request has a trailing slash and must fail, so the two statuses differ and show
  // that the answers came in the order of the requests.
  EXPECT_EQ(two[0].status, 200);
  EXPECT_EQ(two[1].status, 404);

  // The chunk length is written in hexadecimal, as the encoding demands, and the chunk of length 0
  // ends the body. No Content-Length is sent, so the server must find the end from the chunks.
  QByteArray chunked = "POST /mcp HTTP/1.1\r\nHost: " + host() + "\r\nAuthorization: " + bearer() +
                       "\r\nTransfer-Encoding: chunked\r\n\r\n" + QByteArray::number(init.size(), 16) + "\r\n" + init +
                       "\r\n0\r\n\r\n";
  auto viaChunks = exchange(chunked);
  ASSERT_EQ(viaChunks.size(), 1u);
  EXPECT_EQ(viaChunks[0].status, 200);

  // Declared larger than 4 MiB: refused from the head alone.
  auto big = exchange("POST /mcp HTTP/1.1\r\nHost: " + host() + "\r\nAuthorization: " + bearer() +
                      "\r\nContent-Length: 4194305\r\n\r\n{");
  // 4194305 is 4 × 1024 × 1024 + 1, one byte over the limit, and only one byte of body is sent. A
  // server that waited for the rest would give no answer, and this assertion would fail.
  ASSERT_EQ(big.size(), 1u);
  EXPECT_EQ(big[0].status, 413);
  EXPECT_EQ(post(initialize()).status, 200);  // the server is fine afterwards
}

TEST_F(ConnectionServiceTest, PortsAreKeptStableAcrossStarts) {
  // Free default: bound and stored.
  started();
  EXPECT_EQ(*service->port(), options.defaultPort);
  EXPECT_EQ(prefs->getInt(kMcpPortKey), options.defaultPort);
  EXPECT_EQ(service->endpoint(), "http://127.0.0.1:" + std::to_string(options.defaultPort) + "/mcp");
  // Stopping drops the live port but leaves the stored one, which the later starts depend on.
  service->stop();
  EXPECT_EQ(service->status().state, McpRunState::stopped);
  EXPECT_FALSE(service->port());

  // Default taken: another port, stored; the next start tries it first.
  QTcpServer holder;
  ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, options.defaultPort));
  service->start();
  // Read while `holder` still occupies the default, so the service had to move.
  const int moved = *service->port();
  EXPECT_NE(moved, options.defaultPort);
  EXPECT_EQ(prefs->getInt(kMcpPortKey), moved);
  service->stop();
  // Frees the default again. The next start must still take the moved port, which shows that the
  // stored port comes before the default.
  holder.close();
  service->start();
  EXPECT_EQ(*service->port(), moved);
  service->stop();

  // A stored 0 is ignored.
  prefs->setInt(kMcpPortKey, 0);
  service->start();
  // Binding 0 would let the system pick any port, so getting the default shows that the stored
  // value was passed over. The default is free here because `holder` was closed.
  EXPECT_EQ(*service->port(), options.defaultPort);
}

TEST_F(ConnectionServiceTest, TheHandshakeFileAndTheSwitch) {
  started();
  const std::string token = *service->token();
  // The character set checked below is that of URL-safe base64. Padding is not in it, so a token
  // with '=' would fail.
  EXPECT_EQ(token.size(), 43u);
  EXPECT_EQ(token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
  // The same token has to be in the preferences, because a later run takes it from there.
  EXPECT_EQ(prefs->getString(kMcpTokenKey), token);
  EXPECT_EQ(prefs->getBool(kMcpEnabledKey), true);
  std::ifstream in(options.handshakeFile);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string endpoint = *service->endpoint();
  // The whole text is compared, so key order, indentation and the missing final line break are all
  // part of what is pinned.
  EXPECT_EQ(text, "{\n  \"endpoint\": \"" + endpoint + "\",\n  \"port\": " + std::to_string(*service->port()) +
                      ",\n  \"token\": \"" + token + "\",\n  \"headerName\": \"Authorization\",\n  \"headerValue\": "
                      "\"Bearer " + token + "\",\n  \"note\": \"Local AI connection handshake for Vorn Plix. Keep this "
                      "file private.\"\n}");
  EXPECT_EQ(fs::status(options.handshakeFile).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // Switching off removes the file, so the token no longer lies there, but the token and port stay
  // in the preferences for the next enable.
  service->disable();
  EXPECT_FALSE(fs::exists(options.handshakeFile));
  EXPECT_EQ(service->status(), kDisabledMcpStatus);
  EXPECT_EQ(prefs->getBool(kMcpEnabledKey), false);

  // A new run: init leaves it off; enable reuses the token and the port.
  const int port = *prefs->getInt(kMcpPortKey);
  // A new service over the same preferences stands in for a restart; all it can know of the
  // earlier run was stored there.
  make().init();
  EXPECT_EQ(service->status(), kDisabledMcpStatus);
  service->enable();
  // Clients hold the token in their own config files, so a new one at every start would lock them
  // out.
  EXPECT_EQ(service->token(), token);
  EXPECT_EQ(*service->port(), port);
  EXPECT_TRUE(fs::exists(options.handshakeFile));
  make().init();  // switched on: starts by itself
  EXPECT_EQ(service->status().state, McpRunState::running);
}

TEST_F(ConnectionServiceTest, UnwritablePreferencesEndInTheErrorState) {
  { std::ofstream(root / "file") << "x"; }
  // The parent is a regular file, so the store cannot be written whoever runs the test. Permission
  // bits would not stop root.
  prefs = std::make_shared<PreferencesStore>(root / "file" / "preferences.json");
  make().start();
  EXPECT_EQ(service->status().state, McpRunState::error);
  // The switch stays on although the start failed, so the status can show that the user wants the
  // service and why it is not running.
  EXPECT_TRUE(service->status().enabled);
  // The token's key in the message shows which value could not be stored. The dereference after <<
  // is evaluated only when the check fails.
  EXPECT_NE(service->status().error.value_or("").find(kMcpTokenKey), std::string::npos) << *service->status().error;
  EXPECT_FALSE(service->port());
  make().enable();
  EXPECT_EQ(service->status().state, McpRunState::error);
}

TEST_F(ConnectionServiceTest, StopWithCallsInFlightAndClientsThatLeave) {
  started();
  HttpReply init = post(initialize());
  const QByteArray sid = QByteArray::fromStdString(init.headers["mcp-session-id"]);
  // Counting 3,000,000 recursive rows takes long enough for the call to be still running when the
  // service is stopped.
  const Json slow = {{"jsonrpc", "2.0"},
                     {"id", 1},
                     {"method", "tools/call"},
                     {"params",
                      {{"name", "run_select"},
                       {"arguments",
                        {{"sql", "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000000) "
                                 "SELECT count(*) FROM n"}}}}}};
  const QByteArray raw = requestText("POST", "/mcp", {"Host: " + host(), "Authorization: " + bearer(),
                                                      "Mcp-Session-Id: " + sid},
                                     QByteArray::fromStdString(slow.dump()));
  {
    // A client that goes away before its answer.
    QTcpSocket gone;
    gone.connectToHost(QHostAddress::LocalHost, *service->port());
    waitUntil([&] { return gone.state() == QAbstractSocket::ConnectedState; });
    gone.write(raw);
    // The request must have left the socket's buffer first, because abort() drops the connection
    // at once and discards unsent data.
    waitUntil([&] { return gone.bytesToWrite() == 0; });
    gone.abort();
  }
  QTcpSocket waiting;
  waiting.connectToHost(QHostAddress::LocalHost, *service->port());
  waitUntil([&] { return waiting.state() == QAbstractSocket::ConnectedState; });
  waiting.write(raw);
  waitUntil([&] { return waiting.bytesToWrite() == 0; }, 1000);
  // Gives the server 50 ms to read the request and begin the call; otherwise the stop could come
  // before there is anything in flight.
  waitUntil([] { return false; }, 50);
  bool stopped = false;
  service->stop([&] { stopped = true; });
  // Checked with no wait in between, so stop() must have run the callback by the time it returns,
  // even with calls still running.
  EXPECT_TRUE(stopped);
  QByteArray got;
  // Either ending is accepted, a closed connection or an answer; the waiting client just must not
  // be left hanging.
  waitUntil([&] {
    got += waiting.readAll();
    return waiting.state() != QAbstractSocket::ConnectedState || !parseReplies(got).empty();
  });
  EXPECT_EQ(service->status().activeSessions, 0);
  EXPECT_EQ(service->status().state, McpRunState::stopped);
  // The service is still alive during this wait, so results of the two slow calls can arrive after
  // the stop and must find no session to touch.
  waitUntil([] { return false; }, 300);  // late results land nowhere
}

}  // namespace
}  // namespace vp::mcp::testing
