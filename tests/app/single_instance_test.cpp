// The real program on fresh VORN_PLIX_HOME folders: exit codes and messages of start-up
// failures, one instance per data folder, and the modes of what a fresh start writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <fstream>
#include <functional>
#include <random>

#include "journal_start_cases.h"

namespace vp {
namespace {

namespace fs = std::filesystem;

struct Home {
  explicit Home(const std::string& label = "home") {
    std::random_device rd;
    path = fs::temp_directory_path() / ("vp_bin_" + std::to_string(rd())) / label;
    fs::create_directories(path);
  }
  ~Home() {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(path.parent_path(), ec); it != fs::recursive_directory_iterator(); ++it)
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path.parent_path(), ec);
  }
  fs::path data() const { return path / "support" / "Vorn Plix"; }
  fs::path path;
};

bool runningAsRoot() { return ::geteuid() == 0; }

enum class Launch { plain, obeyModes, readOnlyHome };

// Starts the program on `home`. Root bypasses file modes, so a run that needs them to
// count drops the two capabilities that let it; a read-only home is a read-only bind
// mount in a mount namespace of the run's own (root only).
std::unique_ptr<QProcess> start(const Home& home, int quitAfterMs, Launch launch = Launch::plain) {
  auto p = std::make_unique<QProcess>();
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("VORN_PLIX_HOME", QString::fromStdString(home.path.string()));
  env.insert("VORN_PLIX_QUIT_AFTER_MS", QString::number(quitAfterMs));
  p->setProcessEnvironment(env);
  if (launch == Launch::obeyModes && runningAsRoot()) {
    p->start("setpriv", {"--bounding-set=-dac_override,-dac_read_search", "--", VP_APP_BINARY});
  } else if (launch == Launch::readOnlyHome) {
    p->start("unshare", {"-m", "sh", "-c",
                         "mount --bind \"$VORN_PLIX_HOME\" \"$VORN_PLIX_HOME\" && "
                         "mount -o remount,ro,bind \"$VORN_PLIX_HOME\" && exec \"$0\"",
                         VP_APP_BINARY});
  } else {
    p->start(VP_APP_BINARY, {});
  }
  p->waitForStarted(5000);
  return p;
}

struct Ended {
  int code = -1;
  QString err;
};

Ended finish(QProcess& p) {
  EXPECT_TRUE(p.waitForFinished(15000));
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError())};
}

bool waitUntil(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QTest::qWait(20);
  return done();
}

unsigned modeOf(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

TEST(Program, StartupFailuresExitWithTheirCodeAndSayWhatFailed) {
  struct Case {
    const char* name;
    std::function<void(const Home&)> place;
    Launch launch;
    int code;
    const char* said;  // on stderr
  };
  const Case cases[] = {
      {"fresh folder", [](const Home&) {}, Launch::plain, 0, nullptr},
      {"random bytes",
       [](const Home& h) {
         fs::create_directories(h.data());
         std::ofstream(h.data() / "vorn_plix.sqlite", std::ios::binary) << std::string(3000, '\x7f');
       },
       Launch::plain, 1, "Cannot open the database "},
      {"data folder is a file",
       [](const Home& h) {
         fs::create_directories(h.path / "support");
         std::ofstream(h.data()) << "x";
       },
       Launch::plain, 1, "The data folder could not be created: a file stands where a folder should be.\n"},
      {"unwritable data folder",
       [](const Home& h) {
         fs::create_directories(h.data());
         fs::permissions(h.data(), fs::perms(0500), fs::perm_options::replace);
       },
       Launch::obeyModes, 1, "The data folder cannot be written: permission denied.\n"},
      {"unreadable journal",
       [](const Home& h) {
         fs::create_directories(h.data());
         std::ofstream(h.data() / "vorn_plix.sqlite") << "";
         fs::permissions(h.data() / "vorn_plix.sqlite", fs::perms::none, fs::perm_options::replace);
       },
       Launch::obeyModes, 1, "Permission denied"},
      {"lock left by an ended process",
       [](const Home& h) {
         fs::create_directories(h.data());
         QProcess gone;
         gone.start("true", {});
         gone.waitForFinished();
         std::ofstream(h.data() / "vorn_plix.lock") << gone.processId() << "\nvorn-plix\n" << "\n";
       },
       Launch::plain, 0, nullptr},
      // A data folder brought from another computer: its lock names a live process id of
      // that computer, which cannot be asked here.
      {"lock written on another computer",
       [](const Home& h) {
         fs::create_directories(h.data());
         std::ofstream(h.data() / "vorn_plix.lock") << ::getpid() << "\nvorn-plix\nanother-computer.example\n";
       },
       Launch::plain, 0,
       "The data folder was last used by Vorn Plix on another computer (another-computer.example); its lock file "
       "was left behind and has been replaced.\n"},
      {"lock that cannot be read",
       [](const Home& h) {
         fs::create_directories(h.data());
         std::ofstream(h.data() / "vorn_plix.lock") << "\x01\x02 not a lock";
         fs::permissions(h.data() / "vorn_plix.lock", fs::perms::none, fs::perm_options::replace);
       },
       Launch::obeyModes, 0, nullptr},
      {"home on a read-only mount", [](const Home&) {}, Launch::readOnlyHome, 1,
       "A folder on the way to the data folder could not be created: read-only file system.\n"},
      {"journal on a read-only mount",
       [](const Home& h) {
         fs::create_directories(h.data());
         std::ofstream(h.data() / "vorn_plix.sqlite") << "";
       },
       Launch::readOnlyHome, 1, "The data folder cannot be written: read-only file system.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.launch == Launch::readOnlyHome && !runningAsRoot()) continue;  // needs a mount of its own
    Home home(std::string("h ") + c.name + " \xC3\xBC\xC3\xA9");  // spaces and non-ASCII letters
    c.place(home);
    auto p = start(home, 50, c.launch);
    const Ended ended = finish(*p);
    EXPECT_EQ(ended.code, c.code) << ended.err.toStdString();
    if (c.said) {
      EXPECT_TRUE(ended.err.contains(QString::fromUtf8(c.said))) << ended.err.toStdString();
    }
    if (c.code == 0) {
      EXPECT_TRUE(fs::exists(home.data() / "vorn_plix.sqlite"));
    }
  }
}

TEST(Program, StartupCasesEndWithTheirCodeAndLeaveFilesUntouched) {
  for (const auto& c : testing::kStartCases) {
    SCOPED_TRACE(c.name);
    Home home;
    c.place(home.path);
    const auto before = testing::hashes(home.path);
    auto p = start(home, 50);
    const Ended ended = finish(*p);
    // The error page ends the run with 1; a journal that opened with 0.
    EXPECT_EQ(ended.code, c.sentence ? 1 : 0) << ended.err.toStdString();
    EXPECT_EQ(ended.err.contains("[Database] Cannot open the database " +
                                 QString::fromStdString(testing::journalFileIn(home.path).string())),
              c.sentence != nullptr)
        << ended.err.toStdString();
    if (c.untouched) {
      testing::expectFilesUntouched(before, testing::hashes(home.path));
    }
  }
}

TEST(Program, ASecondInstanceOnOneFolderSaysSoAndLeavesAKilledOnesLockToTheNext) {
  Home home;
  auto first = start(home, 60000);
  const fs::path lock = home.data() / "vorn_plix.lock";
  ASSERT_TRUE(waitUntil([&] { return fs::exists(lock) && fs::exists(home.data() / "vorn_plix.sqlite"); }));
  EXPECT_EQ(modeOf(lock), 0600u);

  auto second = start(home, 50);
  const Ended ended = finish(*second);
  EXPECT_EQ(ended.code, 0);
  EXPECT_TRUE(ended.err.contains("Vorn Plix is already running.")) << ended.err.toStdString();
  EXPECT_EQ(first->state(), QProcess::Running);

  first->kill();  // -9: the lock file stays behind
  first->waitForFinished(5000);
  ASSERT_TRUE(fs::exists(lock));
  auto third = start(home, 50);
  const Ended next = finish(*third);
  EXPECT_EQ(next.code, 0);
  EXPECT_FALSE(next.err.contains("already running")) << next.err.toStdString();
}

TEST(Program, ASecondStartGivenALinkHandsItToTheRunningOneAndEnds) {
  Home home;
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("VORN_PLIX_HOME", QString::fromStdString(home.path.string()));
  env.insert("VORN_PLIX_DEBUG", "1");
  QProcess first;
  first.setProcessEnvironment(env);
  first.start(VP_APP_BINARY, {});
  ASSERT_TRUE(first.waitForStarted(5000));
  QString firstLog;
  ASSERT_TRUE(waitUntil([&] { return fs::exists(home.data() / "vorn_plix.lock") && fs::exists(home.data() / "vorn_plix.sqlite"); }));
  const QString link = QStringLiteral("io.supabase.vornplix://login-callback?token_hash=abc&type=recovery");
  // The second start may come before the first listens: it is tried until it hands over.
  Ended ended;
  for (int attempt = 0; attempt < 20; ++attempt) {
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(VP_APP_BINARY, {link});
    ended = finish(second);
    if (ended.code == 0) break;
    QTest::qWait(250);
  }
  EXPECT_EQ(ended.code, 0) << ended.err.toStdString();
  EXPECT_TRUE(ended.err.contains("The link was handed to the running Vorn Plix.")) << ended.err.toStdString();
  EXPECT_FALSE(ended.err.contains("already running")) << ended.err.toStdString();
  // The running one took it (without a backend it can only say so).
  EXPECT_TRUE(waitUntil([&] {
    first.waitForReadyRead(50);
    firstLog += QString::fromUtf8(first.readAllStandardError());
    return firstLog.contains("[Links] ignored a link: no backend is configured");
  })) << firstLog.toStdString();
  EXPECT_EQ(first.state(), QProcess::Running);
  first.kill();
  first.waitForFinished(5000);
}

TEST(Program, SomethingButAFileAtTheLockPathIsNamedWithWhatToRemove) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& lock)> place;
    const char* what;
  };
  // A folder there is locked in the file's place (exit_and_lock_test.cpp).
  const Case cases[] = {
      {"a link to a file",
       [](const fs::path& lock) {
         std::ofstream(lock.parent_path() / "elsewhere") << "x";
         fs::create_symlink(lock.parent_path() / "elsewhere", lock);
       },
       "A symbolic link"},
      {"a pipe", [](const fs::path& lock) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); },
       "Something other than a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Home home(std::string("lock ") + c.name + " \xC3\xBC");
    fs::create_directories(home.data());
    const fs::path lock = home.data() / "vorn_plix.lock";
    c.place(lock);
    const auto type = fs::symlink_status(lock).type();
    // Every start says so, none takes it for another instance, and what stands there stays.
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto run = start(home, 50);
      const Ended ended = finish(*run);
      EXPECT_EQ(ended.code, 1) << ended.err.toStdString();
      const QString expected = QString::fromUtf8(c.what) +
                               " stands where the data folder's lock file should be; remove it, then start Vorn "
                               "Plix again.\n" +
                               QString::fromStdString(lock.string());
      EXPECT_TRUE(ended.err.contains(expected)) << ended.err.toStdString();
      EXPECT_FALSE(ended.err.contains("already running")) << ended.err.toStdString();
      EXPECT_EQ(fs::symlink_status(lock).type(), type);
    }
    // Once it is gone the app starts.
    fs::remove_all(lock);
    auto run = start(home, 50);
    EXPECT_EQ(finish(*run).code, 0);
  }
}

TEST(Program, AFreshStartWritesFoldersForTheOwnerAndFilesForTheOwner) {
  Home home;
  const mode_t old = ::umask(022);
  auto p = start(home, 50);
  ::umask(old);
  ASSERT_EQ(finish(*p).code, 0);
  int seen = 0;
  for (auto it = fs::recursive_directory_iterator(home.path); it != fs::recursive_directory_iterator(); ++it) {
    const unsigned want = it->is_directory() ? 0700u : 0600u;
    EXPECT_EQ(modeOf(it->path()), want) << it->path();
    ++seen;
  }
  EXPECT_GE(seen, 4);  // support, Vorn Plix, images, the journal
  EXPECT_TRUE(fs::exists(home.data() / "images"));
}

}  // namespace
}  // namespace vp
