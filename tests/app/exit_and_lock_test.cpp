// The real program ended by a signal as its window's close ends it (the journal whole in
// its file, the lock gone), and lock files that no running program holds never keep a
// start from running: a copied folder, a process id of another program, a folder, a file
// of another user, a full disk.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QSysInfo>
#include <QTest>

#include <csignal>
#include <fstream>
#include <functional>
#include <random>

namespace vp::exit_test {
namespace {

namespace fs = std::filesystem;

struct Home {
  Home() {
    std::random_device rd;
    path = fs::temp_directory_path() / ("vp_exit_" + std::to_string(rd())) / "home";
    fs::create_directories(path);
  }
  ~Home() {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(path.parent_path(), ec); it != fs::recursive_directory_iterator();
         ++it)
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path.parent_path(), ec);
  }
  fs::path data() const { return path / "support" / "Vorn Plix"; }
  fs::path lock() const { return data() / "vorn_plix.lock"; }
  fs::path journal() const { return data() / "vorn_plix.sqlite"; }
  fs::path path;
};

bool runningAsRoot() { return ::geteuid() == 0; }

enum class Launch { plain, obeyModes, fullDisk };

QProcessEnvironment environmentFor(const fs::path& home, int quitAfterMs) {
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("VORN_PLIX_HOME", QString::fromStdString(home.string()));
  env.insert("VORN_PLIX_QUIT_AFTER_MS", QString::number(quitAfterMs));
  return env;
}

// A full disk is a small memory file system mounted over the home in a mount namespace
// of the run's own (root only), filled before the program starts; `prepare` runs there
// first (it writes the stale lock).
std::unique_ptr<QProcess> start(const fs::path& home, int quitAfterMs, Launch launch = Launch::plain,
                                const QString& prepare = {}) {
  auto p = std::make_unique<QProcess>();
  p->setProcessEnvironment(environmentFor(home, quitAfterMs));
  if (launch == Launch::obeyModes && runningAsRoot()) {
    p->start("setpriv", {"--bounding-set=-dac_override,-dac_read_search", "--", VP_APP_BINARY});
  } else if (launch == Launch::fullDisk) {
    p->start("unshare", {"-m", "sh", "-c",
                         "mount -t tmpfs -o size=1m tmpfs \"$VORN_PLIX_HOME\" && " + prepare +
                             " && { dd if=/dev/zero of=\"$VORN_PLIX_HOME/fill\" bs=4k 2>/dev/null; true; } && "
                             "exec \"$0\"",
                         VP_APP_BINARY});
  } else {
    p->start(VP_APP_BINARY, {});
  }
  p->waitForStarted(5000);
  return p;
}

struct Ended {
  int code = -1;  // -1: ended by a signal
  QString err;
};

Ended finish(QProcess& p) {
  EXPECT_TRUE(p.waitForFinished(20000));
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError())};
}

bool waitUntil(const std::function<bool()>& done, int ms = 15000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QTest::qWait(20);
  return done();
}

// The running program has made its journal (the trades table is there).
bool journalReady(const fs::path& file) {
  if (!fs::exists(file)) return false;
  sqlite3* db = nullptr;
  bool ready = false;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE name = 'trades'", -1, &st, nullptr) ==
        SQLITE_OK) {
      ready = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) == 1;
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return ready;
}

int exec(sqlite3* db, const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }

// Trades committed one by one beside the running program (into its write-ahead log).
void commitTrades(const fs::path& file, int count) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  exec(db, "PRAGMA busy_timeout = 5000");
  exec(db, "PRAGMA wal_autocheckpoint = 0");
  for (int i = 0; i < count; ++i) {
    ASSERT_EQ(exec(db, "INSERT INTO trades (id, user_id, sheet_id, data, created_at, updated_at) VALUES ('signal-" +
                           std::to_string(i) + "', 'dev-local-user', 's1', '{}', 1, 1)"),
              SQLITE_OK)
        << sqlite3_errmsg(db);
  }
  sqlite3_close(db);
}

// The trades a copy of the database file alone holds (no -wal, no -shm beside it).
int tradesInFileAlone(const fs::path& file) {
  const fs::path alone = file.parent_path().parent_path() / "alone.sqlite";
  std::error_code ec;
  fs::remove(alone, ec);
  fs::copy_file(file, alone, ec);
  if (ec) return -1;
  sqlite3* db = nullptr;
  int n = -1;
  if (sqlite3_open_v2(alone.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM trades WHERE id LIKE 'signal-%'", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      n = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  fs::remove(alone, ec);
  return n;
}

TEST(ProgramExit, ATerminationSignalClosesTheJournalIntoItsFileAndRemovesTheLock) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    Home home;
    auto run = start(home.path, 600000);
    ASSERT_TRUE(waitUntil([&] { return fs::exists(home.lock()) && journalReady(home.journal()); }));
    commitTrades(home.journal(), 11);
    ASSERT_EQ(::kill(static_cast<pid_t>(run->processId()), signal), 0);
    const Ended ended = finish(*run);
    EXPECT_EQ(ended.code, 0) << ended.err.toStdString();
    EXPECT_FALSE(fs::exists(home.lock()));
    EXPECT_EQ(tradesInFileAlone(home.journal()), 11);
    // The next start runs at once.
    auto next = start(home.path, 50);
    const Ended again = finish(*next);
    EXPECT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_FALSE(again.err.contains("already running")) << again.err.toStdString();
  }
}

TEST(ProgramExit, ACopyOfARunningProgramsFolderOpensWithItsLockAndTrades) {
  Home home;
  auto run = start(home.path, 600000);
  ASSERT_TRUE(waitUntil([&] { return fs::exists(home.lock()) && journalReady(home.journal()); }));
  commitTrades(home.journal(), 3);
  Home copy;
  fs::create_directories(copy.data().parent_path());
  fs::copy(home.data(), copy.data(), fs::copy_options::recursive);
  ASSERT_TRUE(fs::exists(copy.lock()));
  auto second = start(copy.path, 50);
  const Ended ended = finish(*second);
  EXPECT_EQ(ended.code, 0) << ended.err.toStdString();
  EXPECT_FALSE(ended.err.contains("already running")) << ended.err.toStdString();
  // The copy's log was put back and closed into its file.
  EXPECT_EQ(tradesInFileAlone(copy.journal()), 3);
  EXPECT_EQ(run->state(), QProcess::Running);
  run->kill();
  run->waitForFinished(5000);
}

TEST(ProgramExit, LockFilesNoRunningProgramHoldsNeverBlockAStart) {
  QProcess sleeper;  // a live process of another program
  sleeper.start("sleep", {"60"});
  ASSERT_TRUE(sleeper.waitForStarted(5000));
  QProcess gone;
  gone.start("true", {});
  gone.waitForFinished();
  const std::string host = QSysInfo::machineHostName().toStdString();
  auto lockText = [&](qint64 pid) { return std::to_string(pid) + "\nvorn-plix\n" + host + "\n"; };
  struct Case {
    const char* name;
    std::function<void(const Home&)> place;
    Launch launch;
    int code;
    const char* said;  // on stderr
  };
  const Case cases[] = {
      {"an ended process", [&](const Home& h) { std::ofstream(h.lock()) << lockText(gone.processId()); },
       Launch::plain, 0, nullptr},
      {"another program's process", [&](const Home& h) { std::ofstream(h.lock()) << lockText(sleeper.processId()); },
       Launch::plain, 0, nullptr},
      {"a folder",
       [](const Home& h) {
         fs::create_directories(h.lock());
         std::ofstream(h.lock() / "kept.txt") << "kept";
       },
       Launch::plain, 0, nullptr},
      {"another user's file",
       [&](const Home& h) {
         std::ofstream(h.lock()) << lockText(gone.processId());
         ASSERT_EQ(::chown(h.lock().c_str(), 65534, 65534), 0);
         fs::permissions(h.lock(), fs::perms(0600), fs::perm_options::replace);
       },
       Launch::obeyModes, 0, nullptr},
      // Written in the run's own mount; the start says why it cannot go on, and where.
      {"a full disk", [](const Home&) {}, Launch::fullDisk, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if ((c.launch != Launch::plain) && !runningAsRoot()) continue;  // needs root's chown or mount
    Home home;
    fs::create_directories(home.data());
    c.place(home);
    const QString prepare =
        QStringLiteral("mkdir -p \"$VORN_PLIX_HOME/support/Vorn Plix\" && printf '%1\\nvorn-plix\\n%2\\n' > "
                       "\"$VORN_PLIX_HOME/support/Vorn Plix/vorn_plix.lock\"")
            .arg(gone.processId())
            .arg(QString::fromStdString(host));
    auto run = start(home.path, 50, c.launch, prepare);
    const Ended ended = finish(*run);
    EXPECT_EQ(ended.code, c.code) << ended.err.toStdString();
    EXPECT_FALSE(ended.err.contains("already running")) << ended.err.toStdString();
    if (c.said) {
      EXPECT_TRUE(ended.err.contains(QString::fromUtf8(c.said))) << ended.err.toStdString();
    }
    if (c.launch == Launch::fullDisk) {
      EXPECT_TRUE(ended.err.contains("full", Qt::CaseInsensitive) || ended.err.contains("space", Qt::CaseInsensitive))
          << ended.err.toStdString();
      EXPECT_TRUE(ended.err.contains(QString::fromStdString(home.data().string()))) << ended.err.toStdString();
    } else {
      EXPECT_TRUE(fs::exists(home.journal()));
    }
    if (std::string(c.name) == "a folder") {
      EXPECT_TRUE(fs::exists(home.lock() / "kept.txt"));
    }
  }
  sleeper.kill();
  sleeper.waitForFinished(5000);
}

}  // namespace
}  // namespace vp::exit_test
