#include "state/providers/trade_stats_stream.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <set>

#include "data/database/app_database.h"
#include "data/database/daos/stats_dao.h"
#include "services/platform/worker_pool.h"
#include "state/providers/idle_memory.h"

namespace vp::state {

namespace {

// Past this many trades written in one go the whole list is read again.
constexpr size_t kMaxTradesFollowed = 128;
// In-place emissions remembered for changedSince.
constexpr size_t kChangesKept = 64;
constexpr size_t kNone = static_cast<size_t>(-1);

}  // namespace

struct TradeStatsStream::Update {
  bool whole = false;
  TradeStatsRows rows;  // whole: every row; else the changed trades' rows still in the list
  std::vector<std::string> tradeIds;
  std::optional<std::string> error;
};

struct TradeStatsStream::Follow {
  std::shared_ptr<db::AppDatabase> db;
  std::string sheetId;
  std::optional<std::string> context;
  // One read at a time, so that reads and the sequence they leave stay in order.
  std::mutex mutex;
  std::optional<uint64_t> sequence;  // the change the last rows read are current with
  bool loading = false;              // the first read is still on a worker

  // Under `mutex`: what changed since the last read, else (or with `whole`) everything.
  Update read(bool whole) {
    Update u;
    try {
      uint64_t seq = 0;
      std::optional<db::StatsDao::ChangedRows> changed;
      if (sequence && !whole)
        changed = db->statsDao().getStatsForSheetChangedSince(sheetId, context, *sequence, kMaxTradesFollowed, seq);
      if (changed) {
        u.tradeIds = std::move(changed->tradeIds);
        u.rows = std::move(changed->rows);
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
  auto deliver = [weak, owner](Update u) {
    auto update = std::make_shared<Update>(std::move(u));
    detail::runOnThreadOf(owner, [weak, update] {
      if (auto self = weak.lock()) self->_apply(std::move(*update));
    });
  };
  auto run = [f, deliver] {
    Update u;
    {
      std::lock_guard lock(f->mutex);
      // The hand-over of the first read catches up with what it missed.
      if (f->loading) return;
      u = f->read(false);
    }
    deliver(std::move(u));
  };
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
      try {
        *rows = f->db->statsDao().getStatsForSheetNewestFirst(f->sheetId, sequence);
      } catch (...) {
        // The hand-over reads again and reports the failure.
      }
      // What the read went through on the way is free now: back to the system with it.
      trimFreedMemory();
      detail::runOnThreadOf(owner, [f, run, weak, rows, sequence] {
        Update u;
        {
          std::lock_guard lock(f->mutex);
          f->loading = false;
          if (rows->has_value()) {
            u.whole = true;
            u.rows = std::move(**rows);
            f->sequence = sequence;
          } else {
            u = f->read(true);
          }
        }
        if (auto self = weak.lock()) self->_apply(std::move(u));
        // Commits while the worker read: only what they wrote is read again.
        run();
      });
    });
  };
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(begin), Qt::QueuedConnection);
  return stream;
}

TradeStatsStream::~TradeStatsStream() { stopWatch(); }

std::optional<std::vector<std::string>> TradeStatsStream::changedSince(uint64_t revision) const {
  if (revision == _revision) return std::vector<std::string>{};
  if (revision < _wholeAt || revision > _revision) return std::nullopt;
  if (_changes.empty() || _changes.front().revision > revision + 1) return std::nullopt;
  std::set<std::string> ids;
  for (const auto& c : _changes)
    if (c.revision > revision) ids.insert(c.tradeIds.begin(), c.tradeIds.end());
  return std::vector<std::string>(ids.begin(), ids.end());
}

void TradeStatsStream::_apply(Update u) {
  if (u.error) {
    setError(*u.error);
    return;
  }
  if (u.whole) {
    _replaceAll(std::move(u.rows));
    return;
  }
  if (!state().value || !_applyInPlace(u.tradeIds, u.rows)) _readAllNow();
}

void TradeStatsStream::_replaceAll(TradeStatsRows rows) {
  if (state().kind == AsyncValue<TradeStatsRows>::Kind::data && state().value && *state().value == rows) return;
  // Moved on before the news goes out: dependents ask for it while they are made again.
  _wholeAt = ++_revision;
  _changes.clear();
  setData(std::move(rows));
}

bool TradeStatsStream::_applyInPlace(const std::vector<std::string>& tradeIds, TradeStatsRows& fresh) {
  const TradeStatsRows& held = *state().value;
  auto slotOf = [&](const std::string& id) -> size_t {
    auto it = std::lower_bound(tradeIds.begin(), tradeIds.end(), id);
    return it != tradeIds.end() && *it == id ? static_cast<size_t>(it - tradeIds.begin()) : kNone;
  };
  std::vector<size_t> heldAt(tradeIds.size(), kNone), freshAt(tradeIds.size(), kNone);
  if (!tradeIds.empty()) {
    for (size_t i = 0; i < held.size(); ++i)
      if (size_t k = slotOf(held[i].tradeId); k != kNone) heldAt[k] = i;
    for (size_t i = 0; i < fresh.size(); ++i)
      if (size_t k = slotOf(fresh[i].tradeId); k != kNone) freshAt[k] = i;
  }
  std::vector<std::string> changed;
  bool drops = false;
  for (size_t k = 0; k < tradeIds.size(); ++k) {
    if (heldAt[k] == kNone) {
      // A trade joins the list: where it goes among rows of its entry date is the read's.
      if (freshAt[k] != kNone) return false;
      continue;
    }
    if (freshAt[k] == kNone) {
      drops = true;
      changed.push_back(tradeIds[k]);
      continue;
    }
    const auto& before = held[heldAt[k]];
    const auto& now = fresh[freshAt[k]];
    if (before.entryDate != now.entryDate) return false;
    if (!(before == now)) changed.push_back(tradeIds[k]);
  }
  const bool wasData = state().kind == AsyncValue<TradeStatsRows>::Kind::data;
  if (changed.empty() && wasData) return true;
  ++_revision;
  _changes.push_back({_revision, changed});
  while (_changes.size() > kChangesKept) _changes.pop_front();
  updateState([&](AsyncValue<TradeStatsRows>& s) {
    s.kind = AsyncValue<TradeStatsRows>::Kind::data;
    s.error.clear();
    auto& rows = *s.value;
    std::vector<bool> dropped(drops ? rows.size() : 0, false);
    for (size_t k = 0; k < tradeIds.size(); ++k) {
      if (heldAt[k] == kNone) continue;
      if (freshAt[k] == kNone) {
        dropped[heldAt[k]] = true;
      } else {
        rows[heldAt[k]] = std::move(fresh[freshAt[k]]);
      }
    }
    if (drops) {
      size_t kept = 0;
      for (size_t i = 0; i < rows.size(); ++i)
        if (!dropped[i]) {
          if (kept != i) rows[kept] = std::move(rows[i]);
          ++kept;
        }
      rows.resize(kept);
    }
  });
  return true;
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
