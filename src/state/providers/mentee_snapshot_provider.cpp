/*
 * Keeps the snapshots a mentor holds of each mentee up to date and serves views and statistics
 * from them. Data comes in by pulls, run by MenteeSnapshotScheduler, and by realtime events, which
 * patch the stored snapshot and then ask for a new pull. Both ways end in storeMenteeSnapshot,
 * keyed by connection id, while the view providers are keyed by mentee id and find the snapshot
 * through the selected connection. Prepared views travel with a snapshot, so the providers share
 * its rows. A session number, raised at sign-out, keeps a late pull from storing into the next
 * session.
 */
#include "state/providers/mentee_snapshot_provider.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <exception>
#include <unordered_map>
#include <utility>

#include "data/database/app_database.h"
#include "data/database/daos/mentoring_dao.h"
#include "domain/compute/trade_stats_readers.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "services/cloud/cloud_client.h"
#include "services/cloud/realtime_client.h"
#include "services/mentor_service.h"
#include "services/platform/timer_clock.h"
#include "services/platform/worker_pool.h"
#include "state/providers/auth_state_provider.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/hidden_trades_provider.h"
#include "state/providers/mentor_provider.h"
#include "state/providers/mentoring_provider.h"
#include "state/providers/realtime_client_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "state/providers/sync_mode_provider.h"
#include "state/providers/sync_provider.h"
#include "state/providers/trades_display_pipeline.h"

namespace vp::state {

namespace {

using mentoring::rowHasValue;
using mentoring::rowText;

constexpr const char* kNoMentorService = "MentorService not available";

std::string menteeSnapshotErrorText(std::exception_ptr error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  // The users of pullAndStore read an empty error text as success, so an exception of an unknown
  // type still needs words of its own.
  return "unknown error";
}

// After the current event, like a microtask; at once without an event loop.
void menteeSnapshotLater(std::function<void()> task) {
  if (auto* app = QCoreApplication::instance()) {
    // The task is tied to the application object and so runs on that object's thread.
    QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
    return;
  }
  task();
}


// While the hidden items have no value yet, nothing counts as hidden. The result is a reference to
// the watched value or to a static set, so it is for use within the same provider run.
const std::set<std::string>& menteeHiddenIds(Ref& ref, const std::string& menteeId) {
  static const std::set<std::string> kNone;
  const auto& hidden = ref.watch(mentorHiddenItemsProvider(menteeId));
  return hidden.value ? *hidden.value : kNone;
}

bool menteeIdHidden(const std::set<std::string>& hidden, const Json& row) {
  return !hidden.empty() && hidden.count(rowText(row, "id")) > 0;
}

// The rows that are not hidden; the same rows when none is.
JsonMapList menteeWithoutHidden(const JsonMapList& rows, const std::set<std::string>& hidden) {
  // Returning the list itself keeps its storage shared. menteeStatsSource recognises an untouched
  // trade list by that and then need not match it row by row.
  if (hidden.empty() || std::none_of(rows.begin(), rows.end(), [&](const Json& r) { return menteeIdHidden(hidden, r); }))
    return rows;
  JsonMapList::Rows out;
  out.reserve(rows.size());
  for (const Json& row : rows)
    if (!menteeIdHidden(hidden, row)) out.push_back(row);
  return out;
}

// The views of the mentee's selected connection's snapshot; null without one.
MenteeSnapshotViewsPtr menteeWatchViews(Ref& ref, const std::string& menteeId) {
  return menteeSnapshotViews(_watchMenteeData(ref, menteeId));
}

// An explicit choice wins even when no sheet has that id; menteeTemplateOf then finds no template
// and the results stay empty. Without a choice the first sheet counts, unless its id is empty.
std::optional<std::string> menteeCurrentSheetId(const JsonMapList& sheets, const std::optional<std::string>& selected) {
  if (selected) return selected;
  if (sheets.empty()) return std::nullopt;
  const std::string id = rowText(sheets.front(), "id");
  if (id.empty()) return std::nullopt;
  return id;
}

// An unknown sheet and a sheet without a template both give none, and the callers treat them
// alike.
std::optional<std::string> menteeTemplateOf(const JsonMapList& sheets, const std::string& sheetId) {
  for (const Json& sheet : sheets)
    if (rowText(sheet, "id") == sheetId) {
      const std::string tpl = rowText(sheet, "template_id");
      if (tpl.empty()) return std::nullopt;
      return tpl;
    }
  return std::nullopt;
}

// A missing key, a value that is not text and a text that does not parse all give none.
// Milliseconds are cut off, so a time ending in 12:00:00.999 gives the same second as 12:00:00.
std::optional<int64_t> menteeSeconds(const Json& map, const char* key) {
  const auto it = map.find(key);
  if (it == map.end() || !it->is_string()) return std::nullopt;
  const auto ms = parseIso8601Ms(it->get_ref<const std::string&>());
  if (!ms) return std::nullopt;
  return *ms / 1000;
}

// A string that is present but empty comes back as an empty text, not as none. Null or a number
// gives none.
std::optional<std::string> menteeOptText(const Json& map, const char* key) {
  const auto it = map.find(key);
  if (it == map.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// A relationship list's value, or none while it loads.
const std::vector<db::MentorRelationship>* menteeRelationships(ProviderContainer& container) {
  // The pointer leads into the value read from the container, so callers must finish with it
  // before the list can change.
  const auto& list = container.read(mentorMenteesProvider);
  return list.value ? &*list.value : nullptr;
}

}  // namespace

// The debounce and the periodic pull both take their timers from this clock, so one override
// replaces the time source of both.
const Provider<std::shared_ptr<TimerClock>> menteeSnapshotClockProvider(
    "menteeSnapshotClockProvider", [](Ref&) -> std::shared_ptr<TimerClock> { return std::make_shared<QtTimerClock>(); });

// ---------------------------------------------------------------- the store

// The snapshot replaced is let go on a worker: freeing tens of megabytes of rows would
// stall the UI thread as long as copying them did.
void storeMenteeSnapshot(ProviderContainer& container, const std::string& connectionId, MenteeSnapshotPtr next) {
  auto& notifier = container.notifier(menteeDataProvider(connectionId));
  // Held across set(), so that the last reference is not dropped inside it on this thread. The
  // worker task takes this reference over.
  MenteeSnapshotPtr old = notifier.state();
  notifier.set(std::move(next));
  if (!old || old == notifier.state()) return;
  // If someone else still holds the old snapshot, the task gives up one reference only, and the
  // last holder frees the rows.
  workerPool().start([old = std::move(old)]() mutable { old.reset(); });
}


// The views are attached before the store, because the store is what makes readers look at `next`.
// This fits patches whose effect on the views may wait for the next pull: until then readers see
// the views of `before`.
void storeMenteeSnapshotKeepingViews(ProviderContainer& container, const std::string& connectionId,
                                     const MenteeSnapshotPtr& before, MenteeSnapshotPtr next) {
  // Else the first view to read `next` would make them all again on this thread.
  if (before && next && before != next)
    if (auto views = before->derived()) next->setDerived(std::move(views));
  storeMenteeSnapshot(container, connectionId, std::move(next));
}

const NotifierFamily<ValueNotifier<MenteeSnapshotPtr>, std::string> menteeDataProvider(
    "menteeDataProvider", [](Ref& ref, const std::string&) {
      // A second user of the same run must not see the first one's mentees.
      (void)ref.watch(authStateProvider);
      return std::make_shared<ValueNotifier<MenteeSnapshotPtr>>(nullptr);
    });

// The pull starts with construction. Its callback owns the shared part, so the result and the
// waiters outlive this object, while `alive` tells whether the object itself may still be touched.
PullMenteeDataNotifier::PullMenteeDataNotifier(Ref& ref, std::string connectionId) {
  (void)ref.watch(authStateProvider);
  const auto& scheduler = ref.read(menteeSnapshotSchedulerProvider);
  std::weak_ptr<bool> alive = _alive;
  auto shared = _shared;
  // Without a mentor service this callback runs before pullAndStore returns, thus still inside the
  // constructor.
  scheduler->pullAndStore(connectionId, [this, alive, shared](MenteeSnapshotPtr snapshot, std::string error) {
    // The result is recorded before the state is set and before the waiters run, so a whenDone
    // call made from either of them is answered at once.
    shared->result = error.empty() ? AsyncValue<MenteeSnapshotPtr>::data(std::move(snapshot))
                                   : AsyncValue<MenteeSnapshotPtr>::failure(std::move(error));
    if (const auto a = alive.lock(); a && *a) {
      if (shared->result->hasError()) {
        setError(shared->result->error);
      } else {
        setData(*shared->result->value);
      }
    }
    // Waiters hear of the pull even when this value was invalidated meanwhile.
    for (auto& w : std::exchange(shared->waiters, {})) w(*shared->result);
  });
}

// A waiter added after the pull has ended runs right here, before whenDone returns. One added
// earlier runs when the pull ends, failed or not. Callers must allow for both orders.
void PullMenteeDataNotifier::whenDone(Waiter waiter) {
  if (_shared->result) return waiter(*_shared->result);
  _shared->waiters.push_back(std::move(waiter));
}

const NotifierFamily<PullMenteeDataNotifier, std::string> pullMenteeDataProvider(
    "pullMenteeDataProvider",
    [](Ref& ref, const std::string& connectionId) { return std::make_shared<PullMenteeDataNotifier>(ref, connectionId); });

// A change of the selected connection or of that connection's snapshot rebuilds the caller. With
// no connection selected, only the selection is watched.
MenteeSnapshotPtr _watchMenteeData(Ref& ref, const std::string& menteeId) {
  const auto& connection = ref.watch(selectedConnectionIdProvider(menteeId));
  if (!connection) return nullptr;
  return ref.watch(menteeDataProvider(*connection));
}

// Gives none also while the relationship list has no value; requestRepull then asks for nothing,
// so a trade event that comes that early causes no pull. With several relationships to one mentee,
// the first in the list is taken.
std::optional<std::string> _resolveConnectionId(ProviderContainer& container, const std::string& menteeId) {
  const auto* list = menteeRelationships(container);
  if (!list) return std::nullopt;
  for (const auto& r : *list)
    if (r.menteeId == menteeId) return r.id;
  return std::nullopt;
}

// The reverse lookup. handleShareEvent drops an event whose connection gives none here.
std::optional<std::string> _resolveConnectionMenteeId(ProviderContainer& container, const std::string& connectionId) {
  const auto* list = menteeRelationships(container);
  if (!list) return std::nullopt;
  for (const auto& r : *list)
    if (r.id == connectionId) return r.menteeId;
  return std::nullopt;
}

// The comments are a by-product of the pull: a failure to write them is logged, and the pull still
// counts as a success.
void _upsertPulledComments(ProviderContainer& container, const MenteeSnapshotPtr& snapshot) {
  if (!snapshot || snapshot->list("trade_comments").empty()) return;
  try {
    const auto& db = container.read(databaseProvider);
    if (db) MentorService::upsertPulledComments(*db, snapshot->list("trade_comments"));
  } catch (const std::exception& e) {
    debugLogLine(std::string("_upsertPulledComments failed: ") + e.what());
  }
}

// ---------------------------------------------------------------- the scheduler

MenteeSnapshotScheduler::MenteeSnapshotScheduler(ProviderContainer& container, std::shared_ptr<TimerClock> clock)
    : _container(container), _clock(std::move(clock)) {}

// Pulls and timers under way hold weak pointers, so they find the scheduler gone instead of using
// it. The debounce timer is the one the scheduler keeps for itself, so it is cancelled here.
MenteeSnapshotScheduler::~MenteeSnapshotScheduler() {
  if (_debounceTimer) _clock->cancelTimer(_debounceTimer);
}

// An empty error text means success. A missing service, or a service provider that throws, is
// reported through `done` before this returns, and no pull is counted then.
void MenteeSnapshotScheduler::pullAndStore(const std::string& connectionId, PullDone done) {
  std::shared_ptr<MentorService> service;
  try {
    service = _container.read(mentorServiceProvider);
  } catch (const std::exception& e) {
    return done(nullptr, e.what());
  }
  if (!service) return done(nullptr, kNoMentorService);
  ++_pullsStarted;
  // The views are to be prepared along with the snapshot, so this has to be set before the pull
  // starts.
  service->setSnapshotPrepare(prepareMenteeSnapshotViews);
  std::weak_ptr<MenteeSnapshotScheduler> weak = weak_from_this();
  // The number as it stands when the pull starts. A pull begun in session 3 that ends after
  // signedOut has made it 4 fails the comparison below.
  const uint64_t session = _session;
  service->pullMenteeSnapshot(connectionId, [weak, session, connectionId, done](MenteeSnapshotPtr snapshot,
                                                                               std::exception_ptr error) {
    const auto self = weak.lock();
    // Nothing is stored on an error, so the earlier snapshot stays on view.
    if (error) return done(nullptr, menteeSnapshotErrorText(error));
    // The last pull to finish sets the snapshot; one that outlived its session stores nothing.
    if (self && self->_session == session) {
      storeMenteeSnapshot(self->_container, connectionId, snapshot);
      _upsertPulledComments(self->_container, snapshot);
    }
    // Called even when the snapshot was not stored, so that a chain waiting for this pull goes on.
    // The snapshot is moved only here, after the store and the comments have used it.
    done(std::move(snapshot), {});
  });
}

namespace {

// Connections pulled one after the other; the chain keeps itself alive through the
// handler of the pull under way.
struct MenteePassChain : std::enable_shared_from_this<MenteePassChain> {
  // Weak, so a running pass does not keep the scheduler alive; next() ends the pass once the
  // scheduler is gone.
  std::weak_ptr<MenteeSnapshotScheduler> scheduler;
  std::vector<std::string> ids;
  std::function<std::string(const std::string&, const std::string&)> failureLine;
  std::function<void()> done;
  // Index of the next id to pull; the ids before it are finished or under way.
  size_t at = 0;

  void next() {
    const auto s = scheduler.lock();
    if (!s || at >= ids.size()) {
      // `done` is taken out before it is called, so it runs once at most. It also runs when the
      // pass is cut short by the end of the scheduler.
      if (auto d = std::exchange(done, nullptr)) d();
      return;
    }
    // The index moves on before the pull starts. pullAndStore may call back at once, and next()
    // would otherwise take the same id again.
    const std::string id = ids[at++];
    auto self = shared_from_this();
    s->pullAndStore(id, [self, id](MenteeSnapshotPtr, std::string error) {
      // One failed connection is logged and does not stop the others.
      if (!error.empty()) debugLogLine(self->failureLine(id, error));
      self->next();
    });
  }
};

}  // namespace

// An empty list calls `done` at once. Nothing here holds back a second pass while one is running:
// each pass pulls its own ids one at a time, but two passes can overlap.
void MenteeSnapshotScheduler::pass(std::vector<std::string> connectionIds,
                                   std::function<std::string(const std::string&, const std::string&)> failureLine,
                                   std::function<void()> done) {
  auto chain = std::make_shared<MenteePassChain>();
  chain->scheduler = weak_from_this();
  chain->ids = std::move(connectionIds);
  chain->failureLine = std::move(failureLine);
  chain->done = std::move(done);
  chain->next();
}

// All mentees share one timer, and each request starts it again. Requests for A, then B, then A
// once more, each within the delay of the one before, end in a single pass that pulls A and B
// once, one full delay after the last request.
void MenteeSnapshotScheduler::requestRepull(const std::string& menteeId) {
  const auto connection = _resolveConnectionId(_container, menteeId);
  if (!connection) return;
  if (std::find(_pending.begin(), _pending.end(), *connection) == _pending.end()) _pending.push_back(*connection);
  if (_debounceTimer) _clock->cancelTimer(_debounceTimer);
  std::weak_ptr<MenteeSnapshotScheduler> weak = weak_from_this();
  _debounceTimer = _clock->startTimer(kMentorRepullDebounceMs, [weak] {
    if (const auto self = weak.lock()) self->_firePending();
  });
}

void MenteeSnapshotScheduler::_firePending() {
  // The timer has fired, so its handle is cleared; otherwise the next request would try to cancel
  // a spent timer.
  _debounceTimer = 0;
  // Emptied before the pass starts, so requests made during it gather in a new list. Ids gathered
  // while there is no mentor service are dropped by the check below, not kept.
  auto ids = std::exchange(_pending, {});
  if (ids.empty() || !_container.read(mentorServiceProvider)) return;
  pass(std::move(ids), [](const std::string& id, const std::string& error) {
    return "Debounced mentor repull failed for " + id + ": " + error;
  });
}

// Returns the function that stops the ticking. The first pass comes one interval after the start,
// not at once. The returned function owns the state, and the ticks hold it weakly, so dropping
// that function without calling it ends the ticking too.
std::function<void()> MenteeSnapshotScheduler::startPeriodic(std::vector<std::string> connectionIds) {
  struct Periodic {
    std::weak_ptr<MenteeSnapshotScheduler> scheduler;
    std::shared_ptr<TimerClock> clock;
    std::vector<std::string> ids;
    int timer = 0;
    bool stopped = false;
  };
  auto periodic = std::make_shared<Periodic>(Periodic{weak_from_this(), _clock, std::move(connectionIds)});
  // The function sits behind a shared pointer so that it can give itself to the timer again. It
  // holds itself only weakly, as a strong capture would be a cycle that is never freed.
  auto tick = std::make_shared<std::function<void()>>();
  std::weak_ptr<Periodic> weakPeriodic = periodic;
  *tick = [weakPeriodic, weakTick = std::weak_ptr<std::function<void()>>(tick)] {
    const auto p = weakPeriodic.lock();
    const auto self = p ? p->scheduler.lock() : nullptr;
    // Leaving before a new timer is started is what ends the ticking for good.
    if (!p || p->stopped || !self) return;
    // Every 180 s whatever a pass takes, as a periodic timer ticks.
    if (auto t = weakTick.lock()) p->timer = p->clock->startTimer(kMentorPeriodicPullMs, *t);
    // The next tick is already set, so a time without the service skips a pass but does not end
    // the ticking.
    if (!self->_container.read(mentorServiceProvider)) return;
    self->pass(p->ids, [](const std::string& id, const std::string& error) {
      return "mentorPeriodicPull: " + id + " failed: " + error;
    });
  };
  periodic->timer = _clock->startTimer(kMentorPeriodicPullMs, *tick);
  return [periodic, tick]() {
    // A tick that still runs after this sees the flag and starts no further timer.
    periodic->stopped = true;
    if (periodic->timer) periodic->clock->cancelTimer(periodic->timer);
    periodic->timer = 0;
  };
}

// Returns the ids not yet claimed in this session and claims them: with a claimed already, {a, b}
// gives {b}. An id listed twice is returned once.
std::vector<std::string> MenteeSnapshotScheduler::claimEager(const std::vector<std::string>& connectionIds) {
  std::vector<std::string> fresh;
  for (const auto& id : connectionIds)
    if (_eager.insert(id).second) fresh.push_back(id);
  return fresh;
}

// Pulls under way are not stopped; the raised number keeps them from storing. Both the auth
// listener and mentorEagerPullProvider call this, and a second call merely raises the number
// again. Periodic ticking is not ended here but by its own stop function.
void MenteeSnapshotScheduler::signedOut() {
  ++_session;
  _eager.clear();
  _pending.clear();
  if (_debounceTimer) _clock->cancelTimer(_debounceTimer);
  _debounceTimer = 0;
}

const Provider<std::shared_ptr<MenteeSnapshotScheduler>> menteeSnapshotSchedulerProvider(
    "menteeSnapshotSchedulerProvider", [](Ref& ref) {
      auto scheduler = std::make_shared<MenteeSnapshotScheduler>(ref.container(), ref.read(menteeSnapshotClockProvider));
      std::weak_ptr<MenteeSnapshotScheduler> weak = scheduler;
      // The scheduler hears of a sign-out by itself, so its state is cleared even when nothing
      // reads mentorEagerPullProvider. The weak pointer keeps the listener from owning it.
      ref.listen(authStateProvider, [weak](const AsyncValue<AuthStatus>& auth) {
        if (isAuthenticated(auth)) return;
        if (const auto s = weak.lock()) s->signedOut();
      });
      return scheduler;
    });

// ---------------------------------------------------------------- the channels

void handleShareEvent(ProviderContainer& container, const std::string& table, const Json& row) {
  const std::string connection = rowText(row, "connection_id");
  if (connection.empty()) return;
  const auto mentee = _resolveConnectionMenteeId(container, connection);
  if (!mentee) return;
  const auto& scheduler = container.read(menteeSnapshotSchedulerProvider);
  const MenteeSnapshotPtr snapshot = container.read(menteeDataProvider(connection));
  // Without a snapshot there is nothing to patch, so a full pull is read after the current event.
  // The invalidation below has run by then, so that read starts a new pull instead of returning
  // the cached result.
  if (!snapshot) {
    std::weak_ptr<MenteeSnapshotScheduler> weak = scheduler;
    // The task may run after the container is gone. The scheduler is held by the container, so a
    // failed lock is the sign that this raw pointer must not be used.
    ProviderContainer* c = &container;
    menteeSnapshotLater([weak, c, connection] {
      if (weak.lock()) (void)c->read(pullMenteeDataProvider(connection));
    });
  } else if (auto patched = mentoring::withSharedRow(snapshot, table, row); patched != snapshot) {
    // Reached only when the patch made a new snapshot; the same pointer back means the row changed
    // nothing.
    storeMenteeSnapshotKeepingViews(container, connection, snapshot, std::move(patched));
  }
  // Drops the cached pull, so its next reader pulls anew. The stored snapshot stays on view
  // meanwhile.
  container.invalidate(pullMenteeDataProvider(connection));
  scheduler->requestRepull(*mentee);
}

void handleShareDeletion(ProviderContainer& container, const std::string& table, const Json& oldRow) {
  if (rowText(oldRow, "id").empty()) return;
  const auto& mentees = container.read(mentorMenteesProvider);
  if (!mentees.value) return;
  // A deleted row may arrive without its connection id. Each mentee's snapshot is then tried in
  // turn until one of them holds the share.
  const std::string named = rowText(oldRow, "connection_id");
  for (const auto& r : *mentees.value) {
    if (!named.empty() && r.id != named) continue;
    const MenteeSnapshotPtr snapshot = container.read(menteeDataProvider(r.id));
    auto patched = mentoring::withoutSharedRow(snapshot, table, oldRow);
    // The same pointer back means this connection had nothing to remove, so the search goes on.
    if (patched == snapshot) continue;
    // Unlike a new share, a removed one must leave the views at once, so they are redone here
    // before the store. If no views had been made, none are made now, and the first reader does
    // it.
    if (const auto views = snapshot->derived())
      patched->setDerived(
          unsharedMenteeSnapshotViews(*std::static_pointer_cast<const MenteeSnapshotViews>(views), *patched, table));
    storeMenteeSnapshot(container, r.id, std::move(patched));
    container.invalidate(pullMenteeDataProvider(r.id));
    container.read(menteeSnapshotSchedulerProvider)->requestRepull(r.menteeId);
    return;  // a share id belongs to one connection
  }
}

// False when the patch gives the same snapshot back; nothing is stored then. handleTradeChange can
// ignore the answer, since it asks for a new pull either way.
bool applyMenteeTradeChange(ProviderContainer& container, const std::string& connectionId, const Json& row) {
  const MenteeSnapshotPtr snapshot = container.read(menteeDataProvider(connectionId));
  auto patched = mentoring::withTradeChange(snapshot, row);
  if (patched == snapshot) return false;
  // The prepared views are brought up to date for this one trade before the store shows them. The
  // cast holds only as long as nothing but MenteeSnapshotViews is set as derived data.
  if (const auto views = snapshot->derived())
    patched->setDerived(patchMenteeSnapshotViews(*std::static_pointer_cast<const MenteeSnapshotViews>(views), *patched,
                                                 rowText(row, "id")));
  storeMenteeSnapshot(container, connectionId, std::move(patched));
  return true;
}

void handleTradeChange(ProviderContainer& container, const Json& row) {
  const std::string userId = rowText(row, "user_id");
  // A row that names no user, or one of the mentor's own trades, concerns no mentee's snapshot.
  if (userId.empty() || userId == container.read(currentUserIdProvider)) return;
  const auto& scheduler = container.read(menteeSnapshotSchedulerProvider);
  if (const auto connection = _resolveConnectionId(container, userId)) {
    container.invalidate(pullMenteeDataProvider(*connection));
    const MenteeSnapshotPtr snapshot = container.read(menteeDataProvider(*connection));
    if (!snapshot) {
      std::weak_ptr<MenteeSnapshotScheduler> weak = scheduler;
      ProviderContainer* c = &container;
      menteeSnapshotLater([weak, c, id = *connection] {
        if (weak.lock()) (void)c->read(pullMenteeDataProvider(id));
      });
    } else {
      // Shows the change at once; the pull requested below later replaces the patched snapshot
      // with a complete one.
      applyMenteeTradeChange(container, *connection, row);
    }
  }
  scheduler->requestRepull(userId);
}

namespace {

// The signed-in user's id when the channels may run, else none.
std::optional<std::string> menteeChannelUser(Ref& ref) {
  // Every condition reached is watched, so a change in it rebuilds the channel provider, whose
  // disposal removes the old channel. The checks stop at the first that fails, and later ones are
  // not watched until it holds.
  const auto& client = ref.watch(supabaseClientProvider);
  if (!client || !isAuthenticated(ref.watch(authStateProvider))) return std::nullopt;
  if (!ref.watch(mentorCloudEnabledProvider)) return std::nullopt;
  return client->currentUserId();
}

// The mentor's mentee ids; empty while they are not loaded.
std::vector<std::string> watchedMentees(Ref& ref) {
  std::vector<std::string> out;
  // Watching the list makes the trades channel follow it: a new mentee rebuilds the provider with
  // filters that name it.
  const auto& mentees = ref.watch(mentorMenteesProvider);
  if (!mentees.value) return out;
  for (const auto& r : *mentees.value) out.push_back(r.menteeId);
  return out;
}

}  // namespace

namespace {

// The eager pulls: each connection's cached pull read in turn, waiting for each.
struct MenteeEagerChain : std::enable_shared_from_this<MenteeEagerChain> {
  std::weak_ptr<MenteeSnapshotScheduler> scheduler;
  ProviderContainer* container = nullptr;
  std::vector<std::string> ids;
  // Connection id to mentee id, used for the log line alone.
  std::map<std::string, std::string> menteeOf;
  size_t at = 0;

  void next() {
    // The container pointer is raw, so it is used only after the scheduler has been found alive.
    if (at >= ids.size() || !scheduler.lock()) return;
    const std::string id = ids[at++];
    auto self = shared_from_this();
    // Goes through the cached pull provider, not through pullAndStore, so a pull that a view has
    // already started is waited for and not repeated. A failed pull is logged and the chain moves
    // on.
    container->notifier(pullMenteeDataProvider(id)).whenDone([self, id](const AsyncValue<MenteeSnapshotPtr>& result) {
      if (result.hasError())
        debugLogLine("mentorEagerPull: " + self->menteeOf[id] + " (" + id + ") failed: " + result.error);
      self->next();
    });
  }
};

// Made here rather than in the provider's initialiser, whose lambdas have the provider's
// linkage while the chain's type is this file's only.
void startMenteeEagerChain(std::shared_ptr<MenteeEagerChain> chain) {
  // Put off until the current event is over, because the caller is still inside a provider's
  // initialiser and the chain reads other providers through the container.
  menteeSnapshotLater([chain] { chain->next(); });
}

}  // namespace

// The value says whether the pulls are on: signed in, cloud allowed, sync done and at least one
// mentee. A change in any of these runs this again; claimEager then keeps the eager pulls from
// being repeated, while the periodic timer starts over with the current list.
const Provider<bool> mentorEagerPullProvider("mentorEagerPullProvider", [](Ref& ref) {
  const auto& scheduler = ref.watch(menteeSnapshotSchedulerProvider);
  if (!isAuthenticated(ref.watch(authStateProvider))) {
    scheduler->signedOut();
    return false;
  }
  if (!ref.watch(mentorCloudEnabledProvider)) return false;
  // When the status leaves done, disposal stops the periodic timer of the earlier run. Its return
  // to done starts a full interval anew.
  if (ref.watch(syncStatusProvider) != SyncStatus::done) return false;
  const auto& mentees = ref.watch(mentorMenteesProvider);
  if (!mentees.value || mentees.value->empty()) return false;
  std::vector<std::string> all;
  std::map<std::string, std::string> menteeOf;
  for (const auto& r : *mentees.value) {
    all.push_back(r.id);
    menteeOf[r.id] = r.menteeId;
  }
  // An id stays claimed even if its eager pull fails; the periodic pull is what tries it again.
  const auto fresh = scheduler->claimEager(all);
  if (!fresh.empty()) {
    auto chain = std::make_shared<MenteeEagerChain>();
    chain->scheduler = scheduler;
    chain->container = &ref.container();
    chain->ids = fresh;
    chain->menteeOf = std::move(menteeOf);
    startMenteeEagerChain(std::move(chain));
  }
  // Takes all connections, not just the fresh ones, since those claimed in an earlier run need the
  // periodic pull as well. The list is moved here, after its last other use.
  ref.onDispose(scheduler->startPeriodic(std::move(all)));
  return true;
});

const Provider<bool> menteeSharesRealtimeProvider("menteeSharesRealtimeProvider", [](Ref& ref) {
  const auto user = menteeChannelUser(ref);
  if (!user) return false;
  const auto& realtime = ref.watch(realtimeClientProvider);
  if (!realtime) return false;
  // The handlers keep this raw pointer, so they depend on the disposal below, which removes the
  // channel.
  ProviderContainer* container = &ref.container();
  auto channel = realtime->channel("mentee_shares_" + *user);
  // Share rows name their connection's mentor: the mentor hears its own shares alone.
  const std::string mine = "mentor_id=eq." + *user;
  for (const char* table : {"shared_trade_sheets", "shared_setups", "shared_studies"}) {
    channel->onPostgresChanges({"INSERT", "public", table, mine},
                               [container, table = std::string(table)](const backend::RealtimeChange& change) {
                                 handleShareEvent(*container, table, change.newRecord);
                               });
    // An unshared item goes from the mentor's views at once, not at the next pull.
    channel->onPostgresChanges({"DELETE", "public", table, mine},
                               [container, table = std::string(table)](const backend::RealtimeChange& change) {
                                 handleShareDeletion(*container, table, change.oldRecord);
                               });
  }
  // Comes after the handlers, because the join request carries the bindings registered so far.
  channel->subscribe();
  // Weak, so that neither the disposal nor the channel keeps the realtime client alive.
  std::weak_ptr<backend::RealtimeClient> weakRealtime = realtime;
  ref.onDispose([weakRealtime, channel] {
    if (const auto r = weakRealtime.lock()) r->removeChannel(channel);
  });
  return true;
});

const Provider<bool> menteeTradesRealtimeProvider("menteeTradesRealtimeProvider", [](Ref& ref) {
  const auto user = menteeChannelUser(ref);
  if (!user) return false;
  const auto& realtime = ref.watch(realtimeClientProvider);
  if (!realtime) return false;
  ProviderContainer* container = &ref.container();
  const auto menteeFilters = backend::namingFilters("user_id", watchedMentees(ref));
  // With no mentees, or while they load, this returns before a channel is made.
  if (menteeFilters.empty()) return false;
  auto channel = realtime->channel("mentee_trades_" + *user);
  // The mentee ids may need several filters, and each is bound for both events: three filters give
  // six bindings.
  for (const char* event : {"INSERT", "UPDATE"}) {
    for (const std::string& filter : menteeFilters) {
      channel->onPostgresChanges({event, "public", "trades", filter},
                                 [container](const backend::RealtimeChange& change) {
                                   handleTradeChange(*container, change.newRecord);
                                 });
    }
  }
  // Changes made while the socket was down are never announced: a rejoin asks for a
  // re-pull of every mentee.
  channel->subscribe([container](backend::ChannelStatus status, const std::string&) {
    // The first join passes without a pull. After a rejoin the requests for all mentees fall
    // within one debounce delay, so they end in a single pass.
    if (status != backend::ChannelStatus::resubscribed) return;
    const auto& mentees = container->read(mentorMenteesProvider);
    if (!mentees.value) return;
    const auto& scheduler = container->read(menteeSnapshotSchedulerProvider);
    for (const auto& r : *mentees.value) scheduler->requestRepull(r.menteeId);
  });
  std::weak_ptr<backend::RealtimeClient> weakRealtime = realtime;
  ref.onDispose([weakRealtime, channel] {
    if (const auto r = weakRealtime.lock()) r->removeChannel(channel);
  });
  return true;
});

// ---------------------------------------------------------------- views

const NotifierFamily<StreamNotifier<std::set<std::string>>, std::string> mentorHiddenItemsProvider(
    "mentorHiddenItemsProvider", [](Ref& ref, const std::string& menteeId) {
      const auto& db = ref.watch(databaseProvider);
      const std::string mentorId = ref.watch(currentUserIdProvider);
      // Without a database the value is an empty set at once, so the views need not wait for it.
      if (!db) return StreamNotifier<std::set<std::string>>::single({});
      // `db` is a reference to the watched value, while the stream runs after this call and so
      // needs a pointer of its own.
      std::shared_ptr<db::AppDatabase> held = db;
      return StreamNotifier<std::set<std::string>>::start([held, mentorId, menteeId](auto onRows, auto onError) {
        return held->mentoringDao().watchHiddenItemIds(mentorId, menteeId, onRows, onError);
      });
    });

const Family<JsonMapList, std::string> menteeSheetsProvider(
    "menteeSheetsProvider", [](Ref& ref, const std::string& menteeId) {
      const auto views = menteeWatchViews(ref, menteeId);
      // Returned before the hidden items are watched, so a mentee without a snapshot opens no
      // hidden-item stream from here.
      if (!views) return JsonMapList{};
      return menteeWithoutHidden(views->sheets, menteeHiddenIds(ref, menteeId));
    });

const Family<JsonMapListById, std::string> menteeTradesBySheetProvider(
    "menteeTradesBySheetProvider", [](Ref& ref, const std::string& menteeId) {
      const auto views = menteeWatchViews(ref, menteeId);
      if (!views) return JsonMapListById{};
      const auto& hidden = menteeHiddenIds(ref, menteeId);
      // The map is copied, but its lists share their rows with the views. Only a list that really
      // loses a trade gets rows of its own.
      JsonMapListById out = views->tradesBySheet;
      if (!hidden.empty()) {
        for (auto& [sheet, trades] : out) trades = menteeWithoutHidden(trades, hidden);
        // A sheet whose trades are all hidden then has no entry, so readers find it missing and
        // not empty.
        std::erase_if(out, [](const auto& group) { return group.second.empty(); });
      }
      return out;
    });

const Family<JsonMapList, std::string> menteeTradeStatsProvider(
    "menteeTradeStatsProvider", [](Ref& ref, const std::string& menteeId) {
      const auto views = menteeWatchViews(ref, menteeId);
      // Handed on whole, without regard to hidden items: menteeStatsSource accepts only the
      // snapshot's own list here, and hidden items are taken out on the trades' side.
      return views ? views->statsRows : JsonMapList{};
    });

const Family<JsonMapListById, std::string> menteeTemplateColumnsProvider(
    "menteeTemplateColumnsProvider", [](Ref& ref, const std::string& menteeId) {
      const auto views = menteeWatchViews(ref, menteeId);
      return views ? views->templateColumns : JsonMapListById{};
    });

const Family<std::set<std::string>, std::string> menteeSemanticColumnsProvider(
    "menteeSemanticColumnsProvider", [](Ref& ref, const std::string& menteeId) {
      const auto& sheets = ref.watch(menteeSheetsProvider(menteeId));
      const auto& selected = ref.watch(menteeSelectedSheetIdProvider(menteeId));
      const auto& columns = ref.watch(menteeTemplateColumnsProvider(menteeId));
      std::set<std::string> out;
      // Goes from the sheet on view to its template and from there to the template's columns. A
      // gap on the way gives the empty set, and a type used by several columns is listed once.
      const auto sheet = menteeCurrentSheetId(sheets, selected);
      const auto tpl = sheet ? menteeTemplateOf(sheets, *sheet) : std::nullopt;
      if (!tpl) return out;
      const auto it = columns.find(*tpl);
      if (it == columns.end()) return out;
      for (const Json& column : it->second) {
        const std::string type = rowText(column, "semantic_type");
        if (!type.empty()) out.insert(type);
      }
      return out;
    });

// Makes a fill only from a complete row: ten keys must have a value, the texts must be strings,
// the three required times must parse, and price and quantity must be numbers. A row that fails
// one of these gives none, not a fill with invented values.
std::optional<db::TradeFill> _menteeFillFromJson(const Json& map) {
  if (!map.is_object()) return std::nullopt;
  for (const char* key : {"id", "trade_id", "user_id", "fill_time", "side", "price", "quantity", "source",
                          "created_at", "updated_at"})
    if (!rowHasValue(map, key)) return std::nullopt;
  const auto fillTime = menteeSeconds(map, "fill_time");
  const auto createdAt = menteeSeconds(map, "created_at");
  const auto updatedAt = menteeSeconds(map, "updated_at");
  if (!fillTime || !createdAt || !updatedAt) return std::nullopt;
  // Reading a const JSON object by a key it lacks is not allowed, so these two reads rely on the
  // required-key check above.
  const Json& price = map["price"];
  const Json& quantity = map["quantity"];
  if (!price.is_number() || !quantity.is_number()) return std::nullopt;
  const auto id = menteeOptText(map, "id"), tradeId = menteeOptText(map, "trade_id"),
             userId = menteeOptText(map, "user_id"), side = menteeOptText(map, "side"),
             source = menteeOptText(map, "source");
  if (!id || !tradeId || !userId || !side || !source) return std::nullopt;
  db::TradeFill fill;
  fill.id = *id;
  fill.tradeId = *tradeId;
  fill.userId = *userId;
  fill.sheetId = menteeOptText(map, "sheet_id");
  fill.externalId = menteeOptText(map, "external_id");
  fill.fillTime = *fillTime;
  fill.side = *side;
  fill.price = price.get<double>();
  fill.quantity = quantity.get<double>();
  const auto commission = map.find("commission");
  // A missing or non-numeric commission counts as 0.0 and does not reject the fill.
  fill.commission = commission != map.end() && commission->is_number() ? commission->get<double>() : 0.0;
  fill.rawData = menteeOptText(map, "raw_data");
  fill.source = *source;
  fill.verifiedHash = menteeOptText(map, "verified_hash");
  fill.verifiedAt = menteeSeconds(map, "verified_at");
  const auto version = map.find("verification_version");
  // A version that is missing or not an integer leaves the field at its default.
  if (version != map.end() && version->is_number_integer()) fill.verificationVersion = version->get<int64_t>();
  fill.createdAt = *createdAt;
  fill.updatedAt = *updatedAt;
  fill.deletedAt = menteeSeconds(map, "deleted_at");
  fill.lastSyncedAt = menteeSeconds(map, "last_synced_at");
  return fill;
}

const Family<MenteeFillsByTradeId, std::string> menteeFillsByTradeIdProvider(
    "menteeFillsByTradeIdProvider", [](Ref& ref, const std::string& menteeId) {
      const auto views = menteeWatchViews(ref, menteeId);
      return views ? *views->fillsByTradeId : MenteeFillsByTradeId{};
    });

const Family<JsonMapList, std::string> menteeSetupsProvider(
    "menteeSetupsProvider", [](Ref& ref, const std::string& menteeId) {
      const auto views = menteeWatchViews(ref, menteeId);
      if (!views) return JsonMapList{};
      return menteeWithoutHidden(views->setups, menteeHiddenIds(ref, menteeId));
    });

const Family<JsonMapListById, std::string> menteeSetupImagesProvider(
    "menteeSetupImagesProvider", [](Ref& ref, const std::string& menteeId) {
      const auto views = menteeWatchViews(ref, menteeId);
      return views ? views->setupImages : JsonMapListById{};
    });

const Family<JsonMapList, std::string> menteeStudiesProvider(
    "menteeStudiesProvider", [](Ref& ref, const std::string& menteeId) {
      const auto views = menteeWatchViews(ref, menteeId);
      if (!views) return JsonMapList{};
      return menteeWithoutHidden(views->studies, menteeHiddenIds(ref, menteeId));
    });

const Family<JsonMapListById, std::string> menteeStudyEntriesProvider(
    "menteeStudyEntriesProvider", [](Ref& ref, const std::string& menteeId) {
      const auto views = menteeWatchViews(ref, menteeId);
      return views ? views->studyEntries : JsonMapListById{};
    });

const Family<JsonMapList, std::string> menteeTradeImagesProvider(
    "menteeTradeImagesProvider", [](Ref& ref, const std::string& menteeId) {
      const auto views = menteeWatchViews(ref, menteeId);
      return views ? views->tradeImages : JsonMapList{};
    });

// ---------------------------------------------------------------- statistics

namespace {

// The trades table's own date rule, so that both tables filter alike.
const mentoring::DateCellMatcher& menteeDateMatcher() {
  static const mentoring::DateCellMatcher kMatcher = [](std::string_view cellText, std::string_view filter) {
    // Cell text that does not parse as a date matches no filter.
    const auto fields = parseDateTimeFields(cellText);
    return fields && matchesDateTimeFilter(*fields, filter);
  };
  return kMatcher;
}

// The sheet's records made with the snapshot, when the input is that snapshot's own lists
// or its trades less the ones the mentor hid; null otherwise.
struct MenteeStatsSource {
  // Points into the views, as `trades` points into the input, so both must outlive this struct.
  const MenteeSheetStatsBase* base = nullptr;
  const JsonMapList::Rows* trades = nullptr;  // the input's trades of the sheet
  // With base trades [a, b, c] and b hidden, the input is [a, c] and this holds {0, 2}.
  std::vector<int32_t> baseIndex;             // input trade -> trade of `base`; empty: the same list
};

std::optional<MenteeStatsSource> menteeStatsSource(const MenteeSnapshotViews* views, const MenteeTradeStatsInput& in) {
  // The prepared records may stand in for a fresh computation only if they came from the same
  // inputs. The checks compare shared storage, not contents, which is quick; a check that fails
  // makes the caller compute anew.
  if (!views || !in.statsRows.sharesRowsWith(views->statsRows)) return std::nullopt;
  const auto sheet = menteeCurrentSheetId(in.sheets, in.selectedSheetId);
  const auto tpl = sheet ? menteeTemplateOf(in.sheets, *sheet) : std::nullopt;
  if (!tpl) return std::nullopt;
  const auto base = views->statsBySheet.find(*sheet);
  // The records were read through one template's columns, so they do not hold for a sheet that now
  // names another template.
  if (base == views->statsBySheet.end() || base->second.templateId != *tpl) return std::nullopt;
  const auto columns = in.templateColumns.find(*tpl);
  const auto ownColumns = views->templateColumns.find(*tpl);
  if (columns == in.templateColumns.end() || ownColumns == views->templateColumns.end() ||
      !columns->second.sharesRowsWith(ownColumns->second))
    return std::nullopt;
  const auto trades = in.tradesBySheet.find(*sheet);
  if (trades == in.tradesBySheet.end()) return std::nullopt;
  MenteeStatsSource source{&base->second, &trades->second.rows(), {}};
  if (trades->second.sharesRowsWith(base->second.trades)) return source;
  // Hidden trades taken out keep the others in their order: match them up row by row.
  const JsonMapList::Rows& all = base->second.trades.rows();
  source.baseIndex.reserve(source.trades->size());
  // The index only moves forward, so matching is one pass: for base [a, b, c, d] and input [a, c],
  // a takes 0, b is passed over and c takes 2. An input trade that was changed or moved is not
  // found, which uses up the base list and gives none.
  size_t at = 0;
  for (const Json& trade : *source.trades) {
    while (at < all.size() && !(all[at] == trade)) ++at;
    if (at == all.size()) return std::nullopt;
    source.baseIndex.push_back(static_cast<int32_t>(at++));
  }
  return source;
}

// The same result as computeMenteeTradeStats from the records made once: the filters pick
// trades, and the kept records are taken in the sorted order they already have (a stable
// sort of a part lists it as the whole's sort does).
TradeStatsListPtr menteeStatsFromBase(const MenteeStatsSource& source, const MenteeTradeStatsInput& in) {
  const MenteeSheetStatsBase& base = *source.base;
  const JsonMapList::Rows& trades = *source.trades;
  const auto baseOf = [&](size_t i) { return source.baseIndex.empty() ? i : static_cast<size_t>(source.baseIndex[i]); };
  std::vector<char> passes;  // by input trade; empty: every one passes
  if (!in.filters.empty()) {
    const auto passing = mentoring::applyMentorFilters(trades, base.columns, in.filters, menteeDateMatcher());
    // Filters that let every trade through leave `passes` empty, which keeps the way open to
    // returning the shared list below.
    if (passing.size() != trades.size()) {
      passes.assign(trades.size(), 0);
      // The filter returns pointers into `trades`, so the distance from its start is the trade's
      // index.
      for (const Json* t : passing) passes[static_cast<size_t>(t - trades.data())] = 1;
    }
  }
  if (!in.hiddenTradeIds.empty())
    for (size_t i = 0; i < trades.size(); ++i) {
      if (!passes.empty() && !passes[i]) continue;
      if (!in.hiddenTradeIds.count(rowText(trades[i], "id"))) continue;
      // Made at the first hidden trade, with all trades passing until then. An input without
      // hidden trades so keeps the empty form.
      if (passes.empty()) passes.assign(trades.size(), 1);
      passes[i] = 0;
    }
  const bool all = passes.empty() && source.baseIndex.empty();
  std::vector<char> kept;  // by trade of `base`
  if (!all) {
    // Turns the input's indexes into those of the base, because the records name their trade by
    // base index. For base [a, b, c] and input [a, c] with c filtered out, `passes` is {1, 0} and
    // `kept` is {1, 0, 0}.
    kept.assign(base.trades.size(), 0);
    for (size_t i = 0; i < trades.size(); ++i)
      if (passes.empty() || passes[i]) kept[baseOf(i)] = 1;
  }
  const TradeStatsList& sorted = *base.sorted;
  size_t count = sorted.size();
  if (!all) {
    count = 0;
    // Counts records, not trades, since a trade may have given no record and the last-N cut works
    // on records.
    for (const int32_t t : base.tradeOfRecord) count += kept[static_cast<size_t>(t)];
  }
  const size_t keep = mentoring::lastNTradesKept(in.filters, count);
  // Nothing was filtered, hidden or cut, so the prepared list is returned without copying a
  // record.
  if (all && keep == count) return base.sorted;
  TradeStatsList out;
  out.reserve(keep);
  // The latest records are the ones to keep: with 5 counted and 2 to keep, the first 3 are
  // skipped. `keep` must not exceed `count`, or this unsigned difference would wrap.
  size_t skip = count - keep;
  for (size_t r = 0; r < sorted.size(); ++r) {
    if (!all && !kept[static_cast<size_t>(base.tradeOfRecord[r])]) continue;
    if (skip > 0) {
      --skip;
      continue;
    }
    out.push_back(sorted[r]);
  }
  return std::make_shared<const TradeStatsList>(std::move(out));
}

}  // namespace

// The full computation, for inputs the prepared records do not cover. menteeStatsFromBase has to
// give the same result, so a change here to the filters, the date order or the last-N cut must be
// made there as well.
TradeStatsList computeMenteeTradeStats(const MenteeTradeStatsInput& in) {
  TradeStatsList out;
  const auto sheet = menteeCurrentSheetId(in.sheets, in.selectedSheetId);
  if (!sheet) return out;
  const auto tpl = menteeTemplateOf(in.sheets, *sheet);
  if (!tpl) return out;
  JsonMapList columns;
  // A template without an entry leaves the column list empty, and the trades are still processed.
  // Deleted columns are left out, so neither the filters nor the records see them.
  if (const auto it = in.templateColumns.find(*tpl); it != in.templateColumns.end())
    for (const Json& c : it->second)
      if (!rowHasValue(c, "deleted_at")) columns.push_back(c);
  const auto tradesIt = in.tradesBySheet.find(*sheet);
  if (tradesIt == in.tradesBySheet.end()) return out;
  auto trades = mentoring::applyMentorFilters(tradesIt->second, columns, in.filters, menteeDateMatcher());
  if (!in.hiddenTradeIds.empty())
    std::erase_if(trades, [&](const Json* t) { return in.hiddenTradeIds.count(rowText(*t, "id")) > 0; });
  // An index by trade id, so that each trade finds its row without a walk over all of them. The
  // pointers lead into the input's rows, and a later row with the same trade id replaces an
  // earlier one.
  std::unordered_map<std::string, const Json*> statsByTrade;
  statsByTrade.reserve(in.statsRows.size());
  for (const Json& row : in.statsRows) {
    const std::string id = rowText(row, "trade_id");
    if (!id.empty()) statsByTrade[id] = &row;
  }
  const ColumnRefs refs = statsColumnsFromDescriptions(Json(columns));
  out.reserve(trades.size());
  for (const Json* trade : trades) {
    const auto it = statsByTrade.find(rowText(*trade, "id"));
    // A trade without a statistics row is still tried, with null in its place. A trade for which
    // no record can be made is left out.
    if (auto stats = menteeTradeRecord(*trade, refs, it == statsByTrade.end() ? nullptr : it->second))
      out.push_back(std::move(*stats));
  }
  // Trades without an entry date come before all dated ones, and equal dates keep their input
  // order: [5, none, 3] becomes [none, 3, 5].
  std::stable_sort(out.begin(), out.end(), [](const TradeStats& a, const TradeStats& b) {
    if (!a.entryDate || !b.entryDate) return !a.entryDate && b.entryDate;
    return *a.entryDate < *b.entryDate;
  });
  const size_t kept = mentoring::lastNTradesKept(in.filters, out.size());
  // Cuts from the front, so the latest entries stay and undated ones are the first to go.
  if (kept < out.size()) out.erase(out.begin(), out.end() - static_cast<std::ptrdiff_t>(kept));
  return out;
}

const Family<TradeStatsListPtr, std::string> menteeDomainTradeStatsProvider(
    "menteeDomainTradeStatsProvider", [](Ref& ref, const std::string& menteeId) -> TradeStatsListPtr {
      // All seven inputs are watched before a path is chosen, so the value follows each of them
      // whichever path made it.
      const MenteeTradeStatsInput input{
          ref.watch(menteeSheetsProvider(menteeId)),          ref.watch(menteeSelectedSheetIdProvider(menteeId)),
          ref.watch(menteeTemplateColumnsProvider(menteeId)), ref.watch(menteeTradesBySheetProvider(menteeId)),
          ref.watch(menteeTradeStatsProvider(menteeId)),      ref.watch(mentorFilterStateProvider(menteeId)),
          ref.watch(mentorHiddenTradeIdsProvider(menteeId))};
      const auto views = menteeWatchViews(ref, menteeId);
      // The source points into `views` and `input`, which both live until this function returns.
      if (const auto source = menteeStatsSource(views.get(), input)) return menteeStatsFromBase(*source, input);
      return std::make_shared<const TradeStatsList>(computeMenteeTradeStats(input));
    });

const Family<std::vector<std::string>, std::string> menteeAvailableCurrenciesProvider(
    "menteeAvailableCurrenciesProvider", [](Ref& ref, const std::string& menteeId) {
      // The set sorts the assets and removes repeats: USD, EUR, USD gives EUR, USD. They come from
      // the filtered trades, so a filter can take a currency off the list.
      std::set<std::string> assets;
      for (const auto& t : *ref.watch(menteeDomainTradeStatsProvider(menteeId)))
        if (t.asset && !t.asset->empty()) assets.insert(*t.asset);
      return std::vector<std::string>(assets.begin(), assets.end());
    });

// ---------------------------------------------------------------- view state

namespace {
// Each mentee id gets a notifier of its own, started from a copy of `initial`. The factory watches
// nothing, so a new snapshot leaves the choices made in the view as they are.
template <class T>
std::function<std::shared_ptr<ValueNotifier<T>>(Ref&, const std::string&)> menteeViewState(T initial) {
  return [initial](Ref&, const std::string&) { return std::make_shared<ValueNotifier<T>>(initial); };
}
}  // namespace

// menteeDomainTradeStatsProvider watches this, so a changed filter also rebuilds the mentee's
// statistics and currency list.
const NotifierFamily<ValueNotifier<mentoring::MentorFilterState>, std::string> mentorFilterStateProvider(
    "mentorFilterStateProvider", menteeViewState(mentoring::MentorFilterState{}));
// None stands for the first sheet in the list, as menteeCurrentSheetId resolves it.
const NotifierFamily<ValueNotifier<std::optional<std::string>>, std::string> menteeSelectedSheetIdProvider(
    "menteeSelectedSheetIdProvider", menteeViewState(std::optional<std::string>{}));
const NotifierFamily<ValueNotifier<int>, std::string> menteeSelectedSubTabProvider("menteeSelectedSubTabProvider",
                                                                                   menteeViewState(0));
const NotifierFamily<ValueNotifier<std::optional<std::string>>, std::string> menteeSelectedSetupIdProvider(
    "menteeSelectedSetupIdProvider", menteeViewState(std::optional<std::string>{}));
const NotifierFamily<ValueNotifier<std::optional<std::string>>, std::string> menteeSelectedStudyIdProvider(
    "menteeSelectedStudyIdProvider", menteeViewState(std::optional<std::string>{}));
const NotifierFamily<ValueNotifier<std::optional<std::string>>, std::string> mentorSelectedTradeProvider(
    "mentorSelectedTradeProvider", menteeViewState(std::optional<std::string>{}));
const NotifierFamily<ValueNotifier<std::optional<MentorSortState>>, std::string> mentorSortStateProvider(
    "mentorSortStateProvider", menteeViewState(std::optional<MentorSortState>{}));
const NotifierFamily<ValueNotifier<int>, std::string> mentorFrozenColumnProvider("mentorFrozenColumnProvider",
                                                                                 menteeViewState(0));
const NotifierFamily<ValueNotifier<std::set<std::string>>, std::string> mentorHiddenColumnsProvider(
    "mentorHiddenColumnsProvider", menteeViewState(std::set<std::string>{}));
const NotifierFamily<ValueNotifier<std::vector<std::string>>, std::string> mentorColumnOrderProvider(
    "mentorColumnOrderProvider", menteeViewState(std::vector<std::string>{}));
const NotifierFamily<ValueNotifier<bool>, std::string> mentorScreenshotPreviewProvider(
    "mentorScreenshotPreviewProvider", menteeViewState(false));
const NotifierFamily<ValueNotifier<bool>, std::string> mentorFilterPanelOpenProvider("mentorFilterPanelOpenProvider",
                                                                                     menteeViewState(false));
const NotifierFamily<ValueNotifier<double>, std::string> menteeTableContentWidthProvider(
    "menteeTableContentWidthProvider", menteeViewState(0.0));
const NotifierFamily<ValueNotifier<double>, std::string> menteeStudiesContentWidthProvider(
    "menteeStudiesContentWidthProvider", menteeViewState(0.0));

}  // namespace vp::state
