// The psyche holders over 50,000 trades with every psyche column filled: the own profile
// after one cell edit (input assembly and engine together), and the comparison at the
// default configuration and at one trading day per block over eight blocks.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <memory>
#include <string>
#include <vector>

#include "domain/utils/date_time_formatter.h"
#include "psyche_input.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/psyche_compare_provider.h"
#include "state/providers/psyche_provider.h"
#include "state/providers/stream_notifier.h"
#include "state/providers/trades_table_provider.h"

namespace psyche_provider_bench {
namespace {

namespace state = vp::state;
using vp::Json;

constexpr size_t kTrades = 50'000;

// One data set in the three forms the providers take. The rows follow the order of the trades, and
// a row has the id of its trade, so rows[3] belongs to the fourth trade, "t3".
struct Sheet {
  state::TradeStatsListPtr trades;
  state::ColumnList columns;
  state::TradeList rows;
};

vp::db::TemplateColumn column(std::string id, std::string type) {
  vp::db::TemplateColumn c;
  c.id = std::move(id);
  c.semanticType = std::move(type);
  return c;
}

// Writes a cell only when the map has the id and its value is set. Otherwise the key stays out of
// the row, so a missing cell is not turned into an empty one.
template <class Map>
void put(vp::TradeCells& data, const char* key, const Map& map, const std::string& id) {
  auto it = map.find(id);
  if (it != map.end() && it->second) data[key] = *it->second;
}

// Built on first use and then shared by the cases here, which must leave it unchanged. It lives
// until the program ends, which the references held by the containers rely on.
const Sheet& sheet() {
  static const Sheet s = [] {
    const vp::PsycheInput in = vp::bench::makeInput(kTrades);
    Sheet out;
    out.trades = in.trades;
    // The ids are the keys of the row cells written below, so both must change together. The order
    // counts too, since "ctx" is reached by its index 7. No row gets a "mkt" cell, so that column
    // exists without values.
    out.columns = {column("exit", "EXIT_REASON"), column("entry", "ENTRY_PRICE"), column("exitp", "EXIT_PRICE"),
                   column("stop", "STOP_LOSS_PRICE"), column("target", "TAKE_PROFIT_PRICE"),
                   column("atr", "STOP_ATR"), column("emo", "EMOTION_AFTER"), column("ctx", "TRADE_CONTEXT"),
                   column("mkt", "MARKET_CONDITION")};
    // The key is spelled as in the generated context text "Scaled in, My tag", so about a quarter
    // of the rows carry an option that has a category.
    out.columns[7].dropdownOptionCategories = Json{{"My tag", "psychological"}};
    for (const auto& t : *in.trades) {
      auto row = std::make_shared<vp::db::Trade>();
      row->id = t.tradeId;
      put(row->data, "exit", in.exitReasonById, t.tradeId);
      put(row->data, "emo", in.emotionAfterById, t.tradeId);
      put(row->data, "ctx", in.tradeContextById, t.tradeId);
      // Prices as the grid stores them: texts with thousands separators.
      row->data["entry"] = "1,100.00";
      put(row->data, "exitp", in.exitPriceById, t.tradeId);
      put(row->data, "stop", in.stopPriceById, t.tradeId);
      put(row->data, "target", in.targetPriceById, t.tradeId);
      put(row->data, "atr", in.stopAtrById, t.tradeId);
      out.rows.push_back(std::move(row));
    }
    return out;
  }();
  return s;
}

// The column and row overrides capture the sheet by reference, so it must outlive the container.
// Each call returns a new container, so pushed rows and a chosen configuration do not carry over
// from one case to the next.
std::unique_ptr<state::ProviderContainer> containerFor(const Sheet& s) {
  const auto* zone = vp::findZone("America/New_York").zone;
  return std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
      state::dashboard::filteredTradeStatsProvider.overrideWithValue(s.trades),
      state::allColumnsProvider.overrideWith(
          [&s](state::Ref&) { return state::StreamNotifier<state::ColumnList>::single(s.columns); }),
      state::rawTradesProvider.overrideWith(
          [&s](state::Ref&) { return state::StreamNotifier<state::TradeList>::single(s.rows); }),
      state::userTimezoneProvider.overrideWithValue(zone),
      state::dateTimeFormatterProvider.overrideWithValue(vp::DateTimeFormatter()),
  });
}

void BM_PsycheProfileAfterOneCellEdit(benchmark::State& st) {
  const Sheet& s = sheet();
  auto c = containerFor(s);
  // The profile is read once before the loop, which keeps the first full build out of the timed
  // rounds.
  benchmark::DoNotOptimize(c->read(state::psycheProfileProvider));
  if (!vp::bench::haveItems(st, "trades", static_cast<double>(s.trades->size()))) return;
  int edit = 0;
  for (auto _ : st) {
    // Copies the list of row pointers, not the trades behind them. The copy is part of the
    // measured time.
    state::TradeList rows = s.rows;
    // The row is cloned and its pointer replaced. Writing through the existing pointer would also
    // change the shared sheet, and with it the input of the other cases.
    auto edited = std::make_shared<vp::db::Trade>(*rows[3]);
    // The text alternates, "Manual stop" in round 1 and "Take profit" in round 2, so from the
    // second round on the pushed cell differs from the one before it.
    edited->data["exit"] = ++edit % 2 ? "Manual stop" : "Take profit";
    rows[3] = std::move(edited);
    c->notifier(state::rawTradesProvider).push(std::move(rows));
    benchmark::DoNotOptimize(c->read(state::psycheProfileProvider));
  }
}
BENCHMARK(BM_PsycheProfileAfterOneCellEdit)->Unit(benchmark::kMillisecond);

// The input assembly on its own (column lookup, cells, categories), into the by-id maps.
void BM_PsycheInputAssembly(benchmark::State& st) {
  const Sheet& s = sheet();
  if (!vp::bench::haveItems(st, "trades", static_cast<double>(s.rows.size()))) return;
  for (auto _ : st) {
    // The input is made and destroyed inside the round, so the time includes freeing its maps.
    vp::PsycheInput in = state::ownPsycheInput(s.trades, s.columns, s.rows, true, nullptr);
    benchmark::DoNotOptimize(in);
  }
}
BENCHMARK(BM_PsycheInputAssembly)->Unit(benchmark::kMillisecond);

// The same into the positional table the holder uses, every row read (no cache).
void BM_PsycheInputAssemblyByPosition(benchmark::State& st) {
  const Sheet& s = sheet();
  if (!vp::bench::haveItems(st, "trades", static_cast<double>(s.rows.size()))) return;
  for (auto _ : st) {
    vp::PsycheInput in = state::ownPsycheInputByPosition(s.trades, s.columns, s.rows, true, nullptr);
    benchmark::DoNotOptimize(in);
  }
}
BENCHMARK(BM_PsycheInputAssemblyByPosition)->Unit(benchmark::kMillisecond);

// Arg 0: the default configuration; 1: "Trading days", n 1, 8 periods.
void BM_PsycheCompare(benchmark::State& st) {
  const Sheet& s = sheet();
  auto c = containerFor(s);
  const state::PsycheCompareConfig config =
      st.range(0) == 0 ? state::PsycheCompareConfig{}
                       : state::PsycheCompareConfig{}.copyWith(state::PsycheSliceAxis::everyNDays, 1, 8);
  size_t blocks = 0;
  for (auto _ : st) {
    c->notifier(state::psycheCompareConfigProvider).set(config);
    // The same configuration is set in each round, so setting it cannot be relied on to cause new
    // work. Invalidating before the read makes the comparison run again.
    c->invalidate(state::psycheCompareProvider);
    blocks = c->read(state::psycheCompareProvider).blocks.size();
    benchmark::DoNotOptimize(blocks);
    // Ends the case at the first comparison without blocks, so an empty result is not timed as a
    // comparison.
    if (!vp::bench::requireDone(st, blocks > 0, "no block to compare")) break;
  }
  st.counters["blocks"] = static_cast<double>(blocks);
}
BENCHMARK(BM_PsycheCompare)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace psyche_provider_bench
