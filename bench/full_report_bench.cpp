// The full report's model over 50,000 trades with their cells, as the hub's tab builds it.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <random>

#include "domain/statistics/report/full_report_model.h"
#include "domain/statistics/statistics_engine.h"

namespace full_report_bench {
namespace {

// One generated data set. trades and cells run in parallel: cells[i] belongs to trades[i], and
// cellsById finds the cells by trade id.
struct Sheet {
  std::vector<vp::TradeStats> trades;
  std::vector<vp::Json> cells;
  vp::TradeCellsById cellsById;
  std::map<std::string, std::string> columns;
  vp::SemanticTypes available;
};

const Sheet& sheet() {
  // The lambda runs once, on the first call, and both benchmarks then read the same sheet. Being
  // static, it keeps its address until the program ends, so pointers taken into it stay valid.
  static const Sheet value = [] {
    Sheet s;
    const size_t n = 50000;
    // The fixed seed repeats the same draws in every run. The fields take from this one sequence
    // in turn, so a draw added or moved changes the values after it.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> r(-3, 4);
    const char* codes[] = {"take", "stop", "be", "manual_tp", "manual_sl"};
    const char* setups[] = {"ORB", "Pullback", "Reversal", "Gap"};
    const char* tickers[] = {"ES", "NQ", "CL", "GC", "YM", "RTY"};
    const char* triggers[] = {"Break", "Retest", "Sweep", "Divergence"};
    const int64_t base = 1704103200000;
    s.trades.resize(n);
    s.cells.resize(n);
    for (size_t i = 0; i < n; ++i) {
      auto& t = s.trades[i];
      t.tradeId = "T" + std::to_string(i);
      t.tradeResult = codes[rng() % 5];
      t.rValueNet = r(rng);
      // Agrees with the 100 set as riskDollars below: an R of 1.5 gives a result of 150 and a maxR
      // of 2.5.
      t.pnlNet = *t.rValueNet * 100;
      t.maxR = *t.rValueNet + 1;
      t.direction = rng() % 2 ? "Long" : "Short";
      t.session = rng() % 2 ? "London" : "NY";
      t.ticker = tickers[rng() % 6];
      t.setup = setups[rng() % 4];
      t.emotionBefore = rng() % 2 ? "Calm" : "Anxious";
      t.entryQuality = static_cast<int64_t>(rng() % 5 + 1);
      // Trades 0, 3, 6 and so on carry tags, as the text of a JSON array; the others leave the
      // field unset.
      if (i % 3 == 0) t.mistakeTags = R"(["Late","FOMO"])";
      t.followedPlan = rng() % 2 == 0;
      t.plannedRr = 2;
      t.totalFee = 1.5;
      t.riskDollars = 100;
      t.higherTfBias = rng() % 2 ? "bullish" : "bearish";
      t.entryTime = base + static_cast<int64_t>(i) * 600000;
      // Integer division drops the time of day, which leaves midnight UTC: trade 0 loses
      // 36,000,000 ms and gets 1704067200000.
      t.entryDate = *t.entryTime / 86400000 * 86400000;
      // Adds 0 to 3,599,999 ms, so an exit never comes before its entry.
      t.exitTime = *t.entryTime + static_cast<int64_t>(rng() % 3600000);
      s.cells[i] = vp::Json{{"c_trig", vp::Json::array({triggers[rng() % 4], triggers[rng() % 4]})},
                            {"c_mc", rng() % 2 ? "Trend" : "Range"},
                            {"c_tf", rng() % 2 ? "5m" : "15m"},
                            {"c_conf", static_cast<int>(rng() % 5)},
                            {"c_rl", rng() % 2 ? "yes" : "no"},
                            {"c_note", "a longer free text that the report never reads"}};
    }
    // Runs once cells has its full size and contents, so no element moves after a CellsRef was
    // made from it.
    for (size_t i = 0; i < n; ++i) s.cellsById[s.trades[i].tradeId] = vp::CellsRef(s.cells[i]);
    // Maps a semantic type to the column id used in the cells. c_note has no entry, so it only
    // adds weight to them.
    s.columns = {{"TRIGGERS", "c_trig"}, {"MARKET_CONDITION", "c_mc"}, {"TIMEFRAME", "c_tf"},
                 {"CONFIDENCE", "c_conf"}, {"RIGHT_LEVEL", "c_rl"}};
    s.available = {"PNL_NET",  "NET_RISK_RESULT", "RISK_DOLLARS", "TRADE_RESULT", "DIRECTION",     "TICKER",
                   "SETUP",    "EMOTION_BEFORE",  "TRIGGERS",     "MARKET_CONDITION", "TIMEFRAME", "CONFIDENCE",
                   "RIGHT_LEVEL", "SESSION",      "MISTAKE_TAGS", "FOLLOWED_PLAN", "HIGHER_TF_BIAS", "MAX_R",
                   "PLANNED_RR", "TOTAL_FEE",     "ENTRY_DATETIME", "EXIT_DATETIME", "ENTRY_QUALITY"};
    return s;
  }();
  return value;
}

// Trades, cells and summary go in as pointers, so the sheet and the summary must outlive the
// returned inputs.
vp::FullReportInputs inputs(const Sheet& s, const vp::SummaryMetrics* summary) {
  vp::FullReportInputs in;
  in.trades = &s.trades;
  in.available = s.available;
  in.columnIdByType = s.columns;
  in.cells = &s.cellsById;
  in.currency = "USD";
  in.summary = summary;
  return in;
}

// With the dashboard's summary handed in, as the hub's tab does.
void BM_FullReportModel(benchmark::State& state) {
  const Sheet& s = sheet();
  const vp::SummaryMetrics summary = vp::StatisticsEngine::computeSummary(s.trades);
  if (!vp::bench::haveItems(state, "trades", static_cast<double>(s.trades.size()))) return;
  // inputs() is called inside the loop, so filling the struct is part of each timed pass, while
  // the summary above is not.
  for (auto _ : state) benchmark::DoNotOptimize(vp::buildFullReportModel(inputs(s, &summary)));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.trades.size()));
}
BENCHMARK(BM_FullReportModel)->Unit(benchmark::kMillisecond);

// Supplied trades: the model computes its own summary too.
void BM_FullReportModelWithSummary(benchmark::State& state) {
  const Sheet& s = sheet();
  if (!vp::bench::haveItems(state, "trades", static_cast<double>(s.trades.size()))) return;
  // Apart from the null summary this is the same call as in BM_FullReportModel, so the gap between
  // the two is the cost of the summary.
  for (auto _ : state) benchmark::DoNotOptimize(vp::buildFullReportModel(inputs(s, nullptr)));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.trades.size()));
}
BENCHMARK(BM_FullReportModelWithSummary)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace full_report_bench
