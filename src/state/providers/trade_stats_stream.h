#pragma once
// A sheet's statistics records (of one trade context when given) as a stream that follows
// a commit by reading again only the trades it wrote, and puts their records in place in
// the list it holds (a record that joins, or whose entry moves, where the list's order puts
// it). A commit it cannot follow so (a DELETE the change log cannot name, many trades at
// once) reads the whole list again, as the first read does
// (on a worker when the first read was, or once the sheet has grown large, the held list
// kept meanwhile); when the new list
// differs from the held one in a few trades only, that is passed on as a change of those.
//
// The stream holds no rows: each row read becomes its record at once (TradeStatsMapper),
// in the domain list's order, and the few fields a row has beside it are kept next to it.
// Under the usual filter (nothing hidden, no single currency) that list is the domain list
// itself. Commits on other threads are read there and applied on the thread that made
// the stream, in commit order, so the records always end as stored: the last of several quick edits wins and none is lost.
// A commit that fails (rolls back) changes nothing, so neither does the list.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "data/database/helpers/parallel_slices.h"
#include "data/database/tables/trade_stats_data.h"
#include "domain/statistics/trade_stats.h"
#include "state/providers/stream_notifier.h"
#include "state/providers/trades_table_selection.h"

namespace vp::db {
class AppDatabase;
}

namespace vp::state {

// Rows as the statistics DAO reads them: newest entry date first, equal dates by trade id.
using TradeStatsRows = std::vector<db::TradeStatsDataData>;
using TradeStatsList = std::vector<TradeStats>;
// The lists are shared, never changed once handed out: a period that keeps every trade hands
// the domain list on instead of copying 50,000 records.
using TradeStatsListPtr = std::shared_ptr<const TradeStatsList>;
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
template <class HashAt, class IdAt>
std::vector<size_t> placesByHashAt(size_t count, HashAt hashAt, const std::vector<std::string>& ids, IdAt idAt) {
  std::vector<size_t> places(ids.size(), kNoPlace);
  if (ids.empty()) return places;
  std::vector<std::pair<uint64_t, size_t>> wanted;  // (hash, slot), by hash
  wanted.reserve(ids.size());
  for (size_t k = 0; k < ids.size(); ++k) wanted.emplace_back(tradeIdHash(ids[k]), k);
  std::sort(wanted.begin(), wanted.end());
  size_t found = 0;
  for (size_t i = 0; i < count && found < ids.size(); ++i) {
    const uint64_t hash = hashAt(i);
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
template <class IdAt>
std::vector<size_t> placesByHash(const std::vector<uint64_t>& hashes, const std::vector<std::string>& ids, IdAt idAt) {
  return placesByHashAt(
      hashes.size(), [&](size_t i) { return hashes[i]; }, ids, idAt);
}

// Types whose value moves with its bytes: moving one to another place and ending the old
// one is a copy of its bytes (numbers, pointers to shared blocks, never into itself). A
// list of them shifts by one memmove, not an assignment per item: a trade deleted or joining
// at the front of 200,000 records held the application's thread some 16 ms the other way.
template <class T>
inline constexpr bool kMovesWithItsBytes = std::is_trivially_copyable_v<T>;
template <>
inline constexpr bool kMovesWithItsBytes<TradeStats> = true;
// A member added to the record may point into the record itself (a std::string does): look
// at it before changing this size.
static_assert(sizeof(TradeStats) == 264, "check that TradeStats still moves with its bytes");

// `n` empty items put in at `at` (capacity for them reserved), those after moving up.
template <class T>
void insertEmptyByBytes(std::vector<T>& items, size_t at, size_t n) {
  static_assert(kMovesWithItsBytes<T>);
  const size_t size = items.size();
  items.resize(size + n);
  T* p = items.data();
  std::destroy(p + size, p + size + n);
  db::moveBytes(static_cast<void*>(p + at + n), static_cast<const void*>(p + at), (size - at) * sizeof(T));
  std::uninitialized_value_construct(p + at, p + at + n);
}

// The items [from, to) ended, those after moving down into their places.
template <class T>
void eraseByBytes(std::vector<T>& items, size_t from, size_t to) {
  static_assert(kMovesWithItsBytes<T>);
  const size_t size = items.size();
  T* p = items.data();
  std::destroy(p + from, p + to);
  db::moveBytes(static_cast<void*>(p + from), static_cast<const void*>(p + to), (size - to) * sizeof(T));
  // The last places' bytes went down: they become empty items for the resize to end.
  std::uninitialized_value_construct(p + size - (to - from), p + size);
  items.resize(size - (to - from));
}

// Takes the items at the places `gone` (ascending) out of `items` and puts each of `coming`
// in before the place it names (places as `items` were; `coming` ascending by place, those
// of one place in their order), `hashes` (or whatever is kept beside the items) following place for place. Only the items between
// the first and the last place named move, and those after them once, by the difference:
// a trade that moves a few places moves a few items, and one that goes moves the rest once.
template <class T, class H>
void movePlaces(std::vector<T>& items, std::vector<H>& hashes, const std::vector<size_t>& gone,
                std::vector<std::tuple<size_t, T, H>>& coming) {
  if (gone.empty() && coming.empty()) return;
  size_t lo = items.size(), hi = 0;
  if (!gone.empty()) lo = gone.front(), hi = gone.back() + 1;
  if (!coming.empty()) {
    lo = std::min(lo, std::get<0>(coming.front()));
    hi = std::max(hi, std::get<0>(coming.back()));
  }
  std::vector<T> merged;
  std::vector<H> mergedHashes;
  merged.reserve(hi - lo + coming.size());
  mergedHashes.reserve(hi - lo + coming.size());
  size_t g = 0, c = 0;
  for (size_t i = lo;; ++i) {
    for (; c < coming.size() && std::get<0>(coming[c]) == i; ++c) {
      merged.push_back(std::move(std::get<1>(coming[c])));
      mergedHashes.push_back(std::move(std::get<2>(coming[c])));
    }
    if (i == hi) break;
    if (g < gone.size() && gone[g] == i) {
      ++g;
      continue;
    }
    merged.push_back(std::move(items[i]));
    mergedHashes.push_back(std::move(hashes[i]));
  }
  const size_t span = hi - lo;
  const auto at = static_cast<std::ptrdiff_t>(hi);
  if (merged.size() > span) {
    const size_t extra = merged.size() - span;
    // Room for a few more: a trade joining a full list would move every item.
    if (items.capacity() < items.size() + extra) items.reserve(items.size() + extra + 64);
    if (hashes.capacity() < hashes.size() + extra) hashes.reserve(hashes.size() + extra + 64);
    if constexpr (kMovesWithItsBytes<T>)
      insertEmptyByBytes(items, hi, extra);
    else
      items.insert(items.begin() + at, extra, T{});
    hashes.insert(hashes.begin() + at, extra, H{});
  } else if (merged.size() < span) {
    const auto from = static_cast<std::ptrdiff_t>(lo + merged.size());
    if constexpr (kMovesWithItsBytes<T>)
      eraseByBytes(items, lo + merged.size(), hi);
    else
      items.erase(items.begin() + from, items.begin() + at);
    hashes.erase(hashes.begin() + from, hashes.begin() + at);
  }
  std::move(merged.begin(), merged.end(), items.begin() + static_cast<std::ptrdiff_t>(lo));
  std::move(mergedHashes.begin(), mergedHashes.end(), hashes.begin() + static_cast<std::ptrdiff_t>(lo));
}
}  // namespace detail

// The domain list's order: by entry (entry time, else entry date), keyed records first,
// ties and key-less pairs by trade id. Ids are unique, so the order is total.
bool entryOrderBefore(const TradeStats& a, const TradeStats& b);
// The order the statistics DAO reads rows in, over records: newest entry date first,
// records without one last, equal dates by trade id.
bool newestFirstBefore(const TradeStats& a, const TradeStats& b);

// What a statistics row holds beside its record, kept next to the record.
struct TradeStatsRowRest {
  uint64_t idHash = 0;  // tradeIdHash of the trade id: a commit's trades are found by these
  OptionalInt64 entryAt;
  bool usePlannedRisk = false;
};

// The records a TradeStatsStream holds: one per statistics row of its sheet (of its
// context), in the domain list's order, what each row has beside its record kept next to
// it, and the order the rows are read in. Copies are handles on the stream's one list and
// read it as it is now (UI thread only); `shared()` is the list to hold or hand to a worker,
// which never changes under its holder: the stream changes a copy while another holds it.
class TradeStatsRecords {
 public:
  struct Patch;
  struct Store {
    Store();
    ~Store();
    std::shared_ptr<TradeStatsList> list;  // never null
    std::vector<TradeStatsRowRest> rest;   // place for place
    std::vector<uint32_t> newestFirst;     // the list's places in the rows' order
    SharedText sheetId;                    // every row's
    // A change told and not yet put in the list: it goes in when the list is next read,
    // once what the container made from the list before has let go of it, so that only a
    // holder elsewhere (a worker) makes it go into a copy.
    std::unique_ptr<Patch> pending;
    void settle();
  };

  TradeStatsRecords() = default;
  TradeStatsRecords(std::shared_ptr<Store> store, uint64_t version) : _store(std::move(store)), _version(version) {}

  const TradeStatsList& list() const {
    if (!_store) return kEmpty();
    if (_store->pending) _store->settle();
    return *_store->list;
  }
  TradeStatsListPtr shared() const;
  size_t size() const { return list().size(); }
  bool empty() const { return list().empty(); }
  TradeStatsList::const_iterator begin() const { return list().begin(); }
  TradeStatsList::const_iterator end() const { return list().end(); }
  const TradeStats& operator[](size_t place) const { return list()[place]; }
  // The list's places in the order the statistics DAO reads the rows.
  const std::vector<uint32_t>& newestFirst() const;
  // The statistics row of the record at `place`, as read.
  db::TradeStatsDataData rowAt(size_t place) const;
  // Every row as read, in the DAO's order.
  TradeStatsRows rows() const;
  // tradeIdHash of each record's trade id, in the list's order.
  std::vector<uint64_t> idHashes() const;
  bool operator==(const TradeStatsRecords& o) const { return _store == o._store && _version == o._version; }

 private:
  static const TradeStatsList& kEmpty();
  std::shared_ptr<Store> _store;
  uint64_t _version = 0;
};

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

class TradeStatsStream : public StreamNotifier<TradeStatsRecords> {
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
  // made from the records now is made again shortly.
  bool updatesQueued() const;
  // Moves on with every emission, whole or in place.
  uint64_t revision() const { return _revision; }
  // Whole lists taken since it started, the first included.
  uint64_t wholeReads() const { return _wholeReads; }
  // The trades whose records were replaced or dropped in place since `revision` (sorted,
  // unique; empty when nothing changed); nullopt when the whole list was replaced since,
  // or the record of changes no longer reaches back: then take the whole list.
  std::optional<std::vector<std::string>> changedSince(uint64_t revision) const;

  // The domain list's filter (hidden trades, the one currency): a whole list read on a
  // worker from now on is made into the domain list there too, with that filter (under the
  // usual one the records are the domain list), so that the application's thread need not
  // copy every record once it is in.
  void setDomainFilter(const TextSet& hidden, const std::optional<std::string>& currency);
  // The domain list made with the whole list of `revision` under that very filter (once:
  // the caller owns it then), or null; with `idHashes`, the hashes of its trade ids go there.
  std::shared_ptr<std::vector<TradeStats>> takeDomainList(uint64_t revision, const TextSet& hidden,
                                                          const std::optional<std::string>& currency,
                                                          std::vector<uint64_t>* idHashes = nullptr);
  // Domain lists taken so since it started.
  uint64_t domainListsTaken() const { return _domainListsTaken; }

  // The distinct non-empty assets of the held records, sorted; counted as they change, so
  // that a commit does not walk every record for them.
  std::vector<std::string> assets() const;
  // The held records of `tradeIds` (null where a trade has none), in their order, found by
  // the hashed ids rather than by reading every record's id.
  std::vector<const TradeStats*> heldRecordsOf(const std::vector<std::string>& tradeIds);

  struct Follow;  // what the watch's runs share with the stream
  struct Update;
  // A whole read made into the stream's records, and what they are counted by: made beside
  // the read (on a worker for a large sheet); the rows are let go of meanwhile.
  struct WholeList {
    std::shared_ptr<TradeStatsList> list = std::make_shared<TradeStatsList>();
    std::vector<TradeStatsRowRest> rest;
    std::vector<uint32_t> newestFirst;
    SharedText sheetId;
    AssetCounts assets;
  };
  static WholeList makeWholeList(TradeStatsRows rows);

 private:
  void _apply(Update update);
  void _applyUpdate(Update update);
  // Puts the changed trades' records in place: replaced, dropped, joined or moved.
  bool _applyInPlace(const std::vector<std::string>& tradeIds, TradeStatsRows& rows);
  void _replaceAll(WholeList whole, std::shared_ptr<const PreparedDomain> prepared = nullptr);
  // The places of `tradeIds` in the held list (none where a trade has no record).
  std::vector<size_t> _heldPlaces(const std::vector<std::string>& tradeIds);
  // Reads everything again: on a worker when the stream reads its first list there, with
  // the held records kept meanwhile and the commits in between read once it is in.
  void _readAllAgain();
  void _readAllNow();
  // On the owner's thread: a worker's whole read (none when it failed: read again here)
  // becomes the stream's records.
  static void _takeWholeRead(const std::shared_ptr<Follow>& f, const std::weak_ptr<TradeStatsStream>& weak,
                             std::optional<WholeList>& whole, uint64_t sequence,
                             std::shared_ptr<const PreparedDomain> prepared = nullptr);
  // The state as the store now is, told to everyone.
  void _emit(bool whole);

  std::function<void()> _run;  // reads what the latest commits wrote
  std::weak_ptr<TradeStatsStream> _self;

  static uint64_t _nextId();
  const uint64_t _id = _nextId();
  std::shared_ptr<Follow> _follow;
  // The records: one store for the stream's life, handed out in its state.
  std::shared_ptr<TradeStatsRecords::Store> _store = std::make_shared<TradeStatsRecords::Store>();
  uint64_t _storeVersion = 0;
  uint64_t _revision = 0;
  uint64_t _wholeAt = 0;  // the revision of the last whole replacement
  uint64_t _wholeReads = 0;
  struct Change {
    uint64_t revision;
    std::vector<std::string> tradeIds;
  };
  std::deque<Change> _changes;  // the latest in-place emissions, oldest first
  AssetCounts _assetCounts;  // of the held records
  std::shared_ptr<const PreparedDomain> _prepared;  // made with the whole list of _preparedAt
  uint64_t _preparedAt = 0;
  uint64_t _domainListsTaken = 0;
};

}  // namespace vp::state
