// One filter change of a mentor on a mentee sheet of 20,000 trades (statistics rows pulled),
// from the new filter map to every provider of the tab's analysis scope that a sub-tab
// shows, all listened to as if every sub-tab were open at once (the dashboard figures,
// equity, calendar, time analysis, distributions, compare, currencies, and the hyper-edge
// holder, whose search itself runs on a worker and is not waited for).
//   BM_ScopeFilterChange/0: every scope provider listened to.
//   BM_ScopeFilterChange/1: the Table sub-tab only (the banner's list and the currencies).
//   BM_ScopeFilterChange/2: the Table's and the Time Analysis sub-tab's providers, the
//     heaviest single sub-tab (only the shown sub-tab's views listen in the app).
// `ui_blocked_ms` is the longest time the UI thread spent in one write (the providers are
// made again at once, on this thread, as the listeners need them); `work_ms` the mean.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "data/database/app_database.h"
#include "data/preferences/preferences_store.h"
#include "domain/mentoring/mentee_snapshot.h"
#include "services/platform/worker_pool.h"
#include "state/providers/calendar_provider.h"
#include "state/providers/compare_provider.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/distributions_provider.h"
#include "state/providers/equity_provider.h"
#include "state/providers/hyper_edge_provider.h"
#include "state/providers/mentee_analysis_scope.h"
#include "state/providers/mentee_snapshot_provider.h"
#include "state/providers/mentor_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "state/providers/time_analysis_provider.h"
#include "state/providers/trades_table_currency.h"

namespace mentee_analysis_scope_bench {
namespace {

namespace state = vp::state;
using vp::Json;

constexpr int kTrades = 20'000;

QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "mentee_analysis_scope_bench";
  static char* argv[] = {name, nullptr};
  static auto* created = new QCoreApplication(argc, argv);
  return *created;
}

std::string entryOf(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "2025-%02d-%02dT%02d:%02d:00Z", 1 + (i / 1700) % 12, 1 + (i / 60) % 28, 8 + i % 10,
                i % 60);
  return buf;
}

Json column(const char* id, const char* type, const char* semantic, int order) {
  Json c = {{"id", id}, {"template_id", "tpl"}, {"display_name", id}, {"data_type", type}, {"sort_order", order}};
  if (semantic) c["semantic_type"] = semantic;
  return c;
}

vp::mentoring::MenteeSnapshotPtr snapshot() {
  Json rows = Json::array(), stats = Json::array();
  for (int i = 0; i < kTrades; ++i) {
    const std::string id = "T" + std::to_string(100000 + i);
    const double pnl = (i % 7) * 45.5 - 120;
    const char* ticker = i % 3 == 0 ? "ES" : i % 3 == 1 ? "NQ" : "CL";
    rows.push_back({{"id", id},
                    {"user_id", "mentee"},
                    {"sheet_id", "s1"},
                    {"data",
                     {{"cEntry", entryOf(i)},
                      {"cTicker", ticker},
                      {"cDir", i % 2 ? "Long" : "Short"},
                      {"cPnl", pnl},
                      {"cSetup", i % 4 ? "Breakout" : "Pullback"},
                      {"cSession", i % 5 ? "NY" : "London"}}}});
    stats.push_back({{"trade_id", id}, {"user_id", "mentee"}, {"entry_at", entryOf(i)}, {"exit_time", entryOf(i)},
                     {"ticker", ticker}, {"direction", i % 2 ? "Long" : "Short"},
                     {"trade_result", pnl > 0 ? "Win" : "Loss"}, {"r_value", pnl / 100}, {"r_value_net", pnl / 100},
                     {"risk_dollars", 100}, {"pnl_net", pnl}, {"pnl_gross", pnl + 2.5}, {"total_fee", 2.5},
                     {"setup", i % 4 ? "Breakout" : "Pullback"}, {"session", i % 5 ? "NY" : "London"},
                     {"asset", "USD"}});
  }
  Json columns = Json::array({column("cEntry", "datetime", "ENTRY_DATETIME", 0), column("cTicker", "text", "TICKER", 1),
                              column("cDir", "dropdown", "DIRECTION", 2), column("cPnl", "number", "PNL_NET", 3),
                              column("cSetup", "dropdown", "SETUP", 4), column("cSession", "dropdown", "SESSION", 5)});
  auto snap = vp::mentoring::normalizeMenteeSnapshot(
      Json{{"sheets", Json::array({{{"id", "s1"}, {"name", "Main"}, {"template_id", "tpl"}}})},
           {"trades", std::move(rows)},
           {"trade_stats_data", std::move(stats)},
           {"template_columns", std::move(columns)}});
  state::prepareMenteeSnapshotViews(*snap);  // as the pull's worker does
  return snap;
}

double msSince(std::chrono::steady_clock::time_point started) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

template <class P>
void listenTo(state::ProviderContainer& c, std::vector<state::Subscription>& subs, const P& p) {
  subs.push_back(c.listen(p, [](const auto&) {}));
}

void BM_ScopeFilterChange(benchmark::State& st) {
  app();
  const bool everySubTab = st.range(0) == 0;
  const bool timeAnalysis = st.range(0) == 2;
  vp::bench::TempFolder folder("mentee_scope_bench");
  auto database = std::make_shared<vp::db::AppDatabase>([p = folder.path()] { return p; });
  state::ProviderContainer root(std::vector<state::Override>{
      state::databaseProvider.overrideWithValue(database),
      state::preferencesStoreProvider.overrideWithValue(std::make_shared<vp::PreferencesStore>(folder.path() / "p.json")),
      state::supabaseClientProvider.overrideWithValue(nullptr),
      state::selectedConnectionIdProvider.overrideWith([](state::Ref&, const std::string&) {
        return std::make_shared<state::ValueNotifier<std::optional<std::string>>>(std::string("c1"));
      }),
      state::mentorHiddenItemsProvider.overrideWith([](state::Ref&, const std::string&) {
        return state::StreamNotifier<std::set<std::string>>::single({});
      }),
  });
  root.notifier(state::menteeDataProvider("c1")).set(snapshot());
  state::ProviderContainer scope(root, state::menteeAnalysisScopeOverrides("m"));
  std::vector<state::Subscription> subs;
  listenTo(scope, subs, state::menteeDomainTradeStatsProvider("m"));
  listenTo(scope, subs, state::domainTradeStatsProvider);
  listenTo(scope, subs, state::availableCurrenciesProvider);
  listenTo(scope, subs, state::activeCurrencySymbolProvider);
  listenTo(scope, subs, state::isMixedCurrencyProvider);
  if (everySubTab || timeAnalysis) {
    listenTo(scope, subs, state::timeAnalysisProvider);
    listenTo(scope, subs, state::heatmapProvider);
    listenTo(scope, subs, state::dayOfWeekProvider);
    listenTo(scope, subs, state::sessionPerformanceProvider);
    listenTo(scope, subs, state::tradeSequenceProvider);
    listenTo(scope, subs, state::holdTimeBySlotProvider);
    listenTo(scope, subs, state::holdTimeScatterProvider);
  }
  if (everySubTab) {
    listenTo(scope, subs, state::dashboard::filteredTradeStatsProvider);
    listenTo(scope, subs, state::dashboardSummaryProvider);
    listenTo(scope, subs, state::equityCurveProvider);
    listenTo(scope, subs, state::calendarAllDaysProvider);
    listenTo(scope, subs, state::calendarMonthDaysProvider);
    listenTo(scope, subs, state::calendarMonthSummaryProvider);
    listenTo(scope, subs, state::calendarYearDataProvider);
    listenTo(scope, subs, state::calendarMonthFullMetricsProvider);
    listenTo(scope, subs, state::rangeFilteredTradesProvider);
    listenTo(scope, subs, state::rangeFilteredMetricsProvider);
    listenTo(scope, subs, state::rangeFilteredSummaryProvider);
    listenTo(scope, subs, state::dashboardSelectedRangeProvider);
    listenTo(scope, subs, state::pnlDistributionFullProvider);
    listenTo(scope, subs, state::winLossComparisonProvider);
    listenTo(scope, subs, state::streakDistributionProvider);
    listenTo(scope, subs, state::compareTrades1Provider);
    listenTo(scope, subs, state::compareTrades2Provider);
    listenTo(scope, subs, state::compareSummary1Provider);
    listenTo(scope, subs, state::compareSummary2Provider);
    listenTo(scope, subs, state::compareEquity1Provider);
    listenTo(scope, subs, state::compareEquity2Provider);
    listenTo(scope, subs, state::hyperEdgeProvider);
  }
  if (!vp::bench::haveItems(st, "trades", double(scope.read(state::domainTradeStatsProvider)->size()))) return;
  double longest = 0, total = 0;
  int runs = 0;
  bool flip = false;
  size_t kept = 0;
  for (auto _ : st) {
    vp::mentoring::MentorFilterState filters{{"cTicker", flip ? "ES" : "N"}, {"cDir", "Long,Short"}};
    flip = !flip;
    const auto started = std::chrono::steady_clock::now();
    root.notifier(state::mentorFilterStateProvider("m")).set(std::move(filters));
    const double ms = msSince(started);
    longest = std::max(longest, ms);
    total += ms;
    ++runs;
    kept = scope.read(state::domainTradeStatsProvider)->size();
  }
  st.counters["kept"] = double(kept);
  st.counters["ui_blocked_ms"] = longest;
  st.counters["work_ms"] = runs ? total / runs : 0;
  subs.clear();
  vp::workerPool().waitForDone();
  QCoreApplication::processEvents();
}
BENCHMARK(BM_ScopeFilterChange)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace
}  // namespace mentee_analysis_scope_bench
