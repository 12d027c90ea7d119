// The cloud row format of trades: 50,000 trades, each with about 2 kB of cells, serialised
// to their cloud objects and written out as text, then read back from that text into
// records, against the same objects dumped and parsed as plain JSON with no typing rules.
// Reported as rows per second; the typed round trip should cost at most twice the plain one.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "data/database/tables/trades.h"
#include "services/sync_helpers.h"

namespace sync_helpers_bench {
namespace {

using namespace vp;

constexpr int kRows = 50000;
// Distinct rows, cycled to make up kRows: the work per row is the same, the memory is not.
constexpr int kDistinct = 5000;

db::Trade makeTrade(int i) {
  db::Trade t;
  t.id = "trade-" + std::to_string(i);
  t.userId = "user-1";
  t.sheetId = "sheet-1";
  for (int c = 0; c < 90; ++c) {
    const std::string key = "col_" + std::to_string(c) + "_" + std::to_string(i % 7);
    if (c % 3 == 0) t.data[key] = 100.25 + i + c;
    else if (c % 3 == 1) t.data[key] = "text value " + std::to_string(i * 31 + c);
    else t.data[key] = i + c;
  }
  t.sortOrder = i;
  t.createdAt = 1736935200 + i;
  t.updatedAt = 1736935200 + 2 * i;
  t.context = "live";
  t.source = "csv_import";
  t.fingerprint = "fp-" + std::to_string(i);
  t.rare.toWrite().verifiedAt = 1736935200 + 3 * i;
  t.verificationVersion = 1;
  return t;
}

struct Rows {
  std::vector<db::Trade> trades;
  std::vector<std::string> texts;  // each trade's cloud object as text
  size_t dataBytes = 0;
};

const Rows& rows() {
  static const Rows r = [] {
    Rows out;
    for (int i = 0; i < kDistinct; ++i) {
      out.trades.push_back(makeTrade(i));
      out.texts.push_back(serializeTrade(out.trades.back(), std::string("tpl-1")).dump());
      out.dataBytes += out.trades.back().data.dump().size();
    }
    return out;
  }();
  return r;
}

void report(benchmark::State& st) {
  st.SetItemsProcessed(int64_t(st.iterations()) * kRows);
  st.counters["data_bytes_per_row"] = double(rows().dataBytes) / kDistinct;
}

void BM_TypedTradeRoundTrip(benchmark::State& st) {
  const Rows& r = rows();
  const std::optional<std::string> templateId = "tpl-1";
  for (auto _ : st) {
    size_t bytes = 0;
    for (int i = 0; i < kRows; ++i) {
      const std::string sent = serializeTrade(r.trades[i % kDistinct], templateId).dump();
      bytes += sent.size();
      auto record = deserializeTrade(Json::parse(r.texts[i % kDistinct]));
      benchmark::DoNotOptimize(record);
    }
    benchmark::DoNotOptimize(bytes);
  }
  report(st);
}
BENCHMARK(BM_TypedTradeRoundTrip)->Unit(benchmark::kMillisecond);

// The floor: the same objects written out and read in without any rule of the format.
void BM_PlainJsonTradeRoundTrip(benchmark::State& st) {
  const Rows& r = rows();
  std::vector<Json> objects;
  for (const auto& text : r.texts) objects.push_back(Json::parse(text));
  for (auto _ : st) {
    size_t bytes = 0;
    for (int i = 0; i < kRows; ++i) {
      const std::string sent = objects[i % kDistinct].dump();
      bytes += sent.size();
      Json parsed = Json::parse(r.texts[i % kDistinct]);
      benchmark::DoNotOptimize(parsed);
    }
    benchmark::DoNotOptimize(bytes);
  }
  report(st);
}
BENCHMARK(BM_PlainJsonTradeRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sync_helpers_bench
