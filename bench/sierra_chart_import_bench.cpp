// Sierra Chart trade activity logs: reading and pairing a generated 100,000-row tab-
// separated log, importing its round trips with their fills into an empty sheet and into
// one of 20,000 trades, and importing the same statement again (all duplicates). The
// imports use 10,000 round trips (20,000 rows); VP_BENCH_FULL=1 imports the 100,000-row
// statement instead.
#include <cstdio>
#include <cstdlib>

#include "domain/utils/time_utils.h"
#include "services/import/importers/sierra_chart_txt_importer.h"
#include "services/import/pairing/execution_pairer.h"
#include "statement_bench_support.h"

namespace sierra_chart_import_bench {
namespace {

constexpr int64_t kBase = 1'704'447'000'000;  // 2024-01-05 09:30 UTC

std::string dashTime(int64_t ms) {
  const vp::DateTimeFields f = vp::utcFields(ms);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute, f.second);
  return buf;
}

// Buy then sell of one contract over 20 symbols; every two rows close a round trip.
std::string makeStatement(int rows) {
  std::string out = "ActivityType\tDateTime\tSymbol\tInternalOrderID\tBuySell\tFillPrice\tFilledQuantity\tTradeAccount\n";
  out.reserve(static_cast<size_t>(rows) * 110);
  char price[32];
  for (int i = 0; i < rows; ++i) {
    const int trip = i / 2;
    const bool sell = i % 2 == 1;
    const int64_t at = kBase + int64_t{trip} * 60'000 + (i % 2) * 30'000;
    std::snprintf(price, sizeof price, "%.2f", 4500 + (i % 97) * 0.25);
    const std::string symbol = "P" + std::to_string(trip % 20);
    out += std::string("Fills\t") + dashTime(at) + ".250\t" + symbol + "Z4.CME\t" + std::to_string(100000 + i) +
           (sell ? "\tSell\t" : "\tBuy\t") + price + "\t1\tSim1\n";
  }
  return out;
}

int importRows() { return std::getenv("VP_BENCH_FULL") ? 100'000 : 20'000; }

vp::ImportResult runImport(vp::db::AppDatabase& db, const std::string& content) {
  return vp::SierraChartTxtImporter(db).run(content, {}, "s", "u");
}

void BM_SierraChartParseAndPair(benchmark::State& state) {
  const std::string content = makeStatement(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(vp::pairExecutionsFifo(vp::SierraChartTxtImporter::extractExecutions(content)));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SierraChartParseAndPair)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_SierraChartImport(benchmark::State& state) {
  const int rows = importRows();
  statement_bench::importInto(state, makeStatement(rows), rows / 2, runImport);
}
BENCHMARK(BM_SierraChartImport)->Arg(0)->Arg(20'000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SierraChartReimport(benchmark::State& state) {
  const int rows = std::getenv("VP_BENCH_FULL") ? 100'000 : 40'000;
  statement_bench::reimport(state, makeStatement(rows), rows / 2, runImport);
}
BENCHMARK(BM_SierraChartReimport)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sierra_chart_import_bench
