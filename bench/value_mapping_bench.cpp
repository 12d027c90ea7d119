// One value mapping applied to 50,000 trades of a sheet: every rewritten cell with its
// statistics rebuild and outbox entry, in one transaction. Target: 5,000 trades a second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "data/database/app_database.h"
#include "domain/utils/json.h"
#include "services/columns/value_mapping_rewrite.h"

namespace {

using vp::Json;

struct BenchDb {
  std::filesystem::path root;
  std::unique_ptr<vp::db::AppDatabase> db;
  explicit BenchDb(int trades) {
    std::random_device rd;
    root = std::filesystem::temp_directory_path() / ("vp_value_mapping_bench_" + std::to_string(rd()));
    db = std::make_unique<vp::db::AppDatabase>([this] { return root; });
    auto& c = db->connection();
    c.transaction([&] {
      c.run("INSERT INTO table_templates (id, user_id, name, created_at, updated_at) VALUES ('tpl', 'u', 'T', 0, 0)");
      c.run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) "
            "VALUES ('s', 'u', 'tpl', 'S', 0, 0)");
      c.run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, data_type, sort_order, "
            "dropdown_options, created_at, updated_at) VALUES ('dir', 'tpl', 'Direction', 'DIRECTION', 'dropdown', 0, "
            "'[\"Long\",\"Short\"]', 0, 0)");
      for (int i = 0; i < trades; ++i) {
        const Json cells = {{"dir", "Buy"}, {"pnl", std::to_string(i % 200 - 100)},
                            {"note", "a short note about trade " + std::to_string(i)}};
        c.run("INSERT INTO trades (id, user_id, sheet_id, data, created_at, updated_at) VALUES (?, 'u', 's', ?, ?, 0)",
              "t" + std::to_string(i), vp::toCompactJson(cells), int64_t(i));
      }
    });
  }
  ~BenchDb() {
    db.reset();
    std::filesystem::remove_all(root);
  }
};

void BM_ApplyValueMapping(benchmark::State& state) {
  BenchDb b(int(state.range(0)));
  const vp::ValueMappingTarget target{"s", "dir", false, "u"};
  // Each round maps the value back and forth, so every round rewrites every trade.
  bool forth = true;
  for (auto _ : state) {
    const int changed = vp::applyValueMapping(*b.db, target, forth ? std::map<std::string, std::string>{{"Buy", "Long"}}
                                                                   : std::map<std::string, std::string>{{"Long", "Buy"}});
    if (changed != state.range(0)) state.SkipWithError("not every trade was rewritten");
    forth = !forth;
  }
  state.counters["trades_per_second"] =
      benchmark::Counter(double(state.range(0)) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ApplyValueMapping)->Arg(50000)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
