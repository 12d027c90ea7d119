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
#include "data/database/helpers/parallel_slices.h"
#include "data/mappers/trade_stats_mapper.h"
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
// Lists freed on a worker from this many on (a few thousand free in well under a ms).
constexpr size_t kMinRowsFreedOnWorker = 8192;

std::optional<int64_t> entryKey(const TradeStats& t) { return t.entryTime ? t.entryTime : t.entryDate; }

TradeStatsRowRest restOf(const db::TradeStatsDataData& row) {
  return {tradeIdHash(row.tradeId), row.entryAt, row.usePlannedRisk};
}
bool sameRest(const TradeStatsRowRest& a, const TradeStatsRowRest& b) {
  return a.entryAt == b.entryAt && a.usePlannedRisk == b.usePlannedRisk;
}

bool onAppThread() {
  auto* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

// A large list nothing else holds is freed on a worker: 200,000 records held the thread.
void letGo(std::shared_ptr<TradeStatsList> list) {
  if (list && list.use_count() == 1 && list->size() >= kMinRowsFreedOnWorker && onAppThread())
    letGoOnWorker(std::move(list));
}

}  // namespace

uint64_t tradeIdHash(std::string_view tradeId) { return std::hash<std::string_view>()(tradeId); }

bool entryOrderBefore(const TradeStats& a, const TradeStats& b) {
  const auto ka = entryKey(a), kb = entryKey(b);
  if (ka && kb && *ka != *kb) return *ka < *kb;
  if (ka.has_value() != kb.has_value()) return ka.has_value();  // keyed ones first
  return a.tradeId < b.tradeId;
}

bool newestFirstBefore(const TradeStats& a, const TradeStats& b) {
  if (a.entryDate != b.entryDate) {
    if (!a.entryDate || !b.entryDate) return a.entryDate.has_value();
    return *a.entryDate > *b.entryDate;
  }
  return a.tradeId < b.tradeId;
}

// ---- the records ----

// A change of a few trades to put in the list (see Store::pending). Place for place with
// `tradeIds`: where each record is now, and what it becomes (none: it goes).
struct TradeStatsRecords::Patch {
  std::vector<size_t> at;
  std::vector<std::optional<TradeStats>> next;
  std::vector<TradeStatsRowRest> nextRest;
  bool moves = false;  // a record joins, goes or changes its entry: places move
};

TradeStatsRecords::Store::Store() : list(std::make_shared<TradeStatsList>()) {}
TradeStatsRecords::Store::~Store() = default;

const TradeStatsList& TradeStatsRecords::kEmpty() {
  static const TradeStatsList empty;
  return empty;
}

TradeStatsListPtr TradeStatsRecords::shared() const {
  static const TradeStatsListPtr kNoList = std::make_shared<const TradeStatsList>();
  if (!_store) return kNoList;
  list();
  return _store->list;
}

const std::vector<uint32_t>& TradeStatsRecords::newestFirst() const {
  static const std::vector<uint32_t> kNoPlaces;
  if (!_store) return kNoPlaces;
  list();
  return _store->newestFirst;
}

db::TradeStatsDataData TradeStatsRecords::rowAt(size_t place) const {
  const TradeStats& s = list()[place];
  const TradeStatsRowRest& rest = _store->rest[place];
  auto seconds = [](const OptionalInt64& ms) -> OptionalInt64 {
    if (!ms) return std::nullopt;
    return *ms / 1000;
  };
  db::TradeStatsDataData r;
  r.tradeId = s.tradeId;
  r.userId = s.userId;
  r.sheetId = _store->sheetId;
  r.entryDate = seconds(s.entryDate);
  r.entryTime = seconds(s.entryTime);
  r.entryAt = rest.entryAt;
  r.ticker = s.ticker;
  r.session = s.session;
  r.direction = s.direction;
  r.scenarioResult = s.scenarioResult;
  r.tradeResult = s.tradeResult;
  r.rValue = s.rValue;
  r.rValueNet = s.rValueNet;
  r.oneToOne = s.oneToOne;
  r.usePlannedRisk = rest.usePlannedRisk;
  r.followedPlan = s.followedPlan;
  r.entryQuality = s.entryQuality;
  r.maxR = s.maxR;
  r.maeR = s.maeR;
  r.style = s.style;
  r.stopType = s.stopType;
  r.riskDollars = s.riskDollars;
  r.plannedRiskDollars = s.plannedRiskDollars;
  r.quantity = s.quantity;
  r.fee = s.fee;
  r.totalFee = s.totalFee;
  r.pnlGross = s.pnlGross;
  r.pnlNet = s.pnlNet;
  r.rDollars = s.rDollars;
  r.setup = s.setup;
  r.emotionBefore = s.emotionBefore;
  r.mistakeTags = s.mistakeTags;
  r.conditions = s.conditions;
  r.plannedRr = s.plannedRr;
  r.higherTfBias = s.higherTfBias;
  r.exitTime = seconds(s.exitTime);
  r.asset = s.asset;
  return r;
}

std::vector<uint64_t> TradeStatsRecords::idHashes() const {
  std::vector<uint64_t> hashes;
  if (!_store) return hashes;
  list();
  hashes.reserve(_store->rest.size());
  for (const TradeStatsRowRest& rest : _store->rest) hashes.push_back(rest.idHash);
  return hashes;
}

TradeStatsRows TradeStatsRecords::rows() const {
  TradeStatsRows out;
  out.reserve(size());
  for (uint32_t place : newestFirst()) out.push_back(rowAt(place));
  return out;
}

void TradeStatsRecords::Store::settle() {
  const std::unique_ptr<Patch> patch = std::move(pending);
  if (!patch) return;
  // Held elsewhere (a worker reads it): the change goes into a copy.
  if (list.use_count() > 1) list = std::make_shared<TradeStatsList>(*list);
  TradeStatsList& items = *list;
  const size_t n = patch->at.size();
  // Each place in the rows' order goes where that order puts its record.
  auto placeInOrder = [&](uint32_t place) {
    const auto it = std::upper_bound(newestFirst.begin(), newestFirst.end(), place,
                                     [&](uint32_t a, uint32_t b) { return newestFirstBefore(items[a], items[b]); });
    newestFirst.insert(it, place);
  };
  // Takes the places `gone` (sorted) out of the rows' order.
  auto takeOut = [&](const std::vector<size_t>& gone) {
    if (gone.empty()) return;
    std::erase_if(newestFirst, [&](uint32_t p) { return std::binary_search(gone.begin(), gone.end(), p); });
  };
  if (!patch->moves) {
    // Every record keeps its place in the list; one whose entry date moved moves in the
    // rows' order.
    std::vector<size_t> redated;
    for (size_t k = 0; k < n; ++k) {
      if (!patch->next[k]) continue;
      const size_t at = patch->at[k];
      if (items[at].entryDate != patch->next[k]->entryDate) redated.push_back(at);
      items[at] = std::move(*patch->next[k]);
      rest[at] = patch->nextRest[k];
    }
    std::sort(redated.begin(), redated.end());
    takeOut(redated);
    for (size_t at : redated) placeInOrder(static_cast<uint32_t>(at));
    return;
  }
  // Out of their places, then each in where the order puts it among the records as they
  // were; only the records between move.
  std::vector<size_t> gone;
  std::vector<std::tuple<size_t, TradeStats, TradeStatsRowRest>> coming;
  for (size_t k = 0; k < n; ++k) {
    if (patch->at[k] != kNone) gone.push_back(patch->at[k]);
    if (!patch->next[k]) continue;
    const auto place = static_cast<size_t>(
        std::lower_bound(items.begin(), items.end(), *patch->next[k], entryOrderBefore) - items.begin());
    coming.emplace_back(place, std::move(*patch->next[k]), patch->nextRest[k]);
  }
  std::sort(gone.begin(), gone.end());
  std::sort(coming.begin(), coming.end(), [](const auto& a, const auto& b) {
    if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) < std::get<0>(b);
    return entryOrderBefore(std::get<1>(a), std::get<1>(b));
  });
  // The rows' order loses the places that go and follows the others to where they move:
  // a record at place p ends behind the records before it that stay and those that come
  // in at or before p.
  takeOut(gone);
  std::vector<size_t> comingAt;
  comingAt.reserve(coming.size());
  for (const auto& c : coming) comingAt.push_back(std::get<0>(c));
  for (uint32_t& p : newestFirst) {
    const auto before = static_cast<size_t>(std::lower_bound(gone.begin(), gone.end(), size_t(p)) - gone.begin());
    const auto ahead = static_cast<size_t>(std::upper_bound(comingAt.begin(), comingAt.end(), size_t(p)) - comingAt.begin());
    p = static_cast<uint32_t>(p - before + ahead);
  }
  std::vector<uint32_t> landed;
  landed.reserve(coming.size());
  for (size_t c = 0; c < coming.size(); ++c) {
    const size_t place = comingAt[c];
    const auto before = static_cast<size_t>(std::lower_bound(gone.begin(), gone.end(), place) - gone.begin());
    landed.push_back(static_cast<uint32_t>(place - before + c));
  }
  detail::movePlaces(items, rest, gone, coming);
  for (uint32_t place : landed) placeInOrder(place);
}

struct TradeStatsStream::Update {
  bool whole = false;
  std::shared_ptr<const PreparedDomain> prepared;  // with a whole list read on a worker
  bool readAll = false;  // the commits cannot be followed: everything is to be read again
  TradeStatsRows rows;  // whole: every row; else the changed trades' rows still in the list
  std::vector<std::string> tradeIds;
  std::optional<std::string> error;
  std::optional<WholeList> made;  // whole: the records made of the rows on another thread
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
  // On a worker, after a whole read: the domain list of `whole` under the filter told;
  // none under the usual filter (nothing hidden, no currency), whose list is the records.
  // Untold (a stream just made, as after an import, is read before its holder asks), the
  // filter is the usual one.
  std::shared_ptr<const PreparedDomain> prepare(const WholeList& whole) {
    auto made = std::make_shared<PreparedDomain>();
    {
      std::lock_guard lock(domainMutex);
      if (domainFilter) {
        made->hidden = domainFilter->hidden;
        made->currency = domainFilter->currency;
      }
    }
    if (made->hidden.empty() && !made->currency) return nullptr;
    made->list = std::make_shared<std::vector<TradeStats>>(filterDomainTradeStats(*whole.list, made->hidden, made->currency));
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
    // A whole list read on another thread (an import's commit) comes as records, with its
    // domain list.
    if (u.whole && offThread) {
      u.made = makeWholeList(std::move(u.rows));
      u.prepared = f->prepare(*u.made);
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
      auto whole = std::make_shared<std::optional<WholeList>>();
      uint64_t sequence = 0;
      std::shared_ptr<const PreparedDomain> prepared;
      try {
        *whole = makeWholeList(f->db->statsDao().getStatsForSheetNewestFirst(f->sheetId, sequence));
        prepared = f->prepare(**whole);
      } catch (...) {
        // The hand-over reads again and reports the failure.
      }
      // What the read went through on the way (the rows among it) is free now: back to
      // the system with it.
      trimFreedMemory();
      detail::runOnThreadOf(owner, [f, run, weak, whole, sequence, prepared] {
        _takeWholeRead(f, weak, *whole, sequence, prepared);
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
  _moveStateOut();
  if (_store.use_count() == 1 && _store->list->size() >= kMinRowsFreedOnWorker && onAppThread())
    letGoOnWorker(std::move(_store));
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
  // Told by now: what the container made from the records before has let go of them.
  _follow->held = state().value ? state().value->size() : 0;
}

void TradeStatsStream::_applyUpdate(Update u) {
  if (u.error) {
    setError(*u.error);
    return;
  }
  if (u.whole) {
    ++_wholeReads;
    // Read here (a small sheet, or no application): made into records here too.
    WholeList whole = u.made ? std::move(*u.made) : makeWholeList(std::move(u.rows));
    _replaceAll(std::move(whole), std::move(u.prepared));
    return;
  }
  if (u.readAll) {
    _readAllAgain();
    return;
  }
  if (!state().value || !_applyInPlace(u.tradeIds, u.rows)) _readAllAgain();
}

TradeStatsStream::WholeList TradeStatsStream::makeWholeList(TradeStatsRows rows) {
  WholeList whole;
  // Rows read in turn share their texts' blocks: a block is counted once per run of it.
  const SharedText* last = nullptr;
  size_t run = 0;
  auto countRun = [&] {
    if (last && run && !(*last)->empty()) whole.assets[**last] += run;
  };
  for (const auto& row : rows) {
    if (last && row.asset.sameBlock(*last)) {
      ++run;
      continue;
    }
    countRun();
    last = row.asset ? &row.asset : nullptr;
    run = 1;
  }
  countRun();
  if (!rows.empty()) whole.sheetId = rows.front().sheetId;
  // The rows' places are put in the list's order first, by their keys side by side, and
  // the records are made in that order: sorting the made records cost as much as making
  // them.
  struct Place {
    std::optional<int64_t> key;  // the entry key of the record the row makes (ms)
    uint32_t row;
  };
  std::vector<Place> places;
  places.reserve(rows.size());
  for (uint32_t i = 0; i < rows.size(); ++i) {
    const std::optional<int64_t>& seconds = rows[i].entryTime ? rows[i].entryTime : rows[i].entryDate;
    places.push_back({seconds ? std::optional<int64_t>(*seconds * 1000) : std::nullopt, i});
  }
  std::sort(places.begin(), places.end(), [&](const Place& a, const Place& b) {
    if (a.key && b.key && *a.key != *b.key) return *a.key < *b.key;
    if (a.key.has_value() != b.key.has_value()) return a.key.has_value();
    return rows[a.row].tradeId < rows[b.row].tradeId;
  });
  auto& list = *whole.list;
  list.resize(places.size());
  whole.rest.resize(places.size());
  whole.newestFirst.resize(places.size());
  // Made in slices side by side: a small sheet's list is made on the UI thread.
  db::forEachSlice(places.size(), 4096, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      const auto& row = rows[places[i].row];
      list[i] = db::TradeStatsMapper::toDomain(row);
      whole.rest[i] = restOf(row);
      whole.newestFirst[places[i].row] = static_cast<uint32_t>(i);  // the rows come in that order
    }
  });
  return whole;
}

namespace {

// The trades whose records (or what their rows hold beside them) differ between the held
// list and `fresh` (sorted, unique), or nullopt past kMaxTradesFollowed. Mostly the lists
// are the same records in the same places, with one more or less: they are walked side by
// side, and matched by trade id only from the first place where that does not hold.
std::optional<std::vector<std::string>> changedTrades(const TradeStatsList& held,
                                                      const std::vector<TradeStatsRowRest>& heldRest,
                                                      const TradeStatsStream::WholeList& fresh) {
  const TradeStatsList& next = *fresh.list;
  auto same = [&](size_t i, size_t j) { return held[i] == next[j] && sameRest(heldRest[i], fresh.rest[j]); };
  std::vector<std::string> ids;
  size_t i = 0, j = 0;
  while (i < held.size() && j < next.size() && ids.size() <= kMaxTradesFollowed) {
    if (held[i].tradeId == next[j].tradeId) {
      if (!same(i, j)) ids.push_back(held[i].tradeId);
      ++i, ++j;
    } else if (j + 1 < next.size() && next[j + 1].tradeId == held[i].tradeId) {
      ids.push_back(next[j++].tradeId);  // joined
    } else if (i + 1 < held.size() && held[i + 1].tradeId == next[j].tradeId) {
      ids.push_back(held[i++].tradeId);  // gone
    } else {
      break;
    }
  }
  if (i < held.size() && j < next.size() && ids.size() <= kMaxTradesFollowed) {
    std::unordered_map<std::string_view, size_t> heldAt;
    heldAt.reserve(held.size() - i);
    for (size_t k = i; k < held.size(); ++k) heldAt.emplace(held[k].tradeId, k);
    std::vector<bool> seen(held.size() - i, false);
    for (size_t k = j; k < next.size() && ids.size() <= kMaxTradesFollowed; ++k) {
      auto it = heldAt.find(next[k].tradeId);
      if (it == heldAt.end()) {
        ids.push_back(next[k].tradeId);
        continue;
      }
      seen[it->second - i] = true;
      if (!same(it->second, k)) ids.push_back(next[k].tradeId);
    }
    for (size_t k = i; k < held.size() && ids.size() <= kMaxTradesFollowed; ++k)
      if (!seen[k - i]) ids.push_back(held[k].tradeId);
  } else {
    for (; i < held.size() && ids.size() <= kMaxTradesFollowed; ++i) ids.push_back(held[i].tradeId);
    for (; j < next.size() && ids.size() <= kMaxTradesFollowed; ++j) ids.push_back(next[j].tradeId);
  }
  if (ids.size() > kMaxTradesFollowed) return std::nullopt;
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

}  // namespace

void TradeStatsStream::_emit(bool whole) {
  TradeStatsRecords records(_store, ++_storeVersion);
  if (whole) {
    setData(std::move(records));
    return;
  }
  updateState([&](AsyncValue<TradeStatsRecords>& s) {
    s.kind = AsyncValue<TradeStatsRecords>::Kind::data;
    s.error.clear();
    s.value = std::move(records);
  });
}

void TradeStatsStream::_replaceAll(WholeList whole, std::shared_ptr<const PreparedDomain> prepared) {
  _prepared.reset();
  auto take = [&] {
    auto old = std::exchange(_store->list, std::move(whole.list));
    _store->rest = std::move(whole.rest);
    _store->newestFirst = std::move(whole.newestFirst);
    _store->sheetId = std::move(whole.sheetId);
    _store->pending.reset();
    _assetCounts = std::move(whole.assets);
    // The list replaced is let go on a worker when nothing else holds it: freeing 50,000
    // records holds the thread.
    letGo(std::move(old));
  };
  if (state().kind == AsyncValue<TradeStatsRecords>::Kind::data && state().value) {
    _store->settle();
    // A whole read that changed a few trades (a row deleted, one joining) is passed on as
    // a change of those, so that what follows the list changes only their records.
    if (auto changed = changedTrades(*_store->list, _store->rest, whole)) {
      if (changed->empty()) {
        letGo(std::move(whole.list));
        return;
      }
      ++_revision;
      _changes.push_back({_revision, std::move(*changed)});
      while (_changes.size() > kChangesKept) _changes.pop_front();
      take();
      _emit(false);
      return;
    }
  }
  // Moved on before the news goes out: dependents ask for it while they are made again.
  _wholeAt = ++_revision;
  _changes.clear();
  take();
  if (prepared && prepared->list) {
    _prepared = std::move(prepared);
    _preparedAt = _revision;
  }
  _emit(true);
  // Taken while the dependents were made again, or not wanted.
  _prepared.reset();
}

std::vector<size_t> TradeStatsStream::_heldPlaces(const std::vector<std::string>& tradeIds) {
  _store->settle();
  if (tradeIds.empty() || !state().value) return std::vector<size_t>(tradeIds.size(), kNone);
  const TradeStatsList& held = *_store->list;
  const std::vector<TradeStatsRowRest>& rest = _store->rest;
  return detail::placesByHashAt(
      rest.size(), [&](size_t i) { return rest[i].idHash; }, tradeIds,
      [&](size_t i) -> const std::string& { return held[i].tradeId; });
}

std::vector<const TradeStats*> TradeStatsStream::heldRecordsOf(const std::vector<std::string>& tradeIds) {
  std::vector<const TradeStats*> records(tradeIds.size(), nullptr);
  const auto places = _heldPlaces(tradeIds);
  for (size_t k = 0; k < tradeIds.size(); ++k)
    if (places[k] != kNone) records[k] = &(*_store->list)[places[k]];
  return records;
}

std::vector<std::string> TradeStatsStream::assets() const {
  std::vector<std::string> codes;
  codes.reserve(_assetCounts.size());
  for (const auto& [code, count] : _assetCounts)
    if (count > 0) codes.push_back(code);
  return codes;
}

bool TradeStatsStream::_applyInPlace(const std::vector<std::string>& tradeIds, TradeStatsRows& fresh) {
  const std::vector<size_t> heldAt = _heldPlaces(tradeIds);
  const TradeStatsList& held = *_store->list;
  auto slotOf = [&](const std::string& id) -> size_t {
    auto it = std::lower_bound(tradeIds.begin(), tradeIds.end(), id);
    return it != tradeIds.end() && *it == id ? static_cast<size_t>(it - tradeIds.begin()) : kNone;
  };
  std::vector<size_t> freshAt(tradeIds.size(), kNone);
  for (size_t i = 0; i < fresh.size(); ++i)
    if (size_t k = slotOf(fresh[i].tradeId); k != kNone) freshAt[k] = i;
  // The records that change: replaced where they keep their entry, else (joining, going,
  // or with another entry) taken out and put in where the list's order puts them.
  auto patch = std::make_unique<TradeStatsRecords::Patch>();
  std::vector<std::string> changed;
  for (size_t k = 0; k < tradeIds.size(); ++k) {
    std::optional<TradeStats> next;
    TradeStatsRowRest rest;
    if (freshAt[k] != kNone) {
      next = db::TradeStatsMapper::toDomain(fresh[freshAt[k]]);
      rest = restOf(fresh[freshAt[k]]);
    }
    const size_t at = heldAt[k];
    if (at == kNone && !next) continue;
    if (at != kNone && next && held[at] == *next && sameRest(_store->rest[at], rest)) continue;
    if (at == kNone || !next || entryKey(held[at]) != entryKey(*next)) patch->moves = true;
    changed.push_back(tradeIds[k]);
    patch->at.push_back(at);
    patch->next.push_back(std::move(next));
    patch->nextRest.push_back(rest);
  }
  const bool wasData = state().kind == AsyncValue<TradeStatsRecords>::Kind::data;
  if (changed.empty() && wasData) return true;
  ++_revision;
  _changes.push_back({_revision, changed});
  while (_changes.size() > kChangesKept) _changes.pop_front();
  // The assets counted follow: each trade's held record out, its fresh one in.
  auto count = [&](const TradeStats& record, bool in) {
    if (!record.asset || record.asset->empty()) return;
    auto it = _assetCounts.find(*record.asset);
    if (in) {
      if (it == _assetCounts.end()) it = _assetCounts.emplace(*record.asset, 0).first;
      ++it->second;
    } else if (it != _assetCounts.end() && --it->second == 0) {
      _assetCounts.erase(it);
    }
  };
  for (size_t p = 0; p < patch->at.size(); ++p) {
    if (patch->at[p] != kNone) count(held[patch->at[p]], false);
    if (patch->next[p]) count(*patch->next[p], true);
  }
  if (!changed.empty()) _store->pending = std::move(patch);
  _emit(false);
  return true;
}

void TradeStatsStream::_takeWholeRead(const std::shared_ptr<Follow>& f, const std::weak_ptr<TradeStatsStream>& weak,
                                      std::optional<WholeList>& whole, uint64_t sequence,
                                      std::shared_ptr<const PreparedDomain> prepared) {
  Update u;
  {
    std::lock_guard lock(f->mutex);
    f->loading = false;
    if (whole.has_value()) {
      u.whole = true;
      u.made = std::move(*whole);
      u.prepared = std::move(prepared);
      f->sequence = sequence;
    } else {
      u = f->read(true);
    }
  }
  if (auto self = weak.lock()) self->_apply(std::move(u));
}

void TradeStatsStream::_readAllAgain() {
  if (!_follow->large() || !onAppThread()) {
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
  // The held records stay as they are meanwhile; commits in between are read once it is in.
  std::weak_ptr<TradeStatsStream> weak = _self;
  const void* owner = ownerThread();
  auto run = _run;
  vp::workerPool().start([f, weak, owner, run] {
    auto whole = std::make_shared<std::optional<WholeList>>();
    uint64_t sequence = 0;
    std::shared_ptr<const PreparedDomain> prepared;
    try {
      *whole = makeWholeList(f->db->statsDao().getStatsForSheetNewestFirstAt(f->sheetId, f->context, sequence));
      prepared = f->prepare(**whole);
    } catch (...) {
      // The hand-over reads again and reports the failure.
    }
    detail::runOnThreadOf(owner, [f, weak, run, whole, sequence, prepared] {
      _takeWholeRead(f, weak, *whole, sequence, prepared);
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
