// NinjaTrader and TopStep orders reports: reading 100,000 order rows and pairing them
// first in, first out, then importing them into an empty sheet and into one of 20,000
// trades. The imports use 10,000 rows; VP_BENCH_FULL=1 imports the 100,000-row files.
#include <cstdlib>

#include "domain/utils/time_utils.h"
#include "services/import/importers/ninjatrader_orders_csv_importer.h"
#include "services/import/importers/topstep_orders_csv_importer.h"
#include "services/import/pairing/execution_pairer.h"
#include "statement_bench_support.h"

namespace futures_orders_import_bench {
namespace {

constexpr int64_t kBase = 1'704'447'000'000;
const char* const kRoots[] = {"ES", "NQ", "MES", "MNQ", "CL"};

// Writes one instant in either of two forms. With the offset, the clock is first moved back five
// hours to agree with the " -05:00" suffix: kBase gives "1/5/2024 9:30:00" without it and
// "1/5/2024 4:30:00 -05:00" with it. Month, day and hour are not padded with zeros.
std::string timeText(int64_t ms, bool withOffset) {
  const vp::DateTimeFields f = vp::utcFields(withOffset ? ms - 5 * 3'600'000 : ms);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%d/%d/%d %d:%02d:%02d%s", f.month, f.day, f.year, f.hour, f.minute, f.second,
                withOffset ? " -05:00" : "");
  return buf;
}

// Rows alternate an opening and a closing order of one product, so every pair is a trade.
std::string makeNinjaTrader(int rows) {
  std::string out = "orderId,Account,B/S,Contract,Product,avgPrice,filledQty,Fill Time,Status,Type\n";
  out.reserve(static_cast<size_t>(rows) * 90);
  for (int i = 0; i < rows; ++i) {
    const int trip = i / 2;
    // Every third trip is short. A row buys when exactly one of opening and isShort is true: trip
    // 0 sells in row 0 and buys back in row 1, trip 1 buys in row 2 and sells in row 3.
    const bool opening = i % 2 == 0, isShort = trip % 3 == 0;
    // The time offset needs int64_t: from row 71,583 on, i * 30'000 no longer fits a 32-bit int.
    // Prices cycle through 97 steps, from 4500 to 4524.
    out += std::to_string(i + 1) + ",DEMO," + ((opening != isShort) ? "Buy" : "Sell") + ",X," + kRoots[trip % 5] +
           "," + std::to_string(4500 + (i % 97) * 0.25) + ",1," + timeText(kBase + int64_t{i} * 30'000, false) +
           ",Filled,Market\n";
  }
  return out;
}

std::string makeTopStep(int rows) {
  // The text starts with a UTF-8 byte order mark, ahead of the first column name. A hex escape
  // takes in all hex digits that follow it, so a first column beginning with A to F would need the
  // literal split after the mark.
  std::string out = "\xEF\xBB\xBFId,AccountName,ContractName,Status,Type,Size,Side,FilledAt,ExecutePrice\n";
  out.reserve(static_cast<size_t>(rows) * 90);
  for (int i = 0; i < rows; ++i) {
    const int trip = i / 2;
    const bool opening = i % 2 == 0, isShort = trip % 3 == 0;
    // The trips match those of makeNinjaTrader, but a buy is written Bid and a sell Ask, and the
    // product is part of a contract name such as ESH5.
    out += std::to_string(i + 1) + ",50K," + kRoots[trip % 5] + "H5,Filled,Market,1," +
           ((opening != isShort) ? "Bid" : "Ask") + "," + timeText(kBase + int64_t{i} * 30'000, true) + "," +
           std::to_string(21000 + (i % 97) * 0.25) + "\n";
  }
  return out;
}

// Any value of the variable, even 0, selects the full size.
int importRows() { return std::getenv("VP_BENCH_FULL") ? 100'000 : 10'000; }

vp::ImportResult runNinjaTrader(vp::db::AppDatabase& db, const std::string& content) {
  return vp::NinjaTraderOrdersCsvImporter(db).run(content, {}, "s", "u");
}

vp::ImportResult runTopStep(vp::db::AppDatabase& db, const std::string& content) {
  return vp::TopStepOrdersCsvImporter(db).run(content, {}, "s", "u");
}

void BM_NtOrdersReadAndPair(benchmark::State& state) {
  const std::string content = makeNinjaTrader(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Reading and pairing are timed together; the text was made before the loop and is not.
    benchmark::DoNotOptimize(vp::pairStatementExecutions(vp::NinjaTraderOrdersCsvImporter::extractExecutions(content),
                                                         vp::pairExecutionsFifo));
  }
  // Counts order rows, not trades: the 100,000 rows of a pass make 50,000 pairs.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NtOrdersReadAndPair)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_TsOrdersReadAndPair(benchmark::State& state) {
  const std::string content = makeTopStep(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        vp::pairStatementExecutions(vp::TopStepOrdersCsvImporter::extractExecutions(content), vp::pairExecutionsFifo));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TsOrdersReadAndPair)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Items: the trades (two orders each).
void BM_NtOrdersImport(benchmark::State& state) {
  const int rows = importRows();
  // Both possible sizes are even, so no opening order is left without its close and rows / 2 is
  // exact: 5,000 trades for 10,000 rows.
  statement_bench::importInto(state, makeNinjaTrader(rows), rows / 2, runNinjaTrader);
}
BENCHMARK(BM_NtOrdersImport)->Arg(0)->Arg(20'000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_TsOrdersImport(benchmark::State& state) {
  const int rows = importRows();
  statement_bench::importInto(state, makeTopStep(rows), rows / 2, runTopStep);
}
BENCHMARK(BM_TsOrdersImport)->Arg(0)->Arg(20'000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace futures_orders_import_bench
