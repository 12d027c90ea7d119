// The fills dialog over a trade of 2,000 fills: opening it (fills read, table, header and
// banner built and painted once), then one toggle in split mode (one row and the footer
// repainted). A toggle should stay well under a frame (16 ms).
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <QApplication>
#include <QListView>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "offscreen_app.h"
#include "data/database/app_database.h"
#include "data/database/daos/trade_fills_dao.h"
#include "data/database/daos/trades_dao.h"
#include "data/preferences/preferences_store.h"
#include "presentation/screens/trades/widgets/fills_dialog.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/preferences_provider.h"

namespace fills_dialog_bench {
namespace {

// Times the fills dialog against a temporary database holding one trade whose fills are made in
// code. BenchTrade seeds the rows and then builds a provider container over that same database and
// a preferences store. One benchmark makes a new dialog each round after invalidating the fills
// provider, while the other keeps a single dialog and toggles one fill per round. Both count the
// table's rows, so a dialog that came up empty is not timed as a fast one.
constexpr int kFills = 2000;

// Called first in both benchmarks, because Qt needs the application object before a widget is
// made.
QApplication& app() { return vp::bench::offscreenApp("fills_dialog_bench"); }

// Members are destroyed in reverse order, so the folder outlives the database and preferences kept
// inside it.
struct BenchTrade {
  vp::bench::TempFolder folder{"fills_dialog_bench"};
  std::filesystem::path root = folder.path();
  std::shared_ptr<vp::db::AppDatabase> db;
  std::shared_ptr<vp::PreferencesStore> prefs;
  std::unique_ptr<vp::state::ProviderContainer> container;

  BenchTrade() {
    // The callback captures this and reads root, so the object has to stay where it was built.
    db = std::make_shared<vp::db::AppDatabase>([this] { return root; });
    prefs = std::make_shared<vp::PreferencesStore>(root / "prefs.json");
    const std::string user = vp::state::kDevLocalUserId;
    db->connection().run("INSERT INTO table_templates (id, user_id, name, created_at, updated_at) "
                         "VALUES ('tpl', ?, 'Mine', 0, 0)", user);
    db->connection().run("INSERT INTO sheets (id, user_id, template_id, name, is_default, created_at, updated_at) "
                         "VALUES ('s1', ?, 'tpl', 'Sheet 1', 1, 0, 0)", user);
    vp::db::TradesCompanion t;
    t.id = std::string("t");
    t.userId = user;
    t.sheetId = std::optional<std::string>("s1");
    t.data = vp::Json::object();
    t.createdAt = 1;
    t.updatedAt = 1;
    t.source = std::string("api_sync");
    t.context = std::string("live");
    db->tradesDao().insertTrade(t);
    std::vector<vp::db::TradeFillsCompanion> fills;
    for (int i = 0; i < kFills; ++i) {
      vp::db::TradeFillsCompanion f;
      f.id = "f" + std::to_string(i);
      f.tradeId = std::string("t");
      f.userId = user;
      f.sheetId = std::optional<std::string>("s1");
      // Times step by 1000, so no two fills share one: fill 3 lies 3000 after fill 0.
      f.fillTime = 1736085600000 + int64_t(i) * 1000;
      // Even fills buy and odd ones sell, one unit each: 1000 bought and 1000 sold, which leaves
      // the position flat.
      f.side = std::string(i % 2 ? "SELL" : "BUY");
      // Prices cycle through seven values: fill 0 is at 100, fill 6 at 101.5 and fill 7 at 100
      // again.
      f.price = 100 + (i % 7) * 0.25;
      f.quantity = 1;
      f.commission = 0.5;
      f.createdAt = 1;
      f.updatedAt = 1;
      fills.push_back(std::move(f));
    }
    db->tradeFillsDao().insertFills(fills);
    container = std::make_unique<vp::state::ProviderContainer>(std::vector<vp::state::Override>{
        vp::state::databaseProvider.overrideWithValue(db), vp::state::preferencesStoreProvider.overrideWithValue(prefs)});
  }
  ~BenchTrade() {
    // The container was given the database and goes first, so nothing it holds is still alive when
    // the database closes.
    container.reset();
    db->close();
  }
};

void BM_OpenDialogOver2000Fills(benchmark::State& state) {
  app();
  BenchTrade bt;
  const auto trade = *bt.db->tradesDao().getTradeById("t");
  for (auto _ : state) {
    // Each round reads the 2,000 fills again, as a first opening does.
    bt.container->invalidate(vp::state::fillsForTradeProvider(vp::state::FillsForTradeArgs{bt.db, "t"}));
    // Owned by the round's scope, so the dialog's destruction is part of the measured time too.
    auto dialog = std::make_unique<vp::FillsDialog>(*bt.container, trade, vp::FillsDialogMode::view, false,
                                                    std::function<void()>{});
    dialog->resize(920, 720);
    dialog->show();
    // Paints at once instead of waiting for a posted paint event, so the first paint falls inside
    // the round.
    dialog->repaint();
    QApplication::processEvents();
    const int rows = dialog->table()->model()->rowCount();
    if (!vp::bench::requireDone(state, rows >= kFills, "the dialog did not list every fill")) break;
  }
  state.counters["fills"] = kFills;
}
BENCHMARK(BM_OpenDialogOver2000Fills)->Unit(benchmark::kMillisecond);

void BM_ToggleOneFill(benchmark::State& state) {
  app();
  BenchTrade bt;
  const auto trade = *bt.db->tradesDao().getTradeById("t");
  vp::FillsDialog dialog(*bt.container, trade, vp::FillsDialogMode::split, false, {});
  dialog.resize(920, 720);
  dialog.show();
  QApplication::processEvents();
  if (!vp::bench::haveItems(state, "fills", dialog.table()->model()->rowCount())) return;
  int i = 0;
  for (auto _ : state) {
    // Cycles through f0 to f39, ids the constructor made; round 41 comes back to f0, so the fills
    // touched stay at 40 however many rounds run.
    dialog.toggle("f" + std::to_string(i++ % 40));
    QApplication::processEvents();  // paints what the toggle marked dirty
  }
  benchmark::DoNotOptimize(dialog.selection().size());
}
BENCHMARK(BM_ToggleOneFill)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fills_dialog_bench

