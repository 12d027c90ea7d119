#pragma once
// What the HTML statement benchmarks measure alike: gumbo's parse alone and the reader's
// document, over one statement text.
#include <gumbo.h>

#include <benchmark/benchmark.h>

#include <string>

#include "services/import/reading/html_document.h"
#include "statement_bench_support.h"

namespace statement_bench {

// gumbo with its own allocator, tree freed by it afterwards (untimed).
inline void parseAlone(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, text.data(), text.size());
    benchmark::DoNotOptimize(out);
    state.PauseTiming();
    gumbo_destroy_output(&kGumboDefaultOptions, out);  // a flat table: no deep recursion
    state.ResumeTiming();
  }
  setBytes(state, text);
}

// The reader: pre-scan, gumbo into the arena, and the arena dropped.
inline void documentOf(benchmark::State& state, const std::string& text) {
  size_t arena = 0;
  for (auto _ : state) {
    vp::HtmlDocument doc(text);
    arena = doc.arenaBytes();
    benchmark::DoNotOptimize(arena);
  }
  setBytes(state, text);
  state.counters["arena_x_text"] = static_cast<double>(arena + text.size()) / static_cast<double>(text.size());
}

}  // namespace statement_bench
