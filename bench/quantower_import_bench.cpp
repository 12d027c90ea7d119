// Quantower trades exports: reading and pairing a generated 100,000-row trades export,
// importing its round trips with their fills into an empty sheet and into one of 20,000
// trades, and importing the same statement again (all duplicates). The imports use 10,000
// round trips (20,000 rows); VP_BENCH_FULL=1 imports the 100,000-row statement instead.
#include <cstdio>
#include <cstdlib>

#include "domain/utils/time_utils.h"
#include "services/import/importers/quantower_csv_importer.h"
#include "services/import/pairing/execution_pairer.h"
#include "statement_bench_support.h"

namespace quantower_import_bench {
namespace {

constexpr int64_t kBase = 1'704'447'000'000;  // 2024-01-05 09:30 UTC

std::string slashTime(int64_t ms) {
  const vp::DateTimeFields f = vp::utcFields(ms);
  const int hour = f.hour % 12 == 0 ? 12 : f.hour % 12;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%d/%d/%d %d:%02d:%02d %s", f.month, f.day, f.year, hour, f.minute, f.second,
                f.hour < 12 ? "AM" : "PM");
  return buf;
}

// Buy then sell of one contract over 20 symbols; every two rows close a round trip.
std::string makeStatement(int rows) {
  std::string out = "\xEF\xBB\xBF" "Account,Date/Time,Symbol,Side,Quantity,Price,Fee,Trade ID\n";
  out.reserve(static_cast<size_t>(rows) * 110);
  char price[32];
  for (int i = 0; i < rows; ++i) {
    const int trip = i / 2;
    const bool sell = i % 2 == 1;
    const int64_t at = kBase + int64_t{trip} * 60'000 + (i % 2) * 30'000;
    std::snprintf(price, sizeof price, "%.2f", 4500 + (i % 97) * 0.25);
    const std::string symbol = "P" + std::to_string(trip % 20);
    out += "Sim," + slashTime(at) + "," + symbol + "Z4," + (sell ? "Sell,-1," : "Buy,1,") + price + ",-0.52,T" +
           std::to_string(100000 + i) + "\n";
  }
  return out;
}

int importRows() { return std::getenv("VP_BENCH_FULL") ? 100'000 : 20'000; }

vp::ImportResult runImport(vp::db::AppDatabase& db, const std::string& content) {
  return vp::QuantowerCsvImporter(db).run(content, {}, "s", "u");
}

void BM_QuantowerParseAndPair(benchmark::State& state) {
  const std::string content = makeStatement(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(vp::pairExecutionsFifo(vp::QuantowerCsvImporter::extractExecutions(content)));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_QuantowerParseAndPair)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_QuantowerImport(benchmark::State& state) {
  const int rows = importRows();
  statement_bench::importInto(state, makeStatement(rows), rows / 2, runImport);
}
BENCHMARK(BM_QuantowerImport)->Arg(0)->Arg(20'000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_QuantowerReimport(benchmark::State& state) {
  const int rows = std::getenv("VP_BENCH_FULL") ? 100'000 : 40'000;
  statement_bench::reimport(state, makeStatement(rows), rows / 2, runImport);
}
BENCHMARK(BM_QuantowerReimport)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quantower_import_bench
