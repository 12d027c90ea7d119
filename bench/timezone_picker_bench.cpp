// The time-zone picker's list: every zone of the system's database with its present offset
// and label, sorted, made once per opening. Compared with reading the zone names alone
// (the goal is at most three times that) and with reading each zone's offset, the lookup
// the list cannot do without. A keystroke only filters the list.
#include <benchmark/benchmark.h>

#include <date/tz.h>

#include <chrono>
#include <string>
#include <vector>

#include "domain/utils/time_utils.h"
#include "domain/utils/timezone_labels.h"

namespace timezone_picker_bench {
namespace {

// The zone files load on first use; every case measures the warm database.
void warmZones() {
  static const bool warmed = [] {
    benchmark::DoNotOptimize(vp::buildTimezoneZoneList(vp::nowMs()));
    return true;
  }();
  (void)warmed;
}

void BM_ReadZoneNames(benchmark::State& state) {
  warmZones();
  for (auto _ : state) {
    std::vector<std::string> names;
    const auto& db = date::get_tzdb();
    names.reserve(db.zones.size());
    for (const auto& zone : db.zones) names.emplace_back(zone.name());
    benchmark::DoNotOptimize(names.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(date::get_tzdb().zones.size()));
}
BENCHMARK(BM_ReadZoneNames)->Unit(benchmark::kMicrosecond);

// The one lookup the list cannot do without: each zone's offset at one instant.
void BM_ReadZoneOffsets(benchmark::State& state) {
  warmZones();
  const auto now = date::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  for (auto _ : state) {
    long total = 0;
    for (const auto& zone : date::get_tzdb().zones) total += zone.get_info(now).offset.count();
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(date::get_tzdb().zones.size()));
}
BENCHMARK(BM_ReadZoneOffsets)->Unit(benchmark::kMicrosecond);

void BM_BuildAndSortZoneList(benchmark::State& state) {
  warmZones();
  const int64_t now = vp::nowMs();
  for (auto _ : state) {
    auto list = vp::buildTimezoneZoneList(now);
    benchmark::DoNotOptimize(list.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(date::get_tzdb().zones.size()));
}
BENCHMARK(BM_BuildAndSortZoneList)->Unit(benchmark::kMicrosecond);

void BM_FilterZoneList(benchmark::State& state) {
  warmZones();
  const auto list = vp::buildTimezoneZoneList(vp::nowMs());
  for (auto _ : state) {
    auto shown = vp::filterTimezoneZones(list, " KOLKATA ");
    benchmark::DoNotOptimize(shown.data());
  }
}
BENCHMARK(BM_FilterZoneList)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace timezone_picker_bench
