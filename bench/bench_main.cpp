#include "selected_benchmarks.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const bool ran = vp::bench::runSelectedBenchmarks();
  benchmark::Shutdown();
  return ran ? 0 : 1;
}
