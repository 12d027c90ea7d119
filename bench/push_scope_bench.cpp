// The push namespace of queued trades: 10,000 trades of a 50,000-trade database, a fifth
// of them broker-synced and two of the ten sheets shared with a mentor, against one plain
// primary-key read of each trade. The namespace look-up should cost at most three times
// the plain read.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/database/app_database.h"
#include "services/push_scope_helper.h"

namespace push_scope_bench {
namespace {

constexpr int kTrades = 50000;
constexpr int kAsked = 10000;
constexpr int kSheets = 10;

struct BenchDb {
  vp::bench::TempFolder folder{"push_scope_bench"};
  std::filesystem::path root = folder.path();
  std::unique_ptr<vp::db::AppDatabase> db;
  std::vector<std::string> asked;
  BenchDb() {
    db = std::make_unique<vp::db::AppDatabase>([this] { return root; });
    auto& c = db->connection();
    c.transaction([&] {
      c.run("INSERT INTO table_templates (id, user_id, name, created_at, updated_at) VALUES ('tpl', 'u', 'T', 0, 0)");
      c.run("INSERT INTO mentor_relationships (id, mentor_id, student_id, invite_code, status, created_at, updated_at) "
            "VALUES ('rel', 'm', 'u', 'CODE', 'active', 0, 0)");
      for (int s = 0; s < kSheets; ++s) {
        const std::string sheet = "sheet-" + std::to_string(s);
        c.run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) VALUES (?, 'u', 'tpl', ?, 0, 0)",
              sheet, sheet);
        if (s < 2)
          c.run("INSERT INTO shared_trade_sheets (id, connection_id, sheet_id, is_shared, created_at) "
                "VALUES (?, 'rel', ?, 1, 0)",
                "share-" + sheet, sheet);
      }
      for (int i = 0; i < kTrades; ++i) {
        c.run("INSERT INTO trades (id, user_id, sheet_id, data, created_at, updated_at, source) "
              "VALUES (?, 'u', ?, '{}', ?, ?, ?)",
              "trade-" + std::to_string(i), "sheet-" + std::to_string(i % kSheets), int64_t(i), int64_t(i),
              std::string(i % 5 == 0 ? "api_sync" : "manual"));
      }
    });
    // Spread over the whole table, as a day of edits would be.
    for (int i = 0; i < kAsked; ++i) asked.push_back("trade-" + std::to_string((i * 7919) % kTrades));
  }
};

BenchDb& benchDb() {
  static BenchDb b;
  return b;
}

void BM_NamespaceForTrades(benchmark::State& state) {
  auto& b = benchDb();
  vp::PushScopeHelper helper(*b.db);
  for (auto _ : state) {
    size_t mentor = 0;
    for (const auto& id : b.asked) mentor += helper.namespaceFor("trades", id) == "mentor";
    benchmark::DoNotOptimize(mentor);
  }
  state.SetItemsProcessed(state.iterations() * kAsked);
}
BENCHMARK(BM_NamespaceForTrades)->Unit(benchmark::kMillisecond);

// The yardstick: one read of each trade by its key.
void BM_PlainPrimaryKeyRead(benchmark::State& state) {
  auto& b = benchDb();
  auto& c = b.db->connection();
  for (auto _ : state) {
    size_t found = 0;
    for (const auto& id : b.asked) found += c.queryText("SELECT source FROM trades WHERE id = ?", id).has_value();
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * kAsked);
}
BENCHMARK(BM_PlainPrimaryKeyRead)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace push_scope_bench
