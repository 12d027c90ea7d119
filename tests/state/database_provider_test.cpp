#include "state/providers/database_provider.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "services/app_paths.h"

namespace vp::state {
namespace {

namespace fs = std::filesystem;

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
  std::shared_ptr<db::AppDatabase> database;
  {
    ProviderContainer container;
    database = container.read(databaseProvider);
    EXPECT_EQ(container.read(databaseProvider).get(), database.get());
    EXPECT_FALSE(fs::exists(home / "support" / "Vorn Plix" / "vorn_plix.sqlite"));

    database->connection();
    EXPECT_TRUE(database->isOpen());
    EXPECT_EQ(database->filePath(), home / "support" / "Vorn Plix" / "vorn_plix.sqlite");
    EXPECT_EQ(database->connection().userVersion(), 116);
  }
  EXPECT_FALSE(database->isOpen());
  EXPECT_THROW(database->connection(), db::DatabaseOpenError);
}

}  // namespace
}  // namespace vp::state
