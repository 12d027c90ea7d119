// Creating an "All time" trade study from 50,000 statistics rows with sync on: the template,
// the study, its 50,000 entries and the 50,000 outbox entries in one transaction, run the
// way "Create Study" runs it, on a worker while the UI thread turns its event loop (target:
// under 3 s, and no turn of the UI thread's loop held up for more than 16 ms). The counter
// ui_max_gap_ms is the longest wait between two turns of a 1 ms timer on the UI thread.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "bench_support.h"
#include "research_trades_journal.h"
#include "data/database/app_database.h"
#include "offscreen_app.h"
#include "presentation/screens/research/study_creation.h"
#include "services/platform/worker_pool.h"
#include "services/sync_service.h"

namespace research_creation_bench {
namespace {

using namespace vp::db;

constexpr int kTrades = 50000;

struct Journal {
  vp::bench::TempFolder folder{"research_creation_bench"};
  std::unique_ptr<AppDatabase> db = std::make_unique<AppDatabase>([this] { return folder.path(); });

  Journal() { vp::bench::writeResearchTrades(db->connection(), kTrades); }
};

vp::StudyCreationRequest allTimeStudy() {
  vp::StudyCreationRequest r;
  r.userId = "u1";
  r.name = "All trades";
  r.source = "trades";
  vp::StudyQuestion q;
  q.label = "Grade";
  q.type = "dropdown";
  q.options = {"A", "B", "C"};
  r.questions = {q, vp::StudyQuestion{"Clean entry?", "boolean", {}, std::nullopt, std::nullopt}};
  return r;
}

void BM_CreateAllTimeTradeStudyWithSync(benchmark::State& state) {
  vp::bench::offscreenApp("research_creation_bench");
  static Journal j;
  vp::SyncService sync(*j.db, std::string("u1"));
  const vp::StudyCreationRequest request = allTimeStudy();
  double worstGap = 0;
  size_t entries = 0, queued = 0;
  for (auto _ : state) {
    std::optional<vp::CreatedStudy> created;
    std::string error;
    bool done = false;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, [&] { done = true; });
    QElapsedTimer sinceTick;
    double gap = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      gap = std::max(gap, sinceTick.nsecsElapsed() / 1e6);
      sinceTick.restart();
    });
    sinceTick.start();
    tick.start();
    watcher.setFuture(QtConcurrent::run(&vp::workerPool(), [&] {
      try {
        created = vp::createResearchStudy(*j.db, request, &sync);
      } catch (const std::exception& e) {
        error = e.what();
      }
    }));
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    tick.stop();
    state.PauseTiming();
    worstGap = std::max(worstGap, gap);
    if (!vp::bench::requireDone(state, created && created->entryCount == kTrades, error.empty() ? "not every trade became an entry" : error.c_str()))
      break;
    entries = created->entryCount;
    queued = created->queuedCount;
    j.db->connection().execute("DELETE FROM research_entries; DELETE FROM sync_queue");
    state.ResumeTiming();
  }
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["queued"] = static_cast<double>(queued);
  state.counters["ui_max_gap_ms"] = worstGap;
}
BENCHMARK(BM_CreateAllTimeTradeStudyWithSync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace research_creation_bench
