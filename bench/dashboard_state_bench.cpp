// The dashboard's holders over a 50,000-trade sheet: one cell edit's commit and the
// recompute it causes in every holder of the dashboard (domain and filtered lists for all
// time and this month, summary, breakdown, equity curve, both groupings), and on its own
// the re-read of the sheet's statistics rows that each commit triggers.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "data/database/app_database.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/stats_dao.h"
#include "data/database/daos/template_dao.h"
#include "data/database/daos/trades_dao.h"
#include "data/database/seed/default_template.h"
#include "data/database/tables/trade_stats_data.h"
#include "data/database/tables/trades.h"
#include "data/preferences/preferences_store.h"
#include "domain/utils/json.h"
#include "domain/utils/time_utils.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/trades_table_undo.h"
#include "bench_support.h"
#include "stats_rows_sheet.h"

namespace dashboard_state_bench {
namespace {

namespace db = vp::db;
namespace state = vp::state;
using vp::bench::containerFor;
using vp::bench::sheet;

// Arg 0: all time; 1: this month. Each iteration writes a value the cell never held
// before (across repetitions too) and ends when every figure of the dashboard has been
// made again from it.
void BM_DashboardAfterOneCellEdit(benchmark::State& st) {
  static int edits = 0;
  auto& s = sheet();
  auto c = containerFor(s);
  c->notifier(state::selectedPeriodProvider).set(st.range(0) == 0 ? vp::Period::allTime : vp::Period::thisMonth);
  std::vector<state::Subscription> subs;
  size_t seen = 0;
  subs.push_back(c->listen(state::dashboardSummaryProvider, [&](const auto&) { ++seen; }));
  subs.push_back(c->listen(state::dashboardBreakdownProvider, [&](const auto&) { ++seen; }));
  subs.push_back(c->listen(state::dashboardEquityCurveProvider, [&](const auto&) { ++seen; }));
  subs.push_back(c->listen(state::dashboardByDayOfWeekProvider, [&](const auto&) { ++seen; }));
  subs.push_back(c->listen(state::dashboardBySymbolProvider, [&](const auto&) { ++seen; }));
  if (!vp::bench::haveItems(st, "trades_in_period",
                            static_cast<double>(c->read(state::dashboard::filteredTradeStatsProvider)->size())))
    return;
  // The newest trade, inside this month whatever the day.
  const db::Trade trade = s.database->tradesDao().getTradeById("t0").value();
  for (auto _ : st) {
    const double before = c->read(state::dashboardSummaryProvider).totalPnlNet;
    const size_t heard = seen;
    const int value = 100000 + ++edits;
    state::commitCellEdit(s.pnlColumn, *s.database, vp::Json(std::to_string(value)), trade,
                          c->notifier(state::undoRedoProvider), std::set<std::string>{}, 300.0);
    const auto& summary = c->read(state::dashboardSummaryProvider);
    if (!vp::bench::requireDone(st, seen >= heard + 5 && summary.totalPnlNet != before,
                                "the dashboard did not follow the edit"))
      break;
    benchmark::DoNotOptimize(summary.totalPnlNet);
  }
}
BENCHMARK(BM_DashboardAfterOneCellEdit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What the statistics watch reads again after every commit.
void BM_StatsRowsReread(benchmark::State& st) {
  auto& s = sheet();
  for (auto _ : st) {
    size_t rows = 0;
    auto watch = s.database->statsDao().watchStatsForSheet(s.sheetId, [&](const auto& r) { rows = r.size(); });
    watch->stop();
    if (!vp::bench::haveItems(st, "rows", static_cast<double>(rows))) break;
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_StatsRowsReread)->Unit(benchmark::kMillisecond);

// The domain list alone from rows already read: mapping, hidden trades and the sort.
void BM_DomainListFromRows(benchmark::State& st) {
  auto& s = sheet();
  state::TradeStatsRows rows;
  auto watch = s.database->statsDao().watchStatsForSheet(s.sheetId, [&](const auto& r) { rows = r; });
  watch->stop();
  if (!vp::bench::haveItems(st, "rows", static_cast<double>(rows.size()))) return;
  for (auto _ : st) {
    auto list = state::buildDomainTradeStats(rows, {}, std::nullopt);
    benchmark::DoNotOptimize(list.data());
  }
}
BENCHMARK(BM_DomainListFromRows)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// Each figure of the dashboard over the whole sheet, from the domain list.
void BM_FiguresFromDomainList(benchmark::State& st) {
  auto& s = sheet();
  state::TradeStatsRows rows;
  auto watch = s.database->statsDao().watchStatsForSheet(s.sheetId, [&](const auto& r) { rows = r; });
  watch->stop();
  const auto list = state::buildDomainTradeStats(rows, {}, std::nullopt);
  if (!vp::bench::haveItems(st, "trades", static_cast<double>(list.size()))) return;
  for (auto _ : st) {
    switch (st.range(0)) {
      case 0: benchmark::DoNotOptimize(vp::StatisticsEngine::computeSummary(list)); break;
      case 1: benchmark::DoNotOptimize(state::computeDashboardBreakdown(list, vp::MetricMode::r)); break;
      case 2: benchmark::DoNotOptimize(vp::StatisticsEngine::computeEquityCurve(list)); break;
      case 3: benchmark::DoNotOptimize(vp::StatisticsEngine::groupBy(list, "Day of Week", state::entryWeekdayKey)); break;
      default:
        benchmark::DoNotOptimize(vp::StatisticsEngine::groupBy(
            list, "Symbol", [](const vp::TradeStats& t) { return std::optional<std::string>(t.ticker); }));
    }
  }
}
BENCHMARK(BM_FiguresFromDomainList)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dashboard_state_bench
