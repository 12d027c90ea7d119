// The research table over a study of 2,000 entries and 40 question columns (text, number,
// dropdown, multi-select, time, boolean), painted offscreen at 1920 x 1080:
//   open      model built from the entries and columns, and the first frame painted (target < 150 ms)
//   scroll    one frame at a new vertical and horizontal offset (target < 8 ms); also with
//             idle time before each frame, in which the table prepares rows ahead
//   sort      the displayed order by a number, a time and a text column (target < 20 ms each)
//   edit      one answer written until the table shows it, through the database's change
//             signal (target < 50 ms)
//   rename    an option held by all 2,000 entries renamed, entries and column in one
//             transaction (target < 200 ms)
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "data/database/app_database.h"
#include "data/database/daos/research_dao.h"
#include "data/database/daos/template_dao.h"
#include "data/preferences/preferences_store.h"
#include "offscreen_app.h"
#include "presentation/screens/research/table/research_option_editor.h"
#include "presentation/screens/research/table/research_table.h"
#include "state/container/provider_container.h"
#include "state/providers/database_provider.h"
#include "state/providers/preferences_provider.h"

namespace research_table_bench {
namespace {

constexpr int kEntries = 2000;
constexpr int kQuestions = 40;
const char* const kTypes[] = {"text", "number", "dropdown", "multiselect", "time", "boolean"};

struct Study {
  vp::bench::TempFolder folder{"research_table_bench"};
  std::shared_ptr<vp::db::AppDatabase> db = std::make_shared<vp::db::AppDatabase>([this] { return folder.path(); });
  std::shared_ptr<vp::PreferencesStore> prefs = std::make_shared<vp::PreferencesStore>(folder.path() / "prefs.json");
  std::unique_ptr<vp::state::ProviderContainer> container;
  std::string studyId;
  std::vector<vp::db::TemplateColumn> columns;
  std::vector<vp::db::ResearchEntry> entries;

  Study() {
    auto& conn = db->connection();
    conn.run("INSERT INTO table_templates (id, user_id, name, is_auto_generated, created_at, updated_at) "
             "VALUES ('rt', 'u1', 'Research: Bench', 1, 0, 0)");
    for (int q = 0; q < kQuestions; ++q) {
      const std::string type = kTypes[q % 6];
      const bool choice = type == "dropdown" || type == "multiselect";
      conn.run("INSERT INTO template_columns (id, template_id, display_name, data_type, sort_order, is_visible, width, "
               "dropdown_options, created_at, updated_at) VALUES (?, 'rt', ?, ?, ?, 1, 120, ?, 0, 0)",
               "q" + std::to_string(q), "Question " + std::to_string(q) + " " + type, type, int64_t(q),
               choice ? std::optional<std::string>(R"(["A","B","C","D"])") : std::nullopt);
    }
    vp::db::NewStudy s;
    s.userId = "u1";
    s.name = "Bench";
    s.templateId = "rt";
    s.source = "trades";
    studyId = vp::db::ResearchDao(*db).createStudy(s);
    db->transaction([&] {
      for (int i = 0; i < kEntries; ++i) {
        vp::Json data = vp::Json::object();
        for (int q = 0; q < kQuestions; ++q) {
          const std::string id = "q" + std::to_string(q);
          switch (q % 6) {
            case 0: data[id] = "note " + std::to_string((i * 7 + q) % 97); break;
            case 1: data[id] = ((i * 37 + q) % 1000) / 10.0; break;
            case 2: data[id] = q == 2 ? "A" : std::string(1, static_cast<char>('A' + (i + q) % 4)); break;
            case 3: data[id] = vp::Json::array({"A", std::string(1, static_cast<char>('B' + i % 3))}); break;
            case 4: data[id] = "2024-03-0" + std::to_string(1 + i % 9) + "T1" + std::to_string(i % 10) + ":30:00Z"; break;
            default: data[id] = i % 3 == 0; break;
          }
        }
        conn.run("INSERT INTO research_entries (id, study_id, user_id, entry_date, ticker, data, sort_order, created_at, "
                 "updated_at) VALUES (?, ?, 'u1', ?, ?, ?, ?, 0, 0)",
                 "e" + std::to_string(i), studyId, int64_t(1709000000 + i * 600), i % 2 ? "ES" : "NQ", data.dump(),
                 int64_t(i));
      }
    });
    container = std::make_unique<vp::state::ProviderContainer>(std::vector<vp::state::Override>{
        vp::state::databaseProvider.overrideWithValue(db), vp::state::preferencesStoreProvider.overrideWithValue(prefs)});
    for (auto& c : vp::db::TemplateDao(*db).getColumnsForTemplate("rt"))
      if (c.isVisible) columns.push_back(c);
    entries = vp::db::ResearchDao(*db).getEntriesForStudy(studyId);
  }
};

Study& study() {
  vp::bench::offscreenApp("research_table_bench");
  static Study s;
  return s;
}

void paintFrame(vp::research::ResearchTable& t, QImage& frame) {
  QPainter p(&frame);
  t.render(&p);
}

std::unique_ptr<vp::research::ResearchTable> makeTable(Study& s) {
  auto t = std::make_unique<vp::research::ResearchTable>(*s.container);
  t->resize(1920, 1080);
  t->setStudy(s.studyId, "trades", std::nullopt, {});
  t->setColumns(s.columns);
  t->setEntries(s.entries);
  return t;
}

void BM_OpenAndFirstFrame(benchmark::State& state) {
  auto& s = study();
  QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    auto t = makeTable(s);
    paintFrame(*t, frame);
    benchmark::DoNotOptimize(t->lastPaintedRows());
  }
}
BENCHMARK(BM_OpenAndFirstFrame)->Unit(benchmark::kMillisecond);

void BM_ScrollFrame(benchmark::State& state) {
  auto& s = study();
  auto t = makeTable(s);
  QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  int step = 0;
  for (auto _ : state) {
    // New rows at each frame: a third of a screen further down, and sideways now and then.
    t->setVerticalOffset((step * 360) % (kEntries * 24 - 1000));
    t->setHorizontalOffset((step % 4) * 700);
    paintFrame(*t, frame);
    ++step;
  }
  state.counters["rows_painted"] = t->lastPaintedRows();
}
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond);

// The same frames with 8 ms of idle time before each (what a 60 fps scroll leaves after an
// 8 ms frame), not timed: the table prepares rows beyond the view while idle.
void BM_ScrollFrameAfterIdle(benchmark::State& state) {
  auto& s = study();
  auto t = makeTable(s);
  QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  int step = 0;
  for (auto _ : state) {
    t->setVerticalOffset((step * 360) % (kEntries * 24 - 1000));
    t->setHorizontalOffset((step % 4) * 700);
    paintFrame(*t, frame);
    ++step;
    state.PauseTiming();
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 8) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    state.ResumeTiming();
  }
  state.counters["rows_painted"] = t->lastPaintedRows();
}
BENCHMARK(BM_ScrollFrameAfterIdle)->Unit(benchmark::kMillisecond);

void BM_Sort(benchmark::State& state) {
  auto& s = study();
  std::vector<vp::research::PreparedColumn> prepared;
  for (const auto& c : s.columns) prepared.push_back(vp::research::prepareColumn(c));
  const std::string column = state.range(0) == 0 ? "q1" : state.range(0) == 1 ? "q4" : "q0";
  bool ascending = true;
  for (auto _ : state) {
    auto order = vp::research::applySortToEntries(s.entries, prepared, vp::state::SortState{column, ascending});
    benchmark::DoNotOptimize(order.data());
    ascending = !ascending;
  }
  state.SetLabel(state.range(0) == 0 ? "number" : state.range(0) == 1 ? "time" : "text");
}
BENCHMARK(BM_Sort)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_EditUntilShown(benchmark::State& state) {
  auto& s = study();
  auto t = makeTable(s);
  QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  int deliveries = 0;
  // The watch re-reads through its DAO, which lives as long as the watch.
  vp::db::ResearchDao dao(*s.db);
  auto watch = dao.watchEntries(s.studyId, [&](const std::vector<vp::db::ResearchEntry>& rows) {
    t->setEntries(rows);
    ++deliveries;
  });
  vp::bench::waitUntil([&] { return deliveries > 0; });
  int n = 0;
  for (auto _ : state) {
    const int before = deliveries;
    vp::Json data = s.entries[0].data;
    data["q0"] = "edited " + std::to_string(n++);
    vp::db::EntryChanges ch;
    ch.data = data;
    dao.updateEntry(s.entries[0].id, ch);
    vp::bench::waitUntil([&] { return deliveries > before; });
    paintFrame(*t, frame);
  }
}
BENCHMARK(BM_EditUntilShown)->Unit(benchmark::kMillisecond);

void BM_RenameOptionHeldByAll(benchmark::State& state) {
  auto& s = study();
  bool forward = true;
  for (auto _ : state) {
    const auto save = vp::research::computeOptionSave(forward ? std::vector<std::string>{"A", "B", "C", "D"}
                                                              : std::vector<std::string>{"Z", "B", "C", "D"},
                                                      forward ? std::vector<std::string>{"Z", "B", "C", "D"}
                                                              : std::vector<std::string>{"A", "B", "C", "D"},
                                                      {});
    vp::research::storeOptionEdit(*s.db, s.studyId, "q2", save);
    forward = !forward;
  }
}
BENCHMARK(BM_RenameOptionHeldByAll)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace research_table_bench
