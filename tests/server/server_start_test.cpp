/*
 * Checks what a server does before it serves: creating or loading its secrets file, refusing
 * folders and files it cannot accept, and applying SQL migrations. Some tests call
 * loadOrCreateSecrets and runMigrations directly, others start a CloudServer or the separate
 * program and read the error it throws. Races are provoked with threads that start on the same
 * folder or database. Files that a test changes live in a temporary folder, while the database is
 * shared, so the probe migration is removed after each test.
 */
#include "support/cloud_fixture.h"

#include "cloud_server.h"
#include "migrations.h"
#include "server_config.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using vp::test::CloudFixture;

// Keeps the permission bits only: a regular file's 0100600 becomes 0600. info starts zeroed, so a
// path that cannot be read gives 0, which fails a comparison with 0600.
mode_t modeOf(const QString& path) {
  struct stat info {};
  ::stat(QFile::encodeName(path).constData(), &info);
  return info.st_mode & 0777;
}

// Copies the files of one level and does not descend, so callers name each subfolder. QFile::copy
// does not overwrite, so the target should be fresh.
void copyFolder(const QString& from, const QString& to) {
  QDir().mkpath(to);
  for (const QString& name : QDir(from).entryList(QDir::Files)) {
    QFile::copy(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name);
  }
}

class ServerStart : public ::testing::Test {
 protected:
  void SetUp() override { cloud.resetData(); }
  // Both traces of the probe have to go. A leftover table would make its CREATE fail next time,
  // and a leftover record would upset the test that compares the whole schema_migrations table.
  void TearDown() override {
    cloud.sql(
        "DROP TABLE IF EXISTS public.migration_probe;"
        "DELETE FROM vorn_plix.schema_migrations WHERE name = 'migrations/9999_probe.sql'");
  }

  // The checkout's SQL files, copied so that a test may change them.
  QString sqlCopy() {
    // This server is built but not started; it only serves to tell which SQL folder it uses.
    const QString source = vp::cloud::CloudServer(cloud.serverConfig()).config().sqlDir;
    const QString copy = temp.filePath(QStringLiteral("sql"));
    // The subfolder names must stay, because migrations are recorded as "auth/..." and
    // "migrations/...".
    copyFolder(source + QStringLiteral("/auth"), copy + QStringLiteral("/auth"));
    copyFolder(source + QStringLiteral("/migrations"), copy + QStringLiteral("/migrations"));
    return copy;
  }

  static void append(const QString& path, const QByteArray& text) {
    QFile file(path);
    // A failed ASSERT returns from this function only; the calling test runs on, already marked as
    // failed.
    ASSERT_TRUE(file.open(QIODevice::Append)) << path.toStdString();
    file.write(text);
  }

  CloudFixture& cloud = CloudFixture::instance();
  // GoogleTest builds a new fixture object for each test, so every test gets its own empty folder,
  // deleted when the test ends.
  QTemporaryDir temp;
};

TEST_F(ServerStart, SecretsArePrivateAndKeptAcrossStarts) {
  EXPECT_EQ(modeOf(cloud.serverConfig().dataDir + QStringLiteral("/secrets.json")), 0600u);

  const QString dir = temp.filePath(QStringLiteral("data"));
  const vp::cloud::ServerSecrets first = vp::cloud::loadOrCreateSecrets(dir);
  // The first call found no folder and made the secrets; this one has to read them back, not make
  // new ones.
  const vp::cloud::ServerSecrets again = vp::cloud::loadOrCreateSecrets(dir);
  EXPECT_EQ(modeOf(dir + QStringLiteral("/secrets.json")), 0600u);
  EXPECT_EQ(first.jwtSecret, again.jwtSecret);
  EXPECT_EQ(first.objectSigningKey, again.objectSigningKey);
  EXPECT_EQ(first.publishableKey, again.publishableKey);
  // A new folder gets a secret of its own, not one shared by all installations.
  EXPECT_NE(first.jwtSecret, cloud.jwtSecret());
  EXPECT_GE(first.jwtSecret.size(), 32u);

  // A second server on the fixture's folder takes the fixture's key.
  vp::test::HttpCall call;
  call.baseUrl = cloud.startExtraServer({});
  call.path = QStringLiteral("/rest/v1/profiles?select=id");
  // The user signed in through the fixture, so a 200 from the extra server means that both use the
  // same signing secret.
  call.bearer = cloud.makeUser().accessToken;
  EXPECT_EQ(cloud.call(call).status, 200);
}

TEST_F(ServerStart, ServersStartingAtOnceOnAnEmptyFolderAllServeTheKeysOnDisk) {
  // Several processes started together on a fresh data folder: each must end up with the
  // keys the folder keeps, or tokens signed by one are refused by the other.
  constexpr int kStarters = 6;
  // The race exists only while the folder has no secrets yet, so each round takes a new folder,
  // fresh-0 to fresh-14.
  for (int round = 0; round < 15; ++round) {
    const QString dir = temp.filePath(QStringLiteral("fresh-%1").arg(round));
    // Sized before the threads start, and each thread writes only its own slot, so no lock is
    // needed.
    std::vector<vp::cloud::ServerSecrets> got(kStarters);
    std::vector<std::string> errors(kStarters);
    std::atomic<int> ready{0};
    std::vector<std::thread> starters;
    for (int i = 0; i < kStarters; ++i) {
      starters.emplace_back([&, i] {
        // Each thread reports in and then spins until all six have, so that the calls below
        // overlap as closely as possible.
        ++ready;
        while (ready < kStarters) std::this_thread::yield();
        // An exception that leaves a thread's function ends the whole process, so it is kept as
        // text and checked after the join.
        try {
          got[static_cast<size_t>(i)] = vp::cloud::loadOrCreateSecrets(dir);
        } catch (const std::exception& e) {
          errors[static_cast<size_t>(i)] = e.what();
        }
      });
    }
    for (std::thread& t : starters) t.join();
    const vp::cloud::ServerSecrets onDisk = vp::cloud::loadOrCreateSecrets(dir);
    for (int i = 0; i < kStarters; ++i) {
      const auto& s = got[static_cast<size_t>(i)];
      EXPECT_EQ(errors[static_cast<size_t>(i)], "") << "round " << round;
      EXPECT_EQ(s.jwtSecret, onDisk.jwtSecret) << "round " << round << ", starter " << i;
      EXPECT_EQ(s.publishableKey, onDisk.publishableKey) << "round " << round;
      EXPECT_EQ(s.objectSigningKey, onDisk.objectSigningKey) << "round " << round;
    }
    // Hidden files are listed too, so a temporary or lock file left behind by any starter fails
    // the round.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("secrets.json")})
        << "round " << round;
    EXPECT_EQ(modeOf(dir + QStringLiteral("/secrets.json")), 0600u);
  }
}

TEST_F(ServerStart, SecretsFileOthersMayReadStopsStartUp) {
  struct Case {
    mode_t mode;
    bool refused;
  };
  // A read bit for the group (0640), for others (0604) or for both (0644) is refused. 0400 passes,
  // so loading must not need write access to the file.
  const Case cases[] = {{0600, false}, {0400, false}, {0640, true}, {0604, true}, {0644, true}};
  const QString dir = temp.filePath(QStringLiteral("data"));
  const QString path = dir + QStringLiteral("/secrets.json");
  vp::cloud::loadOrCreateSecrets(dir);
  for (const Case& c : cases) {
    ::chmod(QFile::encodeName(path).constData(), c.mode);
    std::string error;
    try {
      vp::cloud::loadOrCreateSecrets(dir);
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
    // An empty error means the secrets were loaded. std::oct prints the mode as written in the
    // table, 640 and not 416.
    EXPECT_EQ(!error.empty(), c.refused) << std::oct << c.mode << ": " << error;
    if (c.refused) { EXPECT_NE(error.find(path.toStdString()), std::string::npos) << error; }
  }
}

TEST_F(ServerStart, DataFolderThatCannotBeWrittenStopsStartUpNamingIt) {
  // Under a plain file nothing can be made, whoever runs the test.
  QFile blocker(temp.filePath(QStringLiteral("plain-file")));
  // Opening for writing creates the file. Removed write permissions would not do instead, since
  // root ignores them.
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const QString dir = blocker.fileName() + QStringLiteral("/data");

  vp::cloud::ServerConfig config = cloud.serverConfig();
  config.dataDir = dir;
  vp::cloud::CloudServer server(config);
  try {
    server.start();
    // Reached only if start() returned. ADD_FAILURE records the failure without throwing, so the
    // catch below does not see it.
    ADD_FAILURE() << "started on " << dir.toStdString();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(dir.toStdString()), std::string::npos) << e.what();
  }

  // The same folder again, this time given to the real program on its command line; its error must
  // reach the caller with the path in it.
  vp::test::CloudServerProcess program;
  try {
    program.start({QStringLiteral("--data-dir"), dir});
    ADD_FAILURE() << "the program started on " << dir.toStdString();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(dir.toStdString()), std::string::npos) << e.what();
  }
}

TEST_F(ServerStart, MigrationsAreRecordedWithTheirHashes) {
  const QString sqlDir = vp::cloud::CloudServer(cloud.serverConfig()).config().sqlDir;
  std::vector<std::string> expected;
  for (const auto& file : vp::cloud::migrationFiles(sqlDir)) {
    expected.push_back(file.name + " " + file.sha256);
  }
  ASSERT_FALSE(expected.empty());
  // rfind with position 0 looks only at the start of the string, so a result of 0 means the name
  // begins with "auth/".
  EXPECT_EQ(expected.front().rfind("auth/", 0), 0u) << "auth's files come first";
  // In the ORDER BY, false sorts before true, so "auth/" names come ahead of "migrations/" names,
  // in the order that migrationFiles gives.
  EXPECT_EQ(cloud.sql("SELECT name || ' ' || sha256 FROM vorn_plix.schema_migrations "
                      "ORDER BY name LIKE 'migrations/%', name"),
            expected);
  // Nothing is left to apply at a second start.
  EXPECT_TRUE(vp::cloud::runMigrations(cloud.superuserConninfo(), sqlDir).empty());
}

TEST_F(ServerStart, ChangedAppliedMigrationStopsStartUpNamingIt) {
  const QString sqlDir = sqlCopy();
  // An SQL comment changes the file's hash but not what it does, so a refusal can only come from
  // comparing hashes.
  append(sqlDir + QStringLiteral("/migrations/0001_profiles.sql"), "\n-- edited later\n");
  vp::cloud::ServerConfig config = cloud.serverConfig();
  config.sqlDir = sqlDir;
  config.ownerConninfo = cloud.superuserConninfo();
  vp::cloud::CloudServer server(config);
  try {
    server.start();
    ADD_FAILURE() << "started with a changed migration";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("migrations/0001_profiles.sql"), std::string::npos)
        << e.what();
  }
}

TEST_F(ServerStart, ServersStartingTogetherApplyANewMigrationOnce) {
  const QString sqlDir = sqlCopy();
  // The name has to match the one TearDown deletes from schema_migrations.
  QFile probe(sqlDir + QStringLiteral("/migrations/9999_probe.sql"));
  ASSERT_TRUE(probe.open(QIODevice::WriteOnly));
  // Applied twice, the second CREATE would fail.
  probe.write("CREATE TABLE public.migration_probe (id int);\n"
              "INSERT INTO public.migration_probe VALUES (1);\n");
  probe.close();

  std::vector<std::string> applied[4];
  std::string errors[4];
  std::vector<std::thread> starts;
  for (int i = 0; i < 4; ++i) {
    starts.emplace_back([&, i] {
      try {
        applied[i] = vp::cloud::runMigrations(cloud.superuserConninfo(), sqlDir);
      } catch (const std::exception& e) {
        errors[i] = e.what();
      }
    });
  }
  for (auto& start : starts) start.join();
  int appliedBy = 0;
  for (int i = 0; i < 4; ++i) {
    // The starts that find the probe already applied must finish without an error as well.
    EXPECT_EQ(errors[i], "") << "start " << i;
    // Adds 1 for a start that applied exactly the probe and 0 otherwise, so one winner among four
    // gives 1+0+0+0.
    appliedBy += applied[i] == std::vector<std::string>{"migrations/9999_probe.sql"};
  }
  EXPECT_EQ(appliedBy, 1);
  EXPECT_EQ(cloud.sql("SELECT count(*) FROM public.migration_probe").at(0), "1");
}

}  // namespace
