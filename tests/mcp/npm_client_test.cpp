// A real MCP client (the npm package pinned in tests/mcp_client) against the endpoint.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <filesystem>
#include <limits>
#include <map>

#include "data/preferences/preferences_store.h"
#include "event_loop.h"
#include "mcp/connection/mcp_connection_service.h"
#include "mcp/server/vorn_plix_server.h"
#include "mcp_fixture.h"
#include "support/test_paths.h"

namespace vp::mcp::testing {
namespace {

// A printed field as text, or its JSON when it is no text (null when the script left it out).
std::string textOf(const Json& field) { return field.is_string() ? field.get<std::string>() : field.dump(); }
// A printed count, or `missing` when the script left it out.
int64_t countOf(const Json& field, int64_t missing) {
  return field.is_number_integer() ? field.get<int64_t>() : missing;
}
constexpr int64_t kNotPrinted = std::numeric_limits<int64_t>::max();

class NpmClientTest : public McpFixture {
 protected:
  // Skips unless node and `package` (under node_modules) are there.
  void requirePackage(const std::string& package) {
    node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()) GTEST_SKIP() << "node is not installed";
    if (!std::filesystem::exists(dir / "node_modules" / package / "package.json"))
      GTEST_SKIP() << package << " is not installed (scripts/setup.sh runs npm ci in tests/mcp_client)";
  }
  // A running endpoint over a seeded journal.
  void startEndpoint(McpConnectionOptions options = {}) {
    ensureApp();
    addTemplate("tplA", true);
    addSheet("s1", "tplA", "Main", 100);
    addTrade("t1", "s1", {{"entry_date", local(2026, 1, 15)}, {"ticker", "MNQ"}, {"trade_result", "take"},
                          {"r_value_net", 2.0}, {"pnl_net", 120.5}});
    addTrade("t2", "s1", {{"entry_date", local(2026, 2, 2)}, {"ticker", "ES"}, {"trade_result", "stop"}});
    currentUser = "u1";
    options.handshakeFile = root / "mcp.json";
    options.readOnlyPath = [this] { return root / db::AppDatabase::kFileName; };
    options.defaultPort = 0;
    service = std::make_unique<McpConnectionService>(
        std::shared_ptr<db::AppDatabase>(db.get(), [](db::AppDatabase*) {}), [this] { return currentUser; },
        std::make_shared<PreferencesStore>(root / "preferences.json"), options);
    service->enable();
    ASSERT_EQ(service->status().state, McpRunState::running) << service->status().error.value_or("");
  }
  void TearDown() override {
    service.reset();
    McpFixture::TearDown();
  }
  // Runs the script with the endpoint and token (and `extra`) in its environment; what it printed,
  // as an object even when it printed nothing: a script cut short (its server stopped
  // answering) leaves fields missing, and each check of one then fails naming it. Callers
  // keep it non-const: [] of a const object on a missing key reads past its end (a crash).
  Json runScript(const char* script, const std::map<QString, QString>& extra = {}) {
    QProcess process;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("VP_MCP_ENDPOINT", QString::fromStdString(*service->endpoint()));
    env.insert("VP_MCP_TOKEN", QString::fromStdString(*service->token()));
    for (const auto& [name, value] : extra) env.insert(name, value);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(QString::fromStdString(dir.string()));
    process.start(node, {QString::fromUtf8(script)});
    EXPECT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning; }, 30000)) << script << " hung";
    if (process.state() != QProcess::NotRunning) process.kill();
    const std::string out = process.readAllStandardOutput().toStdString();
    Json seen = parseJson(out).value_or(Json());
    EXPECT_TRUE(seen.is_object()) << out << process.readAllStandardError().toStdString();
    if (!seen.is_object()) return Json::object();
    EXPECT_FALSE(seen.contains("failure")) << textOf(seen["failure"]);
    return seen;
  }

  const std::filesystem::path dir = std::filesystem::path(VP_SOURCE_DIR) / "tests" / "mcp_client";
  QString node;
  std::unique_ptr<McpConnectionService> service;
};

const Json kToolNames = {"list_trades", "get_trade", "list_sheets", "get_statistics", "get_equity_curve",
                         "get_streaks", "get_template", "get_dropdown_options", "export_csv", "run_select"};

TEST_F(NpmClientTest, TheMcpClientPackageReadsTheJournal) {
  requirePackage("@modelcontextprotocol/sdk");
  if (IsSkipped()) return;
  startEndpoint();
  Json seen = runScript("check.mjs");
  EXPECT_EQ(seen["serverInfo"], Json({{"name", "vorn-plix"}, {"version", "1.0.0"}}));
  EXPECT_EQ(seen["instructions"], serverInstructions());
  EXPECT_EQ(seen["tools"], kToolNames);
  EXPECT_EQ(seen["resources"], Json({"vorn-plix://schema", "vorn-plix://statistics/summary", "vorn-plix://trades/recent"}));
  EXPECT_EQ(seen["schemaTables"], Json({"trade_stats_data", "trades", "template_columns", "table_templates", "sheets"}));
  EXPECT_EQ(seen["listTrades"]["text"], call("list_trades").text);
  EXPECT_EQ(seen["listTrades"]["isError"], false);
  EXPECT_EQ(seen["refusedIsError"], true);
  EXPECT_EQ(seen["closed"], true);
  waitUntil([&] { return service->status().activeSessions == 0; }, 2000);
  EXPECT_EQ(service->status().activeSessions, 0);
  EXPECT_EQ(service->status().connectedClients, std::set<std::string>());
}

TEST_F(NpmClientTest, TheMcpRemoteBridgeReachesTheEndpoint) {
  requirePackage("mcp-remote");
  if (IsSkipped()) return;
  startEndpoint();
  Json seen = runScript("bridge.mjs");
  EXPECT_EQ(seen["serverInfo"], Json({{"name", "vorn-plix"}, {"version", "1.0.0"}}));
  EXPECT_EQ(seen["tools"], kToolNames);
  EXPECT_EQ(seen["listSheets"]["text"], call("list_sheets").text);
  EXPECT_EQ(seen["closed"], true);
}

TEST_F(NpmClientTest, DeadlineOriginAndAbandonedSessions) {
  requirePackage("@modelcontextprotocol/sdk");
  if (IsSkipped()) return;
  McpConnectionOptions options;
  options.readOnly.deadline = std::chrono::milliseconds(500);
  // Values past the usual length bound, so that one call has enough to chew on.
  options.readOnly.maxValueBytes = 16 * 1024 * 1024;
  // Longer than the script takes to open its hundred sessions one after another on a busy
  // machine: with 5 s the first ones went idle before the last was opened (peak 90).
  options.sessionIdleTimeout = std::chrono::seconds(15);
  options.maxSessions = 200;
  startEndpoint(options);
  int peak = 0;
  auto counting = QObject::connect(service.get(), &McpConnectionService::statusChanged,
                                   [&] { peak = std::max(peak, service->status().activeSessions); });
  Json seen = runScript("limits.mjs");
  // One instr() call that SQLite's own function runs for hours.
  EXPECT_EQ(seen["longQuery"]["isError"], true);
  EXPECT_NE(textOf(seen["longQuery"]["text"]).find("interrupted"), std::string::npos)
      << seen["longQuery"]["text"];
  EXPECT_EQ(seen["evilOrigin"], 403);
  EXPECT_EQ(seen["localOrigin"], 200);
  EXPECT_EQ(seen["abandoned"], 100);
  EXPECT_EQ(peak, 100);
  // Gone after the idle time; "Connected" goes with them.
  EXPECT_TRUE(waitUntil([&] { return service->status().activeSessions == 0; }, 60000));
  EXPECT_EQ(service->status().connectedClients, std::set<std::string>());
  QObject::disconnect(counting);
}

// Requests no client should send get a clear error each, and the app answers its clients
// throughout: bodies nested 100,000 deep (without a session, and in a ping and a tool
// call), a batch of 1,000, a body that is no object, a 50 MB string, 10,000 arguments, a
// client that never reads its answer; refusals say why; a capped answer fits its cap as sent.
TEST_F(NpmClientTest, HostileRequestsGetClearErrorsAndTheAppStaysUp) {
  requirePackage("@modelcontextprotocol/sdk");
  if (IsSkipped()) return;
  startEndpoint();
  Json seen = runScript("hostile.mjs");
  const std::string deep = "Parse error: JSON nested deeper than 512 levels";
  EXPECT_EQ(seen["deepInitialize"], Json({{"status", 500}, {"message", deep}}));
  EXPECT_EQ(seen["deepPing"], Json({{"status", 500}, {"message", deep}}));
  EXPECT_EQ(seen["deepToolsCall"], Json({{"status", 500}, {"message", deep}}));
  EXPECT_EQ(seen["afterDeep"], "ok");
  EXPECT_EQ(seen["batchOf1000"],
            Json({{"status", 400}, {"message", "Invalid Request: a batch holds at most 100 messages"}}));
  EXPECT_EQ(seen["notAnObject"]["status"], 400);
  EXPECT_EQ(seen["bigString"]["status"], 413) << seen["bigString"];
  EXPECT_EQ(seen["manyArguments"], "ok");
  EXPECT_LE(countOf(seen["capped"]["bytes"], kNotPrinted), 4 * 1024 * 1024) << seen["capped"];
  EXPECT_EQ(seen["capped"]["truncated"], true);
  EXPECT_EQ(seen["capped"]["rowCount"], 5);  // 200,000 quotes a row take 800 KB sent
  EXPECT_EQ(seen["whileOneNeverReads"], "ok");
  for (const char* refusal : {"noToken", "otherHost", "otherPath"})
    EXPECT_TRUE(seen[refusal]["message"].is_string()) << refusal << " " << seen[refusal];
  EXPECT_EQ(seen["noToken"]["status"], 401);
  EXPECT_EQ(seen["otherHost"]["status"], 403);
  EXPECT_EQ(seen["otherPath"]["status"], 404);
  EXPECT_EQ(seen["atTheEnd"], "ok");
}

// A session closed after its idle time is answered 404; the mcp-remote bridge then starts
// a new one by itself and the call succeeds, as every later one does.
TEST_F(NpmClientTest, AnExpiredSessionIsRenewedByTheClient) {
  requirePackage("mcp-remote");
  if (IsSkipped()) return;
  McpConnectionOptions options;
  options.sessionIdleTimeout = std::chrono::milliseconds(800);
  startEndpoint(options);
  Json seen = runScript("renew.mjs", {{"VP_MCP_IDLE_MS", "800"}});
  EXPECT_EQ(seen["bridgeFirst"], "ok");
  EXPECT_EQ(seen["bridgeAfterExpiry"], "ok");
  EXPECT_EQ(seen["bridgeAgain"], "ok");
  EXPECT_EQ(seen["bareAfterExpiry"], 404);
}

// 24 sessions each running a query to its deadline leave a 25th session's list_sheets
// answered at once: the typed tools do not queue behind the queries.
TEST_F(NpmClientTest, LongQueriesOfManySessionsLeaveTypedToolsFast) {
  requirePackage("@modelcontextprotocol/sdk");
  if (IsSkipped()) return;
  McpConnectionOptions options;
  options.readOnly.deadline = std::chrono::seconds(2);
  startEndpoint(options);
  Json seen = runScript("fair.mjs", {{"VP_MCP_SESSIONS", "24"}});
  EXPECT_EQ(seen["listSheets"], call("list_sheets").text);
  // Queued behind them it would wait six rounds of four queries, 10 s; only a hang misses this.
  EXPECT_LT(countOf(seen["listSheetsMs"], kNotPrinted), 1000) << seen["listSheetsMs"];
  EXPECT_EQ(seen["queriesEndedAtTheDeadline"], 24);
}

}  // namespace
}  // namespace vp::mcp::testing
