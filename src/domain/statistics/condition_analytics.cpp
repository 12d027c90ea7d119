/*
 * Measures how trades that carry a listed condition fare against those that don't. Each trade's
 * condition text is first turned into small numbers in an index, which can serve several calls
 * over the same trades. A single pass then adds each trade to the tallies of its listed
 * conditions, and the rows are built from those tallies and the overall win and loss totals. The
 * index goes by position, so it must come from the same trades in the same order.
 */
#include "domain/statistics/condition_analytics.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "domain/statistics/stats_internal.h"
#include "domain/utils/json.h"

namespace vp {

using namespace stats_detail;

namespace {

// A JSON array gives one name per item (its text form); any other text is one name.
std::unordered_set<std::string> expandConditions(const SharedText& text) {
  // A set, so a name repeated within one trade counts once for that trade.
  std::unordered_set<std::string> names;
  if (!text || text->empty()) return names;
  if (auto parsed = parseJson(*text); parsed && parsed->is_array()) {
    for (const auto& item : *parsed)
      names.insert(item.is_string() ? item.get<std::string>() : toCompactJson(item));
    return names;
  }
  names.insert(*text);
  return names;
}

}  // namespace

TradeConditionIndex indexTradeConditions(const std::vector<TradeStats>& trades) {
  // Offsets starts as {0} and gains one end per trade, even for a trade without conditions. Trades
  // with [A], nothing and [A, B] give numbers 0, 0, 1 (the last two in either order) and offsets
  // 0, 1, 1, 3.
  TradeConditionIndex index;
  index.offsets.reserve(trades.size() + 1);
  for (const auto& t : trades) {
    for (const auto& name : expandConditions(t.conditions)) {
      // A new name takes the current size as its number, so numbers run from 0 without gaps and
      // can index a plain vector; a known name keeps its own.
      auto [it, added] = index.ids.try_emplace(name, static_cast<int32_t>(index.ids.size()));
      index.numbers.push_back(it->second);
    }
    index.offsets.push_back(index.numbers.size());
  }
  return index;
}

std::vector<ConditionStat> computeConditionAnalytics(const SetupConditions& conditions,
                                                     const std::vector<TradeStats>& trades) {
  if (trades.empty() || conditions.isEmpty()) return {};
  return computeConditionAnalytics(conditions, trades, indexTradeConditions(trades));
}

std::vector<ConditionStat> computeConditionAnalytics(const SetupConditions& conditions,
                                                     const std::vector<TradeStats>& trades,
                                                     const TradeConditionIndex& index) {
  // Also keeps the frequency below from dividing by zero trades.
  if (trades.empty() || conditions.isEmpty()) return {};
  // One tally per distinct listed name (a name in two groups shares it), filled in one pass
  // over the trades.
  struct Tally {
    int64_t present = 0, wins = 0, losses = 0;
    double sum = 0;
    size_t n = 0;
  };
  // From index number to tally; -1 marks a name that trades carry but the setup doesn't list.
  std::vector<int32_t> slotOf(index.ids.size(), -1);
  std::vector<Tally> tallies;
  std::unordered_map<std::string, size_t> slotOfName;
  for (const auto* names : {&conditions.mustHave, &conditions.good, &conditions.avoid})
    for (const auto& name : *names) {
      auto [it, added] = slotOfName.try_emplace(name, tallies.size());
      if (!added) continue;
      tallies.emplace_back();
      // A listed name found on no trade keeps its zero tally and still gets a row.
      if (auto found = index.ids.find(name); found != index.ids.end())
        slotOf[static_cast<size_t>(found->second)] = static_cast<int32_t>(it->second);
    }
  int64_t allWins = 0, allLosses = 0;
  const size_t indexed = index.offsets.empty() ? 0 : index.offsets.size() - 1;
  for (size_t i = 0; i < trades.size(); ++i) {
    const bool win = isWin(trades[i].tradeResult);
    const bool loss = !win && isLoss(trades[i].tradeResult);
    allWins += win;
    allLosses += loss;
    // A trade past the index's end counts in the totals but towards no condition.
    if (i >= indexed) continue;
    std::optional<double> r;
    bool haveR = false;
    for (size_t k = index.offsets[i]; k < index.offsets[i + 1]; ++k) {
      const int32_t slot = slotOf[static_cast<size_t>(index.numbers[k])];
      if (slot < 0) continue;
      // Net R is worked out at most once per trade, and only if a listed condition needs it.
      if (!haveR) {
        r = trades[i].effectiveNetR();
        haveR = true;
      }
      Tally& t = tallies[static_cast<size_t>(slot)];
      ++t.present;
      t.wins += win;
      t.losses += loss;
      // A trade without R still counts as present but stays out of the average.
      if (r) {
        t.sum += *r;
        ++t.n;
      }
    }
  }
  auto rate = [](int64_t wins, int64_t losses) {
    if (wins + losses == 0) return 0.0;
    return static_cast<double>(wins) / static_cast<double>(wins + losses) * 100.0;
  };

  std::vector<ConditionStat> rows;
  auto addGroup = [&](const std::vector<std::string>& names, ConditionGroup group) {
    for (const auto& name : names) {
      const Tally& t = tallies[slotOfName.at(name)];
      ConditionStat row;
      row.condition = name;
      row.group = group;
      row.winRatePresent = rate(t.wins, t.losses);
      // Absent is the total less present. With 6 wins and 4 losses overall, 3 and 1 of them
      // present, the rates are 75 and 50 and the edge is 25.
      row.winRateAbsent = rate(allWins - t.wins, allLosses - t.losses);
      row.frequency = static_cast<double>(t.present) / static_cast<double>(trades.size());
      row.avgR = t.n ? t.sum / static_cast<double>(t.n) : 0;
      row.edge = row.winRatePresent - row.winRateAbsent;
      rows.push_back(std::move(row));
    }
  };
  addGroup(conditions.mustHave, ConditionGroup::mustHave);
  addGroup(conditions.good, ConditionGroup::good);
  addGroup(conditions.avoid, ConditionGroup::avoid);
  // Stable, so equal edges stay in group order, then in listed order.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.edge > b.edge; });
  return rows;
}

}  // namespace vp
