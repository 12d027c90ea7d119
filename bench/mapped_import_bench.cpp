// The generic mapped import of a CSV into a sheet on the 33-column default template, with
// its auto-computed columns (gross and net P&L, net R, holding time are filled in and
// back-filled): 10,000 rows into an empty sheet and into one already holding 20,000
// trades, and 1,000 rows into one holding 100,000. Each row is looked up by fingerprint
// and inserted with its outbox entry and statistics row. Reported as rows per second; the
// cost should follow the file, not the sheet. Timed by the wall clock: part of a row's
// work runs on a second thread, which the main thread's CPU time would leave out.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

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

void run(benchmark::State& state, int rowsInFile, int existing) {
  const ImportPreview preview = parseContent(makeCsv(rowsInFile, 0));
  int64_t rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto fixture = std::make_unique<Fixture>(existing);
    fixture->request.preview = preview;
    state.ResumeTiming();
    const ImportResult result = ImportService(*fixture->db).executeImport(fixture->request);
    if (result.imported != rowsInFile) state.SkipWithError("not every row was imported");
    rows += result.total;
    state.PauseTiming();
    fixture.reset();
    state.ResumeTiming();
  }
  state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}

void BM_MappedImportIntoEmptySheet(benchmark::State& state) { run(state, 10000, 0); }
void BM_MappedImportIntoSheetOf20k(benchmark::State& state) { run(state, 10000, 20000); }
void BM_MappedImport1kIntoSheetOf100k(benchmark::State& state) { run(state, 1000, 100000); }

BENCHMARK(BM_MappedImportIntoEmptySheet)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_MappedImportIntoSheetOf20k)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_MappedImport1kIntoSheetOf100k)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

}  // namespace
}  // namespace mapped_import_bench
