// A mentor's snapshot of a mentee with 20,000 trades (about 40 MB of JSON): the parse and
// tidy a worker does (time and the process's peak memory), the swap that hands it to the
// views with a trade table and the statistics listening (the part that runs on the UI
// thread), and the mentee's statistics without statistics rows under five filters and
// Last N.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <chrono>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "domain/mentoring/mentee_snapshot.h"
#include "state/providers/mentee_snapshot_provider.h"
#include "state/providers/mentor_provider.h"
#include "state/providers/stream_notifier.h"
#include "state/providers/supabase_config_provider.h"

namespace mentee_snapshot_bench {
namespace {

namespace state = vp::state;
using vp::Json;

constexpr int kTrades = 20'000;

// The process's peak resident memory so far, in MB (Linux).
double peakRssMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

std::string entryOf(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "2024-%02d-%02dT%02d:%02d:00Z", 1 + (i / 600) % 12, 1 + (i / 24) % 28, i % 24,
                i % 60);
  return buf;
}

Json column(const char* id, const char* type, const char* semantic, int order) {
  Json c = {{"id", id}, {"template_id", "tpl"}, {"display_name", id}, {"data_type", type}, {"sort_order", order},
            {"width", 120}, {"is_visible", true}};
  if (semantic) c["semantic_type"] = semantic;
  return c;
}

// The mentee's snapshot; with `statsRows`, every trade has its statistics row.
Json snapshotJson(int trades, bool statsRows) {
  Json columns = Json::array({column("cEntry", "datetime", "ENTRY_DATETIME", 0), column("cTicker", "text", "TICKER", 1),
                              column("cDir", "dropdown", "DIRECTION", 2), column("cPnl", "number", "PNL_NET", 3),
                              column("cRisk", "number", "RISK_DOLLARS", 4), column("cSetup", "dropdown", "SETUP", 5),
                              column("cTags", "multiselect", "MISTAKE_TAGS", 6), column("cPlan", "boolean", nullptr, 7),
                              column("cAsset", "text", "ASSET", 8), column("cNotes", "longtext", nullptr, 9)});
  Json rows = Json::array(), stats = Json::array(), fills = Json::array();
  for (int i = 0; i < trades; ++i) {
    const std::string id = "01JTRADE" + std::to_string(100000 + i);
    const double pnl = (i % 7) * 45.5 - 120;
    rows.push_back({{"id", id},
                    {"user_id", "mentee"},
                    {"sheet_id", "s1"},
                    {"sort_order", i},
                    {"data",
                     {{"cEntry", entryOf(i)},
                      {"cTicker", i % 2 ? "ES" : "NQ"},
                      {"cDir", i % 3 ? "Long" : "Short"},
                      {"cPnl", pnl},
                      {"cRisk", 100},
                      {"cSetup", i % 4 ? "Breakout" : "Pullback"},
                      {"cTags", i % 5 ? R"(["late","fomo"])" : "[]"},
                      {"cPlan", i % 2 == 0},
                      {"cAsset", i % 3 ? "USD" : "EUR"},
                      {"cNotes", "Entered after the first pullback; scaled out into the close."}}},
                    {"created_at", "2024-01-01T00:00:00Z"},
                    {"updated_at", "2024-01-02T00:00:00Z"},
                    {"context", "live"},
                    {"source", "import"},
                    {"fingerprint", "fp-" + id},
                    {"raw_data", R"({"broker":"x","orderId":"1234567890","account":"ABC-123"})"}});
    for (int f = 0; f < 2; ++f)
      fills.push_back({{"id", "F" + id + std::to_string(f)}, {"trade_id", id}, {"user_id", "mentee"},
                       {"fill_time", entryOf(i)}, {"side", f ? "SELL" : "BUY"}, {"price", 4500.25 + f},
                       {"quantity", 2}, {"commission", 1.24}, {"source", "import"}, {"created_at", entryOf(i)},
                       {"updated_at", entryOf(i)}});
    if (statsRows)
      stats.push_back({{"trade_id", id}, {"user_id", "mentee"}, {"entry_at", entryOf(i)}, {"ticker", "ES"},
                       {"direction", "Long"}, {"trade_result", pnl > 0 ? "WIN" : "LOSS"}, {"r_value", pnl / 100},
                       {"r_value_net", pnl / 100}, {"risk_dollars", 100}, {"pnl_net", pnl}, {"pnl_gross", pnl + 2.48},
                       {"total_fee", 2.48}, {"setup", "Breakout"}, {"asset", "USD"}, {"session", "NY"},
                       {"mistake_tags", R"(["late"])"}});
  }
  return Json{{"sheets", Json::array({{{"id", "s1"}, {"name", "Main"}, {"template_id", "tpl"}}})},
              {"trades", std::move(rows)},
              {"trade_fills", std::move(fills)},
              {"trade_stats_data", std::move(stats)},
              {"template_columns", std::move(columns)},
              {"trade_comments", Json::array()},
              {"profile", {{"display_name", "Mentee"}}}};
}

const std::string& snapshotText() {
  static const std::string text = snapshotJson(kTrades, true).dump();
  return text;
}

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double msSince(std::chrono::steady_clock::time_point started) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

// Parse and tidy, then the views' lists: the worker's part of a pull.
void BM_ParseSnapshot(benchmark::State& st) {
  const std::string& text = snapshotText();
  size_t trades = 0;
  double viewsMs = 0;
  for (auto _ : st) {
    auto snapshot = vp::mentoring::parseMenteeSnapshot(text);
    const auto started = std::chrono::steady_clock::now();
    state::prepareMenteeSnapshotViews(*snapshot);
    viewsMs = std::max(viewsMs, msSince(started));
    trades = snapshot->list("trades").size();
    benchmark::DoNotOptimize(snapshot);
  }
  st.counters["trades"] = double(trades);
  st.counters["MB"] = double(text.size()) / (1 << 20);
  st.counters["views_ms"] = viewsMs;
  st.counters["peak_rss_MB"] = peakRssMb();
}
BENCHMARK(BM_ParseSnapshot)->Unit(benchmark::kMillisecond)->Iterations(3);

std::unique_ptr<state::ProviderContainer> viewsContainer() {
  return std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
      state::supabaseClientProvider.overrideWithValue(nullptr),
      state::selectedConnectionIdProvider.overrideWith([](state::Ref&, const std::string&) {
        return std::make_shared<vp::state::ValueNotifier<std::optional<std::string>>>(std::string("c1"));
      }),
      state::mentorHiddenItemsProvider.overrideWith([](state::Ref&, const std::string&) {
        return state::StreamNotifier<std::set<std::string>>::single({});
      }),
  });
}

// The UI thread's part: the new pointer goes in; the swap alone (0), then with the trade
// table and the statistics of an open mentor view listening (they are made again at once),
// with the views' lists made on the worker as a pull makes them (1), and made by the UI
// thread, as for a snapshot that did not come through a pull (2).
void BM_StoreSnapshot(benchmark::State& st) {
  const int mode = int(st.range(0));
  const Json raw = snapshotJson(kTrades, true);
  auto c = viewsContainer();
  std::vector<state::Subscription> views;
  if (mode > 0) {
    views.push_back(c->listen(state::menteeTradesBySheetProvider("m"), [](const state::JsonMapListById&) {}));
    views.push_back(c->listen(state::menteeDomainTradeStatsProvider("m"), [](const state::TradeStatsListPtr&) {}));
  }
  double longestMs = 0, longestCpuMs = 0;
  for (auto _ : st) {
    st.PauseTiming();
    auto next = vp::mentoring::normalizeMenteeSnapshot(raw);
    if (mode != 2) state::prepareMenteeSnapshotViews(*next);
    st.ResumeTiming();
    const auto started = std::chrono::steady_clock::now();
    const double cpu = threadCpuMs();
    state::storeMenteeSnapshot(*c, "c1", std::move(next));
    longestCpuMs = std::max(longestCpuMs, threadCpuMs() - cpu);
    longestMs = std::max(longestMs, msSince(started));
  }
  st.counters["longest_stall_ms"] = longestMs;
  st.counters["longest_stall_cpu_ms"] = longestCpuMs;
  st.counters["stats"] = double(c->read(state::menteeDomainTradeStatsProvider("m"))->size());
}
BENCHMARK(BM_StoreSnapshot)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(6);

// A trade update heard on the mentee trades channel, patched into the loaded snapshot on
// the UI thread with the same views listening: the patch, then the views made again.
void BM_TradePatch(benchmark::State& st) {
  auto c = viewsContainer();
  auto first = vp::mentoring::parseMenteeSnapshot(snapshotText());
  state::prepareMenteeSnapshotViews(*first);
  state::storeMenteeSnapshot(*c, "c1", std::move(first));
  std::vector<state::Subscription> views;
  views.push_back(c->listen(state::menteeTradesBySheetProvider("m"), [](const state::JsonMapListById&) {}));
  views.push_back(c->listen(state::menteeDomainTradeStatsProvider("m"), [](const state::TradeStatsListPtr&) {}));
  double longestMs = 0, longestCpuMs = 0;
  int i = 0;
  for (auto _ : st) {
    Json row = c->read(state::menteeDataProvider("c1"))->list("trades")[size_t(i * 97 % kTrades)];
    row["data"]["cPnl"] = 10.0 * ++i;
    const auto started = std::chrono::steady_clock::now();
    const double cpu = threadCpuMs();
    state::applyMenteeTradeChange(*c, "c1", row);
    longestCpuMs = std::max(longestCpuMs, threadCpuMs() - cpu);
    longestMs = std::max(longestMs, msSince(started));
  }
  st.counters["longest_stall_ms"] = longestMs;
  st.counters["longest_stall_cpu_ms"] = longestCpuMs;
}
BENCHMARK(BM_TradePatch)->Unit(benchmark::kMillisecond)->Iterations(4);

// Statistics from the cells (no statistics rows) under five filters and Last N, made again
// at each filter change.
void BM_MenteeDomainTradeStats(benchmark::State& st) {
  const auto snapshot = vp::mentoring::normalizeMenteeSnapshot(snapshotJson(kTrades, false));
  // Every trade's record is made once per snapshot, with its views, on the pull's worker.
  const auto started = std::chrono::steady_clock::now();
  state::prepareMenteeSnapshotViews(*snapshot);
  st.counters["views_on_worker_ms"] = msSince(started);
  auto c = viewsContainer();
  c->notifier(state::menteeDataProvider("c1")).set(snapshot);
  const vp::mentoring::MentorFilterState filters = {{"cDir", "Long,Short"},
                                                    {"cPnl", "-200,"},
                                                    {"cTags", "late,fomo"},
                                                    {"cEntry", "2024-01-01||2024-12-31||1,2,3,4,5,6,7"},
                                                    {"cNotes", "pullback"},
                                                    {vp::mentoring::kLastNTradesKey, "15000"}};
  size_t kept = 0;
  bool flip = false;
  for (auto _ : st) {
    // A filter change is what makes the statistics again.
    auto next = filters;
    next["cTicker"] = flip ? "" : "e";
    flip = !flip;
    c->notifier(state::mentorFilterStateProvider("m")).set(next);
    kept = c->read(state::menteeDomainTradeStatsProvider("m"))->size();
  }
  st.counters["records"] = double(kept);
}
BENCHMARK(BM_MenteeDomainTradeStats)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace mentee_snapshot_bench
