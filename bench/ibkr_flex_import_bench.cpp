// Flex Query exports: reading and pairing generated 100,000-execution XML and CSV files
// (with the process's peak memory beside the file's size), and importing an export's
// round trips with their fills into an empty sheet. The import uses 20,000 executions;
// VP_BENCH_FULL=1 imports the 100,000-execution file instead.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

#include "domain/utils/time_utils.h"
#include "services/import/importers/ibkr_flex_csv_importer.h"
#include "services/import/pairing/execution_pairer.h"
#include "statement_bench_support.h"

namespace ibkr_flex_import_bench {
namespace {

constexpr int64_t kBase = 1'704'447'000'000;  // 2024-01-05 09:30 UTC

std::string flexTime(int64_t ms) {
  const vp::DateTimeFields f = vp::utcFields(ms);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d;%02d%02d%02d EST", f.year, f.month, f.day, f.hour, f.minute,
                f.second);
  return buf;
}

// A buy then a sell over 50 symbols (stocks, a future and an option), a second apart;
// every two executions close a round trip.
struct Row {
  std::string symbol, category, underlying, time, side, price, qty, multiplier;
  int id;
};
Row rowAt(int i) {
  Row r;
  const int sym = (i / 2) % 50;
  r.id = 100'000 + i;
  r.time = flexTime(kBase + int64_t{i} * 1000);
  r.side = i % 2 ? "SELL" : "BUY";
  char price[32];
  std::snprintf(price, sizeof price, "%.2f", 150 + (i % 97) * 0.25);
  r.price = price;
  r.qty = i % 2 ? "-100" : "100";
  r.multiplier = "1";
  if (sym == 0) {
    r.symbol = "ESM4";
    r.category = "FUT";
    r.underlying = "ES";
    r.multiplier = "50";
    r.qty = i % 2 ? "-1" : "1";
  } else if (sym == 1) {
    r.symbol = "AAPL  240119C00190000";
    r.category = "OPT";
    r.underlying = "AAPL";
    r.multiplier = "100";
  } else {
    r.symbol = "S" + std::to_string(sym);
    r.category = "STK";
  }
  return r;
}

std::string makeXml(int executions) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FlexQueryResponse queryName=\"q\" type=\"TCF\">"
      "<FlexStatements count=\"1\"><FlexStatement accountId=\"U1234567\"><TradeConfirms>\n";
  out.reserve(static_cast<size_t>(executions) * 420);
  for (int i = 0; i < executions; ++i) {
    const Row r = rowAt(i);
    out += "<TradeConfirm accountId=\"U1234567\" currency=\"USD\" assetCategory=\"" + r.category + "\" symbol=\"" +
           r.symbol + "\" underlyingSymbol=\"" + r.underlying + "\" multiplier=\"" + r.multiplier +
           "\" strike=\"190\" expiry=\"20240119\" putCall=\"C\" tradeID=\"" + std::to_string(r.id) +
           "\" dateTime=\"" + r.time + "\" buySell=\"" + r.side + "\" quantity=\"" + r.qty + "\" price=\"" +
           r.price + "\" commission=\"-1.05\" code=\"O\" exchange=\"NASDAQ\" levelOfDetail=\"EXECUTION\" />\n";
  }
  out += "</TradeConfirms></FlexStatement></FlexStatements></FlexQueryResponse>\n";
  return out;
}

std::string makeCsv(int executions) {
  std::string out =
      "Symbol,TradeID,Date/Time,ClientAccountID,Buy/Sell,Price,Commission,Quantity,CurrencyPrimary,AssetClass,"
      "UnderlyingSymbol,Multiplier,Exchange,Code,LevelOfDetail\n";
  out.reserve(static_cast<size_t>(executions) * 110);
  for (int i = 0; i < executions; ++i) {
    const Row r = rowAt(i);
    out += r.symbol + "," + std::to_string(r.id) + "," + r.time + ",U1234567," + r.side + "," + r.price + ",-1.05," +
           r.qty + ",USD," + r.category + "," + r.underlying + "," + r.multiplier + ",NASDAQ,O,EXECUTION\n";
  }
  return out;
}

double peakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

// The file is made before the peak is first read, so `read_added_MB` is what reading
// and pairing added on top of the process and the file (0 when it stayed under an
// earlier peak).
void readAndPair(benchmark::State& state, const std::string& content) {
  const double before = peakRssMb();
  for (auto _ : state) {
    vp::IbkrFlexCsvImporter::FlexRead read = vp::IbkrFlexCsvImporter::read(content);
    benchmark::DoNotOptimize(vp::pairExecutionsByPosition(read.executions));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["file_MB"] = double(content.size()) / (1024.0 * 1024.0);
  state.counters["peak_rss_MB"] = peakRssMb();
  state.counters["read_added_MB"] = peakRssMb() - before;
}

// The XML one runs first, so its peak is the XML's own.
void BM_IbkrFlexXmlReadAndPair(benchmark::State& state) {
  readAndPair(state, makeXml(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_IbkrFlexXmlReadAndPair)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_IbkrFlexCsvReadAndPair(benchmark::State& state) {
  readAndPair(state, makeCsv(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_IbkrFlexCsvReadAndPair)->Arg(100'000)->Unit(benchmark::kMillisecond);

vp::ImportResult runImport(vp::db::AppDatabase& db, const std::string& content) {
  return vp::IbkrFlexCsvImporter(db).run(content, {}, "s", "u");
}

void BM_IbkrFlexImport(benchmark::State& state) {
  const int executions = std::getenv("VP_BENCH_FULL") ? 100'000 : 20'000;
  statement_bench::importInto(state, makeXml(executions), executions / 2, runImport);
}
BENCHMARK(BM_IbkrFlexImport)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ibkr_flex_import_bench
