// The mentor hub over 50 mentees of 10,000 statistics rows each: the cohort summary and the
// insights, the analytics table's rows (apart, each straight from the snapshots, and all
// together from one digest per snapshot as the hub makes them), and the hub's update after
// one mentee's snapshot is replaced (shown offscreen with its table, strip, insights and
// analytics view).
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <QApplication>
#include <QElapsedTimer>

#include <memory>
#include <string>
#include <vector>

#include "offscreen_app.h"
#include "data/database/app_database.h"
#include "data/preferences/preferences_store.h"
#include "domain/mentoring/mentor_dashboard_aggregates.h"
#include "presentation/screens/mentoring/mentoring_screen.h"
#include "presentation/screens/mentoring/widgets/analytics_table.h"
#include "state/providers/database_provider.h"
#include "state/providers/mentee_snapshot_provider.h"
#include "state/providers/mentor_dashboard_provider.h"
#include "state/providers/mentor_prompt_provider.h"
#include "state/providers/preferences_provider.h"

namespace mentoring_hub_bench {
namespace {

namespace mentoring = vp::mentoring;
namespace state = vp::state;
using vp::Json;

constexpr int kMentees = 50;
constexpr int kRowsPerMentee = 10'000;

mentoring::MenteeSnapshotPtr statsSnapshot(int mentee, int salt) {
  Json rows = Json::array();
  for (int i = 0; i < kRowsPerMentee; ++i) {
    const double r = double((i * 7 + mentee * 13 + salt) % 11) / 2.0 - 2.0;
    rows.push_back({{"trade_id", "t" + std::to_string(i)}, {"r_value", r}, {"r_value_net", r - 0.05}});
  }
  mentoring::MenteeSnapshot::Parts parts;
  parts["trade_stats_data"] = std::make_shared<const Json>(std::move(rows));
  parts["profile"] = std::make_shared<const Json>(Json{{"display_name", "Mentee " + std::to_string(mentee)}});
  return std::make_shared<const mentoring::MenteeSnapshot>(std::move(parts));
}

const std::vector<mentoring::MenteeAggregateInput>& inputs() {
  static const auto all = [] {
    std::vector<mentoring::MenteeAggregateInput> v;
    for (int m = 0; m < kMentees; ++m) v.push_back({"mentee-" + std::to_string(m), statsSnapshot(m, 0)});
    return v;
  }();
  return all;
}

void BM_CohortSummaryAndInsights(benchmark::State& st) {
  const auto& in = inputs();
  for (auto _ : st) {
    benchmark::DoNotOptimize(mentoring::computeCohortSummary(in));
    benchmark::DoNotOptimize(mentoring::computeAnalyticsInsights(in));
  }
  st.counters["rows"] = double(kMentees) * kRowsPerMentee;
}
BENCHMARK(BM_CohortSummaryAndInsights)->Unit(benchmark::kMillisecond);

void BM_AnalyticsRows(benchmark::State& st) {
  const auto& in = inputs();
  for (auto _ : st) {
    std::vector<mentoring::MenteeAnalyticsRow> rows;
    for (const auto& m : in) rows.push_back(mentoring::computeMenteeAnalyticsRow(m.menteeId, 0, m.snapshot));
    mentoring::sortMenteeAnalyticsRows(rows, mentoring::AnalyticsSortColumn::totalR, false);
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_AnalyticsRows)->Unit(benchmark::kMillisecond);

// Every figure of the hub from cold, as the hub makes them (target under 50 ms): each
// snapshot's rows read once into its digest, then the cohort summary, the insights and the
// analytics table's sorted rows from the digests.
void BM_AggregatesAndAnalyticsRows(benchmark::State& st) {
  const auto& in = inputs();
  for (auto _ : st) {
    std::vector<mentoring::MenteeDigestInput> digests;
    digests.reserve(in.size());
    for (const auto& m : in) digests.push_back(mentoring::digestMenteeInput(m));
    benchmark::DoNotOptimize(mentoring::cohortSummaryOfDigests(digests));
    benchmark::DoNotOptimize(mentoring::analyticsInsightsOfDigests(digests));
    std::vector<mentoring::MenteeAnalyticsRow> rows;
    rows.reserve(digests.size());
    for (const auto& d : digests) rows.push_back(mentoring::menteeAnalyticsRowOf(d.menteeId, d.name, 0, d.digest));
    mentoring::sortMenteeAnalyticsRows(rows, mentoring::AnalyticsSortColumn::totalR, false);
    benchmark::DoNotOptimize(rows);
  }
  st.counters["mentees"] = kMentees;
  st.counters["rows"] = double(kMentees) * kRowsPerMentee;
}
BENCHMARK(BM_AggregatesAndAnalyticsRows)->Unit(benchmark::kMillisecond);

// The hub of a mentor with 50 mentees, all pulled; each iteration replaces one snapshot and
// measures until the hub (strip, insights, the rows' counts or the analytics table) is up to date.
void hubAfterOneSnapshot(benchmark::State& st, bool analyticsView) {
  QApplication& app = vp::bench::offscreenApp("mentoring_hub_bench");
  (void)app;
  vp::bench::TempFolder folder{"mentoring_hub_bench"};
  auto database = std::make_shared<vp::db::AppDatabase>([root = folder.path()] { return root; });
  auto prefs = std::make_shared<vp::PreferencesStore>(folder.path() / "prefs.json");
  database->connection().transaction([&] {
    for (int m = 0; m < kMentees; ++m)
      database->connection().run(
          "INSERT INTO mentor_relationships (id, mentor_id, student_id, invite_code, status, share_trades, created_at, "
          "updated_at) VALUES (?, 'dev-local-user', ?, 'CODE', 'active', 0, ?, ?)",
          "rel-" + std::to_string(m), "mentee-" + std::to_string(m), int64_t(m), int64_t(m));
  });
  auto c = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
      state::databaseProvider.overrideWithValue(database), state::preferencesStoreProvider.overrideWithValue(prefs),
      state::isMentorProvider.overrideWithValue(true)});
  for (int m = 0; m < kMentees; ++m) state::storeMenteeSnapshot(*c, "rel-" + std::to_string(m), inputs()[m].snapshot);
  auto window = std::make_unique<QWidget>();
  window->resize(1280, 900);
  window->show();
  auto screen = std::make_unique<vp::MentoringScreen>(*c, "/mentoring", nullptr, window.get());
  screen->setGeometry(window->rect());
  screen->show();
  screen->setAnalyticsView(analyticsView);
  QApplication::processEvents();
  int salt = 0;
  for (auto _ : st) {
    QElapsedTimer t;
    t.start();
    state::storeMenteeSnapshot(*c, "rel-7", statsSnapshot(7, ++salt));
    // The listeners run at once; the repaint that follows is part of the update.
    screen->repaint();
    st.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    QApplication::processEvents();
  }
  st.counters["mentees"] = kMentees;
  screen.reset();
  window.reset();
  c.reset();
}

void BM_HubAfterOneSnapshotReplaced(benchmark::State& st) { hubAfterOneSnapshot(st, false); }
BENCHMARK(BM_HubAfterOneSnapshotReplaced)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();
void BM_HubAnalyticsViewAfterOneSnapshotReplaced(benchmark::State& st) { hubAfterOneSnapshot(st, true); }
BENCHMARK(BM_HubAnalyticsViewAfterOneSnapshotReplaced)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();

}  // namespace
}  // namespace mentoring_hub_bench
