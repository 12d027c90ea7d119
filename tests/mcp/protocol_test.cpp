// The MCP protocol layer: one session's transport over the journal's server, driven with
// decoded bodies as the HTTP front hands them over.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "event_loop.h"
#include "mcp/protocol/json_rpc.h"
#include "mcp/protocol/mcp_server.h"
#include "mcp/protocol/streamable_http_transport.h"
#include "mcp/read_only_db.h"
#include "mcp/server/vorn_plix_server.h"
#include "mcp/tools/tool_conventions.h"
#include "mcp_fixture.h"

namespace vp::mcp::testing {
namespace {

// `id` is written even when it is null, so request(nullptr, "ping") carries an "id" key holding
// null, which differs from a notification, where the key is absent. `params` is left out when
// null, which is how the plain ping and list requests are built.
Json request(const Json& id, const std::string& method, const Json& params = nullptr) {
  Json m = {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
  if (!params.is_null()) m["params"] = params;
  return m;
}

// The id is fixed at 0, and the tests that check the answer to an initialize expect 0 back.
// Passing `params` replaces the default object as a whole; nothing is merged into it.
Json initializeRequest(const Json& params = {{"protocolVersion", "2025-06-18"},
                                             {"capabilities", Json::object()},
                                             {"clientInfo", {{"name", "probe"}, {"version", "1"}}}}) {
  return request(0, "initialize", params);
}

// One transport over the journal's server, with the callbacks recorded in `initialised` and
// `closed`. Tests send bodies through post() in the transport's own session, or through send()
// when they need another method, session id or transport. `currentUser` stays empty here, although
// the seeded rows belong to "u1".
class ProtocolTest : public McpFixture {
 protected:
  void SetUp() override {
    // The base goes first: it makes `root`, `db` and the pinned zone that the seeding below and
    // local() rely on.
    McpFixture::SetUp();
    ensureApp();
    addTemplate("tplA", true);
    addSheet("s1", "tplA", "Main", 100);
    addTrade("t1", "s1", {{"entry_date", local(2026, 1, 15)}, {"ticker", "MNQ"}, {"trade_result", "take"},
                          {"r_value_net", 2.0}});
    readOnly = std::make_shared<ReadOnlyDb>([this] { return root / db::AppDatabase::kFileName; });
    server = buildVornPlixServer([this] { return currentUser; }, *db, readOnly);
    transport = makeTransport(server);
  }
  void TearDown() override {
    // Reverse order of SetUp: the transport shares ownership of the server, and the server was
    // built on `db` and `readOnly`, so they go before the base resets `db` and deletes the folder.
    // It also ends the transport while `made`, `initialised` and `closed` still exist; as members
    // declared after it, they would otherwise be destroyed first.
    transport.reset();
    server.reset();
    readOnly.reset();
    McpFixture::TearDown();
  }

  // The callbacks capture the fixture, so a transport made here must not outlive it. All
  // transports of a test draw on the same counter and append to the same two lists, so ids stay
  // distinct between them ("sid-1", "sid-2").
  std::unique_ptr<StreamableHttpTransport> makeTransport(std::shared_ptr<const McpServer> s) {
    auto t = std::make_unique<StreamableHttpTransport>(
        [this] { return "sid-" + std::to_string(++made); },
        [this](const std::string& id) { initialised.push_back(id); },
        [this](const std::string& id) { closed.push_back(id); });
    t->connectServer(std::move(s));
    return t;
  }

  // Turns the callback answer into a return value. The answer may come during handleRequest or
  // later through the event loop, so the loop is run until it is there. If it never comes, the
  // check fails and an empty answer is returned. A null `on` means the fixture's transport; no
  // `session` means the request names none.
  McpHttpAnswer send(const std::string& method, const std::optional<Json>& body,
                     std::optional<std::string> session = std::nullopt, StreamableHttpTransport* on = nullptr) {
    std::optional<McpHttpAnswer> got;
    (on ? on : transport.get())->handleRequest({method, std::move(session)}, body,
                                               [&](McpHttpAnswer a) { got = std::move(a); });
    EXPECT_TRUE(waitUntil([&] { return got.has_value(); })) << method;
    return got ? *got : McpHttpAnswer{};
  }
  // Before the initialize there is no session id, so that first request goes out without one;
  // later ones name the session it opened.
  McpHttpAnswer post(const Json& body) { return send("POST", body, transport->sessionId()); }
  // A body that does not parse becomes a null Json, so the caller's checks fail on a missing
  // value.
  Json postJson(const Json& body) {
    McpHttpAnswer a = post(body);
    auto parsed = parseJson(a.body.toStdString());
    return parsed ? *parsed : Json();
  }
  void initialise() { ASSERT_EQ(post(initializeRequest()).status, 200); }

  // The name is matched exactly, case included; a header that is absent gives an empty string.
  static std::string header(const McpHttpAnswer& a, const char* name) {
    for (const auto& [k, v] : a.headers)
      if (k == name) return v.toStdString();
    return {};
  }

  std::shared_ptr<ReadOnlyDb> readOnly;
  std::shared_ptr<McpServer> server;
  std::unique_ptr<StreamableHttpTransport> transport;
  int made = 0;
  std::vector<std::string> initialised, closed;
};

// A protocol version the client asks for and the one it must be answered with. A null `asked`
// leaves the key out of the request altogether.
struct VersionCase {
  const char* name;
  Json asked;
  const char* answered;
};

TEST_F(ProtocolTest, InitializeNegotiatesTheVersionAndStartsTheSession) {
  const VersionCase cases[] = {
      {"newest", "2025-06-18", "2025-06-18"},
      {"previous", "2025-03-26", "2025-03-26"},
      {"oldest", "2024-11-05", "2024-11-05"},
      {"unknown", "1999-01-01", "2025-06-18"},
      {"absent", nullptr, "2025-06-18"},
  };
  for (const auto& c : cases) {
    // A new transport for each case, because a session refuses a second initialize.
    auto t = makeTransport(server);
    Json params = {{"capabilities", Json::object()}};
    // Asking for "1999-01-01" or for nothing gives the newest version, "2025-06-18"; a known older
    // one such as "2024-11-05" is echoed.
    if (!c.asked.is_null()) params["protocolVersion"] = c.asked;
    McpHttpAnswer a = send("POST", initializeRequest(params), std::nullopt, t.get());
    Json r = parseJson(a.body.toStdString()).value_or(Json());
    EXPECT_EQ(a.status, 200) << c.name;
    EXPECT_EQ(r["result"]["protocolVersion"], c.answered) << c.name;
    EXPECT_EQ(r["id"], 0) << c.name;
    EXPECT_EQ(r["result"]["serverInfo"], Json({{"name", "vorn-plix"}, {"version", "1.0.0"}})) << c.name;
    EXPECT_TRUE(r["result"]["capabilities"].contains("tools")) << c.name;
    EXPECT_TRUE(r["result"]["capabilities"].contains("resources")) << c.name;
    EXPECT_EQ(r["result"]["instructions"], serverInstructions()) << c.name;
    EXPECT_EQ(header(a, "Mcp-Session-Id"), *t->sessionId()) << c.name;
    // The list grows by one with each case, so the last entry belongs to this transport.
    EXPECT_EQ(initialised.back(), *t->sessionId()) << c.name;
  }
}

// One body and its expected answer. `status` is the HTTP status and `code` the JSON-RPC error
// inside the body; the two are independent, so an unknown method is a 200 carrying an error.
struct MessageCase {
  const char* name;
  Json body;
  int status;
  Json id;              // of the answer
  std::optional<int> code;  // none: a result
};

TEST_F(ProtocolTest, AnswersEachKindOfMessage) {
  initialise();
  // The cases share one session, so none of them may end it. A message that is no valid request is
  // answered with a null id even if it had one: {"id": 3} without "jsonrpc" gets null, while the
  // well-formed but unknown "prompts/list" gets its 2 back.
  const MessageCase cases[] = {
      {"ping", request(1, "ping"), 200, 1, std::nullopt},
      {"string id", request("a", "ping"), 200, "a", std::nullopt},
      {"unknown method", request(2, "prompts/list"), 200, 2, rpc::kMethodNotFound},
      {"no jsonrpc", {{"id", 3}, {"method", "ping"}}, 200, nullptr, rpc::kInvalidRequest},
      {"wrong jsonrpc", {{"jsonrpc", "1.0"}, {"id", 3}, {"method", "ping"}}, 200, nullptr, rpc::kInvalidRequest},
      {"method not a string", {{"jsonrpc", "2.0"}, {"id", 4}, {"method", 7}}, 200, nullptr, rpc::kInvalidRequest},
      {"object id", request(Json{{"x", 1}}, "ping"), 200, nullptr, rpc::kInvalidRequest},
      {"null id", request(nullptr, "ping"), 200, nullptr, rpc::kInvalidRequest},
      // A body that is no message at all is refused as a whole.
      {"not an object", 42, 400, nullptr, rpc::kInvalidRequest},
      {"array params on tools/call", request(5, "tools/call", Json::array({"list_trades"})), 200, 5,
       rpc::kInvalidParams},
      {"unknown tool", request(6, "tools/call", {{"name", "drop_table"}}), 200, 6, rpc::kInvalidParams},
      {"tool name not a string", request(7, "tools/call", {{"name", 1}}), 200, 7, rpc::kInvalidParams},
      {"arguments not an object", request(8, "tools/call", {{"name", "list_trades"}, {"arguments", "x"}}), 200, 8,
       rpc::kInvalidParams},
      {"argument of the wrong type", request(9, "tools/call", {{"name", "list_trades"}, {"arguments", {{"limit", "x"}}}}),
       200, 9, rpc::kInvalidParams},
      {"required argument missing", request(10, "tools/call", {{"name", "run_select"}, {"arguments", Json::object()}}),
       200, 10, rpc::kInvalidParams},
      {"unknown resource", request(11, "resources/read", {{"uri", "vorn-plix://nothing"}}), 200, 11,
       rpc::kResourceNotFound},
      {"second initialize", initializeRequest(), 200, 0, rpc::kInvalidRequest},
      {"empty batch", Json::array(), 400, nullptr, rpc::kInvalidRequest},
  };
  for (const auto& c : cases) {
    McpHttpAnswer a = post(c.body);
    Json r = parseJson(a.body.toStdString()).value_or(Json());
    EXPECT_EQ(a.status, c.status) << c.name;
    EXPECT_EQ(header(a, "Content-Type"), "application/json") << c.name;
    EXPECT_EQ(r["jsonrpc"], "2.0") << c.name;
    EXPECT_EQ(r["id"], c.id) << c.name;
    if (c.code) {
      EXPECT_EQ(r["error"]["code"], *c.code) << c.name << " " << r.dump();
    } else {
      EXPECT_TRUE(r.contains("result")) << c.name << " " << r.dump();
    }
  }
}

TEST_F(ProtocolTest, NotificationsAndBatches) {
  initialise();
  // Having no "id" is what makes this a notification: it is accepted with 202 and an empty body.
  const Json note = {{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}};
  McpHttpAnswer a = post(note);
  EXPECT_EQ(a.status, 202);
  EXPECT_TRUE(a.body.isEmpty());
  EXPECT_EQ(post(Json{{"jsonrpc", "2.0"}, {"method", "notifications/cancelled"}, {"params", {{"requestId", 1}}}}).status,
            202);

  // Answers keep the order of the requests; notifications get none.
  Json batch = Json::array({request(1, "tools/call", {{"name", "list_sheets"}}), note, request(2, "ping"),
                            request(3, "nope")});
  Json r = postJson(batch);
  ASSERT_TRUE(r.is_array()) << r.dump();
  // Four messages went in and one was a notification, so three answers come out. The tool call
  // keeps the first place even if the ping is done sooner, and the unknown method fails alone
  // without spoiling the others.
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0]["id"], 1);
  EXPECT_FALSE(r[0]["result"]["isError"].get<bool>());
  EXPECT_EQ(r[1]["id"], 2);
  EXPECT_EQ(r[2]["error"]["code"], rpc::kMethodNotFound);
}

TEST_F(ProtocolTest, ABatchWithAnInitializeStartsTheSession) {
  // The transport has no session yet when the batch arrives, so tools/list is only answered
  // because the initialize stands before it in the same batch.
  Json r = postJson(Json::array({initializeRequest(), request(1, "tools/list")}));
  ASSERT_TRUE(r.is_array());
  EXPECT_EQ(r[0]["result"]["serverInfo"]["name"], "vorn-plix");
  EXPECT_EQ(r[1]["result"]["tools"].size(), 10u);
  EXPECT_EQ(initialised.size(), 1u);
}

TEST_F(ProtocolTest, RequestsBeforeInitializeAreRefused) {
  McpHttpAnswer a = post(request(1, "tools/list"));
  EXPECT_EQ(a.status, 400);
  Json r = parseJson(a.body.toStdString()).value_or(Json());
  EXPECT_EQ(r["error"]["code"], rpc::kNoSession);
  // The request had id 1, but it is refused as a whole for want of a session, so the error names
  // no id.
  EXPECT_EQ(r["id"], nullptr);
  EXPECT_TRUE(initialised.empty());
  // A POST without a decoded body is refused with the same status.
  EXPECT_EQ(send("POST", std::nullopt).status, 400);
}

TEST_F(ProtocolTest, ListsToolsAndResourcesInRegistrationOrder) {
  initialise();
  std::vector<std::string> names;
  // Kept in a variable because the loop below runs over a part of it: looping over
  // postJson(...)["result"]["tools"] directly would leave a reference into a destroyed temporary.
  const Json listed = postJson(request(1, "tools/list"));
  for (const auto& t : listed["result"]["tools"]) {
    names.push_back(t["name"]);
    EXPECT_EQ(t["inputSchema"]["type"], "object") << t["name"];
  }
  EXPECT_EQ(names, (std::vector<std::string>{"list_trades", "get_trade", "list_sheets", "get_statistics",
                                             "get_equity_curve", "get_streaks", "get_template",
                                             "get_dropdown_options", "export_csv", "run_select"}));
  Json resources = postJson(request(2, "resources/list"))["result"]["resources"];
  ASSERT_EQ(resources.size(), 3u);
  EXPECT_EQ(resources[0], Json({{"uri", "vorn-plix://schema"},
                                {"name", "Table Schema"},
                                {"description", "Data model, key SQL tables/columns (for run_select), semantic "
                                                "types, and unit conventions"},
                                {"mimeType", "application/json"}}));
  EXPECT_EQ(resources[1]["uri"], "vorn-plix://statistics/summary");
  EXPECT_EQ(resources[2]["uri"], "vorn-plix://trades/recent");
}

TEST_F(ProtocolTest, ToolCallsAnswerTheHandlersResultAsText) {
  initialise();
  Json r = postJson(request(1, "tools/call", {{"name", "list_trades"}, {"arguments", {{"limit", 5}}}}));
  // The fixture's own handler runs with the same arguments on the same journal and pinned clock,
  // so its text must match exactly. Comparing the whole result also catches extra keys.
  ToolResult direct = call("list_trades", {{"limit", 5}});
  EXPECT_EQ(r["result"], Json({{"content", Json::array({{{"type", "text"}, {"text", direct.text}}})},
                               {"isError", false}}));
  Json refused = postJson(request(2, "tools/call", {{"name", "run_select"}, {"arguments", {{"sql", "DELETE FROM trades"}}}}));
  // A tool that refuses its input still answers with a "result" whose isError is true; the "error"
  // member is for faults of the protocol, such as an unknown tool.
  EXPECT_TRUE(refused["result"]["isError"].get<bool>()) << refused.dump();
  EXPECT_EQ(refused["result"]["content"][0]["type"], "text");

  Json read = postJson(request(3, "resources/read", {{"uri", "vorn-plix://trades/recent"}}));
  Json content = read["result"]["contents"][0];
  EXPECT_EQ(content["uri"], "vorn-plix://trades/recent");
  EXPECT_EQ(content["mimeType"], "application/json");
  // The resource is JSON carried as a string, so it is parsed a second time. The total is the one
  // trade added in SetUp.
  EXPECT_EQ(parseJson(content["text"].get<std::string>()).value_or(Json())["total"], 1);
}

TEST_F(ProtocolTest, GetIsRefusedAndDeleteEndsTheSession) {
  initialise();
  // Copied now, as the old id is still needed after the DELETE.
  const std::string sid = *transport->sessionId();
  McpHttpAnswer get = send("GET", std::nullopt, sid);
  EXPECT_EQ(get.status, 405);
  // A wrong id is turned away without harming the real session, which the DELETE below still finds
  // open.
  EXPECT_EQ(send("POST", request(1, "ping"), "other").status, 404);
  EXPECT_EQ(send("DELETE", std::nullopt, sid).status, 200);
  EXPECT_EQ(closed, std::vector<std::string>{sid});
  EXPECT_EQ(send("POST", request(2, "ping"), sid).status, 404);
  transport->close();
  EXPECT_EQ(closed.size(), 1u);  // the close callback runs once
}

TEST_F(ProtocolTest, ClosingWhileACallRunsAnswersItAndDropsTheLateResult) {
  auto slow = std::make_shared<McpServer>("slow", "1", "");
  std::atomic<bool> release{false};
  // This tool blocks until `release` is set, so the call is certain to be unfinished when the
  // transport is closed.
  slow->registerTool({"wait", "", objectSchema(Json::object()), [&release](const Json&) {
                        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                        return ToolResult{"late", false};
                      }});
  auto t = makeTransport(slow);
  // The session must be open first, or the batch would be refused at once and never reach the
  // tool.
  send("POST", initializeRequest(), std::nullopt, t.get());
  std::optional<McpHttpAnswer> got;
  t->handleRequest({"POST", t->sessionId()}, Json::array({request(1, "ping"), request(2, "tools/call", {{"name", "wait"}})}),
                   [&](McpHttpAnswer a) {
                     EXPECT_FALSE(got.has_value()) << "answered twice";
                     got = std::move(a);
                   });
  // The ping needs no waiting, yet nothing is sent: a batch is answered in one piece, once its
  // last request is done.
  EXPECT_FALSE(got.has_value());
  t->close();
  ASSERT_TRUE(got.has_value());
  Json r = parseJson(got->body.toStdString()).value_or(Json());
  ASSERT_EQ(r.size(), 2u) << r.dump();
  // Closing keeps the result the ping already had and fills only the open place, that of the tool
  // call, with an error.
  EXPECT_TRUE(r[0].contains("result"));
  EXPECT_EQ(r[1]["error"]["code"], rpc::kNoSession);
  // Set only after the checks, so the error seen above cannot have been replaced by the tool's own
  // result.
  release = true;
  t.reset();  // the result arriving later finds no transport
  // The condition is never true, so this just runs the event loop for 100 ms. That gives the late
  // result time to arrive; a second answer would trip the check in the callback above.
  waitUntil([] { return false; }, 100);
}

}  // namespace
}  // namespace vp::mcp::testing
