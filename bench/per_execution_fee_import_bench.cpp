// Statements whose fees are kept per execution: generated 100,000-row Tastytrade
// (orders filled in two rows, closed in one) and TradeZero (a buy then a sell) files,
// read and paired, then imported into an empty sheet with their fills and fee shares.
// The imports use 20,000 rows; VP_BENCH_FULL=1 imports the 100,000-row files.
#include <cstdio>
#include <cstdlib>

#include "domain/utils/time_utils.h"
#include "services/import/importers/tastytrade_csv_importer.h"
#include "services/import/importers/tradezero_csv_importer.h"
#include "services/import/pairing/execution_pairer.h"
#include "services/import/statement/execution_amounts.h"
#include "statement_bench_support.h"

namespace {

constexpr int64_t kBase = 1'704'447'000'000;  // 2024-01-05 09:30 UTC

// Three rows per position over 20 symbols: two buys of 50 under one order number, then
// one sell of 100; each position gives two round trips.
std::string makeTastytrade(int rows) {
  std::string out =
      "Date,Type,Sub Type,Action,Symbol,Instrument Type,Description,Value,Quantity,Average Price,Commissions,Fees,"
      "Multiplier,Order #,Currency\n";
  out.reserve(static_cast<size_t>(rows) * 150);
  char line[400];
  for (int i = 0; i < rows; ++i) {
    const int position = i / 3, leg = i % 3;
    const vp::DateTimeFields f = vp::utcFields(kBase + int64_t{i} * 1'000 - 5 * 3'600'000);
    const bool sell = leg == 2;
    const double price = 100 + (position % 97) * 0.25 + (sell ? 0.5 : 0);
    const int order = sell ? position * 2 + 1 : position * 2;
    std::snprintf(line, sizeof line,
                  "%04d-%02d-%02dT%02d:%02d:%02d-0500,Trade,%s,%s,S%d,Equity,%s %d S%d @ %.2f,%.2f,%d,%.2f,-1.00,"
                  "-0.05,1,%d,USD\n",
                  f.year, f.month, f.day, f.hour, f.minute, f.second, sell ? "Sell to Close" : "Buy to Open",
                  sell ? "SELL_TO_CLOSE" : "BUY_TO_OPEN", position % 20, sell ? "Sold" : "Bought", sell ? 100 : 50,
                  position % 20, price, price * (sell ? 100 : 50), sell ? 100 : 50, sell ? price : -price, order);
    out += line;
  }
  return out;
}

// A buy then a sell of 100 shares over 20 symbols, with commission and two fee columns.
std::string makeTradeZero(int rows) {
  std::string out = "Account,T/D,S/D,Currency,Type,Side,Symbol,Qty,Price,Exec Time,Comm,SEC,TAF,NSCC,Nasdaq,"
                    "ECN Remove,ECN Add\n";
  out.reserve(static_cast<size_t>(rows) * 90);
  char line[200];
  for (int i = 0; i < rows; ++i) {
    const vp::DateTimeFields f = vp::utcFields(kBase + int64_t{i} * 1'000);
    std::snprintf(line, sizeof line, "TZ1,%d/%d/%02d,%d/%d/%02d,USD,2,%s,S%d,100,%.2f,%d:%02d:%02d,1.00,0.01,,,,0.03,\n",
                  f.month, f.day, f.year % 100, f.month, f.day, f.year % 100, i % 2 ? "S" : "B", (i / 2) % 20,
                  150 + (i % 97) * 0.25, f.hour, f.minute, f.second);
    out += line;
  }
  return out;
}

int importRows() { return std::getenv("VP_BENCH_FULL") ? 100'000 : 20'000; }

void BM_TastytradeReadAndPair(benchmark::State& state) {
  const std::string content = makeTastytrade(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    vp::ExecutionAmounts amounts;
    benchmark::DoNotOptimize(vp::pairExecutionsFifo(vp::TastytradeCsvImporter::extractExecutions(content, &amounts)));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TastytradeReadAndPair)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_TradeZeroReadAndPair(benchmark::State& state) {
  const std::string content = makeTradeZero(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    vp::ExecutionAmounts amounts;
    benchmark::DoNotOptimize(vp::pairExecutionsFifo(vp::TradeZeroCsvImporter::extractExecutions(content, &amounts)));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TradeZeroReadAndPair)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Items: round trips (two per Tastytrade position, one per TradeZero pair of rows).
void BM_TastytradeImport(benchmark::State& state) {
  const int rows = importRows() / 3 * 3;
  statement_bench::importInto(state, makeTastytrade(rows), rows / 3 * 2,
                              [](vp::db::AppDatabase& db, const std::string& c) {
                                return vp::TastytradeCsvImporter(db).run(c, {}, "s", "u");
                              });
}
BENCHMARK(BM_TastytradeImport)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_TradeZeroImport(benchmark::State& state) {
  const int rows = importRows();
  statement_bench::importInto(state, makeTradeZero(rows), rows / 2, [](vp::db::AppDatabase& db, const std::string& c) {
    return vp::TradeZeroCsvImporter(db).run(c, {}, "s", "u");
  });
}
BENCHMARK(BM_TradeZeroImport)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
