// The sync panel's health refresh over a journal of 50,000 trades (each with a statistics
// row), 5,000 screenshot rows and 5,000 image files in the images folder, in ms:
// - BM_SyncHealthRefreshForced: a forced refresh, as after every sync (counts on a worker,
//   the database file and the images folder measured, the state written on the UI thread);
// - BM_SyncHealthRefresh: an unforced one (counts only; the sizes are kept), with nothing
//   written since the last one;
// - BM_SyncHealthRefreshAfterTradeEdit / AfterOutboxWrite: the same after one trade was
//   edited, or one outbox entry queued and taken (the write itself is not timed);
// - BM_PlainCountPerTable: the floor, one plain SQL count(*) per counted table on the same
//   database, with no joins, no filters and no folder walk.
// Target: `refresh` at most 2x the floor. Both sides count rows: the floor walks no folder,
// so the compared case is the unforced refresh (its sizes are the kept ones); the forced
// one adds the database size and the images folder walk (BM_SyncHealthMediaSize alone). VP_BENCH_TRADES and VP_BENCH_IMAGES set
// other sizes; the default run ends well within a minute.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "event_loop_wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "data/database/app_database.h"
#include "data/database/connection.h"
#include "data/preferences/preferences_store.h"
#include "services/platform/timer_clock.h"
#include "state/container/provider_container.h"
#include "state/providers/database_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/sync_health_provider.h"

namespace {

namespace fs = std::filesystem;
namespace state = vp::state;

int envCount(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

QCoreApplication& healthBenchApp() {
  static int argc = 1;
  static char name[] = "sync_health_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  return *app;
}

struct HealthJournal {
  vp::bench::TempFolder folder{"sync_health"};
  std::shared_ptr<vp::db::AppDatabase> db;
  std::shared_ptr<vp::PreferencesStore> prefs;
  std::unique_ptr<state::ProviderContainer> container;
  int trades = 0;
  int images = 0;
};

HealthJournal& journal() {
  static HealthJournal* j = [] {
    healthBenchApp();
    auto* made = new HealthJournal;
    made->trades = envCount("VP_BENCH_TRADES", 50'000);
    made->images = envCount("VP_BENCH_IMAGES", 5'000);
    const fs::path root = made->folder.path();
    // The journal stays for the process (its workers may still hold it); its folder goes at
    // the exit instead of staying behind in the temporary folder.
    static fs::path leftover;
    leftover = root;
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(leftover, ec);
    });
    made->db = std::make_shared<vp::db::AppDatabase>([root] { return root; });
    made->prefs = std::make_shared<vp::PreferencesStore>(root / "prefs.json");
    auto& conn = made->db->connection();
    const std::string user = "dev-local-user";
    made->db->transaction([&] {
      conn.run("INSERT INTO table_templates (id, user_id, name, created_at, updated_at) VALUES ('tpl', ?, 'T', 0, 0)",
               user);
      conn.run("INSERT INTO sheets (id, user_id, template_id, name, is_default, created_at, updated_at) "
               "VALUES ('s1', ?, 'tpl', 'S', 1, 0, 0)",
               user);
      auto trade = conn.prepare(
          "INSERT INTO trades (id, user_id, sheet_id, data, source, context, created_at, updated_at) "
          "VALUES (?, ?, 's1', '{}', ?, 'live', ?, ?)");
      auto stats = conn.prepare("INSERT INTO trade_stats_data (trade_id, user_id, sheet_id) VALUES (?, ?, 's1')");
      for (int i = 0; i < made->trades; ++i) {
        const std::string id = "t" + std::to_string(i);
        trade.reset();
        trade.bind(1, id);
        trade.bind(2, user);
        trade.bind(3, std::string(i % 5 == 0 ? "api_sync" : "manual"));
        trade.bind(4, static_cast<int64_t>(i));
        trade.bind(5, static_cast<int64_t>(i));
        trade.step();
        stats.reset();
        stats.bind(1, id);
        stats.bind(2, user);
        stats.step();
      }
      auto image = conn.prepare(
          "INSERT INTO trade_images (id, trade_id, user_id, storage_path, local_path, file_name, created_at, "
          "uploaded_at) VALUES (?, ?, ?, ?, ?, ?, 0, ?)");
      for (int i = 0; i < made->images; ++i) {
        const std::string id = "i" + std::to_string(i);
        image.reset();
        image.bind(1, id);
        image.bind(2, "t" + std::to_string(i % made->trades));
        image.bind(3, user);
        image.bind(4, "k/" + id);
        image.bind(5, "images/" + id + ".png");
        image.bind(6, id + ".png");
        if (i % 10 == 0) {
          image.bindNull(7);
        } else {
          image.bind(7, static_cast<int64_t>(1));
        }
        image.step();
      }
    });
    // The files, 50 to a folder, as screenshots sit under their trades.
    const fs::path images = root / "images";
    for (int i = 0; i < made->images; ++i) {
      const fs::path dir = images / ("trade" + std::to_string(i / 50));
      if (i % 50 == 0) fs::create_directories(dir);
      std::ofstream(dir / ("i" + std::to_string(i) + ".png"), std::ios::binary) << std::string(512, 'x');
    }
    made->container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        state::databaseProvider.overrideWithValue(made->db),
        state::preferencesStoreProvider.overrideWithValue(made->prefs),
        state::syncHealthPathsProvider.overrideWithValue(
            state::SyncHealthPaths{[root] { return root; }, [images] { return images; }}),
        state::syncHealthClockProvider.overrideWithValue(
            std::shared_ptr<vp::TimerClock>(std::make_shared<vp::ManualTimerClock>())),
    });
    return made;
  }();
  return *j;
}

// One refresh, waited for in an event loop that its completion quits: no polling step is
// added to the figure.
bool refreshAndWait(const std::shared_ptr<state::SyncHealthNotifier>& notifier, bool force) {
  QEventLoop loop;
  bool done = false;
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
  guard.start(30'000);
  notifier->refresh(force, [&] {
    done = true;
    loop.quit();
  });
  if (!done) loop.exec();
  return done;
}

enum class HealthWrite { none, tradeEdit, outboxWrite };

// Outside the timed part: one trade's edit, or one outbox entry queued and taken again.
void writeBetweenRefreshes(HealthJournal& j, HealthWrite write, int n) {
  auto& conn = j.db->connection();
  if (write == HealthWrite::tradeEdit) {
    conn.run("UPDATE trades SET updated_at = ? WHERE id = ?", static_cast<int64_t>(1'000'000 + n),
             "t" + std::to_string(n % j.trades));
  } else if (write == HealthWrite::outboxWrite) {
    conn.run("INSERT INTO sync_queue (id, target_table, record_id, operation, payload, created_at, user_id) "
             "VALUES ('q', 'trades', 't0', 'update', '{}', 0, 'dev-local-user')");
    conn.run("DELETE FROM sync_queue WHERE id = 'q'");
  }
}

void runRefresh(benchmark::State& st, bool force, HealthWrite write = HealthWrite::none) {
  HealthJournal& j = journal();
  auto notifier = j.container->read(state::syncHealthNotifierProvider);
  // The provider's own first refresh, out of the way.
  if (!vp::bench::requireDone(st, refreshAndWait(notifier, false), "first refresh did not end")) return;
  int n = 0;
  for (auto _ : st) {
    if (write != HealthWrite::none) {
      st.PauseTiming();
      writeBetweenRefreshes(j, write, n++);
      st.ResumeTiming();
    }
    if (!vp::bench::requireDone(st, refreshAndWait(notifier, force), "refresh did not end")) return;
  }
  const auto& health = j.container->read(state::syncHealthStateProvider);
  if (!vp::bench::haveItems(st, "trades", static_cast<double>(health.localTrades))) return;
  st.counters["images"] = static_cast<double>(health.localImages);
  st.counters["media_bytes"] = static_cast<double>(health.mediaSizeBytes);
}

void BM_SyncHealthRefreshForced(benchmark::State& st) { runRefresh(st, true); }
void BM_SyncHealthRefresh(benchmark::State& st) { runRefresh(st, false); }
void BM_SyncHealthRefreshAfterTradeEdit(benchmark::State& st) { runRefresh(st, false, HealthWrite::tradeEdit); }
void BM_SyncHealthRefreshAfterOutboxWrite(benchmark::State& st) { runRefresh(st, false, HealthWrite::outboxWrite); }

// The counts alone, on the calling thread: what the refresh's worker does.
void BM_SyncHealthLocalCounts(benchmark::State& st) {
  HealthJournal& j = journal();
  vp::SyncHealthLocalCounts counts;
  for (auto _ : st) {
    counts = vp::countLocalSyncHealth(*j.db, "dev-local-user");
    benchmark::DoNotOptimize(counts);
  }
  vp::bench::haveItems(st, "trades", static_cast<double>(counts.trades));
}

// The folder walk alone.
void BM_SyncHealthMediaSize(benchmark::State& st) {
  HealthJournal& j = journal();
  int64_t bytes = 0;
  for (auto _ : st) bytes = vp::sync_health::_getMediaSize(j.folder.path() / "images");
  vp::bench::haveItems(st, "media_bytes", static_cast<double>(bytes));
}

void BM_PlainCountPerTable(benchmark::State& st) {
  HealthJournal& j = journal();
  static const char* const kTables[] = {"trades", "table_templates", "setups", "trade_images", "setup_images",
                                        "trade_stats_data", "research_studies", "sync_queue"};
  int64_t trades = 0;
  for (auto _ : st) {
    for (const char* table : kTables) {
      const int64_t n = j.db->connection().queryInt(std::string("SELECT COUNT(*) FROM ") + table).value_or(0);
      if (std::string(table) == "trades") trades = n;
      benchmark::DoNotOptimize(n);
    }
  }
  vp::bench::haveItems(st, "trades", static_cast<double>(trades));
}

// Wall time: the work is on workers, the calling thread only waits.
BENCHMARK(BM_SyncHealthRefreshForced)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_SyncHealthRefresh)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_SyncHealthRefreshAfterTradeEdit)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_SyncHealthRefreshAfterOutboxWrite)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_SyncHealthLocalCounts)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SyncHealthMediaSize)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PlainCountPerTable)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
