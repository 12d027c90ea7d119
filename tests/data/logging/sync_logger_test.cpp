#include "data/logging/sync_logger.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <random>
#include <regex>

namespace vp {
namespace {

namespace fs = std::filesystem;

TEST(SyncLogger, AppendsTimedLinesToAFileOnlyItsOwnerReads) {
  std::random_device rd;
  const fs::path dir = fs::temp_directory_path() / ("vp_synclog_" + std::to_string(rd()));
  fs::create_directories(dir);
  SyncLogger::setDirectory(dir);
  const mode_t old = ::umask(022);
  EXPECT_TRUE(SyncLogger::log("first"));
  EXPECT_TRUE(SyncLogger::log("second"));
  ::umask(old);
  EXPECT_EQ(fs::status(dir / "sync.log").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  std::ifstream in(dir / "sync.log");
  std::string a, b;
  std::getline(in, a);
  std::getline(in, b);
  EXPECT_TRUE(std::regex_match(a, std::regex(R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}\] first)"))) << a;
  EXPECT_TRUE(std::regex_match(b, std::regex(R"(\[.*\] second)"))) << b;
  SyncLogger::setDirectory({});
  EXPECT_FALSE(SyncLogger::log("nowhere"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vp
