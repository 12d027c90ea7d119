// Reading a large statement: decode + record split, and the whole preview build.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <string>
#include <vector>

#include "services/import/reading/content_parser.h"
#include "services/import/reading/csv_reader.h"
#include "services/import/reading/import_file_decoder.h"

namespace import_read_bench {
namespace {

constexpr int kRows = 500000;

// About 50 MB: 500,000 rows of ~100 bytes, with a quoted cell now and then.
std::string makeStatement() {
  {
    std::string s;
    s.reserve(size_t(kRows) * 104 + 200);
    s += "Entry Time,Exit Time,Symbol,Side,Qty,Entry Price,Exit Price,Commission,PnL,Exchange,Note\r\n";
    char line[256];
    for (int i = 0; i < kRows; ++i) {
      int len = std::snprintf(line, sizeof line,
                              "2024-03-%02d %02d:%02d:%02d,2024-03-%02d %02d:%02d:%02d,SYM%04d,%s,%d,%d.%02d,"
                              "%d.%02d,1.25,%s%d.%02d,NASDAQ,%s\r\n",
                              1 + i % 28, i % 24, i % 60, (i * 7) % 60, 1 + i % 28, (i + 1) % 24, (i * 3) % 60,
                              (i * 11) % 60, i % 9999, i % 2 ? "Buy" : "Sell", 1 + i % 500, 100 + i % 900, i % 100,
                              100 + (i * 3) % 900, (i * 7) % 100, i % 3 ? "" : "-", i % 1000, i % 100,
                              i % 10 ? "plain note here" : "\"quoted, with \"\"comma\"\"\"");
      s.append(line, size_t(len));
    }
    return s;
  }
}

double gFileMb = 0;

void reportMemory(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  double fileMb = gFileMb;
  state.counters["file_MB"] = fileMb;
  state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024.0;
  state.counters["peak_per_file"] = double(usage.ru_maxrss) / 1024.0 / fileMb;
}

// The bytes are moved into the decoder, as the import does with a file it read: their copy
// is made outside the timing.
void BM_DecodeAndSplit(benchmark::State& state) {
  static const std::string bytes = makeStatement();
  gFileMb = double(bytes.size()) / (1024.0 * 1024.0);
  for (auto _ : state) {
    state.PauseTiming();
    std::string read = bytes;
    state.ResumeTiming();
    std::string text = vp::decodeImportFile(std::move(read));
    vp::CsvDialect dialect = vp::chooseCsvDialect(text);
    vp::CsvReader reader(text, dialect.delimiter, dialect.bodyStart);
    std::vector<std::string_view> cells;
    size_t count = 0;
    while (reader.next(cells)) count += cells.size();
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
  reportMemory(state);
}
BENCHMARK(BM_DecodeAndSplit)->Unit(benchmark::kMillisecond);

// The file's bytes are moved into the decoder, as the import does with a file it read,
// so the peak is the text plus the row table.
void BM_ParseContent(benchmark::State& state) {
  int64_t total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string bytes = makeStatement();
    gFileMb = double(bytes.size()) / (1024.0 * 1024.0);
    total += int64_t(bytes.size());
    state.ResumeTiming();
    std::string text = vp::decodeImportFile(std::move(bytes));
    vp::ImportPreview preview = vp::parseContent(text);
    benchmark::DoNotOptimize(preview.totalRows);
    state.PauseTiming();
    preview = {};
    text = {};
    state.ResumeTiming();
  }
  state.SetBytesProcessed(total);
  reportMemory(state);
}
BENCHMARK(BM_ParseContent)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace import_read_bench
