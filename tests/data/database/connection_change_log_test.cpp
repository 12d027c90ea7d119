/*
 * Checks how a connection reports which rows of a table changed since an earlier point, using
 * in-memory SQLite databases. Each test takes changeSequence(), writes, then hands that number
 * back to rowsChangedSince or keysDeletedSince. An empty set means the table is known to be
 * unchanged; nullopt means the log cannot tell, and the tests keep the two strictly apart. Tables
 * a and b start with the same three rows, so a write to one can be checked against the other.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "data/database/connection.h"

namespace vp::db {
namespace {

using Rows = std::optional<std::set<int64_t>>;

class ConnectionChangeLog : public ::testing::Test {
 protected:
  // Also called by hand from the table of unknown writes: assigning db destroys the previous
  // connection, so each case there starts from fresh tables.
  void SetUp() override {
    db = Connection::open(":memory:");
    // With a TEXT primary key the rowid is a separate integer, so tests can name a row by its id
    // and still compare the rowids the log returns.
    db->execute("CREATE TABLE a (id TEXT PRIMARY KEY, v TEXT)");
    db->execute("CREATE TABLE b (id TEXT PRIMARY KEY, v TEXT)");
    for (const char* id : {"x", "y", "z"}) {
      db->run("INSERT INTO a (id, v) VALUES (?, '0')", std::string(id));
      db->run("INSERT INTO b (id, v) VALUES (?, '0')", std::string(id));
    }
  }
  // Dereferences the result unchecked, so the row must exist at the time of the call; for a row
  // about to be deleted, fetch the rowid first. The table name is joined into the SQL because
  // SQLite cannot bind identifiers.
  int64_t rowidOf(const std::string& table, const std::string& id) {
    return *db->queryInt("SELECT rowid FROM " + table + " WHERE id = ?", id);
  }
  std::unique_ptr<Connection> db;
};

TEST_F(ConnectionChangeLog, CommittedWritesGiveTheirRowsBeforeListenersHear) {
  const uint64_t before = db->changeSequence();
  Rows seenByListener;
  int heard = 0;
  // Asks the log from inside the notice, which works only if the commit's entry is added before
  // the listeners run.
  db->addChangeListener([&](const std::set<std::string>& tables) {
    ++heard;
    EXPECT_EQ(tables, (std::set<std::string>{"a"}));
    seenByListener = db->rowsChangedSince("a", before);
  });
  db->transaction([&] {
    db->run("UPDATE a SET v = '1' WHERE id = 'x'");
    db->run("INSERT INTO a (id, v) VALUES ('w', '1')");
    // The second update of x adds no new member: three writes give two rowids, those of x and w.
    db->run("UPDATE a SET v = '2' WHERE id = 'x'");
    // Uncommitted: not logged yet.
    EXPECT_EQ(db->changeSequence(), before);
  });
  const std::set<int64_t> expected{rowidOf("a", "x"), rowidOf("a", "w")};
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(seenByListener, expected);
  EXPECT_GT(db->changeSequence(), before);
  EXPECT_EQ(db->rowsChangedSince("a", before), expected);
  // The table was not written, so the answer is an empty set and not nullopt.
  EXPECT_EQ(db->rowsChangedSince("b", before), std::set<int64_t>{});
  // Entries count strictly after the number given, so asking from the newest one finds nothing.
  EXPECT_EQ(db->rowsChangedSince("a", db->changeSequence()), std::set<int64_t>{});

  // A write outside a transaction is an entry of its own; entries add up.
  const uint64_t afterFirst = db->changeSequence();
  db->run("UPDATE a SET v = '3' WHERE id = 'y'");
  EXPECT_EQ(db->rowsChangedSince("a", afterFirst), std::set<int64_t>{rowidOf("a", "y")});
  EXPECT_EQ(db->rowsChangedSince("a", before),
            (std::set<int64_t>{rowidOf("a", "x"), rowidOf("a", "w"), rowidOf("a", "y")}));
  // Reads log nothing.
  const uint64_t now = db->changeSequence();
  db->queryInt("SELECT COUNT(*) FROM a");
  db->transaction([&] { db->queryInt("SELECT COUNT(*) FROM b"); });
  EXPECT_EQ(db->changeSequence(), now);
}

TEST_F(ConnectionChangeLog, RolledBackLevelsAddNothing) {
  const uint64_t before = db->changeSequence();
  EXPECT_THROW(db->transaction([&] {
    db->run("UPDATE a SET v = '1' WHERE id = 'x'");
    throw std::runtime_error("no");
  }),
               std::runtime_error);
  EXPECT_EQ(db->changeSequence(), before);

  // The outer level writes x, the failed inner level y in both tables, the released one z. Only x
  // and z may be listed for a, and b must read as untouched even though it was written for a
  // while.
  db->transaction([&] {
    db->run("UPDATE a SET v = '1' WHERE id = 'x'");
    try {
      db->transaction([&] {
        db->run("UPDATE a SET v = '1' WHERE id = 'y'");
        db->run("UPDATE b SET v = '1' WHERE id = 'y'");
        throw std::runtime_error("inner");
      });
    } catch (const std::runtime_error&) {
    }
    // A released savepoint joins its parent.
    db->transaction([&] { db->run("UPDATE a SET v = '1' WHERE id = 'z'"); });
  });
  EXPECT_EQ(db->rowsChangedSince("a", before), (std::set<int64_t>{rowidOf("a", "x"), rowidOf("a", "z")}));
  EXPECT_EQ(db->rowsChangedSince("b", before), std::set<int64_t>{});
}

// Writes whose rows the log cannot list: the table reads "unknown", the other stays listed.
struct UnknownCase {
  // Shown on failure, and also compared in the loop to pick out the schema change, so that label
  // must match there.
  const char* name;
  // Runs twice on the same database, first in a transaction and then outside one, so it must be
  // repeatable. It should touch only a, since the loop checks that b stays listed.
  std::function<void(Connection&)> write;
};

TEST_F(ConnectionChangeLog, WritesTheHookMayMissAreUnknownForTheirTable) {
  static const UnknownCase cases[] = {
      {"DELETE with a WHERE", [](Connection& c) { c.run("DELETE FROM a WHERE id = 'x'"); }},
      {"DELETE of every row", [](Connection& c) { c.run("DELETE FROM a"); }},
      {"INSERT OR REPLACE", [](Connection& c) { c.run("INSERT OR REPLACE INTO a (id, v) VALUES ('x', '9')"); }},
      {"a script of several statements",
       [](Connection& c) { c.execute("UPDATE a SET v = '5' WHERE id = 'x'; UPDATE a SET v = '5' WHERE id = 'y'"); }},
      {"an UPDATE of the rowid", [](Connection& c) { c.run("UPDATE a SET rowid = 100 WHERE id = 'x'"); }},
      {"an explicit mark", [](Connection& c) { c.markWritten("a"); }},
      {"an UPDATE that matched nothing", [](Connection& c) { c.run("UPDATE a SET v = '1' WHERE id = 'none'"); }},
      {"a schema change",
       [](Connection& c) {
         // Counts up over both runs, because adding a column name that already exists would be an
         // SQL error.
         static int n = 0;
         c.run("ALTER TABLE a ADD COLUMN extra" + std::to_string(++n) + " TEXT");
       }},
  };
  for (const auto& tc : cases) {
    SetUp();
    const uint64_t before = db->changeSequence();
    db->transaction([&] {
      db->run("UPDATE b SET v = '1' WHERE id = 'y'");
      tc.write(*db);
    });
    EXPECT_EQ(db->rowsChangedSince("a", before), std::nullopt) << tc.name;
    // After a schema change nothing is asserted about b.
    if (std::string(tc.name) != "a schema change") {
      EXPECT_EQ(db->rowsChangedSince("b", before), std::set<int64_t>{rowidOf("b", "y")}) << tc.name;
    }
    // Outside a transaction the same holds.
    const uint64_t later = db->changeSequence();
    tc.write(*db);
    EXPECT_EQ(db->rowsChangedSince("a", later), std::nullopt) << tc.name << " (autocommit)";
    // A later commit does not make the unknown known again.
    db->run("UPDATE b SET v = '2' WHERE id = 'z'");
    // The range from before still spans the unknown entries, and one such entry makes the whole
    // answer for a unknown.
    EXPECT_EQ(db->rowsChangedSince("a", before), std::nullopt) << tc.name;
  }
}

TEST_F(ConnectionChangeLog, NamedDeletesLogTheirRowsAndKeys) {
  using Keys = std::optional<std::set<std::string>>;
  // Read before the deletes: rowidOf has no row to find afterwards.
  const int64_t x = rowidOf("a", "x");
  const int64_t y = rowidOf("a", "y");
  // In a transaction, and outside one.
  const uint64_t before = db->changeSequence();
  db->transaction([&] {
    EXPECT_EQ(db->deleteNamed("a", "id", "x"), 1);
    db->run("UPDATE b SET v = '1' WHERE id = 'y'");
  });
  EXPECT_EQ(db->rowsChangedSince("a", before), std::set<int64_t>{x});
  EXPECT_EQ(db->keysDeletedSince("a", before), (Keys{{"x"}}));
  // A table that was updated but had no row deleted by name gives an empty set of keys, not
  // nullopt.
  EXPECT_EQ(db->keysDeletedSince("b", before), (Keys{std::set<std::string>{}}));
  const uint64_t afterFirst = db->changeSequence();
  EXPECT_EQ(db->deleteNamed("a", "id", "y"), 1);
  // A key whose row is not there deletes nothing; it is named all the same.
  EXPECT_EQ(db->deleteNamed("a", "id", "none"), 0);
  EXPECT_EQ(db->rowsChangedSince("a", afterFirst), std::set<int64_t>{y});
  EXPECT_EQ(db->keysDeletedSince("a", afterFirst), (Keys{{"none", "y"}}));
  EXPECT_EQ(db->keysDeletedSince("a", before), (Keys{{"none", "x", "y"}}));
  EXPECT_FALSE(db->queryInt("SELECT 1 FROM a WHERE id IN ('x', 'y')").has_value());

  // A rolled-back level names nothing.
  const uint64_t beforeRollback = db->changeSequence();
  db->transaction([&] {
    EXPECT_THROW(db->transaction([&] {
      db->deleteNamed("a", "id", "z");
      throw std::runtime_error("no");
    }),
                 std::runtime_error);
    // Gives the outer level something to commit, so the empty answer for a comes from a real entry
    // and not from a missing one.
    db->run("UPDATE b SET v = '2' WHERE id = 'z'");
  });
  EXPECT_EQ(db->keysDeletedSince("a", beforeRollback), (Keys{std::set<std::string>{}}));
  EXPECT_TRUE(db->queryInt("SELECT 1 FROM a WHERE id = 'z'").has_value());

  // Where the log cannot tell the rows, it names no keys either.
  const uint64_t beforeUnknown = db->changeSequence();
  db->transaction([&] {
    db->deleteNamed("a", "id", "z");
    // No row w exists in this test, yet the plain DELETE alone makes a unknown for the whole
    // commit, and the key z named just before is lost with it.
    db->run("DELETE FROM a WHERE id = 'w'");
  });
  EXPECT_EQ(db->rowsChangedSince("a", beforeUnknown), std::nullopt);
  EXPECT_EQ(db->keysDeletedSince("a", beforeUnknown), std::nullopt);
  EXPECT_EQ(db->keysDeletedSince("a", db->changeSequence() + 1000), std::nullopt);
}

TEST_F(ConnectionChangeLog, BoundedLogAndForeignSequencesGiveNullopt) {
  const uint64_t start = db->changeSequence();
  db->run("UPDATE a SET v = '1' WHERE id = 'x'");
  const uint64_t second = db->changeSequence();
  // Each run is a commit of its own, so 300 of them push the older entries out.
  for (int i = 0; i < 300; ++i) db->run("UPDATE b SET v = ? WHERE id = 'y'", std::to_string(i));
  // The log keeps the last commits only.
  EXPECT_EQ(db->rowsChangedSince("a", start), std::nullopt);
  // Nothing wrote to a after this point, but once entries are dropped the log can no longer prove
  // that, so the answer is not an empty set.
  EXPECT_EQ(db->rowsChangedSince("a", second), std::nullopt);
  const uint64_t recent = db->changeSequence();
  db->run("UPDATE a SET v = '2' WHERE id = 'z'");
  EXPECT_EQ(db->rowsChangedSince("a", recent), std::set<int64_t>{rowidOf("a", "z")});

  // Too many rows in one commit.
  const uint64_t beforeBulk = db->changeSequence();
  db->transaction([&] {
    // All 6000 rows belong to one commit. The excess makes only a unknown; the single row of b in
    // the same commit is still listed.
    for (int i = 0; i < 6000; ++i) db->run("INSERT INTO a (id, v) VALUES (?, '0')", "bulk" + std::to_string(i));
    db->run("UPDATE b SET v = '3' WHERE id = 'x'");
  });
  EXPECT_EQ(db->rowsChangedSince("a", beforeBulk), std::nullopt);
  EXPECT_EQ(db->rowsChangedSince("b", beforeBulk), std::set<int64_t>{rowidOf("b", "x")});

  // A number this connection never gave out, or one from another connection.
  auto other = Connection::open(":memory:");
  other->execute("CREATE TABLE a (id TEXT PRIMARY KEY, v TEXT)");
  const uint64_t otherSeq = other->changeSequence();
  // Asked in both directions, so neither the connection with many commits nor the fresh one
  // accepts the other's number.
  EXPECT_EQ(db->rowsChangedSince("a", otherSeq), std::nullopt);
  EXPECT_EQ(other->rowsChangedSince("a", db->changeSequence()), std::nullopt);
  EXPECT_EQ(db->rowsChangedSince("a", db->changeSequence() + 1000), std::nullopt);
}

}  // namespace
}  // namespace vp::db
