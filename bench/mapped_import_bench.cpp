// The generic mapped import of a CSV into a sheet on the 33-column default template, with
// its auto-computed columns (gross and net P&L, net R, holding time are filled in and
// back-filled): 10,000 rows into an empty sheet and into one already holding 20,000
// trades, and 1,000 rows into one holding 100,000. Each row is looked up by fingerprint
// and inserted with its outbox entry and statistics row. Reported as rows per second; the
// cost should follow the file, not the sheet. Timed by the wall clock: part of a row's
// work runs on a second thread, which the main thread's CPU time would leave out.
// Each run counts the trades the sheet gained and fails unless every row was stored. The
// raw case inserts the very rows the import of 10,000 wrote (trades, statistics rows,
// outbox entries, every table), bound through raw sqlite3 prepared statements on the
// journal's own file and settings, in one transaction: the floor of the same writes.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "data/database/app_database.h"
#include "data/database/connection.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/template_dao.h"
#include "data/database/daos/trades_dao.h"
#include "data/database/seed/default_template.h"
#include "data/database/tables/trades.h"
#include "services/import/mapped/import_service.h"

namespace mapped_import_bench {
namespace {

namespace fs = std::filesystem;
using namespace vp;

// The file's columns and the semantic type each is mapped to; the file has no P&L.
const char* kFileTypes[] = {"ENTRY_DATETIME", "EXIT_DATETIME", "TICKER",    "DIRECTION",
                            "QUANTITY",       "ENTRY_PRICE",   "EXIT_PRICE", "TOTAL_FEE"};

// `offset` shifts the entry times so two files never share a trade.
std::string makeCsv(int rows, int offset) {
  std::string csv = "Entry,Exit,Symbol,Side,Qty,Entry Price,Exit Price,Fee\n";
  const char* tickers[] = {"AAPL", "MSFT", "NVDA", "TSLA", "AMD", "META"};
  for (int i = 0; i < rows; ++i) {
    const int minute = offset + i;
    char line[256];
    std::snprintf(line, sizeof line, "2024-%02d-%02d %02d:%02d:00,2024-%02d-%02d %02d:%02d:30,%s,%s,%d,%.2f,%.2f,%.2f\n",
                  1 + (minute / 40000) % 12, 1 + (minute / 1440) % 28, (minute / 60) % 24, minute % 60,
                  1 + (minute / 40000) % 12, 1 + (minute / 1440) % 28, (minute / 60) % 24, minute % 60,
                  tickers[i % 6], i % 2 ? "Short" : "Long", 1 + i % 9, 100.0 + i % 50, 101.0 + i % 37,
                  0.5 + (i % 3));
    csv += line;
  }
  return csv;
}

struct Fixture {
  fs::path root;
  std::unique_ptr<db::AppDatabase> db;
  MappedImportRequest request;

  explicit Fixture(int existing) {
    std::random_device rd;
    root = fs::temp_directory_path() / ("vp_mapped_bench_" + std::to_string(rd()));
    db = std::make_unique<db::AppDatabase>([this] { return root; });
    const std::string templateId = db::createDefaultTemplate(*db, "u1");
    const std::string sheetId = db->sheetsDao().createNewSheet("u1", "Bench", templateId);
    const auto columns = db->templateDao().getColumnsForTemplate(templateId);
    request.sheetId = sheetId;
    request.userId = "u1";
    for (int i = 0; i < static_cast<int>(std::size(kFileTypes)); ++i) {
      for (const auto& c : columns) {
        if (c.semanticType != kFileTypes[i]) continue;
        ColumnMapping m;
        m.sourceIndex = i;
        m.sourceHeader = kFileTypes[i];
        m.targetColumnId = c.id;
        m.targetSemanticType = kFileTypes[i];
        request.mappings.push_back(m);
        break;
      }
    }
    // The sheet's earlier trades, written directly: what the import meets, not what it costs.
    auto& conn = db->connection();
    conn.transaction([&] {
      for (int i = 0; i < existing; ++i) {
        db::TradesCompanion t;
        t.id = "old" + std::to_string(i);
        t.userId = std::string("u1");
        t.sheetId = std::optional<std::string>(sheetId);
        Json cells = Json::object();
        for (const auto& m : request.mappings) cells[*m.targetColumnId] = std::to_string(100 + i % 50);
        t.data = std::move(cells);
        t.createdAt = int64_t(1700000000) + i;
        t.updatedAt = int64_t(1700000000) + i;
        t.fingerprint = std::optional<std::string>("fp" + std::to_string(i));
        db::tradesTable().insert(conn, t);
      }
    });
  }
  ~Fixture() {
    db.reset();
    fs::remove_all(root);
  }
};

int64_t sheetTrades(Fixture& f) {
  return f.db->connection().queryInt("SELECT COUNT(*) FROM trades WHERE sheet_id = ?", f.request.sheetId).value_or(0);
}

void run(benchmark::State& state, int rowsInFile, int existing) {
  const ImportPreview preview = parseContent(makeCsv(rowsInFile, 0));
  int64_t rows = 0, stored = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto fixture = std::make_unique<Fixture>(existing);
    fixture->request.preview = preview;
    state.ResumeTiming();
    const ImportResult result = ImportService(*fixture->db).executeImport(fixture->request);
    state.PauseTiming();
    stored = sheetTrades(*fixture) - existing;
    rows += stored;
    fixture.reset();
    state.ResumeTiming();
    if (result.imported != rowsInFile || stored != rowsInFile) {
      state.SkipWithError(("stored " + std::to_string(stored) + " trades of " + std::to_string(rowsInFile)).c_str());
      break;
    }
  }
  state.counters["stored_trades"] = static_cast<double>(stored);
  state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}

// One row as sqlite3 holds it: each value's type and bytes.
struct RawValue {
  int type = SQLITE_NULL;
  int64_t i = 0;
  double d = 0;
  std::string bytes;
};
struct RawTable {
  std::string insertSql;
  std::vector<std::vector<RawValue>> rows;
};
struct ImportedRows {
  std::string sheetId;  // of the journal they were read from; each run's own sheet replaces it
  std::vector<RawTable> tables;
};

sqlite3* openRaw(const fs::path& file) {
  sqlite3* raw = nullptr;
  sqlite3_open_v2(file.string().c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  sqlite3_busy_timeout(raw, 5000);
  // Connection::open's settings and the journal's log settings.
  sqlite3_exec(raw,
               "PRAGMA foreign_keys = ON; PRAGMA cache_size = -65536; PRAGMA mmap_size = 1073741824; "
               "PRAGMA temp_store = MEMORY; PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL",
               nullptr, nullptr, nullptr);
  return raw;
}

// The last rowid of every rowid table of the file.
std::vector<std::pair<std::string, int64_t>> lastRowIds(sqlite3* raw) {
  std::vector<std::pair<std::string, int64_t>> out;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(raw, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'", -1,
                     &st, nullptr);
  std::vector<std::string> names;
  while (sqlite3_step(st) == SQLITE_ROW) names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  for (const auto& name : names) {
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(raw, ("SELECT COALESCE(MAX(rowid), 0) FROM \"" + name + "\"").c_str(), -1, &q, nullptr) ==
        SQLITE_OK) {
      if (sqlite3_step(q) == SQLITE_ROW) out.emplace_back(name, sqlite3_column_int64(q, 0));
    }
    sqlite3_finalize(q);
  }
  return out;
}

// The rows an import of the 10,000-row file writes into a fresh journal, read back once.
const ImportedRows& importedRows() {
  static const ImportedRows made = [] {
    ImportedRows out;
    Fixture f(0);
    out.sheetId = f.request.sheetId.value_or("");
    f.request.preview = parseContent(makeCsv(10000, 0));
    sqlite3* raw = openRaw(f.db->filePath());
    const auto before = lastRowIds(raw);
    ImportService(*f.db).executeImport(f.request);
    for (const auto& [name, last] : before) {
      sqlite3_stmt* q = nullptr;
      sqlite3_prepare_v2(raw, ("SELECT * FROM \"" + name + "\" WHERE rowid > ?").c_str(), -1, &q, nullptr);
      sqlite3_bind_int64(q, 1, last);
      RawTable t;
      const int n = sqlite3_column_count(q);
      while (sqlite3_step(q) == SQLITE_ROW) {
        std::vector<RawValue> row(n);
        for (int c = 0; c < n; ++c) {
          RawValue& v = row[c];
          v.type = sqlite3_column_type(q, c);
          if (v.type == SQLITE_INTEGER) v.i = sqlite3_column_int64(q, c);
          else if (v.type == SQLITE_FLOAT) v.d = sqlite3_column_double(q, c);
          else if (v.type != SQLITE_NULL)
            v.bytes.assign(static_cast<const char*>(sqlite3_column_blob(q, c)), sqlite3_column_bytes(q, c));
        }
        t.rows.push_back(std::move(row));
      }
      if (!t.rows.empty()) {
        std::string cols, marks;
        for (int c = 0; c < n; ++c) {
          cols += (c ? ", \"" : "\"") + std::string(sqlite3_column_name(q, c)) + "\"";
          marks += c ? ", ?" : "?";
        }
        t.insertSql = "INSERT INTO \"" + name + "\" (" + cols + ") VALUES (" + marks + ")";
        out.tables.push_back(std::move(t));
      }
      sqlite3_finalize(q);
    }
    sqlite3_close(raw);
    return out;
  }();
  return made;
}

void BM_RawInsertOfMappedImportRows(benchmark::State& state) {
  const ImportedRows& imported = importedRows();
  const auto& tables = imported.tables;
  int64_t trades = 0;
  for (const auto& t : tables)
    if (t.insertSql.rfind("INSERT INTO \"trades\" ", 0) == 0) trades = static_cast<int64_t>(t.rows.size());
  if (!vp::bench::haveItems(state, "expected_trades", 10000)) return;
  if (trades != 10000) {
    state.SkipWithError(("the import to copy stored " + std::to_string(trades) + " trades of 10000").c_str());
    return;
  }
  int64_t stored = 0, total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto fixture = std::make_unique<Fixture>(0);
    sqlite3* raw = openRaw(fixture->db->filePath());
    state.ResumeTiming();
    bool failed = sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK;
    for (const auto& t : tables) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(raw, t.insertSql.c_str(), -1, &st, nullptr) != SQLITE_OK) failed = true;
      for (const auto& row : t.rows) {
        for (int c = 0; c < static_cast<int>(row.size()); ++c) {
          const RawValue& v = row[c];
          if (v.type == SQLITE_INTEGER) sqlite3_bind_int64(st, c + 1, v.i);
          else if (v.type == SQLITE_FLOAT) sqlite3_bind_double(st, c + 1, v.d);
          else if (v.type == SQLITE_TEXT) {
            const std::string& text = v.bytes == imported.sheetId ? *fixture->request.sheetId : v.bytes;
            sqlite3_bind_text(st, c + 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
          }
          else if (v.type == SQLITE_BLOB)
            sqlite3_bind_blob(st, c + 1, v.bytes.data(), static_cast<int>(v.bytes.size()), SQLITE_STATIC);
          else sqlite3_bind_null(st, c + 1);
        }
        if (sqlite3_step(st) != SQLITE_DONE) failed = true;
        sqlite3_reset(st);
      }
      sqlite3_finalize(st);
    }
    if (sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) failed = true;
    state.PauseTiming();
    sqlite3_close(raw);
    stored = failed ? 0 : sheetTrades(*fixture);
    total += stored;
    fixture.reset();
    state.ResumeTiming();
    if (stored != 10000) {
      state.SkipWithError(("stored " + std::to_string(stored) + " trades of 10000").c_str());
      break;
    }
  }
  state.counters["stored_trades"] = static_cast<double>(stored);
  state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RawInsertOfMappedImportRows)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_MappedImportIntoEmptySheet(benchmark::State& state) { run(state, 10000, 0); }
void BM_MappedImportIntoSheetOf20k(benchmark::State& state) { run(state, 10000, 20000); }
void BM_MappedImport1kIntoSheetOf100k(benchmark::State& state) { run(state, 1000, 100000); }

BENCHMARK(BM_MappedImportIntoEmptySheet)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_MappedImportIntoSheetOf20k)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_MappedImport1kIntoSheetOf100k)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

}  // namespace
}  // namespace mapped_import_bench
