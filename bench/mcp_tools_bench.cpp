// The MCP journal tools over a 50,000-trade journal, each beside the bare read and engine
// call it wraps: the JSON, filters and CSV text are the tools' own cost. run_select with
// its row cap beside a full read of the same statement.
#include <benchmark/benchmark.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <random>

#include "bench_support.h"
#include "mcp_journal.h"
#include "data/database/app_database.h"
#include "data/database/daos/stats_dao.h"
#include "domain/statistics/statistics_engine.h"
#include "mcp/read_only_db.h"
#include "mcp/tools/query_tools.h"
#include "mcp/tools/statistics_tools.h"
#include "mcp/tools/tool_conventions.h"
#include "mcp/tools/trades_tools.h"

namespace vp::bench {
namespace {


struct Journal {
  TempFolder folder{"mcp_tools"};
  std::unique_ptr<db::AppDatabase> database;
  std::unique_ptr<mcp::ReadOnlyDb> readOnly;
  // The same reader without the answer's byte cap: the full read's baseline.
  std::unique_ptr<mcp::ReadOnlyDb> uncapped;
  mcp::ToolList tools;

  Journal() {
    database = std::make_unique<db::AppDatabase>([this] { return folder.path(); });
    auto& conn = database->connection();
    seedMcpJournal(conn, kMcpJournalTrades);
    readOnly = std::make_unique<mcp::ReadOnlyDb>([this] { return folder.path() / db::AppDatabase::kFileName; });
    mcp::ReadOnlyDbOptions whole;
    whole.maxAnswerBytes = SIZE_MAX;
    uncapped = std::make_unique<mcp::ReadOnlyDb>([this] { return folder.path() / db::AppDatabase::kFileName; }, whole);
    auto current = [] { return std::optional<std::string>("u"); };
    mcp::registerTradesTools(tools, *database, current);
    mcp::registerStatisticsTools(tools, *database, current);
    mcp::registerExportImportTools(tools, *database, current);
    mcp::registerQueryTools(tools, *readOnly);
    // The first read after seeding grows the heap and the page cache; whichever case came
    // first would pay for it.
    benchmark::DoNotOptimize(bareRead());
  }

  const mcp::McpTool& tool(const std::string& name) const {
    for (const auto& t : tools)
      if (t.name == name) return t;
    throw std::runtime_error("no tool " + name);
  }
  std::vector<TradeStats> bareRead() { return mcp::toTradeStats(database->statsDao().getActiveStatsForUser("u")); }
};

Journal& journal() {
  static Journal j;
  return j;
}

void runTool(benchmark::State& st, const char* name, const Json& args) {
  auto& j = journal();
  const auto& tool = j.tool(name);
  size_t bytes = 0;
  for (auto _ : st) {
    mcp::ToolResult r = tool.handler(args);
    if (r.isError) {
      st.SkipWithError(r.text.c_str());
      break;
    }
    bytes = r.text.size();
    benchmark::DoNotOptimize(r);
  }
  st.counters["answerBytes"] = static_cast<double>(bytes);
}

void BM_ListTradesTool(benchmark::State& st) { runTool(st, "list_trades", Json::object()); }
void BM_ListTradesBare(benchmark::State& st) {
  for (auto _ : st) {
    auto trades = journal().bareRead();
    mcp::sortByEntryDate(trades, true);
    benchmark::DoNotOptimize(trades);
  }
}

void BM_GetStatisticsGroupedTool(benchmark::State& st) {
  runTool(st, "get_statistics", {{"groupBy", "direction"}});
}
void BM_GetStatisticsGroupedBare(benchmark::State& st) {
  for (auto _ : st) {
    auto trades = journal().bareRead();
    auto summary = StatisticsEngine::computeSummary(trades);
    auto streak = StatisticsEngine::maxWinSequence(trades);
    auto groups = StatisticsEngine::winRateByDirection(trades);
    benchmark::DoNotOptimize(summary);
    benchmark::DoNotOptimize(streak);
    benchmark::DoNotOptimize(groups);
  }
}

// A tool's answer of the whole journal: its tradesCount must be every trade.
bool countsEveryTrade(benchmark::State& st, const mcp::ToolResult& r) {
  const int64_t count = r.isError ? -1 : Json::parse(r.text).value("tradesCount", int64_t{-1});
  st.counters["tradesCount"] = static_cast<double>(count);
  return vp::bench::requireDone(st, count == kMcpJournalTrades, "the answer does not count every trade");
}

// get_statistics again on an unchanged journal: the rows read by the call before serve.
void BM_GetStatisticsAgainUnchanged(benchmark::State& st) {
  const auto& tool = journal().tool("get_statistics");
  if (!countsEveryTrade(st, tool.handler(Json::object()))) return;
  for (auto _ : st) {
    mcp::ToolResult r = tool.handler(Json::object());
    benchmark::DoNotOptimize(r);
    st.PauseTiming();
    const bool counted = countsEveryTrade(st, r);
    st.ResumeTiming();
    if (!counted) break;
  }
}

// get_statistics after each change of one statistics row: the rows are read afresh.
void BM_GetStatisticsAfterChange(benchmark::State& st) {
  auto& j = journal();
  const auto& tool = j.tool("get_statistics");
  int round = 0;
  for (auto _ : st) {
    st.PauseTiming();
    j.database->connection().run("UPDATE trade_stats_data SET pnl_net = ? WHERE rowid = 1", ++round);
    st.ResumeTiming();
    mcp::ToolResult r = tool.handler(Json::object());
    st.PauseTiming();
    const bool counted = countsEveryTrade(st, r);
    st.ResumeTiming();
    if (!counted) break;
  }
}

void BM_EquityCurveTool(benchmark::State& st) { runTool(st, "get_equity_curve", Json::object()); }
void BM_EquityCurveBare(benchmark::State& st) {
  for (auto _ : st) {
    auto points = StatisticsEngine::computeEquityCurve(journal().bareRead());
    benchmark::DoNotOptimize(points);
  }
}

void BM_ExportCsvTool(benchmark::State& st) { runTool(st, "export_csv", Json::object()); }
void BM_ExportCsvBare(benchmark::State& st) {
  for (auto _ : st) {
    auto trades = mcp::toTradeStats(journal().database->statsDao().getStatsForUser("u"));
    mcp::sortByEntryDate(trades, false);
    benchmark::DoNotOptimize(trades);
  }
}

const char* const kAllStats = "SELECT * FROM trade_stats_data";

void BM_RunSelectCapped(benchmark::State& st) { runTool(st, "run_select", {{"sql", kAllStats}, {"maxRows", 5000}}); }
// Every row of the statement through the same reader. The capped reader stopped at its
// answer's 4 MB (12,660 of 50,000 rows), so the "full" read was a quarter of one; the
// case stops unless it read them all.
void BM_RunSelectFullRead(benchmark::State& st) {
  const auto expected = journal().database->connection().queryInt("SELECT COUNT(*) FROM trade_stats_data").value_or(0);
  size_t rows = 0;
  for (auto _ : st) {
    auto r = journal().uncapped->run(kAllStats, INT_MAX);
    rows = r.rows.size();
    benchmark::DoNotOptimize(r);
    if (r.truncated || static_cast<int64_t>(rows) != expected) {
      st.SkipWithError(("read " + std::to_string(rows) + " of " + std::to_string(expected) + " rows").c_str());
      break;
    }
  }
  st.counters["rows"] = static_cast<double>(rows);
}

BENCHMARK(BM_ListTradesTool)->Unit(benchmark::kMillisecond)->MinTime(kMcpPairSeconds);
BENCHMARK(BM_ListTradesBare)->Unit(benchmark::kMillisecond)->MinTime(kMcpPairSeconds);
BENCHMARK(BM_GetStatisticsGroupedTool)->Unit(benchmark::kMillisecond)->MinTime(kMcpPairSeconds);
BENCHMARK(BM_GetStatisticsGroupedBare)->Unit(benchmark::kMillisecond)->MinTime(kMcpPairSeconds);
BENCHMARK(BM_GetStatisticsAgainUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetStatisticsAfterChange)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_EquityCurveTool)->Unit(benchmark::kMillisecond)->MinTime(kMcpPairSeconds);
BENCHMARK(BM_EquityCurveBare)->Unit(benchmark::kMillisecond)->MinTime(kMcpPairSeconds);
BENCHMARK(BM_ExportCsvTool)->Unit(benchmark::kMillisecond)->MinTime(kMcpPairSeconds);
BENCHMARK(BM_ExportCsvBare)->Unit(benchmark::kMillisecond)->MinTime(kMcpPairSeconds);
BENCHMARK(BM_RunSelectCapped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunSelectFullRead)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vp::bench
