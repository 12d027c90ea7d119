// Rebuilding the statistics rows of a 33-column sheet's trades, inside one outer
// transaction: the bulk pass of the upgrade steps (TradeStatsRebuilder::rebuildAll: the
// sheet and its columns read once, new rows in multi-row inserts), one rebuilder's
// rebuild() per trade, and one syncTradeStats call per trade (over 50,000 trades with
// VP_BENCH_FULL set only). Each round must leave every row with its values.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "data/database/app_database.h"
#include "data/database/helpers/sync_trade_stats.h"
#include "domain/utils/json.h"

namespace stats_rebuild_bench {
namespace {

using vp::Json;

constexpr const char* kTypes[33] = {
    "ENTRY_DATETIME", "EXIT_DATETIME", "TICKER",      "SESSION",         "DIRECTION",
    "SCENARIO_RESULT", "TRADE_RESULT", "RISK_RESULT", "NET_RISK_RESULT", "ONE_TO_ONE",
    "ENTRY_QUALITY",  "MAX_R",         "MAE_R",       "STYLE",           "STOP_TYPE",
    "RISK_DOLLARS",   "STOP_TICKS",    "PLANNED_RISK_DOLLARS", "QUANTITY", "FEE",
    "TOTAL_FEE",      "COMMISSIONS",   "PNL_GROSS",   "PNL_NET",         "R_DOLLARS",
    "SETUP",          "FOLLOWED_PLAN", "EMOTION_BEFORE", "MISTAKE_TAGS", "CONDITIONS",
    "PLANNED_RR",     "HIGHER_TF_BIAS", "ASSET"};

Json cellsFor(int i) {
  Json d = Json::object();
  const int day = 1 + i % 28;
  d["c0"] = std::string("2024-02-") + (day < 10 ? "0" : "") + std::to_string(day) + "T10:15:00Z";
  d["c1"] = "2024-03-10T11:00:00Z";
  d["c2"] = i % 2 ? "ESZ4" : "AAPL";
  d["c3"] = "[\"New York\"]";
  d["c4"] = i % 3 ? "Long" : "sell";
  d["c5"] = "win";
  d["c6"] = i % 4 ? "Take Profit" : "stop";
  d["c7"] = "1.5";
  d["c8"] = "1,4";
  d["c9"] = true;
  d["c10"] = "3";
  d["c11"] = 2.5;
  d["c12"] = "-0.5";
  d["c13"] = "Scalp";
  d["c14"] = "Hard";
  d["c15"] = "0";
  d["c16"] = "8";
  d["c17"] = "100";
  d["c18"] = "2";
  d["c19"] = "1.25";
  d["c21"] = "2.5";
  d["c22"] = "150";
  d["c23"] = "146.25";
  d["c24"] = "100";
  d["c25"] = "ORB";
  d["c26"] = "true";
  d["c27"] = "Calm";
  d["c28"] = "[\"FOMO\"]";
  d["c29"] = "[\"PDH\",\"VWAP\"]";
  d["c30"] = "2";
  d["c31"] = "bullish";
  d["c32"] = "USD";
  return d;
}

enum class Pass { perCall, oneRun, bulk };

void rebuildAll(benchmark::State& state, Pass pass) {
  const int trades = static_cast<int>(state.range(0));
  vp::bench::TempFolder folder("stats_bench");
  const auto root = folder.path();
  {
    vp::db::AppDatabase db([&] { return root; });
    auto& c = db.connection();
    c.transaction([&] {
      c.run("INSERT INTO table_templates (id, user_id, name, created_at, updated_at) "
            "VALUES ('tpl', 'u', 'T', 0, 0)");
      c.run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) "
            "VALUES ('s', 'u', 'tpl', 'S', 0, 0)");
      for (int k = 0; k < 33; ++k)
        c.run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, "
              "data_type, sort_order, created_at, updated_at) VALUES (?, 'tpl', ?, ?, 'text', ?, 0, 0)",
              "c" + std::to_string(k), std::string(kTypes[k]), std::string(kTypes[k]), k);
      for (int i = 0; i < trades; ++i)
        c.run("INSERT INTO trades (id, user_id, sheet_id, data, created_at, updated_at) "
              "VALUES (?, 'u', 's', ?, 0, 0)",
              "t" + std::to_string(i), vp::toCompactJson(cellsFor(i)));
    });
    std::vector<std::string> ids;
    for (int i = 0; i < trades; ++i) ids.push_back("t" + std::to_string(i));
    if (!vp::bench::haveItems(state, "trades", trades)) return;
    for (auto _ : state) {
      // Each round writes every row afresh: a rebuild that finds its row as it would make it
      // leaves it alone.
      state.PauseTiming();
      c.run("DELETE FROM trade_stats_data");
      state.ResumeTiming();
      c.transaction([&] {
        if (pass == Pass::bulk) {
          vp::db::TradeStatsRebuilder(c).rebuildAll(ids);
        } else if (pass == Pass::oneRun) {
          vp::db::TradeStatsRebuilder run(c);
          for (const auto& id : ids) run.rebuild(id);
        } else {
          for (const auto& id : ids) vp::db::syncTradeStats(db, id);
        }
      });
      state.PauseTiming();
      // Every trade's row, each with the net P&L and the normalised result of its cells.
      const int64_t rows =
          c.queryInt("SELECT COUNT(*) FROM trade_stats_data WHERE pnl_net = 146.25 AND user_id = 'u' AND "
                     "sheet_id = 's' AND trade_result IN ('take', 'stop') AND asset = 'USD'")
              .value_or(0);
      state.ResumeTiming();
      if (!vp::bench::requireDone(state, rows == trades, "not every row was rebuilt with its values")) break;
    }
    state.SetItemsProcessed(state.iterations() * trades);
    state.counters["trades/s"] =
        benchmark::Counter(double(trades), benchmark::Counter::kIsIterationInvariantRate);
  }
}

void BM_RebuildStatsRows(benchmark::State& state) { rebuildAll(state, Pass::perCall); }
void BM_RebuildStatsRowsInOneRun(benchmark::State& state) { rebuildAll(state, Pass::oneRun); }
void BM_RebuildStatsRowsBulk(benchmark::State& state) { rebuildAll(state, Pass::bulk); }

BENCHMARK(BM_RebuildStatsRowsBulk)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RebuildStatsRowsInOneRun)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(2);
// The call per trade is the slow yardstick of the run above: over 5,000 trades unless
// VP_BENCH_FULL is set, so that the layer's benchmarks end within a minute.
BENCHMARK(BM_RebuildStatsRows)
    ->Arg(std::getenv("VP_BENCH_FULL") ? 50000 : 5000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
}  // namespace stats_rebuild_bench
