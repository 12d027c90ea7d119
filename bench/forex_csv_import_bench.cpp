// The forex CSV statements, generated: an OANDA history of 100,000 rows (mostly daily
// financing, one round trip in ten rows), an FTMO journal and a Capital.com report of
// 100,000 rows each. Measured: the OANDA read with its pairing and merge, the FTMO and
// Capital.com reads (MB/s), and the imports into an empty sheet, into one of 20,000
// trades, and again (all duplicates). Imports use 10,000 rows (VP_BENCH_FULL=1: 100,000).
#include <cstdio>
#include <cstdlib>

#include "services/import/importers/capital_com_csv_importer.h"
#include "services/import/importers/ftmo_csv_importer.h"
#include "services/import/importers/oanda_csv_importer.h"
#include "services/import/pairing/execution_pairer.h"
#include "statement_bench_support.h"

namespace forex_csv_import_bench {
namespace {

using statement_bench::setBytes;

// Splits a row number into date and time by plain division, on a calendar where every month has 28
// days, so each date exists and later rows get later stamps. Row 99,999 with offset 0 gives s =
// 11,999,880, which is 138 whole days and 76,680 seconds: day 1 + 138 % 28 = 27, month 1 + 4 = 5,
// so "2020-05-27 21:18:00".
std::string dashStamp(int i, int offsetSeconds) {
  const int s = i * 120 + offsetSeconds;  // one row every two minutes
  const int day = 1 + (s / 86400) % 28, month = 1 + (s / (86400 * 28)) % 12, year = 2020 + s / (86400 * 28 * 12);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, (s / 3600) % 24, (s / 60) % 60,
                s % 60);
  return buf;
}

// Rows in tens: one opening and one closing fill, eight financing rows.
std::string makeOanda(int rows) {
  std::string out =
      "TICKET,TRANSACTION DATE,TRANSACTION TYPE,INSTRUMENT,UNITS,PRICE,DIRECTION,COMMISSION,FINANCING,"
      "ESTIMATED SPREAD COST,PL,ACCOUNT BALANCE\n";
  out.reserve(static_cast<size_t>(rows) * 110);
  for (int i = 0; i < rows; ++i) {
    const int k = i % 10;
    const std::string ticket = std::to_string(1'000'000 + i);
    if (k == 0) {
      // The balance is quoted because its thousands comma would otherwise split it into two
      // fields.
      out += ticket + "," + dashStamp(i, 0) + " UTC,ORDER_FILL,EUR_USD,1000,1.1000,buy,-0.1,0,0.05,0,\"10,000.00\"\n";
    } else if (k == 9) {
      // Closes the 1000 units opened nine rows (18 minutes) earlier, so at most one position is
      // open at a time; the PL of 1 is 1000 * (1.1010 - 1.1000). A row count that is not a
      // multiple of ten would leave the last buy open.
      out += ticket + "," + dashStamp(i, 0) + " UTC,ORDER_FILL,EUR_USD,1000,1.1010,sell,-0.1,0,0.05,1,\"10,001.00\"\n";
    } else {
      // Units, price and direction are empty, but their commas stay so that the row keeps the
      // header's twelve columns.
      out += ticket + "," + dashStamp(i, 0) + " UTC,DAILY_FINANCING,EUR_USD,,,,0,-0.01,0,0,\"10,001.00\"\n";
    }
  }
  return out;
}

std::string makeFtmo(int rows) {
  // Two columns are named Price: the one after Symbol holds the entry price, the one after Close
  // the exit price.
  std::string out =
      "Ticket;Open;Type;Volume;Symbol;Price;SL;TP;Close;Price;Swap;Commissions;Profit;Pips;Trade duration in "
      "seconds\n";
  out.reserve(static_cast<size_t>(rows) * 120);
  for (int i = 0; i < rows; ++i) {
    // Rows 0, 3, 6 and so on sell, the others buy. The close lies 60 seconds after the open, to
    // agree with the duration in the last field.
    out += std::to_string(5'000'000 + i) + ";" + dashStamp(i, 0) + ";" + (i % 3 ? "buy" : "sell") +
           ";1.5;EURUSD;1.09500;1.09000;1.10000;" + dashStamp(i, 60) + ";1.09600;-0.12;-7;150;10;60\n";
  }
  return out;
}

// Two legs a position.
std::string makeCapitalCom(int rows) {
  std::string out = "Trade Id,Instrument Symbol,Quantity,Price,Status,rpl,Swap,Fee,Timestamp,Currency\n";
  out.reserve(static_cast<size_t>(rows) * 80);
  for (int i = 0; i < rows; ++i) {
    // Rows 6 and 7 both get T3: the shared id ties the two legs together. An odd row count would
    // leave the last position with its opening leg alone.
    const std::string id = "T" + std::to_string(i / 2);
    out += i % 2 ? id + ",EURUSD,-2.5,1.0950,CLOSED,12.5,-0.1,0.2," + dashStamp(i, 0) + ",USD\n"
                 : id + ",EURUSD,2.5,1.1000,OPENED,0,0,0," + dashStamp(i, 0) + ",USD\n";
  }
  return out;
}

constexpr int kRows = 100'000;
// Only the presence of the variable is tested, so VP_BENCH_FULL=0 selects 100,000 rows too.
int importRows() { return std::getenv("VP_BENCH_FULL") ? 100'000 : 10'000; }

// The text is built before the loop, so only reading, pairing and merging are timed. It holds
// 10,000 round trips, and the counter shows the trade count of the last pass.
void BM_OandaReadPairMerge(benchmark::State& state) {
  const std::string text = makeOanda(kRows);
  size_t trades = 0;
  for (auto _ : state) {
    const auto fills = vp::OandaCsvImporter::extractExecutions(text, "UTC");
    const auto trips = vp::pairExecutionsFifo(fills.executions);
    trades = vp::OandaCsvImporter::mergeByEntryFill(trips).trades.size();
    benchmark::DoNotOptimize(trades);
  }
  setBytes(state, text);
  state.counters["trades"] = static_cast<double>(trades);
}
void BM_FtmoRead(benchmark::State& state) {
  const std::string text = makeFtmo(kRows);
  size_t n = 0;
  for (auto _ : state) {
    n = vp::FtmoCsvImporter::extractTrades(text, "UTC").size();
    benchmark::DoNotOptimize(n);
  }
  setBytes(state, text);
  state.counters["trades"] = static_cast<double>(n);
}
void BM_CapitalComRead(benchmark::State& state) {
  const std::string text = makeCapitalCom(kRows);
  size_t n = 0;
  for (auto _ : state) {
    n = vp::CapitalComCsvImporter::extractTrades(text).size();
    benchmark::DoNotOptimize(n);
  }
  setBytes(state, text);
  state.counters["trades"] = static_cast<double>(n);
}
// A fixed two passes replace the library's own search for an iteration count, and rates are taken
// from wall time.
BENCHMARK(BM_OandaReadPairMerge)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FtmoRead)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CapitalComRead)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// The three run functions give the importers one common signature, so that the shared helpers can
// take any of them. Each call makes its own importer.
vp::ImportResult runOanda(vp::db::AppDatabase& db, const std::string& content) {
  return vp::OandaCsvImporter(db).run(content, {}, "s", "UTC", "u");
}
vp::ImportResult runFtmo(vp::db::AppDatabase& db, const std::string& content) {
  return vp::FtmoCsvImporter(db).run(content, {}, "s", "UTC", "u");
}
// Unlike the other two, this importer's run takes no "UTC" argument.
vp::ImportResult runCapitalCom(vp::db::AppDatabase& db, const std::string& content) {
  return vp::CapitalComCsvImporter(db).run(content, {}, "s", "u");
}

// Items: the trades of the statement.
void BM_OandaImport(benchmark::State& state) {
  const int n = importRows();
  // The item count has to follow the generator's pattern: 10,000 rows make 1,000 round trips.
  statement_bench::importInto(state, makeOanda(n), n / 10, runOanda);
}
void BM_OandaReimport(benchmark::State& state) {
  const int n = importRows();
  statement_bench::reimport(state, makeOanda(n), n / 10, runOanda);
}
void BM_FtmoImport(benchmark::State& state) {
  const int n = importRows();
  statement_bench::importInto(state, makeFtmo(n), n, runFtmo);
}
void BM_FtmoReimport(benchmark::State& state) {
  const int n = importRows();
  statement_bench::reimport(state, makeFtmo(n), n, runFtmo);
}
void BM_CapitalComImport(benchmark::State& state) {
  const int n = importRows();
  // Two legs make one trade, hence 5,000 items from 10,000 rows.
  statement_bench::importInto(state, makeCapitalCom(n), n / 2, runCapitalCom);
}
void BM_CapitalComReimport(benchmark::State& state) {
  const int n = importRows();
  statement_bench::reimport(state, makeCapitalCom(n), n / 2, runCapitalCom);
}
// Arg is the number of trades in the sheet before the import.
BENCHMARK(BM_OandaImport)->Arg(0)->Arg(20'000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OandaReimport)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FtmoImport)->Arg(0)->Arg(20'000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FtmoReimport)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CapitalComImport)->Arg(0)->Arg(20'000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CapitalComReimport)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace forex_csv_import_bench
