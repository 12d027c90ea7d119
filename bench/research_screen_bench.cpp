// The research page with 50 studies of 1,000 entries each, offscreen. One entry of one study
// is committed, and the case runs until every card has settled (the changed study's card has
// its new glimpse and the event loop is idle). `cards_recomputed` counts the cards that worked
// their glimpse out again: only the changed study's should.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <QApplication>
#include <QElapsedTimer>

#include <memory>
#include <string>
#include <vector>

#include "event_loop_wait.h"
#include "offscreen_app.h"
#include "data/database/app_database.h"
#include "data/database/daos/research_dao.h"
#include "data/preferences/preferences_store.h"
#include "presentation/screens/research/research_screen.h"
#include "presentation/screens/research/study_card.h"
#include "state/providers/database_provider.h"
#include "state/providers/preferences_provider.h"

namespace research_screen_bench {
namespace {

namespace db = vp::db;
namespace state = vp::state;

// The edited entry is "study7e3", so there must be at least 8 studies and 4 entries in each.
constexpr int kStudies = 50;
constexpr int kEntriesPerStudy = 1000;

QApplication& app() { return vp::bench::offscreenApp("research_screen_bench"); }

// The folder is declared first and so destroyed last, after this struct has let go of the database
// and the preferences that live in it.
struct BenchData {
  vp::bench::TempFolder folder{"research_screen_bench"};
  std::shared_ptr<db::AppDatabase> database;
  std::shared_ptr<vp::PreferencesStore> prefs;

  BenchData() {
    database = std::make_shared<db::AppDatabase>([root = folder.path()] { return root; });
    prefs = std::make_shared<vp::PreferencesStore>(folder.path() / "prefs.json");
    auto& conn = database->connection();
    // One transaction around all the inserts, so the 50,000 entries are not committed one by one.
    conn.transaction([&] {
      for (int s = 0; s < kStudies; ++s) {
        const std::string id = "study" + std::to_string(s);
        conn.run("INSERT INTO table_templates (id, user_id, name, is_auto_generated, created_at, updated_at) "
                 "VALUES (?, 'dev-local-user', ?, 1, 0, 0)",
                 "t" + id, "Research: " + id);
        const char* types[] = {"boolean", "dropdown", "time"};
        for (int q = 0; q < 3; ++q)
          conn.run("INSERT INTO template_columns (id, template_id, display_name, data_type, sort_order, is_visible, "
                   "width, created_at, updated_at) VALUES (?, ?, ?, ?, ?, 1, 120, 0, 0)",
                   id + "q" + std::to_string(q), "t" + id, "Question " + std::to_string(q), std::string(types[q]),
                   int64_t(q));
        // The entry count is stored as a plain number, so it has to equal the number of entries
        // inserted below.
        conn.run("INSERT INTO research_studies (id, user_id, name, template_id, source, entry_count, created_at, "
                 "updated_at) VALUES (?, 'dev-local-user', ?, ?, 'trades', ?, 0, ?)",
                 id, "Study " + std::to_string(s), "t" + id, int64_t(kEntriesPerStudy), int64_t(s));
        for (int e = 0; e < kEntriesPerStudy; ++e) {
          // The keys are the column ids inserted above. Entry 3 of study 7 gets study7q0 false,
          // study7q1 "Long" and study7q2 "2024-03-05T09:13:00". The minutes run from 10 to 49, so
          // they have two digits without padding.
          vp::Json data = {{id + "q0", e % 3 != 0},
                           {id + "q1", e % 2 ? "Long" : "Short"},
                           {id + "q2", std::string(e % 2 ? "2024-03-05T09:" : "2024-03-05T14:") + std::to_string(10 + e % 40) + ":00"},
                           {"_direction", "long"}};
          conn.run("INSERT INTO research_entries (id, study_id, user_id, data, sort_order, created_at, updated_at) "
                   "VALUES (?, ?, 'dev-local-user', ?, ?, 0, 0)",
                   id + "e" + std::to_string(e), id, data.dump(), int64_t(e));
        }
      }
    });
  }
};

BenchData& data() {
  static BenchData d;
  return d;
}

// The number of cards is checked first, because a grid that has no cards yet would pass the loop
// and count as settled.
bool settled(vp::ResearchScreen& screen) {
  if (screen.grid()->cards().size() != size_t(kStudies)) return false;
  for (auto* card : screen.grid()->cards())
    if (card->glimpse() != vp::StudyCard::Glimpse::lines) return false;
  return true;
}

// The locals are destroyed in reverse order: the screen goes first, then the window it is shown
// in, then the container it reads from. Keep the declarations in this order.
void BM_ResearchOneEntryCommitted(benchmark::State& st) {
  app();
  auto& d = data();
  auto c = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
      state::databaseProvider.overrideWithValue(d.database), state::preferencesStoreProvider.overrideWithValue(d.prefs)});
  auto window = std::make_unique<QWidget>();
  window->resize(1280, 900);
  window->show();
  auto screen = std::make_unique<vp::ResearchScreen>(*c, nullptr, window.get());
  screen->setGeometry(window->rect());
  screen->show();
  // Waiting here keeps the first glimpse of all 50 cards out of the timed rounds and out of the
  // recomputed count.
  if (!vp::bench::requireDone(st, vp::bench::waitUntil([&] { return settled(*screen); }, 50000),
                              "the cards never settled"))
    return;
  // This pointer is used in all rounds, so the case depends on the grid keeping the same card
  // object when an entry changes.
  vp::StudyCard* target = screen->cardFor("study7");
  double recomputed = 0;
  int64_t round = 0;
  for (auto _ : st) {
    std::vector<int> before;
    // The run counts are taken before the write, so that a glimpse worked out as soon as the entry
    // is committed is still counted.
    for (auto* card : screen->grid()->cards()) before.push_back(card->glimpseRuns());
    const int targetRuns = target->glimpseRuns();
    db::EntryChanges changes;
    // The first answer flips between rounds, false in round 1 and true in round 2, so each write
    // changes the entry. Round 1 also turns the second answer from "Long" to "Flat".
    changes.data = vp::Json{{"study7q0", (++round % 2) == 0}, {"study7q1", "Flat"}};
    d.database->researchDao().updateEntry("study7e3", changes);
    QElapsedTimer waited;
    waited.start();
    // The cards live on this thread, so events must be processed here for the new glimpse to
    // arrive. The wait ends after 50 seconds at the latest.
    while (target->glimpseRuns() == targetRuns && waited.elapsed() < 50000)
      QApplication::processEvents(QEventLoop::AllEvents, 5);
    // One more pass lets work still queued for other cards run before the counts are compared.
    QApplication::processEvents();
    int changed = 0;
    const auto& cards = screen->grid()->cards();
    // A card adds 1 however often it ran again. Cards are matched by position, and the double
    // bound keeps both lists in range if their lengths differ.
    for (size_t i = 0; i < cards.size() && i < before.size(); ++i) changed += cards[i]->glimpseRuns() != before[i];
    // The largest round is kept, so a single round that recomputed 50 cards shows as 50 even if
    // the others recomputed one.
    recomputed = std::max(recomputed, double(changed));
  }
  st.counters["cards_recomputed"] = recomputed;
  st.counters["entries"] = double(kStudies) * kEntriesPerStudy;
}
BENCHMARK(BM_ResearchOneEntryCommitted)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace
}  // namespace research_screen_bench
