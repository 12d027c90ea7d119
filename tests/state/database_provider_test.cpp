/*
 * Checks the life of the application's database as the providers manage it. Reading the provider
 * only creates the object; the file appears on the first connection, and the end of the container
 * closes it for good. The open state provider does the opening on the worker pool, so a test has
 * to wait for the pool before it reads the outcome.
 */
#include "state/providers/database_provider.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include <QThreadPool>

#include "domain/utils/log.h"

#include "services/app_paths.h"
#include "services/platform/worker_pool.h"

namespace vp::state {
namespace {

namespace fs = std::filesystem;

// Gives each test a home folder of its own. The environment variable is changed before each reset
// of AppPaths, so paths worked out after a reset follow the new value.
class DatabaseProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    home = fs::temp_directory_path() / ("vp_dbprov_" + std::to_string(rd()));
    fs::create_directories(home);
    setenv("VORN_PLIX_HOME", home.c_str(), 1);
    AppPaths::resetForTesting();
  }
  void TearDown() override {
    unsetenv("VORN_PLIX_HOME");
    AppPaths::resetForTesting();
    fs::remove_all(home);
  }
  fs::path home;
};

TEST_F(DatabaseProviderTest, OneDatabaseOpenedOnUseAndClosedWithTheContainer) {
  // Declared outside the block, so the object outlives the container and can be examined after it.
  std::shared_ptr<db::AppDatabase> database;
  {
    ProviderContainer container;
    database = container.read(databaseProvider);
    EXPECT_EQ(container.read(databaseProvider).get(), database.get());
    // Getting the database must not touch the disk yet.
    EXPECT_FALSE(fs::exists(home / "support" / "Vorn Plix" / "vorn_plix.sqlite"));

    database->connection();
    EXPECT_TRUE(database->isOpen());
    EXPECT_EQ(database->filePath(), home / "support" / "Vorn Plix" / "vorn_plix.sqlite");
    EXPECT_EQ(database->connection().userVersion(), db::AppDatabase::schemaVersion);
  }
  EXPECT_FALSE(database->isOpen());
  // A closed database stays closed: asking for a connection throws and does not open the file
  // again.
  EXPECT_THROW(database->connection(), db::DatabaseOpenError);
}

TEST_F(DatabaseProviderTest, OpenStateSaysOpenOrHoldsTheErrorAndLogsIt) {
  struct Case {
    const char* name;
    const char* fileBytes;  // null: no file
    DatabaseOpenState::Kind kind;
    bool closedFirst = false;  // the exit closed it before the open ran
  };
  const Case cases[] = {
      {"new journal", nullptr, DatabaseOpenState::Kind::open},
      {"not a database", "this is a text file and not a journal of trades, long enough for a header", DatabaseOpenState::Kind::failed},
      {"closed first", nullptr, DatabaseOpenState::Kind::opening, true},
  };
  for (const auto& c : cases) {
    const fs::path folder = home / c.name;
    fs::create_directories(folder);
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the open.
    if (c.fileBytes) std::ofstream(folder / "vorn_plix.sqlite") << c.fileBytes;
    auto database = std::make_shared<db::AppDatabase>([folder] { return folder; });
    if (c.closedFirst) database->close();
    std::vector<std::string> logged;
    // The sink refers to `logged` of this round, so it is removed at the end of the round, before
    // the vector goes away.
    setDebugLogSinkForTesting([&](const std::string& line) { logged.push_back(line); });
    {
      ProviderContainer container({databaseProvider.overrideWithValue(database)});
      (void)container.read(databaseOpenStateProvider);
      // The read above only starts the open. Without this wait the state could still be "opening"
      // in every case.
      vp::workerPool().waitForDone();
      const auto& state = container.read(databaseOpenStateProvider);
      EXPECT_EQ(state.kind, c.kind) << c.name;
      if (c.kind == DatabaseOpenState::Kind::failed) {
        ASSERT_TRUE(state.error.has_value()) << c.name;
        EXPECT_EQ(state.error->fault(), db::DatabaseFault::damaged) << c.name;
        ASSERT_EQ(logged.size(), 1u) << c.name;
        EXPECT_EQ(logged[0], "[Database] " + std::string(state.error->what())) << c.name;
      } else {
        // If the database was closed first, the open does nothing: the state stays at "opening",
        // nothing is logged and no file is made.
        EXPECT_EQ(database->isOpen(), !c.closedFirst) << c.name;
        EXPECT_TRUE(logged.empty()) << c.name;
      }
      if (c.closedFirst) { EXPECT_FALSE(fs::exists(folder / "vorn_plix.sqlite")); }
    }
    setDebugLogSinkForTesting({});
  }
}

}  // namespace
}  // namespace vp::state
