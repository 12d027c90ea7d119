// The journal keeps a write-ahead log: readers on other connections never hold up a save,
// files made by older releases switch over and keep their rows, and a log left by a crash
// is put back on the next open.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <random>

#include "data/database/app_database.h"

namespace vp::db {
namespace {

namespace fs = std::filesystem;

class WriteAheadLogTest : public ::testing::Test {
 public:
  void SetUp() override {
    std::random_device rd;
    folder = fs::temp_directory_path() / ("vp_wal_" + std::to_string(rd()));
    file = folder / AppDatabase::kFileName;
  }
  void TearDown() override { fs::remove_all(folder); }
  std::unique_ptr<AppDatabase> make() {
    return std::make_unique<AppDatabase>([this] { return folder; });
  }
  static void insertMessage(Connection& c, const std::string& id) {
    c.run("INSERT INTO chat_history (id, user_id, role, content, created_at) VALUES (?, 'u', 'user', 'x', 1)", id);
  }

  fs::path folder;
  fs::path file;
};

// Another program's connection, opened read-only, inside one read that it does not end.
struct HeldReader {
  sqlite3* db = nullptr;
  explicit HeldReader(const fs::path& file) {
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(db, 100);
    EXPECT_EQ(sqlite3_exec(db, "BEGIN; SELECT count(*) FROM chat_history;", nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
  }
  int64_t count() {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM chat_history", -1, &st, nullptr);
    int64_t n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return n;
  }
  ~HeldReader() {
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
  }
};

TEST_F(WriteAheadLogTest, NewJournalKeepsALog) {
  auto db = make();
  auto& c = db->connection();
  EXPECT_EQ(c.queryText("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(c.queryInt("PRAGMA synchronous"), 1);  // NORMAL
  EXPECT_EQ(c.queryInt("PRAGMA wal_autocheckpoint"), 1000);
}

TEST_F(WriteAheadLogTest, AReaderInTheMiddleOfAReadDoesNotHoldUpASave) {
  {
    auto db = make();
    insertMessage(db->connection(), "before");
  }
  auto db = make();
  auto& c = db->connection();
  HeldReader reader(file);
  // With a rollback journal this waited out the busy time-out and failed with "locked".
  EXPECT_NO_THROW(insertMessage(c, "during"));
  EXPECT_NO_THROW(c.transaction([&] { insertMessage(c, "during-2"); }));
  // The reader goes on seeing its own snapshot; the app sees its writes.
  EXPECT_EQ(reader.count(), 1);
  EXPECT_EQ(c.queryInt("SELECT count(*) FROM chat_history"), 3);
}

TEST_F(WriteAheadLogTest, AnOlderFileWithARollbackJournalSwitchesAndKeepsItsRows) {
  {
    auto db = make();
    insertMessage(db->connection(), "kept");
    db->connection().execute("PRAGMA journal_mode = DELETE");
    db->connection().setUserVersion(117);
  }
  ASSERT_FALSE(fs::exists(file.string() + "-wal"));
  auto db = make();
  ASSERT_FALSE(db->open().has_value());
  auto& c = db->connection();
  EXPECT_EQ(c.queryText("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(c.userVersion(), AppDatabase::schemaVersion);
  EXPECT_EQ(c.queryText("SELECT id FROM chat_history"), "kept");
  HeldReader reader(file);
  EXPECT_NO_THROW(insertMessage(c, "new"));
}

TEST_F(WriteAheadLogTest, ALogLeftByACrashIsPutBackOnOpen) {
  { make()->connection(); }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    AppDatabase db([this] { return folder; });
    insertMessage(db.connection(), "committed");
    // Ends without closing: the commit is in the log only.
    ::kill(::getpid(), SIGKILL);
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_TRUE(fs::exists(file.string() + "-wal"));
  ASSERT_GT(fs::file_size(file.string() + "-wal"), 0u);

  auto db = make();
  ASSERT_FALSE(db->open().has_value());
  EXPECT_EQ(db->connection().queryText("SELECT id FROM chat_history"), "committed");
}

}  // namespace
}  // namespace vp::db
