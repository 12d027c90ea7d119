#include <algorithm>
#include <deque>
#include <map>
#include <string_view>
#include <unordered_map>

#include "domain/statistics/breakdown_parts.h"
#include "domain/statistics/engine_internal.h"
#include "domain/statistics/statistics_engine.h"
#include "domain/utils/json.h"

// Group-by and the detailed breakdown: one pass feeds every group; the single breakdowns
// group the compact rows.

namespace vp {

using namespace stats_detail;

namespace {

GroupMetrics groupMetricsOf(std::string key, const RowRefs& group) {
  GroupMetrics g;
  g.key = std::move(key);
  g.tradesCount = static_cast<int64_t>(group.size());
  g.winRate = winRateOf(group);
  g.totalR = sumROf(group);
  g.totalPnlNet = sumPnlOf(group);
  SignedStats r = rStats(group);
  g.grossWinR = r.grossWin();
  g.grossLossR = -r.grossLoss();
  g.profitFactor = r.pf();
  g.expectancy = r.mean();
  return g;
}

// Groups in order of each key's first occurrence.
struct Grouping {
  std::vector<std::string> keys;
  std::vector<RowRefs> members;
};

void addToGroup(Grouping& g, std::unordered_map<std::string, size_t>& index, const std::string& key,
                const Row* row) {
  auto it = index.find(key);
  if (it == index.end()) {
    it = index.emplace(key, g.keys.size()).first;
    g.keys.push_back(key);
    g.members.emplace_back();
  }
  g.members[it->second].push_back(row);
}

// Only a text starting with "[" can decode to an array of keys.
bool mayBeArray(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r\n");
  return first != std::string::npos && text[first] == '[';
}

template <typename KeyOf>
Grouping groupRefsBy(const RowRefs& trades, KeyOf keyOf) {
  Grouping g;
  std::unordered_map<std::string, size_t> index;
  for (const auto* t : trades) {
    decltype(auto) text = keyOf(*t->src);
    if (!text || text->empty()) continue;
    if (!mayBeArray(*text)) {
      addToGroup(g, index, *text, t);
      continue;
    }
    for (const auto& key : expandKeyValues(text)) addToGroup(g, index, key, t);
  }
  return g;
}

template <typename KeyOf>
GroupedMetrics groupByRefs(const RowRefs& trades, const std::string& label, KeyOf keyOf) {
  GroupedMetrics out;
  out.label = label;
  Grouping g = groupRefsBy(trades, keyOf);
  out.groups.reserve(g.keys.size());
  for (size_t i = 0; i < g.keys.size(); ++i) out.groups.push_back(groupMetricsOf(g.keys[i], g.members[i]));
  return out;
}

const SharedText& sessionKey(const TradeStats& t) { return t.session; }
const SharedText& styleKey(const TradeStats& t) { return t.style; }

std::vector<SessionBreakdown> sessionBreakdownsOf(const RowRefs& trades) {
  Grouping g = groupRefsBy(trades, sessionKey);
  std::vector<SessionBreakdown> out;
  for (size_t i = 0; i < g.keys.size(); ++i)
    out.push_back({g.keys[i], winRateOf(g.members[i]), sumROf(g.members[i])});
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return out;
}

std::vector<EntryPointBreakdown> entryPointBreakdownsOf(const RowRefs& trades) {
  std::map<int64_t, RowRefs> byGrade;
  for (const auto* t : trades)
    if (t->entryQuality) byGrade[*t->entryQuality].push_back(t);
  std::vector<EntryPointBreakdown> out;
  for (const auto& [grade, group] : byGrade)
    out.push_back({std::to_string(grade), winRateOf(group), static_cast<int64_t>(group.size()),
                   sumROf(group)});
  return out;
}

std::vector<StyleBreakdown> styleBreakdownsOf(const RowRefs& trades) {
  Grouping g = groupRefsBy(trades, styleKey);
  std::vector<StyleBreakdown> out;
  for (size_t i = 0; i < g.keys.size(); ++i)
    out.push_back({g.keys[i], winRateOf(g.members[i]), static_cast<int64_t>(g.members[i].size()),
                   sumROf(g.members[i])});
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return out;
}

bool presentText(const SharedText& s) { return s && !s->empty(); }

std::optional<std::vector<GroupMetrics>> wrByEmotionOf(const RowRefs& trades) {
  auto kept = filterRefs(trades, [](const Row& t) { return presentText(t.src->emotionBefore); });
  if (kept.empty()) return std::nullopt;
  auto grouped = groupByRefs(kept, "Emotion", [](const TradeStats& t) -> const SharedText& { return t.emotionBefore; });
  if (grouped.groups.empty()) return std::nullopt;
  return std::move(grouped.groups);
}

std::optional<std::vector<GroupMetrics>> ddByMistakeOf(const RowRefs& trades) {
  auto kept = filterRefs(trades, [](const Row& t) { return presentText(t.src->mistakeTags); });
  if (kept.empty()) return std::nullopt;
  auto grouped = groupByRefs(kept, "Mistakes", [](const TradeStats& t) -> const SharedText& { return t.mistakeTags; });
  if (grouped.groups.empty()) return std::nullopt;
  std::stable_sort(grouped.groups.begin(), grouped.groups.end(),
                   [](const auto& a, const auto& b) { return a.totalR < b.totalR; });
  return std::move(grouped.groups);
}

std::optional<GroupedMetrics> rBySetupOf(const RowRefs& trades) {
  auto kept = filterRefs(trades, [](const Row& t) { return presentText(t.src->setup); });
  if (kept.empty()) return std::nullopt;
  auto grouped = groupByRefs(kept, "Setup", [](const TradeStats& t) -> const SharedText& { return t.setup; });
  if (grouped.groups.empty()) return std::nullopt;
  return grouped;
}

std::optional<std::vector<GroupMetrics>> boolBucketOf(const RowRefs& trades, const BoolByTradeId* map) {
  if (!map || map->empty()) return std::nullopt;
  RowRefs kept;
  for (const auto* t : trades) {
    auto it = map->find(t->src->tradeId);
    if (it != map->end() && it->second) kept.push_back(t);
  }
  if (kept.empty()) return std::nullopt;
  auto grouped = groupByRefs(kept, "Bool", [map](const TradeStats& t) -> std::optional<std::string> {
    return *map->at(t.tradeId) ? "Yes" : "No";
  });
  if (grouped.groups.empty()) return std::nullopt;
  return std::move(grouped.groups);
}

double directionWinRate(const RowRefs& trades, int dir) {
  return winRateOf(filterRefs(trades, [dir](const Row& t) { return t.direction == dir; }));
}

// One pass over the trades feeds every breakdown. Each group keeps running totals, added
// in trade order, so its sums come out exactly as a pass over the group's members would.
struct Sample {
  std::optional<double> r, pnlNet;
  int8_t result = 0;  // 1 win code, -1 loss code, 0 anything else
};

struct GroupTotals {
  int64_t count = 0, wins = 0, losses = 0;
  CompensatedSum sumR, sumPnl;
  SignedStats r;
  void add(const Sample& s) {
    ++count;
    wins += s.result > 0;
    losses += s.result < 0;
    sumR += s.r.value_or(0);
    sumPnl += s.pnlNet.value_or(0);
    r.add(s.r);
  }
  double winRate() const {
    if (wins + losses == 0) return 0;
    return static_cast<double>(wins) / static_cast<double>(wins + losses) * 100.0;
  }
  GroupMetrics metrics(std::string key) const {
    GroupMetrics g;
    g.key = std::move(key);
    g.tradesCount = count;
    g.winRate = winRate();
    g.totalR = sumR.value();
    g.totalPnlNet = sumPnl.value();
    g.grossWinR = r.grossWin();
    g.grossLossR = -r.grossLoss();
    g.profitFactor = r.pf();
    g.expectancy = r.mean();
    return g;
  }
};

// Groups keyed by a text field, in order of each key's first occurrence. A plain text is
// its own key and goes straight to its group; a text that may hold a key list maps to its
// groups once, and later trades with the same text reuse that (few distinct lists, many
// trades). A column with a new text on most trades (notes) thus costs one look-up and one
// new group per trade, nothing more.
class TextGroups {
 public:
  void add(const SharedText& text, const Sample& s) {
    if (!text || text->empty()) return;
    addText(*text, s);
  }
  // For a text that does not outlive the call (a key made per trade).
  void addCopied(const std::optional<std::string>& text, const Sample& s) {
    if (!text || text->empty()) return;
    addText(*text, s);
  }

  std::vector<GroupMetrics> metrics() const {
    std::vector<GroupMetrics> out;
    out.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) out.push_back(totals[i].metrics(keys[i]));
    return out;
  }

  // As metrics() stably sorted by total R: the groups' places are sorted, not the groups
  // (a column of notes has a group per trade).
  std::vector<GroupMetrics> metricsByTotalR() const {
    std::vector<double> totalR(keys.size());
    std::vector<uint32_t> order(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
      totalR[i] = totals[i].sumR.value();
      order[i] = static_cast<uint32_t>(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return totalR[a] < totalR[b]; });
    std::vector<GroupMetrics> out;
    out.reserve(keys.size());
    for (uint32_t i : order) out.push_back(totals[i].metrics(keys[i]));
    return out;
  }

  // Only the keys whose hash falls to share `index` of `count` are taken; each group then
  // keeps where it was first met (see `at`), so that shares can be put together in order.
  void share(uint32_t index, uint32_t count) {
    shareIndex_ = index;
    shareCount_ = count;
  }
  // The trade that the next texts belong to.
  void at(uint64_t trade) { at_ = trade; }

  // Stable: the index views the keys where they are kept.
  std::deque<std::string> keys;
  std::vector<GroupTotals> totals;
  // With shares: per group, its first trade shifted left 16 bits, plus its key's place in
  // that trade's key list.
  std::vector<uint64_t> firstSeen;

 private:
  static constexpr size_t kLinearLimit = 8;  // below this a scan beats hashing

  bool ours(std::string_view key) const {
    return shareCount_ < 2 || std::hash<std::string_view>{}(key) % shareCount_ == shareIndex_;
  }

  void addText(const std::string& text, const Sample& s) {
    if (!mayBeArray(text)) {
      if (ours(text)) totals[groupOf(text, 0)].add(s);
      return;
    }
    for (uint32_t g : listTargetsOf(text)) totals[g].add(s);
  }

  const std::vector<uint32_t>& listTargetsOf(const std::string& text) {
    if (auto it = listIndex_.find(text); it != listIndex_.end()) return it->second;
    std::vector<uint32_t> groups;
    uint64_t place = 0;
    for (const auto& key : expandKeyValues(text)) {
      if (ours(key)) groups.push_back(groupOf(key, place));
      ++place;
    }
    return listIndex_.emplace(text, std::move(groups)).first->second;
  }

  uint32_t groupOf(std::string_view key, uint64_t place) {
    if (keyIndex_.empty()) {
      for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) return static_cast<uint32_t>(i);
    } else if (auto it = keyIndex_.find(key); it != keyIndex_.end()) {
      return it->second;
    }
    const auto g = static_cast<uint32_t>(keys.size());
    keys.emplace_back(key);
    totals.emplace_back();
    if (shareCount_ > 1) firstSeen.push_back(at_ << 16 | std::min<uint64_t>(place, 0xFFFF));
    if (!keyIndex_.empty()) {
      keyIndex_.emplace(keys.back(), g);
    } else if (keys.size() > kLinearLimit) {
      keyIndex_.reserve(64);
      for (size_t i = 0; i < keys.size(); ++i) keyIndex_.emplace(keys[i], static_cast<uint32_t>(i));
    }
    return g;
  }

  std::unordered_map<std::string, std::vector<uint32_t>> listIndex_;
  std::unordered_map<std::string_view, uint32_t> keyIndex_;
  uint32_t shareIndex_ = 0, shareCount_ = 1;
  uint64_t at_ = 0;
};

// "Yes"/"No" groups from a per-trade flag map, in order of first occurrence.
class FlagGroups {
 public:
  explicit FlagGroups(const BoolByTradeId* map) : map_(map && !map->empty() ? map : nullptr) {}

  void add(const TradeStats& t, const Sample& s) {
    if (!map_) return;
    auto it = map_->find(t.tradeId);
    if (it == map_->end() || !it->second) return;
    const int slot = *it->second ? 0 : 1;
    if (order_[slot] < 0) order_[slot] = seen_++;
    totals_[slot].add(s);
  }

  std::optional<std::vector<GroupMetrics>> metrics() const {
    if (seen_ == 0) return std::nullopt;
    std::vector<GroupMetrics> out(static_cast<size_t>(seen_));
    if (order_[0] >= 0) out[static_cast<size_t>(order_[0])] = totals_[0].metrics("Yes");
    if (order_[1] >= 0) out[static_cast<size_t>(order_[1])] = totals_[1].metrics("No");
    return out;
  }

 private:
  const BoolByTradeId* map_;
  GroupTotals totals_[2];
  int order_[2] = {-1, -1};
  int seen_ = 0;
};

template <typename Breakdown>
std::vector<Breakdown> sortedByName(std::vector<Breakdown> out) {
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return out;
}

}  // namespace

std::vector<std::string> expandKeyValues(const SharedText& text) {
  if (!text || text->empty()) return {};
  // Only a text starting with "[" can decode to an array; skip the parse otherwise.
  size_t first = text->find_first_not_of(" \t\r\n");
  if (first != std::string::npos && (*text)[first] == '[') {
    if (auto parsed = parseJson(*text); parsed && parsed->is_array()) {
      std::vector<std::string> keys;
      // Keys are texts; numbers and booleans are kept in their text form, other
      // items (null, lists, objects) name no group.
      for (const auto& item : *parsed)
        if (auto key = jsonText(item)) keys.push_back(*key);
      return keys;
    }
  }
  return {*text};
}

const DetailedBreakdown& DetailedBreakdown::empty() {
  static const DetailedBreakdown value{};
  return value;
}

GroupedMetrics StatisticsEngine::winRateBySession(const List& trades) {
  return groupBy(trades, "Session", [](const TradeStats& t) { return std::optional<std::string>(t.session); });
}
GroupedMetrics StatisticsEngine::winRateByDirection(const List& trades) {
  return groupBy(trades, "Direction", [](const TradeStats& t) { return std::optional<std::string>(t.direction); });
}
GroupedMetrics StatisticsEngine::winRateByEntryQuality(const List& trades) {
  return groupBy(trades, "Entry Quality", [](const TradeStats& t) -> std::optional<std::string> {
    if (!t.entryQuality) return std::nullopt;
    return std::to_string(*t.entryQuality);
  });
}

DetailedBreakdown StatisticsEngine::computeDetailedBreakdown(const List& trades,
                                                             const BoolByTradeId* rightBiasByTradeId,
                                                             const BoolByTradeId* rightLevelByTradeId,
                                                             const BoolByTradeId* rightSetupByTradeId) {
  return computeBreakdownParts(trades, rightBiasByTradeId, rightLevelByTradeId, rightSetupByTradeId,
                               kBreakdownAllParts);
}

DetailedBreakdown computeBreakdownParts(const StatisticsEngine::List& trades, const BoolByTradeId* rightBiasByTradeId,
                                        const BoolByTradeId* rightLevelByTradeId,
                                        const BoolByTradeId* rightSetupByTradeId, uint32_t parts) {
  if (trades.empty()) return DetailedBreakdown::empty();
  const bool directions = parts & kBreakdownDirections, sessionsWanted = parts & kBreakdownSessions,
             gradesWanted = parts & kBreakdownEntryPoints, stylesWanted = parts & kBreakdownStyles,
             emotionsWanted = parts & kBreakdownEmotions, mistakesWanted = parts & kBreakdownMistakes,
             setupsWanted = parts & kBreakdownSetups, flags = parts & kBreakdownRightFlags;
  const bool levelWanted = parts & kBreakdownRightLevel, biasWanted = parts & kBreakdownRightBias,
             setupFlagsWanted = parts & kBreakdownRightSetup;
  GroupTotals longs, shorts;
  TextGroups sessions, styles, emotions, mistakes, setups;
  std::map<int64_t, GroupTotals> grades;
  FlagGroups rightLevel(levelWanted ? rightLevelByTradeId : nullptr), rightBias(biasWanted ? rightBiasByTradeId : nullptr),
      rightSetup(setupFlagsWanted ? rightSetupByTradeId : nullptr);
  for (size_t i = 0; i < trades.size(); ++i) {
    prefetchBreakdownFields(trades, i + kPrefetchAhead);
    const TradeStats& t = trades[i];
    Sample s;
    s.r = t.effectiveNetR();
    s.pnlNet = t.pnlNet;
    s.result = resultCodeOf(t.tradeResult);
    if (directions && t.direction) {
      if (matchesLower<"long">(*t.direction))
        longs.add(s);
      else if (matchesLower<"short">(*t.direction))
        shorts.add(s);
    }
    if (sessionsWanted) sessions.add(t.session, s);
    if (gradesWanted && t.entryQuality) grades[*t.entryQuality].add(s);
    if (stylesWanted) styles.add(t.style, s);
    if (emotionsWanted) emotions.add(t.emotionBefore, s);
    if (mistakesWanted) mistakes.add(t.mistakeTags, s);
    if (setupsWanted) setups.add(t.setup, s);
    if (flags) {
      rightLevel.add(t, s);
      rightBias.add(t, s);
      rightSetup.add(t, s);
    }
  }

  DetailedBreakdown b;
  b.wrLong = longs.winRate();
  b.wrShort = shorts.winRate();
  {
    std::vector<SessionBreakdown> out;
    out.reserve(sessions.keys.size());
    for (size_t i = 0; i < sessions.keys.size(); ++i)
      out.push_back({sessions.keys[i], sessions.totals[i].winRate(), sessions.totals[i].sumR.value()});
    b.sessionBreakdowns = sortedByName(std::move(out));
  }
  for (const auto& [grade, g] : grades)
    b.entryPointBreakdowns.push_back({std::to_string(grade), g.winRate(), g.count, g.sumR.value()});
  {
    std::vector<StyleBreakdown> out;
    out.reserve(styles.keys.size());
    for (size_t i = 0; i < styles.keys.size(); ++i)
      out.push_back(
          {styles.keys[i], styles.totals[i].winRate(), styles.totals[i].count, styles.totals[i].sumR.value()});
    b.styleBreakdowns = sortedByName(std::move(out));
  }
  if (!emotions.keys.empty()) b.wrByEmotion = emotions.metrics();
  if (!mistakes.keys.empty()) b.ddByMistake = mistakes.metricsByTotalR();
  if (!setups.keys.empty()) b.rBySetup = GroupedMetrics{"Setup", setups.metrics()};
  b.wrRightLevel = rightLevel.metrics();
  b.wrRightBias = rightBias.metrics();
  b.wrRightSetup = rightSetup.metrics();
  return b;
}

namespace {

const SharedText& textOfPart(const TradeStats& t, uint32_t part) {
  return part == kBreakdownEmotions ? t.emotionBefore : part == kBreakdownMistakes ? t.mistakeTags : t.setup;
}

}  // namespace

BreakdownShare computeBreakdownShare(const StatisticsEngine::List& trades, uint32_t part, uint32_t index,
                                     uint32_t count) {
  TextGroups groups;
  groups.share(index, std::max<uint32_t>(count, 2));
  for (size_t i = 0; i < trades.size(); ++i) {
    const TradeStats& t = trades[i];
    const SharedText& text = textOfPart(t, part);
    if (!text || text->empty()) continue;
    Sample s;
    s.r = t.effectiveNetR();
    s.pnlNet = t.pnlNet;
    s.result = resultCodeOf(t.tradeResult);
    groups.at(i);
    groups.add(text, s);
  }
  return BreakdownShare{groups.metrics(), std::move(groups.firstSeen)};
}

DetailedBreakdown mergeBreakdownShares(std::vector<BreakdownShare> shares, uint32_t part) {
  std::vector<std::pair<uint64_t, GroupMetrics*>> all;
  for (auto& share : shares)
    for (size_t i = 0; i < share.groups.size(); ++i) all.emplace_back(share.firstSeen[i], &share.groups[i]);
  // Keys are unique across shares, so no two groups share a first place.
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  if (part == kBreakdownMistakes) {
    // By total R, ties in the order met; the places are sorted, not the groups.
    std::stable_sort(all.begin(), all.end(), [](const auto& x, const auto& y) { return x.second->totalR < y.second->totalR; });
  }
  std::vector<GroupMetrics> groups;
  groups.reserve(all.size());
  for (auto& [seen, g] : all) groups.push_back(std::move(*g));
  DetailedBreakdown b;
  if (groups.empty()) return b;
  if (part == kBreakdownEmotions) {
    b.wrByEmotion = std::move(groups);
  } else if (part == kBreakdownMistakes) {
    b.ddByMistake = std::move(groups);
  } else {
    b.rBySetup = GroupedMetrics{"Setup", std::move(groups)};
  }
  return b;
}

void takeBreakdownParts(DetailedBreakdown& into, DetailedBreakdown&& from, uint32_t parts) {
  if (parts & kBreakdownDirections) {
    into.wrLong = from.wrLong;
    into.wrShort = from.wrShort;
  }
  if (parts & kBreakdownSessions) into.sessionBreakdowns = std::move(from.sessionBreakdowns);
  if (parts & kBreakdownEntryPoints) into.entryPointBreakdowns = std::move(from.entryPointBreakdowns);
  if (parts & kBreakdownStyles) into.styleBreakdowns = std::move(from.styleBreakdowns);
  if (parts & kBreakdownEmotions) into.wrByEmotion = std::move(from.wrByEmotion);
  if (parts & kBreakdownMistakes) into.ddByMistake = std::move(from.ddByMistake);
  if (parts & kBreakdownSetups) into.rBySetup = std::move(from.rBySetup);
  if (parts & kBreakdownRightLevel) into.wrRightLevel = std::move(from.wrRightLevel);
  if (parts & kBreakdownRightBias) into.wrRightBias = std::move(from.wrRightBias);
  if (parts & kBreakdownRightSetup) into.wrRightSetup = std::move(from.wrRightSetup);
}

GroupedMetrics StatisticsEngine::groupBy(const List& trades, const std::string& label,
                                         const TradeKeyFn& keyOf) {
  // One pass: each group keeps running totals in trade order, as a pass over its members
  // would add them; a key text maps to its groups once.
  TextGroups groups;
  for (const auto& t : trades) {
    Sample s;
    s.r = t.effectiveNetR();
    s.pnlNet = t.pnlNet;
    s.result = resultCodeOf(t.tradeResult);
    groups.addCopied(keyOf(t), s);
  }
  GroupedMetrics out;
  out.label = label;
  out.groups = groups.metrics();
  return out;
}

double StatisticsEngine::wrLongByResult(const List& t) { return directionWinRate(viewOf(t).refs, 1); }
double StatisticsEngine::wrShortByResult(const List& t) { return directionWinRate(viewOf(t).refs, -1); }
std::vector<SessionBreakdown> StatisticsEngine::sessionBreakdowns(const List& t) {
  return sessionBreakdownsOf(viewOf(t).refs);
}
std::vector<EntryPointBreakdown> StatisticsEngine::entryPointBreakdowns(const List& t) {
  return entryPointBreakdownsOf(viewOf(t).refs);
}
std::vector<StyleBreakdown> StatisticsEngine::styleBreakdowns(const List& t) {
  return styleBreakdownsOf(viewOf(t).refs);
}
std::optional<std::vector<GroupMetrics>> StatisticsEngine::wrByEmotion(const List& t) {
  return wrByEmotionOf(viewOf(t).refs);
}
std::optional<std::vector<GroupMetrics>> StatisticsEngine::ddByMistake(const List& t) {
  return ddByMistakeOf(viewOf(t).refs);
}
std::optional<GroupedMetrics> StatisticsEngine::rBySetup(const List& t) { return rBySetupOf(viewOf(t).refs); }
std::optional<std::vector<GroupMetrics>> StatisticsEngine::wrByBooleanBucket(const List& t,
                                                                             const BoolByTradeId* map) {
  return boolBucketOf(viewOf(t).refs, map);
}

}  // namespace vp
