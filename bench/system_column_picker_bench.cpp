// The study's "Add Column" dialog over a default template of one column per registry field
// (77) and 200 saved custom columns, shown offscreen:
//   load       the offer read on a worker: default template, the study's columns and the
//              registry, grouped by category (the dialog's background load)
//   open       the dialog built, its first load landed and the browser built
//   keystroke  one search keystroke until the list is filtered and laid out (target < 16 ms)
#include <benchmark/benchmark.h>

#include <QLineEdit>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "data/database/app_database.h"
#include "data/database/daos/field_registry_dao.h"
#include "data/database/daos/research_dao.h"
#include "data/preferences/preferences_store.h"
#include "event_loop_wait.h"
#include "offscreen_app.h"
#include "presentation/screens/research/system_column_picker/system_column_picker_dialog.h"
#include "presentation/screens/research/system_column_picker/system_column_picker_model.h"
#include "state/container/provider_container.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/preferences_provider.h"

namespace system_column_picker_bench {
namespace {

constexpr int kCustomColumns = 200;
// The seeded templates, custom columns and study all carry this id, and BM_PickerLoad passes it to
// the load, so the rows and the query must keep using the same one.
const std::string kUser = vp::state::kDevLocalUserId;

// The member order matters: the database and the preferences take their paths from the folder, so
// it is declared first. Destruction runs the other way, so the container, preferences and database
// handles are released before the folder.
struct Picker {
  vp::bench::TempFolder folder{"system_column_picker_bench"};
  // The lambda captures this, so a Picker must stay at one address; picker() holds it as a static
  // and hands out references.
  std::shared_ptr<vp::db::AppDatabase> db = std::make_shared<vp::db::AppDatabase>([this] { return folder.path(); });
  std::shared_ptr<vp::PreferencesStore> prefs = std::make_shared<vp::PreferencesStore>(folder.path() / "prefs.json");
  std::unique_ptr<vp::state::ProviderContainer> container;
  vp::db::ResearchStudy study;
  size_t registryFields = 0;

  Picker() {
    auto& conn = db->connection();
    // The registry must hold at least 29 fields: the study's five columns below take entries 0, 7,
    // 14, 21 and 28 of this list.
    const auto fields = db->fieldRegistryDao().getAllFields();
    registryFields = fields.size();
    db->transaction([&] {
      conn.run("INSERT INTO table_templates (id, user_id, name, is_default, created_at, updated_at) "
               "VALUES ('dt', ?, 'Default', 1, 0, 0)",
               kUser);
      conn.run("INSERT INTO table_templates (id, user_id, name, is_auto_generated, created_at, updated_at) "
               "VALUES ('rt', ?, 'Research: Bench', 1, 0, 0)",
               kUser);
      // One counter gives both the id and the sort order, so the first field becomes d0 at
      // position 0 and the template keeps the registry's order.
      int64_t order = 0;
      for (const auto& f : fields) {
        conn.run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, data_type, sort_order, "
                 "is_visible, dropdown_options, created_at, updated_at) VALUES (?, 'dt', ?, ?, ?, ?, 1, ?, 0, 0)",
                 "d" + std::to_string(order), f.defaultDisplayName, f.semanticType, f.dataType, order,
                 f.defaultDropdownOptions);
        ++order;
      }
      // The study already has a few of them.
      for (int i = 0; i < 5; ++i)
        conn.run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, data_type, sort_order, "
                 "is_visible, created_at, updated_at) VALUES (?, 'rt', ?, ?, ?, ?, 1, 0, 0)",
                 "s" + std::to_string(i), fields[i * 7].defaultDisplayName, fields[i * 7].semanticType, fields[i * 7].dataType,
                 int64_t(i));
      // The loop index is also updated_at, so the 200 rows have distinct times from 0 to 199 while
      // sharing one created_at.
      for (int i = 0; i < kCustomColumns; ++i)
        conn.run("INSERT INTO user_custom_columns (id, user_id, display_name, data_type, dropdown_options, created_at, "
                 "updated_at) VALUES (?, ?, ?, 'dropdown', ?, 0, ?)",
                 "c" + std::to_string(i), kUser, "Custom field " + std::to_string(i), std::string(R"(["A","B","C"])"),
                 int64_t(i));
    });
    vp::db::NewStudy s;
    s.userId = kUser;
    s.name = "Bench";
    s.templateId = "rt";
    s.source = "charts";
    // The study is read back by the id createStudy returns, so the dialog gets the stored row; the
    // dereference relies on that row being found.
    study = *vp::db::ResearchDao(*db).getStudy(vp::db::ResearchDao(*db).createStudy(s));
    container = std::make_unique<vp::state::ProviderContainer>(std::vector<vp::state::Override>{
        vp::state::databaseProvider.overrideWithValue(db), vp::state::preferencesStoreProvider.overrideWithValue(prefs)});
  }
};

// Each benchmark calls this before its timed loop, so the seeding, done once on the first call,
// stays out of the figures. The application is set up ahead of the data.
Picker& picker() {
  vp::bench::offscreenApp("system_column_picker_bench");
  static Picker p;
  return p;
}

// The window is the dialog's parent and must outlive the returned pointer; callers declare it
// first, so the dialog is destroyed before it.
std::unique_ptr<vp::research::SystemColumnPickerDialog> openDialog(Picker& p, QWidget& window) {
  auto d = std::make_unique<vp::research::SystemColumnPickerDialog>(*p.container, p.study, [](auto) {}, &window);
  d->show();
  // Both conditions are needed: the load has ended and the custom fields section is shown within
  // the dialog. isVisibleTo asks relative to the dialog, whatever the state of the window around
  // it.
  vp::bench::waitUntil([&] { return !d->loading() && d->customFieldsSection()->isVisibleTo(d.get()); });
  return d;
}

void BM_PickerLoad(benchmark::State& state) {
  auto& p = picker();
  size_t offered = 0;
  for (auto _ : state) {
    const auto payload = vp::research::loadPickerPayload(*p.db, kUser, p.study.templateId);
    // Reset on each pass, so the counter reports the columns of one load and not a sum over the
    // iterations.
    offered = 0;
    for (const auto& [key, columns] : payload.columnsByCategory) offered += columns.size();
    benchmark::DoNotOptimize(offered);
  }
  state.counters["registry_fields"] = static_cast<double>(p.registryFields);
  state.counters["offered"] = static_cast<double>(offered);
}
BENCHMARK(BM_PickerLoad)->Unit(benchmark::kMillisecond);

void BM_PickerOpen(benchmark::State& state) {
  auto& p = picker();
  QWidget window;
  window.resize(900, 800);
  window.show();
  // The window is reused, but each dialog is destroyed at the end of its pass, so the time
  // includes closing it as well as opening it.
  for (auto _ : state) {
    auto d = openDialog(p, window);
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(d->shownTiles().size());
  }
}
BENCHMARK(BM_PickerOpen)->Unit(benchmark::kMillisecond);

void BM_SearchKeystroke(benchmark::State& state) {
  auto& p = picker();
  QWidget window;
  window.resize(900, 800);
  window.show();
  // One dialog serves the whole run and is opened before timing starts. The loop below toggles
  // just the closed categories, since toggling an open one would close it.
  auto d = openDialog(p, window);
  // Open every category, so the keystroke filters all 77 tiles.
  for (const auto& [key, columns] : d->payload()->columnsByCategory)
    if (!d->openCategories().count(key)) d->toggleCategory(key);
  // Neighbouring entries differ, also where the list wraps from the empty text back to "e" on the
  // eleventh pass. QLineEdit signals textChanged only for a different text, so a repeated entry
  // would time a keystroke that changes nothing.
  const QStringList texts = {"e", "en", "ent", "entr", "entry", "entr", "ent", "en", "e", ""};
  int i = 0;
  for (auto _ : state) {
    d->searchField()->setText(texts[i++ % texts.size()]);
    // Runs the events the new text has posted, such as layout requests, inside the timed pass.
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(d->shownTiles().size());
  }
  state.counters["custom_columns"] = kCustomColumns;
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace system_column_picker_bench
