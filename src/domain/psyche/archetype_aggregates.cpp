/*
 * Turns a list of trade signals into fractions, means and scores that describe trading habits. The
 * constructor scans neighbouring trades at once; later figures are generally worked out on first
 * request through once() and build on each other, so asking for one may fill several caches. Tag
 * texts are expanded into a normalised form, kept in memos, and searched there. A figure is
 * usually none when too few trades qualify. Cached lists point back into the signals, which must
 * not change while the object is used, and the caches are filled without locking, so sharing one
 * object between threads needs outside synchronisation.
 */
#include "domain/psyche/archetype_aggregates.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <unordered_map>

#include "domain/psyche/psyche_guards.h"
#include "domain/psyche/trade_signals.h"
#include "domain/utils/json.h"
#include "domain/utils/unicode.h"

namespace vp {

namespace {

// Length of the UTF-8 sequence a lead byte starts; 1 for a stray byte.
size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Lower-cased, with every blank, "_", "-", '"', "[" and "]" removed.
std::string normaliseTag(std::string_view piece) {
  // Spelling variants fall together here: "Late Entry", "late-entry" and "late_entry" become
  // "lateentry", the form the needles are written in.
  const std::string lower = toLowerUtf8(trimUtf8(piece));
  std::string out;
  out.reserve(lower.size());
  for (size_t i = 0; i < lower.size();) {
    const auto c = static_cast<unsigned char>(lower[i]);
    if (c < 0x80) {
      if (!(c == ' ' || (c >= '\t' && c <= '\r') || c == '_' || c == '-' || c == '"' || c == '[' || c == ']'))
        out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    // Keeps a sequence cut off at the end of the text from reading past it. The sequence is then
    // judged as a whole, so multi-byte blanks are dropped too.
    const size_t len = std::min(sequenceLength(c), lower.size() - i);
    const std::string_view seq(lower.data() + i, len);
    if (!isBlankUtf8(seq)) out.append(seq);
    i += len;
  }
  return out;
}

}  // namespace

// Reads a tag cell as a JSON array or as text split at ";", "," and "|": "FOMO; Late Entry" gives
// "fomo" and "lateentry". Pieces that normalise to nothing are dropped; duplicates and order are
// kept.
std::vector<std::string> _expandTags(const std::optional<std::string>& text) {
  if (!text) return {};
  const std::string trimmed = trimUtf8(*text);
  if (trimmed.empty()) return {};
  std::vector<std::string> pieces;
  if (trimmed.front() == '[') {
    const auto parsed = parseJson(trimmed);
    if (parsed && parsed->is_array()) {
      for (const auto& e : *parsed) pieces.push_back(e.is_string() ? e.get<std::string>() : toCompactJson(e));
    } else {
      // Text that opens with "[" but is not a JSON array stays one piece and is not split;
      // normaliseTag strips its brackets.
      pieces.push_back(trimmed);
    }
  } else {
    size_t start = 0;
    // Runs one step past the end so that the last piece, which no separator closes, is added too.
    for (size_t i = 0; i <= trimmed.size(); ++i) {
      if (i == trimmed.size() || trimmed[i] == ';' || trimmed[i] == ',' || trimmed[i] == '|') {
        pieces.push_back(trimmed.substr(start, i - start));
        start = i + 1;
      }
    }
  }
  std::vector<std::string> out;
  out.reserve(pieces.size());
  for (const auto& p : pieces)
    if (auto tag = normaliseTag(p); !tag.empty()) out.push_back(std::move(tag));
  return out;
}

namespace psyche_detail {

// Expands a distinct text once and hands out the stored vector afterwards. _tagsOf keeps the
// address of the result, so entries must not move or be erased while such addresses are in use;
// absent text shares a static empty vector, whose address also lasts.
const std::vector<std::string>& TagExpansionMemo::of(const std::optional<std::string>& text) {
  static const std::vector<std::string> none;
  if (!text) return none;
  auto it = _byText.find(*text);
  if (it == _byText.end()) it = _byText.emplace(*text, _expandTags(text)).first;
  return it->second;
}

namespace {

// Runs compute on the first call and keeps its result. Where T is itself an optional, the slot is
// an optional of an optional, so an answer of none is remembered too and not worked out again.
// compute may read other cached values but must not reach its own slot.
template <class T, class F>
const T& once(std::optional<T>& slot, F compute) {
  if (!slot) slot.emplace(compute());
  return *slot;
}

// None means nothing was eligible, which callers must keep apart from 0.0, where cases existed and
// none of them hit. 1 of 4 gives 0.25.
std::optional<double> fraction(int hits, int of) {
  if (of <= 0) return std::nullopt;
  return static_cast<double>(hits) / of;
}

// A needle may sit anywhere inside a tag, so "revenge" hits "revengetrade". Tags arrive
// normalised, so a needle must be in lower case without spaces, "_" or "-" to match.
bool hitsAny(const std::vector<std::string>& tags, const Needles& needles) {
  for (const auto& tag : tags)
    for (auto needle : needles)
      if (tag.find(needle) != std::string::npos) return true;
  return false;
}

// Wins over decided signals, once a group has at least 3 decided.
template <class Range>
std::optional<double> groupWinRate(const Range& group) {
  int wins = 0, decided = 0;
  for (const TradeSignal* s : group) {
    if (s->isWin) ++wins;
    // A trade that is neither a win nor a stop counts on neither side: 2 wins, 1 stop and 4 others
    // give 2/3.
    if (s->isWin || s->isStop) ++decided;
  }
  if (decided < 3) return std::nullopt;
  return static_cast<double>(wins) / decided;
}

}  // namespace

// Compares neighbouring trades, so the order of the signals matters. A pair is eligible only when
// the value it needs is present, and the limits on time and size are strict: a size change of
// exactly 0.25 after a stop is eligible but is no hit.
Agg::Agg(const std::vector<TradeSignal>& signals, const date::time_zone* displayZone)
    : signals(signals), _zone(displayZone) {
  // The pair scans fill the eligibility counters, so they run before any reader.
  int fastHits = 0, sizeUpHits = 0, streakHits = 0, streakStops = 0, bigLosses = 0;
  for (size_t i = 1; i < signals.size(); ++i) {
    const auto& prev = signals[i - 1];
    const auto& next = signals[i];
    if (prev.isStop && next.reentryMinutes) {
      ++fastReentryElig;
      if (*next.reentryMinutes < 5) ++fastHits;
    }
    if (prev.isStop && next.sizeChange) {
      ++sizeUpAfterLossElig;
      if (*next.sizeChange > 0.25) ++sizeUpHits;
    }
    if (prev.winStreak >= 3 && next.sizeChange) {
      ++sizeUpAfterWinStreakElig;
      if (*next.sizeChange > 0.3) ++streakHits;
    }
    if (prev.winStreak >= 3 && next.isStop) {
      ++streakStops;
      if (next.netR && *next.netR <= -1.5) ++bigLosses;
    }
  }
  _fastReentryAfterLossFrac = fraction(fastHits, fastReentryElig);
  _sizeUpAfterLossFrac = fraction(sizeUpHits, sizeUpAfterLossElig);
  _sizeUpAfterWinStreakFrac = fraction(streakHits, sizeUpAfterWinStreakElig);
  // Not set when no stop followed a streak of 3 or more; 0 means that stops did, but none had a
  // netR of -1.5 or below.
  if (streakStops > 0) _bigLossAfterStreak = bigLosses;
}

// Collects addresses of elements of signals, which must therefore stay where they are as long as
// the cache is read.
const SignalRefs& Agg::_wins() const {
  return once(_winsCache, [&] {
    SignalRefs out;
    for (const auto& s : signals)
      if (s.isWin) out.push_back(&s);
    return out;
  });
}

const SignalRefs& Agg::_losses() const {
  return once(_lossesCache, [&] {
    SignalRefs out;
    for (const auto& s : signals)
      if (s.isStop) out.push_back(&s);
    return out;
  });
}

const std::vector<double>& Agg::_winRs() const {
  return once(_winRsCache, [&] {
    std::vector<double> out;
    for (const auto* s : _wins())
      if (s->netR) out.push_back(*s->netR);
    return out;
  });
}

const std::vector<double>& Agg::_lossRs() const {
  return once(_lossRsCache, [&] {
    std::vector<double> out;
    // Losses are kept as sizes, -1.5 as 1.5, which is what maxLossOver3R compares with 3; zero
    // results are left out.
    for (const auto* s : _losses())
      if (s->netR && std::abs(*s->netR) > 0) out.push_back(std::abs(*s->netR));
    return out;
  });
}

const std::vector<double>& Agg::_risks() const {
  return once(_risksCache, [&] {
    std::vector<double> out;
    for (const auto& s : signals)
      if (s.riskUsed) out.push_back(*s.riskUsed);
    return out;
  });
}

std::optional<double> Agg::cvSize() const {
  return once(_cvSizeCache, [&] { return coefficientOfVariation(_risks()); });
}

const std::vector<double>& Agg::_gaps() const {
  return once(_gapsCache, [&] {
    std::vector<double> out;
    for (const auto& s : signals)
      if (s.reentryMinutes) out.push_back(*s.reentryMinutes);
    return out;
  });
}

std::optional<double> Agg::cvTimeBetween() const {
  return once(_cvTimeBetweenCache, [&] { return coefficientOfVariation(_gaps()); });
}

std::optional<double> Agg::wr() const { return fraction(winners(), decided()); }

std::optional<double> Agg::revengeTagFrac() const {
  return once(_revengeCache, [&] {
    const Needles needles{"revenge", "emotional"};  // built once, not per signal
    int hits = 0;
    for (const auto* s : _losses())
      if (hitsAny(mistakeTagsOf(*s), needles)) ++hits;
    return fraction(hits, losers());
  });
}

// Gathers the results of the two trades after each stop and answers 1 or 0 by the sign of their
// mean; fewer than 3 results give none. The windows overlap: stops at 0 and 1 take trades 1, 2 and
// 2, 3, so trade 2 counts twice.
std::optional<double> Agg::pnlDegradesAfterLoss() const {
  return once(_degradeCache, [&]() -> std::optional<double> {
    std::vector<double> after;
    for (size_t i = 0; i < signals.size(); ++i) {
      if (!signals[i].isStop) continue;
      for (size_t j = i + 1; j <= i + 2 && j < signals.size(); ++j)
        if (signals[j].netR) after.push_back(*signals[j].netR);
    }
    if (after.size() < 3) return std::nullopt;
    return _mean(after) < 0 ? 1.0 : 0.0;
  });
}

int Agg::winnersWithTarget() const {
  return once(_winnersWithTargetCache, [&] {
    return static_cast<int>(std::count_if(_wins().begin(), _wins().end(),
                                          [](const TradeSignal* s) { return s->targetCapturePct.has_value(); }));
  });
}

std::optional<double> Agg::cutWinnersFrac() const {
  return once(_cutWinnersCache, [&] {
    int hits = 0;
    // A win without a target reads as 100 and is no hit, matching its absence from
    // winnersWithTarget. Captures of 40, 55, 90 and none give 2 of 3 here and 1 of 3 in
    // fomoPriceFrac, whose limit is 50.
    for (const auto* s : _wins())
      if (s->targetCapturePct.value_or(100) < 60) ++hits;
    return fraction(hits, winnersWithTarget());
  });
}

std::optional<double> Agg::fomoPriceFrac() const {
  return once(_fomoPriceCache, [&] {
    int hits = 0;
    for (const auto* s : _wins())
      if (s->targetCapturePct.value_or(100) < 50) ++hits;
    return fraction(hits, winnersWithTarget());
  });
}

std::optional<double> Agg::_plannedRrMean() const {
  return once(_plannedRrCache, [&] {
    std::vector<double> values;
    // Keeps positive ratios only, so the mean is above 0 whenever it exists and highWrLowRr can
    // divide by it.
    for (const auto& s : signals)
      if (s.plannedRr && *s.plannedRr > 0) values.push_back(*s.plannedRr);
    return _meanOrNull(values);
  });
}

std::optional<double> Agg::highWrLowRr() const {
  return once(_highWrLowRrCache, [&]() -> std::optional<double> {
    const auto rate = wr();
    const auto rr = _plannedRrMean();
    const auto winner = avgWinnerR();
    if (!rate || !rr || !winner) return std::nullopt;
    // The product needs both signs at once. The first factor rises from 0 at a win rate of 0.5 to
    // 1 at 0.7, the second from 0 when winners reach 0.8 of the plan to 1 at 0.4. A rate of 0.6, a
    // plan of 2 and winners of 1 give 0.5 * 0.75 = 0.375.
    return clamp01((*rate - 0.5) / 0.2) * clamp01((0.8 - *winner / *rr) / 0.4);
  });
}

std::optional<double> Agg::avgWinnerLtLoser() const {
  return once(_winnerLtLoserCache, [&]() -> std::optional<double> {
    const auto winner = avgWinnerR();
    const auto loser = avgLoserR();
    if (!winner || !loser) return std::nullopt;
    if (*winner < *loser) return clamp01((*loser - *winner) / *loser);
    return 0.0;
  });
}

std::optional<double> Agg::reliefTagFrac() const {
  return once(_reliefCache, [&] {
    const Needles needles{"relief", "облегч"};
    int hits = 0;
    for (const auto* s : _wins())
      if (hitsAny(emotionAfterTagsOf(*s), needles)) ++hits;
    return fraction(hits, winners());
  });
}

int Agg::losersWithStop() const {
  return once(_losersWithStopCache, [&] {
    return static_cast<int>(std::count_if(_losses().begin(), _losses().end(),
                                          [](const TradeSignal* s) { return s->stopUsePct.has_value(); }));
  });
}

std::optional<double> Agg::heldBeyondStopFrac() const {
  return once(_heldBeyondCache, [&] {
    int hits = 0;
    // A loss without a stop figure reads as 0 and is no hit, since losersWithStop leaves it out of
    // the divisor.
    for (const auto* s : _losses())
      if (s->stopUsePct.value_or(0) > 150) ++hits;
    return fraction(hits, losersWithStop());
  });
}

int Agg::stopComparable() const {
  return once(_stopComparableCache, [&] {
    return static_cast<int>(
        std::count_if(signals.begin(), signals.end(), [](const TradeSignal& s) { return s.riskComparable; }));
  });
}

std::optional<double> Agg::stopMovedFrac() const {
  return once(_stopMovedCache, [&] {
    const int hits = static_cast<int>(std::count_if(signals.begin(), signals.end(), [](const TradeSignal& s) {
      // Both flags are needed: an oversized trade that is not comparable is missing from
      // stopComparable and could lift the fraction past 1.
      return s.riskComparable && s.oversized;
    }));
    return fraction(hits, stopComparable());
  });
}

std::optional<double> Agg::_holdWin() const {
  return once(_holdWinCache, [&] {
    std::vector<double> values;
    for (const auto* s : _wins())
      if (s->holdMinutes) values.push_back(*s->holdMinutes);
    return _meanOrNull(values);
  });
}

std::optional<double> Agg::_holdLoss() const {
  return once(_holdLossCache, [&] {
    std::vector<double> values;
    for (const auto* s : _losses())
      if (s->holdMinutes) values.push_back(*s->holdMinutes);
    return _meanOrNull(values);
  });
}

std::optional<double> Agg::holdRatio() const {
  const auto win = _holdWin();
  const auto loss = _holdLoss();
  // Written as !(x > 0) so that a NaN is turned away along with zero and negative times before the
  // division.
  if (!win || !loss || !(*win > 0)) return std::nullopt;
  return *loss / *win;
}

std::optional<double> Agg::holdLosersLongerMet() const {
  const auto ratio = holdRatio();
  if (!ratio) return std::nullopt;
  // Equal holding times score 0, losers held twice as long 0.5, three times or more 1.
  return clamp01((*ratio - 1) / 2);
}

bool Agg::maxLossOver3R() const {
  const auto& rs = _lossRs();
  // The empty test must come first, as max_element would return the end iterator. A loss of
  // exactly 3 does not count.
  return !rs.empty() && *std::max_element(rs.begin(), rs.end()) > 3;
}

// Counts trades per local day, with days in order of first appearance. A position in out is
// remembered rather than a pointer, since out may reallocate as it grows; the index sends a day
// that comes up again to its old entry.
const std::vector<std::pair<std::string, int>>& Agg::_perDay() const {
  return once(_perDayCache, [&] {
    std::vector<std::pair<std::string, int>> out;
    std::unordered_map<std::string, size_t> index;
    PsycheLocalClock clock(_zone);
    int64_t lastDay = 0;
    size_t last = 0;
    bool any = false;
    for (const auto& s : signals) {
      if (!s.exitAt) continue;
      const int64_t day = clock.dayNumber(*s.exitAt);
      if (!any || day != lastDay) {  // most signals share the previous one's day
        auto [it, added] = index.try_emplace(clock.dayKey(*s.exitAt), out.size());
        if (added) out.emplace_back(it->first, 0);
        last = it->second;
        lastDay = day;
        any = true;
      }
      ++out[last].second;
    }
    return out;
  });
}

std::optional<double> Agg::_meanDaily() const {
  return once(_meanDailyCache, [&]() -> std::optional<double> {
    const auto& days = _perDay();
    if (days.empty()) return std::nullopt;
    int total = 0;
    for (const auto& [key, count] : days) total += count;
    // Averages over days with at least one dated trade; idle days do not lower it.
    return static_cast<double>(total) / days.size();
  });
}

std::optional<double> Agg::highDailyCountMet() const {
  const auto mean = _meanDaily();
  if (!mean) return std::nullopt;
  // 3 trades a day or fewer score 0, 6.5 score 0.5, and 10 or more score 1.
  return clamp01((*mean - 3) / 7);
}

// Groups trades by setup name, ignoring case and outer spaces, so "Breakout" and " breakout" share
// a group. groupOf is keyed by the raw text and index by the folded one, so folding is done once
// per spelling.
const std::vector<std::pair<std::string, SignalRefs>>& Agg::_bySetup() const {
  return once(_bySetupCache, [&] {
    std::vector<std::pair<std::string, SignalRefs>> out;
    std::unordered_map<std::string, size_t> index;
    // Setup texts repeat across trades: each distinct one finds its group once (npos: blank).
    std::unordered_map<std::string, size_t> groupOf;
    for (const auto& s : signals) {
      if (!s.setup) continue;
      auto known = groupOf.find(*s.setup);
      if (known == groupOf.end()) {
        std::string key = toLowerUtf8(trimUtf8(*s.setup));
        size_t group = std::string::npos;
        if (!key.empty()) {
          auto [it, added] = index.try_emplace(key, out.size());
          if (added) out.emplace_back(std::move(key), SignalRefs{});
          group = it->second;
        }
        known = groupOf.emplace(*s.setup, group).first;
      }
      if (known->second != std::string::npos) out[known->second].second.push_back(&s);
    }
    return out;
  });
}

std::optional<double> Agg::manySetupsMet() const {
  if (distinctSetups() == 0) return std::nullopt;
  // Two setups or fewer score 0, three score 1/3, and five or more score 1.
  return clamp01((distinctSetups() - 2) / 3.0);
}

std::optional<double> Agg::noEdgePerSetup() const {
  return once(_noEdgeCache, [&]() -> std::optional<double> {
    int eligible = 0, weak = 0;
    for (const auto& [key, group] : _bySetup()) {
      const auto rate = groupWinRate(group);
      // Setups with fewer than 3 decided trades have no rate and count neither as eligible nor as
      // weak. Rates of 0.4, 0.5 and none give 1 of 2.
      if (!rate) continue;
      ++eligible;
      if (*rate < 0.45) ++weak;
    }
    if (eligible < 2) return std::nullopt;
    return static_cast<double>(weak) / eligible;
  });
}

std::optional<double> Agg::disciplineDropInStreak() const {
  return once(_disciplineDropCache, [&]() -> std::optional<double> {
    int inStreak = 0, inStreakFollowed = 0, all = 0, allFollowed = 0;
    for (const auto& s : signals) {
      if (!s.followedPlan) continue;
      ++all;
      if (*s.followedPlan) ++allFollowed;
      if (s.winStreak >= 3) {
        ++inStreak;
        if (*s.followedPlan) ++inStreakFollowed;
      }
    }
    if (inStreak < 3 || all < 3) return std::nullopt;
    const double rateAll = static_cast<double>(allFollowed) / all;
    const double rateStreak = static_cast<double>(inStreakFollowed) / inStreak;
    // The overall rate includes the streak trades. 16 of 20 plans followed overall and 7 of 10 in
    // streaks give (0.8 - 0.7) / 0.2 = 0.5.
    return clamp01((rateAll - rateStreak) / 0.2);
  });
}

double Agg::fomoTagFrac() const {
  return once(_fomoTagCache, [&] {
    // An empty list gives 0.0 here, not none; otherwise the divisor is the whole list, untagged
    // trades included.
    if (signals.empty()) return 0.0;
    const Needles needles{"fomo", "lateentry"};
    const auto hits = std::count_if(signals.begin(), signals.end(),
                                    [&](const TradeSignal& s) { return hitsAny(mistakeTagsOf(s), needles); });
    return static_cast<double>(hits) / static_cast<double>(signals.size());
  });
}

// Holds one entry per signal at the same index, which _sessionWrGap relies on. The bit of value 1
// says the session is not blank, the bit of value 2 that _isOutside holds; a missing session is 0.
// "London" gives 1 and "Asia" 3.
const std::vector<unsigned char>& Agg::_sessionKinds() const {
  return once(_sessionKindsCache, [&] {
    std::vector<unsigned char> out;
    out.reserve(signals.size());
    std::unordered_map<std::string, unsigned char> byText;  // sessions repeat across trades
    for (const auto& s : signals) {
      if (!s.session) {
        out.push_back(0);
        continue;
      }
      auto it = byText.find(*s.session);
      if (it == byText.end()) {
        const unsigned char kind = (isBlankUtf8(*s.session) ? 0 : 1) | (_isOutside(s) ? 2 : 0);
        it = byText.emplace(*s.session, kind).first;
      }
      out.push_back(it->second);
    }
    return out;
  });
}

int Agg::_sessioned() const {
  return once(_sessionedCache, [&] {
    const auto& kinds = _sessionKinds();
    return static_cast<int>(std::count_if(kinds.begin(), kinds.end(), [](unsigned char k) { return k & 1; }));
  });
}

std::optional<double> Agg::outsideSessionFrac() const {
  return once(_outsideCache, [&]() -> std::optional<double> {
    if (_sessioned() < 3) return std::nullopt;
    const auto& kinds = _sessionKinds();
    const auto outside = std::count_if(kinds.begin(), kinds.end(), [](unsigned char k) { return k & 2; });
    return static_cast<double>(outside) / _sessioned();
  });
}

std::optional<double> Agg::sessionWrGap() const {
  return once(_sessionGapCache, [&] { return _sessionWrGap(); });
}

std::optional<double> Agg::intradayDecayMet() const {
  return once(_decayCache, [&] { return _intradayDecay(); });
}

std::optional<double> Agg::_sessionWrGap() const {
  SignalRefs inSession, outside;
  const auto& kinds = _sessionKinds();
  for (size_t i = 0; i < signals.size(); ++i) {
    // The outside bit is tested first because such trades carry the other bit too; the reverse
    // order would put them into the main group. Blank sessions fall into neither.
    if (kinds[i] & 2)
      outside.push_back(&signals[i]);
    else if (kinds[i] & 1)
      inSession.push_back(&signals[i]);
  }
  const auto inRate = groupWinRate(inSession);
  const auto outRate = groupWinRate(outside);
  if (!inRate || !outRate) return std::nullopt;
  return clamp01(*inRate - *outRate);
}

std::optional<double> Agg::_intradayDecay() const {
  std::unordered_map<std::string, int> seenPerDay;
  std::vector<double> early, late;
  PsycheLocalClock clock(_zone);
  int64_t lastDay = 0;
  int* lastSeen = nullptr;
  for (const auto& s : signals) {
    if (!s.exitAt || !s.netR) continue;
    const int64_t day = clock.dayNumber(*s.exitAt);
    if (!lastSeen || day != lastDay) {
      // The pointer survives later insertions, as unordered_map keeps its elements in place when
      // it rehashes. A new day starts at 0, and its first 3 trades with a time and a result go to
      // early, the rest to late.
      lastSeen = &seenPerDay[clock.dayKey(*s.exitAt)];
      lastDay = day;
    }
    int& seen = *lastSeen;
    (seen < 3 ? early : late).push_back(*s.netR);
    ++seen;
  }
  if (early.size() < 3 || late.size() < 3) return std::nullopt;
  const double earlyMean = _mean(early);
  // Without a positive early mean the division below would fail or turn the sign. A drop from 1.0
  // to 0.85 gives 0.15 / 0.3 = 0.5.
  if (!(earlyMean > 0)) return std::nullopt;
  return clamp01((earlyMean - _mean(late)) / earlyMean / 0.3);
}

int Agg::_long() const {
  return once(_longCache, [&] {
    return static_cast<int>(
        std::count_if(signals.begin(), signals.end(), [](const TradeSignal& s) { return s.isLong == true; }));
  });
}

int Agg::_dir() const {
  return once(_dirCache, [&] {
    return static_cast<int>(
        std::count_if(signals.begin(), signals.end(), [](const TradeSignal& s) { return s.isLong.has_value(); }));
  });
}

bool Agg::_isOutside(const TradeSignal& s) {
  if (!s.session) return false;
  const std::string t = toLowerUtf8(trimUtf8(*s.session));
  if (t.empty()) return false;
  // Names are searched for as substrings of the lower-cased text, so "London open" counts as a
  // main session.
  for (std::string_view main : {"london", "new york", "newyork", "ny", "us"})
    if (t.find(main) != std::string::npos) return false;
  return true;
}

// Expands the text on the spot without the memo, so the signal need not belong to the list, unlike
// with mistakeTagsOf.
bool Agg::_tagHit(const TradeSignal& s, const Needles& needles) { return hitsAny(_expandTags(s.mistakeTags), needles); }

bool Agg::_emotionHit(const std::optional<std::string>& text, const Needles& needles) {
  return hitsAny(_expandTags(text), needles);
}

// Finds the signal by its address, so s must be the element of signals itself; a copy gives a
// meaningless index. The first call expands the field for the whole list, and the cache holds one
// pointer per signal in the same order.
const std::vector<std::string>& Agg::_tagsOf(const TradeSignal& s, std::optional<TagLists>& cache,
                                             std::optional<std::string> TradeSignal::*field,
                                             TagExpansionMemo& memo) const {
  const auto index = static_cast<size_t>(&s - signals.data());
  assert(index < signals.size());  // a signal of another list would read a stranger's tags
  if (!cache) {
    cache.emplace();
    cache->reserve(signals.size());
    for (const auto& each : signals) cache->push_back(&memo.of(each.*field));
  }
  return *(*cache)[index];
}

const std::vector<std::string>& Agg::mistakeTagsOf(const TradeSignal& s) const {
  return _tagsOf(s, _mistakeTagsCache, &TradeSignal::mistakeTags, _mistakeMemo);
}

const std::vector<std::string>& Agg::emotionBeforeTagsOf(const TradeSignal& s) const {
  return _tagsOf(s, _beforeTagsCache, &TradeSignal::emotionBefore, _beforeMemo);
}

const std::vector<std::string>& Agg::emotionAfterTagsOf(const TradeSignal& s) const {
  return _tagsOf(s, _afterTagsCache, &TradeSignal::emotionAfter, _afterMemo);
}

// Every cell of the field is in the memo once the field is expanded, so its distinct
// texts stand for all signals.
bool Agg::_anyTags(std::optional<TagLists>& cache, std::optional<std::string> TradeSignal::*field,
                   TagExpansionMemo& memo, const Needles& needles) const {
  if (signals.empty()) return false;
  // Called for its effect on the memo; the returned tags are not used. An empty list has to be
  // turned away first, as front() needs an element.
  _tagsOf(signals.front(), cache, field, memo);
  return memo.any([&](const std::vector<std::string>& tags) { return hitsAny(tags, needles); });
}

bool Agg::tagAny(const Needles& needles) const {
  return _anyTags(_mistakeTagsCache, &TradeSignal::mistakeTags, _mistakeMemo, needles);
}

bool Agg::emotionBeforeAny(const Needles& needles) const {
  return _anyTags(_beforeTagsCache, &TradeSignal::emotionBefore, _beforeMemo, needles);
}

bool Agg::emotionAfterAny(const Needles& needles) const {
  return _anyTags(_afterTagsCache, &TradeSignal::emotionAfter, _afterMemo, needles);
}

// values must not be empty, or the result is 0 / 0; the callers here test the size first.
double Agg::_mean(const std::vector<double>& values) {
  double sum = 0;
  for (double v : values) sum += v;
  return sum / static_cast<double>(values.size());
}

std::optional<double> Agg::_meanOrNull(const std::vector<double>& values) {
  if (values.empty()) return std::nullopt;
  return _mean(values);
}

// Absent values are left out rather than read as 0, so 1, none and 3 average to 2.
std::optional<double> Agg::_meanOrNull(const std::vector<std::optional<double>>& values) {
  std::vector<double> present;
  for (const auto& v : values)
    if (v) present.push_back(*v);
  return _meanOrNull(present);
}

}  // namespace psyche_detail
}  // namespace vp
