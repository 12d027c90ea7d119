// TC2000 trade histories: reading and pairing a generated 100,000-row export, importing
// its round trips with their fills into an empty sheet and into one of 20,000 trades, and
// importing the same history again (all duplicates). The imports use 10,000 round trips
// (20,000 rows); VP_BENCH_FULL=1 imports the 100,000-row history instead.
#include <cstdio>
#include <cstdlib>

#include "domain/utils/time_utils.h"
#include "services/import/importers/tc2000_csv_importer.h"
#include "services/import/pairing/execution_pairer.h"
#include "statement_bench_support.h"

namespace tc2000_import_bench {
namespace {

constexpr int64_t kBase = 1'704'447'000'000;  // 2024-01-05 09:30 UTC

std::string tc2000Time(int64_t ms) {
  const vp::DateTimeFields f = vp::utcFields(ms);
  const int hour = f.hour % 12 == 0 ? 12 : f.hour % 12;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%d/%d/%d %d:%02d %s", f.month, f.day, f.year, hour, f.minute,
                f.hour < 12 ? "AM" : "PM");
  return buf;
}

// A buy then a sell of 100 shares over 20 symbols, a minute apart; every two rows close a
// round trip.
std::string makeHistory(int rows) {
  std::string out = "Sym,Time,Bot/Sld,Price,Quantity,Commision,Account\n";
  out.reserve(static_cast<size_t>(rows) * 64);
  char price[32];
  for (int i = 0; i < rows; ++i) {
    const int trip = i / 2;
    const int64_t at = kBase + int64_t{i} * 60'000;
    std::snprintf(price, sizeof price, "%.2f", 150 + (i % 97) * 0.25);
    out += "S" + std::to_string(trip % 20) + "," + tc2000Time(at) + (i % 2 ? ",Sld," : ",Bot,") + price +
           ",\"1,000\",0.50,SIM\n";
  }
  return out;
}

int importRows() { return std::getenv("VP_BENCH_FULL") ? 100'000 : 20'000; }

vp::ImportResult runImport(vp::db::AppDatabase& db, const std::string& content) {
  return vp::Tc2000CsvImporter(db).run(content, {}, "s", "u");
}

void BM_Tc2000ParseAndPair(benchmark::State& state) {
  const std::string content = makeHistory(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(vp::pairExecutionsFifo(vp::Tc2000CsvImporter::extractExecutions(content)));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Tc2000ParseAndPair)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_Tc2000Import(benchmark::State& state) {
  const int rows = importRows();
  statement_bench::importInto(state, makeHistory(rows), rows / 2, runImport);
}
BENCHMARK(BM_Tc2000Import)->Arg(0)->Arg(20'000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Tc2000Reimport(benchmark::State& state) {
  const int rows = std::getenv("VP_BENCH_FULL") ? 100'000 : 40'000;
  statement_bench::reimport(state, makeHistory(rows), rows / 2, runImport);
}
BENCHMARK(BM_Tc2000Reimport)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tc2000_import_bench
