// Tradovate orders statements: reading and FIFO pairing of 100,000 order rows, importing
// round trips with their fills into an empty sheet and into one of 20,000 trades, and
// importing the same statement again (all duplicates). The imports use 10,000 round
// trips (20,000 rows); VP_BENCH_FULL=1 imports the 100,000-row statement instead.
#include <cstdlib>

#include "domain/utils/time_utils.h"
#include "services/import/importers/tradovate_csv_importer.h"
#include "services/import/pairing/execution_pairer.h"
#include "statement_bench_support.h"

namespace tradovate_import_bench {
namespace {

constexpr int64_t kBase = 1'704'447'000'000;  // 2024-01-05 09:30 UTC

std::string slashTime(int64_t ms) {
  const vp::DateTimeFields f = vp::utcFields(ms);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%d/%d/%d %d:%02d:%02d", f.month, f.day, f.year, f.hour, f.minute, f.second);
  return buf;
}

// Buy then sell of one contract, over 20 products; every two rows close a round trip.
std::string makeOrders(int rows) {
  std::string out = "orderId,Account,B/S,Contract,Product,avgPrice,filledQty,Fill Time,Status,Type\n";
  out.reserve(static_cast<size_t>(rows) * 80);
  for (int i = 0; i < rows; ++i) {
    const int trip = i / 2;
    out += std::to_string(100000 + i) + ",DEMO," + (i % 2 ? "Sell" : "Buy") + ",ESZ4,P" +
           std::to_string(trip % 20) + "Z4," + std::to_string(4500 + (i % 97) * 0.25) + ",1," +
           slashTime(kBase + int64_t{trip} * 60'000 + (i % 2) * 30'000) + ",Filled,Market\n";
  }
  return out;
}

int importRows() { return std::getenv("VP_BENCH_FULL") ? 100'000 : 20'000; }

vp::ImportResult runImport(vp::db::AppDatabase& db, const std::string& content) {
  return vp::TradovateCsvImporter(db).run(content, {}, "s", "u");
}

void BM_TradovateParseAndPair(benchmark::State& state) {
  const std::string content = makeOrders(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(vp::pairExecutionsFifo(vp::TradovateCsvImporter::extractExecutions(content)));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TradovateParseAndPair)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_TradovateImport(benchmark::State& state) {
  const int rows = importRows();
  statement_bench::importInto(state, makeOrders(rows), rows / 2, runImport);
}
BENCHMARK(BM_TradovateImport)->Arg(0)->Arg(20'000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_TradovateReimport(benchmark::State& state) {
  const int rows = std::getenv("VP_BENCH_FULL") ? 100'000 : 40'000;
  statement_bench::reimport(state, makeOrders(rows), rows / 2, runImport);
}
BENCHMARK(BM_TradovateReimport)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tradovate_import_bench
