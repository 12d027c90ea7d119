// What the hostile queries of an AI client cost the app in memory (target: the 200-column
// zeroblob row under 300 MB above idle). "peak_mb" is the growth of the process's peak
// resident set while one call runs, from a peak reset just before it (Linux clear_refs).
// The widest row the read connection still lets through is measured beside it: its
// columns times the length bound, the most one row can hold.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "bench_support.h"
#include "data/database/app_database.h"
#include "mcp/read_only_db.h"
#include "mcp/tools/query_tools.h"

namespace vp::bench::mcp_answer_memory {
namespace {

// kB of a line of /proc/self/status ("VmHWM:", "VmRSS:").
double statusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string name;
  double kb = 0;
  while (in >> name) {
    if (name == key) {
      in >> kb;
      return kb;
    }
    in.ignore(1 << 12, '\n');
  }
  return 0;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::string columns(const std::string& item, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? ", " : "") + item;
  return out;
}

void runQuery(benchmark::State& st, const std::string& sql) {
  TempFolder folder("mcp_answer_memory");
  auto database = std::make_unique<db::AppDatabase>([&] { return folder.path(); });
  (void)database->connection().queryInt("SELECT 1");  // the file exists from here
  mcp::ReadOnlyDb readOnly([&] { return folder.path() / db::AppDatabase::kFileName; });
  mcp::ToolList tools;
  mcp::registerQueryTools(tools, readOnly);
  double peakMb = 0;
  bool refused = false;
  for (auto _ : st) {
    resetPeak();
    const double before = statusKb("VmRSS:");
    mcp::ToolResult r = tools.at(0).handler(Json{{"sql", sql}});
    peakMb = std::max(peakMb, (statusKb("VmHWM:") - before) / 1024.0);
    refused = r.isError;
    if (refused) st.SetLabel(r.text.substr(0, 60));
    benchmark::DoNotOptimize(r);
  }
  st.counters["peak_mb"] = peakMb;
  st.counters["refused"] = refused ? 1 : 0;
}

void BM_Zeroblob200Columns(benchmark::State& st) {
  runQuery(st, "SELECT " + columns("zeroblob(16000000)", 200) + " FROM (SELECT 1)");
}
BENCHMARK(BM_Zeroblob200Columns)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_WidestRowLetThrough(benchmark::State& st) {
  mcp::ReadOnlyDbOptions limits;
  runQuery(st, "SELECT " + columns("randomblob(" + std::to_string(limits.maxValueBytes) + ")", limits.maxColumns) +
                   " FROM (SELECT 1)");
}
BENCHMARK(BM_WidestRowLetThrough)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vp::bench::mcp_answer_memory
