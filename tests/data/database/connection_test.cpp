/*
 * Runs Connection against real SQLite databases: binding and reading values, errors, nested
 * transactions, change notices, locking and memory release. The in-memory fixture registers a
 * listener that appends the table set of each notice to commits, so tests write and then look at
 * how many notices came and what they name. The file fixture is for tests that need a database on
 * disk, such as two connections sharing one, since separate plain :memory: connections would each
 * have their own.
 */
#include "data/database/connection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "data/database/watch_query.h"

namespace vp::db {
namespace {

namespace fs = std::filesystem;

class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = Connection::open(":memory:");
    db->execute("CREATE TABLE a (id INTEGER PRIMARY KEY, v TEXT); CREATE TABLE b (id INTEGER)");
    // Added after the tables are created, so their creation leaves nothing in commits. The
    // returned id is kept for the test that removes the listener.
    listener = db->addChangeListener([this](const std::set<std::string>& t) { commits.push_back(t); });
  }
  std::unique_ptr<Connection> db;
  std::vector<std::set<std::string>> commits;
  int listener = 0;
};

TEST_F(ConnectionTest, BindsAndReadsEveryType) {
  db->execute("CREATE TABLE t (i INTEGER, d REAL, s TEXT, b BLOB, n TEXT)");
  std::optional<std::string> none;
  // The values are picked to expose lossy paths: 2^40 does not fit in 32 bits, the quote would
  // break spliced SQL, the blob holds a zero byte, and the empty optional must arrive as NULL.
  // 0.25 is exact in binary, so it can be compared with ==.
  db->run("INSERT INTO t VALUES (?, ?, ?, ?, ?)", int64_t{1} << 40, 0.25, std::string("x'y"),
          std::vector<uint8_t>{0, 255}, none);
  auto st = db->prepare("SELECT i, d, s, b, n FROM t");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.columnInt(0), int64_t{1} << 40);
  EXPECT_EQ(st.columnDouble(1), 0.25);
  EXPECT_EQ(st.columnText(2), "x'y");
  EXPECT_EQ(st.columnBlob(3), (std::vector<uint8_t>{0, 255}));
  EXPECT_TRUE(st.columnIsNull(4));
  EXPECT_FALSE(st.columnOptText(4));
  EXPECT_EQ(st.columnName(2), "s");
  EXPECT_EQ(st.columnCount(), 5);
  EXPECT_FALSE(st.step());
}

TEST_F(ConnectionTest, ErrorsCarryCodeAndSqliteText) {
  try {
    db->execute("SELECT * FROM missing_table");
    FAIL();
  } catch (const SqlError& e) {
    // 1 is SQLITE_ERROR, SQLite's general code, so the message has to carry the actual cause.
    EXPECT_EQ(e.code(), 1);
    EXPECT_NE(std::string(e.what()).find("no such table: missing_table"), std::string::npos);
  }
}

TEST_F(ConnectionTest, CommitNotifiesOnceWithEveryWrittenTable) {
  db->transaction([&] {
    db->run("INSERT INTO a (v) VALUES (?)", "x");
    db->run("INSERT INTO b VALUES (1)");
    EXPECT_TRUE(commits.empty());  // nothing before the commit
  });
  ASSERT_EQ(commits.size(), 1u);
  EXPECT_EQ(commits[0], (std::set<std::string>{"a", "b"}));
}

// A run of transactions under held notices is heard once, at the end, with every table it
// wrote; another thread's commit meanwhile is heard at once; holds nest.
TEST_F(ConnectionTest, HeldNoticesAreHeardOnceAtTheEndAndOnlyForTheirThread) {
  {
    Connection::HeldChangeNotices outer(*db);
    for (int i = 0; i < 3; ++i) db->transaction([&] { db->run("INSERT INTO a (v) VALUES (?)", "x"); });
    {
      Connection::HeldChangeNotices inner(*db);
      db->run("INSERT INTO b VALUES (1)");
    }
    // The inner hold has ended by now, but its write to b stays held because the outer one is
    // still open.
    EXPECT_TRUE(commits.empty());
    std::thread other([&] { db->transaction([&] { db->run("INSERT INTO b VALUES (2)"); }); });
    // Joined before commits is read, because the listener appends to it on the thread that
    // commits.
    other.join();
    ASSERT_EQ(commits.size(), 1u);
    // Only b, from the other thread: the writes to a that this thread holds back must not leak
    // into that notice.
    EXPECT_EQ(commits[0], std::set<std::string>{"b"});
  }
  ASSERT_EQ(commits.size(), 2u);
  EXPECT_EQ(commits[1], (std::set<std::string>{"a", "b"}));
  db->run("INSERT INTO a (v) VALUES ('y')");
  EXPECT_EQ(commits.size(), 3u);
  // A hold that saw no write says nothing.
  { Connection::HeldChangeNotices quiet(*db); }
  EXPECT_EQ(commits.size(), 3u);
}

TEST_F(ConnectionTest, ReadsDoNotNotifyAndAutocommitWritesNotifyAtOnce) {
  db->run("SELECT * FROM a");
  EXPECT_TRUE(commits.empty());
  db->run("INSERT INTO a (v) VALUES ('x')");
  // A DELETE without WHERE is the case the update hook misses.
  db->execute("DELETE FROM a");
  // One entry per write: the insert is commits[0], the delete commits[1].
  ASSERT_EQ(commits.size(), 2u);
  EXPECT_EQ(commits[1], std::set<std::string>{"a"});
}

TEST_F(ConnectionTest, RollbackDropsTagsAndData) {
  EXPECT_THROW(db->transaction([&] {
    db->run("INSERT INTO a (v) VALUES ('x')");
    throw std::runtime_error("boom");
  }),
               std::runtime_error);
  EXPECT_TRUE(commits.empty());
  EXPECT_EQ(db->queryInt("SELECT COUNT(*) FROM a"), 0);
  // The exception passes through transaction(), which must still end the transaction, or the next
  // one would start nested inside it.
  EXPECT_FALSE(db->inTransaction());
}

TEST_F(ConnectionTest, NestedSavepointRollsBackOnlyItsLevel) {
  // transaction() hands back what its function returns, here 42.
  int result = db->transaction([&] {
    db->run("INSERT INTO a (v) VALUES ('outer')");
    try {
      db->transaction([&] {
        db->run("INSERT INTO b VALUES (1)");
        throw std::runtime_error("inner fails");
      });
    } catch (const std::runtime_error&) {
    }
    // This level succeeds after a sibling failed, and it sees the outer level's uncommitted row,
    // which it changes to 'kept'.
    db->transaction([&] { db->run("UPDATE a SET v = 'kept'"); });
    return 42;
  });
  EXPECT_EQ(result, 42);
  ASSERT_EQ(commits.size(), 1u);
  EXPECT_EQ(commits[0], std::set<std::string>{"a"});  // b's tag went with its savepoint
  EXPECT_EQ(db->queryText("SELECT v FROM a"), "kept");
  EXPECT_EQ(db->queryInt("SELECT COUNT(*) FROM b"), 0);
}

TEST_F(ConnectionTest, ExplicitMarkWrittenJoinsTheTransaction) {
  // No SQL is run and no such table exists: the mark alone is enough for the commit to send a
  // notice.
  db->transaction([&] { db->markWritten("virtual_table"); });
  ASSERT_EQ(commits.size(), 1u);
  EXPECT_EQ(commits[0], std::set<std::string>{"virtual_table"});
  db->removeChangeListener(listener);
  db->run("INSERT INTO b VALUES (2)");
  EXPECT_EQ(commits.size(), 1u);
}

TEST_F(ConnectionTest, CachedStatementsKeepTheirTags) {
  // The same text is run three times. If the written table were known only when the statement is
  // first prepared, the reused ones would send no notice and the count would stop at 1.
  for (int i = 0; i < 3; ++i) db->run("INSERT INTO b VALUES (?)", i);
  EXPECT_EQ(commits.size(), 3u);
}

// Text bound without a copy must not outlive its owner in the idle statement that keeps
// its bindings, and JSON is bound as the same compact text as toCompactJson.
TEST_F(ConnectionTest, BorrowedTextIsClearedWhenTheStatementIsHandedBack) {
  static const std::string text = "SELECT ?1, ?2";
  {
    auto st = db->prepareStatic(text);
    std::string owner(64, 'q');
    st.bindBorrowed(1, owner);
    st.bindBorrowed(2, std::optional<std::string>());
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.columnText(0), owner);
    EXPECT_TRUE(st.columnIsNull(1));
    // Overwrites the text while it is still bound, so a binding that survived the block could not
    // pass for the original.
    owner.assign(64, 'z');
  }
  auto st = db->prepareStatic(text);
  ASSERT_TRUE(st.step());
  // SQLite reads a parameter without a binding as NULL, so NULL here shows that the old binding
  // was cleared.
  EXPECT_TRUE(st.columnIsNull(0));

  Json j = {{"b", "caf\xc3\xa9 \"q\""}, {"a", {1, 2.5, nullptr}}, {"bad", std::string("\xff")}};
  auto js = db->prepare("SELECT ?");
  js.bind(1, j);
  ASSERT_TRUE(js.step());
  EXPECT_EQ(js.columnText(0), toCompactJson(j));
}

// JSON is bound as toCompactJson's text byte for byte, whatever the cells hold.
TEST_F(ConnectionTest, JsonIsBoundAsItsCompactText) {
  Json nested = Json::object();
  nested["k \"q\""] = Json::array({Json::object(), Json::array(), "", 0, -1.0, 1e300, 0.1, true, nullptr});
  nested["caf\xc3\xa9"] = Json::object({{"inner", "tab\there\nnew \\ slash \x7f del"}});
  // Several texts put a quote, a backslash, 0x7f or a control byte at the eighth or ninth place,
  // where code working in eight-byte steps would move on. Others cover invalid UTF-8, in keys too,
  // and an unsigned value beyond the int64 range.
  const std::vector<Json> cases = {
      Json::object(),
      Json::array(),
      Json("plain text"),
      Json("eight by\"tes, then a quote"),
      Json("0123456\x7f and 0123456\\ and 01234567\x1f"),
      Json(std::string("ctl \x01 \x1f")),
      Json(std::string("broken \xff\xfe utf-8 \xc3")),
      Json(std::string("emoji \xf0\x9f\x98\x80")),
      Json(42),
      Json(uint64_t{18446744073709551615ull}),
      Json(2.5),
      Json(100.0),
      Json(nullptr),
      Json(false),
      Json::object({{"b", "1.25"}, {"a", "x"}, {std::string("bad key \xff"), "v"}, {"", Json::array({1, "2"})}}),
      nested,
  };
  auto st = db->prepare("SELECT ?");
  for (const Json& value : cases) {
    st.bind(1, value);
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.columnText(0), toCompactJson(value)) << toCompactJson(value);
    // The statement is reused for the next value, and SQLite refuses to bind to one that has been
    // stepped but not reset.
    st.reset();
  }
}

TEST_F(ConnectionTest, SchemaQueries) {
  EXPECT_TRUE(db->tableExists("a"));
  EXPECT_FALSE(db->tableExists("zzz"));
  EXPECT_TRUE(db->columnExists("a", "v"));
  EXPECT_FALSE(db->columnExists("a", "w"));
  db->setUserVersion(7);
  EXPECT_EQ(db->userVersion(), 7);
  // SQLite normally leaves foreign keys off for a new connection, so 1 means that opening turned
  // them on.
  EXPECT_EQ(db->queryInt("PRAGMA foreign_keys"), 1);
}

TEST_F(ConnectionTest, ClosedConnectionFailsClearly) {
  db->close();
  EXPECT_THROW(db->run("SELECT 1"), SqlError);
  // Closing twice is allowed and does nothing harmful to the caller: no exception is expected.
  db->close();
}

TEST_F(ConnectionTest, WatchQueryRerunsForItsTablesCoalesced) {
  int runs = 0;
  std::unique_ptr<WatchQuery> watch;
  watch = std::make_unique<WatchQuery>(*db, std::set<std::string>{"a"}, [&] {
    ++runs;
    // A write from inside the run does not recurse; it makes one more run.
    if (runs == 1) db->run("INSERT INTO a (v) VALUES ('from run')");
  });
  db->run("INSERT INTO b VALUES (1)");
  // Covers two things: b is not watched, and creating the watch does not itself run the callback.
  EXPECT_EQ(runs, 0);
  db->run("INSERT INTO a (v) VALUES ('x')");
  // The write starts run 1, whose own insert into a asks for run 2. Run 2 writes nothing, so it
  // ends there.
  EXPECT_EQ(runs, 2);
  watch->stop();
  db->run("INSERT INTO a (v) VALUES ('y')");
  EXPECT_EQ(runs, 2);
}

class FileConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("vp_conn_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
           std::to_string(reinterpret_cast<uintptr_t>(this)));
    fs::create_directories(dir);
    path = (dir / "db.sqlite").string();
  }
  // The connections are locals of the test bodies and are closed before this runs; on Windows an
  // open database file could not be removed.
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
  std::string path;
};

TEST_F(FileConnectionTest, EveryConnectionWaitsForALockInsteadOfFailing) {
  auto writer = Connection::open(path);
  writer->execute("CREATE TABLE t (v INTEGER)");
  // Opened read-only, as the failing insert at the end shows, so the writer has to create the file
  // and its table first.
  auto reader = Connection::open(path, true);
  EXPECT_EQ(writer->queryInt("PRAGMA busy_timeout"), 5000);
  EXPECT_EQ(reader->queryInt("PRAGMA busy_timeout"), 5000);

  // The reader holds a shared lock for a moment, as the read-only server would; the
  // writer's commit must wait for it rather than fail with "database is locked".
  std::atomic<bool> reading{false};
  std::thread t([&] {
    reader->transaction([&] {
      reader->queryInt("SELECT COUNT(*) FROM t");
      // Set after the query, because it is the read that takes the shared lock. The main thread
      // waits for this flag, so its write starts only once the lock has been taken.
      reading = true;
      // Far below the 5000 ms busy timeout, so the writer has ample time to wait it out.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    });
  });
  while (!reading) std::this_thread::yield();
  EXPECT_NO_THROW(writer->transaction([&] { writer->run("INSERT INTO t VALUES (1)"); }));
  t.join();
  EXPECT_EQ(reader->queryInt("SELECT COUNT(*) FROM t"), 1);
  EXPECT_THROW(reader->run("INSERT INTO t VALUES (2)"), SqlError);
}

TEST_F(FileConnectionTest, GivingBackMemoryKeepsTheMappingAndAReadUnderWay) {
  auto db = Connection::open(path);
  db->execute("CREATE TABLE t (v INTEGER, pad TEXT)");
  db->transaction([&] {
    // About 1 MB of padding in all, so the rows spread over many pages and the release at row 100
    // falls in the middle of the scan.
    for (int i = 0; i < 2000; ++i) db->run("INSERT INTO t VALUES (?, ?)", int64_t(i), std::string(500, 'x'));
  });
  std::lock_guard lock(db->mutex());
  {
    // Mid-read: SQLite keeps the mapping while a page of it is in use.
    Statement st = db->prepare("SELECT v FROM t ORDER BY rowid");
    int64_t sum = 0;
    for (int i = 0; st.step(); ++i) {
      if (i == 100) db->releaseMemory();
      sum += st.columnInt(0);
    }
    // The values 0 to 1999 add up to 1999000; a row skipped or read twice after the release would
    // change the sum.
    EXPECT_EQ(sum, int64_t(1999) * 2000 / 2);
  }
  // The statement above is gone by now, so this release happens with no read under way.
  db->releaseMemory();
  // 1 GiB: the limit must read the same after memory was given back.
  EXPECT_EQ(db->queryInt("PRAGMA mmap_size"), 1073741824);
  EXPECT_EQ(db->queryInt("SELECT SUM(v) FROM t"), int64_t(1999) * 2000 / 2);
  db->close();
  EXPECT_NO_THROW(db->releaseMemory());
}

TEST_F(FileConnectionTest, TransactionsOfTwoThreadsDoNotInterleave) {
  auto db = Connection::open(path);
  db->execute("CREATE TABLE t (v INTEGER)");
  // Each transaction inserts a value and its negative, so the sum stays 0 however the threads take
  // turns. Two threads, 50 rounds and 2 rows give the 200 rows counted below.
  auto work = [&](int base) {
    for (int i = 0; i < 50; ++i) {
      db->transaction([&] {
        db->run("INSERT INTO t VALUES (?)", base + i);
        db->run("INSERT INTO t VALUES (?)", -(base + i));
      });
    }
  };
  // Both threads share one connection, which in SQLite can have only one transaction open. Without
  // exclusion, one thread's work would land inside the other's transaction.
  std::thread a(work, 1000), b(work, 2000);
  a.join();
  b.join();
  EXPECT_EQ(db->queryInt("SELECT COUNT(*) FROM t"), 200);
  EXPECT_EQ(db->queryInt("SELECT SUM(v) FROM t"), 0);
}

}  // namespace
}  // namespace vp::db
