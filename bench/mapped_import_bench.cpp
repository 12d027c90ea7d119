// The generic mapped import of a 10,000-row CSV into an empty sheet and into one already
// holding 20,000 trades (each row is looked up by fingerprint, inserted with its outbox
// entry and statistics row). Reported as rows per second; the aim is 5,000 or more.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "data/database/app_database.h"
#include "data/database/connection.h"
#include "data/database/daos/trades_dao.h"
#include "domain/utils/ulid.h"
#include "services/import/mapped/import_service.h"

namespace {

namespace fs = std::filesystem;
using namespace vp;

constexpr int kRows = 10000;
const char* kTypes[] = {"ENTRY_DATETIME", "EXIT_DATETIME", "TICKER",     "DIRECTION",  "QUANTITY",
                        "ENTRY_PRICE",    "EXIT_PRICE",    "COMMISSIONS", "PNL_GROSS", "PNL_NET",
                        "TOTAL_FEE"};
constexpr int kFileColumns = 8;  // the file has no P&L: the import computes it

// `offset` shifts the entry times so two files never share a trade.
std::string makeCsv(int rows, int offset) {
  std::string csv = "Entry,Exit,Symbol,Side,Qty,Entry Price,Exit Price,Commission\n";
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
    auto& conn = db->connection();
    conn.run("INSERT INTO table_templates (id, user_id, name, created_at, updated_at) VALUES ('tpl', 'u1', 'T', 0, 0)");
    conn.run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) "
             "VALUES ('s1', 'u1', 'tpl', 'S', 0, 0)");
    for (int i = 0; i < static_cast<int>(std::size(kTypes)); ++i) {
      conn.run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, data_type, sort_order, "
               "created_at, updated_at) VALUES (?, 'tpl', ?, ?, 'text', ?, 0, 0)",
               std::string("c") + std::to_string(i), std::string(kTypes[i]), std::string(kTypes[i]), int64_t(i));
    }
    request.sheetId = "s1";
    request.userId = "u1";
    for (int i = 0; i < kFileColumns; ++i) {
      ColumnMapping m;
      m.sourceIndex = i;
      m.sourceHeader = kTypes[i];
      m.targetColumnId = std::string("c") + std::to_string(i);
      m.targetSemanticType = kTypes[i];
      request.mappings.push_back(m);
    }
    if (existing > 0) {
      request.preview = parseContent(makeCsv(existing, 500000));
      ImportService(*db).executeImport(request);
    }
  }
  ~Fixture() {
    db.reset();
    fs::remove_all(root);
  }
};

void run(benchmark::State& state, int existing) {
  const ImportPreview preview = parseContent(makeCsv(kRows, 0));
  int64_t rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto fixture = std::make_unique<Fixture>(existing);
    fixture->request.preview = preview;
    state.ResumeTiming();
    const ImportResult result = ImportService(*fixture->db).executeImport(fixture->request);
    if (result.imported != kRows) state.SkipWithError("not every row was imported");
    rows += result.total;
    state.PauseTiming();
    fixture.reset();
    state.ResumeTiming();
  }
  state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}

void BM_MappedImportIntoEmptySheet(benchmark::State& state) { run(state, 0); }
void BM_MappedImportIntoSheetOf20k(benchmark::State& state) { run(state, 20000); }

BENCHMARK(BM_MappedImportIntoEmptySheet)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MappedImportIntoSheetOf20k)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
