/*
 * Sorts trades into named buckets, ranks the buckets by a metric, and turns raw JSON cells into
 * booleans, integers, text and lists of values. The grouping functions ask a callback for a
 * trade's key or small slot number and fill a Buckets, which stores pointers into the caller's
 * trade list, so that list must outlive the buckets and stay unmoved. computeBestWorst then
 * reduces each bucket to one number and returns the keys at both ends. An empty optional from a
 * key function means the trade takes no part in that breakdown.
 */
#include "domain/statistics/report/best_worst_breakdown.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "domain/statistics/report/streak_helpers.h"
#include "domain/statistics/statistics_engine.h"
#include "domain/statistics/stats_internal.h"
#include "domain/utils/compensated_sum.h"
#include "domain/utils/number_text.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"

namespace vp {

namespace {

const char* kEnDash = "\xE2\x80\x93";

// Changes only the bytes A to Z, so the bytes of multi-byte UTF-8 characters pass through intact.
std::string lowerAscii(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

// Quote marks go wherever they stand, not just at the ends. The second trim removes spaces that
// were inside the quotes: "' a '" ends as "a".
std::string cleanTag(const std::string& piece) {
  std::string s = trimUtf8(piece);
  s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == '"' || c == '\''; }), s.end());
  return trimUtf8(s);
}

// Pieces that are blank after cleaning are dropped, so "a,,b" gives a and b. The last piece has no
// comma after it and ends the loop.
std::vector<std::string> splitTags(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    std::string piece = cleanTag(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (!piece.empty()) out.push_back(piece);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

std::string pad2(int h) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02d", h);
  return buf;
}

// Clamps while still 64 bits wide, so a huge value cannot wrap when narrowed to int.
int clampGrade(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 1, 4)); }

}  // namespace

void Buckets::add(const std::string& key, const TradeStats* t) { trades[indexFor(key)].push_back(t); }

size_t Buckets::indexFor(const std::string& key) {
  // keys.size() is read before the push below, so a new key is indexed at exactly the place it is
  // about to take in both lists.
  auto [it, added] = _index.try_emplace(key, keys.size());  // no node made for a known key
  if (added) {
    keys.push_back(key);
    trades.emplace_back();
  }
  return it->second;
}

const std::vector<const TradeStats*>* Buckets::find(const std::string& key) const {
  auto it = _index.find(key);
  return it == _index.end() ? nullptr : &trades[it->second];
}

Buckets groupBy(const std::vector<TradeStats>& trades, const BucketKeyFn& keyOf) {
  Buckets out;
  for (const auto& t : trades) {
    auto key = keyOf(t);
    if (!key) continue;
    std::string k = trimUtf8(*key);
    if (!k.empty()) out.add(k, &t);
  }
  return out;
}

Buckets groupBySlot(const std::vector<TradeStats>& trades, const BucketSlotFn& slotOf, const BucketKeyFn& keyOf) {
  // Two markers no real bucket index reaches: kUnseen means the slot's key has not been asked for
  // yet, kLeftOut that it was missing or blank, so later trades of that slot are skipped without
  // asking again.
  constexpr size_t kUnseen = size_t(-1), kLeftOut = size_t(-2);
  Buckets out;
  std::vector<size_t> bucketOf;  // by slot
  for (const auto& t : trades) {
    const int slot = slotOf(t);
    if (slot < 0) continue;
    if (size_t(slot) >= bucketOf.size()) bucketOf.resize(size_t(slot) + 1, kUnseen);
    // Taken after the resize, which could move the elements and leave the reference dangling.
    size_t& bucket = bucketOf[size_t(slot)];
    if (bucket == kUnseen) {
      auto key = keyOf(t);
      std::string k = key ? trimUtf8(*key) : std::string();
      bucket = k.empty() ? kLeftOut : out.indexFor(k);
    }
    if (bucket != kLeftOut) out.trades[bucket].push_back(&t);
  }
  return out;
}

Buckets groupByMulti(const std::vector<TradeStats>& trades, const BucketKeysFn& keysOf) {
  Buckets out;
  for (const auto& t : trades)
    for (const auto& value : keysOf(t)) {
      std::string k = trimUtf8(value);
      if (!k.empty()) out.add(k, &t);
    }
  return out;
}

// Trades that are neither win nor loss do not count towards a win rate: 3 wins, 1 loss and 2
// others give 75. For the other two metrics a missing value adds 0, and the bucket still ranks.
BestWorstRow computeBestWorst(const Buckets& buckets, BreakdownMetric metric) {
  std::vector<std::pair<std::string, double>> values;
  for (size_t i = 0; i < buckets.size(); ++i) {
    const auto& list = buckets.trades[i];
    if (list.empty()) continue;
    double value = 0;
    if (metric == BreakdownMetric::winRate) {
      int64_t wins = 0, losses = 0;
      for (const auto* t : list) {
        if (StatisticsEngine::isWinResult(t->tradeResult)) ++wins;
        else if (StatisticsEngine::isLossResult(t->tradeResult)) ++losses;
      }
      // Without a win or a loss there is no rate; the bucket is left out rather than ranked at 0%,
      // and the division by zero is avoided.
      if (wins + losses == 0) continue;
      value = static_cast<double>(wins) / static_cast<double>(wins + losses) * 100.0;
    } else if (metric == BreakdownMetric::netPnl) {
      value = compensatedSum(list, [](const TradeStats* t) { return t->pnlNet.value_or(0); });
    } else {
      value = compensatedSum(list, [](const TradeStats* t) { return t->effectiveNetR().value_or(0); });
    }
    values.emplace_back(buckets.keys[i], value);
  }
  if (values.empty()) return {};
  // Starting from the infinities lets the first real number replace both. NaN fails both
  // comparisons, so it never becomes best or worst.
  double best = -std::numeric_limits<double>::infinity();
  double worst = std::numeric_limits<double>::infinity();
  for (const auto& [key, v] : values) {
    if (v > best) best = v;
    if (v < worst) worst = v;
  }
  BestWorstRow row;
  row.bestValue = best;
  row.worstValue = worst;
  for (const auto& [key, v] : values) {
    // Exact equality is right here, since best and worst are copies of values in this list. Ties
    // are all listed, and a lone bucket is both best and worst.
    if (v == best) row.bestKeys.push_back(key);
    if (v == worst) row.worstKeys.push_back(key);
  }
  // Tied keys come out in the same order whichever trade came first.
  std::sort(row.bestKeys.begin(), row.bestKeys.end());
  std::sort(row.worstKeys.begin(), row.worstKeys.end());
  // Only NaN values: nothing ranks.
  if (row.isEmpty()) return {};
  return row;
}

// The cut points are rounded, halves upwards, so sizes can differ by one: 6 trades cut at 2, 3 and
// 5 give quartiles of 2, 1, 2 and 1.
Buckets chronologicalQuartiles(const std::vector<TradeStats>& trades) {
  // chronological() copies; the buckets must point into the caller's list.
  const std::vector<const TradeStats*> chrono = chronologicalRefs(trades);
  Buckets out;
  const size_t n = chrono.size();
  if (n < 4) return out;
  const double dn = static_cast<double>(n);
  const auto c1 = static_cast<size_t>(std::round(dn / 4));
  const auto c2 = static_cast<size_t>(std::round(dn / 2));
  const auto c3 = static_cast<size_t>(std::round(3 * dn / 4));
  for (size_t i = 0; i < n; ++i) {
    const char* key = i < c1 ? "Q1 (earliest)" : i < c2 ? "Q2" : i < c3 ? "Q3" : "Q4 (latest)";
    out.add(key, chrono[i]);
  }
  return out;
}

// Uses the entry time, else the entry date, in the local zone. With use24h, hour 23 reads 23–00.
// Otherwise the period is written once if both ends share it: hour 9 gives "9–10 AM", hour 11 "11
// AM–12 PM".
std::optional<std::string> hourBucket(const TradeStats& t, bool use24h) {
  std::optional<int64_t> at = t.entryTime ? t.entryTime : t.entryDate;
  if (!at) return std::nullopt;
  const int h = fieldsAt(*at, localZone()).hour;
  const int next = (h + 1) % 24;
  if (use24h) return pad2(h) + kEnDash + pad2(next);
  auto twelve = [](int x) { return x == 0 ? 12 : x > 12 ? x - 12 : x; };
  auto period = [](int x) { return x < 12 ? "AM" : "PM"; };
  if (std::string(period(h)) == period(next))
    return std::to_string(twelve(h)) + kEnDash + std::to_string(twelve(next)) + " " + period(h);
  return std::to_string(twelve(h)) + " " + period(h) + kEnDash + std::to_string(twelve(next)) + " " + period(next);
}

std::optional<std::string> dayOfWeekKey(const TradeStats& t) {
  if (!t.entryDate) return std::nullopt;
  static const char* names[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  // Weekday 1 maps to Mon. Adding 7 keeps the index from going negative, so a weekday of 0 would
  // land on Sun.
  return names[(fieldsAt(*t.entryDate, localZone()).weekday - 1 + 7) % 7];
}

// The slot must pick the same instant and hour as hourBucket, because the first trade's label is
// reused for the whole slot.
Buckets groupByHourBucket(const std::vector<TradeStats>& trades, bool use24h) {
  stats_detail::LocalDays local(localZone());
  return groupBySlot(
      trades,
      [&local](const TradeStats& t) {
        const std::optional<int64_t> at = t.entryTime ? t.entryTime : t.entryDate;
        if (!at) return -1;
        // The floored remainder keeps instants before 1970 within the day; a negative slot would
        // drop the trade.
        const int64_t msOfDay = stats_detail::floorMod(*at + local.offsetMs(*at), 86'400'000);
        return static_cast<int>(msOfDay / 3'600'000);
      },
      [use24h](const TradeStats& t) { return hourBucket(t, use24h); });
}

Buckets groupByDayOfWeek(const std::vector<TradeStats>& trades) {
  stats_detail::LocalDays local(localZone());
  return groupBySlot(
      trades,
      [&local](const TradeStats& t) {
        if (!t.entryDate) return -1;
        // Day 0 gives 3, the place of Thu when Monday is 0, matching the order of names in
        // dayOfWeekKey.
        return static_cast<int>(stats_detail::floorMod(local.of(*t.entryDate) + 3, 7));  // 1970-01-01: a Thursday
      },
      dayOfWeekKey);
}

std::optional<std::string> followedPlanKey(const TradeStats& t) {
  if (!t.followedPlan) return std::nullopt;
  return *t.followedPlan ? "Followed plan" : "Broke plan";
}

// Grades outside 1 to 4 join the nearest end: 0 becomes "Quality 1" and 9 "Quality 4".
std::optional<std::string> entryQualityBucket(std::optional<int64_t> value) {
  if (!value) return std::nullopt;
  return "Quality " + std::to_string(clampGrade(*value));
}

std::optional<std::string> confidenceBucket(std::optional<int64_t> value) {
  if (!value) return std::nullopt;
  return "Confidence " + std::to_string(clampGrade(*value));
}

// The bias only has to contain "bull" or "bear", so "Bullish" counts, but the direction must be
// exactly long or short in any letter case. A bias with neither word leaves the trade out.
std::optional<std::string> htfAlignedKey(const TradeStats& t) {
  if (!t.higherTfBias || !t.direction) return std::nullopt;
  const std::string bias = lowerAscii(*t.higherTfBias);
  const std::string dir = lowerAscii(*t.direction);
  const bool bull = bias.find("bull") != std::string::npos;
  const bool bear = bias.find("bear") != std::string::npos;
  if (!bull && !bear) return std::nullopt;
  if (dir == "long") return bull ? "Aligned" : "Counter-trend";
  if (dir == "short") return bear ? "Aligned" : "Counter-trend";
  return std::nullopt;
}

// Any non-zero integer is true, while text must be one of the listed words: the number 2 gives
// true, the text "2" gives no value.
std::optional<bool> toBoolOrNull(const Json& value) {
  if (value.is_null()) return std::nullopt;
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number_integer()) return value.get<int64_t>() != 0;
  if (value.is_number_unsigned()) return value.get<uint64_t>() != 0;
  auto text = value.is_string() ? value.get<std::string>() : value.dump();
  std::string s = lowerAscii(trimUtf8(text));
  if (s == "true" || s == "yes" || s == "1") return true;
  if (s == "false" || s == "no" || s == "0") return false;
  return std::nullopt;
}

std::optional<int64_t> toIntOrNull(const Json& value) {
  if (value.is_null()) return std::nullopt;
  if (value.is_number_integer()) return value.get<int64_t>();
  if (value.is_number_unsigned()) return static_cast<int64_t>(value.get<uint64_t>());
  if (value.is_number_float()) {
    double d = value.get<double>();
    // Casting a double beyond the 64-bit range is undefined behaviour, so this limit sits just
    // below 2^63, about 9.22e18. What passes is cut towards zero: -2.7 becomes -2.
    if (!std::isfinite(d) || std::abs(d) >= 9.2e18) return std::nullopt;
    return static_cast<int64_t>(std::trunc(d));
  }
  auto text = value.is_string() ? value.get<std::string>() : value.dump();
  auto parsed = parseInt(trimUtf8(text));
  if (!parsed) return std::nullopt;
  return *parsed;
}

std::optional<std::string> toStringOrNull(const Json& value) {
  if (value.is_null()) return std::nullopt;
  std::string text = value.is_string() ? value.get<std::string>() : jsonText(value).value_or(value.dump());
  text = trimUtf8(text);
  if (text.empty()) return std::nullopt;
  return text;
}

// Accepts a plain comma list or a bracketed one: ["A", "B"] loses its outer characters, then
// splitTags strips the quotes, giving A and B.
std::vector<std::string> parseMultiselectValues(const SharedText& text) {
  if (!text) return {};
  std::string s = trimUtf8(*text);
  if (s.empty() || s == "[]" || s == "null") return {};
  if (s[0] != '[') return splitTags(s);
  // For a lone "[" the unsigned size() - 2 would wrap, hence the length check.
  std::string inner = s.size() >= 2 ? s.substr(1, s.size() - 2) : std::string();
  if (trimUtf8(inner).empty()) return {};
  return splitTags(inner);
}

// Items of a real array are kept whole, so commas and quotes within one survive; only other values
// go through the text parser. Null and blank items are skipped.
std::vector<std::string> multiselectFromData(const Json& value) {
  if (value.is_null()) return {};
  if (value.is_array()) {
    std::vector<std::string> out;
    for (const auto& item : value) {
      if (item.is_null()) continue;
      std::string s = trimUtf8(item.is_string() ? item.get<std::string>() : jsonText(item).value_or(item.dump()));
      if (!s.empty()) out.push_back(s);
    }
    return out;
  }
  return parseMultiselectValues(value.is_string() ? value.get<std::string>() : jsonText(value).value_or(value.dump()));
}

}  // namespace vp
