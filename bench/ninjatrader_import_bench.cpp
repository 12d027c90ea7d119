// NinjaTrader position history reports and Trade Performance grids: reading 100,000
// round-trip rows (times in New York wall clock), importing them into an empty sheet and
// into one of 20,000 trades, and importing the same file again (all duplicates). The
// imports use 10,000 rows; VP_BENCH_FULL=1 imports the 100,000-row files instead.
#include <cstdlib>

#include "domain/utils/time_utils.h"
#include "services/import/importers/ninjatrader_grid_csv_importer.h"
#include "services/import/importers/ninjatrader_position_history_csv_importer.h"
#include "statement_bench_support.h"

namespace ninjatrader_import_bench {
namespace {

// 2024-03-07 14:00 UTC in milliseconds. Both generators open row i at kBase plus i minutes, so
// 10,000 rows span almost seven days and 100,000 about 69.
constexpr int64_t kBase = 1'709'820'000'000;
const char* const kRoots[] = {"ES", "NQ", "MES", "MNQ", "CL"};

// Writes the UTC fields of ms with no zone mark; the importers, given America/New_York, take them
// as wall clock there. Rows 3600 to 3659 open from 02:00 to 02:59 on 10 March 2024, an hour New
// York clocks skip.
std::string slashTime(int64_t ms, bool twelveHour) {
  const vp::DateTimeFields f = vp::utcFields(ms);
  char buf[48];
  if (twelveHour) {
    // Hours 0 and 12 both print as 12: 0 gives 12 AM, 12 gives 12 PM, 13 gives 1 PM.
    const int h = f.hour % 12 == 0 ? 12 : f.hour % 12;
    std::snprintf(buf, sizeof buf, "%d/%d/%d %d:%02d:%02d %s", f.month, f.day, f.year, h, f.minute, f.second,
                  f.hour < 12 ? "AM" : "PM");
  } else {
    std::snprintf(buf, sizeof buf, "%d/%d/%d %d:%02d:%02d", f.month, f.day, f.year, f.hour, f.minute, f.second);
  }
  return buf;
}

std::string makePositionHistory(int rows) {
  std::string out =
      "Position ID,Timestamp,Trade Date,Net Pos,Net Price,Bought,Avg. Buy,Sold,Avg. Sell,Account,Contract,Product,"
      "Product Description,Pair ID,Buy Fill ID,Sell Fill ID,Paired Qty,Buy Price,Sell Price,P/L,Currency,"
      "Bought Timestamp,Sold Timestamp\n";
  out.reserve(static_cast<size_t>(rows) * 200);
  for (int i = 0; i < rows; ++i) {
    const int64_t open = kBase + int64_t{i} * 60'000;
    // The periods 97 and 89 share no factor, so a pair of prices comes back only after 8,633 rows:
    // row 97 buys at 4500 again but sells at 4503.
    const std::string buy = std::to_string(4500 + (i % 97) * 0.25), sell = std::to_string(4501 + (i % 89) * 0.25);
    // With no side column, the order of the two timestamps carries the direction. Every third row
    // is sold first: row 0 sells at 14:00:00 and buys at 14:00:45.
    const bool shortTrip = i % 3 == 0;
    // The ids are built from i, so they differ on each row. The P/L is a fixed text, not worked
    // out from the prices, and quoted because its thousands comma would split the field.
    out += std::to_string(i) + ",,2024-03-07,0,,1,,1,,DEMO,ESH4," + kRoots[i % 5] + ",Desc," + std::to_string(i) +
           ",B" + std::to_string(i) + ",S" + std::to_string(i) + ",1," + buy + "," + sell + ",\"1,012.50\",USD," +
           slashTime(shortTrip ? open + 45'000 : open, false) + "," +
           slashTime(shortTrip ? open : open + 45'000, false) + "\n";
  }
  return out;
}

std::string makeGrid(int rows) {
  std::string out =
      "Trade number,Instrument,Account,Strategy,Market pos.,Qty,Entry price,Exit price,Entry time,Exit time,"
      "Entry name,Exit name,Profit,Cum. net profit,Commission,Clearing Fee,Exchange Fee,IP Fee,NFA Fee,MAE,MFE,ETD,"
      "Bars\n";
  out.reserve(static_cast<size_t>(rows) * 200);
  for (int i = 0; i < rows; ++i) {
    const int64_t open = kBase + int64_t{i} * 60'000;
    // The side has its own column here, so shorts keep the entry time first. Profit alternates
    // between a quoted $1,012.50 and ($25.00), the accounting form of a loss.
    out += std::to_string(i + 1) + "," + kRoots[i % 5] + " 06-24,Sim101,," + (i % 3 == 0 ? "Short" : "Long") +
           ",1," + std::to_string(4500 + (i % 97) * 0.25) + "," + std::to_string(4501 + (i % 89) * 0.25) + "," +
           slashTime(open, true) + "," + slashTime(open + 45'000, true) + ",Entry,Exit," +
           (i % 2 ? "\"$1,012.50\"" : "($25.00)") + ",,$1.70,$0.40,$1.30,$0.00,$0.02,,,,1\n";
  }
  return out;
}

// Only the variable's presence counts: VP_BENCH_FULL=0 also picks 100,000 rows.
int importRows() { return std::getenv("VP_BENCH_FULL") ? 100'000 : 10'000; }

// Has the same signature as runGrid, so either can be handed to the statement_bench helpers.
vp::ImportResult runPositionHistory(vp::db::AppDatabase& db, const std::string& content) {
  return vp::NinjaTraderPositionHistoryCsvImporter(db).run(content, {}, vp::NinjaTraderPlan::monthly, "s",
                                                           "America/New_York", "u");
}

vp::ImportResult runGrid(vp::db::AppDatabase& db, const std::string& content) {
  return vp::NinjaTraderGridCsvImporter(db).run(content, {}, "s", "America/New_York", "u");
}

void BM_NtPositionHistoryParse(benchmark::State& state) {
  const std::string content = makePositionHistory(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // The text is built before the loop, so its cost stays out of the time.
    benchmark::DoNotOptimize(vp::NinjaTraderPositionHistoryCsvImporter::extractRoundTrips(content, "America/New_York"));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NtPositionHistoryParse)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_NtGridParse(benchmark::State& state) {
  const std::string content = makeGrid(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(vp::NinjaTraderGridCsvImporter::extractRoundTrips(content, "America/New_York"));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NtGridParse)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_NtPositionHistoryImport(benchmark::State& state) {
  const int rows = importRows();
  statement_bench::importInto(state, makePositionHistory(rows), rows, runPositionHistory);
}
// The Arg is the number of trades already in the sheet; importRows() sets the rows imported.
BENCHMARK(BM_NtPositionHistoryImport)->Arg(0)->Arg(20'000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_NtGridImport(benchmark::State& state) {
  const int rows = importRows();
  statement_bench::importInto(state, makeGrid(rows), rows, runGrid);
}
BENCHMARK(BM_NtGridImport)->Arg(0)->Arg(20'000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_NtGridReimport(benchmark::State& state) {
  // The default is twice that of importRows(), and the full size is the same.
  const int rows = std::getenv("VP_BENCH_FULL") ? 100'000 : 20'000;
  statement_bench::reimport(state, makeGrid(rows), rows, runGrid);
}
BENCHMARK(BM_NtGridReimport)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ninjatrader_import_bench
