/*
 * Exercises the table of edits waiting to be pushed through its DAO: enqueueing, listing, retry
 * counting and purging. The fixture freezes the clock and points the sync log at the test's own
 * folder, so age limits and log lines can be checked exactly. Entries go in through enqueue or
 * enqueueMany, are read with getPending, and leave through dequeue, a final refusal or a purge.
 * The enqueue signal and the refused counts are reached through static members, so tests detach
 * their listeners and reset the counts before relying on them.
 */
#include "data/database/daos/sync_queue_dao.h"

#include <fstream>
#include <set>
#include <sstream>

#include "daos_fixture.h"
#include "data/logging/sync_logger.h"
#include "domain/utils/time_utils.h"

namespace vp::db {
namespace {

class SyncQueueDaoTest : public testing::DaoFixture {
 protected:
  // The base set-up comes first because the steps after it use the inherited root.
  void SetUp() override {
    DaoFixture::SetUp();
    std::filesystem::create_directories(root);
    SyncLogger::setDirectory(root);
    // The clock runs in milliseconds while created_at is in seconds: 1'700'000'000'000 ms is the
    // same instant as `now`, so an entry at now - 8 * 86400 is exactly eight days old.
    setClockForTesting([] { return int64_t{1'700'000'000'000}; });
  }
  void TearDown() override {
    // Clock and logger are process-wide, so both are put back before the base tears down the
    // folder they were tied to.
    setClockForTesting({});
    SyncLogger::setDirectory({});
    DaoFixture::TearDown();
  }
  SyncQueueDao& dao() { return db->syncQueueDao(); }
  // Without ns the namespace column stays unset rather than empty, which lets the stored default
  // "general" apply. The other columns get fixed values, so tests differ only in id, time, user
  // and namespace.
  SyncQueueCompanion entry(const std::string& id, int64_t createdAt, std::string user = "u1",
                           std::optional<std::string> ns = std::nullopt) {
    SyncQueueCompanion c;
    c.id = id;
    c.targetTable = std::string("trades");
    c.recordId = "rec-" + id;
    c.operation = std::string("upsert");
    c.payload = std::string("{}");
    c.createdAt = createdAt;
    c.userId = std::move(user);
    if (ns) c.namespace_ = *ns;
    return c;
  }
  // A log that was never written cannot be opened and reads as "", which is how tests assert that
  // nothing was logged.
  std::string logText() {
    std::ifstream in(root / "sync.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  const int64_t now = 1'700'000'000;
};

TEST_F(SyncQueueDaoTest, DefaultsAndRequiredColumns) {
  SyncQueueCompanion bare = entry("a", now);
  // An unset user is accepted and stored as an empty string, unlike the record id below, which has
  // no default.
  bare.userId.reset();
  dao().enqueue(bare);
  auto row = syncQueueTable().selectOne(conn(), "WHERE id = 'a'");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->namespace_, "general");
  EXPECT_EQ(row->userId, "");
  EXPECT_EQ(row->retryCount, 0);
  EXPECT_EQ(row->lastError, std::nullopt);

  SyncQueueCompanion missing = entry("b", now);
  missing.recordId.reset();
  try {
    dao().enqueue(missing);
    FAIL() << "insert without record_id was accepted";
  } catch (const InvalidDataError& e) {
    // The message has to name the field as the companion spells it, recordId, not the column
    // record_id.
    EXPECT_NE(std::string(e.what()).find("recordId"), std::string::npos) << e.what();
  }
  EXPECT_THROW(dao().enqueue(entry("a", now)), SqlError);  // duplicate id
}

// Of five attempts, "a" and "c" count. "b" is silent, the second "c" fails on its duplicate id,
// and "d" comes after unlisten, giving 2 events but 4 stored rows.
TEST_F(SyncQueueDaoTest, SignalFiresOncePerLoudEnqueueOnly) {
  int events = 0;
  int id = SyncQueueDao::onEnqueue().listen([&] { ++events; });
  dao().enqueue(entry("a", now));
  dao().enqueue(entry("b", now), /*silent=*/true);
  dao().enqueue(entry("c", now));
  try {
    dao().enqueue(entry("c", now));  // fails: no event
  } catch (const SqlError&) {
  }
  // The listener captures a local by reference, so it must be detached before the test returns.
  SyncQueueDao::onEnqueue().unlisten(id);
  dao().enqueue(entry("d", now));
  EXPECT_EQ(events, 2);
  EXPECT_EQ(dao().getPendingCount("u1"), 4);
}

// What a mode never pushes is not waiting for the push: the count takes only the mode's
// namespaces when it is given them.
TEST_F(SyncQueueDaoTest, ThePendingCountTakesOnlyTheNamespacesItIsGiven) {
  dao().enqueue(entry("g", now));
  dao().enqueue(entry("b", now, "u1", "broker"));
  dao().enqueue(entry("m", now, "u1", "mentor"));
  dao().enqueue(entry("other", now, "u2", "broker"));
  // No set means no filter, while an empty set matches nothing. "g" was enqueued without a
  // namespace and so counts under "general"; u2's broker entry never counts for u1.
  const struct {
    std::optional<std::set<std::string>> namespaces;
    int64_t pending;
  } cases[] = {
      {std::nullopt, 3},
      {std::set<std::string>{"broker"}, 1},
      {std::set<std::string>{"broker", "mentor"}, 2},
      {std::set<std::string>{"general", "broker", "mentor"}, 3},
      {std::set<std::string>{}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.namespaces ? std::to_string(c.namespaces->size()) + " namespaces" : "every namespace");
    EXPECT_EQ(dao().getPendingCount("u1", c.namespaces), c.pending);
  }
}

// Many entries: stored in order as single enqueues store them, one wake-up, and nothing
// woken by a failure.
TEST_F(SyncQueueDaoTest, ManyEntriesGoInInOrderWithOneWakeUp) {
  int events = 0;
  int id = SyncQueueDao::onEnqueue().listen([&] { ++events; });
  std::vector<SyncQueueCompanion> entries;
  // Entries 29 and 59 carry no namespace, so one call mixes rows with and without that column.
  // Their place in the order and their default must both survive the mix.
  for (int i = 0; i < 70; ++i)
    entries.push_back(entry("e" + std::to_string(i), now + i, "u1", i % 30 == 29 ? std::nullopt
                                                                                  : std::optional<std::string>("m")));
  dao().enqueueMany(entries);
  dao().enqueueMany({entry("q", now)}, /*silent=*/true);
  // "z" is new but "e3" already exists. The whole call must be undone, which the later count
  // proves: 70 entries plus "q" make 71, with no "z".
  EXPECT_THROW(dao().enqueueMany({entry("z", now), entry("e3", now)}), SqlError);
  SyncQueueDao::onEnqueue().unlisten(id);
  EXPECT_EQ(events, 1);
  // Row ids follow insertion order here, so sorting by them shows the order in which the call
  // stored its entries.
  const auto rows = syncQueueTable().select(conn(), "ORDER BY rowid");
  ASSERT_EQ(rows.size(), 71u);
  for (int i = 0; i < 70; ++i) {
    EXPECT_EQ(rows[i].id, "e" + std::to_string(i));
    EXPECT_EQ(rows[i].createdAt, now + i);
    EXPECT_EQ(rows[i].namespace_, i % 30 == 29 ? "general" : "m") << i;
  }
  EXPECT_EQ(rows[70].id, "q");
}

TEST_F(SyncQueueDaoTest, PendingByUserNamespaceAndAge) {
  dao().enqueue(entry("new", now, "u1", "broker"));
  dao().enqueue(entry("old", now - 100, "u1"));
  dao().enqueue(entry("mid", now - 50, "u1", "mentor"));
  dao().enqueue(entry("other", now - 200, "u2"));
  auto ids = [](const std::vector<SyncQueueData>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.id);
    return out;
  };
  // Oldest first by creation time, not by insertion: now - 100, now - 50, now. The limit applies
  // after the sort, so a limit of 2 drops the newest.
  EXPECT_EQ(ids(dao().getPending(50, "u1")), (std::vector<std::string>{"old", "mid", "new"}));
  EXPECT_EQ(ids(dao().getPending(2, "u1")), (std::vector<std::string>{"old", "mid"}));
  EXPECT_EQ(ids(dao().getPending(50, "u1", std::set<std::string>{"general", "broker"})),
            (std::vector<std::string>{"old", "new"}));
  EXPECT_TRUE(dao().getPending(50, "u1", std::set<std::string>{}).empty());
  // The return value is the number of rows removed, so a repeated dequeue reports 0 instead of
  // failing.
  EXPECT_EQ(dao().dequeue("old"), 1);
  EXPECT_EQ(dao().dequeue("old"), 0);
}

// The last argument of markRetry marks the failure as a refusal by the server. Nineteen of them
// leave the row with its count and latest text; the twentieth deletes it, returns 0, logs one line
// and raises the user's refused count.
TEST_F(SyncQueueDaoTest, TwentiethRefusalDropsTheEntryWithALogLine) {
  SyncQueueDao::resetRefusedForTesting();
  dao().enqueue(entry("a", now));
  for (int i = 1; i <= 19; ++i) dao().markRetry("a", "HTTP 400 PGRST999: #" + std::to_string(i), true);
  auto row = syncQueueTable().selectOne(conn(), "WHERE id = 'a'");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->retryCount, 19);
  EXPECT_EQ(row->lastError, "HTTP 400 PGRST999: #19");
  EXPECT_EQ(logText(), "");

  EXPECT_EQ(dao().markRetry("a", "HTTP 400 PGRST999: #20", true), 0);
  EXPECT_FALSE(syncQueueTable().selectOne(conn(), "WHERE id = 'a'"));
  EXPECT_NE(logText().find("] Drop stuck queue entry trades/rec-a after 20 retries: HTTP 400 PGRST999: #20\n"),
            std::string::npos)
      << logText();
  EXPECT_EQ(SyncQueueDao::refusedCount("u1"), 1);

  dao().markRetry("a", "again");  // gone: nothing happens, nothing logged
  EXPECT_EQ(logText().find("again"), std::string::npos);
}

// Without the refusal flag the count climbs past 20 with no limit reached: 45 failures return 1 to
// 45 in turn, and the row, the empty log and the refused count of 0 stay as they were.
TEST_F(SyncQueueDaoTest, FailuresThatAreNoRefusalNeverDropTheEdit) {
  SyncQueueDao::resetRefusedForTesting();
  dao().enqueue(entry("a", now));
  for (int i = 1; i <= 45; ++i) EXPECT_EQ(dao().markRetry("a", "HTTP 503 : down #" + std::to_string(i)), i);
  auto row = syncQueueTable().selectOne(conn(), "WHERE id = 'a'");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->retryCount, 45);
  EXPECT_EQ(logText(), "");
  EXPECT_EQ(SyncQueueDao::refusedCount("u1"), 0);
}

// A 4xx status is a refusal except 401, 403, 408 and 429, which a new login, changed rights or a
// later attempt may cure. 5xx answers, texts without an HTTP status and the cut-off "HTTP 4" are
// none.
TEST_F(SyncQueueDaoTest, RefusalTexts) {
  struct Case {
    const char* text;
    bool refusal;
  } cases[] = {{"HTTP 400 PGRST204: no column", true}, {"HTTP 404 PGRST205: no table", true},
               {"HTTP 409 23505: duplicate", true},     {"HTTP 413 : too large", true},
               {"HTTP 401 PGRST301: expired", false},   {"HTTP 403 42501: denied", false},
               {"HTTP 408 : time-out", false},          {"HTTP 429 : slow down", false},
               {"HTTP 500 XX000: boom", false},         {"Connection refused", false},
               {"", false},                             {"HTTP 4", false}};
  for (const auto& c : cases) EXPECT_EQ(SyncQueueDao::isRefusalText(c.text), c.refusal) << c.text;
}

// An entry must be both older than seven days and refused to be purged. Of u1's six entries that
// is only "8d-refused": "31d" is older but never failed, and "6d-refused" is too young.
TEST_F(SyncQueueDaoTest, PurgeStaleDropsOnlyOldRefusalsAndPurgeAll) {
  SyncQueueDao::resetRefusedForTesting();
  const int64_t day = 86400;
  dao().enqueue(entry("8d-never-failed", now - 8 * day));
  dao().enqueue(entry("8d-offline", now - 8 * day));
  dao().markRetry("8d-offline", "Connection refused");
  dao().enqueue(entry("8d-server-error", now - 8 * day));
  dao().markRetry("8d-server-error", "HTTP 503 : unavailable");
  dao().enqueue(entry("8d-refused", now - 8 * day));
  dao().markRetry("8d-refused", "HTTP 400 PGRST204: no such column", true);
  dao().enqueue(entry("31d", now - 31 * day));
  dao().enqueue(entry("6d-refused", now - 6 * day));
  dao().markRetry("6d-refused", "HTTP 400 PGRST204: no such column", true);
  dao().enqueue(entry("other-user-8d-refused", now - 8 * day, "u2"));
  dao().markRetry("other-user-8d-refused", "HTTP 400 PGRST204: no such column", true);

  EXPECT_EQ(dao().purgeStale("u1"), 1);
  std::vector<std::string> left;
  for (const auto& r : dao().getPending(50, "u1")) left.push_back(r.id);
  // The three remaining eight-day entries share one timestamp, so the expected order also fixes
  // how ties come out.
  EXPECT_EQ(left, (std::vector<std::string>{"31d", "8d-never-failed", "8d-offline", "8d-server-error", "6d-refused"}));
  EXPECT_NE(logText().find("] Purged 1 queue entries the server refused (>7d); every other edit stays\n"),
            std::string::npos)
      << logText();
  // An entry purged as refused adds to the same count as one dropped after its twentieth refusal.
  EXPECT_EQ(SyncQueueDao::refusedCount("u1"), 1);

  std::string before = logText();
  EXPECT_EQ(dao().purgeStale("u1"), 0);
  EXPECT_EQ(dao().purgeAll("nobody"), 0);
  EXPECT_EQ(logText(), before);  // nothing deleted, nothing logged

  // Clearing by hand ignores age and refusals and takes all five remaining entries of u1, leaving
  // u2's entry alone.
  EXPECT_EQ(dao().purgeAll("u1"), 5);
  EXPECT_NE(logText().find("] User-cleared 5 pending queue entries\n"), std::string::npos);
  EXPECT_EQ(dao().getPendingCount("u2"), 1);
}

}  // namespace
}  // namespace vp::db
