// Opening an old file that holds 20,000 trades: every step after its version, the per-open
// fix-ups and the version stamp. Version 62 runs no statistics rebuild; version 30 ends
// with one rebuild of every trade.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "../tests/data/database/upgrade/legacy_fixture.h"
#include "bench_support.h"
#include "data/database/app_database.h"
#include "data/database/seed/field_registry_seed.h"

namespace schema_upgrade_bench {
namespace {

namespace fs = std::filesystem;
using namespace vp::db;

constexpr int kTrades = 20000;

void buildFile(const fs::path& file, int version) {
  auto c = Connection::open(file.string());
  legacy::createLegacySchema(*c, version);
  seedFieldRegistry(*c);
  c->execute(
      "INSERT INTO table_templates (id, user_id, name, is_default, is_system, created_at, "
      "updated_at) VALUES ('tpl1', 'u1', 'My Sheet', 1, 1, 100, 100);"
      "INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) "
      "VALUES ('s1', 'u1', 'tpl1', 'My Trades', 100, 100)");
  const char* types[] = {"ENTRY_DATETIME", "TICKER", "DIRECTION", "TRADE_RESULT",
                         "EXIT_REASON",    "PNL_NET", "STYLE"};
  int sort = 0;
  for (const char* t : types) {
    c->run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, "
           "data_type, sort_order, created_at, updated_at) VALUES (?, 'tpl1', ?, ?, 'text', ?, "
           "100, 100)",
           std::string("c_") + t, std::string(t), std::string(t), sort++);
  }
  c->transaction([&] {
    for (int i = 0; i < kTrades; ++i) {
      const std::string data =
          std::string(R"({"c_ENTRY_DATETIME":"2024-01-15T10:00:00Z","c_TICKER":"ES",)") +
          R"("c_DIRECTION":"Long","c_TRADE_RESULT":")" + (i % 2 ? "Profit" : "Loss") +
          R"(","c_PNL_NET":)" + std::to_string(i % 200 - 100) + "}";
      c->run("INSERT INTO trades (id, user_id, sheet_id, data, sort_order, created_at, "
             "updated_at) VALUES (?, 'u1', 's1', ?, ?, 100, 100)",
             "t" + std::to_string(i), data, i);
    }
  });
  c->close();
}

void BM_UpgradeWith20kTrades(benchmark::State& state) {
  vp::bench::TempFolder folder("upgrade_bench");
  const fs::path root = folder.path();
  const fs::path source = root / "source.sqlite";
  const fs::path dir = root / "open";
  fs::create_directories(dir);
  buildFile(source, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(source, dir / AppDatabase::kFileName, fs::copy_options::overwrite_existing);
    state.ResumeTiming();
    AppDatabase db([&] { return dir; });
    const int version = db.connection().userVersion();
    state.PauseTiming();
    const int64_t trades = db.connection().queryInt("SELECT COUNT(*) FROM trades").value_or(0);
    db.close();
    state.ResumeTiming();
    if (!vp::bench::requireDone(state, version == AppDatabase::schemaVersion && trades == kTrades,
                                "the file was not upgraded with its trades"))
      break;
  }
  state.counters["trades"] = kTrades;
}
BENCHMARK(BM_UpgradeWith20kTrades)->Arg(62)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace schema_upgrade_bench
