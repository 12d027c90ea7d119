// Order reconstruction under load: 100,000 order rows of a futures file (20 contracts,
// cycles of 1 to 3 entries and exits with flips, some skipped statuses and bad rows),
// read with the import's date-time parser, paired and priced.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "services/import/orders/manual_order_importer.h"

namespace order_reconstruction_bench {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Turns a non-negative count of seconds into a date with months of 28 days, so the day is valid in
// any month. Second 699,993, the last of 100,000 rows, is day 8 with 8,793 s left:
// 2024-01-09T02:26:33Z. Dates repeat after 336 days.
std::string isoAt(int64_t seconds) {
  const int64_t day = seconds / 86400, rest = seconds % 86400;
  char buf[40];
  std::snprintf(buf, sizeof buf, "2024-%02d-%02dT%02d:%02d:%02dZ", static_cast<int>(1 + day / 28 % 12),
                static_cast<int>(1 + day % 28), static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                static_cast<int>(rest % 60));
  return buf;
}

Rows makeRows(int count) {
  static const char* const roots[] = {"ES", "NQ", "MES", "MNQ", "CL", "GC", "RTY", "YM", "ZN", "ZB"};
  static const char* const months[] = {"H5", "Z4"};
  std::mt19937 rng(11);
  Rows rows;
  rows.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const int symbol = i % 20;
    std::string ticker = "CME:" + std::string(roots[symbol % 10]) + months[symbol / 10];
    // Rows go round the 20 contracts, so i / 20 is the round: each contract gets three buys, then
    // two sells, 140 s apart. Quantities are drawn regardless of side, so the two need not cancel
    // out.
    const char* side = (i / 20) % 5 < 3 ? "Buy" : "Sell";
    // 97 and 211 share no factor with 20, so the cancelled and the unpriced rows move through all
    // the contracts; row 0 is both.
    const char* status = i % 97 == 0 ? "Cancelled" : "Filled";
    std::string qty = std::to_string(1 + rng() % 4);
    std::string price = "$" + std::to_string(4000 + rng() % 1000) + "." + std::to_string(rng() % 100);
    if (i % 211 == 0) price = "n/a";
    // The cell order must match the index map in BM_ReconstructOrders, which finds columns 0 to 8
    // by position.
    rows.push_back({ticker, side, qty, price, isoAt(int64_t{i} * 7), status, "(1.25)", "0.10",
                    "ORD" + std::to_string(i)});
  }
  return rows;
}

void BM_ReconstructOrders(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const Rows rows = makeRows(count);
  const std::map<vp::OrderField, int> index{
      {vp::OrderField::ticker, 0},     {vp::OrderField::side, 1},       {vp::OrderField::quantity, 2},
      {vp::OrderField::price, 3},      {vp::OrderField::fillTime, 4},   {vp::OrderField::status, 5},
      {vp::OrderField::commission, 6}, {vp::OrderField::fee, 7},        {vp::OrderField::externalId, 8}};
  vp::ReconstructionConfig config;
  config.assetClass = vp::OrderAssetClass::futures;
  vp::ManualOrderImporter importer(config);
  const vp::FillTimeParser parser = vp::makeFillTimeParser(vp::makeDateTimeOptions(std::nullopt, "UTC"));
  if (!vp::bench::haveItems(state, "rows", count)) return;
  size_t trades = 0;
  for (auto _ : state) {
    auto result = importer.run(index, parser, rows);
    trades = result.trades.size();
    benchmark::DoNotOptimize(result);
    // Ends the run when nothing was paired, so an empty result can't read as a fast time.
    if (!vp::bench::requireDone(state, trades > 0, "no trade was reconstructed")) break;
  }
  state.counters["trades"] = static_cast<double>(trades);
  state.SetItemsProcessed(state.iterations() * count);
  // The flag multiplies the count by the iterations and divides by the time: 100,000 rows at 50 ms
  // an iteration give 2,000,000.
  state.counters["rows_per_s"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReconstructOrders)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace order_reconstruction_bench
