#pragma once
// Buckets of trades by a key and the best and worst bucket by a ranking metric, the
// bucket keys of the full report and readers of raw cell values.
#include <functional>
#include <map>
#include <unordered_map>
#include <optional>
#include <string>
#include <vector>

#include "domain/statistics/report/report_formatters.h"
#include "domain/statistics/trade_stats.h"
#include "domain/utils/json.h"

namespace vp {

struct BestWorstRow {
  std::vector<std::string> bestKeys;  // sorted ascending
  double bestValue = 0;
  std::vector<std::string> worstKeys;  // sorted ascending
  double worstValue = 0;
  bool isEmpty() const { return bestKeys.empty() && worstKeys.empty(); }
  bool operator==(const BestWorstRow&) const = default;
};

// Insertion-ordered: keys in the order of first appearance. Filled through add only,
// which keeps the key index in step with the two lists.
struct Buckets {
  std::vector<std::string> keys;
  std::vector<std::vector<const TradeStats*>> trades;  // not owned: the caller's list
  void add(const std::string& key, const TradeStats* t);
  // The key's place in the lists, an empty bucket made for a new key that the caller
  // fills at once.
  size_t indexFor(const std::string& key);
  const std::vector<const TradeStats*>* find(const std::string& key) const;
  size_t size() const { return keys.size(); }
  bool empty() const { return keys.empty(); }

 private:
  std::unordered_map<std::string, size_t> _index;
};

using BucketKeyFn = std::function<std::optional<std::string>(const TradeStats&)>;
using BucketKeysFn = std::function<std::vector<std::string>(const TradeStats&)>;

// Keys are trimmed; a missing or empty key leaves the trade out.
Buckets groupBy(const std::vector<TradeStats>& trades, const BucketKeyFn& keyOf);
// Each trimmed, non-empty value puts the trade in that bucket once per occurrence.
Buckets groupByMulti(const std::vector<TradeStats>& trades, const BucketKeysFn& keysOf);
// For keys that follow from a small number (an hour, a weekday): the trades of one slot
// share the key, read from the first of them. A negative slot leaves the trade out.
using BucketSlotFn = std::function<int(const TradeStats&)>;
Buckets groupBySlot(const std::vector<TradeStats>& trades, const BucketSlotFn& slotOf, const BucketKeyFn& keyOf);
BestWorstRow computeBestWorst(const Buckets& buckets, BreakdownMetric metric);
// "Q1 (earliest)", "Q2", "Q3", "Q4 (latest)" over the chronological trades; empty
// below four trades.
Buckets chronologicalQuartiles(const std::vector<TradeStats>& trades);

std::optional<std::string> hourBucket(const TradeStats& t, bool use24h = true);
std::optional<std::string> dayOfWeekKey(const TradeStats& t);
// groupBy over hourBucket and over dayOfWeekKey, with the zone's offset looked up once
// per offset period rather than once per trade.
Buckets groupByHourBucket(const std::vector<TradeStats>& trades, bool use24h = true);
Buckets groupByDayOfWeek(const std::vector<TradeStats>& trades);
std::optional<std::string> followedPlanKey(const TradeStats& t);
std::optional<std::string> entryQualityBucket(std::optional<int64_t> value);
std::optional<std::string> confidenceBucket(std::optional<int64_t> value);
std::optional<std::string> htfAlignedKey(const TradeStats& t);

std::optional<bool> toBoolOrNull(const Json& value);
std::optional<int64_t> toIntOrNull(const Json& value);
std::optional<std::string> toStringOrNull(const Json& value);
std::vector<std::string> parseMultiselectValues(const SharedText& text);
std::vector<std::string> multiselectFromData(const Json& value);

}  // namespace vp
