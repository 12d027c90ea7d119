// What loopback HTTP and the protocol add to a tools/call on a 50,000-trade journal (target:
// at most 5 ms a call). A call that reads the journal takes far longer than that and varies
// by more, so the overhead is measured on a cheap tool (get_trade of one trade): calls over HTTP and
// direct calls of its handler in turns, the median of each, and their difference
// ("overhead_ms"). The journal's tools over HTTP beside their direct calls remain, to show
// the same on a real answer. "ui_block_ms" is the longest single turn of the event loop
// during a call, the time the UI thread could not paint (target: under 16 ms). Every answer
// is checked before it counts.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>

#include <algorithm>
#include <memory>
#include <vector>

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

// The tool's answer in an HTTP answer: a 200 whose result is no error and names `mustHold`.
bool httpAnswered(const QByteArray& answer, const char* mustHold) {
  if (!answer.startsWith("HTTP/1.1 200")) return false;
  const qsizetype body = answer.indexOf("\r\n\r\n");
  if (body < 0) return false;
  const std::optional<Json> message = parseJson(answer.mid(body + 4).toStdString());
  if (!message || !message->contains("result")) return false;
  const Json& result = (*message)["result"];
  if (result.value("isError", false)) return false;
  return result.dump().find(mustHold) != std::string::npos;
}

bool directAnswered(const mcp::ToolResult& r, const char* mustHold) {
  return !r.isError && r.text.find(mustHold) != std::string::npos;
}

// `mustHold`: a text every right answer of the tool has.
void overHttp(benchmark::State& st, const char* tool, Json arguments, const char* mustHold) {
  auto& e = endpoint();
  const Json call = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
                     {"params", {{"name", tool}, {"arguments", arguments}}}};
  double worst = 0;
  for (auto _ : st) {
    double turn = 0;
    const QByteArray answer = e.roundTrip(call, &turn);
    worst = std::max(worst, turn);
    st.PauseTiming();
    const bool answered = httpAnswered(answer, mustHold);
    st.ResumeTiming();
    if (!requireDone(st, answered, "the call over HTTP did not answer the tool's result")) break;
  }
  st.counters["ui_block_ms"] = worst;
}

void direct(benchmark::State& st, const char* tool, Json arguments, const char* mustHold) {
  auto& e = endpoint();
  const mcp::McpTool* t = e.server->findTool(tool);
  for (auto _ : st) {
    mcp::ToolResult r = t->handler(arguments);
    st.PauseTiming();
    const bool answered = directAnswered(r, mustHold);
    st.ResumeTiming();
    if (!requireDone(st, answered, "the handler did not answer the tool's result")) break;
  }
}

double medianOf(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

const Json kOneTrade = {{"tradeId", "t100000"}};

// Calls over HTTP and direct calls of one cheap tool in turns, so that both see the same
// machine; each round's counters are the medians of its calls.
void BM_HttpOverheadOfACheapCall(benchmark::State& st) {
  constexpr int kPairs = 200;
  auto& e = endpoint();
  const Json call = {{"jsonrpc", "2.0"}, {"id", 2}, {"method", "tools/call"},
                     {"params", {{"name", "get_trade"}, {"arguments", kOneTrade}}}};
  const mcp::McpTool* t = e.server->findTool("get_trade");
  std::vector<double> overHttpMs, directMs;
  double worst = 0;
  bool answered = true;
  for (auto _ : st) {
    overHttpMs.clear();
    directMs.clear();
    for (int i = 0; i < kPairs && answered; ++i) {
      QElapsedTimer timer;
      timer.start();
      double turn = 0;
      const QByteArray answer = e.roundTrip(call, &turn);
      overHttpMs.push_back(timer.nsecsElapsed() / 1e6);
      worst = std::max(worst, turn);
      timer.restart();
      const mcp::ToolResult r = t->handler(kOneTrade);
      directMs.push_back(timer.nsecsElapsed() / 1e6);
      answered = httpAnswered(answer, "t100000") && directAnswered(r, "t100000");
    }
    if (!requireDone(st, answered, "a call did not answer the trade")) break;
  }
  const double http = medianOf(overHttpMs), bare = medianOf(directMs);
  st.counters["calls"] = static_cast<double>(overHttpMs.size());
  st.counters["http_median_ms"] = http;
  st.counters["direct_median_ms"] = bare;
  st.counters["overhead_ms"] = http - bare;  // target: at most 5
  st.counters["ui_block_ms"] = worst;
}
BENCHMARK(BM_HttpOverheadOfACheapCall)->Unit(benchmark::kMillisecond)->Iterations(3);

const Json kStatsArgs = {{"groupBy", "session"}};

BENCHMARK_CAPTURE(overHttp, list_trades, "list_trades", Json::object(), "t1")->Unit(benchmark::kMillisecond)->MinTime(kMcpPairSeconds);
BENCHMARK_CAPTURE(direct, list_trades, "list_trades", Json::object(), "t1")->Unit(benchmark::kMillisecond)->MinTime(kMcpPairSeconds);
BENCHMARK_CAPTURE(overHttp, get_statistics_grouped, "get_statistics", kStatsArgs, "tradesCount")->Unit(benchmark::kMillisecond)->MinTime(kMcpPairSeconds);
BENCHMARK_CAPTURE(direct, get_statistics_grouped, "get_statistics", kStatsArgs, "tradesCount")->Unit(benchmark::kMillisecond)->MinTime(kMcpPairSeconds);

}  // namespace
}  // namespace vp::bench
