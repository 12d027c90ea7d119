// The trade store's heavy paths: merging 50 trades of 20 fills each into one, and loading
// a sheet of 50,000 trades.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "data/database/app_database.h"
#include "data/database/daos/trades_dao.h"
#include "domain/utils/json.h"

namespace trade_store_bench {
namespace {

using vp::Json;

// Times merging and sheet loading against a real database in a temporary folder. Each benchmark
// builds its own BenchDb, which holds one template, one sheet and a column per type listed here,
// then inserts its trades before the timing loop. The trades' cells are keyed by the ids of those
// columns, so kTypes and cellsFor() must agree. Both loops check their result in each pass and
// stop when it is wrong.
constexpr const char* kTypes[] = {"ENTRY_DATETIME", "EXIT_DATETIME", "TICKER",     "DIRECTION", "ENTRY_PRICE",
                                  "EXIT_PRICE",     "QUANTITY",      "COMMISSIONS", "PNL_GROSS", "PNL_NET",
                                  "HOLDING_TIME",   "RISK_DOLLARS",  "SETUP",       "NOTES"};

struct BenchDb {
  vp::bench::TempFolder folder{"trade_store_bench"};
  std::filesystem::path root = folder.path();
  std::unique_ptr<vp::db::AppDatabase> db;
  BenchDb() {
    // The callback keeps a pointer to this object, so a BenchDb has to stay where it was built.
    // The unique_ptr rules out copying, and the declared destructor keeps a move from being
    // generated.
    db = std::make_unique<vp::db::AppDatabase>([this] { return root; });
    auto& c = db->connection();
    c.transaction([&] {
      // Template, sheet and columns go in this order, so each row refers to one that already
      // exists.
      c.run("INSERT INTO table_templates (id, user_id, name, created_at, updated_at) VALUES ('tpl', 'u', 'T', 0, 0)");
      c.run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) "
            "VALUES ('s', 'u', 'tpl', 'S', 0, 0)");
      int order = 0;
      for (const char* type : kTypes) {
        c.run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, data_type, sort_order, "
              "created_at, updated_at) VALUES (?, 'tpl', ?, ?, 'text', ?, 0, 0)",
              std::string("c_") + type, std::string(type), std::string(type), order++);
      }
    });
  }
  // Closes the database before the members are destroyed, and so before its folder goes.
  ~BenchDb() { db.reset(); }
};

// Fills 11 of the 14 columns; commissions, gross result and holding time stay absent. The net
// result runs from -100 to 99: trade 250 gets 50 - 100 = -50.
Json cellsFor(int i) {
  return {{"c_ENTRY_DATETIME", "2024-02-01T10:15:00Z"}, {"c_EXIT_DATETIME", "2024-02-01T11:00:00Z"},
          {"c_TICKER", "MES"}, {"c_DIRECTION", "Long"}, {"c_ENTRY_PRICE", "5000.25"}, {"c_EXIT_PRICE", "5004.5"},
          {"c_QUANTITY", "10"}, {"c_PNL_NET", std::to_string(i % 200 - 100)}, {"c_RISK_DOLLARS", "50"},
          {"c_SETUP", "ORB"}, {"c_NOTES", "a short note about trade " + std::to_string(i)}};
}

// A type of its own, so the catch below takes only the deliberate exit and a real database error
// still gets through.
struct Rollback {};

void BM_MergeFiftyTradesOfTwentyFills(benchmark::State& state) {
  BenchDb b;
  auto& c = b.db->connection();
  std::vector<std::string> children;
  c.transaction([&] {
    for (int t = 0; t < 50; ++t) {
      const std::string id = "t" + std::to_string(t);
      c.run("INSERT INTO trades (id, user_id, sheet_id, data, created_at, updated_at) VALUES (?, 'u', 's', ?, 0, 0)",
            id, vp::toCompactJson(cellsFor(t)));
      // t0 is the trade the others are merged into, so the children are the remaining 49.
      if (t > 0) children.push_back(id);
      for (int f = 0; f < 20; ++f) {
        // Fills alternate between buying and selling one unit, so each trade ends flat with 10 of
        // each. Times do not overlap between trades: t0 covers offsets 0 to 19, t1 100 to 119.
        c.run("INSERT INTO trade_fills (id, trade_id, user_id, sheet_id, fill_time, side, price, quantity, commission, "
              "created_at, updated_at) VALUES (?, ?, 'u', 's', ?, ?, ?, 1, 0.25, 0, 0)",
              id + "_f" + std::to_string(f), id, int64_t{1'700'000'000} + t * 100 + f, f % 2 ? "SELL" : "BUY",
              5000.0 + f);
      }
    }
  });
  if (!vp::bench::haveItems(state, "merged_trades", static_cast<double>(children.size()))) return;
  for (auto _ : state) {
    // Each round merges the same trades; the rollback puts them back for the next.
    int64_t fillsOfAnchor = 0;
    try {
      c.transaction([&] {
        b.db->tradesDao().mergeTrades("t0", children);
        // Counted before the throw, because after the rollback t0 has only its own 20 fills again.
        // The variable lives outside the transaction, so the count of 1,000 survives for the
        // check. An empty result becomes 0 and fails it.
        fillsOfAnchor = c.queryInt("SELECT COUNT(*) FROM trade_fills WHERE trade_id = 't0'").value_or(0);
        throw Rollback{};
      });
    } catch (const Rollback&) {
    }
    if (!vp::bench::requireDone(state, fillsOfAnchor == 50 * 20, "the merge did not take every fill")) break;
  }
}
BENCHMARK(BM_MergeFiftyTradesOfTwentyFills)->Unit(benchmark::kMillisecond)->Iterations(10);

// A sheet of 50,000 trades created `perTime` at a time (an import stores its rows at one
// time), read newest first.
void readSheetOf50k(benchmark::State& state, int perTime) {
  BenchDb b;
  auto& c = b.db->connection();
  c.transaction([&] {
    for (int t = 0; t < 50'000; ++t) {
      // Integer division makes the creation time: with perTime 1 each trade has its own, with 1000
      // trades 0 to 999 share time 0 and the last thousand share 49. perTime must not be 0.
      c.run("INSERT INTO trades (id, user_id, sheet_id, data, created_at, updated_at) VALUES (?, 'u', 's', ?, ?, 0)",
            "t" + std::to_string(t), vp::toCompactJson(cellsFor(t)), t / perTime);
    }
  });
  size_t rows = 0;
  // The time counts the read and the list's release; the counters split the two.
  vp::bench::PartTimes parts;
  for (auto _ : state) {
    parts.start();
    {
      // The inner block ends the list's life before the release mark, so that part measures
      // freeing 50,000 trades. The row count is copied out first, as the check comes after the
      // list is gone.
      std::vector<vp::db::Trade> trades = b.db->tradesDao().getTradesForSheet("s");
      parts.mark("read");
      rows = trades.size();
      benchmark::DoNotOptimize(trades.data());
    }
    parts.mark("release");
    if (!vp::bench::requireDone(state, rows == 50'000, "not every trade was read")) break;
  }
  parts.report(state);
  state.counters["trades"] = static_cast<double>(rows);
}

void BM_GetTradesForSheetOf50k(benchmark::State& state) { readSheetOf50k(state, 1); }
BENCHMARK(BM_GetTradesForSheetOf50k)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same imported 1,000 trades at a time.
void BM_GetTradesForSheetOf50kImported(benchmark::State& state) { readSheetOf50k(state, 1000); }
BENCHMARK(BM_GetTradesForSheetOf50kImported)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace trade_store_bench
