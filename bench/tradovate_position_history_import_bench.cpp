// Tradovate position history statements: reading 100,000 round-trip rows (times in New
// York wall clock), importing them with plan commissions into an empty sheet and into one
// of 20,000 trades, and importing the same statement again (all duplicates). The imports
// use 10,000 rows; VP_BENCH_FULL=1 imports the 100,000-row statement instead.
#include <cstdlib>

#include "domain/utils/time_utils.h"
#include "services/import/importers/tradovate_position_history_csv_importer.h"
#include "statement_bench_support.h"

namespace tradovate_position_history_import_bench {
namespace {

// Epoch milliseconds: row 0 is written as "1/5/2024 9:30:00", which the importer is told to read
// in America/New_York, so it means 14:30 UTC.
constexpr int64_t kBase = 1'704'447'000'000;

// Month, day and hour go unpadded, minutes and seconds with two digits: kBase + 45,000 gives
// "1/5/2024 9:30:45".
std::string slashTime(int64_t ms) {
  const vp::DateTimeFields f = vp::utcFields(ms);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%d/%d/%d %d:%02d:%02d", f.month, f.day, f.year, f.hour, f.minute, f.second);
  return buf;
}

// The text depends on `rows` alone, so the same count yields the same statement with the same ids.
std::string makeReport(int rows) {
  std::string out =
      "Position ID,Timestamp,Trade Date,Net Pos,Net Price,Bought,Avg. Buy,Sold,Avg. Sell,Account,Contract,Product,"
      "Product Description,Pair ID,Buy Fill ID,Sell Fill ID,Paired Qty,Buy Price,Sell Price,P/L,Currency,"
      "Bought Timestamp,Sold Timestamp\n";
  out.reserve(static_cast<size_t>(rows) * 200);
  const char* roots[] = {"ES", "NQ", "MES", "MNQ", "CL"};
  for (int i = 0; i < rows; ++i) {
    // The widening matters: row 99,999 lies about 6,000,000,000 ms after the base, beyond a 32-bit
    // int.
    const int64_t open = kBase + int64_t{i} * 60'000;
    const std::string buy = std::to_string(4500 + (i % 97) * 0.25), sell = std::to_string(4501 + (i % 89) * 0.25);
    // Every third row is sold first: row 0 sells at 9:30:00 and buys at 9:30:45, row 1 buys at
    // 9:31:00 and sells at 9:31:45.
    const bool shortTrip = i % 3 == 0;
    // The P/L holds a comma of its own, so it is quoted to stay one CSV field.
    out += std::to_string(i) + ",," + "2024-01-05,0,,1," + buy + ",1," + sell + ",DEMO,ESH4," + roots[i % 5] +
           ",Desc," + std::to_string(i) + ",B" + std::to_string(i) + ",S" + std::to_string(i) + ",1," + buy + "," +
           sell + ",\"1,012.50\",USD," + slashTime(shortTrip ? open + 45'000 : open) + "," +
           slashTime(shortTrip ? open : open + 45'000) + "\n";
  }
  return out;
}

// Only the variable's presence counts; its value is not read.
int importRows() { return std::getenv("VP_BENCH_FULL") ? 100'000 : 10'000; }

vp::ImportResult runImport(vp::db::AppDatabase& db, const std::string& content) {
  return vp::TradovatePositionHistoryCsvImporter(db).run(content, {}, vp::TradovatePlan::monthly, "s",
                                                         "America/New_York", "u");
}

// The statement is built before the loop, so only extraction is timed.
void BM_PositionHistoryParse(benchmark::State& state) {
  const std::string content = makeReport(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(vp::TradovatePositionHistoryCsvImporter::extractRoundTrips(content, "America/New_York"));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PositionHistoryParse)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Each row is a complete round trip, so the trade count passed on is `rows` itself, not half of
// it.
void BM_PositionHistoryImport(benchmark::State& state) {
  const int rows = importRows();
  statement_bench::importInto(state, makeReport(rows), rows, runImport);
}
BENCHMARK(BM_PositionHistoryImport)->Arg(0)->Arg(20'000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PositionHistoryReimport(benchmark::State& state) {
  // By default twice the rows of importRows(); the full size is the same.
  const int rows = std::getenv("VP_BENCH_FULL") ? 100'000 : 20'000;
  statement_bench::reimport(state, makeReport(rows), rows, runImport);
}
BENCHMARK(BM_PositionHistoryReimport)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tradovate_position_history_import_bench
