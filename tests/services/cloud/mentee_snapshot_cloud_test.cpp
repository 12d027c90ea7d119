// A mentor's snapshots of two mentees against the real server, the timers on a stepped
// clock: the eager pull after the first sync, the 180 s pass, the 2 s re-pull after
// realtime events, the patches of the mentee channels, and the pulled comments.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <random>
#include <set>

#include "data/database/app_database.h"
#include "realtime_service.h"
#include "data/database/table.h"
#include "data/logging/sync_logger.h"
#include "domain/utils/log.h"
#include "server/sync_test_support.h"
#include "services/cloud/realtime_client.h"
#include "services/cloud/sync_cloud_device.h"
#include "services/mentor_service.h"
#include "services/platform/timer_clock.h"
#include "state/providers/auth_state_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/mentee_snapshot_provider.h"
#include "state/providers/mentor_provider.h"
#include "state/providers/realtime_client_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "state/providers/sync_mode_provider.h"
#include "state/providers/sync_provider.h"

namespace vp::test::sync {
namespace {

namespace fs = std::filesystem;
using state::AsyncValue;
using state::AuthStatus;

// The pulls the mentor's service was asked for, in order, and how many ended.
class SnapshotRecordingService : public MentorService {
 public:
  using MentorService::MentorService;
  // Filled as a pull is asked for, before its result is known. Tests compare its order as well as
  // its length.
  std::vector<std::string> asked;
  // Counts failed pulls too, so a test can wait for a pull that is meant to fail.
  int ended = 0;
  // Notes the request, then lets the real service do the pull and wraps its callback. The wrapper
  // holds this object's address, so the service must outlive the pulls it started. The counter
  // goes up before the caller's callback runs.
  void pullMenteeSnapshot(const std::string& connectionId, SnapshotDone done) override {
    asked.push_back(connectionId);
    MentorService::pullMenteeSnapshot(connectionId, [this, done](mentoring::MenteeSnapshotPtr s, std::exception_ptr e) {
      ++ended;
      done(std::move(s), e);
    });
  }
};

// Takes the place of the real sign-in state. It starts as authenticated, and setAuth() changes it
// without touching the client's session.
const state::NotifierProvider<state::ValueNotifier<AsyncValue<AuthStatus>>> snapshotTestAuth(
    "snapshotTestAuth", [](state::Ref&) {
      return std::make_shared<state::ValueNotifier<AsyncValue<AuthStatus>>>(
          AsyncValue<AuthStatus>::data(AuthStatus::authenticated));
    });

// Wraps an object owned elsewhere in a shared_ptr whose deleter does nothing. The owner must
// outlive every copy, which is why TearDown drops the container and the service before the
// mentor's device.
template <class T>
std::shared_ptr<T> snapshotBorrowed(T* p) {
  return std::shared_ptr<T>(p, [](T*) {});
}

// One mentee's shared journal in the cloud: a shared and an unshared sheet, trades on both.
struct SnapshotMentee {
  CloudSession user;
  std::string connection;
  // A default that connectMentee() replaces, so that the two mentees have templates of their own.
  std::string tpl = "01JTPLSNAP000000000000001";
  std::string shared, unshared;

  // Parents are pushed before the rows that refer to them: template, column, sheets, trades, then
  // the share. Both sheets use one template, and only the first is shared. After write(3) the
  // cloud holds four trades of this mentee, of which the mentor may see three.
  void write(int trades) {
    push(user, "table_templates", rowOf("table_templates", user, tpl));
    // The column id contains the user id, so the rows of two mentees do not collide.
    push(user, "template_columns", rowOf("template_columns", user, "COL" + user.userId, {{"template_id", tpl}}));
    for (const auto& sheet : {shared, unshared}) push(user, "sheets", rowOf("sheets", user, sheet, {{"template_id", tpl}}));
    for (int i = 0; i < trades; ++i) pushTrade(trade(i), shared);
    // The trade on the unshared sheet is there to be left out: a pull that ignored the share would
    // bring one trade too many.
    pushTrade("U" + shared, unshared);
    push(user, "shared_trade_sheets",
         Json{{"id", "S" + connection}, {"connection_id", connection}, {"sheet_id", shared}, {"is_shared", true},
              {"created_at", "2025-03-01T00:00:00.000Z"}});
  }
  // Built from the sheet id, so the number i can repeat between mentees. For the first mentee,
  // trade(0) is "T01JSHTSNAPA-0".
  std::string trade(int i) const { return "T" + shared + "-" + std::to_string(i); }
  // The changes are laid over a complete default row. Pushing a known id again with deleted_at set
  // is how a test deletes a trade the way a device does, by marking the row.
  void pushTrade(const std::string& id, const std::string& sheet, const Json& changes = Json::object()) const {
    Json row = rowOf("trades", user, id, {{"sheet_id", sheet}, {"template_id", tpl}});
    for (const auto& [k, v] : changes.items()) row[k] = v;
    push(user, "trades", row);
  }
  // Only builds the row, so that callers can send several in one push. updated_at is set last
  // because the comment test depends on which side is newer.
  Json comment(const std::string& id, const std::string& tradeId, const std::string& content,
               const std::string& updatedAt) const {
    Json row = rowOf("trade_comments", user, id, {{"trade_id", tradeId}, {"content", content}});
    row["updated_at"] = updatedAt;
    return row;
  }
};

class MenteeSnapshotCloud : public ::testing::Test {
 protected:
  CloudFixture& fixture = CloudFixture::instance();
  fs::path root;
  CloudSession mentorUser;
  SnapshotMentee first, second;
  std::unique_ptr<SyncCloudDevice> mentor;
  std::shared_ptr<SnapshotRecordingService> service;
  // Drives the 180 s pass and the re-pull delay. They move only when a test calls advance(), so a
  // change seen without that call cannot come from a timer.
  std::shared_ptr<ManualTimerClock> clock = std::make_shared<ManualTimerClock>();
  // The socket has its own clock, so stepping the snapshot timers by minutes does not also run the
  // connection's timers.
  std::shared_ptr<ManualTimerClock> socketClock = std::make_shared<ManualTimerClock>();
  std::shared_ptr<backend::RealtimeClient> realtime;
  std::unique_ptr<state::ProviderContainer> c;
  // A listened provider stays active as long as its subscription is held. These must go before the
  // container they belong to.
  std::vector<state::Subscription> kept;
  std::vector<std::string> debugLines;

  // Prepares the cloud first and the mentor's device last. The device's own table of relationships
  // stays empty here; holdBoth() or loadBoth() fills it, so a test decides when the mentor knows
  // about the mentees.
  void SetUp() override {
    fixture.resetData();
    // The random part keeps two runs on one machine out of each other's directory.
    root = fs::temp_directory_path() / ("vp_mentee_snapshot_" + std::to_string(std::random_device()()));
    fs::create_directories(root);
    SyncLogger::setDirectory(root);
    setDebugLogSinkForTesting([this](const std::string& line) { debugLines.push_back(line); });
    mentorUser = fixture.makeUser();
    first = connectMentee("01JSHTSNAPA", "01JSHTSNAPAX", 0);
    second = connectMentee("01JSHTSNAPB", "01JSHTSNAPBX", 1);
    // Three and two trades, so the counts also tell the two snapshots apart.
    first.write(3);
    second.write(2);
    mentor = SyncCloudDevice::signedIn(mentorUser, root / "mentor", fixture.baseUrl());
    // Uses the same database as the device and as databaseProvider below. What a pull stores is
    // therefore what the providers and the tests' SQL read.
    service = std::make_shared<SnapshotRecordingService>(snapshotBorrowed(mentor->db.get()), mentor->client, nullptr,
                                                         nullptr);
    realtime = std::shared_ptr<backend::RealtimeClient>(
        backend::RealtimeClient::forCloud(*mentor->client, fixture.publishableKey(), socketClock).release());
    // The providers under test stay real; the overrides replace what surrounds them: database,
    // client, sign-in state, service, channel and clock.
    c = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        state::databaseProvider.overrideWithValue(snapshotBorrowed(mentor->db.get())),
        state::supabaseClientProvider.overrideWithValue(mentor->client),
        state::authStateProvider.overrideWith([](state::Ref& ref) { return ref.watch(snapshotTestAuth); }),
        state::mentorServiceProvider.overrideWithValue(std::shared_ptr<MentorService>(service)),
        state::mentorCloudEnabledProvider.overrideWithValue(true),
        state::realtimeClientProvider.overrideWithValue(realtime),
        state::menteeSnapshotClockProvider.overrideWithValue(std::shared_ptr<TimerClock>(clock)),
    });
  }
  // The order matters. The log sink captures this fixture and goes first. Subscriptions end before
  // their container, and the container before the channel and service it was given. The device
  // goes after the users of its database, and the directory last, when nothing has its files open.
  void TearDown() override {
    // The collected lines are printed for a failed test only, which keeps a passing run quiet.
    if (HasFailure())
      for (const auto& l : debugLines) std::fprintf(stderr, "debug: %s\n", l.c_str());
    setDebugLogSinkForTesting({});
    kept.clear();
    c.reset();
    realtime.reset();
    service.reset();
    mentor.reset();
    fs::remove_all(root);
  }

  // A new mentee accepts a code of the mentor; the mentor's device holds the relationship
  // as its own stream would after the relationship channel.
  SnapshotMentee connectMentee(const std::string& shared, const std::string& unshared, int order) {
    // The order digit ends the template id, so the mentees get ...0 and ...1.
    SnapshotMentee m{fixture.makeUser(), {}, "01JTPLSNAP00000000000000" + std::to_string(order), shared, unshared};
    // The checks in this function are EXPECT and not ASSERT, because ASSERT can only be used in a
    // function that returns void.
    const HttpReply code = mentorInvite(mentorUser, {{"action", "create-code"}, {"label", nullptr}, {"maxUses", nullptr}});
    EXPECT_EQ(code.status, 200) << code.body.toStdString();
    const HttpReply accepted =
        mentorInvite(m.user, {{"action", "accept-invite"}, {"code", code.json()["code"]}, {"hideDollars", false}});
    EXPECT_EQ(accepted.status, 200) << accepted.body.toStdString();
    // This id joins everything later: share rows, the local relationship, the snapshot provider's
    // argument and the recorded pulls. A reply without it would leave an empty string here.
    m.connection = accepted.json().value("relationshipId", std::string());
    return m;
  }
  // Writes the relationship straight into the device's table. The two rows get times one apart,
  // 1'700'000'000 and 1'700'000'001, so the mentees have a definite order, and the tests expect
  // the pulls in it.
  void holdLocally(const SnapshotMentee& m, int order) {
    mentor->conn().run(
        "INSERT INTO mentor_relationships (id, mentor_id, student_id, invite_code, status, hide_dollars, created_at, "
        "updated_at) VALUES (?, ?, ?, 'CODE', 'active', 0, ?, ?)",
        m.connection, mentorUser.userId, m.user.userId, int64_t(1'700'000'000 + order), int64_t(1'700'000'000 + order));
  }
  void holdBoth() {
    holdLocally(first, 0);
    holdLocally(second, 1);
  }
  void setSync(state::SyncStatus status) { c->notifier(state::syncStatusProvider).set(status); }
  void setAuth(AuthStatus status) { c->notifier(snapshotTestAuth).set(AsyncValue<AuthStatus>::data(status)); }
  // Several rounds, since handling one event can post another. It does not wait for the network;
  // waitPulls() is for that.
  void flush() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  // Tests often compare the returned pointers: an equal one means that the snapshot was not
  // replaced at all, which is stronger than equal contents.
  mentoring::MenteeSnapshotPtr snapshotOf(const SnapshotMentee& m) {
    return c->read(state::menteeDataProvider(m.connection));
  }
  // The argument is the total since SetUp, not the number of new pulls. After loadBoth() the total
  // is 2, so waiting for one more pull is waitPulls(3).
  void waitPulls(int ended) {
    fixture.waitUntil([&] { return service->ended >= ended; });
    flush();
  }
  // A snapshot that is not loaded gives an empty list, so polling lambdas can call this at any
  // time.
  std::vector<std::string> tradeIds(const mentoring::MenteeSnapshotPtr& s) {
    std::vector<std::string> ids;
    if (s)
      for (const Json& t : s->list("trades")) ids.push_back(t.value("id", std::string()));
    return ids;
  }
  state::MenteeSnapshotScheduler& scheduler() { return *c->read(state::menteeSnapshotSchedulerProvider); }
  // Both snapshots loaded through one eager pass.
  void loadBoth() {
    // The relationships must be stored before the status becomes done, because the eager pass
    // works on the connections it finds. Tests that start here therefore count from two recorded
    // pulls.
    holdBoth();
    kept.push_back(c->listen(state::mentorEagerPullProvider, [](bool) {}));
    setSync(state::SyncStatus::done);
    flush();
    waitPulls(2);
    ASSERT_TRUE(snapshotOf(first) && snapshotOf(second));
  }
};

// The eager pass needs a signed-in user, a finished sync and a connection not pulled eagerly
// before. The test changes these conditions one after another and reads the recorded pulls.
TEST_F(MenteeSnapshotCloud, TheEagerPullWaitsForTheSyncAndRunsOncePerSignedInRun) {
  holdBoth();
  // The listener keeps the provider alive, so that it reacts to the status changes below.
  kept.push_back(c->listen(state::mentorEagerPullProvider, [](bool) {}));
  flush();
  setSync(state::SyncStatus::syncing);
  flush();
  // Both relationships are known by now, so the missing pull is due to the sync status alone.
  EXPECT_TRUE(service->asked.empty());

  setSync(state::SyncStatus::done);
  flush();
  waitPulls(2);
  EXPECT_EQ(service->asked, (std::vector<std::string>{first.connection, second.connection}));
  EXPECT_EQ(tradeIds(snapshotOf(first)).size(), 3u);  // the unshared sheet's trade is not there
  EXPECT_EQ(snapshotOf(second)->list("sheets").size(), 1u);
  // The views' lists came with the snapshot from the worker, before any view asked.
  EXPECT_TRUE(snapshotOf(first)->derived());

  // Another done status rebuilds, but pulls nothing eagerly.
  setSync(state::SyncStatus::syncing);
  setSync(state::SyncStatus::done);
  flush();
  // The ids pulled in the first pass are remembered, so the second done status finds nothing new
  // and the count stays at 2.
  EXPECT_EQ(service->asked.size(), 2u);

  // Signing out drops the snapshots; signing in pulls every connection again.
  setAuth(AuthStatus::unauthenticated);
  flush();
  EXPECT_FALSE(snapshotOf(first));
  EXPECT_FALSE(snapshotOf(second));
  // The memory of eager pulls is cleared along with the snapshots. If it were kept, the next
  // sign-in would show empty mentees until the periodic pass.
  EXPECT_TRUE(scheduler().eagerPulledIds().empty());
  setAuth(AuthStatus::authenticated);
  flush();
  // Two pulls from before signing out and two new ones.
  waitPulls(4);
  EXPECT_EQ(service->asked.size(), 4u);
  EXPECT_TRUE(snapshotOf(first) && snapshotOf(second));
}

// The clock is stepped to one millisecond before the end of a period and then over it, which fixes
// the exact moment of the pass.
TEST_F(MenteeSnapshotCloud, ThePeriodicPassPullsEveryConnectionEvery180sAndRestartsOnRebuild) {
  loadBoth();
  // One millisecond short of the period, so the two eager pulls are still the whole record.
  clock->advance(state::kMentorPeriodicPullMs - 1);
  EXPECT_EQ(service->asked.size(), 2u);
  clock->advance(1);
  waitPulls(4);
  EXPECT_EQ(service->asked,
            (std::vector<std::string>{first.connection, second.connection, first.connection, second.connection}));

  // A rebuild 100 s into the period starts the 180 s again.
  clock->advance(100'000);
  // The status leaves done and returns to it without events in between. That is already enough for
  // a rebuild.
  setSync(state::SyncStatus::syncing);
  setSync(state::SyncStatus::done);
  flush();
  // With the 100 s from before, 279.999 s have passed since the last pass. A timer that had not
  // been restarted would have fired at 180 s, yet the count is still 4.
  clock->advance(state::kMentorPeriodicPullMs - 1);
  EXPECT_EQ(service->asked.size(), 4u);
  clock->advance(1);
  waitPulls(6);

  // No pass while the sync status is not done.
  setSync(state::SyncStatus::error);
  // Two full periods pass without a pull, so the timer is stopped and not merely late.
  clock->advance(2 * state::kMentorPeriodicPullMs);
  flush();
  EXPECT_EQ(service->asked.size(), 6u);
}

TEST_F(MenteeSnapshotCloud, RealtimeEventsAreDebouncedIntoOnePullPerConnectionInTheOrderOfTheirFirstEvent) {
  loadBoth();
  // The handler finds the mentee by user_id and the sheet by sheet_id, so these few fields are
  // enough for a row.
  const Json firstRow = {{"id", first.trade(0)}, {"user_id", first.user.userId}, {"sheet_id", first.shared}};
  const Json secondRow = {{"id", second.trade(0)}, {"user_id", second.user.userId}, {"sheet_id", second.shared}};
  state::handleTradeChange(*c, firstRow);
  // The second event comes at 1,500 ms and starts the delay again. At 3,499 ms there is still no
  // pull, and at 3,500 ms there is one. Without the restart it would have come at 2,000 ms.
  clock->advance(1'500);
  state::handleTradeChange(*c, firstRow);
  clock->advance(1'999);
  EXPECT_EQ(service->asked.size(), 2u);
  clock->advance(1);
  waitPulls(3);
  EXPECT_EQ(service->asked.back(), first.connection);

  // Two mentees: one pull each, the second mentee first.
  state::handleTradeChange(*c, secondRow);
  // The events come at 0 ms (second mentee), 500 ms (first) and 1,000 ms (second again). The
  // repeated event puts off the pull but keeps the mentee's place, so the order stays second,
  // first.
  clock->advance(500);
  state::handleTradeChange(*c, firstRow);
  clock->advance(500);
  state::handleTradeChange(*c, secondRow);
  EXPECT_EQ(scheduler().pendingRepulls(), (std::vector<std::string>{second.connection, first.connection}));
  // Counted from the last event. Both waiting connections are pulled after this one step.
  clock->advance(state::kMentorRepullDebounceMs);
  waitPulls(5);
  // Skips three entries: the two eager pulls and the debounced one above.
  EXPECT_EQ(std::vector<std::string>(service->asked.begin() + 3, service->asked.end()),
            (std::vector<std::string>{second.connection, first.connection}));
}

// First hands rows directly to the handler to show what it refuses, then lets real changes arrive
// over the socket.
TEST_F(MenteeSnapshotCloud, TheTradesChannelPatchesOnlyTheMenteesSharedTrades) {
  loadBoth();
  const auto before = snapshotOf(first);
  struct Case {
    const char* name;
    Json row;
  };
  // Each row breaks one condition and is otherwise plausible: the sheet is not shared, the owner
  // is the mentor, the owner is no mentee, or the owner is absent.
  const Case unchanged[] = {
      {"a trade of an unshared sheet", {{"id", "X1"}, {"user_id", first.user.userId}, {"sheet_id", first.unshared}}},
      {"the user's own trade", {{"id", "X2"}, {"user_id", mentorUser.userId}, {"sheet_id", first.shared}}},
      {"a trade of someone who is no mentee", {{"id", "X3"}, {"user_id", "00000000-0000-0000-0000-000000000009"},
                                               {"sheet_id", first.shared}}},
      {"no user", {{"id", "X4"}, {"sheet_id", first.shared}}},
  };
  for (const auto& k : unchanged) {
    state::handleTradeChange(*c, k.row);
    // The same pointer as before, so a refused row does not even cause a copy of the snapshot.
    EXPECT_EQ(snapshotOf(first), before) << k.name;
  }

  // Over the socket: the mentee deletes a shared trade and adds one.
  kept.push_back(c->listen(state::menteeTradesRealtimeProvider, [](bool) {}));
  // A change made before the channel has joined might never be announced, so the pushes wait for
  // it.
  fixture.waitUntil([&] {
    const auto channels = realtime->channels();
    return !channels.empty() && channels.front()->joined();
  });
  // The deletion arrives as a changed row with deleted_at set, and the patch must take it as a
  // removal.
  first.pushTrade(first.trade(1), first.shared, {{"deleted_at", "2025-03-02T00:00:00.000Z"}});
  fixture.waitUntil([&] {
    const auto ids = tradeIds(snapshotOf(first));
    return std::find(ids.begin(), ids.end(), first.trade(1)) == ids.end();
  });
  first.pushTrade("TNEW", first.shared);
  fixture.waitUntil([&] {
    const auto ids = tradeIds(snapshotOf(first));
    return std::find(ids.begin(), ids.end(), "TNEW") != ids.end();
  });
  // Three trades, less the deleted one, plus TNEW. The snapshot clock was not advanced, so these
  // changes came from the channel's patches and not from a re-pull.
  EXPECT_EQ(tradeIds(snapshotOf(first)).size(), 3u);
  EXPECT_EQ(snapshotOf(second)->list("trades").size(), 2u);
}

// Counts the server's own reads to show that a change of an outsider is dropped by the channel's
// filter, before its row is read for the mentor.
TEST_F(MenteeSnapshotCloud, TheTradesChannelHearsTheMenteesTradesAndCostsNothingForAnotherTraders) {
  loadBoth();
  // A trader who is nobody's mentee of this mentor, with a journal of its own.
  SnapshotMentee stranger{fixture.makeUser(), "none", "01JTPLSNAP000000000000009", "01JSHTSNAPZ", "01JSHTSNAPZX"};
  // Only the parents of the trade are pushed. No share is written, and "none" is no connection in
  // the cloud.
  push(stranger.user, "table_templates", rowOf("table_templates", stranger.user, stranger.tpl));
  push(stranger.user, "sheets", rowOf("sheets", stranger.user, stranger.shared, {{"template_id", stranger.tpl}}));

  kept.push_back(c->listen(state::menteeTradesRealtimeProvider, [](bool) {}));
  fixture.waitUntil([&] {
    const auto channels = realtime->channels();
    return !channels.empty() && channels.front()->joined();
  });
  // The counters are not reset here, so the test works with differences from the values it reads
  // before each push.
  auto& counters = vp::cloud::realtime::realtimeCounters();
  const uint64_t reads = counters.reReadQueries.load();
  const uint64_t notices = counters.notifications.load();
  stranger.pushTrade("TSTRANGER", stranger.shared);
  // Once the notification is counted, the server has heard of the stranger's trade. Checking
  // earlier would prove nothing.
  fixture.waitUntil([&] { return counters.notifications.load() > notices; });
  // That something does not happen cannot be waited for, so a wrong re-read gets about 100 ms (20
  // rounds of 5 ms) to show itself.
  for (int i = 0; i < 20; ++i) {
    QCoreApplication::processEvents();
    QThread::msleep(5);
  }
  // The mentor's filter names its mentees: another trader's trade is ruled out unread.
  EXPECT_EQ(counters.reReadQueries.load(), reads);

  first.pushTrade("TMENTEE", first.shared);
  fixture.waitUntil([&] {
    const auto ids = tradeIds(snapshotOf(first));
    return std::find(ids.begin(), ids.end(), "TMENTEE") != ids.end();
  });
  // Exactly one read for the mentee's trade. It also shows that the counter does move when a row
  // passes the filter.
  EXPECT_EQ(counters.reReadQueries.load(), reads + 1);
  for (const auto& m : {first, second}) {
    const auto ids = tradeIds(snapshotOf(m));
    EXPECT_EQ(std::find(ids.begin(), ids.end(), "TSTRANGER"), ids.end());
  }
}

// A share event has two ways to act. Without a snapshot it starts a pull at once; with one it
// patches the list and leaves the confirmation to the delayed re-pull.
TEST_F(MenteeSnapshotCloud, AShareOnAConnectionNotLoadedStartsAPull) {
  // No sync status is set and the eager provider is not listened to, so every pull recorded here
  // comes from a share event.
  holdBoth();
  EXPECT_FALSE(snapshotOf(second));
  state::handleShareEvent(*c, "shared_setups", {{"id", "SS1"}});  // no connection: ignored
  state::handleShareEvent(*c, "shared_setups", {{"id", "SS2"}, {"connection_id", "not-mine"}});
  flush();
  // A row without a connection and a row for a foreign connection are both dropped.
  EXPECT_TRUE(service->asked.empty());
  state::handleShareEvent(*c, "shared_setups", {{"id", "SS3"}, {"connection_id", second.connection}});
  flush();
  // The clock has not been advanced, so this pull did not wait for the debounce delay.
  waitPulls(1);
  EXPECT_EQ(service->asked, std::vector<std::string>{second.connection});
  ASSERT_TRUE(snapshotOf(second));

  // Loaded now: the row is appended at once, and the re-pull follows 2 s later.
  const Json share = {{"id", "SS4"}, {"connection_id", second.connection}, {"setup_id", "x"}};
  // Held so that the pointer can be compared after the patch. An equal pointer means that the
  // prepared lists were carried over and not computed again.
  const auto views = snapshotOf(second)->derived();
  ASSERT_TRUE(views);
  state::handleShareEvent(*c, "shared_setups", share);
  EXPECT_EQ(snapshotOf(second)->list("shared_setups").back(), share);
  EXPECT_EQ(snapshotOf(second)->derived(), views);  // no view reads the share lists
  // Both events asked for the same re-pull: one timer, one pull.
  clock->advance(state::kMentorRepullDebounceMs);
  // One pull for the missing snapshot and one debounced pull make two.
  waitPulls(2);
  EXPECT_EQ(service->asked.size(), 2u);
}

TEST_F(MenteeSnapshotCloud, AnUnsharedSetupLeavesTheMentorsOpenViewWithoutAPull) {
  // The first mentee shares two setups; the second one shares the same id on its own.
  for (const char* id : {"SETUPKEEP", "SETUPGONE"}) {
    // The setup goes before the share that points to it.
    push(first.user, "setups", rowOf("setups", first.user, id));
    // The share has an id of its own, "SH" plus the setup id. The deletion below names the share's
    // id, SHSETUPGONE, and not the setup's.
    push(first.user, "shared_setups",
         Json{{"id", std::string("SH") + id}, {"connection_id", first.connection}, {"setup_id", id},
              {"created_at", "2025-03-01T00:00:00.000Z"}});
  }
  // An image of the setup that will be unshared, to see that its pictures leave the view together
  // with it.
  push(first.user, "setup_images", rowOf("setup_images", first.user, "IMGGONE", {{"setup_id", "SETUPGONE"}}));
  loadBoth();
  const std::string mentee = first.user.userId;
  // A set, so that the checks do not depend on the order in which the provider lists the setups.
  auto setupIds = [&] {
    std::set<std::string> ids;
    for (const Json& s : c->read(state::menteeSetupsProvider(mentee))) ids.insert(s.value("id", std::string()));
    return ids;
  };
  // The mentor's open setups tab watches this list.
  int rebuilt = 0;
  // Holds the provider active as an open tab would, and counts how often the tab would be redrawn.
  kept.push_back(c->listen(state::menteeSetupsProvider(mentee), [&](const auto&) { ++rebuilt; }));
  ASSERT_EQ(setupIds(), (std::set<std::string>{"SETUPKEEP", "SETUPGONE"}));
  ASSERT_EQ(c->read(state::menteeSetupImagesProvider(mentee)).count("SETUPGONE"), 1u);
  kept.push_back(c->listen(state::menteeSharesRealtimeProvider, [](bool) {}));
  // As with the trades channel, the deletion must not be sent before the channel has joined.
  fixture.waitUntil([&] {
    const auto channels = realtime->channels();
    return !channels.empty() && channels.front()->joined();
  });
  // Pulls are compared with this number, because the view has to change without a new one.
  const size_t pulls = service->asked.size();
  const auto secondBefore = snapshotOf(second);

  // The mentee unshares one setup, as MentorService.removeSharedSetup does.
  const HttpReply removed = cloud().call(restCall(first.user, "DELETE", "/rest/v1/shared_setups?id=eq.SHSETUPGONE", Json()));
  // 204 is the success answer without a body. Were the deletion refused, the wait below would have
  // nothing to wait for.
  ASSERT_EQ(removed.status, 204) << removed.body.toStdString();
  // The re-pull timer is never stepped: only the deletion heard on the channel can do this.
  fixture.waitUntil([&] { return !setupIds().count("SETUPGONE"); });
  EXPECT_EQ(setupIds(), std::set<std::string>{"SETUPKEEP"});
  EXPECT_EQ(c->read(state::menteeSetupImagesProvider(mentee)).count("SETUPGONE"), 0u);
  EXPECT_GE(rebuilt, 1);
  EXPECT_EQ(service->asked.size(), pulls);
  // The other mentee's snapshot is still the same object, so the deletion reached only the
  // connection that held the share.
  EXPECT_EQ(snapshotOf(second), secondBefore);
  // The re-pull is scheduled but has not run, because the clock stands still.
  EXPECT_TRUE(scheduler().repullTimerRunning());  // the next pull confirms it

  // A deletion naming no share the mentor holds changes nothing.
  const auto now = snapshotOf(first);
  // One deletion with an id that no snapshot holds and one without any id. Both must leave the
  // pointer as it was.
  state::handleShareDeletion(*c, "shared_setups", {{"id", "SHNOBODY"}});
  state::handleShareDeletion(*c, "shared_setups", Json::object());
  EXPECT_EQ(snapshotOf(first), now);
}

// A pull merges comments into the mentor's own table. For each row the newer text wins, while a
// local deletion stays whatever the cloud says.
TEST_F(MenteeSnapshotCloud, PulledCommentsAreStoredWithoutUndoingALocalDeletion) {
  const std::string onShared = first.trade(0);
  push(first.user, "trade_comments",
       Json::array({first.comment("C1", onShared, "first words", "2025-02-01T08:00:00.000Z"),
                    first.comment("C2", onShared, "kept deleted", "2025-02-01T08:00:00.000Z")}));
  holdBoth();
  // Invalidating makes the following read start the pull again instead of returning the earlier
  // result. The wait is relative to the pulls that have ended so far, so the helper can be used
  // repeatedly and also for a pull that fails.
  auto pull = [&](const SnapshotMentee& m) {
    const int ended = service->ended;
    c->invalidate(state::pullMenteeDataProvider(m.connection));
    (void)c->read(state::pullMenteeDataProvider(m.connection));
    waitPulls(ended + 1);
  };
  pull(first);
  // The commented trade exists only in the mentee's journal.
  EXPECT_EQ(mentor->count("SELECT COUNT(*) FROM trades"), 0);
  // Both comments are stored although the trade they refer to is not in the mentor's trades table.
  EXPECT_EQ(mentor->count("SELECT COUNT(*) FROM trade_comments WHERE deleted_at IS NULL"), 2);

  // Only deleted_at changes. The row's updated_at stays at the pulled value, so the cloud's later
  // edit of C2 still counts as newer.
  mentor->conn().run("UPDATE trade_comments SET deleted_at = 1 WHERE id = 'C2'");
  // The local edit of C1 gets a later time than the cloud's version of 2025-02-02, so the next
  // pull must not overwrite it.
  mentor->conn().run("UPDATE trade_comments SET content = 'edited here', updated_at = ? WHERE id = 'C1'",
                     int64_t(1'900'000'000));
  // C2 is newer than the stored row and C1 is older than the local edit, so one pull exercises
  // both outcomes.
  push(first.user, "trade_comments",
       Json::array({first.comment("C2", onShared, "edited there", "2025-03-01T08:00:00.000Z"),
                    first.comment("C1", onShared, "older text", "2025-02-02T08:00:00.000Z")}));
  pull(first);
  EXPECT_EQ(mentor->count("SELECT COUNT(*) FROM trade_comments WHERE id = 'C2' AND deleted_at IS NOT NULL"), 1);
  // The newer text was taken over although the row remains deleted, so text and deletion are
  // decided separately.
  EXPECT_EQ(*mentor->conn().queryText("SELECT content FROM trade_comments WHERE id = 'C2'"), "edited there");
  EXPECT_EQ(*mentor->conn().queryText("SELECT content FROM trade_comments WHERE id = 'C1'"), "edited here");
  // Foreign keys are still enforced on this connection after the pulls, although the comments just
  // stored point to no local trade.
  EXPECT_EQ(mentor->count("PRAGMA foreign_keys"), 1);

  // A failed pull leaves the snapshot as it was.
  const auto loaded = snapshotOf(first);
  // Ends the relationship on the server only. The device's own row still says active, so the pull
  // is attempted and fails there.
  fixture.sql("UPDATE public.mentor_relationships SET status = 'disconnected' WHERE id = '" + first.connection + "'");
  pull(first);
  // The snapshot is the same object as before the failure. The error is reported by the pull's
  // provider and does not empty the view.
  EXPECT_EQ(snapshotOf(first), loaded);
  EXPECT_TRUE(c->read(state::pullMenteeDataProvider(first.connection)).hasError());
}

}  // namespace
}  // namespace vp::test::sync
