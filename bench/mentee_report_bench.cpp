// The mentee report of a 10,000-trade snapshot: figures, rows, the page layout and the
// PDF in memory (the target is under 3 s), with the process's peak memory.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "domain/utils/date_time_formatter.h"
#include "offscreen_app.h"
#include "presentation/screens/mentoring/mentee_report.h"

namespace mentee_report_bench {
namespace {

using vp::Json;

// VmHWM is the kernel's high-water mark of resident memory in kB, so the division gives MB, and
// stod skips the padding before the number and stops at the unit. Where the status file can't be
// opened, the loop never runs and the result is 0.
double peakRssMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

void BuildReport(benchmark::State& st) {
  vp::bench::offscreenApp("mentee_report_bench", false);
  const int trades = int(st.range(0));
  std::vector<Json> stats, list;
  const char* tickers[] = {"ES", "NQ", "AAPL", "EURUSD", "CL"};
  for (int i = 0; i < trades; ++i) {
    char created[32];
    // The day stops at 28, so each month gets valid dates. The pairs repeat every 84 trades, from
    // 2025-01-01 at i = 0 to 2025-12-28 at i = 83.
    std::snprintf(created, sizeof created, "2025-%02d-%02dT10:00:00Z", 1 + i % 12, 1 + i % 28);
    list.push_back({{"id", "t" + std::to_string(i)}, {"created_at", created}});
    // Ticker, R and result all follow i % 5, so they agree: ES is a Loss at -1.5, AAPL a Win at
    // 0.5.
    stats.push_back({{"trade_id", "t" + std::to_string(i)}, {"ticker", tickers[i % 5]}, {"direction", "Long"},
                     {"r_value", (i % 5) - 1.5}, {"trade_result", i % 5 > 1 ? "Win" : "Loss"}});
  }
  const vp::DateTimeFormatter formatter;
  size_t bytes = 0;
  int pages = 0;
  for (auto _ : st) {
    // Filled afresh in each pass, because the layout takes the content by move.
    vp::MenteeReportContent content;
    content.displayName = "Bench Mentee";
    content.generatedDate = "03.14.2026";
    content.figures = vp::menteeReportFigures(stats, list.size());
    content.rows = vp::menteeReportRows(list, stats, formatter);
    const vp::MenteeReportLayout layout(std::move(content));
    pages = layout.pageCount();
    bytes = size_t(vp::buildMenteeReportPdf(layout).size());
  }
  st.counters["pages"] = pages;
  st.counters["pdf_MB"] = double(bytes) / (1 << 20);
  st.counters["peak_rss_MB"] = peakRssMb();
}
BENCHMARK(BuildReport)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace mentee_report_bench
