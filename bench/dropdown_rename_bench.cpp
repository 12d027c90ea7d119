// Renaming a dropdown option held by 20,000 trades: the column write and every rewritten
// cell with its statistics rebuild and outbox entry, in one transaction (the options
// editor runs it on a worker, so the UI thread stays free).
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <filesystem>
#include <random>
#include <string>

#include "data/database/app_database.h"
#include "domain/utils/json.h"
#include "services/columns/dropdown_options_save.h"

namespace dropdown_rename_bench {
namespace {

using vp::Json;

struct BenchDb {
  vp::bench::TempFolder folder{"dropdown_rename_bench"};
  std::filesystem::path root = folder.path();
  std::unique_ptr<vp::db::AppDatabase> db;
  explicit BenchDb(int trades) {
    db = std::make_unique<vp::db::AppDatabase>([this] { return root; });
    auto& c = db->connection();
    c.transaction([&] {
      c.run("INSERT INTO table_templates (id, user_id, name, created_at, updated_at) VALUES ('tpl', 'u', 'T', 0, 0)");
      c.run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) "
            "VALUES ('s', 'u', 'tpl', 'S', 0, 0)");
      c.run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, data_type, sort_order, "
            "dropdown_options, created_at, updated_at) VALUES ('mood', 'tpl', 'Emotion', 'EMOTION', 'dropdown', 0, "
            "'[\"FOMO\",\"Calm\"]', 0, 0)");
      c.run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, data_type, sort_order, "
            "created_at, updated_at) VALUES ('pnl', 'tpl', 'PnL', 'PNL_NET', 'number', 1, 0, 0)");
      for (int i = 0; i < trades; ++i) {
        const Json cells = {{"mood", "FOMO"}, {"pnl", std::to_string(i % 200 - 100)},
                            {"note", "a short note about trade " + std::to_string(i)}};
        c.run("INSERT INTO trades (id, user_id, sheet_id, data, created_at, updated_at) VALUES (?, 'u', 's', ?, ?, 0)",
              "t" + std::to_string(i), vp::toCompactJson(cells), int64_t(i));
      }
    });
  }
  ~BenchDb() { db.reset(); }
};

void BM_RenameOptionHeldByTrades(benchmark::State& state) {
  BenchDb b(int(state.range(0)));
  const vp::DropdownSaveTarget target{"mood", "tpl", "dropdown", true, "u"};
  // Each round renames the option back and forth, so every round rewrites every trade.
  const vp::DropdownSavePlan there = vp::planDropdownSave({{"Chased", "FOMO"}, {"Calm", "Calm"}}, {}, false, false);
  const vp::DropdownSavePlan back = vp::planDropdownSave({{"FOMO", "Chased"}, {"Calm", "Calm"}}, {}, false, false);
  bool forth = true;
  for (auto _ : state) {
    const int rewritten = vp::writeDropdownOptions(*b.db, target, forth ? there : back);
    if (!vp::bench::requireDone(state, rewritten == state.range(0), "not every trade was rewritten")) break;
    forth = !forth;
  }
  state.counters["trades"] = double(state.range(0));
}
BENCHMARK(BM_RenameOptionHeldByTrades)->Arg(20000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dropdown_rename_bench
