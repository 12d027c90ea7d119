// The page of a trade study of 5,000 entries with sync on, offscreen, over a journal of
// 50,000 trades with statistics rows.
// Open: a new container, the page built, shown and painted once (first_paint_ms) in a
// window already on screen, as a route opens in the app's window, then
// the event loop turned until the trade metadata back-fill and its 5,000 outbox entries
// are written (the case's time). ui_max_gap_ms is the longest wait between two turns of
// a 1 ms timer on the UI thread meanwhile (targets: first paint under 200 ms, the whole
// under 1 s, no gap over 16 ms); ui_max_gap_cpu_ms is the most processor time the UI
// thread spent between two turns, ui_longest_gap_own_cpu_ms its processor time in the
// longest gap (on a busy machine the wall clock also counts waits for a core).
// Summary: the summary panel counted and laid out again after one answer changes, for
// 2,000 entries answering 40 questions (target: under 30 ms); cpu_ms and cpu_max_ms are
// the UI thread's processor time per pass, on average and at most.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "bench_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>

#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "data/database/app_database.h"
#include "data/database/daos/research_dao.h"
#include "data/database/daos/trades_dao.h"
#include "data/preferences/preferences_store.h"
#include "domain/utils/json.h"
#include "offscreen_app.h"
#include "presentation/screens/research/detail/research_study_detail_screen.h"
#include "presentation/screens/research/detail/study_summary_panel.h"
#include "services/app_paths.h"
#include "services/sync_service.h"
#include "state/providers/database_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/sync_provider.h"

namespace research_study_detail_bench {
namespace {

namespace db = vp::db;
namespace state = vp::state;

// Measures the study page and its summary panel on the UI thread, with one database and
// preferences store shared by both cases through data(). The open case puts the stored study back
// to its state before the back-fill, builds a fresh container and screen, and turns the event loop
// itself until the screen reports the end, while a timer records how long the thread was held. The
// summary case takes only the container's providers from the shared data; its columns and entries
// live in memory, so it neither needs nor changes the stored study. Both call app() before they
// make a widget.
constexpr int kTrades = 50'000;
constexpr int kEntries = 5'000;
constexpr const char* kUser = "dev-local-user";

// Qt needs the application object before a widget or pixmap exists, which is why each case calls
// this first.
QApplication& app() { return vp::bench::offscreenApp("research_study_detail_bench"); }

struct BenchData {
  // First member, so it outlives the database and the preferences store that keep their files in
  // it.
  vp::bench::TempFolder folder{"research_study_detail_bench"};
  std::shared_ptr<db::AppDatabase> database;
  std::shared_ptr<vp::PreferencesStore> prefs;
  std::string studyId;

  BenchData() {
    // Set before the paths are reset and the stores opened. The last argument, 1, replaces a value
    // inherited from the shell.
    setenv("VORN_PLIX_HOME", (folder.path() / "home").c_str(), 1);
    vp::AppPaths::resetForTesting();
    // The callback holds its own copy of the path and so does not depend on this object.
    database = std::make_shared<db::AppDatabase>([root = folder.path()] { return root; });
    prefs = std::make_shared<vp::PreferencesStore>(folder.path() / "prefs.json");
    auto& conn = database->connection();
    // Trades and statistics come to 100,000 rows; a single transaction spares a commit for each.
    conn.transaction([&] {
      // Two templates: 'tpl' belongs to the sheet of trades, 'rt' holds the study's questions.
      // Both go in before the rows that name them.
      conn.run("INSERT INTO table_templates (id, user_id, name, created_at, updated_at) VALUES ('tpl', ?, 'Mine', 0, 0)",
               std::string(kUser));
      conn.run("INSERT INTO table_templates (id, user_id, name, is_auto_generated, created_at, updated_at) "
               "VALUES ('rt', ?, 'Research: Study', 1, 0, 0)",
               std::string(kUser));
      conn.run("INSERT INTO sheets (id, user_id, template_id, name, is_default, created_at, updated_at) "
               "VALUES ('s1', ?, 'tpl', 'Sheet 1', 1, 0, 0)",
               std::string(kUser));
      const char* questions[][2] = {{"Followed plan", "boolean"}, {"Grade", "dropdown"}, {"Notes", "text"}};
      for (int q = 0; q < 3; ++q)
        conn.run("INSERT INTO template_columns (id, template_id, display_name, data_type, sort_order, is_visible, "
                 "width, created_at, updated_at) VALUES (?, 'rt', ?, ?, ?, 1, 140, 0, 0)",
                 "q" + std::to_string(q), std::string(questions[q][0]), std::string(questions[q][1]), int64_t(q));
      for (int t = 0; t < kTrades; ++t) {
        const std::string id = "t" + std::to_string(t);
        db::TradesCompanion row;
        row.id = id;
        row.userId = std::string(kUser);
        row.sheetId = std::optional<std::string>("s1");
        row.data = vp::Json::object();
        row.createdAt = int64_t(t);
        row.updatedAt = int64_t(t);
        row.source = std::string("manual");
        row.context = std::string("live");
        database->tradesDao().insertTrade(row);
        // Every third trade is a stop at -1.0 and the others take 1.5: trade 0 loses, trades 1 and
        // 2 win. Entry dates are 60 seconds apart. OR REPLACE lets this row win over one already
        // stored for the trade.
        conn.run("INSERT OR REPLACE INTO trade_stats_data (trade_id, user_id, sheet_id, entry_date, trade_result, "
                 "r_value_net, setup, session, direction) VALUES (?, ?, 's1', ?, ?, ?, 'ORB', 'London', 'Long')",
                 id, std::string(kUser), int64_t(1'700'000'000 + t * 60), std::string(t % 3 == 0 ? "stop" : "take"),
                 t % 3 == 0 ? -1.0 : 1.5);
      }
    });
    db::NewStudy s;
    s.userId = kUser;
    s.name = "Study";
    s.templateId = "rt";
    s.source = "trades";
    s.tradeFilter = R"({"period":"All time"})";
    studyId = database->researchDao().createStudy(s);
    conn.transaction([&] {
      for (int e = 0; e < kEntries; ++e) {
        // Only q0 and q1 are answered; the text question q2 stays empty. Entry 0 gets false and
        // "A", entry 1 true and "B".
        const vp::Json answers = {{"q0", e % 3 != 0}, {"q1", e % 4 == 0 ? "A" : "B"}};
        const std::string id = database->researchDao().createEntry(answers, studyId, kUser);
        // createEntry is given no trade, so the link is set here: entry e belongs to trade e,
        // which uses the first 5,000 of the 50,000 trades.
        conn.run("UPDATE research_entries SET trade_id = ? WHERE id = ?", "t" + std::to_string(e), id);
      }
    });
  }
  // The next open back-fills again.
  void reset() {
    // The empty queue makes the later count cover one pass only. json_remove skips paths that are
    // absent, so the first call works on entries never filled, and the answers q0 and q1 stay.
    database->connection().execute(
        "DELETE FROM sync_queue; UPDATE research_entries SET data = json_remove(data, '$._direction', '$._result', "
        "'$._session', '$._setup')");
  }
};

BenchData& data() {
  static BenchData d;
  return d;
}

void BM_OpenTradeStudyUntilBackfilled(benchmark::State& st) {
  app();
  BenchData& d = data();
  auto sync = std::make_shared<vp::SyncService>(*d.database, std::string("u1"));
  QWidget& window = vp::bench::hostWindow(1280, 900);
  double firstPaint = 0, worstGap = 0, worstGapCpu = 0, gapOwnCpu = 0, worstGapOwnCpu = 0;
  int64_t queued = 0;
  for (auto _ : st) {
    st.PauseTiming();
    d.reset();
    // A new container for each pass keeps provider state from the last open out of this one; the
    // database, preferences and sync service are reused.
    auto c = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        state::databaseProvider.overrideWithValue(d.database), state::preferencesStoreProvider.overrideWithValue(d.prefs),
        state::syncServiceProvider.overrideWithValue(sync)});
    st.ResumeTiming();
    QElapsedTimer opened;
    // A clock of its own, started before the screen is built, since the case's time runs on to the
    // end of the back-fill.
    opened.start();
    auto screen = std::make_unique<vp::research::ResearchStudyDetailScreen>(*c, d.studyId, nullptr, &window);
    bool done = false;
    // Connected before the event loop turns, so an end reported from the loop is not missed. done
    // is captured by reference and outlives the screen.
    QObject::connect(screen.get(), &vp::research::ResearchStudyDetailScreen::backfillFinished, [&] { done = true; });
    screen->setGeometry(window.rect());
    screen->show();
    QPixmap frame(screen->size());
    // render paints at once into the pixmap, so the first frame is complete here without waiting
    // for a paint event.
    screen->render(&frame);
    firstPaint = std::max(firstPaint, opened.nsecsElapsed() / 1e6);
    QElapsedTimer sinceTick;
    double gap = 0, gapCpu = 0, cpuAtTick = 0;
    QTimer tick;
    tick.setInterval(1);
    // gapCpu and gapOwnCpu can come from different gaps. With one gap of 20 ms that used 3 ms of
    // processor and one of 12 ms that used 11, gap is 20, gapOwnCpu 3 and gapCpu 11.
    QObject::connect(&tick, &QTimer::timeout, [&] {
      const double wall = sinceTick.nsecsElapsed() / 1e6;
      const double cpu = vp::bench::threadCpuMs();
      if (wall > gap) {
        gap = wall;
        gapOwnCpu = cpu - cpuAtTick;
      }
      gapCpu = std::max(gapCpu, cpu - cpuAtTick);
      cpuAtTick = cpu;
      sinceTick.restart();
    });
    // Both baselines are taken just before the timer starts; with cpuAtTick left at 0, the first
    // tick would count all the processor time the thread had used so far.
    cpuAtTick = vp::bench::threadCpuMs();
    sinceTick.start();
    tick.start();
    QElapsedTimer limit;
    limit.start();
    // The 30-second limit ends the wait if the signal never comes; done is then still false and
    // the check below reports it.
    while (!done && limit.elapsed() < 30'000)
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    tick.stop();
    st.PauseTiming();
    // The processor figure follows the pass with the longest gap; on a tie the later pass wins.
    if (gap >= worstGap) worstGapOwnCpu = gapOwnCpu;
    worstGap = std::max(worstGap, gap);
    worstGapCpu = std::max(worstGapCpu, gapCpu);
    queued = d.database->connection().queryInt("SELECT COUNT(*) FROM sync_queue").value_or(0);
    if (!vp::bench::requireDone(st, done && queued == kEntries, "the back-fill did not queue every entry")) break;
    // The screen was built on the container, so it goes first. Leaving through the break keeps
    // that order too, as locals are destroyed in reverse.
    screen.reset();
    c.reset();
    // Events left over from the teardown are handled while timing is paused, not in the next pass.
    QApplication::processEvents();
    st.ResumeTiming();
  }
  // The times are the worst of all passes, not averages; queued is the count from the last pass.
  st.counters["first_paint_ms"] = firstPaint;
  st.counters["ui_max_gap_ms"] = worstGap;
  st.counters["ui_max_gap_cpu_ms"] = worstGapCpu;
  st.counters["ui_longest_gap_own_cpu_ms"] = worstGapOwnCpu;
  st.counters["queued"] = double(queued);
}
// Wall time is reported because processor time would leave out the waits that a user sees as well.
BENCHMARK(BM_OpenTradeStudyUntilBackfilled)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_SummaryAfterOneCellCommit(benchmark::State& st) {
  app();
  BenchData& d = data();
  // Declared before the panel that refers to it, so it is destroyed after it.
  state::ProviderContainer c(std::vector<state::Override>{state::databaseProvider.overrideWithValue(d.database),
                                                          state::preferencesStoreProvider.overrideWithValue(d.prefs)});
  constexpr int kQuestions = 40;
  std::vector<db::TemplateColumn> columns;
  for (int q = 0; q < kQuestions; ++q) {
    db::TemplateColumn col;
    col.id = "q" + std::to_string(q);
    col.displayName = "Question " + std::to_string(q);
    // The kind follows q % 4, as in the switch that fills the answers, so value and column type
    // match: ten questions of each kind. The two must change together.
    col.dataType = q % 4 == 0 ? "boolean" : q % 4 == 1 ? "number" : q % 4 == 2 ? "multiselect" : "dropdown";
    columns.push_back(col);
  }
  std::vector<db::ResearchEntry> entries(2000);
  for (size_t e = 0; e < entries.size(); ++e) {
    entries[e].id = "e" + std::to_string(e);
    for (int q = 0; q < kQuestions; ++q) {
      const std::string key = "q" + std::to_string(q);
      switch (q % 4) {
        case 0: entries[e].data[key] = e % 3 == 0; break;
        // Values run from 0.5 to 16.5 and repeat every 17 entries: entry 20 gets 20 % 17 + 0.5 =
        // 3.5.
        case 1: entries[e].data[key] = double(e % 17) + 0.5; break;
        case 2: entries[e].data[key] = vp::Json::array({"A", e % 2 ? "B" : "C"}); break;
        default: entries[e].data[key] = std::string("Option ") + std::to_string(e % 6); break;
      }
    }
  }
  vp::research::StudySummaryPanel panel(c);
  panel.resize(1000, 200);
  panel.show();
  // The first count happens before the loop, so the passes measure a change to a filled panel, not
  // its first build.
  panel.setInputs(entries, columns, false, [] {});
  size_t turn = 0;
  double cpuSum = 0, cpuMax = 0;
  for (auto _ : st) {
    // q3 is a dropdown, since 3 % 4 is 3. Each pass edits the next entry, so one more answer moves
    // to the new option and the counts really differ: the first pass takes one from "Option 0".
    entries[turn++ % entries.size()].data["q3"] = "Option changed";
    const double cpu = vp::bench::threadCpuMs();
    panel.setInputs(entries, columns, false, [] {});
    QPixmap frame(panel.size());
    panel.render(&frame);
    const double spent = vp::bench::threadCpuMs() - cpu;
    cpuSum += spent;
    cpuMax = std::max(cpuMax, spent);
  }
  st.counters["items"] = double(panel.itemTexts().size());
  // turn has counted the passes, so this is the mean; the lower bound of 1 avoids dividing by zero
  // if none ran.
  st.counters["cpu_ms"] = cpuSum / double(std::max<size_t>(turn, 1));
  st.counters["cpu_max_ms"] = cpuMax;
}
BENCHMARK(BM_SummaryAfterOneCellCommit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
}  // namespace research_study_detail_bench
