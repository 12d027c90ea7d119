#include "domain/statistics/condition_analytics.h"

#include <algorithm>
#include <unordered_set>

#include "domain/statistics/stats_internal.h"
#include "domain/utils/json.h"

namespace vp {

using namespace stats_detail;

namespace {

// A JSON array gives one name per item (its text form); any other text is one name.
std::unordered_set<std::string> expandConditions(const std::optional<std::string>& text) {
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

std::vector<ConditionStat> computeConditionAnalytics(const SetupConditions& conditions,
                                                     const std::vector<TradeStats>& trades) {
  if (trades.empty() || conditions.isEmpty()) return {};
  std::vector<std::unordered_set<std::string>> sets;
  sets.reserve(trades.size());
  for (const auto& t : trades) sets.push_back(expandConditions(t.conditions));

  std::vector<ConditionStat> rows;
  auto addGroup = [&](const std::vector<std::string>& names, ConditionGroup group) {
    for (const auto& name : names) {
      Refs present, absent;
      for (size_t i = 0; i < trades.size(); ++i) (sets[i].count(name) ? present : absent).push_back(&trades[i]);
      ConditionStat row;
      row.condition = name;
      row.group = group;
      row.winRatePresent = winRateByCode(present);
      row.winRateAbsent = winRateByCode(absent);
      row.frequency = static_cast<double>(present.size()) / static_cast<double>(trades.size());
      double sum = 0;
      size_t n = 0;
      for (const auto* t : present)
        if (auto r = t->effectiveNetR()) {
          sum += *r;
          ++n;
        }
      row.avgR = n ? sum / static_cast<double>(n) : 0;
      row.edge = row.winRatePresent - row.winRateAbsent;
      rows.push_back(std::move(row));
    }
  };
  addGroup(conditions.mustHave, ConditionGroup::mustHave);
  addGroup(conditions.good, ConditionGroup::good);
  addGroup(conditions.avoid, ConditionGroup::avoid);
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.edge > b.edge; });
  return rows;
}

}  // namespace vp
