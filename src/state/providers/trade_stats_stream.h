#pragma once
// A sheet's statistics rows (of one trade context when given) as a stream that follows a
// commit by reading again only the trades it wrote, and puts their rows in place in the
// list it holds (a row that joins, or whose entry date moves, where the read's order puts
// it). A commit it cannot follow so (a DELETE the change log cannot name, many trades at
// once) reads the whole list again, as the first read does
// (on a worker when the first read was, or once the sheet has grown large, the held rows
// kept meanwhile); when the new list
// differs from the held one in a few trades only, that is passed on as a change of those.
//
// Rows come newest entry date first (equal dates by trade id), as the statistics DAO
// reads them. Commits on other threads are read there and applied on the thread that made
// the stream, in commit order, so the rows always end as stored: the last of several quick edits wins and none is lost.
// A commit that fails (rolls back) changes nothing, so neither does the list.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "data/database/tables/trade_stats_data.h"
#include "domain/statistics/trade_stats.h"
#include "state/providers/stream_notifier.h"
#include "state/providers/trades_table_selection.h"

namespace vp::db {
class AppDatabase;
}

namespace vp::state {

using TradeStatsRows = std::vector<db::TradeStatsDataData>;
// Rows per non-empty asset code.
using AssetCounts = std::map<std::string, size_t, std::less<>>;

// The hash a trade's id is found by among many held rows or records.
uint64_t tradeIdHash(std::string_view tradeId);

namespace detail {
inline constexpr size_t kNoPlace = static_cast<size_t>(-1);
// The places of `ids` among items whose ids hash to `hashes` (tradeIdHash, place for place),
// kNoPlace where an id is missing; `idAt(i)` is the id at place i. Each id is at one place at
// most: the walk ends once every one is found, and reads an item's id only where its hash
// is one of theirs.
template <class IdAt>
std::vector<size_t> placesByHash(const std::vector<uint64_t>& hashes, const std::vector<std::string>& ids, IdAt idAt) {
  std::vector<size_t> places(ids.size(), kNoPlace);
  if (ids.empty()) return places;
  std::vector<std::pair<uint64_t, size_t>> wanted;  // (hash, slot), by hash
  wanted.reserve(ids.size());
  for (size_t k = 0; k < ids.size(); ++k) wanted.emplace_back(tradeIdHash(ids[k]), k);
  std::sort(wanted.begin(), wanted.end());
  size_t found = 0;
  for (size_t i = 0; i < hashes.size() && found < ids.size(); ++i) {
    const uint64_t hash = hashes[i];
    if (hash < wanted.front().first || hash > wanted.back().first) continue;
    for (auto it = std::lower_bound(wanted.begin(), wanted.end(), std::make_pair(hash, size_t(0)));
         it != wanted.end() && it->first == hash; ++it)
      if (places[it->second] == kNoPlace && idAt(i) == ids[it->second]) {
        places[it->second] = i;
        ++found;
        break;
      }
  }
  return places;
}

// Takes the items at the places `gone` (ascending) out of `items` and puts each of `coming`
// in before the place it names (places as `items` were; `coming` ascending by place, those
// of one place in their order), `hashes` following place for place. Only the items between
// the first and the last place named move, and those after them once, by the difference:
// a trade that moves a few places moves a few items, and one that goes moves the rest once.
template <class T>
void movePlaces(std::vector<T>& items, std::vector<uint64_t>& hashes, const std::vector<size_t>& gone,
                std::vector<std::tuple<size_t, T, uint64_t>>& coming) {
  if (gone.empty() && coming.empty()) return;
  size_t lo = items.size(), hi = 0;
  if (!gone.empty()) lo = gone.front(), hi = gone.back() + 1;
  if (!coming.empty()) {
    lo = std::min(lo, std::get<0>(coming.front()));
    hi = std::max(hi, std::get<0>(coming.back()));
  }
  std::vector<T> merged;
  std::vector<uint64_t> mergedHashes;
  merged.reserve(hi - lo + coming.size());
  mergedHashes.reserve(hi - lo + coming.size());
  size_t g = 0, c = 0;
  for (size_t i = lo;; ++i) {
    for (; c < coming.size() && std::get<0>(coming[c]) == i; ++c) {
      merged.push_back(std::move(std::get<1>(coming[c])));
      mergedHashes.push_back(std::get<2>(coming[c]));
    }
    if (i == hi) break;
    if (g < gone.size() && gone[g] == i) {
      ++g;
      continue;
    }
    merged.push_back(std::move(items[i]));
    mergedHashes.push_back(hashes[i]);
  }
  const size_t span = hi - lo;
  const auto at = static_cast<std::ptrdiff_t>(hi);
  if (merged.size() > span) {
    const size_t extra = merged.size() - span;
    // Room for a few more: a trade joining a full list would move every item.
    if (items.capacity() < items.size() + extra) items.reserve(items.size() + extra + 64);
    if (hashes.capacity() < hashes.size() + extra) hashes.reserve(hashes.size() + extra + 64);
    items.insert(items.begin() + at, extra, T{});
    hashes.insert(hashes.begin() + at, extra, 0);
  } else if (merged.size() < span) {
    const auto from = static_cast<std::ptrdiff_t>(lo + merged.size());
    items.erase(items.begin() + from, items.begin() + at);
    hashes.erase(hashes.begin() + from, hashes.begin() + at);
  }
  std::move(merged.begin(), merged.end(), items.begin() + static_cast<std::ptrdiff_t>(lo));
  std::copy(mergedHashes.begin(), mergedHashes.end(), hashes.begin() + static_cast<std::ptrdiff_t>(lo));
}
}  // namespace detail

// A read of a sheet's trades for a commit, under way on a worker while this lives: the
// sheet's statistics streams count an update as still to come meanwhile (see
// updatesQueued), so that what is made from both waits for the trades too.
class PendingTradesRead {
 public:
  PendingTradesRead(const void* db, std::string sheetId);
  ~PendingTradesRead();
  PendingTradesRead(const PendingTradesRead&) = delete;
  PendingTradesRead& operator=(const PendingTradesRead&) = delete;
  static bool any(const void* db, const std::string& sheetId);

 private:
  const void* _db;
  std::string _sheetId;
};

// A domain list made on a worker with the filter it was made under.
struct PreparedDomain {
  TextSet hidden;
  std::optional<std::string> currency;
  std::shared_ptr<std::vector<TradeStats>> list;
  std::vector<uint64_t> idHashes;  // tradeIdHash of the list's trade ids, in its order
};

class TradeStatsStream : public StreamNotifier<TradeStatsRows> {
 public:
  // Starts following at once. With `readOnWorker` the first read runs on a worker once
  // the event loop turns, and the stream stays loading until it is in.
  static std::shared_ptr<TradeStatsStream> follow(std::shared_ptr<db::AppDatabase> db, std::string sheetId,
                                                  std::optional<std::string> context, bool readOnWorker);
  ~TradeStatsStream() override;

  // Unique in the run: a stream made where another one was freed is not taken for it.
  uint64_t id() const { return _id; }
  // A whole list is being read on a worker (the first, or one read again).
  bool readingWhole() const;
  // Rows read for a commit wait to be applied (a turn of the event loop after the commit),
  // or the sheet's trades for a commit are still being read (PendingTradesRead): what is
  // made from the rows now is made again shortly.
  bool updatesQueued() const;
  // Moves on with every emission, whole or in place.
  uint64_t revision() const { return _revision; }
  // Whole lists taken since it started, the first included.
  uint64_t wholeReads() const { return _wholeReads; }
  // The trades whose rows were replaced or dropped in place since `revision` (sorted,
  // unique; empty when nothing changed); nullopt when the whole list was replaced since,
  // or the record of changes no longer reaches back: then take the whole list.
  std::optional<std::vector<std::string>> changedSince(uint64_t revision) const;

  // The domain list's filter (hidden trades, the one currency): a whole list read on a
  // worker from now on is made into the domain list there too, with that filter, so that
  // the application's thread need not sort and convert every row once it is in.
  void setDomainFilter(const TextSet& hidden, const std::optional<std::string>& currency);
  // The domain list made with the whole list of `revision` under that very filter (once:
  // the caller owns it then), or null; with `idHashes`, the hashes of its trade ids go there.
  std::shared_ptr<std::vector<TradeStats>> takeDomainList(uint64_t revision, const TextSet& hidden,
                                                          const std::optional<std::string>& currency,
                                                          std::vector<uint64_t>* idHashes = nullptr);
  // Domain lists taken so since it started.
  uint64_t domainListsTaken() const { return _domainListsTaken; }

  // The distinct non-empty assets of the held rows, sorted; counted as the rows change, so
  // that a commit does not walk every row for them.
  std::vector<std::string> assets() const;
  // The held rows of `tradeIds` (null where a trade has none), in their order, found by the
  // hashed ids rather than by reading every row's id.
  std::vector<const db::TradeStatsDataData*> heldRowsOf(const std::vector<std::string>& tradeIds);

  struct Follow;  // what the watch's runs share with the stream
  struct Update;
  // What a whole list is found and counted by, made beside its read (on a worker for a
  // large sheet).
  struct RowsIndex {
    std::vector<uint64_t> idHashes;  // tradeIdHash of each row, in the rows' order
    AssetCounts assets;
  };
  static RowsIndex indexRows(const TradeStatsRows& rows);

 private:
  void _apply(Update update);
  void _applyUpdate(Update update);
  // Puts the changed rows in place: replaced, dropped, joined or moved.
  bool _applyInPlace(const std::vector<std::string>& tradeIds, TradeStatsRows& rows);
  void _replaceAll(TradeStatsRows rows, std::shared_ptr<const PreparedDomain> prepared = nullptr,
                   std::optional<RowsIndex> index = std::nullopt);
  // The places of `tradeIds` in the held rows (none where a trade has no row).
  std::vector<size_t> _heldPlaces(const std::vector<std::string>& tradeIds);
  // Reads everything again: on a worker when the stream reads its first list there, with
  // the held rows kept meanwhile and the commits in between read once it is in.
  void _readAllAgain();
  void _readAllNow();
  // On the owner's thread: a worker's whole read (none when it failed: read again here)
  // becomes the stream's rows.
  static void _takeWholeRead(const std::shared_ptr<Follow>& f, const std::weak_ptr<TradeStatsStream>& weak,
                             std::optional<TradeStatsRows>& rows, uint64_t sequence,
                             std::shared_ptr<const PreparedDomain> prepared = nullptr,
                             std::optional<RowsIndex> index = std::nullopt);

  std::function<void()> _run;  // reads what the latest commits wrote
  std::weak_ptr<TradeStatsStream> _self;

  static uint64_t _nextId();
  const uint64_t _id = _nextId();
  std::shared_ptr<Follow> _follow;
  uint64_t _revision = 0;
  uint64_t _wholeAt = 0;  // the revision of the last whole replacement
  uint64_t _wholeReads = 0;
  struct Change {
    uint64_t revision;
    std::vector<std::string> tradeIds;
  };
  std::deque<Change> _changes;  // the latest in-place emissions, oldest first
  // The held rows' trade ids hashed, in the rows' order: finding a commit's trades reads
  // these 8 bytes a row instead of each row's id (a cache miss each). Made with a whole
  // list (else by the first look after it), then kept in step with the rows.
  std::vector<uint64_t> _heldIdHashes;
  AssetCounts _assetCounts;  // of the held rows
  std::shared_ptr<const PreparedDomain> _prepared;  // made with the whole list of _preparedAt
  uint64_t _preparedAt = 0;
  uint64_t _domainListsTaken = 0;
};

}  // namespace vp::state
