// One cell commit through commitCellEdit on a sheet of 20,000 trades of the default
// 33-column template, as the grid makes it (fee exclusions and risk given, so the
// trade's affected auto outputs are recomputed in the same write).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "bench_support.h"
#include "data/database/app_database.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/template_dao.h"
#include "data/database/daos/trades_dao.h"
#include "data/database/seed/default_template.h"
#include "domain/utils/json.h"
#include "state/providers/trades_table_undo.h"

namespace commit_cell_edit_bench {
namespace {

using vp::Json;

constexpr int kTrades = 20000;
constexpr const char* kUser = "bench-user";

// A sheet on the default template in a temporary folder. The folder is declared first so that it
// outlives the database, and the map of column ids must be filled before the trades are built,
// because their cells are keyed by it.
struct BenchSheet {
  vp::bench::TempFolder folder{"commit_cell_bench"};
  std::filesystem::path root = folder.path();
  std::shared_ptr<vp::db::AppDatabase> db;
  std::string sheetId;
  std::map<std::string, std::string> columnByType;

  BenchSheet() {
    db = std::make_shared<vp::db::AppDatabase>([this] { return root; });
    std::string templateId = vp::db::createDefaultTemplate(*db, kUser);
    sheetId = db->sheetsDao().createNewSheet(kUser, "Bench", templateId, std::string("USD"));
    // Columns without a semantic type are left out of the map; should two share a type, the later
    // one wins.
    for (const auto& c : db->templateDao().getColumnsForTemplate(templateId))
      if (c.semanticType) columnByType[*c.semanticType] = c.id;
    // All 20,000 inserts share one transaction, so the setup does not commit row by row.
    db->transaction([&] {
      for (int i = 0; i < kTrades; ++i) {
        vp::db::TradesCompanion t;
        t.id = "t" + std::to_string(i);
        t.userId = std::string(kUser);
        t.sheetId = std::optional<std::string>(sheetId);
        t.data = cellsFor(i);
        t.createdAt = int64_t(1700000000) + i;
        t.updatedAt = int64_t(1700000000) + i;
        db->tradesDao().insertTrade(t);
      }
    });
  }
  ~BenchSheet() {
    db->close();
    db.reset();
  }

  // The lookup uses at(), so a template that lacks one of these types throws instead of giving a
  // trade with missing cells. The _auto entry marks gross and net PnL as computed, which makes
  // them outputs that an edit of the exit price has to recompute.
  Json cellsFor(int i) const {
    auto col = [&](const char* type) { return columnByType.at(type); };
    return {{col("ENTRY_DATETIME"), "2024-02-01T10:15:00Z"},
            {col("EXIT_DATETIME"), "2024-02-01T11:00:00Z"},
            {col("TICKER"), i % 2 ? "MES" : "NQ"},
            {col("DIRECTION"), i % 3 ? "Long" : "Short"},
            {col("ENTRY_PRICE"), "5000.25"},
            {col("EXIT_PRICE"), std::to_string(5000 + i % 20)},
            {col("QUANTITY"), "2"},
            {col("RISK_DOLLARS"), "50"},
            {col("SETUP"), "ORB"},
            {col("PNL_GROSS"), "10.0"},
            {col("PNL_NET"), "8.0"},
            {"_auto", {{col("PNL_GROSS"), true}, {col("PNL_NET"), true}}}};
  }
};

void BM_CommitCellEditOnSheetOf20000(benchmark::State& state) {
  BenchSheet sheet;
  vp::state::UndoRedoNotifier history(sheet.db);
  const std::string exitColumn = sheet.columnByType.at("EXIT_PRICE");
  const std::string tradeId = "t" + std::to_string(kTrades / 2);
  // Read once before the loop: every commit is handed this same snapshot, not the row as the
  // previous commit left it. A missing trade throws here.
  const vp::db::Trade trade = sheet.db->tradesDao().getTradeById(tradeId).value();
  if (!vp::bench::haveItems(state, "trades", kTrades)) return;
  // Each value differs from the one stored before it, so every commit writes.
  int n = 0;
  std::string last;
  for (auto _ : state) {
    // The values run from 5100 to 5149 and then start again at 5100. Trade 10000 is seeded with
    // 5000 + 10000 % 20 = 5000, so the first commit is a change too, as is the step from 5149 back
    // to 5100.
    last = std::to_string(5100 + (n++ % 50));
    vp::state::commitCellEdit(exitColumn, *sheet.db, Json(last), trade, history, std::set<std::string>{}, 300.0);
  }
  // Read back from the database after the loop, so only the last edit is checked. A missing trade
  // or a missing cell counts as a failure: the cell then defaults to a JSON null, which never
  // equals the text.
  const auto stored = sheet.db->tradesDao().getTradeById(tradeId);
  vp::bench::requireDone(state, stored && stored->data.value(exitColumn, Json()) == Json(last),
                         "the edits did not reach the database");
}
BENCHMARK(BM_CommitCellEditOnSheetOf20000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace commit_cell_edit_bench
