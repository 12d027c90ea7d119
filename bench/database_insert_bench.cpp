// 100,000 trades inserted in one transaction: through the table layer, and with raw sqlite3
// calls binding the same values on a connection with the same settings: those of
// Connection::open and the journal's write-ahead log (WAL, synchronous NORMAL), which
// AppDatabase sets on every file. Both take rows made before the timed runs, each into a
// new file of a folder of its own. The layer should stay within 1.3x of raw.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "data/database/connection.h"
#include "data/database/tables/trades.h"

namespace database_insert_bench {
namespace {

namespace fs = std::filesystem;
using namespace vp::db;

constexpr int kRows = 100000;

std::vector<TradesCompanion> makeRows() {
  std::vector<TradesCompanion> rows;
  rows.reserve(kRows);
  for (int i = 0; i < kRows; ++i) {
    TradesCompanion c;
    c.id = "01HZX" + std::to_string(1000000 + i) + "ABCDEFGHIJKLM";
    c.userId = "user-1";
    c.data = vp::Json{{"col_ticker", "ES"}, {"col_pnl", std::to_string(i % 500 - 250)},
                      {"col_entry", "2024-01-02T14:30:00.000Z"}, {"col_qty", "2"}};
    c.createdAt = 1704200000 + i;
    c.updatedAt = 1704200000 + i;
    c.externalId = std::optional<std::string>("ext-" + std::to_string(i));
    c.context = "live";
    c.source = "csv_import";
    c.sourceLabel = std::optional<std::string>("Generic CSV");
    c.isEdited = false;
    c.fingerprint = std::optional<std::string>("fp" + std::to_string(i * 7919));
    c.entryTimezone = std::optional<std::string>("America/New_York");
    rows.push_back(std::move(c));
  }
  return rows;
}

const std::vector<TradesCompanion>& rows() {
  static const auto r = makeRows();
  return r;
}

// trades references these two; the rows leave both references empty.
const char* kParents =
    "CREATE TABLE sheets (id TEXT PRIMARY KEY); CREATE TABLE broker_connections (id TEXT PRIMARY KEY)";

fs::path freshFile() {
  static vp::bench::TempFolder folder("insert_bench");
  static int n = 0;
  return folder.path() / ("insert_" + std::to_string(++n) + ".sqlite");
}

void removeFile(const fs::path& p) {
  for (const char* s : {"", "-journal", "-wal", "-shm"}) fs::remove(p.string() + s);
}

// The log settings AppDatabase gives the journal's file.
const char* kJournalPragmas =
    "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA wal_autocheckpoint = 1000; "
    "PRAGMA journal_size_limit = 67108864";

int64_t countRows(Connection& db) { return db.queryInt("SELECT COUNT(*) FROM trades").value_or(0); }

void BM_InsertThroughLayer(benchmark::State& state) {
  const auto& input = rows();
  if (!vp::bench::haveItems(state, "rows", static_cast<double>(input.size()))) return;
  for (auto _ : state) {
    state.PauseTiming();
    auto path = freshFile();
    auto db = Connection::open(path.string());
    db->execute(kJournalPragmas);
    db->execute(kParents);
    db->execute(tradesTable().createSql());
    state.ResumeTiming();
    db->transaction([&] {
      for (const auto& r : input) tradesTable().insert(*db, r);
    });
    state.PauseTiming();
    const bool all = countRows(*db) == static_cast<int64_t>(input.size());
    db->close();
    removeFile(path);
    state.ResumeTiming();
    if (!vp::bench::requireDone(state, all, "not every row was inserted")) break;
  }
  state.counters["rows_per_s"] =
      benchmark::Counter(static_cast<double>(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}

// Texts bound without a copy, as the layer binds them: each row's strings outlive its step.
void bindOpt(sqlite3_stmt* st, int i, const std::optional<std::string>& v) {
  if (v) sqlite3_bind_text(st, i, v->data(), static_cast<int>(v->size()), SQLITE_STATIC);
  else sqlite3_bind_null(st, i);
}

void BM_InsertRawSqlite(benchmark::State& state) {
  const auto& input = rows();
  if (!vp::bench::haveItems(state, "rows", static_cast<double>(input.size()))) return;
  for (auto _ : state) {
    state.PauseTiming();
    auto path = freshFile();
    auto conn = Connection::open(path.string());
    conn->execute(kJournalPragmas);
    conn->execute(kParents);
    conn->execute(tradesTable().createSql());
    conn->close();
    sqlite3* db = nullptr;
    // The settings Connection::open gives its connections.
    sqlite3_open_v2(path.string().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db,
                 "PRAGMA foreign_keys = ON; PRAGMA cache_size = -65536; PRAGMA mmap_size = 1073741824; "
                 "PRAGMA temp_store = MEMORY",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, kJournalPragmas, nullptr, nullptr, nullptr);
    state.ResumeTiming();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO trades (id, user_id, data, created_at, updated_at, external_id, "
                       "context, source, source_label, is_edited, fingerprint, entry_timezone) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &st, nullptr);
    bool failed = false;
    std::string data;  // kept past the loop: the last row's binding points into it until finalize
    for (const auto& r : input) {
      sqlite3_bind_text(st, 1, r.id->data(), static_cast<int>(r.id->size()), SQLITE_STATIC);
      sqlite3_bind_text(st, 2, r.userId->data(), static_cast<int>(r.userId->size()), SQLITE_STATIC);
      data = vp::toCompactJson(*r.data);
      sqlite3_bind_text(st, 3, data.data(), static_cast<int>(data.size()), SQLITE_STATIC);
      sqlite3_bind_int64(st, 4, *r.createdAt);
      sqlite3_bind_int64(st, 5, *r.updatedAt);
      bindOpt(st, 6, *r.externalId);
      sqlite3_bind_text(st, 7, r.context->data(), static_cast<int>(r.context->size()), SQLITE_STATIC);
      sqlite3_bind_text(st, 8, r.source->data(), static_cast<int>(r.source->size()), SQLITE_STATIC);
      bindOpt(st, 9, *r.sourceLabel);
      sqlite3_bind_int64(st, 10, *r.isEdited ? 1 : 0);
      bindOpt(st, 11, *r.fingerprint);
      bindOpt(st, 12, *r.entryTimezone);
      if (sqlite3_step(st) != SQLITE_DONE) failed = true;
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    state.PauseTiming();
    sqlite3_close(db);
    const bool all = !failed && countRows(*Connection::open(path.string())) == static_cast<int64_t>(input.size());
    removeFile(path);
    state.ResumeTiming();
    if (!vp::bench::requireDone(state, all, "not every row was inserted")) break;
  }
  state.counters["rows_per_s"] =
      benchmark::Counter(static_cast<double>(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_InsertThroughLayer)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InsertRawSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace database_insert_bench
