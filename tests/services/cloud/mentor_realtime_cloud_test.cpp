// The mentoring listeners against the real server: a mentor and a mentee signed in on two
// devices, each with its own socket. Comments heard on both channels, relationship updates
// and deletes, the reconcile, and the handlers fed directly with events of every kind.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <random>

#include "data/database/app_database.h"
#include "realtime_service.h"
#include "data/database/table.h"
#include "domain/mentoring/mentee_snapshot.h"
#include "domain/utils/log.h"
#include "server/sync_test_support.h"
#include "services/cloud/cloud_test_support.h"
#include "services/cloud/realtime_client.h"
#include "services/cloud/sync_cloud_device.h"
#include "services/mentor_service.h"
#include "services/platform/timer_clock.h"
#include "state/providers/auth_state_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/mentee_snapshot_provider.h"
#include "state/providers/mentor_provider.h"
#include "state/providers/mentoring_provider.h"
#include "state/providers/mentoring_realtime_provider.h"
#include "state/providers/realtime_client_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "state/providers/sync_mode_provider.h"

namespace vp::test::sync {
namespace {

namespace fs = std::filesystem;
using state::AsyncValue;
using state::AuthStatus;
using state::StorageMode;

// Counts how often a snapshot pull is requested and then forwards to the real one, so behaviour
// stays the same. The comments test uses the count to show that a mentee who hears a comment asks
// for no pull at all.
class RealtimeCountingService : public MentorService {
 public:
  using MentorService::MentorService;
  int asked = 0;
  void pullMenteeSnapshot(const std::string& connectionId, SnapshotDone done) override {
    ++asked;
    MentorService::pullMenteeSnapshot(connectionId, std::move(done));
  }
};

// Wraps a pointer that somebody else owns: the deleter does nothing, so dropping the last copy
// frees nothing. The device keeps ownership of its database, and therefore whatever received such
// a pointer has to be gone before the device is.
template <class T>
std::shared_ptr<T> realtimeBorrowed(T* p) {
  return std::shared_ptr<T>(p, [](T*) {});
}

// One signed-in device with its own state container and socket.
struct RealtimeSide {
  // Owns the database that the service and the container merely borrow. Being the first member it
  // is also destroyed last, which agrees with the order in stop().
  std::unique_ptr<SyncCloudDevice> device;
  std::shared_ptr<RealtimeCountingService> service;
  // No test here moves this clock or the socket's. A repull that the scheduler has queued
  // therefore stays pending and can be looked at, instead of running in the middle of an
  // expectation.
  std::shared_ptr<ManualTimerClock> clock = std::make_shared<ManualTimerClock>();
  std::shared_ptr<ManualTimerClock> socketClock = std::make_shared<ManualTimerClock>();
  std::shared_ptr<backend::RealtimeClient> realtime;
  // The keep sets handed to the cleanup runner, in call order. An empty vector means that no
  // cleanup ran, while a vector with one empty set means that one ran and kept nothing.
  std::vector<std::set<std::string>> cleanups;
  std::unique_ptr<state::ProviderContainer> c;
  // Subscriptions stay active for as long as they are held here, so a test that listens has to
  // store them. They belong to the container and are dropped before it.
  std::vector<state::Subscription> kept;

  // Read once, in start(): changing it on a running side has no effect until stop() and start().
  // With true a side that listens for comments opens two channels, with false one, which is the
  // number to give to joined().
  bool mentorNamespace = true;

  // Signs the device in, then builds the service, the socket and the container over it. A
  // clientOverride replaces the device's client in the service and the container, while the socket
  // is still made from the device's own client.
  void start(const CloudSession& user, const fs::path& dir, std::shared_ptr<backend::CloudClient> clientOverride = {}) {
    device = SyncCloudDevice::signedIn(user, dir, CloudFixture::instance().baseUrl());
    auto client = clientOverride ? clientOverride : device->client;
    service = std::make_shared<RealtimeCountingService>(realtimeBorrowed(device->db.get()), client, nullptr, nullptr);
    realtime = std::shared_ptr<backend::RealtimeClient>(
        backend::RealtimeClient::forCloud(*device->client, CloudFixture::instance().publishableKey(), socketClock)
            .release());
    // The runner keeps a plain pointer to the member, so this object must not move while the
    // container lives. The runner answers before it returns, which lets a test read the recorded
    // sets straight after the handler that caused them.
    auto* records = &cleanups;
    c = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        state::databaseProvider.overrideWithValue(realtimeBorrowed(device->db.get())),
        state::supabaseClientProvider.overrideWithValue(client),
        state::authStateProvider.overrideWithValue(AsyncValue<AuthStatus>::data(AuthStatus::authenticated)),
        state::mentorServiceProvider.overrideWithValue(std::shared_ptr<MentorService>(service)),
        state::effectiveStorageModeProvider.overrideWithValue(StorageMode::localPlusMentorBroker),
        state::cloudSyncEnabledProvider.overrideWithValue(true),
        state::mentorCloudEnabledProvider.overrideWithValue(mentorNamespace),
        state::realtimeClientProvider.overrideWithValue(realtime),
        state::menteeSnapshotClockProvider.overrideWithValue(std::shared_ptr<TimerClock>(clock)),
        state::mentorRealtimeCleanupProvider.overrideWithValue(state::MentorCleanupRunner(
            [records](const std::set<std::string>& keep, std::function<void(CleanupCloudOutcome)> done) {
              records->push_back(keep);
              done(CleanupCloudOutcome{CleanupCloudResult{}, {}});
            })),
    });
  }
  // The order matters: subscriptions go before their container, and the container and the service
  // go before the device whose database they borrow. Each step does nothing on an empty member, so
  // this may run twice, or on a side that never started. The recorded cleanups are kept.
  void stop() {
    kept.clear();
    c.reset();
    realtime.reset();
    service.reset();
    device.reset();
  }
  int64_t count(const std::string& sql) { return device->count(sql); }
  // The number is compared as well because all_of is true for an empty list: a socket that has not
  // opened a channel yet would otherwise pass as joined.
  bool joined(size_t channels) {
    const auto all = realtime->channels();
    return all.size() == channels && std::all_of(all.begin(), all.end(), [](const auto& ch) { return ch->joined(); });
  }
  // Writes the row straight into the local table, without the service or the server. An existing
  // row with the same id is replaced, so a test can put a relationship back into a known state.
  // Both times get the same value.
  void holdRelationship(const std::string& id, const std::string& mentor, const std::string& mentee,
                        const std::string& status = "active", int64_t at = 1'700'000'000) {
    device->conn().run(
        "INSERT OR REPLACE INTO mentor_relationships (id, mentor_id, student_id, invite_code, status, hide_dollars, "
        "created_at, updated_at) VALUES (?, ?, ?, 'CODE', ?, 0, ?, ?)",
        id, mentor, mentee, status, at, at);
  }
  // One row in each of the three share tables, so sharesOf() gives 3 while they are untouched and
  // 0 after a full wipe; 1 or 2 would show a wipe that missed a table. The row ids are built from
  // the relationship's id, so two relationships can hold shares side by side.
  void holdShares(const std::string& relationship) {
    device->conn().run("INSERT INTO shared_trade_sheets (id, connection_id, sheet_id, is_shared, created_at) "
                       "VALUES (?, ?, 'SHEET', 1, 0)",
                       "X" + relationship, relationship);
    device->conn().run("INSERT INTO shared_setups (id, connection_id, setup_id, created_at) VALUES (?, ?, 'SETUP', 0)",
                       "Y" + relationship, relationship);
    device->conn().run("INSERT INTO shared_studies (id, connection_id, study_id, created_at) VALUES (?, ?, 'STUDY', 0)",
                       "Z" + relationship, relationship);
  }
  // The numbered parameter ?1 binds the single argument in all three subqueries. A query without a
  // result gives -1, which matches neither the 0 nor the 3 that the tests expect.
  int64_t sharesOf(const std::string& relationship) {
    return device->conn()
        .queryInt("SELECT (SELECT COUNT(*) FROM shared_trade_sheets WHERE connection_id = ?1) + "
                  "(SELECT COUNT(*) FROM shared_setups WHERE connection_id = ?1) + "
                  "(SELECT COUNT(*) FROM shared_studies WHERE connection_id = ?1)",
                  relationship)
        .value_or(-1);
  }
  bool holds(const std::string& relationship) {
    return device->conn().queryInt("SELECT COUNT(*) FROM mentor_relationships WHERE id = ?", relationship).value_or(0) >
           0;
  }
};

// Prepares one accepted mentor and mentee pair in the cloud and a started device for each of them.
// The relationship is on the server and in both local databases, but the trade is in the cloud
// alone, so a test can tell a stored comment from a stored trade.
class MentorRealtimeCloud : public ::testing::Test {
 protected:
  CloudFixture& fixture = CloudFixture::instance();
  fs::path root;
  CloudSession mentorUser, menteeUser;
  std::string connection;
  const std::string tpl = "01JTPLRTM0000000000000001";
  const std::string sheet = "01JSHTRTM0000000000000001";
  const std::string trade = "01JTRDRTM0000000000000001";
  RealtimeSide mentor, mentee;
  std::vector<std::string> debugLines;

  void SetUp() override {
    fixture.resetData();
    root = fs::temp_directory_path() / ("vp_mentor_realtime_" + std::to_string(std::random_device()()));
    fs::create_directories(root);
    SyncLogger::setDirectory(root);
    // The sink captures this fixture, so TearDown has to take it away again before the fixture is
    // destroyed. The collected lines are printed if the test fails, and one test searches them for
    // a dropped comment.
    setDebugLogSinkForTesting([this](const std::string& line) { debugLines.push_back(line); });
    mentorUser = fixture.makeUser();
    menteeUser = fixture.makeUser();
    const HttpReply code =
        mentorInvite(mentorUser, {{"action", "create-code"}, {"label", nullptr}, {"maxUses", nullptr}});
    ASSERT_EQ(code.status, 200) << code.body.toStdString();
    const HttpReply accepted = mentorInvite(
        menteeUser, {{"action", "accept-invite"}, {"code", code.json()["code"]}, {"hideDollars", false}});
    ASSERT_EQ(accepted.status, 200) << accepted.body.toStdString();
    connection = accepted.json().value("relationshipId", std::string());
    // The mentee's shared sheet and one trade on it, in the cloud only.
    push(menteeUser, "table_templates", rowOf("table_templates", menteeUser, tpl));
    push(menteeUser, "sheets", rowOf("sheets", menteeUser, sheet, {{"template_id", tpl}}));
    push(menteeUser, "trades", rowOf("trades", menteeUser, trade, {{"sheet_id", sheet}, {"template_id", tpl}}));
    push(menteeUser, "shared_trade_sheets",
         Json{{"id", "S" + connection}, {"connection_id", connection}, {"sheet_id", sheet}, {"is_shared", true},
              {"created_at", "2025-03-01T00:00:00.000Z"}});
    mentor.start(mentorUser, root / "mentor");
    mentee.start(menteeUser, root / "mentee");
    // Starting a device does not put this row there, and the handlers decide by it whether an
    // author is the user's mentor or mentee. It is therefore written on both sides before any test
    // listens.
    mentor.holdRelationship(connection, mentorUser.userId, menteeUser.userId);
    mentee.holdRelationship(connection, mentorUser.userId, menteeUser.userId);
  }
  // Runs even when an ASSERT in SetUp has failed, at which point the sides may never have started;
  // stop() copes with that. The devices are closed before the folders that hold their databases
  // are removed.
  void TearDown() override {
    if (HasFailure())
      for (const auto& l : debugLines) std::fprintf(stderr, "debug: %s\n", l.c_str());
    setDebugLogSinkForTesting({});
    mentor.stop();
    mentee.stop();
    fs::remove_all(root);
  }
  // Handling one event can post another, hence several passes. This does not wait for anything:
  // whatever has to come from the server needs waitUntil first, and flush() afterwards lets the
  // work already queued finish.
  void flush() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  // The row always concerns the mentee's trade, whoever writes it. The author is set separately
  // since it is what the receiving side judges the comment by.
  Json commentRow(const CloudSession& as, const std::string& id, const std::string& content) {
    Json row = rowOf("trade_comments", as, id, {{"trade_id", trade}, {"content", content}});
    row["author_id"] = as.userId;
    return row;
  }
  // Returns the ids in the order the snapshot lists them, repeats included, so a comment patched
  // in twice would show up as a repeated id. Without a snapshot the list is empty.
  std::vector<std::string> snapshotCommentIds() {
    std::vector<std::string> ids;
    if (const auto s = mentor.c->read(state::menteeDataProvider(connection)))
      for (const Json& r : s->list("trade_comments")) ids.push_back(r.value("id", std::string()));
    return ids;
  }
};

TEST_F(MentorRealtimeCloud, CommentsReachTheOtherSideOnceAndOnlyTheMenteesPatchTheSnapshot) {
  const auto loaded =
      mentoring::normalizeMenteeSnapshot(Json{{"sheets", Json::array({Json{{"id", sheet}}})}, {"trades", Json::array()}});
  // The views have to exist before the comments arrive. If derived() were empty here, the later
  // comparison with the patched snapshot would hold for two empty values and prove nothing, which
  // is why the next line asserts it.
  state::prepareMenteeSnapshotViews(*loaded);
  ASSERT_TRUE(loaded->derived());
  mentor.c->notifier(state::menteeDataProvider(connection)).set(loaded);
  mentor.kept.push_back(mentor.c->listen(state::commentRealtimeProvider, [](bool) {}));
  mentee.kept.push_back(mentee.c->listen(state::commentRealtimeProvider, [](bool) {}));
  // Both sides must be on both channels before the first push, since a comment written earlier
  // might not be announced to a channel that joins later.
  fixture.waitUntil([&] { return mentor.joined(2) && mentee.joined(2); });

  // The mentee's comments reach the mentor on both channels; each is stored and patched once.
  push(menteeUser, "trade_comments", commentRow(menteeUser, "C1", "first"));
  push(menteeUser, "trade_comments", commentRow(menteeUser, "C2", "second"));
  fixture.waitUntil([&] { return mentor.count("SELECT COUNT(*) FROM trade_comments") == 2; });
  flush();
  EXPECT_EQ(snapshotCommentIds(), (std::vector<std::string>{"C1", "C2"}));
  // No view reads the comments: the views made for the loaded snapshot go on serving.
  EXPECT_EQ(mentor.c->read(state::menteeDataProvider(connection))->derived(), loaded->derived());
  // The comments are stored although their trade is not in the local table. Enforcement of foreign
  // keys is a setting of the SQLite connection, so it must read 1 again afterwards, or later
  // writes on this connection would go unchecked.
  EXPECT_EQ(mentor.count("PRAGMA foreign_keys"), 1);
  EXPECT_EQ(mentor.count("SELECT COUNT(*) FROM trades"), 0);  // the trade lives only in the mentee's journal
  // Two comments on the same connection leave a single entry: the repull is queued per connection
  // and not per comment. It is still pending because the clock has not moved.
  EXPECT_EQ(mentor.c->read(state::menteeSnapshotSchedulerProvider)->pendingRepulls(),
            std::vector<std::string>{connection});

  // The mentor's comment reaches the mentee, whose device does not hold the trade, and
  // pulls nothing; the mentor's own device ignores its own comment.
  push(mentorUser, "trade_comments", commentRow(mentorUser, "M1", "from the mentor"));
  fixture.waitUntil([&] { return mentee.count("SELECT COUNT(*) FROM trade_comments WHERE id = 'M1'") == 1; });
  flush();
  EXPECT_EQ(mentee.count("SELECT COUNT(*) FROM trades"), 0);
  EXPECT_EQ(mentee.count("PRAGMA foreign_keys"), 1);
  // The mentee holds no snapshot of anybody, so a comment from the mentor must neither pull one
  // nor queue a repull.
  EXPECT_EQ(mentee.service->asked, 0);
  EXPECT_TRUE(mentee.c->read(state::menteeSnapshotSchedulerProvider)->pendingRepulls().empty());
  EXPECT_EQ(mentor.count("SELECT COUNT(*) FROM trade_comments WHERE id = 'M1'"), 0);
  EXPECT_EQ(snapshotCommentIds(), (std::vector<std::string>{"C1", "C2"}));
}

// The comments channel names whose trades it hears: a mentor its mentees', a trader its own.
// Another trader's comment is ruled out by the filters, without a read. Without the mentor
// namespace only this channel is open (the notifications would carry the same comments).
TEST_F(MentorRealtimeCloud, TheCommentsChannelHearsTheMenteesAndOwnTradesAndNothingOfAnotherTraders) {
  // SetUp has started both sides with the mentor namespace on, and the flag is read in start()
  // alone, so they are stopped and started again. The new folders give empty databases, which is
  // why the relationship is written once more below.
  for (RealtimeSide* side : {&mentor, &mentee}) {
    side->stop();
    side->mentorNamespace = false;
  }
  mentor.start(mentorUser, root / "mentor-comments");
  mentee.start(menteeUser, root / "mentee-comments");
  mentor.holdRelationship(connection, mentorUser.userId, menteeUser.userId);
  mentee.holdRelationship(connection, mentorUser.userId, menteeUser.userId);
  // A trader who is nobody's mentee here, with a trade of its own.
  const CloudSession stranger = fixture.makeUser();
  const std::string strangerTpl = "01JTPLRTM0000000000000009", strangerSheet = "01JSHTRTM0000000000000009";
  push(stranger, "table_templates", rowOf("table_templates", stranger, strangerTpl));
  push(stranger, "sheets", rowOf("sheets", stranger, strangerSheet, {{"template_id", strangerTpl}}));
  push(stranger, "trades",
       rowOf("trades", stranger, "TSTRANGER", {{"sheet_id", strangerSheet}, {"template_id", strangerTpl}}));

  // The mentor's mentees are read first, so that the channel joins naming them.
  mentor.kept.push_back(mentor.c->listen(state::mentorMenteesProvider, [](const auto&) {}));
  fixture.waitUntil([&] {
    flush();
    const auto& mentees = mentor.c->read(state::mentorMenteesProvider);
    return mentees.value && mentees.value->size() == 1;
  });
  mentor.kept.push_back(mentor.c->listen(state::commentRealtimeProvider, [](bool) {}));
  mentee.kept.push_back(mentee.c->listen(state::commentRealtimeProvider, [](bool) {}));
  fixture.waitUntil([&] { return mentor.joined(1) && mentee.joined(1); });

  // The mentee's comment on its trade reaches the mentor; the mentor's reaches the mentee.
  push(menteeUser, "trade_comments", commentRow(menteeUser, "C1", "from the mentee"));
  fixture.waitUntil([&] { return mentor.count("SELECT COUNT(*) FROM trade_comments WHERE id = 'C1'") == 1; });
  push(mentorUser, "trade_comments", commentRow(mentorUser, "M1", "from the mentor"));
  fixture.waitUntil([&] { return mentee.count("SELECT COUNT(*) FROM trade_comments WHERE id = 'M1'") == 1; });

  // The counters are not kept per side: what either side causes moves them. A single value says
  // nothing, and the test compares two readings taken around one action.
  auto& counters = vp::cloud::realtime::realtimeCounters();
  // The mentor's own channel hears M1 too, maybe after the mentee has it: counted from once
  // every party's reading of it is done (no new read for 100 ms).
  uint64_t reads = counters.reReadQueries.load();
  // Ten rounds in a row must pass without a new read. A read seen in the eighth round sets quiet
  // back to 0 and ten more are needed. When the loop ends, reads is the baseline for the check on
  // the stranger's comment.
  for (int quiet = 0; quiet < 10;) {
    flush();
    QThread::msleep(10);
    const uint64_t now = counters.reReadQueries.load();
    quiet = now == reads ? quiet + 1 : 0;
    reads = now;
  }
  // Taken before the push, so that the wait below cannot miss the announcement. Once the counter
  // has risen the server has dealt with the write, and the 20 rounds of 5 ms after it leave time
  // for an unwanted read to show.
  const uint64_t notices = counters.notifications.load();
  Json other = rowOf("trade_comments", stranger, "CSTRANGER", {{"trade_id", "TSTRANGER"}, {"content", "mine"}});
  other["author_id"] = stranger.userId;
  push(stranger, "trade_comments", other);
  fixture.waitUntil([&] { return counters.notifications.load() > notices; });
  for (int i = 0; i < 20; ++i) {
    flush();
    QThread::msleep(5);
  }
  // An unchanged count shows that the filters rejected the comment before its row was fetched. The
  // two empty tables below would not tell that apart from a row that was read and then thrown
  // away.
  EXPECT_EQ(counters.reReadQueries.load(), reads);
  EXPECT_EQ(mentor.count("SELECT COUNT(*) FROM trade_comments WHERE id = 'CSTRANGER'"), 0);
  EXPECT_EQ(mentee.count("SELECT COUNT(*) FROM trade_comments WHERE id = 'CSTRANGER'"), 0);

  // The stranger becomes a mentee: the channel joins again naming it, and hears its comments.
  const HttpReply code =
      mentorInvite(mentorUser, {{"action", "create-code"}, {"label", nullptr}, {"maxUses", nullptr}});
  ASSERT_EQ(code.status, 200) << code.body.toStdString();
  const HttpReply accepted =
      mentorInvite(stranger, {{"action", "accept-invite"}, {"code", code.json()["code"]}, {"hideDollars", false}});
  ASSERT_EQ(accepted.status, 200) << accepted.body.toStdString();
  const std::string second = accepted.json().value("relationshipId", std::string());
  push(stranger, "shared_trade_sheets",
       Json{{"id", "S" + second}, {"connection_id", second}, {"sheet_id", strangerSheet}, {"is_shared", true},
            {"created_at", "2025-03-01T00:00:00.000Z"}});
  // Taken before the new relationship is written. The old channel is still joined at that moment,
  // so joined(1) alone would be true at once; the list must also differ from this one, which shows
  // that the channel was replaced.
  const auto joinedBefore = mentor.realtime->channels();
  mentor.holdRelationship(second, mentorUser.userId, stranger.userId);
  fixture.waitUntil([&] {
    flush();
    const auto now = mentor.realtime->channels();
    return now != joinedBefore && mentor.joined(1);
  });
  // The same trade, author and text as the comment that was ruled out above, under a new id. What
  // has changed is the relationship, so that is what lets this one through.
  other["id"] = "CSECOND";
  push(stranger, "trade_comments", other);
  fixture.waitUntil([&] { return mentor.count("SELECT COUNT(*) FROM trade_comments WHERE id = 'CSECOND'") == 1; });
}

TEST_F(MentorRealtimeCloud, TheMentorsDisconnectAndDeleteReachTheMentee) {
  // These rows exist on the device alone. When they are gone at the end, it is the local cascade
  // that removed them, not an event about a share.
  mentee.holdShares(connection);
  mentee.kept.push_back(mentee.c->listen(state::relationshipRealtimeProvider, [](bool) {}));
  fixture.waitUntil([&] { return mentee.joined(1); });
  flush();
  ASSERT_TRUE(mentee.holds(connection));  // the reconcile keeps what the backend has

  // Written directly in the server's database, so the mentee can learn of it through its channel
  // and not through a call of its own.
  fixture.sql("UPDATE public.mentor_relationships SET status = 'disconnected' WHERE id = '" + connection + "'");
  fixture.waitUntil([&] {
    return mentee.device->conn()
               .queryText("SELECT status FROM mentor_relationships WHERE id = ?", connection)
               .value_or("") == "disconnected";
  });
  // A disconnect changes the status and keeps the row, and it starts no cleanup. Cleaning up is
  // left to the delete that follows.
  EXPECT_TRUE(mentee.cleanups.empty());

  fixture.sql("DELETE FROM public.shared_trade_sheets WHERE connection_id = '" + connection + "'");
  fixture.sql("DELETE FROM public.mentor_relationships WHERE id = '" + connection + "'");
  fixture.waitUntil([&] { return !mentee.holds(connection); });
  flush();
  EXPECT_EQ(mentee.sharesOf(connection), 0);
  // localPlusMentorBroker without an active mentor left keeps only the broker namespace.
  EXPECT_EQ(mentee.cleanups, (std::vector<std::set<std::string>>{{"broker"}}));
}

TEST_F(MentorRealtimeCloud, TheRelationshipChannelHearsTheUsersOwnAndCostsNoReadForOthers) {
  mentee.kept.push_back(mentee.c->listen(state::relationshipRealtimeProvider, [](bool) {}));
  fixture.waitUntil([&] { return mentee.joined(1); });
  flush();
  auto& counters = vp::cloud::realtime::realtimeCounters();
  // Both baselines are taken after the join and the flush, so that the work of starting up is not
  // counted against the relationship of strangers.
  const uint64_t reads = counters.reReadQueries.load();
  const uint64_t notices = counters.notifications.load();
  // A relationship of two other people: both sides are announced, and neither is the user.
  const CloudSession otherMentor = fixture.makeUser();
  const CloudSession otherMentee = fixture.makeUser();
  fixture.sql("INSERT INTO public.mentor_relationships (id, mentor_id, student_id, invite_code, created_at, "
              "updated_at) VALUES ('OTHERS', '" + otherMentor.userId + "', '" + otherMentee.userId +
              "', 'CODE', now(), now())");
  // Waiting for the announcement proves that the insert got as far as the realtime side. Without
  // it an unchanged read count could just mean that nothing had happened yet.
  fixture.waitUntil([&] { return counters.notifications.load() > notices; });
  for (int i = 0; i < 20; ++i) {
    flush();
    QThread::msleep(5);
  }
  EXPECT_EQ(counters.reReadQueries.load(), reads);

  fixture.sql("UPDATE public.mentor_relationships SET status = 'disconnected' WHERE id = '" + connection + "'");
  fixture.waitUntil([&] {
    return mentee.device->conn()
               .queryText("SELECT status FROM mentor_relationships WHERE id = ?", connection)
               .value_or("") == "disconnected";
  });
  // Nobody but the mentee listens in this test, so its own update costs exactly one read. Two
  // would mean that the same change was fetched once for each side of the relationship.
  EXPECT_EQ(counters.reReadQueries.load(), reads + 1);
  EXPECT_FALSE(mentee.holds("OTHERS"));
}

TEST_F(MentorRealtimeCloud, DeleteEventsWipeOnlyTheUsersRelationshipsAndCleanUpByMode) {
  const std::string me = menteeUser.userId;
  // One delete event and what must be left of R1 after it. With otherActiveMentor the user also
  // has R2 from a second mentor; cleanups is compared with the sets recorded by the runner.
  struct Case {
    const char* name;
    Json old;
    StorageMode mode;
    bool otherActiveMentor;
    bool wiped;
    std::vector<std::set<std::string>> cleanups;
  };
  // For the last mentor the mode decides: local plus mentor and broker keeps the broker namespace,
  // local plus mentor keeps nothing, and full cloud and local only run no cleanup. A delete that
  // carries just the id still wipes the row but runs no cleanup, and one that names two other
  // people leaves the row alone.
  const Case cases[] = {
      {"a delete with only its id", {{"id", "R1"}}, StorageMode::localPlusMentorBroker, false, true, {}},
      {"someone else's relationship", {{"id", "R1"}, {"mentor_id", "u-a"}, {"student_id", "u-b"}},
       StorageMode::localPlusMentorBroker, false, false, {}},
      {"no id", {{"mentor_id", me}}, StorageMode::localPlusMentorBroker, false, false, {}},
      {"the last mentor, local plus mentor and broker", {{"id", "R1"}, {"mentor_id", "u-a"}, {"student_id", me}},
       StorageMode::localPlusMentorBroker, false, true, {{"broker"}}},
      {"the last mentor, local plus mentor", {{"id", "R1"}, {"mentor_id", "u-a"}, {"student_id", me}},
       StorageMode::localPlusMentor, false, true, {{}}},
      {"the last mentor, full cloud", {{"id", "R1"}, {"mentor_id", "u-a"}, {"student_id", me}},
       StorageMode::fullCloud, false, true, {}},
      {"the last mentor, local only", {{"id", "R1"}, {"mentor_id", "u-a"}, {"student_id", me}},
       StorageMode::localOnly, false, true, {}},
      {"another mentor still active", {{"id", "R1"}, {"mentor_id", "u-a"}, {"student_id", me}},
       StorageMode::localPlusMentorBroker, true, true, {}},
  };
  for (const auto& k : cases) {
    // A fresh container per mode over the same device.
    mentee.cleanups.clear();
    // Removes what the previous case left. A case that wipes nothing leaves R1 with its three
    // shares, and holdShares() would then insert the same ids again.
    for (const char* id : {"R1", "R2"}) state::_wipeRelationshipCascadeLocal(*mentee.device->db, id);
    // This also reaches the relationship made in SetUp. If that one stayed active, its mentor
    // would count as another active mentor and none of the cases about the last mentor would be
    // one.
    mentee.device->conn().run("UPDATE mentor_relationships SET status = 'disconnected'");
    mentee.holdRelationship("R1", "u-a", me);
    mentee.holdShares("R1");
    if (k.otherActiveMentor) mentee.holdRelationship("R2", "u-c", me);
    auto* records = &mentee.cleanups;
    state::ProviderContainer scoped(std::vector<state::Override>{
        state::databaseProvider.overrideWithValue(realtimeBorrowed(mentee.device->db.get())),
        state::supabaseClientProvider.overrideWithValue(mentee.device->client),
        state::effectiveStorageModeProvider.overrideWithValue(k.mode),
        state::mentorRealtimeCleanupProvider.overrideWithValue(state::MentorCleanupRunner(
            [records](const std::set<std::string>& keep, std::function<void(CleanupCloudOutcome)> done) {
              records->push_back(keep);
              done(CleanupCloudOutcome{CleanupCloudResult{}, {}});
            })),
    });
    // The handler is called directly, with no socket between, and has finished its local work when
    // it returns. The expectations can therefore follow without a wait.
    backend::RealtimeChange change;
    change.eventType = "DELETE";
    change.oldRecord = k.old;
    state::handleRelationshipChange(scoped, me, change);
    EXPECT_EQ(!mentee.holds("R1"), k.wiped) << k.name;
    EXPECT_EQ(mentee.sharesOf("R1"), k.wiped ? 0 : 3) << k.name;
    EXPECT_TRUE(mentee.holds(connection)) << k.name;
    EXPECT_EQ(mentee.cleanups, k.cleanups) << k.name;
  }

  // Inserts and updates of the user's rows are mirrored; others' rows are not.
  backend::RealtimeChange update;
  update.eventType = "UPDATE";
  // The row has the server's form, with a boolean and ISO times, and must be converted for the
  // local table. The device held hide_dollars as 0 before, so reading 1 shows that the update was
  // applied.
  update.newRecord = {{"id", connection},      {"mentor_id", mentorUser.userId}, {"student_id", me},
                      {"invite_code", "CODE"}, {"status", "active"},             {"hide_dollars", true},
                      {"created_at", "2025-01-01T00:00:00Z"}, {"updated_at", "2025-01-02T00:00:00Z"}};
  state::handleRelationshipChange(*mentee.c, me, update);
  EXPECT_EQ(mentee.device->conn().queryInt("SELECT hide_dollars FROM mentor_relationships WHERE id = ?", connection),
            1);
  backend::RealtimeChange foreign = update;
  foreign.eventType = "INSERT";
  foreign.newRecord["id"] = "R9";
  foreign.newRecord["mentor_id"] = "u-a";
  foreign.newRecord["student_id"] = "u-b";
  state::handleRelationshipChange(*mentee.c, me, foreign);
  EXPECT_FALSE(mentee.holds("R9"));
}

// Three rows for three outcomes: STALE is the user's and unknown to the server, the one from SetUp
// is known to both, and OTHERS is unknown to the server too but names neither side as the user.
// Only the first may go.
TEST_F(MentorRealtimeCloud, TheReconcileRemovesOnlyTheUsersRowsTheBackendNoLongerHas) {
  const std::string me = menteeUser.userId;
  mentee.holdRelationship("STALE", "u-a", me);
  mentee.holdShares("STALE");
  mentee.holdRelationship("OTHERS", "u-a", "u-b");
  mentee.holdShares("OTHERS");

  // An answer that is an error wipes nothing.
  {
    // If a failed request were taken for an empty list, a device without a connection would wipe
    // all of the user's relationships. The callback has to come after a failure as well, which is
    // what the wait below relies on.
    auto storage = std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>());
    auto nowhere = makeClient(QStringLiteral("http://127.0.0.1:9"), storage);
    state::ProviderContainer failing(std::vector<state::Override>{
        state::databaseProvider.overrideWithValue(realtimeBorrowed(mentee.device->db.get())),
        state::supabaseClientProvider.overrideWithValue(nowhere),
    });
    bool over = false;
    state::reconcileMentorRelationships(failing, me, [&] { over = true; });
    fixture.waitUntil([&] { return over; });
    EXPECT_TRUE(mentee.holds("STALE"));
    EXPECT_EQ(mentee.sharesOf("STALE"), 3);
  }

  bool over = false;
  state::reconcileMentorRelationships(*mentee.c, me, [&] { over = true; });
  fixture.waitUntil([&] { return over; });
  EXPECT_FALSE(mentee.holds("STALE"));
  EXPECT_EQ(mentee.sharesOf("STALE"), 0);
  EXPECT_TRUE(mentee.holds(connection));
  EXPECT_TRUE(mentee.holds("OTHERS"));
  EXPECT_EQ(mentee.sharesOf("OTHERS"), 3);
}

TEST_F(MentorRealtimeCloud, HeardCommentsAreStoredOnlyWhenTheUserHasAReasonToHoldThem) {
  const std::string me = mentorUser.userId;
  // The mentor is also the mentee of someone.
  mentor.holdRelationship("UP", "u-teacher", me);
  // The one trade that this device holds. Comments on it are kept whoever wrote them, whereas on a
  // trade not held here the author must be the user's mentor or mentee.
  mentor.device->conn().run(
      "INSERT INTO trades (id, user_id, sheet_id, data, sort_order, created_at, updated_at) VALUES ('OWN', ?, NULL, '{}', 0, 0, 0)",
      me);
  const std::string big(1 << 20, 'x');
  struct Case {
    const char* name;
    std::string id, tradeId, author, content, createdAt;
    bool stored;
  };
  // K4 fails on both counts, with an unrelated author and a trade not held here. K5 would pass on
  // both, so its unreadable time alone is what keeps it out.
  const Case cases[] = {
      {"a mentee's comment on a trade not held here", "K1", "ELSEWHERE", menteeUser.userId, "hi",
       "2025-03-01T10:00:00Z", true},
      {"the user's mentor on a trade not held here", "K2", "ELSEWHERE", "u-teacher", "hi", "2025-03-01T10:00:00Z",
       true},
      {"anyone on the user's own trade", "K3", "OWN", "u-stranger", "hi", "2025-03-01T10:00:00Z", true},
      {"a stranger on a trade that is nobody's here", "K4", "ELSEWHERE", "u-stranger", "hi", "2025-03-01T10:00:00Z",
       false},
      {"a time that does not parse", "K5", "OWN", menteeUser.userId, "hi", "yesterday", false},
      {"a one-megabyte comment", "K6", "OWN", menteeUser.userId, big, "2025-03-01T10:00:00.250+02:00", true},
  };
  for (const auto& k : cases) {
    state::handleCommentEvent(*mentor.c, k.id, k.tradeId, k.author, k.content, k.createdAt, k.createdAt);
    EXPECT_EQ(mentor.device->conn().queryInt("SELECT COUNT(*) FROM trade_comments WHERE id = ?", k.id).value_or(-1),
              k.stored ? 1 : 0)
        << k.name;
    EXPECT_EQ(mentor.count("PRAGMA foreign_keys"), 1) << k.name;
  }
  EXPECT_EQ(mentor.device->conn().queryInt("SELECT LENGTH(content) FROM trade_comments WHERE id = 'K6'"),
            int64_t(1 << 20));
  // The offset is applied, not ignored: 10:00 at +02:00 is 08:00 UTC, so midnight of that day,
  // 1740787200, plus 8 * 3600 = 28800 gives the expected value.
  EXPECT_EQ(mentor.device->conn().queryInt("SELECT created_at FROM trade_comments WHERE id = 'K6'"),
            int64_t(1'740'816'000));  // 08:00:00 UTC, the fraction dropped
  EXPECT_TRUE(std::any_of(debugLines.begin(), debugLines.end(),
                          [](const std::string& l) { return l.find("Realtime comment dropped: K4") != std::string::npos; }));

  // Rows lacking a text are not handed on.
  const Json full = {{"id", "A"},      {"trade_id", "T"},  {"author_id", "U"},
                     {"content", "c"}, {"created_at", "x"}, {"updated_at", "y"}};
  EXPECT_TRUE(state::heardCommentFromRow(full, "id"));
  // Each key is first removed and then given as a number. A number must be refused like a missing
  // key and not be turned into text.
  for (const char* key : {"id", "trade_id", "author_id", "content", "created_at", "updated_at"}) {
    Json missing = full;
    missing.erase(key);
    EXPECT_FALSE(state::heardCommentFromRow(missing, "id")) << key;
    Json number = full;
    number[key] = 5;
    EXPECT_FALSE(state::heardCommentFromRow(number, "id")) << key;
  }
  // The second argument names the key that holds the comment's id. A notification carries it as
  // comment_id, so the row is stripped of id to show that the named key is the one read.
  Json notification = full;
  notification.erase("id");
  notification["comment_id"] = "A";
  EXPECT_EQ(state::heardCommentFromRow(notification, "comment_id")->id, "A");
  EXPECT_FALSE(state::heardCommentFromRow(Json::array(), "id"));
}

}  // namespace
}  // namespace vp::test::sync
