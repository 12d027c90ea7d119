#pragma once
// Shared by the statement importers' benchmarks: a database in a temp folder with one
// sheet on an empty template, optionally holding trades already, and the three runs
// every importer is measured on (into an empty sheet, into a sheet of 20,000 trades,
// and the same statement again).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "bench_support.h"
#include "data/database/app_database.h"
#include "services/import/records/import_records.h"

namespace statement_bench {

struct BenchSheet {
  vp::bench::TempFolder folder{"statement_bench"};
  std::filesystem::path root = folder.path();
  std::unique_ptr<vp::db::AppDatabase> db;
  ~BenchSheet() { db.reset(); }
};

// Sheet "s" of user "u" on the empty template "tpl", with `existing` trades that match
// nothing of a generated statement.
inline std::unique_ptr<BenchSheet> makeSheet(int existing) {
  auto s = std::make_unique<BenchSheet>();
  s->db = std::make_unique<vp::db::AppDatabase>([root = s->root] { return root; });
  auto& c = s->db->connection();
  c.transaction([&] {
    c.run("INSERT INTO table_templates (id, user_id, name, created_at, updated_at) VALUES ('tpl', 'u', 'T', 0, 0)");
    c.run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) "
          "VALUES ('s', 'u', 'tpl', 'S', 0, 0)");
    for (int i = 0; i < existing; ++i) {
      c.run("INSERT INTO trades (id, user_id, sheet_id, data, created_at, updated_at, external_id, fingerprint, "
            "source) VALUES (?, 'u', 's', '{}', 0, 0, ?, ?, 'csv_import')",
            "old" + std::to_string(i), "old:" + std::to_string(i), "oldfp" + std::to_string(i));
    }
  });
  return s;
}

using ImportRun = std::function<vp::ImportResult(vp::db::AppDatabase&, const std::string& content)>;

// Trades of sheet "s" that the run stored, beside the `existing` it started with.
inline int64_t storedTrades(vp::db::AppDatabase& db, int existing) {
  return db.connection().queryInt("SELECT COUNT(*) FROM trades WHERE sheet_id = 's'").value_or(0) - existing;
}

// range(0): trades already in the sheet. `expected`: the trades the statement's round
// trips give. Items: the trades stored; a run that stores another count stops the case,
// so a statement that pairs badly is never counted at the rate of the rows it fed.
inline void importInto(benchmark::State& state, const std::string& content, int64_t expected, const ImportRun& run) {
  if (!vp::bench::haveItems(state, "expected_trades", static_cast<double>(expected))) return;
  int64_t stored = 0, imported = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const int existing = static_cast<int>(state.range(0));
    auto sheet = makeSheet(existing);
    state.ResumeTiming();
    imported = run(*sheet->db, content).imported;
    state.PauseTiming();
    stored = storedTrades(*sheet->db, existing);
    sheet.reset();
    state.ResumeTiming();
    state.counters["stored_trades"] = static_cast<double>(stored);
    state.counters["imported"] = static_cast<double>(imported);
    if (stored != expected) {
      state.SkipWithError(("stored " + std::to_string(stored) + " trades of the " + std::to_string(expected) +
                           " the statement gives")
                              .c_str());
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * stored);
}

// The statement once untimed, then again: every round trip is a duplicate, met once. A
// unit ends in one outcome and `duplicates` is the number of candidates, so the
// candidates' list is not counted beside it; any count but `units` stops the case.
inline void reimport(benchmark::State& state, const std::string& content, int64_t units, const ImportRun& run) {
  if (!vp::bench::haveItems(state, "round_trips", static_cast<double>(units))) return;
  int64_t duplicates = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto sheet = makeSheet(0);
    run(*sheet->db, content);
    state.ResumeTiming();
    const auto again = run(*sheet->db, content);
    state.PauseTiming();
    duplicates = again.duplicates + again.skipped;
    const int64_t imported = again.imported;
    sheet.reset();
    state.ResumeTiming();
    if (duplicates != units || imported != 0) {
      state.SkipWithError(("the second import met " + std::to_string(duplicates) + " duplicates of " +
                           std::to_string(units) + " round trips and imported " + std::to_string(imported))
                              .c_str());
      break;
    }
  }
  state.counters["duplicates"] = static_cast<double>(duplicates);
  state.SetItemsProcessed(state.iterations() * units);
}

// Rows imported per run: 10,000, or 100,000 with VP_BENCH_FULL set.
inline int importUnits() { return std::getenv("VP_BENCH_FULL") ? 100'000 : 10'000; }

// Bytes per second over the statement text, and its size.
inline void setBytes(benchmark::State& state, const std::string& text) {
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.counters["text_MB"] = static_cast<double>(text.size()) / 1e6;
}

}  // namespace statement_bench
