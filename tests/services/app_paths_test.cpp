/*
 * Runs AppPaths against a throwaway home folder, where "documents" holds the legacy files and
 * "support/Vorn Plix" is the data folder they move to. A test lays out the files as an earlier or
 * interrupted run could have left them, asks for the database folder or starts the image move, and
 * then looks at what is on disk. Databases are real and carry one row, whose text tells which copy
 * survived. AppPaths remembers its answers within the process, so a second start is played by
 * resetting it first.
 */
#include "services/app_paths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>
#include <thread>

#include "data/database/connection.h"
#include "data/logging/sync_logger.h"

namespace vp {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing log fails the text checks
// without an exception.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
void writeFile(const fs::path& p, const std::string& content) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

class AppPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    home = fs::temp_directory_path() / ("vp_paths_" + std::to_string(rd()));
    docs = home / "documents";
    // Left uncreated on purpose: making the data folder is part of what dbDirectory() is tested
    // for.
    data = home / "support" / "Vorn Plix";
    fs::create_directories(docs);
    setenv("VORN_PLIX_HOME", home.c_str(), 1);
    // Comes after setenv() so that nothing remembered from a former test's home is used with the
    // new one.
    AppPaths::resetForTesting();
  }
  void TearDown() override {
    unsetenv("VORN_PLIX_HOME");
    AppPaths::resetForTesting();
    SyncLogger::setDirectory({});
    fs::remove_all(home);
  }
  // A real database with one row, optionally left with its committed data in "-wal".
  void makeLegacyDb(const std::string& value, bool withWal = false) {
    // Built aside and copied while the connection is open, because SQLite folds the "-wal" into
    // the main file and deletes it when the last connection closes. Copying after close() would
    // give a database with no "-wal" to move.
    fs::path scratch = home / "scratch";
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    auto conn = db::Connection::open((scratch / "x.sqlite").string());
    // Turning automatic checkpoints off keeps the committed row in the "-wal" until the files are
    // copied.
    if (withWal) conn->execute("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0");
    conn->execute("CREATE TABLE t (v TEXT)");
    conn->run("INSERT INTO t VALUES (?)", value);
    conn->setUserVersion(117);
    // Snapshot the family while the connection keeps the data in the WAL.
    for (const char* s : {"", "-wal", "-shm"}) {
      fs::path from = scratch / (std::string("x.sqlite") + s);
      fs::path to = docs / (std::string("vorn_plix.sqlite") + s);
      if (fs::exists(from)) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    }
    conn->close();
  }
  std::string valueIn(const fs::path& dir) {
    auto conn = db::Connection::open((dir / "vorn_plix.sqlite").string(), true);
    return conn->queryText("SELECT v FROM t").value_or("<none>");
  }
  std::string syncLog() { return readFile(data / "sync.log"); }

  fs::path home, docs, data;
};

TEST_F(AppPathsTest, CleanStartAnswersTheNewDataFolder) {
  EXPECT_EQ(AppPaths::dbDirectory("vorn_plix"), data.string());
  EXPECT_TRUE(fs::is_directory(data));
  EXPECT_FALSE(fs::exists(data / "vorn_plix.sqlite"));
  EXPECT_EQ(AppPaths::dataDir(), data);
}

TEST_F(AppPathsTest, LegacyDatabaseWithWalMovesAndLegacyFamilyGoes) {
  makeLegacyDb("legacy", true);
  ASSERT_TRUE(fs::exists(docs / "vorn_plix.sqlite-wal"));
  // SQLite can rebuild "-shm" from the "-wal", so its absence is no reason to leave the "-wal"
  // behind. The row is in the "-wal", and a move of the main file alone would lose it.
  fs::remove(docs / "vorn_plix.sqlite-shm");  // "-wal" but no "-shm"
  EXPECT_EQ(AppPaths::dbDirectory("vorn_plix"), data.string());
  EXPECT_EQ(valueIn(data), "legacy");
  for (const char* s : {"", "-wal", "-shm"}) {
    EXPECT_FALSE(fs::exists(docs / (std::string("vorn_plix.sqlite") + s))) << s;
  }
  EXPECT_FALSE(fs::exists(data / "vorn_plix.sqlite.moving"));
  EXPECT_TRUE(fs::exists(data / "vorn_plix.sqlite.moved"));
}

TEST_F(AppPathsTest, CompletedMoveWhoseCleanUpFailedDeletesTheLegacyFamilyLater) {
  makeLegacyDb("legacy");
  ASSERT_EQ(AppPaths::dbDirectory("vorn_plix"), data.string());
  // The legacy delete "failed": the file is back, older than the move.
  makeLegacyDb("stale");
  // The age of the legacy file against the ".moved" file decides. An hour older means a leftover
  // of the finished move, which may be deleted.
  auto old = fs::last_write_time(data / "vorn_plix.sqlite.moved") - std::chrono::hours(1);
  fs::last_write_time(docs / "vorn_plix.sqlite", old);
  AppPaths::resetForTesting();
  EXPECT_EQ(AppPaths::dbDirectory("vorn_plix"), data.string());
  EXPECT_FALSE(fs::exists(docs / "vorn_plix.sqlite"));
  EXPECT_EQ(valueIn(data), "legacy");  // nothing copied over it
}

TEST_F(AppPathsTest, LegacyFileWrittenAfterTheMoveIsKept) {
  makeLegacyDb("legacy");
  ASSERT_EQ(AppPaths::dbDirectory("vorn_plix"), data.string());
  makeLegacyDb("written during a fallback run");
  // An hour newer than the ".moved" file: the legacy database was written since the move and holds
  // data found nowhere else, so it stays, though the data folder is still the answer.
  auto later = fs::last_write_time(data / "vorn_plix.sqlite.moved") + std::chrono::hours(1);
  fs::last_write_time(docs / "vorn_plix.sqlite", later);
  AppPaths::resetForTesting();
  EXPECT_EQ(AppPaths::dbDirectory("vorn_plix"), data.string());
  EXPECT_EQ(valueIn(docs), "written during a fallback run");
}

TEST_F(AppPathsTest, InterruptedMovesNeverCostTheLegacyDatabase) {
  struct Case {
    const char* name;
    bool partialUnderRealName;  // else: half a copy under the temporary name
  };
  static const Case cases[] = {{"half-copied main file", true}, {"half-made temporary copy", false}};
  for (const auto& c : cases) {
    // Also removes the ".moved" file of the case before, which would make this one look like a
    // finished move.
    fs::remove_all(home);
    fs::create_directories(docs);
    AppPaths::resetForTesting();
    makeLegacyDb("legacy");
    std::string bytes = readFile(docs / "vorn_plix.sqlite");
    writeFile(data / (c.partialUnderRealName ? "vorn_plix.sqlite" : "vorn_plix.sqlite.moving"),
              bytes.substr(0, bytes.size() / 2));
    // The second start: the legacy data is what the database holds.
    EXPECT_EQ(AppPaths::dbDirectory("vorn_plix"), data.string()) << c.name;
    EXPECT_EQ(valueIn(data), "legacy") << c.name;
    EXPECT_FALSE(fs::exists(data / "vorn_plix.sqlite.moving")) << c.name;
  }
}

TEST_F(AppPathsTest, FailedCopyKeepsUsingTheLegacyDatabaseAndLogs) {
  makeLegacyDb("legacy");
  // Something in the way of the copy.
  fs::create_directories(data / "vorn_plix.sqlite.moving" / "blocker");
  EXPECT_EQ(AppPaths::dbDirectory("vorn_plix"), docs.string());
  EXPECT_EQ(valueIn(docs), "legacy");
  EXPECT_FALSE(fs::exists(data / "vorn_plix.sqlite"));
  std::string log = syncLog();
  EXPECT_NE(log.find("AppPaths.dbDirectory(vorn_plix) failed: "), std::string::npos) << log;
  // regex_match() has to cover the whole log and "." does not match a newline, so this also proves
  // that the failure was logged exactly once.
  std::regex line(R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}\] AppPaths\.dbDirectory.*\n$)");
  EXPECT_TRUE(std::regex_match(log, line)) << log;
}

TEST_F(AppPathsTest, DifferentDatabaseInTheDataFolderIsUsedAndLegacyKept) {
  {
    // Unlike the half copy above, this is a complete database with its own row and no ".moved"
    // file beside it, so it must not be overwritten.
    fs::create_directories(data);
    auto conn = db::Connection::open((data / "vorn_plix.sqlite").string());
    conn->execute("CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('current')");
  }
  makeLegacyDb("legacy");
  EXPECT_EQ(AppPaths::dbDirectory("vorn_plix"), data.string());
  EXPECT_EQ(valueIn(data), "current");
  EXPECT_EQ(valueIn(docs), "legacy");
}

TEST_F(AppPathsTest, EmptyDataFolderFileIsReplacedByTheLegacyDatabase) {
  writeFile(data / "vorn_plix.sqlite", "");
  makeLegacyDb("legacy");
  EXPECT_EQ(AppPaths::dbDirectory("vorn_plix"), data.string());
  EXPECT_EQ(valueIn(data), "legacy");
}

TEST_F(AppPathsTest, SimultaneousCallsShareOneMove) {
  makeLegacyDb("legacy");
  std::string a, b;
  // Each thread writes its own string, and both are read only after the joins, so the test needs
  // no lock.
  std::thread t1([&] { a = AppPaths::dbDirectory("vorn_plix"); });
  std::thread t2([&] { b = AppPaths::dbDirectory("vorn_plix"); });
  t1.join();
  t2.join();
  EXPECT_EQ(a, data.string());
  EXPECT_EQ(b, a);
  EXPECT_EQ(valueIn(data), "legacy");
}

TEST_F(AppPathsTest, UnusableDataFolderFallsBackToDocuments) {
  // With a plain file at that path the folder cannot be created.
  writeFile(home / "support" / "Vorn Plix", "a file where the folder should be");
  EXPECT_EQ(AppPaths::dbDirectory("vorn_plix"), docs.string());
  EXPECT_THROW(AppPaths::imagesDir(), std::exception);
  EXPECT_THROW(AppPaths::imagesDir(), std::exception);  // the first failure stays
  AppPaths::migrateImagesInBackground();               // never throws
}

TEST_F(AppPathsTest, MissingDocumentsFolderOnlyMattersWhenNeeded) {
  fs::remove_all(docs);
  EXPECT_EQ(AppPaths::dbDirectory("vorn_plix"), data.string());
  AppPaths::migrateImagesInBackground();
  EXPECT_TRUE(fs::is_directory(data / "images"));
}

TEST_F(AppPathsTest, ImageMoveKeepsStructureAndNeverDropsADifferentFile) {
  fs::path legacy = docs / "images";
  fs::path images = data / "images";
  writeFile(legacy / "trades" / "a.png", "AAAA");
  writeFile(legacy / "same.png", "1234");
  writeFile(images / "same.png", "5678");  // same size: taken as the moved file
  writeFile(legacy / "clash.png", "long legacy content");
  writeFile(images / "clash.png", "other");  // another size: the legacy file stays
  writeFile(images / "b.png.moving", "BB");  // left by an interrupted copy
  writeFile(legacy / "b.png", "BBBBBBBB");
  // A second source for the move: an "images" folder beside the data folder, not in documents.
  writeFile(home / "support" / "images" / "c.png", "C");

  AppPaths::migrateImagesInBackground();

  EXPECT_EQ(readFile(images / "trades" / "a.png"), "AAAA");
  EXPECT_FALSE(fs::exists(legacy / "trades" / "a.png"));
  EXPECT_TRUE(fs::is_directory(legacy / "trades"));  // folders stay
  EXPECT_EQ(readFile(images / "same.png"), "5678");
  EXPECT_FALSE(fs::exists(legacy / "same.png"));
  EXPECT_EQ(readFile(images / "clash.png"), "other");
  EXPECT_EQ(readFile(legacy / "clash.png"), "long legacy content");
  EXPECT_EQ(readFile(images / "b.png"), "BBBBBBBB");
  EXPECT_FALSE(fs::exists(images / "b.png.moving"));
  EXPECT_EQ(readFile(images / "c.png"), "C");
}

TEST_F(AppPathsTest, WhatTheMovesWriteIsForTheOwnerAndExistingFoldersKeepTheirModes) {
  // Under 022 new files default to 0644 and folders to 0755, so the owner-only modes expected
  // below cannot come from the umask. It belongs to the whole process, hence the saved value.
  const mode_t old = ::umask(022);
  fs::create_directories(home / "support");
  fs::permissions(home / "support", fs::perms(0755), fs::perm_options::replace);
  makeLegacyDb("legacy");
  writeFile(docs / "images" / "trades" / "a.png", "AAAA");
  // Readable by others, so a copy that took over its source's mode would show.
  fs::permissions(docs / "vorn_plix.sqlite", fs::perms(0644), fs::perm_options::replace);
  ASSERT_EQ(AppPaths::dbDirectory("vorn_plix"), data.string());
  AppPaths::migrateImagesInBackground();
  ::umask(old);
  auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
  const fs::perms folder = fs::perms::owner_all;
  const fs::perms file = fs::perms::owner_read | fs::perms::owner_write;
  EXPECT_EQ(mode(home / "support"), fs::perms(0755));  // it was there
  EXPECT_EQ(mode(data), folder);
  EXPECT_EQ(mode(data / "images"), folder);
  EXPECT_EQ(mode(data / "images" / "trades"), folder);
  EXPECT_EQ(mode(data / "images" / "trades" / "a.png"), file);
  EXPECT_EQ(mode(data / "vorn_plix.sqlite"), file);
  EXPECT_EQ(mode(data / "vorn_plix.sqlite.moved"), file);
}

TEST_F(AppPathsTest, RerootImagePath) {
  const std::string R = "/root/images";
  struct Case {
    const char* stored;
    std::optional<std::string> expected;
  };
  // Both separators count, and what follows the last "images" segment is kept: the second row has
  // two and yields only c.png. A relative path is taken as lying inside the folder, while an
  // absolute one without "images" has no answer. Dots are resolved first, so
  // "trades/./x/../t1.png" becomes trades/t1.png, and a path that climbs out or ends at the folder
  // itself is refused.
  const Case cases[] = {
      {"C:\\old\\Documents\\images\\trades\\t1.png", R + "/trades/t1.png"},
      {"C:\\a\\images\\b\\images\\c.png", R + "/c.png"},
      {"trades\\t1.png", R + "/trades/t1.png"},
      {"trades/./x/../t1.png", R + "/trades/t1.png"},
      {"/home/u/.local/share/images/t.png", R + "/t.png"},
      {"C:\\pics\\t1.png", std::nullopt},
      {"C:\\old\\images", std::nullopt},
      {"C:\\old\\Images\\t.png", std::nullopt},  // case-sensitive
      {"", std::nullopt},
      // Paths from other devices must not leave the images folder.
      {"..\\..\\etc\\passwd", std::nullopt},
      {"trades/../../secret.txt", std::nullopt},
      {"C:\\x\\images\\..\\..\\Windows\\win.ini", std::nullopt},
      {"/a/images/trades/..", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AppPaths::rerootImagePath(c.stored, R), c.expected) << "stored: " << c.stored;
  }
}

TEST_F(AppPathsTest, ResolveImageSyncNeedsTheImagesFolderAndAnExistingFile) {
  const std::string stored = "C:\\old\\images\\trades\\t1.png";
  // The stored path comes back unchanged twice: here before imagesDir() has been asked for, and
  // below when the folder is known but the file is not in it.
  EXPECT_EQ(AppPaths::resolveImageSync(stored), stored);
  fs::path images = AppPaths::imagesDir();
  EXPECT_EQ(images, data / "images");
  EXPECT_EQ(AppPaths::resolveImageSync(stored), stored);  // not there yet
  writeFile(images / "trades" / "t1.png", "x");
  EXPECT_EQ(AppPaths::resolveImageSync(stored), (images / "trades" / "t1.png").string());
}

}  // namespace
}  // namespace vp
