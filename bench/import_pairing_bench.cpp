// Import foundations under load: pairing 100,000 executions with both strategies, and
// writing 10,000 paired trades with 3 fills each into a sheet that already holds 20,000
// (fingerprint, duplicate look-up, trade + fills + outbox insert, statistics rebuild),
// once with one commit per trade and once inside one outer transaction per import.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "data/database/app_database.h"
#include "data/database/schema/import_indexes.h"
#include "domain/utils/json.h"
#include "services/import/fingerprint/fingerprint_service.h"
#include "services/import/inserter/paired_trade_inserter.h"
#include "services/import/pairing/execution_pairer.h"
#include "services/import/toolkit/import_duplicate_lookup.h"

namespace import_pairing_bench {
namespace {

using vp::Execution;
using vp::Json;

constexpr int64_t kBase = 1'704'200'000'000;  // 2024-01-02, epoch ms

// Round trips of 1 to 3 entries and exits each, with flips, over 20 symbols.
std::vector<Execution> makeExecutions(int count) {
  std::mt19937 rng(7);
  std::vector<Execution> out;
  out.reserve(count);
  for (int i = 0; i < count; ++i) {
    Execution e;
    e.symbol = "SYM" + std::to_string(i % 20);
    e.side = (i / 20) % 5 < 3 ? "Buy" : "Sell";
    e.quantity = 1 + static_cast<double>(rng() % 4);
    e.price = 100 + static_cast<double>(rng() % 1000) / 100.0;
    e.time = kBase + int64_t{i} * 1000;
    e.externalId = "X" + std::to_string(i);
    e.commission = 0.5 * e.quantity;
    out.push_back(std::move(e));
  }
  return out;
}

void BM_PairFifo(benchmark::State& state) {
  const auto executions = makeExecutions(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(vp::pairExecutionsFifo(executions));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PairFifo)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_PairByPosition(benchmark::State& state) {
  const auto executions = makeExecutions(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(vp::pairExecutionsByPosition(executions));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PairByPosition)->Arg(100'000)->Unit(benchmark::kMillisecond);

constexpr const char* kTypes[] = {"ENTRY_DATETIME", "EXIT_DATETIME", "TICKER",    "DIRECTION",
                                  "ENTRY_PRICE",    "EXIT_PRICE",    "QUANTITY",  "PNL_GROSS",
                                  "PNL_NET",        "COMMISSIONS",   "HOLDING_TIME"};

struct Sheet {
  std::filesystem::path root;
  std::unique_ptr<vp::db::AppDatabase> db;
  ~Sheet() {
    db.reset();
    std::filesystem::remove_all(root);
  }
};

std::unique_ptr<Sheet> sheetWithTrades(int existing, bool lookupIndexes) {
  auto s = std::make_unique<Sheet>();
  std::random_device rd;
  s->root = std::filesystem::temp_directory_path() / ("vp_import_bench_" + std::to_string(rd()));
  s->db = std::make_unique<vp::db::AppDatabase>([root = s->root] { return root; });
  auto& c = s->db->connection();
  if (lookupIndexes) vp::db::createImportLookupIndexes(c);
  c.transaction([&] {
    c.run("INSERT INTO table_templates (id, user_id, name, created_at, updated_at) "
          "VALUES ('tpl', 'u', 'T', 0, 0)");
    c.run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) "
          "VALUES ('s', 'u', 'tpl', 'S', 0, 0)");
    int k = 0;
    for (const char* type : kTypes) {
      c.run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, "
            "data_type, sort_order, created_at, updated_at) VALUES (?, 'tpl', ?, ?, 'text', ?, 0, 0)",
            "c" + std::to_string(k), std::string(type), std::string(type), k);
      ++k;
    }
    for (int i = 0; i < existing; ++i) {
      c.run("INSERT INTO trades (id, user_id, sheet_id, data, created_at, updated_at, external_id, "
            "fingerprint, source) VALUES (?, 'u', 's', ?, 0, 0, ?, ?, 'csv_import')",
            "old" + std::to_string(i), std::string(R"({"c2":"ES","c8":"10"})"),
            "OLD-" + std::to_string(i), vp::sha256Hex("old" + std::to_string(i)).substr(0, 16));
    }
  });
  return s;
}

vp::PairedTrade pairedTrade(int i) {
  vp::PairedTrade t;
  t.symbol = "ES";
  t.direction = i % 2 ? "Long" : "Short";
  t.quantity = 2;
  t.entryTime = kBase + int64_t{i} * 60'000;
  t.exitTime = t.entryTime + 30'000;
  t.avgEntryPrice = t.firstEntryPrice = 4700 + i % 50;
  t.avgExitPrice = t.lastExitPrice = 4702 + i % 50;
  t.commission = 4.2;
  t.entryExternalId = "E" + std::to_string(i);
  t.exitExternalId = "X" + std::to_string(i);
  t.fills = {{t.entryExternalId, t.entryTime, "Buy", t.avgEntryPrice, 1, 1.4},
             {"E2-" + std::to_string(i), t.entryTime + 1000, "Buy", t.avgEntryPrice, 1, 1.4},
             {t.exitExternalId, t.exitTime, "Sell", t.avgExitPrice, 2, 1.4}};
  return t;
}

// What a broker importer does per round trip once it has paired the executions.
void importOne(vp::db::AppDatabase& db, const vp::PairedTrade& t, int64_t& lookupNs) {
  const double gross = (t.avgExitPrice - t.avgEntryPrice) * t.quantity * 50;
  const std::string fingerprint =
      vp::FingerprintService::computeStrict(t.symbol, t.direction, t.entryTime, t.avgEntryPrice,
                                            t.exitTime, t.avgExitPrice, gross, t.quantity);
  const std::string externalId = *t.entryExternalId + "|" + *t.exitExternalId;
  const auto start = std::chrono::steady_clock::now();
  const auto match = vp::findImportDuplicate(db, "u", "s", externalId, false, fingerprint);
  lookupNs += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                                   start)
                  .count();
  if (match.isDuplicate) return;
  vp::db::TradesCompanion c;
  c.id = "new" + std::to_string(t.entryTime);
  c.userId = std::string("u");
  c.sheetId = vp::db::Value<std::optional<std::string>>(std::in_place, "s");
  c.data = Json{{"c0", "2024-01-02T10:00:00.000Z"}, {"c1", "2024-01-02T10:00:30.000Z"},
                {"c2", t.symbol},  {"c3", t.direction},
                {"c4", std::to_string(t.avgEntryPrice)}, {"c5", std::to_string(t.avgExitPrice)},
                {"c6", "2"}, {"c7", std::to_string(gross)}, {"c8", std::to_string(gross - 4.2)},
                {"c9", "4.2"}, {"c10", "30s"}};
  c.createdAt = 1'704'200'000;
  c.updatedAt = 1'704'200'000;
  c.importedAt = vp::db::Value<std::optional<int64_t>>(std::in_place, 1'704'200'000);
  c.externalId = vp::db::Value<std::optional<std::string>>(std::in_place, externalId);
  c.source = std::string("csv_import");
  c.sourceLabel = vp::db::Value<std::optional<std::string>>(std::in_place, "Bench");
  c.fingerprint = vp::db::Value<std::optional<std::string>>(std::in_place, fingerprint);
  vp::insertTradeAndFills(db, t.fills, std::string("s"), c, "u");
}

// range(0): 1 = one outer transaction around the import, 0 = one commit per trade.
// range(1): 1 = the duplicate look-up indexes exist, 0 = a file without them.
void BM_ImportTradesWithFills(benchmark::State& state) {
  constexpr int kExisting = 20'000;
  constexpr int kNew = 10'000;
  const bool batched = state.range(0) == 1;
  std::vector<vp::PairedTrade> trades;
  for (int i = 0; i < kNew; ++i) trades.push_back(pairedTrade(i));
  int64_t lookupNs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto sheet = sheetWithTrades(kExisting, state.range(1) == 1);
    state.ResumeTiming();
    auto run = [&] {
      for (const auto& t : trades) importOne(*sheet->db, t, lookupNs);
    };
    if (batched) {
      sheet->db->transaction(run);
    } else {
      run();
    }
    state.PauseTiming();
    sheet.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kNew);
  state.counters["lookup_us_per_trade"] =
      static_cast<double>(lookupNs) / 1000.0 / static_cast<double>(state.iterations() * kNew);
}
BENCHMARK(BM_ImportTradesWithFills)
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace import_pairing_bench
