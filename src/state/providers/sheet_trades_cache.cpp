#include "state/providers/sheet_trades_cache.h"

#include <algorithm>
#include <cassert>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <system_error>
#include <thread>
#include <iterator>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "data/database/app_database.h"
#include "data/database/helpers/batch_workers.h"
#include "data/database/helpers/parallel_slices.h"
#include "data/database/pausing_read.h"
#include "data/database/tables/trades.h"
#include "domain/utils/log.h"

namespace vp::state {

namespace {

// The selections of the trades DAO's sheet queries, used both as the WHERE of a full read
// and as the "still belongs" column of a re-read row. The newest-first order is applied
// here: sorting whole rows in SQLite (there is no index on created_at) costs more than the
// rest of a re-read.
constexpr const char* kLiveOfSheet = "sheet_id = ? AND deleted_at IS NULL";
// A merged child is soft-deleted and its links hold {"mergedInto":"<anchor>"}.
constexpr const char* kLiveOrMergedOfSheet =
    "sheet_id = ? AND (deleted_at IS NULL OR (deleted_at IS NOT NULL AND linked_trade_ids LIKE ?))";
constexpr const char* kAnyMergedIntoPattern = "%\"mergedInto\"%";

// Rowids per re-read statement: a shorter list is padded to the next size, so that only
// these few statement texts are ever prepared.
constexpr size_t kChunkSizes[] = {1, 16, 256};

// Past this share of the cached rows a full read is cheaper than reading rows by rowid.
constexpr size_t kMinRowsForFullRead = 256;
// Rows that went or came, up to which the held entries move within their list.
constexpr size_t kFewRowsInPlace = 16;

const char* predicateFor(bool includeMergeChildren) {
  return includeMergeChildren ? kLiveOrMergedOfSheet : kLiveOfSheet;
}

// "SELECT <every trade column>, rowid<extra> FROM trades"
std::string selectWithRowid(const std::string& extra) {
  return "SELECT " + db::tradesTable().selectColumnsSql("") + ", rowid" + extra + " FROM trades";
}

int bindPredicate(db::Statement& st, const std::string& sheetId, bool includeMergeChildren) {
  st.bind(1, sheetId);
  if (!includeMergeChildren) return 2;
  st.bind(2, std::string(kAnyMergedIntoPattern));
  return 3;
}

// The list's order: newest created first; equal times (an import's rows share theirs) by
// rowid, the later stored first, so that a sheet reads as one history, newest first.
bool listedBefore(int64_t createdA, int64_t rowidA, int64_t createdB, int64_t rowidB) {
  return createdA != createdB ? createdA > createdB : rowidA > rowidB;
}

// Rows per slice when the trades of many rows are made at once.
constexpr size_t kRowsPerSlice = 256;
// Rows a full read hands to the workers at a time, while it goes on copying; below
// kMinRowsForWorkers it parses them itself once the copying ends.
constexpr size_t kRowsPerBatch = 128;
constexpr size_t kMinRowsForWorkers = 1024;

// Lets go of trades on a thread of its own. A sheet's trades are some 70 allocations each,
// and the last list holding them is mostly let go of on the UI thread (a sheet switch, a
// full re-read): freeing 20,000 of them there held it for 60 ms. The thread that drops the
// last reference only queues the work, which is done in the order queued.
class Releaser {
 public:
  using Work = void (*)(void* p, size_t n);
  void post(Work work, void* p, size_t n) {
    if (_inline) {
      work(p, n);
      return;
    }
    std::lock_guard hold(_mutex);
    _queue.push_back(Item{work, p, n});
    // Only a waiting thread needs the wake; one busy freeing finds the rest when it asks.
    if (_queue.size() == 1) _ready.notify_one();
  }
  void awaitIdle() {
    std::unique_lock hold(_mutex);
    _idle.wait(hold, [this] { return _queue.empty() && !_busy; });
  }

 private:
  struct Item {
    Work work;
    void* p;
    size_t n;
  };
  friend Releaser& releaser();
  Releaser() {
    try {
      std::thread([this] { _run(); }).detach();
    } catch (const std::system_error&) {
      _inline = true;  // no thread to be had: each holder frees what it lets go of
    }
  }
  void _run() {
    std::vector<Item> taken;
    for (;;) {
      {
        std::unique_lock hold(_mutex);
        _busy = false;
        if (_queue.empty()) _idle.notify_all();
        _ready.wait(hold, [this] { return !_queue.empty(); });
        taken.swap(_queue);
        _busy = true;
      }
      for (const Item& item : taken) item.work(item.p, item.n);
      taken.clear();
      // A whole sheet let go of queues two items a trade: that list need not stay.
      if (taken.capacity() > kKeptQueueCapacity) std::vector<Item>().swap(taken);
    }
  }
  static constexpr size_t kKeptQueueCapacity = 4096;
  std::mutex _mutex;
  std::condition_variable _ready;
  std::condition_variable _idle;
  std::vector<Item> _queue;
  bool _busy = false;
  bool _inline = false;
};

// Never destroyed: trades let go of while the process ends are queued, not freed, then.
Releaser& releaser() {
  static Releaser* r = new Releaser();
  return *r;
}

// The allocator of a full read's trades: the trade and its reference counts stay in one
// allocation (as make_shared has them; a list is copied and let go of by its counts after
// every edit), and both the trade's destruction and the allocation's release are queued
// for the releasing thread, in that order.
template <class T>
struct ReleasingAllocator {
  using value_type = T;
  ReleasingAllocator() = default;
  template <class U>
  ReleasingAllocator(const ReleasingAllocator<U>&) {}
  T* allocate(size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, size_t n) {
    releaser().post([](void* q, size_t m) { std::allocator<T>().deallocate(static_cast<T*>(q), m); }, p, n);
  }
  template <class U>
  void destroy(U* p) {
    releaser().post([](void* q, size_t) { static_cast<U*>(q)->~U(); }, const_cast<std::remove_cv_t<U>*>(p), 0);
  }
  template <class U>
  bool operator==(const ReleasingAllocator<U>&) const {
    return true;
  }
};

// A trade of a full read: freed on the releasing thread once its last holder lets go.
TradePtr releasedElsewhere(db::Trade&& trade) {
  return std::allocate_shared<db::Trade>(ReleasingAllocator<db::Trade>(), std::move(trade));
}

// Lists of fewer items are freed where they are let go of.
constexpr size_t kMinItemsReleasedElsewhere = 4096;

}  // namespace

namespace detail {

void releaseTradeItems(std::vector<TradePtr>* items) noexcept {
  if (items->size() >= kMinItemsReleasedElsewhere) {
    try {
      releaser().post([](void* p, size_t) { delete static_cast<std::vector<TradePtr>*>(p); }, items, 0);
      return;
    } catch (...) {
      // Nothing queued: freed here.
    }
  }
  delete items;
}

}  // namespace detail

void SheetTradesCache::awaitReleases() { releaser().awaitIdle(); }

namespace {
uint64_t idHashOf(const std::string& id) { return std::hash<std::string_view>()(id); }
}  // namespace

void SheetTradesCache::Entry::takeKeysOfTrade() {
  createdAt = trade->createdAt;
  idHash = idHashOf(trade->id);
}

void SheetTradesCache::clear() {
  _ahead.reset();
  _rows.clear();
  _source = nullptr;
  _sequence.reset();
}

TradeList SheetTradesCache::_list() const {
  // Each copy counts a reference on its trade, a cache miss apiece: 200,000 of them in turn
  // took 20 ms. The list is filled in a few slices side by side (more made the application's
  // thread, taking the commit in meanwhile, wait for memory), each fetching the counts some
  // trades ahead (a trade's count sits just before it: the trades are made with their counts).
  constexpr size_t kAhead = 16, kPerSlice = 65536;
  const size_t n = _rows.size();
  TradeList::Items items(n);
  db::forEachSlice(n, kPerSlice, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      if (i + kAhead < end)
        if (const db::Trade* ahead = _rows[i + kAhead].trade.get())
          __builtin_prefetch(reinterpret_cast<const char*>(ahead) - sizeof(long), 1);
      items[i] = _rows[i].trade;
    }
  });
  return TradeList(std::move(items));
}

TradeList SheetTradesCache::read(db::AppDatabase& database, const std::string& sheetId, bool includeMergeChildren) {
  if (sheetId.empty()) return {};
  assert(db::tradesTable().columnSpecs().front().name == "id");
  db::Connection& conn = database.connection();
  // The sequence and the rows are read under one hold of the lock: no commit falls between.
  std::unique_lock lock(conn.mutex());
  // The log holds committed writes only: inside an open transaction (whose writes may
  // yet be rolled back) this read and the next read everything.
  const bool inTransaction = conn.inTransaction();
  const uint64_t sequence = conn.changeSequence();
  std::set<int64_t> changed;
  bool onlyChanged = false;
  if (!inTransaction && _sequence && _source == &conn && _sheetId == sheetId && _includeMergeChildren == includeMergeChildren) {
    if (auto rows = conn.rowsChangedSince(db::tradesTable().name(), *_sequence)) {
      changed = std::move(*rows);
      onlyChanged = changed.size() <= std::max(kMinRowsForFullRead, _rows.size() / 4);
    }
  }
  if (_ahead) {
    std::optional<TradeList> ahead = std::exchange(_ahead, std::nullopt);
    if (onlyChanged && changed.empty()) {
      _sequence = sequence;
      return std::move(*ahead);
    }
  }
  try {
    if (onlyChanged) {
      if (!changed.empty()) _readChanged(conn, changed, lock);
    } else {
      _source = &conn;
      _sheetId = sheetId;
      _includeMergeChildren = includeMergeChildren;
      _readAll(conn, lock, sequence, inTransaction);
    }
  } catch (...) {
    // A half-merged cache is worth nothing: start again next time.
    clear();
    throw;
  }
  if (inTransaction) {
    _sequence.reset();
  } else {
    _sequence = sequence;
  }
  return _list();
}

void SheetTradesCache::readAhead(db::AppDatabase& database, const std::string& sheetId, bool includeMergeChildren) {
  // Inside a transaction the next read reads everything anyway, and drops it.
  _ahead = read(database, sheetId, includeMergeChildren);
}

SheetTradesCache::Entry SheetTradesCache::_entryFor(db::Statement& st, int64_t rowid, Entry* previous, bool take,
                                                   db::CopiedRow& scratch, std::vector<Pending>& pending,
                                                   size_t index) {
  scratch.copyFrom(st, 0, db::tradesTable().cellKinds());
  if (previous && previous->trade && previous->digest == scratch.digest()) {
    Entry reused{rowid, previous->digest, take ? std::move(previous->trade) : previous->trade, previous->createdAt,
                 previous->idHash};
    return reused;
  }
  pending.push_back(Pending{index, std::move(scratch), nullptr, {}, {}});
  scratch = db::CopiedRow();
  return Entry{rowid, {}, nullptr};
}

void SheetTradesCache::_makeTrades(std::vector<Entry>& entries, std::vector<Pending>& pending) {
  if (pending.empty()) return;
  std::vector<std::string> skipped(pending.size());
  db::forEachSlice(pending.size(), kRowsPerSlice, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      Pending& p = pending[i];
      try {
        entries[p.index].trade = std::make_shared<const db::Trade>(db::tradesTable().readRow(p.copy));
        entries[p.index].digest = p.copy.digest();
        entries[p.index].takeKeysOfTrade();
      } catch (const db::InvalidDataError& e) {
        skipped[i] = "Skipped trade " + p.copy.columnText(0) + ": " + e.what();
      }
    }
  });
  for (const auto& line : skipped)
    if (!line.empty()) debugLog("Trades", line);
  std::erase_if(entries, [](const Entry& e) { return !e.trade; });
}

void SheetTradesCache::_readAll(db::Connection& conn, std::unique_lock<db::ConnectionMutex>& lock,
                                uint64_t sequence, bool inTransaction) {
  const int rowidColumn = static_cast<int>(db::tradesTable().columnSpecs().size());

  std::unordered_map<int64_t, size_t> previous;
  previous.reserve(_rows.size());
  for (size_t i = 0; i < _rows.size(); ++i) previous.emplace(_rows[i].rowid, i);

  std::vector<Entry> next;
  // The rows to parse go to the workers a batch at a time while the rest are copied; a
  // worker writes only into its batch, as `next` still grows.
  // Copies already parsed, handed back for the next rows: a copy made on this thread and
  // let go of on a worker made the two wait on each other's allocator, row after row.
  // Declared before the workers, which end first.
  std::mutex spareMutex;
  std::vector<db::CopiedRow> spare;
  std::deque<PendingBatch> batches;
  std::unique_ptr<db::BatchPipeline<PendingBatch>> workers;
  auto makeBatch = [&spareMutex, &spare](PendingBatch& batch) {
    for (Pending& p : batch.rows) {
      try {
        p.trade = releasedElsewhere(db::tradesTable().readRow(p.copy));
        p.digest = p.copy.digest();
      } catch (const db::InvalidDataError& e) {
        p.skipped = "Skipped trade " + p.copy.columnText(0) + ": " + e.what();
      }
    }
    // The stored bytes go back as soon as they are parsed: held until the read ends,
    // every row's bytes sat beside its parsed trade.
    std::lock_guard hold(spareMutex);
    for (Pending& p : batch.rows) spare.push_back(std::move(p.copy));
  };
  db::CopiedRow scratch;
  // Taken all at once when this thread's run out: a lock per row had this thread wait for
  // the workers (and the scheduler) thousands of times a read.
  std::vector<db::CopiedRow> taken;
  const auto nextScratch = [&] {
    if (taken.empty()) {
      std::lock_guard hold(spareMutex);
      taken.swap(spare);
    }
    if (taken.empty()) return db::CopiedRow();
    db::CopiedRow copy = std::move(taken.back());
    taken.pop_back();
    return copy;
  };
  // Inside a transaction this thread keeps the connection anyway.
  bool mayPause = !inTransaction;
  for (bool complete = false; !complete;) {
    // A new start drops what the workers made of the rows read before.
    workers.reset();
    batches.clear();
    workers = std::make_unique<db::BatchPipeline<PendingBatch>>(makeBatch, kMinRowsForWorkers / kRowsPerBatch);
    next.clear();
    next.reserve(_rows.size());
    db::Statement st = conn.prepare(selectWithRowid("") + " WHERE " + predicateFor(_includeMergeChildren));
    bindPredicate(st, _sheetId, _includeMergeChildren);
    db::PausingRead read(conn, lock, mayPause, sequence);
    while (read.next(st)) {
      const int64_t rowid = st.columnInt(rowidColumn);
      auto it = previous.find(rowid);
      if (batches.empty() || batches.back().rows.size() == kRowsPerBatch) {
        if (!batches.empty()) workers->post(batches.back());
        batches.emplace_back().rows.reserve(kRowsPerBatch);
      }
      // Moved out: a failure below clears the whole cache anyway, and a row moved out
      // before a new start is only parsed again.
      const size_t queued = batches.back().rows.size();
      next.push_back(_entryFor(st, rowid, it != previous.end() ? &_rows[it->second] : nullptr, /*take=*/true, scratch,
                               batches.back().rows, next.size()));
      if (batches.back().rows.size() != queued) scratch = nextScratch();
    }
    if (!batches.empty() && !batches.back().rows.empty()) workers->post(batches.back());
    complete = read.complete();
    mayPause = false;
  }
  // The stored bytes are all copied: other readers and writers may go on while the last
  // cells are parsed, and the pages they came from are given back.
  conn.releaseMemory();
  lock.unlock();
  workers->finish();
  for (PendingBatch& batch : batches) {
    for (Pending& p : batch.rows) {
      if (!p.trade) {
        debugLog("Trades", p.skipped);
        continue;
      }
      next[p.index].trade = std::move(p.trade);
      next[p.index].digest = p.digest;
      next[p.index].takeKeysOfTrade();
    }
  }
  workers.reset();
  batches.clear();
  std::erase_if(next, [](const Entry& e) { return !e.trade; });

  // Sorted by keys copied out of the trades: comparing through the pointers visits every
  // trade again, each time.
  struct Key {
    int64_t createdAt;
    int64_t rowid;
    size_t index;
  };
  std::vector<Key> order;
  order.reserve(next.size());
  for (size_t i = 0; i < next.size(); ++i) order.push_back(Key{next[i].createdAt, next[i].rowid, i});
  const auto before = [](const Key& a, const Key& b) { return listedBefore(a.createdAt, a.rowid, b.createdAt, b.rowid); };
  // Rows mostly come as they were made, oldest first: the list is then that order turned
  // round (keys are unique, so no two rows tie).
  if (std::adjacent_find(order.begin(), order.end(), [&](const Key& a, const Key& b) { return !before(b, a); }) ==
      order.end()) {
    std::reverse(order.begin(), order.end());
  } else if (!std::is_sorted(order.begin(), order.end(), before)) {
    std::sort(order.begin(), order.end(), before);
  }
  std::vector<Entry> sorted;
  sorted.reserve(next.size());
  for (const Key& k : order) sorted.push_back(std::move(next[k.index]));
  _rows = std::move(sorted);
}

void SheetTradesCache::_readChanged(db::Connection& conn, const std::set<int64_t>& rowids,
                                    std::unique_lock<db::ConnectionMutex>& lock) {
  const int rowidColumn = static_cast<int>(db::tradesTable().columnSpecs().size());

  // Where the changed rows are now.
  std::unordered_map<int64_t, size_t> oldAt;
  for (size_t i = 0; i < _rows.size(); ++i)
    if (rowids.count(_rows[i].rowid)) oldAt.emplace(_rows[i].rowid, i);

  // The changed rows that belong to the sheet, as they are stored now. Nothing is changed
  // in the cache until every row is read.
  std::vector<Entry> fresh;
  std::vector<Pending> pending;
  db::CopiedRow scratch;
  std::vector<int64_t> chunk;
  auto readChunk = [&] {
    size_t size = kChunkSizes[std::size(kChunkSizes) - 1];
    for (size_t s : kChunkSizes)
      if (s >= chunk.size()) {
        size = s;
        break;
      }
    std::string in;
    for (size_t i = 0; i < size; ++i) in += i ? ", ?" : "?";
    db::Statement st = conn.prepare(selectWithRowid(std::string(", (") + predicateFor(_includeMergeChildren) + ")") +
                                    " WHERE rowid IN (" + in + ")");
    int next = bindPredicate(st, _sheetId, _includeMergeChildren);
    for (size_t i = 0; i < size; ++i) st.bind(next + static_cast<int>(i), chunk[std::min(i, chunk.size() - 1)]);
    while (st.step()) {
      if (st.columnInt(rowidColumn + 1) == 0) continue;  // another sheet's, deleted, ...
      const int64_t rowid = st.columnInt(rowidColumn);
      auto it = oldAt.find(rowid);
      fresh.push_back(_entryFor(st, rowid, it != oldAt.end() ? &_rows[it->second] : nullptr, /*take=*/false,
                                scratch, pending, fresh.size()));
    }
    chunk.clear();
  };
  for (int64_t rowid : rowids) {
    chunk.push_back(rowid);
    if (chunk.size() == kChunkSizes[std::size(kChunkSizes) - 1]) readChunk();
  }
  if (!chunk.empty()) readChunk();
  lock.unlock();
  _makeTrades(fresh, pending);

  // Mostly a cell edit: the same rows, in the same places.
  std::unordered_map<int64_t, size_t> freshAt;
  for (size_t i = 0; i < fresh.size(); ++i) freshAt.emplace(fresh[i].rowid, i);
  bool inPlace = true;
  bool joined = false;  // a row not cached under its rowid before
  for (int64_t rowid : rowids) {
    auto o = oldAt.find(rowid);
    auto f = freshAt.find(rowid);
    if (o == oldAt.end() && f == freshAt.end()) continue;
    if (o == oldAt.end() || f == freshAt.end()) {
      inPlace = false;
      joined = joined || f != freshAt.end();
      continue;
    }
    const db::Trade& before = *_rows[o->second].trade;
    const db::Trade& now = *fresh[f->second].trade;
    if (before.id != now.id) {
      inPlace = false;
      joined = true;
    } else if (before.createdAt != now.createdAt) {
      inPlace = false;
    }
  }
  if (inPlace) {
    for (auto& e : fresh) _rows[oldAt.at(e.rowid)] = std::move(e);
    return;
  }

  // A joining row replaces any entry of its id (ids are unique; rowids of one id may not be).
  // Entries are matched by the hash of their id first: only a match visits the trade.
  std::vector<std::pair<uint64_t, std::string_view>> joiningIds;
  if (joined)
    for (const auto& e : fresh) joiningIds.emplace_back(e.idHash, e.trade->id);
  auto leaves = [&](const Entry& e) {
    for (const auto& [hash, id] : joiningIds)
      if (e.idHash == hash && e.trade->id == id) return true;
    return false;
  };
  std::vector<bool> gone(_rows.size(), false);
  for (const auto& [rowid, at] : oldAt) gone[at] = true;

  const auto before = [](const Entry& a, const Entry& b) {
    return listedBefore(a.createdAt, a.rowid, b.createdAt, b.rowid);
  };
  std::sort(fresh.begin(), fresh.end(), before);
  if (fresh.size() <= kFewRowsInPlace) {
    // A few rows went or came (a delete, its undo): the entries move up or down within the
    // list they are in, not into a new one of every entry (some 10 MB fresh from the system
    // at 200,000 trades). Each row then goes in after the entries listed before it, as below.
    if (!joiningIds.empty())
      for (size_t i = 0; i < _rows.size(); ++i) gone[i] = gone[i] || leaves(_rows[i]);
    size_t kept = 0;
    for (size_t i = 0; i < _rows.size(); ++i)
      if (!gone[i]) {
        if (kept != i) _rows[kept] = std::move(_rows[i]);
        ++kept;
      }
    _rows.erase(_rows.begin() + static_cast<std::ptrdiff_t>(kept), _rows.end());
    for (auto& e : fresh) _rows.insert(std::upper_bound(_rows.begin(), _rows.end(), e, before), std::move(e));
    return;
  }
  // Each changed row goes in before the first entry listed after it: found by a search of
  // the held order (entries leaving are still in their places for it), so that the merge
  // below only moves entries and compares none.
  std::vector<size_t> placeOf(fresh.size());
  for (size_t k = 0; k < fresh.size(); ++k)
    placeOf[k] = static_cast<size_t>(std::upper_bound(_rows.begin(), _rows.end(), fresh[k], before) - _rows.begin());
  std::vector<Entry> merged;
  merged.reserve(_rows.size() + fresh.size());
  size_t f = 0;
  for (size_t i = 0; i < _rows.size(); ++i) {
    while (f < fresh.size() && placeOf[f] == i) merged.push_back(std::move(fresh[f++]));
    if (gone[i] || (!joiningIds.empty() && leaves(_rows[i]))) continue;
    merged.push_back(std::move(_rows[i]));
  }
  for (; f < fresh.size(); ++f) merged.push_back(std::move(fresh[f]));
  _rows = std::move(merged);
}

}  // namespace vp::state
