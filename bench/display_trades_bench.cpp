// The trades grid's rows for a sheet of 20,000 trades on the 33-column default template:
// the first read of the sheet and the pipeline over it, and the re-read and recompute that
// follow one cell edit (only the edited trade's row is read and parsed again).
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "event_loop_wait.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "data/database/app_database.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/template_dao.h"
#include "data/database/daos/trades_dao.h"
#include "data/database/seed/default_template.h"
#include "data/database/tables/trades.h"
#include "domain/utils/json.h"
#include "state/providers/sheet_trades_cache.h"
#include "state/providers/trades_display_pipeline.h"
#include "state/providers/database_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/trades_table_provider.h"
#include "state/providers/trades_table_undo.h"

namespace display_trades_bench {
namespace {

using vp::Json;
namespace db = vp::db;
namespace state = vp::state;

constexpr int kTrades = 20000;

std::string twoDigits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// A filled cell for every column, by its type.
Json cellsFor(int i, const std::vector<db::TemplateColumn>& columns) {
  Json cells = Json::object();
  std::string day = "2024-" + twoDigits(1 + i % 12) + "-" + twoDigits(1 + i % 28);
  for (const auto& c : columns) {
    const std::string type = c.semanticType.value_or("");
    if (type == "ENTRY_DATETIME") cells[c.id] = day + "T" + twoDigits(9 + i % 7) + ":" + twoDigits(i % 60) + ":00";
    else if (type == "EXIT_DATETIME") cells[c.id] = day + "T" + twoDigits(10 + i % 7) + ":" + twoDigits(i % 60) + ":00";
    else if (type == "HOLDING_TIME") cells[c.id] = "1h " + std::to_string(i % 60) + "m";
    else if (c.dataType == "number") cells[c.id] = std::to_string((i * 37) % 2000 - 1000) + ".25";
    else if (c.dataType == "boolean") cells[c.id] = i % 2 ? "true" : "false";
    else if (c.dataType == "dropdown" || c.dataType == "autocomplete") cells[c.id] = i % 3 ? "Long" : "Short";
    else if (c.dataType == "multiselect") cells[c.id] = R"(["ORB","PDH"])";
    else cells[c.id] = "note " + std::to_string(i);
  }
  return cells;
}

struct BenchSheet {
  vp::bench::TempFolder folder{"display_trades_bench"};
  std::filesystem::path root = folder.path();
  std::shared_ptr<db::AppDatabase> database;
  std::string sheetId;
  std::vector<db::TemplateColumn> columns;

  BenchSheet() {
    database = std::make_shared<db::AppDatabase>([this] { return root; });
    std::string templateId = db::createDefaultTemplate(*database, "u");
    sheetId = database->sheetsDao().createNewSheet("u", "Bench", templateId);
    // Every column shown, so that filters and sorts find theirs.
    columns = database->templateDao().getColumnsForTemplate(templateId);
    auto& conn = database->connection();
    conn.transaction([&] {
      for (int i = 0; i < kTrades; ++i) {
        db::TradesCompanion t;
        t.id = "t" + std::to_string(i);
        t.userId = std::string("u");
        t.sheetId = std::optional<std::string>(sheetId);
        t.data = cellsFor(i, columns);
        t.createdAt = int64_t(1700000000) + i;
        t.updatedAt = int64_t(1700000000) + i;
        db::tradesTable().insert(conn, t);
      }
    });
  }
  ~BenchSheet() { database.reset(); }

  const db::TemplateColumn& columnOf(const std::string& semanticType) const {
    for (const auto& c : columns)
      if (c.semanticType == semanticType) return c;
    return columns.front();
  }
};

BenchSheet& sheet() {
  static BenchSheet s;
  return s;
}

// Arg 0: the default view (no filter, no sort); 1: a direction filter and a P&L sort.
struct View {
  state::FilterMap filters;
  std::optional<state::SortState> sort;
  state::TextSet hidden;
};

// Every edit writes a value no cell held before, across cases and repetitions.
int nextEdit() {
  static int edits = 0;
  return ++edits;
}

// The trade `id` of `trades` holds `value` in `column`.
bool holds(const state::TradeList& trades, const std::string& id, const std::string& column, const std::string& value) {
  for (const auto& t : trades)
    if (t->id == id) return t->data.value(column, Json()) == Json(value);
  return false;
}

View viewFor(int64_t arg) {
  View v;
  if (arg == 1) {
    v.filters[sheet().columnOf("DIRECTION").id] = "Long";
    v.sort = state::SortState{sheet().columnOf("PNL_NET").id, false};
  }
  return v;
}

void BM_FirstReadAndCompute(benchmark::State& st) {
  auto& s = sheet();
  View view = viewFor(st.range(0));
  size_t rows = 0;
  // The time counts the read, the list and letting go of both; the counters split them.
  vp::bench::PartTimes parts;
  double freedElsewhereMs = 0;
  for (auto _ : st) {
    parts.start();
    {
      state::SheetTradesCache cache;
      auto raw = cache.read(*s.database, s.sheetId, false);
      parts.mark("read");
      auto shown = state::computeDisplayTrades({raw, s.columns, view.sort, view.filters, view.hidden});
      parts.mark("compute");
      rows = shown.size();
      benchmark::DoNotOptimize(shown.data());
    }
    parts.mark("release");
    // The trades themselves are freed on the cache's releasing thread, which the caller
    // does not wait for: counted apart, and over before the next read starts.
    st.PauseTiming();
    const auto freeing = std::chrono::steady_clock::now();
    state::SheetTradesCache::awaitReleases();
    freedElsewhereMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - freeing).count();
    st.ResumeTiming();
    if (!vp::bench::requireDone(st, rows > 0, "no trade shown")) break;
  }
  parts.report(st);
  if (st.iterations() > 0) st.counters["freed_elsewhere_ms"] = freedElsewhereMs / static_cast<double>(st.iterations());
  st.counters["shown"] = static_cast<double>(rows);
  st.counters["trades"] = kTrades;
}
BENCHMARK(BM_FirstReadAndCompute)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RereadAfterOneCellEdit(benchmark::State& st) {
  auto& s = sheet();
  View view = viewFor(st.range(0));
  state::SheetTradesCache cache;
  cache.read(*s.database, s.sheetId, false);
  const std::string setup = s.columnOf("SETUP").id;
  st.counters["trades"] = kTrades;
  for (auto _ : st) {
    st.PauseTiming();
    Json cells = cellsFor(7, s.columns);
    const std::string value = "edited " + std::to_string(nextEdit());
    cells[setup] = value;
    s.database->connection().run("UPDATE trades SET data = ?, updated_at = updated_at + 1 WHERE id = 't7'", cells);
    st.ResumeTiming();
    auto raw = cache.read(*s.database, s.sheetId, false);
    auto shown = state::computeDisplayTrades({raw, s.columns, view.sort, view.filters, view.hidden});
    benchmark::DoNotOptimize(shown.data());
    if (!vp::bench::requireDone(st, holds(raw, "t7", setup, value), "the edit was not read")) break;
  }
}
BENCHMARK(BM_RereadAfterOneCellEdit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same after the grid's own commit: one transaction that also writes the outbox and
// recomputes the trade's auto outputs.
void BM_RereadAfterCommitCellEdit(benchmark::State& st) {
  auto& s = sheet();
  View view = viewFor(st.range(0));
  state::SheetTradesCache cache;
  cache.read(*s.database, s.sheetId, false);
  state::UndoRedoNotifier history(s.database);
  const std::string setup = s.columnOf("SETUP").id;
  const db::Trade trade = s.database->tradesDao().getTradeById("t11").value();
  st.counters["trades"] = kTrades;
  for (auto _ : st) {
    st.PauseTiming();
    const std::string value = "commit " + std::to_string(nextEdit());
    state::commitCellEdit(setup, *s.database, Json(value), trade, history, std::set<std::string>{}, 300.0);
    st.ResumeTiming();
    auto raw = cache.read(*s.database, s.sheetId, false);
    auto shown = state::computeDisplayTrades({raw, s.columns, view.sort, view.filters, view.hidden});
    benchmark::DoNotOptimize(shown.data());
    if (!vp::bench::requireDone(st, holds(raw, "t11", setup, value), "the edit was not read")) break;
  }
}
BENCHMARK(BM_RereadAfterCommitCellEdit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same through the providers: a container showing the sheet, first emission of
// `displayTradesProvider`, then one `commitCellEdit` and the re-emission it causes.
std::unique_ptr<state::ProviderContainer> containerFor(BenchSheet& s) {
  auto prefs = std::make_shared<vp::PreferencesStore>(s.root / "bench_prefs.json");
  auto c = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
      state::databaseProvider.overrideWithValue(s.database), state::preferencesStoreProvider.overrideWithValue(prefs)});
  c->notifier(state::selectedSheetIdProvider).set(s.sheetId);
  return c;
}

void BM_DisplayTradesProviderFirstEmission(benchmark::State& st) {
  auto& s = sheet();
  size_t shown = 0;
  for (auto _ : st) {
    auto c = containerFor(s);
    shown = c->read(state::displayTradesProvider).size();
    st.PauseTiming();
    c.reset();
    // The trades are freed on the cache's releasing thread: over before the next read.
    state::SheetTradesCache::awaitReleases();
    st.ResumeTiming();
    if (!vp::bench::requireDone(st, shown == kTrades, "not every trade was shown")) break;
  }
  st.counters["trades"] = static_cast<double>(shown);
}
BENCHMARK(BM_DisplayTradesProviderFirstEmission)->Unit(benchmark::kMillisecond);

void BM_DisplayTradesProviderAfterCommit(benchmark::State& st) {
  auto& s = sheet();
  auto c = containerFor(s);
  size_t shown = 0;
  auto sub = c->listen(state::displayTradesProvider, [&](const state::TradeList& l) { shown = l.size(); });
  const std::string setup = s.columnOf("SETUP").id;
  const db::Trade trade = s.database->tradesDao().getTradeById("t13").value();
  // With an application made by another case of the binary, the rows come from a worker.
  vp::bench::waitUntil([&] {
    shown = c->read(state::displayTradesProvider).size();
    return shown > 0;
  });
  if (!vp::bench::haveItems(st, "trades", static_cast<double>(shown))) return;
  for (auto _ : st) {
    const std::string value = "provider " + std::to_string(nextEdit());
    state::commitCellEdit(setup, *s.database, Json(value), trade, c->notifier(state::undoRedoProvider),
                          std::set<std::string>{}, 300.0);
    benchmark::DoNotOptimize(shown);
    if (!vp::bench::requireDone(st, holds(c->read(state::displayTradesProvider), "t13", setup, value),
                                "the grid's rows did not follow the edit"))
      break;
  }
}
BENCHMARK(BM_DisplayTradesProviderAfterCommit)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace display_trades_bench
