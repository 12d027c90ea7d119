// TopStep trades statements: reading 100,000 closed-trade rows, importing them into an
// empty sheet and into one of 20,000 trades, and importing the same statement again (all
// duplicates). The imports use 10,000 rows; VP_BENCH_FULL=1 imports the 100,000-row
// statement instead.
#include <cstdlib>

#include "services/import/importers/topstep_csv_importer.h"
#include "services/import/reading/csv_rows.h"
#include "services/import/statement/statement_csv.h"
#include "statement_bench_support.h"

namespace topstep_import_bench {
namespace {

// Generates a statement in memory and times three uses of it: parsing alone, a first import and a
// repeated import. Parsing runs its own loop here, while both imports pass the text and
// runImport() to the shared statement_bench helpers. The rows depend on the index alone, so the
// same row count gives the same statement.
std::string makeTrades(int rows) {
  std::string out =
      "Id,ContractName,EnteredAt,ExitedAt,EntryPrice,ExitPrice,Fees,PnL,Size,Type,TradeDay,TradeDuration,"
      "Commissions\n";
  out.reserve(static_cast<size_t>(rows) * 150);
  const char* contracts[] = {"ESZ4", "NQZ4", "MESZ4", "MNQZ4", "CLF5"};
  for (int i = 0; i < rows; ++i) {
    // A thousand rows share a day, one minute apart, and days stop at 28. Row 1500 is entered on
    // 11/02 at 08:20. Row 28,000 falls on the same minute as row 0, but its Id still differs.
    const int day = 1 + (i / 1000) % 28, minute = i % 1000;
    char entered[40], exited[40];
    std::snprintf(entered, sizeof entered, "11/%02d/2024 %02d:%02d:00 +00:00", day, minute / 60, minute % 60);
    std::snprintf(exited, sizeof exited, "11/%02d/2024 %02d:%02d:30 +00:00", day, minute / 60, minute % 60);
    out += std::to_string(900000 + i) + "," + contracts[i % 5] + "," + entered + "," + exited + "," +
           std::to_string(6000 + (i % 97) * 0.25) + "," + std::to_string(6001 + (i % 89) * 0.25) + ",1.40," +
           std::to_string((i % 41) * 12.5 - 200) + ",1," + (i % 3 ? "Long" : "Short") +
           ",11/01/2024 00:00:00 -06:00,00:00:30.0000000,0.74\n";
  }
  return out;
}

// The variable only has to exist: an empty value or 0 also selects the full statement.
int importRows() { return std::getenv("VP_BENCH_FULL") ? 100'000 : 10'000; }

vp::ImportResult runImport(vp::db::AppDatabase& db, const std::string& content) {
  return vp::TopStepCsvImporter(db).run(content, {}, "s", "u");
}

// Rows read and every cell the import reads taken out trimmed.
void BM_TopStepParse(benchmark::State& state) {
  const std::string content = makeTrades(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const vp::CsvTable rows = vp::readCsvRows(content);
    size_t bytes = 0;
    // Row 0 is the header. The 13 cells match the columns makeTrades() writes, and summing their
    // sizes makes use of each cell.
    for (size_t r = 1; r < rows.size(); ++r) {
      const vp::CsvRowView row = rows.row(r);
      for (int k = 0; k < 13; ++k) bytes += vp::cellAt(row, k).size();
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TopStepParse)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_TopStepImport(benchmark::State& state) {
  const int rows = importRows();
  statement_bench::importInto(state, makeTrades(rows), rows, runImport);
}
// One iteration, because a second pass over the same database would meet the rows stored by the
// first. Real time also counts waiting that CPU time leaves out.
BENCHMARK(BM_TopStepImport)->Arg(0)->Arg(20'000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_TopStepReimport(benchmark::State& state) {
  // The default here is 20,000 rows, twice that of importRows().
  const int rows = std::getenv("VP_BENCH_FULL") ? 100'000 : 20'000;
  statement_bench::reimport(state, makeTrades(rows), rows, runImport);
}
BENCHMARK(BM_TopStepReimport)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace topstep_import_bench
