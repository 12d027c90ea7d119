// Mapping suggestions for the headers of a statement, against the default template's 33
// columns and the whole field registry, as the wizard asks for them: a 50 MB header that
// is one unclosed quoted field, a 500-column header, and a header row of 100,000 cells.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "data/database/seed/default_template.h"
#include "data/database/seed/field_registry_seed.h"
#include "services/import/mapping/mapping_suggestions.h"

namespace mapping_suggestions_bench {
namespace {

struct Targets {
  std::vector<vp::MappingColumn> columns;
  std::vector<vp::RegistryField> registry;
};

const Targets& targets() {
  static const Targets t = [] {
    Targets out;
    for (const auto& c : vp::db::buildDefaultTemplateColumns("tpl", 0))
      out.columns.push_back({*c.id, *c.displayName, c.semanticType.value_or(std::nullopt)});
    for (const auto& f : vp::db::getFieldRegistrySeedData())
      out.registry.push_back({*f.semanticType, *f.defaultDisplayName});
    return out;
  }();
  return t;
}

void runSuggestions(benchmark::State& state, const std::vector<std::string>& headers) {
  const Targets& t = targets();
  for (auto _ : state) {
    auto s = vp::suggestMappings(headers, t.columns, t.registry, {"RISK_RESULT"});
    benchmark::DoNotOptimize(s.data());
  }
  state.counters["headers"] = double(headers.size());
}

// The first cell of a file that opens a quote and never closes it: 50 MB of rows.
void BM_SuggestFor50MbHeaderCell(benchmark::State& state) {
  std::string cell;
  cell.reserve(50u << 20);
  const std::string line = "\"2024-03-07 14:30,2024-03-07 15:00,AAPL,Long,100,187.50,188.25,1.25,75.00\n";
  while (cell.size() < (50u << 20)) cell += line;
  runSuggestions(state, {cell});
}
BENCHMARK(BM_SuggestFor50MbHeaderCell)->Unit(benchmark::kMillisecond);

std::vector<std::string> wideHeader(size_t count) {
  static const char* kNames[] = {"Entry Time", "Exit Time", "Symbol", "Side", "Qty", "Entry Price",
                                 "Exit Price", "Commission", "Fee", "PnL", "Notes", "Account"};
  std::vector<std::string> headers;
  headers.reserve(count);
  for (size_t i = 0; i < count; ++i) headers.push_back(std::string(kNames[i % 12]) + " " + std::to_string(i / 12));
  return headers;
}

void BM_SuggestFor500Columns(benchmark::State& state) { runSuggestions(state, wideHeader(500)); }
BENCHMARK(BM_SuggestFor500Columns)->Unit(benchmark::kMillisecond);

void BM_SuggestFor100000Columns(benchmark::State& state) { runSuggestions(state, wideHeader(100000)); }
BENCHMARK(BM_SuggestFor100000Columns)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace mapping_suggestions_bench
