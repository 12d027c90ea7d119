/*
 * Generates a journal of n trades from a fixed seed, so equal sizes give equal data between runs.
 * The trades go into one shared list, while cells such as prices and exit reasons go into maps
 * keyed by trade id. All values come from one generator, so adding, dropping or moving a draw
 * changes the values drawn after it. The positional `cells` table is not filled here; callers that
 * want it derive it from the result.
 */
#pragma once
// Synthetic closed trades for the psyche benchmarks, every optional column filled with
// realistic cells (JSON lists and separated texts in the mistake and context columns).
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "domain/psyche/psyche_types.h"
#include "domain/utils/time_utils.h"

namespace vp::bench {

inline vp::PsycheInput makeInput(size_t n) {
  std::mt19937_64 rng(9);
  std::uniform_real_distribution<double> r(-2.0, 3.0);
  const char* results[] = {"take", "stop", "manual_sl", "be", "trailed", "manual_tp"};
  const char* tickers[] = {"ES", "NQ", "CL"};
  const char* sessions[] = {"London", "NY AM", "Asia", ""};
  const char* mistakes[] = {"", R"(["FOMO","Late entry"])", "Revenge; moved stop", "[]"};
  const char* context[] = {"", R"(["Slippage","Revenge entry"])", "Scaled in, My tag", "News spike"};
  const char* reasons[] = {"Take profit", "Stop loss", "Manual stop", "Trailing", "EOD", "gap"};
  auto trades = std::make_shared<std::vector<vp::TradeStats>>(n);
  vp::PsycheInput in;
  const int64_t start = 1704103200000;
  for (size_t i = 0; i < n; ++i) {
    auto& t = (*trades)[i];
    t.tradeId = "t" + std::to_string(i);
    t.tradeResult = results[rng() % 6];
    t.rValueNet = r(rng);
    t.maxR = 3.0;
    // Entries are 25 minutes apart and a trade lasts from 10 to just under 20 minutes, so trades
    // stay in time order and never overlap: trade 0 closes at most 1,199,999 ms after the start,
    // and trade 1 opens at 1,500,000 ms.
    t.entryTime = start + static_cast<int64_t>(i) * 1'500'000;
    t.exitTime = *t.entryTime + 600'000 + static_cast<int64_t>(rng() % 600'000);
    t.ticker = tickers[rng() % 3];
    t.direction = rng() % 2 ? "Long" : "Short";
    t.session = sessions[rng() % 4];
    t.setup = "Setup " + std::to_string(rng() % 8);
    t.plannedRiskDollars = 100;
    t.riskDollars = 80.0 + static_cast<double>(rng() % 60);
    t.plannedRr = 2;
    t.followedPlan = rng() % 3 != 0;
    t.mistakeTags = mistakes[rng() % 4];
    t.emotionBefore = rng() % 5 ? "calm" : "";
    in.exitReasonById[t.tradeId] = reasons[rng() % 6];
    in.entryPriceById[t.tradeId] = 100.0;
    in.exitPriceById[t.tradeId] = 100.0 + r(rng);
    in.stopPriceById[t.tradeId] = 99.0;
    in.targetPriceById[t.tradeId] = 102.0;
    // Dividing by 10.0 keeps the fraction, giving steps of 0.1 from 0.4 to 1.3.
    in.stopAtrById[t.tradeId] = 0.4 + (rng() % 10) / 10.0;
    in.emotionAfterById[t.tradeId] = rng() % 4 ? "relief" : "Облегчение";
    in.tradeContextById[t.tradeId] = context[rng() % 4];
  }
  in.contextCategories = {{"my tag", "psychological"}};
  in.trades = std::move(trades);
  in.displayZone = vp::findZone("America/New_York").zone;
  return in;
}

}  // namespace vp::bench
