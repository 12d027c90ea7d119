// The statistics of playbook setups over a journal of 50,000 trades.
//   BM_SetupSummaryRecompute, BM_SetupConditionAnalyticsRecompute: the work of each of the
//     two computed providers for one emission of the setup's 50,000 rows (all trades carry
//     the one setup, which lists 30 conditions; each trade holds 8 of them), their mapping
//     included; in the app a list this long is computed on a worker, here at once so that
//     the work is what is timed. Beside it
//   BM_ComputeSummaryAlone: the summary alone over the same trades, already mapped.
//     The rows are mapped to trades once per emission for both providers;
//     BM_SetupRowsMappedAgain measures the emission with both (copy, mapping, both figures).
//   BM_FiftySetupsAfterOneTradeEdit: 50 setups of 1,000 trades each, every setup's
//     statistics watched; one trade's row edited and committed, all 50 re-queries
//     included. Target: under 100 ms.
//   BM_ImportCommitRequeriesPerSetup: 5,000 new trades of those setups committed in one
//     transaction; `requeries_per_setup` counts the re-queries each watch ran (one, not
//     one per trade).
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <QCoreApplication>

#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "data/database/app_database.h"
#include "data/database/daos/stats_dao.h"
#include "data/mappers/trade_stats_mapper.h"
#include "domain/statistics/statistics_engine.h"
#include "domain/utils/json.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/setups_provider.h"

namespace {

namespace state = vp::state;
namespace db = vp::db;

constexpr const char* kUser = "dev-local-user";

QCoreApplication& setupsBenchApp() {
  static int argc = 1;
  static char name[] = "setups_bench";
  static char* argv[] = {name, nullptr};
  static auto* created = new QCoreApplication(argc, argv);
  return *created;
}

std::string conditionName(int i) { return "Condition " + std::to_string(i); }

// A journal of `perSetup` trades for each of `setups` identifiers ("S0", "S1" ...), the
// first setup listing 30 conditions.
struct SetupsJournal {
  vp::bench::TempFolder folder{"setups_bench"};
  std::shared_ptr<db::AppDatabase> database;
  int nextTrade = 0;

  SetupsJournal(int setups, int perSetup) {
    database = std::make_shared<db::AppDatabase>([p = folder.path()] { return p; });
    auto& c = database->connection();
    c.run("INSERT INTO table_templates (id, user_id, name, created_at, updated_at) VALUES ('tpl', ?, 'T', 0, 0)",
          std::string(kUser));
    c.run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) "
          "VALUES ('s1', ?, 'tpl', 'S', 0, 0)",
          std::string(kUser));
    vp::Json conditions = vp::Json::object();
    for (const char* group : {"must_have", "good", "avoid"}) conditions[group] = vp::Json::array();
    for (int i = 0; i < 30; ++i) conditions[i < 10 ? "must_have" : i < 20 ? "good" : "avoid"].push_back(conditionName(i));
    for (int s = 0; s < setups; ++s)
      c.run("INSERT INTO setups (id, user_id, identifier, name, sort_order, conditions_json, created_at, updated_at) "
            "VALUES (?, ?, ?, ?, ?, ?, 0, 0)",
            "setup" + std::to_string(s), std::string(kUser), "S" + std::to_string(s), "S" + std::to_string(s),
            int64_t{s}, s == 0 ? std::optional<std::string>(vp::toCompactJson(conditions)) : std::nullopt);
    addTrades(setups, perSetup);
  }

  // `perSetup` more trades for each setup, in one transaction.
  void addTrades(int setups, int perSetup) {
    std::mt19937 rng(7 + nextTrade);
    std::uniform_real_distribution<double> r(-1.2, 2.0);
    auto& c = database->connection();
    c.transaction([&] {
      for (int s = 0; s < setups; ++s)
        for (int i = 0; i < perSetup; ++i) {
          const std::string id = "t" + std::to_string(nextTrade++);
          const double rValue = r(rng);
          vp::Json tags = vp::Json::array();
          for (int k = 0; k < 8; ++k) tags.push_back(conditionName(static_cast<int>(rng() % 30)));
          c.run("INSERT INTO trades (id, user_id, sheet_id, data, created_at, updated_at) "
                "VALUES (?, ?, 's1', '{}', ?, ?)",
                id, std::string(kUser), int64_t{nextTrade}, int64_t{nextTrade});
          c.run("INSERT INTO trade_stats_data (trade_id, user_id, sheet_id, entry_date, trade_result, r_value_net, "
                "pnl_net, setup, conditions) VALUES (?, ?, 's1', ?, ?, ?, ?, ?, ?)",
                id, std::string(kUser), int64_t{1'600'000'000} + nextTrade * 60,
                std::string(rValue > 0 ? "take" : "stop"), rValue, rValue * 100, "S" + std::to_string(s),
                vp::toCompactJson(tags));
        }
    });
  }
};

// Every list of rows computed at once: the benchmarks time the work, not a worker's hand-over.
std::unique_ptr<state::ProviderContainer> containerOver(const SetupsJournal& journal) {
  return std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
      state::databaseProvider.overrideWithValue(journal.database),
      state::setupStatisticsInlineRowsProvider.overrideWithValue(std::numeric_limits<size_t>::max())});
}

SetupsJournal& oneSetupJournal() {
  static SetupsJournal journal(1, 50'000);
  return journal;
}

// Pushes the setup's rows again with one R changed, as after a trade edit, for the figure
// `listened` to follow; `check` looks at its value after each push.
template <class P, class Check>
void emitAgain(benchmark::State& st, const P& listened, Check check) {
  setupsBenchApp();
  auto c = containerOver(oneSetupJournal());
  state::Subscription keepSetups = c->listen(state::userSetupsProvider, [](const auto&) {});
  state::Subscription keep = c->listen(listened, [](const auto&) {});
  auto& stream = c->notifier(state::setupTradeStatsProvider("S0"));
  state::SetupTradeStatsList rows = state::setupTradeStatsRowsOf(stream.state());
  if (!vp::bench::haveItems(st, "trades", static_cast<double>(rows.size()))) return;
  double r = 0.25;
  for (auto _ : st) {
    st.PauseTiming();
    r = -r;
    rows[0].rValueNet = r;
    auto shared = std::make_shared<const state::SetupTradeStatsList>(rows);
    st.ResumeTiming();
    stream.push(std::move(shared));
    const auto& value = c->read(listened);
    benchmark::DoNotOptimize(value);
    if (!vp::bench::requireDone(st, !value.isLoading() && check(value), "wrong figures")) break;
  }
}

void BM_SetupSummaryRecompute(benchmark::State& st) {
  emitAgain(st, state::setupSummaryProvider("S0"),
            [](const auto& summary) { return summary.value && summary.value->tradesCount == 50'000; });
}

void BM_SetupConditionAnalyticsRecompute(benchmark::State& st) {
  emitAgain(st, state::setupConditionAnalyticsProvider("S0"),
            [](const auto& analytics) { return analytics.value && analytics.value->size() == 30; });
}

void BM_ComputeSummaryAlone(benchmark::State& st) {
  const auto rows = oneSetupJournal().database->statsDao().getActiveStatsForUser(kUser);
  std::vector<vp::TradeStats> trades;
  for (const auto& row : rows) trades.push_back(db::TradeStatsMapper::toDomain(row));
  if (!vp::bench::haveItems(st, "trades", static_cast<double>(trades.size()))) return;
  for (auto _ : st) benchmark::DoNotOptimize(vp::StatisticsEngine::computeSummary(trades));
}

void BM_SetupRowsMappedAgain(benchmark::State& st) {
  setupsBenchApp();
  auto c = containerOver(oneSetupJournal());
  state::Subscription keepSummary = c->listen(state::setupSummaryProvider("S0"), [](const auto&) {});
  state::Subscription keepAnalytics = c->listen(state::setupConditionAnalyticsProvider("S0"), [](const auto&) {});
  auto& stream = c->notifier(state::setupTradeStatsProvider("S0"));
  state::SetupTradeStatsList rows = state::setupTradeStatsRowsOf(stream.state());
  if (!vp::bench::haveItems(st, "trades", static_cast<double>(rows.size()))) return;
  double r = 0.25;
  for (auto _ : st) {
    st.PauseTiming();
    r = -r;
    rows[0].rValueNet = r;  // a changed list, as after a trade edit
    st.ResumeTiming();
    stream.push(std::make_shared<const state::SetupTradeStatsList>(rows));  // the watch's copy
  }
}

SetupsJournal& fiftySetupsJournal() {
  static SetupsJournal journal(50, 1'000);
  return journal;
}

void BM_FiftySetupsAfterOneTradeEdit(benchmark::State& st) {
  setupsBenchApp();
  auto& journal = fiftySetupsJournal();
  auto c = containerOver(journal);
  std::vector<state::Subscription> keep;
  for (int s = 0; s < 50; ++s)
    keep.push_back(c->listen(state::setupSummaryProvider("S" + std::to_string(s)), [](const auto&) {}));
  auto& conn = journal.database->connection();
  double r = 0.5;
  for (auto _ : st) {
    r = -r;
    conn.transaction([&] { conn.run("UPDATE trade_stats_data SET r_value_net = ? WHERE trade_id = 't10'", r); });
  }
  st.counters["setups"] = 50;
}

void BM_ImportCommitRequeriesPerSetup(benchmark::State& st) {
  auto& journal = fiftySetupsJournal();
  std::vector<int> runs(50, 0);
  std::vector<std::unique_ptr<db::WatchQuery>> watches;
  for (int s = 0; s < 50; ++s)
    watches.push_back(journal.database->statsDao().watchStatsForSetup(
        kUser, "S" + std::to_string(s), [&runs, s](const db::StatsDao::Rows&) { ++runs[s]; }));
  int commits = 0;
  for (auto _ : st) {
    journal.addTrades(50, 100);  // 5,000 trades in one commit
    ++commits;
  }
  int fewest = runs[0], most = runs[0];
  for (int n : runs) fewest = std::min(fewest, n), most = std::max(most, n);
  // Each watch ran once at its start, then once per commit.
  st.counters["requeries_per_setup"] = commits ? static_cast<double>(most - 1) / commits : 0;
  st.counters["same_for_all_setups"] = fewest == most ? 1 : 0;
  for (auto& w : watches) w->stop();
}

}  // namespace

BENCHMARK(BM_SetupSummaryRecompute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetupConditionAnalyticsRecompute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComputeSummaryAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetupRowsMappedAgain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiftySetupsAfterOneTradeEdit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportCommitRequeriesPerSetup)->Unit(benchmark::kMillisecond)->Iterations(3);
