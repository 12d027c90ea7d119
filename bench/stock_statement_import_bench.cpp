// Stock and options statements: generated 100,000-row Tastytrade (orders filled in two
// rows, closed in one), TradeZero (a buy then a sell, with fee columns), TEFS Evolution
// (semicolons, European numbers) and Power E*TRADE (half of the orders options) files,
// read and paired, then imported into an empty sheet with their fills.
// The imports use 20,000 rows; VP_BENCH_FULL=1 imports the 100,000-row files.
#include <cstdio>
#include <cstdlib>

#include "domain/utils/time_utils.h"
#include "services/import/importers/etrade_power_csv_importer.h"
#include "services/import/importers/tastytrade_csv_importer.h"
#include "services/import/importers/tefs_evolution_csv_importer.h"
#include "services/import/importers/tradezero_csv_importer.h"
#include "services/import/pairing/execution_pairer.h"
#include "services/import/statement/execution_amounts.h"
#include "statement_bench_support.h"

namespace stock_statement_import_bench {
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
    std::snprintf(line, sizeof line,
                  "TZ1,%d/%d/%02d,%d/%d/%02d,USD,2,%s,S%d,100,%.2f,%d:%02d:%02d,1.00,0.01,,,,0.03,\n",
                  f.month, f.day, f.year % 100, f.month, f.day, f.year % 100, i % 2 ? "S" : "B", (i / 2) % 20,
                  150 + (i % 97) * 0.25, f.hour, f.minute, f.second);
    out += line;
  }
  return out;
}

// A buy then a sell of 1.000 shares over 20 symbols, prices and fees with decimal commas.
std::string makeTefs(int rows) {
  std::string out = "\xEF\xBB\xBFOrder ID;Date/Time;Symbol;Side;Quantity;Price;Execution fee;Net P/L;Currency\n";
  out.reserve(static_cast<size_t>(rows) * 80);
  char line[200];
  for (int i = 0; i < rows; ++i) {
    const vp::DateTimeFields f = vp::utcFields(kBase + int64_t{i} * 1'000);
    const int cents = 150000 + (i % 97) * 25;  // 1.500,00 and up
    std::snprintf(line, sizeof line, "O-%d;%02d/%02d/%04d %02d:%02d:%02d;S%d;%s;1.000;%d.%03d,%02d;1,25 EUR;;EUR\n", i,
                  f.day, f.month, f.year, f.hour, f.minute, f.second, (i / 2) % 20, i % 2 ? "Sell" : "Buy",
                  cents / 100 / 1000, cents / 100 % 1000, cents % 100);
    out += line;
  }
  return out;
}

// A buy then a sell over 20 symbols; every other pair of rows is an option order, both
// rows of a pair on one contract.
std::string makeEtrade(int rows) {
  std::string out = "Orders for account ****1234 as of 03/20/2024\nSymbol,Status,Fill,Description,Time,ID,Order Type\n";
  out.reserve(static_cast<size_t>(rows) * 100);
  char line[240];
  for (int i = 0; i < rows; ++i) {
    const vp::DateTimeFields f = vp::utcFields(kBase + int64_t{i} * 1'000);
    const int hour = f.hour % 12 == 0 ? 12 : f.hour % 12;
    const bool option = (i / 2) % 2 == 1, sell = i % 2 == 1;
    char description[64];
    if (option) {
      std::snprintf(description, sizeof description, "%s 2 Mar-15-24 %d Puts", sell ? "Sell" : "Buy", 100 + (i / 2) % 50);
    } else {
      std::snprintf(description, sizeof description, "%s 100 S%d", sell ? "Sell" : "Buy", (i / 2) % 20);
    }
    std::snprintf(line, sizeof line, "S%d,Filled,%d @ %.2f,%s,\"%02d/%02d/%04d, %02d:%02d:%02d %s\",%d,Limit\n",
                  (i / 2) % 20, option ? 2 : 100, 150 + (i % 97) * 0.25, description, f.month, f.day, f.year, hour,
                  f.minute, f.second, f.hour < 12 ? "AM" : "PM", 1000 + i);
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

void BM_TefsReadAndPair(benchmark::State& state) {
  const std::string content = makeTefs(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(vp::pairExecutionsFifo(vp::TefsEvolutionCsvImporter::extractExecutions(content)));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TefsReadAndPair)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_EtradeReadAndPair(benchmark::State& state) {
  const std::string content = makeEtrade(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(vp::pairExecutionsFifo(vp::EtradePowerCsvImporter::extractExecutions(content)));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EtradeReadAndPair)->Arg(100'000)->Unit(benchmark::kMillisecond);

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

void BM_TefsImport(benchmark::State& state) {
  const int rows = importRows();
  statement_bench::importInto(state, makeTefs(rows), rows / 2, [](vp::db::AppDatabase& db, const std::string& c) {
    return vp::TefsEvolutionCsvImporter(db).run(c, {}, "s", "u");
  });
}
BENCHMARK(BM_TefsImport)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_EtradeImport(benchmark::State& state) {
  const int rows = importRows();
  statement_bench::importInto(state, makeEtrade(rows), rows / 2, [](vp::db::AppDatabase& db, const std::string& c) {
    return vp::EtradePowerCsvImporter(db).run(c, {}, "s", "u");
  });
}
BENCHMARK(BM_EtradeImport)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace stock_statement_import_bench
