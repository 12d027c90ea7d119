#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <iterator>
#include <deque>
#include <map>
#include <string_view>
#include <unordered_map>

#include "domain/statistics/breakdown_index.h"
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

// "Yes"/"No" groups of a flag from each trade's answer (0 none, 1 yes, 2 no), in order of
// first occurrence.
class FlagGroups {
 public:
  void add(unsigned answer, const Sample& s) {
    if (answer == 0) return;
    const int slot = answer == 1 ? 0 : 1;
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

namespace {

// Level, bias, setup.
constexpr unsigned kFlagShifts[3] = {FlagAnswers::kLevelShift, FlagAnswers::kBiasShift, FlagAnswers::kSetupShift};

// The bits of the flags among `parts`, as FlagAnswers holds them.
uint8_t flagBitsOf(uint32_t parts) {
  return static_cast<uint8_t>((parts & kBreakdownRightLevel ? 3u << FlagAnswers::kLevelShift : 0u) |
                              (parts & kBreakdownRightBias ? 3u << FlagAnswers::kBiasShift : 0u) |
                              (parts & kBreakdownRightSetup ? 3u << FlagAnswers::kSetupShift : 0u));
}

// One pass for every part of `parts`; `answersOf(trade)` gives a trade's flag answers as
// FlagAnswers holds them (null: no flags).
template <class AnswersOf>
DetailedBreakdown breakdownPass(const StatisticsEngine::List& trades, uint32_t parts, const AnswersOf* answersOf) {
  if (trades.empty()) return DetailedBreakdown::empty();
  const bool directions = parts & kBreakdownDirections, sessionsWanted = parts & kBreakdownSessions,
             gradesWanted = parts & kBreakdownEntryPoints, stylesWanted = parts & kBreakdownStyles,
             emotionsWanted = parts & kBreakdownEmotions, mistakesWanted = parts & kBreakdownMistakes,
             setupsWanted = parts & kBreakdownSetups, flags = answersOf && (parts & kBreakdownRightFlags);
  const uint8_t flagBits = flagBitsOf(parts);
  GroupTotals longs, shorts;
  TextGroups sessions, styles, emotions, mistakes, setups;
  std::map<int64_t, GroupTotals> grades;
  FlagGroups rightLevel, rightBias, rightSetup;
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
      if (const unsigned bits = (*answersOf)(t) & flagBits) {
        rightLevel.add((bits >> FlagAnswers::kLevelShift) & 3u, s);
        rightBias.add((bits >> FlagAnswers::kBiasShift) & 3u, s);
        rightSetup.add((bits >> FlagAnswers::kSetupShift) & 3u, s);
      }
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

}  // namespace

DetailedBreakdown computeBreakdownParts(const StatisticsEngine::List& trades, const BoolByTradeId* rightBiasByTradeId,
                                        const BoolByTradeId* rightLevelByTradeId,
                                        const BoolByTradeId* rightSetupByTradeId, uint32_t parts) {
  const BoolByTradeId* maps[3] = {parts & kBreakdownRightLevel ? rightLevelByTradeId : nullptr,
                                  parts & kBreakdownRightBias ? rightBiasByTradeId : nullptr,
                                  parts & kBreakdownRightSetup ? rightSetupByTradeId : nullptr};
  bool any = false;
  for (auto& map : maps) {
    if (map && map->empty()) map = nullptr;
    any = any || map;
  }
  auto answersOf = [&maps](const TradeStats& t) {
    uint8_t bits = 0;
    for (int f = 0; f < 3; ++f) {
      if (!maps[f]) continue;
      if (auto it = maps[f]->find(t.tradeId); it != maps[f]->end()) bits |= FlagAnswers::bitsOf(it->second, kFlagShifts[f]);
    }
    return bits;
  };
  return breakdownPass(trades, parts, any ? &answersOf : nullptr);
}

DetailedBreakdown computeBreakdownParts(const StatisticsEngine::List& trades, const FlagAnswers* answers,
                                        uint32_t parts) {
  if (answers && answers->empty()) answers = nullptr;
  auto answersOf = [answers](const TradeStats& t) { return answers->find(t.tradeId); };
  return breakdownPass(trades, parts, answers ? &answersOf : nullptr);
}

namespace {

const SharedText& textOfPart(const TradeStats& t, uint32_t part) {
  switch (part) {
    case kBreakdownSessions: return t.session;
    case kBreakdownStyles: return t.style;
    case kBreakdownEmotions: return t.emotionBefore;
    case kBreakdownMistakes: return t.mistakeTags;
    default: return t.setup;
  }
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

// ---- the flag answers by trade id ----

namespace {

uint32_t tagOf(size_t hash) { return static_cast<uint32_t>(static_cast<uint64_t>(hash) >> 32); }
size_t hashOf(std::string_view id) { return std::hash<std::string_view>{}(id); }

}  // namespace

std::string_view FlagAnswers::idAt(uint32_t at) const {
  uint32_t length;
  std::memcpy(&length, _text.data() + at - 1, sizeof length);
  return {_text.data() + at - 1 + kHead, length};
}

size_t FlagAnswers::slotOf(std::string_view id, size_t hash) const {
  if (_slots.empty()) return 0;
  const size_t mask = _slots.size() - 1;
  const uint32_t tag = tagOf(hash);
  // At most 3/4 taken: a free slot ends every run.
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& s = _slots[i];
    if (!s.at) return _slots.size();
    if (s.tag == tag && idAt(s.at) == id) return i;
  }
}

uint8_t FlagAnswers::find(std::string_view id) const { return find(id, hashOf(id)); }

uint8_t FlagAnswers::find(std::string_view id, size_t hash) const {
  const size_t i = slotOf(id, hash);
  return i < _slots.size() ? bitsAt(_slots[i].at) : uint8_t{0};
}

void FlagAnswers::set(std::string_view id, uint8_t bits) {
  const size_t hash = hashOf(id);
  size_t i = slotOf(id, hash);
  if (i < _slots.size()) {
    if (bits) {
      _text[_slots[i].at - 1 + 4] = static_cast<char>(bits);
      return;
    }
    // Taken out: the run after it moves up over the gap (no slot is ever marked gone).
    _dead += kHead + id.size();
    --_count;
    const size_t mask = _slots.size() - 1;
    for (size_t j = (i + 1) & mask; _slots[j].at; j = (j + 1) & mask) {
      const size_t home = hashOf(idAt(_slots[j].at)) & mask;
      // It stays when its home lies after the gap, up to where it is.
      if (i <= j ? (i < home && home <= j) : (i < home || home <= j)) continue;
      _slots[i] = _slots[j];
      i = j;
    }
    _slots[i] = Slot{};
    if (_dead > 4096 && _dead > _text.size() / 2) compact();
    return;
  }
  if (!bits) return;
  if ((_count + 1) * 4 > _slots.size() * 3) rehash(std::max<size_t>(16, _slots.size() * 2));
  if (_text.size() + kHead + id.size() >= UINT32_MAX) throw std::length_error("too many flag answers");
  const size_t mask = _slots.size() - 1;
  i = hash & mask;
  while (_slots[i].at) i = (i + 1) & mask;
  const uint32_t length = static_cast<uint32_t>(id.size());
  _slots[i] = Slot{static_cast<uint32_t>(_text.size() + 1), tagOf(hash)};
  _text.append(reinterpret_cast<const char*>(&length), sizeof length);
  _text.push_back(static_cast<char>(bits));
  _text.append(id);
  ++_count;
}

void FlagAnswers::reserve(size_t ids, size_t textBytes) {
  if (textBytes) _text.reserve(_text.size() + textBytes + ids * kHead);
  size_t slots = std::max<size_t>(16, _slots.size());
  while (ids * 4 > slots * 3) slots *= 2;
  if (slots != _slots.size()) rehash(slots);
}

void FlagAnswers::rehash(size_t slots) {
  std::vector<Slot> old(slots);
  old.swap(_slots);
  const size_t mask = slots - 1;
  for (const Slot& s : old) {
    if (!s.at) continue;
    size_t i = hashOf(idAt(s.at)) & mask;
    while (_slots[i].at) i = (i + 1) & mask;
    _slots[i] = s;
  }
}

void FlagAnswers::compact() {
  std::string text;
  text.reserve(_text.size() - _dead);
  for (Slot& s : _slots) {
    if (!s.at) continue;
    const std::string_view id = idAt(s.at);
    const auto at = static_cast<uint32_t>(text.size() + 1);
    text.append(_text, s.at - 1, kHead + id.size());
    s.at = at;
  }
  _text.swap(text);
  _dead = 0;
}

FlagAnswers flagAnswersOf(const BoolByTradeId* rightLevel, const BoolByTradeId* rightBias,
                          const BoolByTradeId* rightSetup) {
  FlagAnswers answers;
  const BoolByTradeId* maps[3] = {rightLevel, rightBias, rightSetup};
  for (int f = 0; f < 3; ++f)
    if (maps[f])
      for (const auto& [id, answer] : *maps[f])
        if (answer) answers.set(id, static_cast<uint8_t>(answers.find(id) | FlagAnswers::bitsOf(answer, kFlagShifts[f])));
  return answers;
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

// ---- the grouped parts kept between makes ----

namespace {

// A trade's slot in a part that names groups through a list text: the list's number.
constexpr uint32_t kListBit = 1u << 31;
constexpr uint32_t kIndexNone = BreakdownIndex::kNone;

BreakdownIndex::Sample indexSampleOf(const TradeStats& t) {
  BreakdownIndex::Sample s;
  s.r = OptionalDouble(t.effectiveNetR());
  s.pnlNet = t.pnlNet;
  s.result = resultCodeOf(t.tradeResult);
  // As computeBreakdownParts tells them.
  if (t.direction) s.direction = matchesLower<"long">(*t.direction) ? 1 : matchesLower<"short">(*t.direction) ? -1 : 0;
  s.graded = t.entryQuality.has_value();
  s.grade = t.entryQuality.value_or(0);
  s.directionText = t.direction;
  return s;
}

Sample sampleOf(const BreakdownIndex::Sample& s) {
  Sample out;
  if (s.r) out.r = *s.r;
  if (s.pnlNet) out.pnlNet = *s.pnlNet;
  out.result = s.result;
  return out;
}

// Bit for bit: a NaN is the same NaN, and -0 is no 0.
bool sameNumber(const OptionalDouble& a, const OptionalDouble& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a.has_value() || std::bit_cast<uint64_t>(*a) == std::bit_cast<uint64_t>(*b);
}

// `now` of a trade as it is, against `was` as the index took it.
bool sameSample(const TradeStats& now, const BreakdownIndex::Sample& was) {
  return resultCodeOf(now.tradeResult) == was.result && sameNumber(OptionalDouble(now.effectiveNetR()), was.r) &&
         sameNumber(now.pnlNet, was.pnlNet) && now.entryQuality.has_value() == was.graded &&
         now.entryQuality.value_or(0) == was.grade && now.direction == was.directionText;
}

// The groups of a part of setups, emotions or mistakes; `make`: made, when missing.
std::vector<GroupMetrics>* groupRowsOf(DetailedBreakdown& b, uint32_t part, bool make) {
  if (part == kBreakdownSetups) {
    if (!b.rBySetup && make) b.rBySetup = GroupedMetrics{"Setup", {}};
    return b.rBySetup ? &b.rBySetup->groups : nullptr;
  }
  auto& field = part == kBreakdownEmotions ? b.wrByEmotion : b.ddByMistake;
  if (!field && make) field.emplace();
  return field ? &*field : nullptr;
}

// No trade came or went: each is where it was.
bool inPlace(const BreakdownIndex::Change& change) {
  return change.gone == 0 && change.before.size() == change.after.size();
}

// Which way the trades kept moved: each to a place at or before its old one (trades gone),
// each at or after (trades came), or neither (a trade moved, or some gone and others come).
enum class Shift { down, up, mixed };
Shift shiftOf(const BreakdownIndex::Change& change) {
  bool down = true, up = true;
  for (size_t j = 0; j < change.before.size() && (down || up); ++j)
    if (const uint32_t was = change.before[j]; was != BreakdownIndex::kNone) {
      down = down && was >= j;
      up = up && was <= j;
    }
  return down ? Shift::down : up ? Shift::up : Shift::mixed;
}

// Puts each kept trade's element at its place now, and `fresh` at the places of those that
// came. A delete or its undo shifts the elements within the one array: a new array of
// 200,000 was a page fault a page. The kept trades keep their order either way.
template <class T>
void moveToPlaces(std::vector<T>& v, const BreakdownIndex::Change& change, Shift shift, const T& fresh) {
  const auto& before = change.before;
  const size_t n = before.size();
  auto place = [&](size_t j) {
    if (const uint32_t was = before[j]; was == BreakdownIndex::kNone) v[j] = fresh;
    else if (was != j) v[j] = std::move(v[was]);
  };
  if (shift == Shift::down) {
    // Each reads from at or after where it writes: front to back.
    for (size_t j = 0; j < n; ++j) place(j);
    v.resize(n);
  } else if (shift == Shift::up) {
    v.resize(n);
    for (size_t j = n; j-- > 0;) place(j);
  } else {
    std::vector<T> moved(n, fresh);
    for (size_t j = 0; j < n; ++j)
      if (const uint32_t was = before[j]; was != BreakdownIndex::kNone) moved[j] = std::move(v[was]);
    v = std::move(moved);
  }
}

uint64_t firstPlace(uint64_t trade, uint32_t place) { return trade << 16 | std::min<uint64_t>(place, 0xFFFF); }

// The chips of one group made again, as the whole part's would give them.
void appendChipsOfOne(std::vector<MetricChipData>& chips, uint32_t part, const SessionBreakdown& row) {
  DetailedBreakdown one;
  one.sessionBreakdowns = {row};
  appendBreakdownChips(chips, one, part);
}
void appendChipsOfOne(std::vector<MetricChipData>& chips, uint32_t part, const StyleBreakdown& row) {
  DetailedBreakdown one;
  one.styleBreakdowns = {row};
  appendBreakdownChips(chips, one, part);
}
void appendChipsOfOne(std::vector<MetricChipData>& chips, uint32_t part, const GroupMetrics& row) {
  DetailedBreakdown one;
  if (part == kBreakdownSetups) one.rBySetup = GroupedMetrics{"Setup", {row}};
  else if (part == kBreakdownEmotions) one.wrByEmotion = std::vector<GroupMetrics>{row};
  else one.ddByMistake = std::vector<GroupMetrics>{row};
  appendBreakdownChips(chips, one, part);
}

}  // namespace

struct BreakdownIndex::Part {
  uint32_t bit = 0;
  // No trade holds a text (the column is missing): nothing is held per trade.
  bool bare = false;
  // Per trade in the list's order: its group (kIndexNone: none; with kListBit, the list of
  // groups its text names). Its text is the group's key or the list's text: a trade's text
  // held beside it too was 8 bytes a trade a part.
  std::vector<uint32_t> at;
  std::unordered_map<std::string, uint32_t> listOf;
  std::vector<std::vector<uint32_t>> lists;  // the groups in the list's order, repeats kept
  std::vector<SharedText> listTexts;         // each list's text
  // Per group, live while it has trades (an emptied one keeps its number for its key):
  // Each key's text held, a trade's own when it is one (a note's text is not copied): the
  // index views it where it is.
  std::vector<SharedText> keys;
  // Each key's group, found from the key's hash: the group's number plus one (0: free) and
  // the hash's high half, which tells most keys apart without reading their text. A power
  // of two of slots, at most 3/4 taken: 8 bytes a slot where a map's node and bucket held
  // some 50 bytes a group.
  struct KeySlot {
    uint32_t group = 0;
    uint32_t tag = 0;
  };
  std::vector<KeySlot> keySlots;
  std::vector<uint64_t> first;  // its first trade, shifted 16 bits, and the key's place there
  std::vector<double> totalR;
  std::vector<int64_t> count;
  std::vector<uint32_t> outAt;  // its place in the part as last made
  std::vector<uint32_t> order;  // the live groups in the part's order

  bool byName() const { return bit == kBreakdownSessions || bit == kBreakdownStyles; }
  // In the banner's list (buildBannerChips), which gives none for the parts it shows as rows.
  size_t chipsPerGroup() const {
    return bit & kBreakdownPartsShownAsRows ? 0 : bit == kBreakdownSetups ? 1 : 2;
  }

  static size_t hashOfKey(std::string_view key) { return std::hash<std::string_view>{}(key); }
  void placeKey(uint32_t g, size_t hash) {
    const size_t mask = keySlots.size() - 1;
    size_t s = hash & mask;
    while (keySlots[s].group) s = (s + 1) & mask;
    keySlots[s] = {g + 1, static_cast<uint32_t>(hash >> 32)};
  }

  uint32_t groupOf(const SharedText& key) {
    const std::string_view text = *key;
    const size_t hash = hashOfKey(text);
    if (!keySlots.empty()) {
      const size_t mask = keySlots.size() - 1;
      const auto tag = static_cast<uint32_t>(hash >> 32);
      for (size_t s = hash & mask; keySlots[s].group; s = (s + 1) & mask)
        if (keySlots[s].tag == tag && *keys[keySlots[s].group - 1] == text) return keySlots[s].group - 1;
    }
    const auto g = static_cast<uint32_t>(keys.size());
    keys.push_back(key);
    if (keys.size() * 4 > keySlots.size() * 3) {
      keySlots.assign(std::max<size_t>(16, keySlots.size() * 2), KeySlot{});
      for (uint32_t k = 0; k < keys.size(); ++k) placeKey(k, k == g ? hash : hashOfKey(*keys[k]));
    } else {
      placeKey(g, hash);
    }
    first.push_back(UINT64_MAX);
    totalR.push_back(0);
    count.push_back(0);
    outAt.push_back(kIndexNone);
    return g;
  }

  uint32_t slotOf(const SharedText& text) {
    if (!text || text->empty()) return kIndexNone;
    if (!mayBeArray(*text)) return groupOf(text);
    if (auto it = listOf.find(*text); it != listOf.end()) return kListBit | it->second;
    std::vector<uint32_t> groups;
    for (auto& key : expandKeyValues(text)) groups.push_back(groupOf(SharedText(std::move(key))));
    const auto id = static_cast<uint32_t>(lists.size());
    lists.push_back(std::move(groups));
    listTexts.push_back(text);
    listOf.emplace(*text, id);
    return kListBit | id;
  }

  // Whether a trade of `text` is in the groups of `slot` (those of the text it had).
  bool holds(uint32_t slot, const SharedText& text) const {
    if (slot == kIndexNone) return !text || text->empty();
    return text == (slot & kListBit ? listTexts[slot & ~kListBit] : keys[slot]);
  }

  template <class Each>
  void forEachGroup(uint32_t slot, Each each) const {
    if (slot == kIndexNone) return;
    if (!(slot & kListBit)) return each(slot, 0u);
    const auto& groups = lists[slot & ~kListBit];
    for (uint32_t place = 0; place < groups.size(); ++place) each(groups[place], place);
  }

  // The part's order: by name; by total R, ties as met; else as met.
  bool comesBefore(uint32_t a, uint32_t b) const {
    if (byName()) return *keys[a] < *keys[b];
    if (bit == kBreakdownMistakes) {
      if (totalR[a] < totalR[b]) return true;
      if (totalR[b] < totalR[a]) return false;
    }
    return first[a] < first[b];
  }

  size_t groupsIn(const DetailedBreakdown& b) const {
    if (bit == kBreakdownSessions) return b.sessionBreakdowns.size();
    if (bit == kBreakdownStyles) return b.styleBreakdowns.size();
    return textPartGroupCount(b, bit);
  }
  const std::string& keyIn(const DetailedBreakdown& b, size_t i) const {
    if (bit == kBreakdownSessions) return b.sessionBreakdowns[i].name;
    if (bit == kBreakdownStyles) return b.styleBreakdowns[i].name;
    if (bit == kBreakdownSetups) return b.rBySetup->groups[i].key;
    if (bit == kBreakdownEmotions) return (*b.wrByEmotion)[i].key;
    return (*b.ddByMistake)[i].key;
  }
};

BreakdownIndex::BreakdownIndex() = default;
BreakdownIndex::~BreakdownIndex() = default;
BreakdownIndex::BreakdownIndex(BreakdownIndex&&) noexcept = default;
BreakdownIndex& BreakdownIndex::operator=(BreakdownIndex&&) noexcept = default;

uint64_t BreakdownIndex::idOf(const TradeStats& trade) { return std::hash<std::string>{}(trade.tradeId); }

void BreakdownIndex::makeTrades(const StatisticsEngine::List& trades, std::vector<uint64_t> ids) {
  _ids = std::move(ids);
  _samples.resize(trades.size());
  for (size_t i = 0; i < trades.size(); ++i) _samples[i] = indexSampleOf(trades[i]);
}

void BreakdownIndex::makePart(size_t part, const StatisticsEngine::List& trades) {
  auto p = std::make_unique<Part>();
  p->bit = kParts[part];
  const size_t n = trades.size();
  p->bare = std::none_of(trades.begin(), trades.end(), [&](const TradeStats& t) { return textOfPart(t, p->bit).has_value(); });
  if (p->bare) {
    _parts[part] = std::move(p);
    return;
  }
  p->at.resize(n);
  std::vector<CompensatedSum> sums;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t slot = p->at[i] = p->slotOf(textOfPart(trades[i], p->bit));
    if (slot == kIndexNone) continue;
    const double r = trades[i].effectiveNetR().value_or(0);
    p->forEachGroup(slot, [&](uint32_t g, uint32_t place) {
      if (p->count[g]++ == 0) p->first[g] = firstPlace(i, place);
      if (sums.size() <= g) sums.resize(p->keys.size());
      sums[g] += r;
    });
  }
  // Numbered as met: that is the order of the parts kept so.
  p->order.resize(p->keys.size());
  for (uint32_t g = 0; g < p->order.size(); ++g) {
    p->order[g] = g;
    p->totalR[g] = g < sums.size() ? sums[g].value() : 0;
  }
  if (p->byName())
    std::sort(p->order.begin(), p->order.end(), [&](uint32_t a, uint32_t b) { return *p->keys[a] < *p->keys[b]; });
  else if (p->bit == kBreakdownMistakes)
    std::stable_sort(p->order.begin(), p->order.end(), [&](uint32_t a, uint32_t b) { return p->totalR[a] < p->totalR[b]; });
  for (uint32_t k = 0; k < p->order.size(); ++k) p->outAt[p->order[k]] = k;
  _parts[part] = std::move(p);
}

bool BreakdownIndex::matches(const DetailedBreakdown& breakdown) const {
  for (const auto& p : _parts) {
    if (!p || (!p->bare && p->at.size() != _ids.size()) || p->groupsIn(breakdown) != p->order.size()) return false;
    if (p->bit == kBreakdownMistakes)
      for (uint32_t g : p->order)
        if (std::isnan(p->totalR[g])) return false;
    // The ends are enough to tell another order.
    if (!p->order.empty() && (p->keyIn(breakdown, 0) != *p->keys[p->order.front()] ||
                              p->keyIn(breakdown, p->order.size() - 1) != *p->keys[p->order.back()]))
      return false;
  }
  return true;
}

std::optional<BreakdownIndex::Change> BreakdownIndex::align(const std::vector<uint64_t>& ids, size_t maxChanges) const {
  const size_t n = ids.size(), m = _ids.size();
  Change c;
  c.before.assign(n, kNone);
  c.after.assign(m, kNone);
  // Mostly the lists agree but for a few places (an edit, a row gone or back): the ends
  // that agree are taken as they are, and the rest walked side by side.
  size_t head = 0, tail = 0;
  while (head < std::min(n, m) && ids[head] == _ids[head]) ++head;
  while (tail < std::min(n, m) - head && ids[n - 1 - tail] == _ids[m - 1 - tail]) ++tail;
  auto link = [&](size_t now, size_t was) {
    c.before[now] = static_cast<uint32_t>(was);
    c.after[was] = static_cast<uint32_t>(now);
  };
  for (size_t k = 0; k < head; ++k) link(k, k);
  for (size_t k = 0; k < tail; ++k) link(n - 1 - k, m - 1 - k);
  size_t i = head, j = head, changes = 0;
  const size_t oldEnd = m - tail, newEnd = n - tail;
  while (i < oldEnd && j < newEnd) {
    if (_ids[i] == ids[j]) {
      link(j++, i++);
      continue;
    }
    if (j + 1 < newEnd && ids[j + 1] == _ids[i]) {
      ++j, ++changes;  // a trade came
    } else if (i + 1 < oldEnd && _ids[i + 1] == ids[j]) {
      ++i, ++changes;  // a trade went
    } else {
      ++i, ++j, changes += 2;
    }
    if (changes > maxChanges) return std::nullopt;
  }
  changes += (oldEnd - i) + (newEnd - j);
  if (changes > maxChanges) return std::nullopt;
  for (uint32_t a : c.after) c.gone += a == kNone;
  return c;
}

void BreakdownIndex::findChanged(const StatisticsEngine::List& trades, const Change& change, size_t begin, size_t end,
                                 std::vector<uint32_t>& changed) const {
  for (size_t j = begin; j < end; ++j) {
    prefetchBreakdownFields(trades, j + kPrefetchAhead);
    const uint32_t was = change.before[j];
    if (was == kNone) continue;
    const TradeStats& t = trades[j];
    bool same = sameSample(t, _samples[was]);
    for (size_t p = 0; p < kParts.size() && same; ++p) {
      const SharedText& text = textOfPart(t, kParts[p]);
      same = _parts[p]->bare ? !text.has_value() : _parts[p]->holds(_parts[p]->at[was], text);
    }
    if (!same) changed.push_back(static_cast<uint32_t>(j));
  }
}

void BreakdownIndex::setTouched(Change& change, std::vector<uint32_t> changed) {
  for (uint32_t j = 0; j < change.before.size(); ++j)
    if (change.before[j] == kNone) changed.push_back(j);
  std::sort(changed.begin(), changed.end());
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
  change.touched = std::move(changed);
}

void BreakdownIndex::takeTrades(const StatisticsEngine::List& trades, const Change& change, std::vector<uint64_t> ids) {
  _ids = std::move(ids);
  if (!inPlace(change)) moveToPlaces(_samples, change, shiftOf(change), Sample());
  for (uint32_t j : change.touched) _samples[j] = indexSampleOf(trades[j]);
}

bool BreakdownIndex::movePart(size_t part, const StatisticsEngine::List& trades, const Change& change,
                              PartMove& move) {
  Part& p = *_parts[part];
  const size_t n = change.before.size();
  move.chipsPerGroup = p.chipsPerGroup();
  if (p.bare) {
    const bool stays = std::none_of(change.touched.begin(), change.touched.end(),
                                    [&](uint32_t j) { return textOfPart(trades[j], p.bit).has_value(); });
    if (stays) {
      move.from.clear();
      move.freshChips.clear();
      move.fresh = DetailedBreakdown{};
      return true;
    }
    // A first text: held per trade from now on.
    p.bare = false;
    p.at.assign(change.after.size(), kIndexNone);
  }
  // Per group: 0 untouched, else 1 + its place among the groups made again.
  std::vector<uint32_t> dirty(p.keys.size(), 0);
  std::vector<uint32_t> remade;
  auto mark = [&](uint32_t slot) {
    p.forEachGroup(slot, [&](uint32_t g, uint32_t) {
      if (dirty.size() <= g) dirty.resize(p.keys.size(), 0);
      if (!dirty[g]) {
        remade.push_back(g);
        dirty[g] = static_cast<uint32_t>(remade.size());
      }
    });
  };
  // The groups the trades gone or changed were in,
  for (size_t q = 0; q < change.after.size(); ++q)
    if (change.after[q] == kNone) mark(p.at[q]);
  for (uint32_t j : change.touched)
    if (change.before[j] != kNone) mark(p.at[change.before[j]]);
  // and those they are in now.
  if (!inPlace(change)) {
    const Shift shift = shiftOf(change);
    moveToPlaces(p.at, change, shift, kIndexNone);
  }
  for (uint32_t j : change.touched) {
    p.at[j] = p.slotOf(textOfPart(trades[j], p.bit));
    mark(p.at[j]);
  }
  // The other groups keep their trades: their first one has only moved.
  for (uint32_t g : p.order)
    if (!dirty[g]) p.first[g] = uint64_t(change.after[p.first[g] >> 16]) << 16 | (p.first[g] & 0xFFFF);

  // Those reached, made again from their own trades in the list's order.
  std::vector<GroupTotals> totals(remade.size());
  std::vector<uint64_t> firsts(remade.size(), UINT64_MAX);
  if (!remade.empty())
    for (size_t j = 0; j < n; ++j) {
      const uint32_t slot = p.at[j];
      if (slot == kIndexNone) continue;
      p.forEachGroup(slot, [&](uint32_t g, uint32_t place) {
        if (const uint32_t d = dirty[g]) {
          if (firsts[d - 1] == UINT64_MAX) firsts[d - 1] = firstPlace(j, place);
          totals[d - 1].add(sampleOf(_samples[j]));
        }
      });
    }
  std::vector<uint32_t> moved;
  for (size_t d = 0; d < remade.size(); ++d) {
    const uint32_t g = remade[d];
    p.count[g] = totals[d].count;
    if (!totals[d].count) continue;
    p.first[g] = firsts[d];
    p.totalR[g] = totals[d].sumR.value();
    if (p.bit == kBreakdownMistakes && std::isnan(p.totalR[g])) return false;
    moved.push_back(g);
  }
  auto comesBefore = [&](uint32_t a, uint32_t b) { return p.comesBefore(a, b); };
  std::sort(moved.begin(), moved.end(), comesBefore);
  std::vector<uint32_t> kept;
  kept.reserve(p.order.size());
  for (uint32_t g : p.order)
    if (!dirty[g]) kept.push_back(g);
  std::vector<uint32_t> order;
  order.reserve(kept.size() + moved.size());
  std::merge(kept.begin(), kept.end(), moved.begin(), moved.end(), std::back_inserter(order), comesBefore);

  // The part: the groups made anew, and where the others were.
  move.from.resize(order.size());
  move.freshChips.clear();
  move.fresh = DetailedBreakdown{};
  auto fill = [&](auto& rows, auto made) {
    for (size_t k = 0; k < order.size(); ++k) {
      const uint32_t g = order[k];
      if (const uint32_t d = dirty[g]) {
        move.from[k] = PartMove::kFresh | static_cast<uint32_t>(rows.size());
        rows.push_back(made(*p.keys[g], totals[d - 1]));
        if (move.chipsPerGroup) appendChipsOfOne(move.freshChips, p.bit, rows.back());
      } else {
        move.from[k] = p.outAt[g];
      }
    }
  };
  if (p.bit == kBreakdownSessions) {
    fill(move.fresh.sessionBreakdowns, [](const std::string& key, const GroupTotals& t) {
      return SessionBreakdown{key, t.winRate(), t.sumR.value()};
    });
  } else if (p.bit == kBreakdownStyles) {
    fill(move.fresh.styleBreakdowns, [](const std::string& key, const GroupTotals& t) {
      return StyleBreakdown{key, t.winRate(), t.count, t.sumR.value()};
    });
  } else {
    fill(*groupRowsOf(move.fresh, p.bit, true), [](const std::string& key, const GroupTotals& t) { return t.metrics(key); });
  }
  for (uint32_t g : remade)
    if (!p.count[g]) p.outAt[g] = kIndexNone;
  for (uint32_t k = 0; k < order.size(); ++k) p.outAt[order[k]] = k;
  p.order = std::move(order);
  return true;
}

void BreakdownIndex::directionsAndGrades(DetailedBreakdown& into) const {
  GroupTotals longs, shorts;
  std::map<int64_t, GroupTotals> grades;
  for (const Sample& s : _samples) {
    if (s.direction == 0 && !s.graded) continue;
    const auto sample = sampleOf(s);
    if (s.direction > 0) longs.add(sample);
    else if (s.direction < 0) shorts.add(sample);
    if (s.graded) grades[s.grade].add(sample);
  }
  into.wrLong = longs.winRate();
  into.wrShort = shorts.winRate();
  into.entryPointBreakdowns.clear();
  for (const auto& [grade, g] : grades)
    into.entryPointBreakdowns.push_back({std::to_string(grade), g.winRate(), g.count, g.sumR.value()});
}

std::optional<std::vector<GroupMetrics>> BreakdownIndex::flagGroups(const std::vector<uint8_t>& answers,
                                                                    unsigned shift) const {
  GroupTotals totals[2];
  int order[2] = {-1, -1};
  int seen = 0;
  for (size_t j = 0; j < answers.size() && j < _samples.size(); ++j) {
    const unsigned answer = (answers[j] >> shift) & 3u;
    if (!answer) continue;
    const int slot = answer == 1 ? 0 : 1;
    if (order[slot] < 0) order[slot] = seen++;
    totals[slot].add(sampleOf(_samples[j]));
  }
  if (seen == 0) return std::nullopt;
  std::vector<GroupMetrics> out(static_cast<size_t>(seen));
  if (order[0] >= 0) out[static_cast<size_t>(order[0])] = totals[0].metrics("Yes");
  if (order[1] >= 0) out[static_cast<size_t>(order[1])] = totals[1].metrics("No");
  return out;
}

std::pair<void*, size_t> BreakdownIndex::reserveRows(size_t part, size_t groups, DetailedBreakdown& into) {
  const uint32_t bit = kParts[part];
  if (groups == 0) return {nullptr, 0};
  auto reserve = [groups](auto& rows) -> std::pair<void*, size_t> {
    rows.reserve(groups);
    return {rows.data(), rows.capacity() * sizeof(rows[0])};
  };
  if (bit == kBreakdownSessions) return reserve(into.sessionBreakdowns);
  if (bit == kBreakdownStyles) return reserve(into.styleBreakdowns);
  return reserve(*groupRowsOf(into, bit, true));
}

void BreakdownIndex::sizeRows(size_t part, size_t groups, DetailedBreakdown& into) {
  const uint32_t bit = kParts[part];
  if (bit == kBreakdownSessions) return into.sessionBreakdowns.resize(groups);
  if (bit == kBreakdownStyles) return into.styleBreakdowns.resize(groups);
  if (groups) return groupRowsOf(into, bit, true)->resize(groups);
  if (bit == kBreakdownSetups) into.rBySetup.reset();
  else if (bit == kBreakdownEmotions) into.wrByEmotion.reset();
  else into.ddByMistake.reset();
}

size_t BreakdownIndex::rowCount(size_t part, const DetailedBreakdown& b) {
  const uint32_t bit = kParts[part];
  if (bit == kBreakdownSessions) return b.sessionBreakdowns.size();
  if (bit == kBreakdownStyles) return b.styleBreakdowns.size();
  const auto* rows = groupRowsOf(const_cast<DetailedBreakdown&>(b), bit, false);
  return rows ? rows->size() : 0;
}

void BreakdownIndex::copyRows(size_t part, const PartMove& move, const DetailedBreakdown& before,
                              DetailedBreakdown& into, size_t begin, size_t end) {
  const uint32_t bit = kParts[part];
  auto copy = [&](auto& rows, const auto& was, const auto& fresh) {
    for (size_t k = begin; k < end && k < rows.size(); ++k) {
      const uint32_t from = move.from[k];
      rows[k] = from & PartMove::kFresh ? fresh[from & ~PartMove::kFresh] : was[from];
    }
  };
  if (bit == kBreakdownSessions)
    return copy(into.sessionBreakdowns, before.sessionBreakdowns, move.fresh.sessionBreakdowns);
  if (bit == kBreakdownStyles) return copy(into.styleBreakdowns, before.styleBreakdowns, move.fresh.styleBreakdowns);
  static const std::vector<GroupMetrics> kNoGroups;
  auto* rows = groupRowsOf(into, bit, false);
  const auto* was = groupRowsOf(const_cast<DetailedBreakdown&>(before), bit, false);
  const auto* fresh = groupRowsOf(const_cast<DetailedBreakdown&>(move.fresh), bit, false);
  if (rows) copy(*rows, was ? *was : kNoGroups, fresh ? *fresh : kNoGroups);
}

size_t BreakdownIndex::chipCount(const DetailedBreakdown& b, uint32_t part) {
  switch (part) {
    case kBreakdownSessions: return 2 * b.sessionBreakdowns.size();
    case kBreakdownEntryPoints: return 2 * b.entryPointBreakdowns.size();
    case kBreakdownStyles: return 2 * b.styleBreakdowns.size();
    case kBreakdownSetups: return textPartGroupCount(b, part);
    case kBreakdownRightLevel: return b.wrRightLevel ? b.wrRightLevel->size() : 0;
    case kBreakdownRightBias: return b.wrRightBias ? b.wrRightBias->size() : 0;
    case kBreakdownRightSetup: return b.wrRightSetup ? b.wrRightSetup->size() : 0;
    default: return 0;
  }
}

}  // namespace vp
