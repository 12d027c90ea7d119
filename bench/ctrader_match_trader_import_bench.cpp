// cTrader statements (HTML and CSV) and Match-Trader closed-positions pages, generated.
// Measured: gumbo's parse alone, the extraction over a parsed document (its share of the
// parse time), the arena's bytes against the text ("arena_x_text"), the CSV read, and the
// imports into an empty sheet, into one of 20,000 trades, and again (all duplicates).
// Parse, extraction and read use 100,000 positions; the imports 10,000 (VP_BENCH_FULL=1:
// 100,000).
#include <cstdio>
#include <cstdlib>

#include "services/import/importers/ctrader_csv_importer.h"
#include "services/import/importers/ctrader_html_importer.h"
#include "services/import/importers/match_trader_html_importer.h"
#include "html_statement_bench.h"
#include "services/import/reading/html_document.h"
#include "statement_bench_support.h"

namespace ctrader_match_trader_import_bench {
namespace {

using statement_bench::setBytes;
using statement_bench::importUnits;
using statement_bench::parseAlone;
using statement_bench::documentOf;

// Builds statement texts in memory and times how they are parsed, extracted and imported. Three
// generators turn a position's index into a row with its own id and with stamps taken from one
// artificial calendar, so the same count gives the same text each time. Parse, extraction and read
// share texts that are made once and kept, while the import benchmarks make a text of their own
// size and hand it, with a small adapter for the importer, to the shared helpers. Row cells line
// up with their header by position only, so a column must be added or removed in both.
struct Stamp {
  int year, month, day, hour, minute, second;
};
// Works on a calendar of 28-day months and 336-day years, so that each result is a real date,
// February included, without a calendar library. Position 20160 starts 2,419,200 seconds in,
// exactly 28 days, and so falls on 1 February 2020 at midnight; the 29th to the 31st never occur.
// The arithmetic is in int, which overflows for an index near 17.9 million.
Stamp stampOf(int i, int offsetSeconds) {
  const int s = i * 120 + offsetSeconds;  // one position every two minutes
  // The year moves on only after 29,030,400 seconds, that is from position 241,920, so 100,000
  // positions stay within 2020.
  return {2020 + s / (86400 * 28 * 12),
          1 + (s / (86400 * 28)) % 12,
          1 + (s / 86400) % 28,
          (s / 3600) % 24,
          (s / 60) % 60,
          s % 60};
}
// Day comes before month, and every field is padded: index 0 with offset 60 gives "01/01/2020
// 00:01:00.000".
std::string slashStamp(int i, int offset) {
  const Stamp t = stampOf(i, offset);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d.000", t.day, t.month, t.year, t.hour, t.minute,
                t.second);
  return buf;
}
// Day, month and hour are left unpadded, so the text varies in length: index 0 with offset 60
// gives "1.1.2020 0:01:00".
std::string dottedStamp(int i, int offset) {
  const Stamp t = stampOf(i, offset);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%d.%d.%04d %d:%02d:%02d", t.day, t.month, t.year, t.hour, t.minute, t.second);
  return buf;
}
std::string namedStamp(int i, int offset) {
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const Stamp t = stampOf(i, offset);
  char buf[40];
  // The month is 1 to 12 by the modulo in stampOf, so taking one off stays inside the table. Index
  // 0 with offset 60 gives "01 Jan 2020 00:01:00.000".
  std::snprintf(buf, sizeof buf, "%02d %s %04d %02d:%02d:%02d.000", t.day, months[t.month - 1], t.year, t.hour,
                t.minute, t.second);
  return buf;
}

// Puts the positions table between an account table and a balance table, so the extraction has to
// find the right one among three. The header and each row have 20 cells.
std::string makeCtraderHtml(int positions) {
  std::string out =
      "<html><head><title>cTrader Account Statement</title></head><body><table class=\"datatable\">"
      "<tr><td>Account Statement</td><td>cTrader</td></tr><tr><td>Currency: EUR</td></tr></table>\n"
      "<table class=\"datatable\"><tr><td>ID</td><td>Symbol</td><td>Opening Time (UTC+0)</td><td>Closing Time "
      "(UTC+0)</td><td>Opening Direction</td><td>Closing Direction</td><td>Entry Price</td><td>Closing Price</td>"
      "<td>Opening Quantity</td><td>Closing Quantity</td><td>Swap</td><td>Commission</td><td>Pips</td><td>Net "
      "USD</td><td>Gross USD</td><td>Net EUR</td><td>Gross EUR</td><td>Balance EUR</td><td>Label</td><td>Comment"
      "</td></tr>\n";
  // A row takes fewer than 400 characters, so this one reservation covers the whole loop and the
  // text is not moved as it grows.
  out.reserve(static_cast<size_t>(positions) * 560);
  for (int i = 0; i < positions; ++i) {
    // Ids run up from 700000 without repeats. The close is 60 seconds after the open, and every
    // third position, starting with index 0, opens as a Sell. Quantities and balance group their
    // thousands with a non-breaking space entity, which the HTML parse has to decode.
    out += "<tr class=\"row\"><td>" + std::to_string(700000 + i) + "</td><td>EURUSD</td><td>" + slashStamp(i, 0) +
           "</td><td>" + slashStamp(i, 60) + "</td><td>" + (i % 3 ? "Buy" : "Sell") +
           "</td><td>Sell</td><td>1.09512</td><td>1.09612</td><td>10&nbsp;000 Stakes</td><td>10&nbsp;000 Stakes"
           "</td><td>-0.42</td><td>-0.60</td><td>10.0</td><td>9.98</td><td>11.00</td><td>9.13</td><td>10.06</td>"
           "<td>10&nbsp;009.13</td><td></td><td></td></tr>\n";
  }
  out += "</table><table class=\"datatable\"><tr><td>Balance</td><td>1</td></tr></table></body></html>\n";
  return out;
}

// Unlike the cTrader page, this one writes volumes with a comma for thousands ("1,000.50"), and
// its time headers name no UTC offset.
std::string makeMatchTrader(int positions) {
  std::string out =
      "<html><body><h2>Closed positions</h2><table><tr><td>ID</td><td>Symbol</td><td>Side</td><td>Open Time</td>"
      "<td>Volume</td><td>Open Price</td><td>Close Time</td><td>Close Price</td><td>Swap</td><td>Commission</td>"
      "<td>Profit</td><td>Reason</td></tr>\n";
  out.reserve(static_cast<size_t>(positions) * 300);
  for (int i = 0; i < positions; ++i) {
    out += "<tr><td>" + std::to_string(900000 + i) + "</td><td>EURUSD</td><td>" + (i % 3 ? "BUY" : "SELL") +
           "</td><td>" + dottedStamp(i, 0) + "</td><td>1,000.50</td><td>1.08512</td><td>" + dottedStamp(i, 60) +
           "</td><td>1.08612</td><td>-2</td><td>-5</td><td>93</td><td>TP</td></tr>\n";
  }
  // The closing row has the same 12 cells as a position but only "Total" in the first, so it is a
  // row of the table that is not a trade and must not be counted as one.
  out +=
      "<tr><td>Total</td><td></td><td></td><td></td><td></td><td></td><td></td><td></td><td></td><td></td>"
      "<td></td><td></td></tr></table></body></html>\n";
  return out;
}

// Each section opens with a title line padded with commas to the 15 fields of the deals header.
// The transactions after the deals have a header of their own, so a reader must notice where the
// section changes.
std::string makeCtraderCsv(int deals) {
  std::string out =
      "Deals,,,,,,,,,,,,,,\nDeal ID,Order ID,Symbol,Opening direction,Opening time (UTC+3),Closing time (UTC+3),"
      "Entry price,Closing price,Closing Quantity,Swap,Commissions,Pips,Balance EUR,Net EUR,Gross EUR\n";
  out.reserve(static_cast<size_t>(deals) * 160);
  for (int i = 0; i < deals; ++i) {
    // The balance holds a comma and is therefore quoted; without the quotes the row would split
    // into 16 fields and shift the net and gross amounts.
    out += std::to_string(100000 + i) + "," + std::to_string(500000 + i) + ",EURUSD," + (i % 3 ? "Buy" : "Sell") + "," +
           namedStamp(i, 0) + "," + namedStamp(i, 60) +
           ",1.09512,1.09612,0.01 Lots,-0.42,-0.60,10.0,\"10,009.13\",9.13,10.06\n";
  }
  out +=
      "Transactions,,,,,,,,,,,,,,\nID,Type,Time,Amount,,,,,,,,,,,\n1,Deposit,14 Jan 2024 10:00:00,10000,,,,,,,,,,,\n";
  return out;
}

// The last index, 99,999, still gives six-digit ids (799999 and 999999 on the HTML pages) and
// closes on 27 May 2020 at 21:19:00.
constexpr int kPositions = 100'000;

const std::string& ctraderHtml() {
  // Made on the first call and kept until the program ends, so the returned reference stays valid
  // and a run that selects other benchmarks does not build this text.
  static const std::string text = makeCtraderHtml(kPositions);
  return text;
}
const std::string& matchTrader() {
  static const std::string text = makeMatchTrader(kPositions);
  return text;
}
const std::string& ctraderCsv() {
  static const std::string text = makeCtraderCsv(kPositions);
  return text;
}

void BM_CtraderHtmlGumboParse(benchmark::State& state) { parseAlone(state, ctraderHtml()); }
void BM_CtraderHtmlDocument(benchmark::State& state) { documentOf(state, ctraderHtml()); }
void BM_CtraderHtmlExtract(benchmark::State& state) {
  // Parsed before the loop, so the time covers the extraction alone.
  const vp::HtmlDocument doc(ctraderHtml());
  size_t n = 0;
  for (auto _ : state) {
    // Overwritten on each pass, not summed, so the counter below shows the positions of one
    // extraction.
    n = vp::CtraderHtmlImporter::extractTrades(doc).size();
    benchmark::DoNotOptimize(n);
  }
  setBytes(state, ctraderHtml());
  state.counters["positions"] = static_cast<double>(n);
}
void BM_MatchTraderGumboParse(benchmark::State& state) { parseAlone(state, matchTrader()); }
void BM_MatchTraderDocument(benchmark::State& state) { documentOf(state, matchTrader()); }
void BM_MatchTraderExtract(benchmark::State& state) {
  const vp::HtmlDocument doc(matchTrader());
  size_t n = 0;
  for (auto _ : state) {
    // The page's stamps carry no zone, so the call names one; runMatchTrader passes the same.
    n = vp::MatchTraderHtmlImporter::extractTrades(doc, "UTC").size();
    benchmark::DoNotOptimize(n);
  }
  setBytes(state, matchTrader());
  state.counters["positions"] = static_cast<double>(n);
}
// The whole read of the CSV: dialect, rows, sections and deals.
void BM_CtraderCsvRead(benchmark::State& state) {
  size_t n = 0;
  for (auto _ : state) {
    n = vp::CtraderCsvImporter::extractTrades(ctraderCsv()).size();
    benchmark::DoNotOptimize(n);
  }
  setBytes(state, ctraderCsv());
  state.counters["deals"] = static_cast<double>(n);
}
// The iteration count is fixed because one pass over a text this large is already long, and real
// time makes the figure wall-clock time instead of the thread's CPU time.
BENCHMARK(BM_CtraderHtmlGumboParse)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CtraderHtmlDocument)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CtraderHtmlExtract)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatchTraderGumboParse)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatchTraderDocument)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatchTraderExtract)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CtraderCsvRead)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// This adapter and the next two give the importers one signature, as the shared helpers call them
// all alike. Each call makes a new importer, so no importer object is carried from one run to the
// next.
vp::ImportResult runCtraderHtml(vp::db::AppDatabase& db, const std::string& content) {
  return vp::CtraderHtmlImporter(db).run(content, {}, "s", "u");
}
vp::ImportResult runCtraderCsv(vp::db::AppDatabase& db, const std::string& content) {
  return vp::CtraderCsvImporter(db).run(content, {}, "s", "u");
}
vp::ImportResult runMatchTrader(vp::db::AppDatabase& db, const std::string& content) {
  return vp::MatchTraderHtmlImporter(db).run(content, {}, "s", "UTC", "u");
}

void BM_CtraderHtmlImport(benchmark::State& state) {
  const int n = importUnits();
  // The text is complete before the helper is entered, so its making stays outside the helper's
  // timed loop. The same n goes to the generator and to the helper; the two must agree.
  statement_bench::importInto(state, makeCtraderHtml(n), n, runCtraderHtml);
}
void BM_CtraderHtmlReimport(benchmark::State& state) {
  const int n = importUnits();
  statement_bench::reimport(state, makeCtraderHtml(n), n, runCtraderHtml);
}
void BM_CtraderCsvImport(benchmark::State& state) {
  const int n = importUnits();
  statement_bench::importInto(state, makeCtraderCsv(n), n, runCtraderCsv);
}
void BM_CtraderCsvReimport(benchmark::State& state) {
  const int n = importUnits();
  statement_bench::reimport(state, makeCtraderCsv(n), n, runCtraderCsv);
}
void BM_MatchTraderImport(benchmark::State& state) {
  const int n = importUnits();
  statement_bench::importInto(state, makeMatchTrader(n), n, runMatchTrader);
}
void BM_MatchTraderReimport(benchmark::State& state) {
  const int n = importUnits();
  statement_bench::reimport(state, makeMatchTrader(n), n, runMatchTrader);
}
// The two Arg values reach importInto through the state, not as a parameter, and are separate from
// n, the number of positions in the text.
BENCHMARK(BM_CtraderHtmlImport)->Arg(0)->Arg(20'000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CtraderHtmlReimport)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CtraderCsvImport)->Arg(0)->Arg(20'000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CtraderCsvReimport)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatchTraderImport)->Arg(0)->Arg(20'000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatchTraderReimport)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ctrader_match_trader_import_bench
