// MetaTrader statements: generated MT4 detailed statements (one ticket per cycle) and MT5
// reports (Positions, then Orders and Deals that are never read). Measured: gumbo's parse
// alone, the extraction over a parsed document (its share of the parse time), the
// arena's bytes against the text (counters "arena_x_text"), and the imports into an empty
// sheet, into one of 20,000 trades, and again (all duplicates). Parse and extraction use
// 100,000 tickets; the imports use 10,000 (VP_BENCH_FULL=1: 100,000).
#include <cstdio>
#include <cstdlib>

#include "services/import/importers/mt4_html_importer.h"
#include "services/import/importers/mt5_html_importer.h"
#include "html_statement_bench.h"
#include "services/import/reading/html_document.h"
#include "statement_bench_support.h"

namespace metatrader_import_bench {
namespace {

using statement_bench::setBytes;
using statement_bench::importUnits;
using statement_bench::parseAlone;
using statement_bench::documentOf;

std::string stamp(int i, int offsetSeconds) {
  const int s = i * 120 + offsetSeconds;  // one ticket every two minutes
  const int day = 1 + (s / 86400) % 28, month = 1 + (s / (86400 * 28)) % 12, year = 2020 + s / (86400 * 28 * 12);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d.%02d.%02d %02d:%02d:%02d", year, month, day, (s / 3600) % 24, (s / 60) % 60,
                s % 60);
  return buf;
}

std::string makeMt4(int tickets) {
  std::string out =
      "<html><head><title>Statement: 1 - Bench</title></head><body><div align=center><table cellspacing=1 "
      "cellpadding=3 border=0>\n<tr align=left><td colspan=13><b>Closed Transactions:</b></td></tr>\n";
  out.reserve(static_cast<size_t>(tickets) * 520);
  const char* symbols[] = {"EURUSD", "GBPUSD", "USDJPY", "XAUUSD"};
  for (int i = 0; i < tickets; ++i) {
    out += std::string(i % 2 ? "<tr bgcolor=\"#E0E0E0\" align=right>" : "<tr align=right>") + "<td>" +
           std::to_string(100000 + i) + "</td><td class=msdate nowrap>" + stamp(i, 0) +
           "</td><td>" + (i % 3 ? "buy" : "sell") + "</td><td class=mspt>1.00</td><td>" + symbols[i % 4] +
           "</td><td style=\"mso-number-format:0\\.00000;\">1.10000</td><td>&nbsp;</td><td>&nbsp;</td>"
           "<td class=msdate nowrap>" +
           stamp(i, 60) +
           "</td><td style=\"mso-number-format:0\\.00000;\">1.10050</td><td class=mspt>-7.00</td>"
           "<td class=mspt>0.00</td><td class=mspt>-0.12</td><td class=mspt>1 050.00</td></tr>\n";
  }
  out += "<tr align=left><td colspan=13><b>Open Trades:</b></td></tr>\n</table></div></body></html>\n";
  return out;
}

std::string makeMt5(int positions) {
  std::string out =
      "<html><head><title>1: Bench - Trade History Report</title></head><body><div align=\"center\"><table "
      "cellspacing=\"1\" cellpadding=\"3\" border=\"0\">\n<tr align=\"center\"><th colspan=\"14\"><div><b>Positions"
      "</b></div></th></tr>\n";
  out.reserve(static_cast<size_t>(positions) * 1200);
  for (int i = 0; i < positions; ++i) {
    out += "<tr bgcolor=\"#FFFFFF\" align=\"right\"><td>" + stamp(i, 0) + "</td><td>" + std::to_string(500000 + i) +
           "</td><td>EURUSD</td><td>" + (i % 3 ? "buy" : "sell") +
           "</td><td class=\"hidden\" colspan=\"8\"></td><td>1.00</td><td>1.09500</td><td></td><td></td><td>" +
           stamp(i, 60) + "</td><td>1.09600</td><td>-0.50</td><td>-0.10</td><td colspan=\"2\">10.00</td></tr>\n";
  }
  out += "<tr align=\"center\"><th colspan=\"14\"><div><b>Orders</b></div></th></tr>\n";
  for (int i = 0; i < positions; ++i) {
    out += "<tr bgcolor=\"#FFFFFF\" align=\"right\"><td>" + stamp(i, 0) + "</td><td>" + std::to_string(700000 + i) +
           "</td><td>EURUSD</td><td>buy</td><td>1.00 / 1.00</td><td>market</td><td></td><td></td><td>" +
           stamp(i, 0) + "</td><td>filled</td><td></td><td colspan=\"3\"></td></tr>\n";
  }
  out += "<tr align=\"center\"><th colspan=\"14\"><div><b>Deals</b></div></th></tr>\n";
  for (int i = 0; i < 2 * positions; ++i) {
    out += "<tr bgcolor=\"#F7F7F7\" align=\"right\"><td>" + stamp(i / 2, (i % 2) * 60) + "</td><td>" +
           std::to_string(900000 + i) + "</td><td>EURUSD</td><td>buy</td><td>" + (i % 2 ? "out" : "in") +
           "</td><td>1.00</td><td>1.09500</td><td>7001</td><td>-0.25</td><td>0.00</td><td>0.00</td><td>0.00</td>"
           "<td>10 000.00</td><td></td></tr>\n";
  }
  out += "</table></div></body></html>\n";
  return out;
}

constexpr int kTickets = 100'000;

const std::string& mt4Text() {
  static const std::string text = makeMt4(kTickets);
  return text;
}
const std::string& mt5Text() {
  static const std::string text = makeMt5(kTickets);
  return text;
}

void BM_Mt4GumboParse(benchmark::State& state) { parseAlone(state, mt4Text()); }
void BM_Mt4Document(benchmark::State& state) { documentOf(state, mt4Text()); }
void BM_Mt4Extract(benchmark::State& state) {
  const vp::HtmlDocument doc(mt4Text());
  size_t n = 0;
  for (auto _ : state) {
    n = vp::Mt4HtmlImporter::extractTrades(doc, "UTC").size();
    benchmark::DoNotOptimize(n);
  }
  setBytes(state, mt4Text());
  state.counters["tickets"] = static_cast<double>(n);
}
void BM_Mt5GumboParse(benchmark::State& state) { parseAlone(state, mt5Text()); }
void BM_Mt5Document(benchmark::State& state) { documentOf(state, mt5Text()); }
void BM_Mt5Extract(benchmark::State& state) {
  const vp::HtmlDocument doc(mt5Text());
  size_t n = 0;
  for (auto _ : state) {
    n = vp::Mt5HtmlImporter::extractPositions(doc, "UTC").size();
    benchmark::DoNotOptimize(n);
  }
  setBytes(state, mt5Text());
  state.counters["positions"] = static_cast<double>(n);
}
BENCHMARK(BM_Mt4GumboParse)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mt4Document)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mt4Extract)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mt5GumboParse)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mt5Document)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mt5Extract)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

vp::ImportResult runMt4(vp::db::AppDatabase& db, const std::string& content) {
  return vp::Mt4HtmlImporter(db).run(content, {}, "s", "UTC", "u");
}
vp::ImportResult runMt5(vp::db::AppDatabase& db, const std::string& content) {
  return vp::Mt5HtmlImporter(db).run(content, {}, "s", "UTC", "u");
}

void BM_Mt4Import(benchmark::State& state) {
  const int n = importUnits();
  statement_bench::importInto(state, makeMt4(n), n, runMt4);
}
void BM_Mt4Reimport(benchmark::State& state) {
  const int n = importUnits();
  statement_bench::reimport(state, makeMt4(n), n, runMt4);
}
void BM_Mt5Import(benchmark::State& state) {
  const int n = importUnits();
  statement_bench::importInto(state, makeMt5(n), n, runMt5);
}
void BM_Mt5Reimport(benchmark::State& state) {
  const int n = importUnits();
  statement_bench::reimport(state, makeMt5(n), n, runMt5);
}
BENCHMARK(BM_Mt4Import)->Arg(0)->Arg(20'000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mt4Reimport)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mt5Import)->Arg(0)->Arg(20'000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mt5Reimport)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace metatrader_import_bench
