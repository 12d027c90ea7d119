// Opening the mentee detail screen on a snapshot of 20,000 trades: from the screen's
// construction until its Tables tab has painted, and the longest turn of the UI thread
// meanwhile (a 1 ms timer's largest gap), worst of the timed opens. The pull answers with the snapshot's text at once;
// as in the real pull, the text is parsed and the views' lists are made on a worker, so the
// UI thread only stores the snapshot, writes the comments and builds the tabs.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEvent>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <random>

#include "data/database/app_database.h"
#include "domain/mentoring/mentee_snapshot.h"
#include "offscreen_app.h"
#include "presentation/screens/mentoring/mentee_detail_screen.h"
#include "services/mentor_service.h"
#include "services/platform/worker_pool.h"
#include "state/providers/database_provider.h"
#include "state/providers/mentee_snapshot_provider.h"
#include "state/providers/mentor_provider.h"

namespace mentee_detail_bench {
namespace {

namespace fs = std::filesystem;
using vp::Json;

constexpr int kTrades = 20'000;
constexpr int kColumns = 30;
constexpr int kComments = 500;
constexpr const char* kMentee = "mentee-bench";

std::string snapshotText() {
  Json s = Json::object();
  s["profile"] = {{"display_name", "Bench Mentee"}};
  s["sheets"] = Json::array({{{"id", "sh1"}, {"name", "Futures"}, {"template_id", "t1"}}});
  Json columns = Json::array();
  for (int c = 0; c < kColumns; ++c)
    columns.push_back({{"id", "c" + std::to_string(c)}, {"template_id", "t1"}, {"display_name", "Col " + std::to_string(c)},
                       {"data_type", c % 3 == 0 ? "number" : "text"}, {"sort_order", c}, {"width", 120}});
  s["template_columns"] = columns;
  Json trades = Json::array(), stats = Json::array(), comments = Json::array();
  for (int i = 0; i < kTrades; ++i) {
    const std::string id = "tr" + std::to_string(i);
    Json data = Json::object();
    for (int c = 0; c < kColumns; ++c)
      data["c" + std::to_string(c)] = c % 3 == 0 ? Json(i * 0.5 + c) : Json("value " + std::to_string(i % 97));
    trades.push_back({{"id", id}, {"sheet_id", "sh1"}, {"template_id", "t1"}, {"data", data},
                      {"created_at", "2025-01-01T00:00:00Z"}});
    stats.push_back({{"trade_id", id}, {"sheet_id", "sh1"}, {"r_value", (i % 7) - 3}, {"net_pnl", (i % 11) - 5},
                     {"entry_datetime", "2025-01-01T10:00:00Z"}});
  }
  for (int i = 0; i < kComments; ++i)
    comments.push_back({{"id", "cm" + std::to_string(i)}, {"trade_id", "tr" + std::to_string(i)},
                        {"author_id", kMentee}, {"content", "note"}, {"created_at", "2025-03-01T10:00:00Z"},
                        {"updated_at", "2025-03-01T10:00:00Z"}});
  s["trades"] = trades;
  s["trade_stats_data"] = stats;
  s["trade_comments"] = comments;
  s["setups"] = Json::array();
  s["research_studies"] = Json::array();
  return s.dump();
}

// Answers every pull with the text, parsed and prepared on a worker as the real pull does.
class CannedPullService : public vp::MentorService {
 public:
  explicit CannedPullService(std::shared_ptr<const std::string> text) : _text(std::move(text)) {}
  void pullMenteeSnapshot(const std::string&, SnapshotDone done) override {
    vp::workerPool().start([text = _text, done] {
      auto snapshot = vp::mentoring::parseMenteeSnapshot(*text);
      vp::state::prepareMenteeSnapshotViews(*snapshot);
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [snapshot, done] { done(snapshot, nullptr); }, Qt::QueuedConnection);
    });
  }

 private:
  std::shared_ptr<const std::string> _text;
};

// Notes when the watched widget has been painted.
class PaintSeen : public QObject {
 public:
  bool seen = false;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) seen = true;
    return false;
  }
};

struct OpenFigures {
  bool painted = false;
  double untilPaintedMs = 0;
  double longestTurnMs = 0;
};

// One open of the screen, in a container of its own as the router gives each route.
OpenFigures openOnce(const std::shared_ptr<vp::db::AppDatabase>& db, const std::shared_ptr<CannedPullService>& service) {
  vp::state::ProviderContainer c({vp::state::databaseProvider.overrideWithValue(db),
                                  vp::state::mentorServiceProvider.overrideWithValue(
                                      std::shared_ptr<vp::MentorService>(service))});
  QWidget window;
  window.resize(1600, 900);
  window.show();
  QElapsedTimer sinceTick;
  qint64 longest = 0;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.setInterval(1);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    longest = std::max(longest, sinceTick.nsecsElapsed());
    sinceTick.restart();
  });
  QElapsedTimer clock;
  clock.start();
  sinceTick.start();
  tick.start();
  auto* screen = new vp::MenteeDetailScreen(c, kMentee, {}, &window);
  screen->setGeometry(window.rect());
  screen->show();
  PaintSeen painted;
  OpenFigures out;
  out.painted = vp::bench::waitUntil([&] {
    if (screen->body() != vp::MenteeDetailScreen::Body::tabs) return false;
    QWidget* tables = screen->tabWidget(vp::MenteeDetailScreen::tablesTab);
    if (tables && !tables->property("vpBenchWatched").toBool()) {
      tables->setProperty("vpBenchWatched", true);
      tables->installEventFilter(&painted);
      tables->update();
    }
    return painted.seen;
  });
  out.untilPaintedMs = clock.nsecsElapsed() / 1e6;
  tick.stop();
  out.longestTurnMs = std::max(longest, sinceTick.nsecsElapsed()) / 1e6;
  delete screen;
  db->connection().run("DELETE FROM trade_comments");
  return out;
}

// The process's first open pays for what Qt loads once (fonts at each size, glyph caches,
// style objects), which the app has done by the time a mentor reaches this screen; it is
// reported on its own, and the timed opens come after it.
void BM_MenteeDetailOpensOnTwentyThousandTrades(benchmark::State& st) {
  vp::bench::offscreenApp("mentee_detail_bench");
  const fs::path root = fs::temp_directory_path() / ("vp_mentee_detail_bench_" + std::to_string(std::random_device()()));
  fs::create_directories(root);
  auto db = std::make_shared<vp::db::AppDatabase>([root] { return root; });
  db->connection().run(
      "INSERT INTO mentor_relationships (id, mentor_id, student_id, invite_code, status, hide_dollars, created_at, "
      "updated_at) VALUES ('r1', 'dev-local-user', ?, 'CODE', 'active', 0, 1, 1)",
      std::string(kMentee));
  auto text = std::make_shared<const std::string>(snapshotText());
  auto service = std::make_shared<CannedPullService>(text);
  const OpenFigures first = openOnce(db, service);
  double paintMs = 0, stallMs = 0;  // mean over the runs; worst of the runs
  int runs = 0;
  for (auto _ : st) {
    const OpenFigures f = first.painted ? openOnce(db, service) : first;
    if (!f.painted) {
      st.SkipWithError("the Tables tab never painted");
      break;
    }
    paintMs += f.untilPaintedMs;
    stallMs = std::max(stallMs, f.longestTurnMs);
    ++runs;
  }
  st.counters["until_tables_painted_ms"] = runs ? paintMs / runs : 0;
  st.counters["longest_ui_turn_ms"] = stallMs;
  st.counters["first_open_until_painted_ms"] = first.untilPaintedMs;
  st.counters["first_open_longest_turn_ms"] = first.longestTurnMs;
  db->close();
  fs::remove_all(root);
}
BENCHMARK(BM_MenteeDetailOpensOnTwentyThousandTrades)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace mentee_detail_bench
