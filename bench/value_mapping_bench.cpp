// One value mapping applied to 50,000 trades of a sheet: every rewritten cell with its
// statistics rebuild and outbox entry, in one transaction. Target: 5,000 trades a second.
// And the dialog opening over 10,000 unmatched values, from the call until its list is
// laid out and painted. Target: well under a second.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <filesystem>
#include <random>
#include <string>

#include "offscreen_app.h"
#include "data/database/app_database.h"
#include "data/database/daos/template_dao.h"
#include "data/preferences/preferences_store.h"
#include "domain/utils/json.h"
#include "presentation/screens/import/value_mapping_dialog.h"
#include "services/columns/value_mapping_rewrite.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/preferences_provider.h"

namespace value_mapping_bench {
namespace {

using vp::Json;

struct BenchDb {
  std::filesystem::path root;
  std::shared_ptr<vp::db::AppDatabase> db;
  // `distinct`: every trade's direction is its own value, none of them an option.
  explicit BenchDb(int trades, bool distinct = false, std::string user = "u") {
    std::random_device rd;
    root = std::filesystem::temp_directory_path() / ("vp_value_mapping_bench_" + std::to_string(rd()));
    db = std::make_shared<vp::db::AppDatabase>([this] { return root; });
    auto& c = db->connection();
    c.transaction([&] {
      c.run("INSERT INTO table_templates (id, user_id, name, created_at, updated_at) VALUES ('tpl', ?, 'T', 0, 0)",
            user);
      c.run("INSERT INTO sheets (id, user_id, template_id, name, is_default, created_at, updated_at) "
            "VALUES ('s', ?, 'tpl', 'S', 1, 0, 0)",
            user);
      c.run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, data_type, sort_order, "
            "dropdown_options, created_at, updated_at) VALUES ('dir', 'tpl', 'Direction', 'DIRECTION', 'dropdown', 0, "
            "'[\"Long\",\"Short\"]', 0, 0)");
      for (int i = 0; i < trades; ++i) {
        const Json cells = {{"dir", distinct ? "value " + std::to_string(i) : std::string("Buy")}, {"pnl", std::to_string(i % 200 - 100)},
                            {"note", "a short note about trade " + std::to_string(i)}};
        c.run("INSERT INTO trades (id, user_id, sheet_id, data, created_at, updated_at) VALUES (?, ?, 's', ?, ?, 0)",
              "t" + std::to_string(i), user, vp::toCompactJson(cells), int64_t(i));
      }
    });
  }
  ~BenchDb() {
    db->close();
    db.reset();
    std::filesystem::remove_all(root);
  }
};

void BM_ApplyValueMapping(benchmark::State& state) {
  BenchDb b(int(state.range(0)));
  const vp::ValueMappingTarget target{"s", "dir", false, "u"};
  // Each round maps the value back and forth, so every round rewrites every trade.
  bool forth = true;
  for (auto _ : state) {
    const int changed = vp::applyValueMapping(*b.db, target, forth ? std::map<std::string, std::string>{{"Buy", "Long"}}
                                                                   : std::map<std::string, std::string>{{"Long", "Buy"}});
    forth = !forth;
    if (changed != state.range(0)) {
      state.SkipWithError("not every trade was rewritten");
      break;
    }
  }
  state.counters["trades_per_second"] =
      benchmark::Counter(double(state.range(0)) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ApplyValueMapping)->Arg(50000)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_OpenValueMappingDialog(benchmark::State& state) {
  vp::bench::offscreenApp("value_mapping_bench");
  BenchDb b(int(state.range(0)), true, vp::state::kDevLocalUserId);
  auto prefs = std::make_shared<vp::PreferencesStore>(b.root / "prefs.json");
  vp::state::ProviderContainer container({vp::state::databaseProvider.overrideWithValue(b.db),
                                          vp::state::preferencesStoreProvider.overrideWithValue(prefs)});
  const auto column = b.db->templateDao().getColumnRaw("dir").value();
  QWidget window;
  window.resize(1100, 820);
  window.show();
  QApplication::processEvents();
  for (auto _ : state) {
    vp::showValueMappingDialog(column, &window, container);
    vp::ValueMappingDialog* dialog = nullptr;
    while (!(dialog = window.findChild<vp::ValueMappingDialog*>()) || dialog->loading())
      QApplication::processEvents(QEventLoop::AllEvents, 5);
    dialog->repaint();
    QApplication::processEvents();
    const bool all = dialog->unmatchedValues().size() == size_t(state.range(0));
    state.PauseTiming();
    for (auto* child : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
    QApplication::processEvents();
    state.ResumeTiming();
    if (!all) {
      // After the timer runs again: a case that failed may not touch it.
      state.SkipWithError("values missing");
      break;
    }
  }
}
BENCHMARK(BM_OpenValueMappingDialog)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
}  // namespace value_mapping_bench
