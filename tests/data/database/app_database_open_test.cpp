// Opening files the program did not make, or made by another release: refused with the
// reason and left byte for byte as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <algorithm>
#include <functional>
#include <random>

#include "data/database/app_database.h"
#include "data/database/schema/schema.h"

namespace vp::db {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes exact for comparison. A file that cannot be opened gives an empty
// string.
std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeAll(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Only the permission bits are kept. A missing file gives 0, which fails a comparison with 0600 or
// 0700 instead of passing unnoticed.
unsigned modeOf(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

// Members are public because the case table's lambdas reach them through a reference to this
// class, which protected access would not allow. SetUp only composes paths; each test decides what
// exists on disk before the database opens.
class AppDatabaseOpenTest : public ::testing::Test {
 public:
  void SetUp() override {
    std::random_device rd;
    root = fs::temp_directory_path() / ("vp_dbopen_" + std::to_string(rd()));
    folder = root / "Vorn Plix";
    file = folder / "vorn_plix.sqlite";
  }
  void TearDown() override { fs::remove_all(root); }

  std::unique_ptr<AppDatabase> make() {
    return std::make_unique<AppDatabase>([this] { return folder; });
  }
  // A real journal with a few hundred rows, closed.
  std::string makeJournal() {
    auto db = make();
    auto& c = db->connection();
    // One transaction covers all 300 inserts, sparing a commit per row. At 200 characters each
    // they hold at least 60,000 bytes, enough that half the file is clearly cut short.
    c.transaction([&] {
      for (int i = 0; i < 300; ++i) {
        c.run("INSERT INTO chat_history (id, user_id, role, content, created_at) VALUES (?, 'u', 'user', ?, 1)",
              "m" + std::to_string(i), std::string(200, 'x'));
      }
    });
    // Closing comes before reading: when the last connection closes, SQLite moves the write-ahead
    // log into the main file, so the bytes returned are the complete journal.
    db->close();
    return readAll(file);
  }

  fs::path root, folder, file;
};

TEST_F(AppDatabaseOpenTest, UnreadableFilesAreRefusedUntouched) {
  struct Case {
    const char* name;
    std::function<void(AppDatabaseOpenTest&)> place;  // leaves the file in place
    DatabaseFault fault;
    const char* reasonPart;
    int foundVersion;
  };
  // The bad files range from no valid header to a valid file of too high a version. The
  // header-only case passes its length, 15 characters, the zero byte and 5 more, 21 in all,
  // because a plain C string would stop at the zero. The folder case has no bytes at all, only a
  // directory under the file's name.
  const Case cases[] = {
      {"random bytes",
       [](AppDatabaseOpenTest& t) {
         // The fixed seed produces the same bytes on every run, so a failure can be repeated.
         std::mt19937 gen(7);
         std::string bytes(8192, '\0');
         for (auto& ch : bytes) ch = static_cast<char>(gen());
         writeAll(t.file, bytes);
       },
       DatabaseFault::damaged, "not a database", 0},
      {"header only",
       [](AppDatabaseOpenTest& t) { writeAll(t.file, std::string("SQLite format 3\0short", 21)); },
       DatabaseFault::damaged, "not a database", 0},
      {"truncated journal",
       [](AppDatabaseOpenTest& t) {
         std::string whole = t.makeJournal();
         writeAll(t.file, whole.substr(0, whole.size() / 2));
       },
       DatabaseFault::damaged, "truncated", 0},
      {"journal of a newer release",
       [](AppDatabaseOpenTest& t) {
         t.makeJournal();
         // A plain connection writes the version number directly, past the check that AppDatabase
         // makes when it opens.
         auto raw = Connection::open(t.file.string());
         raw->setUserVersion(999);
       },
       DatabaseFault::newerVersion, "schema version 999; this version reads up to 118", 999},
      {"a folder where the file should be",
       [](AppDatabaseOpenTest& t) { fs::create_directories(t.file); },
       DatabaseFault::damaged, "not a file", 0},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty folder, so nothing left by the previous one can show up in
    // the listing.
    fs::remove_all(root);
    fs::create_directories(folder);
    c.place(*this);
    const bool isFile = fs::is_regular_file(file);
    const std::string before = isFile ? readAll(file) : "";
    // Comparing sorted names catches side files, such as a log or a rollback journal, that an
    // attempt to open might leave behind.
    const auto listing = [&] {
      std::vector<std::string> names;
      for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
      std::sort(names.begin(), names.end());
      return names;
    };
    const auto namesBefore = listing();

    auto db = make();
    // open() hands the error back as a value, while connection() throws it; both must describe the
    // same failure.
    auto error = db->open();
    ASSERT_TRUE(error.has_value()) << c.name;
    EXPECT_EQ(error->fault(), c.fault) << c.name;
    EXPECT_EQ(error->file(), file) << c.name;
    EXPECT_EQ(error->foundVersion(), c.foundVersion) << c.name;
    EXPECT_NE(error->reason().find(c.reasonPart), std::string::npos) << c.name << ": " << error->reason();
    EXPECT_NE(std::string(error->what()).find(file.string()), std::string::npos) << c.name;
    // Every later use repeats the same error and writes nothing.
    try {
      db->connection();
      ADD_FAILURE() << c.name;
    } catch (const DatabaseOpenError& e) {
      EXPECT_EQ(std::string(e.what()), error->what()) << c.name;
      EXPECT_EQ(e.fault(), c.fault) << c.name;
    }
    db->close();
    if (isFile) {
      EXPECT_TRUE(readAll(file) == before) << c.name << ": the file changed";
    }
    EXPECT_EQ(listing(), namesBefore) << c.name << ": files were added or removed";
  }
}

// A file of zero bytes counts as new, not damaged: it gets the full schema and version 118.
TEST_F(AppDatabaseOpenTest, EmptyFileBecomesANewJournal) {
  fs::create_directories(folder);
  writeAll(file, "");
  auto db = make();
  EXPECT_FALSE(db->open().has_value());
  EXPECT_EQ(db->connection().userVersion(), 118);
  EXPECT_TRUE(db->connection().tableExists("trades"));
}

TEST_F(AppDatabaseOpenTest, KilledDuringCreationThenRestartedMakesTheJournal) {
  fs::create_directories(folder);
  // The creation runs in a child process so that it can be killed for real, with no destructor or
  // rollback running, as in a crash.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SchemaHooks hooks = SchemaHooks::standard();
    // The hook does the normal creation first and then kills its own process, still inside the
    // transaction, which leaves a half-written file for the parent to open.
    hooks.createSchema = [](Connection& c) {
      createSchema(c);
      // The creation is done but not committed: the whole file is in the page cache, the
      // journal on disk.
      c.execute("CREATE TABLE zz_padding (x)");
      ::kill(::getpid(), SIGKILL);
    };
    AppDatabase db([this] { return folder; }, hooks);
    (void)db.open();
    // Reached only if the kill did not happen. _exit skips the test framework's cleanup in the
    // child, and the normal exit makes the signal check in the parent fail.
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  auto db = make();
  ASSERT_FALSE(db->open().has_value());
  auto& c = db->connection();
  EXPECT_EQ(c.userVersion(), 118);
  // The padding table was never committed, so its absence shows that the interrupted work was
  // rolled back before the schema was made again.
  EXPECT_FALSE(c.tableExists("zz_padding"));
  EXPECT_EQ(c.queryInt("SELECT COUNT(*) FROM field_registry"), 77);
}

TEST_F(AppDatabaseOpenTest, FilesAndFoldersItMakesAreForTheOwnerOnly) {
  // Under umask 022 new folders would get 0755 and files 0644, so the private modes below can only
  // come from the database code. The old mask is put back because it belongs to the whole process.
  const mode_t old = ::umask(022);
  auto db = make();
  auto& c = db->connection();
  // The write-ahead log and its index exist while the file is open.
  c.execute("BEGIN IMMEDIATE");
  // Writing inside an open transaction makes sure the log is in use while its mode is read.
  c.execute("CREATE TABLE zz (x)");
  c.execute("INSERT INTO chat_history (id, user_id, role, content, created_at) VALUES ('a', 'u', 'user', 'x', 1)");
  const unsigned walMode = modeOf(fs::path(file.string() + "-wal"));
  const unsigned shmMode = modeOf(fs::path(file.string() + "-shm"));
  c.execute("ROLLBACK");
  ::umask(old);
  EXPECT_EQ(modeOf(root), 0700u);  // a missing parent is made private too
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(walMode, 0600u);
  EXPECT_EQ(shmMode, 0600u);
}

// Private modes apply only to what the program creates. A folder and an empty file that already
// exist keep 0755 and 0644, even though the file is filled with a new schema.
TEST_F(AppDatabaseOpenTest, ExistingFolderAndFileKeepTheirModes) {
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms(0755), fs::perm_options::replace);
  writeAll(file, "");
  fs::permissions(file, fs::perms(0644), fs::perm_options::replace);
  auto db = make();
  ASSERT_FALSE(db->open().has_value());
  EXPECT_EQ(modeOf(folder), 0755u);
  EXPECT_EQ(modeOf(file), 0644u);
}

}  // namespace
}  // namespace vp::db
