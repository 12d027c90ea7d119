// One tools/call round trip over loopback HTTP on a 50,000-trade journal, beside the same
// tool's handler called directly: the difference is what HTTP and the protocol add (target:
// at most 5 ms a call). "ui_block_ms" is the longest single turn of the event loop during a
// call, the time the UI thread could not paint (target: under 16 ms).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>

#include <memory>

#include "bench_support.h"
#include "data/database/app_database.h"
#include "data/preferences/preferences_store.h"
#include "mcp/connection/mcp_connection_service.h"
#include "mcp/server/vorn_plix_server.h"
#include "mcp_journal.h"

namespace vp::bench {
namespace {


struct Endpoint {
  TempFolder folder{"mcp_endpoint"};
  std::shared_ptr<db::AppDatabase> database;
  std::unique_ptr<mcp::McpConnectionService> service;
  std::shared_ptr<mcp::McpServer> server;
  std::unique_ptr<QTcpSocket> socket;
  QByteArray session;

  Endpoint() {
    static int argc = 1;
    static char name[] = "vp_mcp_bench";
    static char* argv[] = {name};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    database = std::make_shared<db::AppDatabase>([this] { return folder.path(); });
    seedMcpJournal(database->connection(), kMcpJournalTrades);
    mcp::McpConnectionOptions options;
    options.handshakeFile = folder.path() / "mcp.json";
    options.readOnlyPath = [this] { return folder.path() / db::AppDatabase::kFileName; };
    options.defaultPort = 0;
    auto user = [] { return std::optional<std::string>("u"); };
    service = std::make_unique<mcp::McpConnectionService>(
        database, user, std::make_shared<PreferencesStore>(folder.path() / "preferences.json"), options);
    service->enable();
    server = mcp::buildVornPlixServer(user, *database, nullptr);
    socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, *service->port());
    socket->waitForConnected(5000);
    Json init = {{"jsonrpc", "2.0"}, {"id", 0}, {"method", "initialize"},
                 {"params", {{"protocolVersion", "2025-06-18"}, {"capabilities", Json::object()},
                             {"clientInfo", {{"name", "bench"}, {"version", "1"}}}}}};
    QByteArray head = roundTrip(init, nullptr);
    const qsizetype at = head.toLower().indexOf("mcp-session-id:");
    session = head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed();
    // The first read after seeding grows the heap and the page cache; warm them once.
    benchmark::DoNotOptimize(server->findTool("list_trades")->handler(Json::object()));
  }

  // Posts `body` on the kept-alive connection and turns the event loop until the whole
  // answer is in; the answer's head and body.
  QByteArray roundTrip(const Json& body, double* longestTurnMs) {
    const QByteArray payload = QByteArray::fromStdString(body.dump());
    QByteArray request = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(*service->port()) +
                         "\r\nAuthorization: Bearer " + QByteArray::fromStdString(*service->token()) +
                         "\r\nContent-Type: application/json\r\n";
    if (!session.isEmpty()) request += "Mcp-Session-Id: " + session + "\r\n";
    request += "Content-Length: " + QByteArray::number(payload.size()) + "\r\n\r\n" + payload;
    socket->write(request);
    QByteArray got;
    double longest = 0;
    while (true) {
      QElapsedTimer turn;
      turn.start();
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      longest = std::max(longest, turn.nsecsElapsed() / 1e6);
      got += socket->readAll();
      const qsizetype end = got.indexOf("\r\n\r\n");
      if (end >= 0) {
        const qsizetype at = got.toLower().indexOf("content-length:");
        const qsizetype length = got.mid(at + 15, got.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
        if (got.size() >= end + 4 + length) break;
      }
    }
    if (longestTurnMs) *longestTurnMs = longest;
    return got;
  }
};

Endpoint& endpoint() {
  static Endpoint e;
  return e;
}

void overHttp(benchmark::State& st, const char* tool, Json arguments) {
  auto& e = endpoint();
  const Json call = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
                     {"params", {{"name", tool}, {"arguments", arguments}}}};
  double worst = 0;
  for (auto _ : st) {
    double turn = 0;
    benchmark::DoNotOptimize(e.roundTrip(call, &turn));
    worst = std::max(worst, turn);
  }
  st.counters["ui_block_ms"] = worst;
}

void direct(benchmark::State& st, const char* tool, Json arguments) {
  auto& e = endpoint();
  const mcp::McpTool* t = e.server->findTool(tool);
  for (auto _ : st) benchmark::DoNotOptimize(t->handler(arguments));
}

const Json kStatsArgs = {{"groupBy", "session"}};

BENCHMARK_CAPTURE(overHttp, list_trades, "list_trades", Json::object())->Unit(benchmark::kMillisecond)->MinTime(kMcpPairSeconds);
BENCHMARK_CAPTURE(direct, list_trades, "list_trades", Json::object())->Unit(benchmark::kMillisecond)->MinTime(kMcpPairSeconds);
BENCHMARK_CAPTURE(overHttp, get_statistics_grouped, "get_statistics", kStatsArgs)->Unit(benchmark::kMillisecond)->MinTime(kMcpPairSeconds);
BENCHMARK_CAPTURE(direct, get_statistics_grouped, "get_statistics", kStatsArgs)->Unit(benchmark::kMillisecond)->MinTime(kMcpPairSeconds);

}  // namespace
}  // namespace vp::bench
