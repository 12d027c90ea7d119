/*
 * Tests how the database opens, fails and closes, using a small schema whose hooks record each
 * call. The first use opens the file: a new one runs creation and then the fix-ups, an older
 * version runs the upgrade and then the fix-ups, and a current one runs the fix-ups alone. A
 * failed open is remembered by that AppDatabase and repeated on later use; a new instance tries
 * again. The fixture's flags make a hook throw, and separate connections inspect what reached the
 * disk.
 */
#include "data/database/app_database.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <random>
#include <thread>

#include "data/database/daos/field_registry_dao.h"
#include "data/database/daos/trades_dao.h"

namespace vp::db {
namespace {

namespace fs = std::filesystem;

class AppDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    root = fs::temp_directory_path() / ("vp_appdb_" + std::to_string(rd()));
    folder = root / "Vorn Plix";
  }
  void TearDown() override { fs::remove_all(root); }

  // Small stand-in schema: one table, a seed row, and a per-open fix-up.
  SchemaHooks hooks() {
    SchemaHooks h;
    h.createSchema = [this](Connection& c) {
      calls.push_back("create");
      c.execute("CREATE TABLE IF NOT EXISTS items (id TEXT PRIMARY KEY, name TEXT)");
      c.execute("INSERT OR IGNORE INTO items VALUES ('seed', 'Seed')");
      // Thrown after the table and seed row are written, so that a missing rollback would show.
      if (failCreate) throw std::runtime_error("create failed");
    };
    h.upgradeSchema = [this](Connection&, int from, int to) {
      calls.push_back("upgrade " + std::to_string(from) + "->" + std::to_string(to));
    };
    h.runPerOpenFixups = [this](Connection& c) {
      calls.push_back("fixup");
      if (failFixup) throw std::runtime_error("cannot alter items");
      c.execute("UPDATE items SET name = 'Currency' WHERE name = 'Asset'");
    };
    return h;
  }
  std::unique_ptr<AppDatabase> make() {
    return std::make_unique<AppDatabase>([this] { return folder; }, hooks());
  }
  // Reads the version over its own connection, so no hook runs and `calls` stays as the test left
  // it.
  int storedVersion() {
    auto c = Connection::open((folder / "vorn_plix.sqlite").string(), true);
    return c->userVersion();
  }

  fs::path root, folder;
  std::vector<std::string> calls;
  bool failCreate = false;
  bool failFixup = false;
};

TEST_F(AppDatabaseTest, FirstUseCreatesTheFileThenLaterOpensRunOnlyTheFixups) {
  auto db = make();
  EXPECT_FALSE(fs::exists(folder));  // nothing touched before the first use
  EXPECT_EQ(db->connection().queryInt("SELECT COUNT(*) FROM items"), 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"create", "fixup"}));
  EXPECT_EQ(db->filePath(), folder / "vorn_plix.sqlite");
  // This row is written after the first fix-up, so it keeps the name 'Asset' until the next open
  // renames it to 'Currency'.
  db->connection().run("INSERT INTO items VALUES ('a', 'Asset')");
  db->close();
  EXPECT_EQ(storedVersion(), 118);

  calls.clear();
  auto again = make();
  EXPECT_EQ(again->connection().queryText("SELECT name FROM items WHERE id = 'a'"), "Currency");
  EXPECT_EQ(calls, std::vector<std::string>{"fixup"});
}

// Version 100 is below 118, so the upgrade runs and gets both numbers; 118 needs the fix-ups only.
// Both files end at 118.
TEST_F(AppDatabaseTest, StoredVersionDecidesWhatRuns) {
  struct Case {
    int stored;
    std::vector<std::string> expected;
  };
  static const Case cases[] = {
      {100, {"upgrade 100->118", "fixup"}},
      {118, {"fixup"}},
  };
  for (const auto& c : cases) {
    fs::remove_all(root);
    fs::create_directories(folder);
    {
      // The inner scope closes this connection before AppDatabase opens the same file.
      auto raw = Connection::open((folder / "vorn_plix.sqlite").string());
      raw->execute("CREATE TABLE items (id TEXT PRIMARY KEY, name TEXT)");
      raw->setUserVersion(c.stored);
    }
    calls.clear();
    auto db = make();
    db->connection();
    EXPECT_EQ(calls, c.expected) << "stored " << c.stored;
    db->close();
    EXPECT_EQ(storedVersion(), 118) << "stored " << c.stored;
  }
}

// The version is stored only once the fix-ups succeed. Here creation ran but the fix-up threw, so
// the file still says 0 and the next start goes through creation again rather than taking the file
// as current.
TEST_F(AppDatabaseTest, FailedFixupKeepsTheVersionAndRepeatsTheSameError) {
  failFixup = true;
  auto db = make();
  std::string first;
  try {
    db->connection();
    FAIL();
  } catch (const DatabaseOpenError& e) {
    first = e.what();
  }
  EXPECT_NE(first.find("cannot alter items"), std::string::npos) << first;
  calls.clear();
  try {
    db->connection();
    FAIL();
  } catch (const DatabaseOpenError& e) {
    EXPECT_EQ(first, e.what());
  }
  EXPECT_TRUE(calls.empty());  // no second attempt in this run
  EXPECT_EQ(storedVersion(), 0);

  // The next start tries again; creation repeats safely over what was made.
  failFixup = false;
  calls.clear();
  auto next = make();
  EXPECT_EQ(next->connection().queryInt("SELECT COUNT(*) FROM items"), 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"create", "fixup"}));
}

TEST_F(AppDatabaseTest, FailedCreationLeavesNoHalfMadeSchema) {
  failCreate = true;
  auto db = make();
  EXPECT_THROW(db->connection(), DatabaseOpenError);
  auto raw = Connection::open((folder / "vorn_plix.sqlite").string(), true);
  // The hook had already made the table when it threw, so its absence proves that creation and the
  // version number are undone together.
  EXPECT_FALSE(raw->tableExists("items"));
  EXPECT_EQ(raw->userVersion(), 0);
}

// If the first use did not throw, `first` would stay empty and the search for the reason would
// fail. Later transactions repeat the same text, no hook runs, and the file keeps its bytes.
TEST_F(AppDatabaseTest, FileThatIsNotADatabaseIsLeftUntouched) {
  fs::create_directories(folder);
  const std::string content = "name,value\nthis is a CSV file, not a database\n";
  std::ofstream(folder / "vorn_plix.sqlite", std::ios::binary) << content;
  auto db = make();
  std::string first;
  try {
    db->connection();
  } catch (const DatabaseOpenError& e) {
    first = e.what();
  }
  EXPECT_NE(first.find("file is not a database"), std::string::npos) << first;
  for (int i = 0; i < 2; ++i) {
    try {
      db->transaction([] {});
      FAIL();
    } catch (const DatabaseOpenError& e) {
      EXPECT_EQ(first, e.what());
    }
  }
  EXPECT_TRUE(calls.empty());
  std::ifstream in(folder / "vorn_plix.sqlite", std::ios::binary);
  std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(after, content);
  EXPECT_FALSE(fs::exists(folder / "vorn_plix.sqlite-journal"));
}

// The folder callback runs as part of opening, so its exception reaches the caller as a
// DatabaseOpenError that still carries the original text.
TEST_F(AppDatabaseTest, FolderFailureIsTheOpenError) {
  AppDatabase db([]() -> fs::path { throw std::runtime_error("no documents folder"); }, hooks());
  try {
    db.connection();
    FAIL();
  } catch (const DatabaseOpenError& e) {
    EXPECT_NE(std::string(e.what()).find("no documents folder"), std::string::npos);
  }
}

// DAOs can be handed out before the file exists, and repeated calls return the same object. After
// close() the connection is refused rather than reopened, and a second close() does nothing.
TEST_F(AppDatabaseTest, DaosAreMadeOnceAndCloseEndsUse) {
  auto db = make();
  EXPECT_EQ(&db->tradesDao(), &db->tradesDao());
  EXPECT_NE(static_cast<void*>(&db->tradesDao()), static_cast<void*>(&db->fieldRegistryDao()));
  EXPECT_FALSE(fs::exists(folder));  // DAOs alone do not open the file
  db->connection();
  EXPECT_TRUE(db->isOpen());
  db->close();
  EXPECT_FALSE(db->isOpen());
  EXPECT_THROW(db->connection(), DatabaseOpenError);
  db->close();
}

// The worker signals from inside its transaction, and only then does the main thread call close().
// The worker's next connection() call must throw, which ends its transaction and lets close()
// return.
TEST_F(AppDatabaseTest, ClosingWhileAWorkerIsInsideATransactionEndsTheWorkerAndReturns) {
  auto db = make();
  db->connection();
  std::promise<void> inside;
  std::atomic<bool> closing = false;
  std::string workerError;
  std::thread worker([&] {
    try {
      db->transaction([&] {
        db->connection().execute("INSERT INTO items VALUES ('w', 'Worker')");
        inside.set_value();
        while (!closing) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // close() is waiting by now
        db->connection().execute("INSERT INTO items VALUES ('w2', 'Late')");
      });
    } catch (const std::exception& e) {
      workerError = e.what();
    }
  });
  inside.get_future().wait();
  closing = true;
  db->close();  // used to wait forever on the worker, which waited on it
  // Joining first makes it valid to read workerError, which the worker writes without a lock.
  worker.join();
  EXPECT_NE(workerError.find("closed"), std::string::npos) << workerError;
  EXPECT_FALSE(db->isOpen());
  auto c = Connection::open((folder / "vorn_plix.sqlite").string(), true);
  EXPECT_EQ(c->queryInt("SELECT COUNT(*) FROM items WHERE id IN ('w', 'w2')"), 0);  // rolled back whole
}

// Two inserts in one transaction cause one run, at the commit. The seed row written while this
// first use creates the file adds none.
TEST_F(AppDatabaseTest, WatchTablesSeesCommits) {
  auto db = make();
  int runs = 0;
  auto watch = db->watchTables({"items"}, [&] { ++runs; });
  db->transaction([&] {
    db->connection().run("INSERT INTO items VALUES ('x', 'X')");
    db->connection().run("INSERT INTO items VALUES ('y', 'Y')");
  });
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace vp::db
