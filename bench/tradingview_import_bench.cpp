// TradingView order histories: reading and pairing a generated 100,000-row export over
// 500 symbols (with cancelled orders among the filled ones), and importing an export's
// position cycles with their fills into an empty sheet. The import uses 20,000 rows;
// VP_BENCH_FULL=1 imports the 100,000-row history instead.
#include <cstdio>
#include <cstdlib>

#include "domain/utils/time_utils.h"
#include "services/import/importers/tradingview_csv_importer.h"
#include "services/import/pairing/execution_pairer.h"
#include "statement_bench_support.h"

namespace tradingview_import_bench {
namespace {

constexpr int64_t kBase = 1'704'447'000'000;  // 2024-01-05 09:30 UTC

// Symbol i of 500: stocks with an exchange prefix, futures, options and crypto pairs.
std::string symbolOf(int i) {
  switch (i % 5) {
    case 0: return "NASDAQ:S" + std::to_string(i);
    case 1: return "NYSE:T" + std::to_string(i);
    case 2: return "CME_MINI:ES1!";
    case 3: return "OPRA:AAPL2401" + std::to_string(10 + i % 20) + "C" + std::to_string(150 + i);
    default: return "BINANCE:C" + std::to_string(i) + "USDT";
  }
}

// Per symbol a buy then a sell, a second apart; every tenth order cancelled.
std::string makeHistory(int rows) {
  std::string out = "Symbol,Side,Type,Qty,Limit Price,Stop Price,Fill Price,Status,Commission,Leverage,Margin,"
                    "Placing Time,Closing Time,Order ID\n";
  out.reserve(static_cast<size_t>(rows) * 120);
  char line[256];
  for (int i = 0; i < rows; ++i) {
    const int sym = (i / 2) % 500;
    const vp::DateTimeFields f = vp::utcFields(kBase + int64_t{i} * 1000);
    std::snprintf(line, sizeof line, ",%s,Limit,%d,,,%.2f,%s,0.65,,,,%04d-%02d-%02d %02d:%02d:%02d,%d\n",
                  i % 2 ? "Sell" : "Buy", 1 + sym % 7, 100 + (i % 97) * 0.25, i % 10 == 9 ? "Cancelled" : "Filled",
                  f.year, f.month, f.day, f.hour, f.minute, f.second, 500'000 + i);
    out += symbolOf(sym);
    out += line;
  }
  return out;
}

void BM_TradingViewReadAndPair(benchmark::State& state) {
  const std::string content = makeHistory(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto read = vp::TradingViewCsvImporter::extractExecutions(content, "America/New_York");
    benchmark::DoNotOptimize(vp::pairExecutionsByPosition(read.executions));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TradingViewReadAndPair)->Arg(100'000)->Unit(benchmark::kMillisecond);

vp::ImportResult runImport(vp::db::AppDatabase& db, const std::string& content) {
  return vp::TradingViewCsvImporter(db).run(content, {}, "s", "America/New_York", "u");
}

void BM_TradingViewImport(benchmark::State& state) {
  const int rows = std::getenv("VP_BENCH_FULL") ? 100'000 : 20'000;
  const std::string content = makeHistory(rows);
  // Round trips: what the reader pairs, counted once outside the timing.
  const auto trips = vp::pairExecutionsByPosition(
      vp::TradingViewCsvImporter::extractExecutions(content, "America/New_York").executions);
  statement_bench::importInto(state, content, static_cast<int64_t>(trips.size()), runImport);
}
BENCHMARK(BM_TradingViewImport)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tradingview_import_bench
