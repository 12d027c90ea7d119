// The whole behavioural analysis, `PsycheEngine::analyze`, from closed trades to the
// profile, over growing journals.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <map>
#include <utility>

#include "domain/psyche/psyche_engine.h"
#include "domain/psyche/trade_signals.h"
#include "psyche_input.h"

namespace psyche_engine_bench {
namespace {

// The cells by trade position, as the profile holders hand them over; `byId` keeps only the
// by-id maps, the slower form tests and small callers fill.
const vp::PsycheInput& input(size_t n, bool byId = false) {
  static std::map<std::pair<size_t, bool>, vp::PsycheInput> inputs;
  auto it = inputs.find({n, byId});
  if (it == inputs.end()) {
    vp::PsycheInput in = vp::bench::makeInput(n);
    if (!byId) in.cells = vp::psycheCellsByPosition(in);
    it = inputs.emplace(std::pair{n, byId}, std::move(in)).first;
  }
  return it->second;
}

void BM_PsycheAnalyze(benchmark::State& st) {
  const auto& in = input(static_cast<size_t>(st.range(0)));
  if (!vp::bench::haveItems(st, "trades", static_cast<double>(in.trades->size()))) return;
  for (auto _ : st) benchmark::DoNotOptimize(vp::PsycheEngine::analyze(in));
}
BENCHMARK(BM_PsycheAnalyze)->Arg(1000)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_PsycheAnalyzeByIdMaps(benchmark::State& st) {
  const auto& in = input(static_cast<size_t>(st.range(0)), /*byId=*/true);
  if (!vp::bench::haveItems(st, "trades", static_cast<double>(in.trades->size()))) return;
  for (auto _ : st) benchmark::DoNotOptimize(vp::PsycheEngine::analyze(in));
}
BENCHMARK(BM_PsycheAnalyzeByIdMaps)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace psyche_engine_bench
