#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>

namespace vp::bench {

// Google Benchmark ends with 0 when its filter names no case, so a mistyped or renamed case
// read as a pass that measured nothing. A run that ran nothing says which filter it was and
// fails.
inline bool runSelectedBenchmarks(benchmark::BenchmarkReporter* reporter = nullptr) {
  const size_t ran =
      reporter != nullptr ? benchmark::RunSpecifiedBenchmarks(reporter) : benchmark::RunSpecifiedBenchmarks();
  if (ran == 0) {
    std::fprintf(stderr, "no benchmark matches the filter \"%s\": nothing was measured\n",
                 benchmark::GetBenchmarkFilter().c_str());
    return false;
  }
  return true;
}

}  // namespace vp::bench
