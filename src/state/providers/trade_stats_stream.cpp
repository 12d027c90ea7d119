#include "state/providers/trade_stats_stream.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>

#include "data/database/app_database.h"
#include "data/database/daos/stats_dao.h"
#include "services/platform/worker_pool.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/first_read_on_worker.h"
#include "state/providers/idle_memory.h"

namespace vp::state {

namespace {

// Past this many trades written in one go the whole list is read again.
constexpr size_t kMaxTradesFollowed = 128;
// In-place emissions remembered for changedSince.
constexpr size_t kChangesKept = 64;
constexpr size_t kNone = detail::kNoPlace;
// Rows freed on a worker from this many on (a few thousand free in well under a ms).
constexpr size_t kMinRowsFreedOnWorker = 8192;

// The order the statistics DAO reads a sheet's rows in: newest entry date first, rows
// without one last, equal dates by trade id.
bool listedBefore(const db::TradeStatsDataData& a, const db::TradeStatsDataData& b) {
  if (a.entryDate != b.entryDate) {
    if (!a.entryDate || !b.entryDate) return a.entryDate.has_value();
    return *a.entryDate > *b.entryDate;
  }
  return a.tradeId < b.tradeId;
}

}  // namespace

uint64_t tradeIdHash(std::string_view tradeId) { return std::hash<std::string_view>()(tradeId); }

TradeStatsStream::RowsIndex TradeStatsStream::indexRows(const TradeStatsRows& rows) {
  RowsIndex index;
  index.idHashes.reserve(rows.size() + kMaxTradesFollowed);
  // Rows read in turn share their texts' blocks: a block is counted once per run of it.
  const SharedText* last = nullptr;
  size_t run = 0;
  auto countRun = [&] {
    if (last && run && !(*last)->empty()) index.assets[**last] += run;
  };
  for (const auto& row : rows) {
    index.idHashes.push_back(tradeIdHash(row.tradeId));
    if (last && row.asset.sameBlock(*last)) {
      ++run;
      continue;
    }
    countRun();
    last = row.asset ? &row.asset : nullptr;
    run = 1;
  }
  countRun();
  return index;
}

struct TradeStatsStream::Update {
  bool whole = false;
  std::shared_ptr<const PreparedDomain> prepared;  // with a whole list read on a worker
  bool readAll = false;  // the commits cannot be followed: everything is to be read again
  TradeStatsRows rows;  // whole: every row; else the changed trades' rows still in the list
  std::vector<std::string> tradeIds;
  std::optional<std::string> error;
  std::optional<RowsIndex> index;  // with a whole list read on another thread
};

struct TradeStatsStream::Follow {
  std::shared_ptr<db::AppDatabase> db;
  std::string sheetId;
  std::optional<std::string> context;
  // One read at a time, so that reads and the sequence they leave stay in order.
  std::mutex mutex;
  std::optional<uint64_t> sequence;  // the change the last rows read are current with
  bool loading = false;              // a whole read is still on a worker
  bool wholeOnWorker = false;        // whole reads after the first go to a worker too
  // How many rows the stream holds, set on its thread. A sheet that grows large after a
  // small start (a first import) is followed as one that started large.
  std::atomic<size_t> held{0};
  // The domain list's filter, once its holder has told it.
  std::mutex domainMutex;
  std::optional<PreparedDomain> domainFilter;
  // On a worker, after a whole read: the domain list of `rows` under the filter told.
  std::shared_ptr<const PreparedDomain> prepare(const TradeStatsRows& rows) {
    auto made = std::make_shared<PreparedDomain>();
    {
      // Untold (a stream just made, as after an import, is read before its holder asks),
      // the list is made under the filter most lists have: nothing hidden, no currency.
      std::lock_guard lock(domainMutex);
      if (domainFilter) {
        made->hidden = domainFilter->hidden;
        made->currency = domainFilter->currency;
      }
    }
    made->list = std::make_shared<std::vector<TradeStats>>(buildDomainTradeStats(rows, made->hidden, made->currency));
    made->idHashes.reserve(made->list->size() + 64);
    for (const auto& trade : *made->list) made->idHashes.push_back(tradeIdHash(trade.tradeId));
    return made;
  }
  bool large() const {
    return wholeOnWorker || held.load(std::memory_order_relaxed) > static_cast<size_t>(kMaxTradesReadInPlace);
  }

  // Updates read and not yet applied, oldest first: whichever way each was handed on, they
  // are applied in the order they were read.
  std::mutex queueMutex;
  std::deque<Update> queued;
  bool drainAsked = false;  // a drain is posted, or running, on the owner's thread

  // Under `mutex`: what changed since the last read, else (or with `whole`) everything;
  // with `wholeHere` false, what cannot be followed is left to a whole read on a worker.
  Update read(bool whole, bool wholeHere = true) {
    Update u;
    try {
      uint64_t seq = 0;
      std::optional<db::StatsDao::ChangedRows> changed;
      if (sequence && !whole)
        changed = db->statsDao().getStatsForSheetChangedSince(sheetId, context, *sequence, kMaxTradesFollowed, seq);
      if (changed) {
        u.tradeIds = std::move(changed->tradeIds);
        u.rows = std::move(changed->rows);
      } else if (!wholeHere && sequence && !whole) {
        u.readAll = true;
        return u;
      } else {
        u.whole = true;
        u.rows = db->statsDao().getStatsForSheetNewestFirstAt(sheetId, context, seq);
      }
      sequence = seq;
    } catch (...) {
      u.error = detail::exceptionText(std::current_exception());
    }
    return u;
  }
};

std::shared_ptr<TradeStatsStream> TradeStatsStream::follow(std::shared_ptr<db::AppDatabase> db, std::string sheetId,
                                                           std::optional<std::string> context, bool readOnWorker) {
  auto stream = std::make_shared<TradeStatsStream>();
  auto f = std::make_shared<Follow>();
  f->db = db;
  f->sheetId = std::move(sheetId);
  f->context = std::move(context);
  stream->_follow = f;
  std::weak_ptr<TradeStatsStream> weak = stream;
  const void* owner = stream->ownerThread();
  // Applies what is queued, one update at a time: one that a listener's commit queues
  // meanwhile waits for those before it.
  auto drain = [weak, f] {
    for (;;) {
      Update next;
      {
        std::lock_guard lock(f->queueMutex);
        if (f->queued.empty()) {
          f->drainAsked = false;
          return;
        }
        next = std::move(f->queued.front());
        f->queued.pop_front();
      }
      auto self = weak.lock();
      if (!self) {
        std::lock_guard lock(f->queueMutex);
        f->queued.clear();
        f->drainAsked = false;
        return;
      }
      try {
        self->_apply(std::move(next));
      } catch (...) {
        // What is left goes with the next delivery.
        std::lock_guard lock(f->queueMutex);
        f->drainAsked = false;
        throw;
      }
    }
  };
  auto deliver = [owner, f, drain](Update u) {
    {
      std::lock_guard lock(f->queueMutex);
      f->queued.push_back(std::move(u));
      if (f->drainAsked) return;
      f->drainAsked = true;
    }
    // A large sheet's commit made on the application's thread is put in place after the
    // event loop has turned once: the trades list follows the same commit at once and the
    // grid repaints for it, and with those in the same turn the thread was held for all
    // three. Posted from inside the next pass of posted events, the drain waits for the
    // pass after it, with input and timers in between.
    auto* app = QCoreApplication::instance();
    if (f->large() && app && QThread::currentThread() == app->thread() && owner == detail::currentThreadToken()) {
      QMetaObject::invokeMethod(
          app, [app, drain] { QMetaObject::invokeMethod(app, drain, Qt::QueuedConnection); }, Qt::QueuedConnection);
      return;
    }
    detail::runOnThreadOf(owner, drain);
  };
  auto run = [f, deliver] {
    Update u;
    auto* app = QCoreApplication::instance();
    const bool offThread = app && QThread::currentThread() != app->thread();
    {
      std::lock_guard lock(f->mutex);
      // The hand-over of the first read catches up with what it missed.
      if (f->loading) return;
      // A whole read on the application's thread would hold it: a worker does it.
      const bool wholeHere = !f->large() || !app || offThread;
      u = f->read(false, wholeHere);
    }
    // A whole list read on another thread (an import's commit) comes with its domain list.
    if (u.whole && offThread) {
      u.prepared = f->prepare(u.rows);
      u.index = indexRows(u.rows);
    }
    deliver(std::move(u));
  };
  f->wholeOnWorker = readOnWorker;
  stream->_run = run;
  stream->_self = stream;
  stream->setWatch(db->watchTables({"trades", "trade_stats_data"}, run));
  if (!readOnWorker) {
    run();
    return stream;
  }
  f->loading = true;
  // Started once the screen that asked is built: the read holds the connection while
  // SQLite scans and sorts, and the build's own small reads would wait for it.
  auto begin = [f, run, owner, weak] {
    vp::workerPool().start([f, run, owner, weak] {
      auto rows = std::make_shared<std::optional<TradeStatsRows>>();
      uint64_t sequence = 0;
      std::shared_ptr<const PreparedDomain> prepared;
      auto index = std::make_shared<std::optional<RowsIndex>>();
      try {
        *rows = f->db->statsDao().getStatsForSheetNewestFirst(f->sheetId, sequence);
        prepared = f->prepare(**rows);
        *index = indexRows(**rows);
      } catch (...) {
        // The hand-over reads again and reports the failure.
      }
      // What the read went through on the way is free now: back to the system with it.
      trimFreedMemory();
      detail::runOnThreadOf(owner, [f, run, weak, rows, sequence, prepared, index] {
        _takeWholeRead(f, weak, *rows, sequence, prepared, std::move(*index));
        // Commits while the worker read: only what they wrote is read again.
        run();
      });
    });
  };
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(begin), Qt::QueuedConnection);
  return stream;
}

TradeStatsStream::~TradeStatsStream() {
  stopWatch();
  // An import's last step lets go of the sheet's stream on the UI thread.
  auto rows = _moveStateOut().value;
  if (rows && rows->size() >= kMinRowsFreedOnWorker) letGoOnWorker(std::make_shared<TradeStatsRows>(std::move(*rows)));
}

uint64_t TradeStatsStream::_nextId() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

bool TradeStatsStream::readingWhole() const {
  std::lock_guard lock(_follow->mutex);
  return _follow->loading;
}

bool TradeStatsStream::updatesQueued() const {
  {
    std::lock_guard lock(_follow->queueMutex);
    if (!_follow->queued.empty()) return true;
  }
  return PendingTradesRead::any(_follow->db.get(), _follow->sheetId);
}

namespace {
struct PendingReads {
  std::mutex mutex;
  std::map<std::pair<const void*, std::string>, int> count;
};
PendingReads& pendingReads() {
  static PendingReads reads;
  return reads;
}
}  // namespace

PendingTradesRead::PendingTradesRead(const void* db, std::string sheetId) : _db(db), _sheetId(std::move(sheetId)) {
  auto& reads = pendingReads();
  std::lock_guard lock(reads.mutex);
  ++reads.count[{_db, _sheetId}];
}

PendingTradesRead::~PendingTradesRead() {
  auto& reads = pendingReads();
  std::lock_guard lock(reads.mutex);
  auto it = reads.count.find({_db, _sheetId});
  if (it != reads.count.end() && --it->second <= 0) reads.count.erase(it);
}

bool PendingTradesRead::any(const void* db, const std::string& sheetId) {
  auto& reads = pendingReads();
  std::lock_guard lock(reads.mutex);
  return reads.count.count({db, sheetId}) > 0;
}

std::optional<std::vector<std::string>> TradeStatsStream::changedSince(uint64_t revision) const {
  if (revision == _revision) return std::vector<std::string>{};
  if (revision < _wholeAt || revision > _revision) return std::nullopt;
  if (_changes.empty() || _changes.front().revision > revision + 1) return std::nullopt;
  std::set<std::string> ids;
  for (const auto& c : _changes)
    if (c.revision > revision) ids.insert(c.tradeIds.begin(), c.tradeIds.end());
  return std::vector<std::string>(ids.begin(), ids.end());
}

void TradeStatsStream::setDomainFilter(const TextSet& hidden, const std::optional<std::string>& currency) {
  std::lock_guard lock(_follow->domainMutex);
  if (_follow->domainFilter && _follow->domainFilter->hidden == hidden && _follow->domainFilter->currency == currency)
    return;
  _follow->domainFilter = PreparedDomain{hidden, currency, nullptr, {}};
}

std::shared_ptr<std::vector<TradeStats>> TradeStatsStream::takeDomainList(uint64_t revision, const TextSet& hidden,
                                                                          const std::optional<std::string>& currency,
                                                                          std::vector<uint64_t>* idHashes) {
  if (!_prepared || _preparedAt != revision || _prepared->hidden != hidden || _prepared->currency != currency)
    return nullptr;
  auto list = _prepared->list;
  if (idHashes) *idHashes = _prepared->idHashes;
  _prepared.reset();
  ++_domainListsTaken;
  return list;
}

void TradeStatsStream::_apply(Update u) {
  _applyUpdate(std::move(u));
  _follow->held = state().value ? state().value->size() : 0;
}

void TradeStatsStream::_applyUpdate(Update u) {
  if (u.error) {
    setError(*u.error);
    return;
  }
  if (u.whole) {
    ++_wholeReads;
    _replaceAll(std::move(u.rows), std::move(u.prepared), std::move(u.index));
    return;
  }
  if (u.readAll) {
    _readAllAgain();
    return;
  }
  if (!state().value || !_applyInPlace(u.tradeIds, u.rows)) _readAllAgain();
}

namespace {

// The trades whose rows differ between `held` and `fresh` (sorted, unique), or nullopt past
// kMaxTradesFollowed. Mostly the lists are the same rows in the same places, with a row
// more or less: they are walked side by side, and matched by trade id only from the first
// place where that does not hold.
std::optional<std::vector<std::string>> changedTrades(const TradeStatsRows& held, const TradeStatsRows& fresh) {
  std::vector<std::string> ids;
  size_t i = 0, j = 0;
  while (i < held.size() && j < fresh.size() && ids.size() <= kMaxTradesFollowed) {
    if (held[i].tradeId == fresh[j].tradeId) {
      if (!(held[i] == fresh[j])) ids.push_back(held[i].tradeId);
      ++i, ++j;
    } else if (j + 1 < fresh.size() && fresh[j + 1].tradeId == held[i].tradeId) {
      ids.push_back(fresh[j++].tradeId);  // joined
    } else if (i + 1 < held.size() && held[i + 1].tradeId == fresh[j].tradeId) {
      ids.push_back(held[i++].tradeId);  // gone
    } else {
      break;
    }
  }
  if (i < held.size() && j < fresh.size() && ids.size() <= kMaxTradesFollowed) {
    std::unordered_map<std::string_view, size_t> heldAt;
    heldAt.reserve(held.size() - i);
    for (size_t k = i; k < held.size(); ++k) heldAt.emplace(held[k].tradeId, k);
    std::vector<bool> seen(held.size() - i, false);
    for (size_t k = j; k < fresh.size() && ids.size() <= kMaxTradesFollowed; ++k) {
      auto it = heldAt.find(fresh[k].tradeId);
      if (it == heldAt.end()) {
        ids.push_back(fresh[k].tradeId);
        continue;
      }
      seen[it->second - i] = true;
      if (!(held[it->second] == fresh[k])) ids.push_back(fresh[k].tradeId);
    }
    for (size_t k = i; k < held.size() && ids.size() <= kMaxTradesFollowed; ++k)
      if (!seen[k - i]) ids.push_back(held[k].tradeId);
  } else {
    for (; i < held.size() && ids.size() <= kMaxTradesFollowed; ++i) ids.push_back(held[i].tradeId);
    for (; j < fresh.size() && ids.size() <= kMaxTradesFollowed; ++j) ids.push_back(fresh[j].tradeId);
  }
  if (ids.size() > kMaxTradesFollowed) return std::nullopt;
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

}  // namespace

void TradeStatsStream::_replaceAll(TradeStatsRows rows, std::shared_ptr<const PreparedDomain> prepared,
                                   std::optional<RowsIndex> index) {
  _prepared.reset();
  // Read here (a small sheet, or no application): indexed here too.
  if (!index || index->idHashes.size() != rows.size()) index = indexRows(rows);
  if (state().kind == AsyncValue<TradeStatsRows>::Kind::data && state().value) {
    // A whole read that changed a few trades (a row deleted, one joining) is passed on as
    // a change of those, so that what follows the list changes only their records.
    if (auto changed = changedTrades(*state().value, rows)) {
      if (changed->empty()) return;
      ++_revision;
      _changes.push_back({_revision, std::move(*changed)});
      while (_changes.size() > kChangesKept) _changes.pop_front();
      _heldIdHashes = std::move(index->idHashes);
      _assetCounts = std::move(index->assets);
      auto gone = std::make_shared<TradeStatsRows>(std::move(rows));
      updateState([&](AsyncValue<TradeStatsRows>& s) { std::swap(*s.value, *gone); });
      // The rows replaced are let go on a worker: freeing 50,000 of them holds the thread.
      if (_follow->large() && QCoreApplication::instance() &&
          QThread::currentThread() == QCoreApplication::instance()->thread())
        vp::workerPool().start([gone = std::move(gone)]() mutable { gone.reset(); });
      return;
    }
  }
  // Moved on before the news goes out: dependents ask for it while they are made again.
  _wholeAt = ++_revision;
  _changes.clear();
  _heldIdHashes = std::move(index->idHashes);
  _assetCounts = std::move(index->assets);
  if (prepared && prepared->list) {
    _prepared = std::move(prepared);
    _preparedAt = _revision;
  }
  setData(std::move(rows));
  // Taken while the dependents were made again, or not wanted.
  _prepared.reset();
}

std::vector<size_t> TradeStatsStream::_heldPlaces(const std::vector<std::string>& tradeIds) {
  if (tradeIds.empty() || !state().value) return std::vector<size_t>(tradeIds.size(), kNone);
  const TradeStatsRows& held = *state().value;
  if (_heldIdHashes.size() != held.size()) {
    _heldIdHashes.clear();
    _heldIdHashes.reserve(held.size() + kMaxTradesFollowed);
    for (const auto& row : held) _heldIdHashes.push_back(tradeIdHash(row.tradeId));
  }
  return detail::placesByHash(_heldIdHashes, tradeIds, [&](size_t i) -> const std::string& { return held[i].tradeId; });
}

std::vector<const db::TradeStatsDataData*> TradeStatsStream::heldRowsOf(const std::vector<std::string>& tradeIds) {
  std::vector<const db::TradeStatsDataData*> rows(tradeIds.size(), nullptr);
  const auto places = _heldPlaces(tradeIds);
  for (size_t k = 0; k < tradeIds.size(); ++k)
    if (places[k] != kNone) rows[k] = &(*state().value)[places[k]];
  return rows;
}

std::vector<std::string> TradeStatsStream::assets() const {
  std::vector<std::string> codes;
  codes.reserve(_assetCounts.size());
  for (const auto& [code, count] : _assetCounts)
    if (count > 0) codes.push_back(code);
  return codes;
}

bool TradeStatsStream::_applyInPlace(const std::vector<std::string>& tradeIds, TradeStatsRows& fresh) {
  const TradeStatsRows& held = *state().value;
  auto slotOf = [&](const std::string& id) -> size_t {
    auto it = std::lower_bound(tradeIds.begin(), tradeIds.end(), id);
    return it != tradeIds.end() && *it == id ? static_cast<size_t>(it - tradeIds.begin()) : kNone;
  };
  const std::vector<size_t> heldAt = _heldPlaces(tradeIds);
  std::vector<size_t> freshAt(tradeIds.size(), kNone);
  for (size_t i = 0; i < fresh.size(); ++i)
    if (size_t k = slotOf(fresh[i].tradeId); k != kNone) freshAt[k] = i;
  std::vector<std::string> changed;
  // Rows that join the list, or move in it (a new entry date): taken out where they were
  // and put in where the read's order puts them.
  std::vector<size_t> joining;
  std::vector<size_t> gone;
  for (size_t k = 0; k < tradeIds.size(); ++k) {
    if (heldAt[k] == kNone) {
      if (freshAt[k] != kNone) {
        joining.push_back(k);
        changed.push_back(tradeIds[k]);
      }
      continue;
    }
    if (freshAt[k] == kNone) {
      gone.push_back(heldAt[k]);
      changed.push_back(tradeIds[k]);
      continue;
    }
    const auto& before = held[heldAt[k]];
    const auto& now = fresh[freshAt[k]];
    if (before.entryDate != now.entryDate) {
      gone.push_back(heldAt[k]);
      joining.push_back(k);
      changed.push_back(tradeIds[k]);
      continue;
    }
    if (!(before == now)) changed.push_back(tradeIds[k]);
  }
  const bool wasData = state().kind == AsyncValue<TradeStatsRows>::Kind::data;
  if (changed.empty() && wasData) return true;
  ++_revision;
  _changes.push_back({_revision, changed});
  while (_changes.size() > kChangesKept) _changes.pop_front();
  // The assets counted follow: each trade's held row out, its fresh one in.
  auto count = [&](const db::TradeStatsDataData& row, bool in) {
    if (!row.asset || row.asset->empty()) return;
    auto it = _assetCounts.find(*row.asset);
    if (in) {
      if (it == _assetCounts.end()) it = _assetCounts.emplace(*row.asset, 0).first;
      ++it->second;
    } else if (it != _assetCounts.end() && --it->second == 0) {
      _assetCounts.erase(it);
    }
  };
  for (size_t k = 0; k < tradeIds.size(); ++k) {
    if (heldAt[k] != kNone) count(held[heldAt[k]], false);
    if (freshAt[k] != kNone) count(fresh[freshAt[k]], true);
  }
  updateState([&](AsyncValue<TradeStatsRows>& s) {
    s.kind = AsyncValue<TradeStatsRows>::Kind::data;
    s.error.clear();
    auto& rows = *s.value;
    std::vector<bool> moves(tradeIds.size(), false);
    for (size_t k : joining) moves[k] = true;
    for (size_t k = 0; k < tradeIds.size(); ++k)
      if (heldAt[k] != kNone && freshAt[k] != kNone && !moves[k]) rows[heldAt[k]] = std::move(fresh[freshAt[k]]);
    if (gone.empty() && joining.empty()) return;
    // Each row that joins goes where the read's order puts it among the rows as they were.
    std::sort(gone.begin(), gone.end());
    std::vector<std::tuple<size_t, db::TradeStatsDataData, uint64_t>> coming;
    coming.reserve(joining.size());
    for (size_t k : joining) {
      auto& row = fresh[freshAt[k]];
      const auto at = static_cast<size_t>(std::upper_bound(rows.begin(), rows.end(), row, listedBefore) - rows.begin());
      coming.emplace_back(at, std::move(row), tradeIdHash(tradeIds[k]));
    }
    std::sort(coming.begin(), coming.end(), [](const auto& a, const auto& b) {
      if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) < std::get<0>(b);
      return listedBefore(std::get<1>(a), std::get<1>(b));
    });
    // The hashes follow the rows, place for place.
    detail::movePlaces(rows, _heldIdHashes, gone, coming);
  });
  return true;
}

void TradeStatsStream::_takeWholeRead(const std::shared_ptr<Follow>& f, const std::weak_ptr<TradeStatsStream>& weak,
                                      std::optional<TradeStatsRows>& rows, uint64_t sequence,
                                      std::shared_ptr<const PreparedDomain> prepared,
                                      std::optional<RowsIndex> index) {
  Update u;
  {
    std::lock_guard lock(f->mutex);
    f->loading = false;
    if (rows.has_value()) {
      u.whole = true;
      u.rows = std::move(*rows);
      u.prepared = std::move(prepared);
      u.index = std::move(index);
      f->sequence = sequence;
    } else {
      u = f->read(true);
    }
  }
  if (auto self = weak.lock()) self->_apply(std::move(u));
}

void TradeStatsStream::_readAllAgain() {
  auto* app = QCoreApplication::instance();
  if (!_follow->large() || !app || QThread::currentThread() != app->thread()) {
    _readAllNow();
    return;
  }
  std::shared_ptr<Follow> f = _follow;
  {
    std::lock_guard lock(f->mutex);
    // The read under way catches up with this change once it is in.
    if (f->loading) return;
    f->loading = true;
  }
  // The held rows stay as they are meanwhile; commits in between are read once it is in.
  std::weak_ptr<TradeStatsStream> weak = _self;
  const void* owner = ownerThread();
  auto run = _run;
  vp::workerPool().start([f, weak, owner, run] {
    auto rows = std::make_shared<std::optional<TradeStatsRows>>();
    uint64_t sequence = 0;
    std::shared_ptr<const PreparedDomain> prepared;
    auto index = std::make_shared<std::optional<RowsIndex>>();
    try {
      *rows = f->db->statsDao().getStatsForSheetNewestFirstAt(f->sheetId, f->context, sequence);
      prepared = f->prepare(**rows);
      *index = indexRows(**rows);
    } catch (...) {
      // The hand-over reads again and reports the failure.
    }
    detail::runOnThreadOf(owner, [f, weak, run, rows, sequence, prepared, index] {
      _takeWholeRead(f, weak, *rows, sequence, prepared, std::move(*index));
      if (run) run();
    });
  });
}

void TradeStatsStream::_readAllNow() {
  Update u;
  {
    std::lock_guard lock(_follow->mutex);
    if (_follow->loading) return;
    u = _follow->read(true);
  }
  _apply(std::move(u));
}

}  // namespace vp::state
