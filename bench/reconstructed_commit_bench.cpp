// Committing reconstructed round trips: 10,000 trades of two fills each into a sheet on
// the default template, in one batch with a savepoint per trade (each trade with its
// fills, outbox entries and statistics row). Reported as trades per second.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "data/database/app_database.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/seed/default_template.h"
#include "services/import/orders/reconstructed_trade_writer.h"

namespace reconstructed_commit_bench {
namespace {

namespace fs = std::filesystem;
using namespace vp;

// The values depend only on the index, so each run commits the same trades. Entry prices repeat
// after 50 trades and exit prices after 40, which gives both winners and losers: trade 2 goes from
// 5002 to 5003.25, trade 40 from 5040 to 5001.25.
std::vector<ReconstructedTrade> makeTrades(int count) {
  std::vector<ReconstructedTrade> out;
  out.reserve(static_cast<size_t>(count));
  const char* roots[] = {"ES", "NQ", "CL", "GC"};
  for (int i = 0; i < count; ++i) {
    ReconstructedTrade t;
    t.trade.symbol = roots[i % 4];
    t.trade.direction = i % 2 ? "Short" : "Long";
    t.trade.quantity = 1 + i % 3;
    // Trades start a minute apart and last 30 seconds, so they do not overlap. The 64-bit product
    // matters for larger counts: an int would overflow from index 35,792 on.
    t.trade.entryTime = 1704189600000 + int64_t{i} * 60000;
    t.trade.exitTime = t.trade.entryTime + 30000;
    t.trade.avgEntryPrice = t.trade.firstEntryPrice = 5000 + i % 50;
    t.trade.avgExitPrice = 5001.25 + i % 40;
    t.trade.commission = 4.5;
    for (int f = 0; f < 2; ++f) {
      ImportedFill fill;
      fill.side = f == 0 ? "Buy" : "Sell";
      // Both fills take the whole quantity, so the second closes what the first opened, and their
      // prices equal the trade's averages.
      fill.quantity = t.trade.quantity;
      fill.price = f == 0 ? t.trade.avgEntryPrice : t.trade.avgExitPrice;
      fill.time = f == 0 ? t.trade.entryTime : t.trade.exitTime;
      t.trade.fills.push_back(fill);
    }
    t.multiplier = 50;
    // The 50 and the 4.5 repeat the multiplier and the commission set above and must change with
    // them. Trade 2 has quantity 3, so 1.25 * 3 * 50 = 187.5 gross and 183 net.
    t.grossPnl = (t.trade.avgExitPrice - t.trade.avgEntryPrice) * t.trade.quantity * 50;
    t.netPnl = t.grossPnl - 4.5;
    out.push_back(std::move(t));
  }
  return out;
}

void BM_CommitReconstructedTrades(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const auto trades = makeTrades(count);
  if (!vp::bench::haveItems(state, "trades", static_cast<double>(trades.size()))) return;
  vp::bench::TempFolder folder("recon_commit_bench");
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A new folder for each round, so the commit starts from an empty sheet and finds no trades of
    // an earlier round.
    const fs::path root = folder.path() / std::to_string(++round);
    auto db = std::make_unique<db::AppDatabase>([root] { return root; });
    const std::string templateId = db::createDefaultTemplate(*db, "u1");
    const std::string sheetId = db->sheetsDao().createNewSheet("u1", "Bench", templateId);
    const auto columns = ensureReconstructionColumns(*db, templateId, "u1",
                                                     manualOrderColumns(OrderAssetClass::futures, false, true));
    state.ResumeTiming();
    const auto counts = commitReconstructedTrades(*db, trades, sheetId, "u1", columns,
                                                  {OrderAssetClass::futures, true, nullptr});
    state.PauseTiming();
    // The database is closed and released before its folder is removed, as Windows refuses to
    // delete files that are still open.
    db->close();
    db.reset();
    fs::remove_all(root);
    state.ResumeTiming();
    if (!vp::bench::requireDone(state, counts.imported == count, "not every trade was written")) break;
  }
  // The count is per round, and the library scales it by the number of rounds: 10,000 trades at 2
  // s a round show as 5,000, however many rounds run.
  state.counters["trades_per_s"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CommitReconstructedTrades)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace reconstructed_commit_bench
