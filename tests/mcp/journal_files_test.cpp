// The journal's files beside it, which the MCP server's reader opens as well.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "data/database/app_database.h"
#include "data/database/connection.h"

namespace vp::mcp {
namespace {

namespace fs = std::filesystem;

// The log and its index hold the same trades as the file: whatever the file's own mode (an
// older journal may have been made readable to all), they are the owner's only.
TEST(JournalFiles, AnOlderWideJournalGetsOwnerOnlyLogFiles) {
  std::random_device rd;
  const fs::path root = fs::temp_directory_path() / ("vp_files_" + std::to_string(rd()));
  const fs::path file = root / db::AppDatabase::kFileName;
  {
    db::AppDatabase made([&] { return root; });
    (void)made.connection().queryInt("SELECT 1");
  }
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read,
                  fs::perm_options::replace);
  ASSERT_FALSE(fs::exists(file.string() + "-wal"));  // gone with the last connection
  {
    db::AppDatabase reopened([&] { return root; });
    (void)reopened.connection().queryInt("SELECT 1");
    for (const char* suffix : {"-wal", "-shm"}) {
      const fs::path beside(file.string() + suffix);
      ASSERT_TRUE(fs::exists(beside)) << suffix;
      EXPECT_EQ(fs::status(beside).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
          << suffix;
    }
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace vp::mcp
