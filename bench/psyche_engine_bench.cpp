// The whole behavioural analysis, `PsycheEngine::analyze`, from closed trades to the
// profile, over growing journals.
#include <benchmark/benchmark.h>

#include <map>

#include "domain/psyche/psyche_engine.h"
#include "psyche_input.h"

namespace {

const vp::PsycheInput& input(size_t n) {
  static std::map<size_t, vp::PsycheInput> inputs;
  auto it = inputs.find(n);
  if (it == inputs.end()) it = inputs.emplace(n, vp::bench::makeInput(n)).first;
  return it->second;
}

void BM_PsycheAnalyze(benchmark::State& st) {
  const auto& in = input(static_cast<size_t>(st.range(0)));
  for (auto _ : st) benchmark::DoNotOptimize(vp::PsycheEngine::analyze(in));
  st.counters["trades"] = static_cast<double>(st.range(0));
}
BENCHMARK(BM_PsycheAnalyze)->Arg(1000)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
