/*
 * Runs SyncLogger against a throwaway folder and checks the line format, file mode, trimming,
 * threaded writes and a failed write. The logger is used through static calls, so its folder is
 * shared by the whole process: a test sets it before logging and clears it before deleting the
 * folder. Tests on the fixture also reset the trim state, so each one starts like a new run.
 */
#include "data/logging/sync_logger.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <random>
#include <regex>
#include <thread>
#include <vector>

namespace vp {
namespace {

namespace fs = std::filesystem;

TEST(SyncLogger, AppendsTimedLinesToAFileOnlyItsOwnerReads) {
  std::random_device rd;
  const fs::path dir = fs::temp_directory_path() / ("vp_synclog_" + std::to_string(rd()));
  fs::create_directories(dir);
  SyncLogger::setDirectory(dir);
  // A file created with mode 0666 under this mask would end up 0644, so the 0600 check below can't
  // pass thanks to the mask alone. The mask is process-wide, hence the restore.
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
  // An empty path leaves the logger without a folder, and log() then reports false.
  SyncLogger::setDirectory({});
  EXPECT_FALSE(SyncLogger::log("nowhere"));
  fs::remove_all(dir);
}

class SyncLogRun : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    std::random_device rd;
    dir = fs::temp_directory_path() / ("vp_synclog_" + std::to_string(rd()));
    fs::create_directories(dir);
    SyncLogger::setDirectory(dir);
    SyncLogger::resetTrimForTesting();
  }
  void TearDown() override {
    SyncLogger::setDirectory({});
    fs::remove_all(dir);
  }
  // Gives an empty list if the file can't be opened.
  std::vector<std::string> lines() const {
    std::ifstream in(dir / "sync.log");
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
};

TEST_F(SyncLogRun, TrimsToTheLast200LinesAfterTheRunsFirstLineOnly) {
  EXPECT_EQ(SyncLogger::read(), "(no sync log)");
  {
    std::ofstream out(dir / "sync.log");
    for (int i = 0; i < 250; ++i) out << "old " << i << "\n";
  }
  SyncLogger::log("first of the run");
  auto got = lines();
  ASSERT_EQ(got.size(), 200u);
  // 250 old lines plus the new one make 251; keeping 200 drops "old 0" to "old 50".
  EXPECT_EQ(got.front(), "old 51");
  EXPECT_NE(got.back().find("] first of the run"), std::string::npos);
  for (int i = 0; i < 10; ++i) SyncLogger::log("more");
  EXPECT_EQ(lines().size(), 210u);
  EXPECT_EQ(SyncLogger::read().substr(0, 7), "old 51\n");
}

TEST_F(SyncLogRun, WritersOnManyThreadsLoseNoLine) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 40; ++i) SyncLogger::log("t" + std::to_string(t) + " " + std::to_string(i));
    });
  for (auto& t : threads) t.join();
  const auto got = lines();
  // 4 threads of 40 lines stay below the 200 kept by a trim, so a shortfall means a lost write.
  ASSERT_EQ(got.size(), 160u);
  for (const auto& line : got) EXPECT_TRUE(std::regex_match(line, std::regex(R"(\[[^\]]+\] t\d \d+)"))) << line;
}

TEST_F(SyncLogRun, AnUnwritableLogLosesTheLineAndNothingElse) {
  // Under root a folder's mode does not stop writes; a folder where the file should be does.
  fs::create_directory(dir / "sync.log");
  std::ofstream(dir / "other.txt") << "kept";
  EXPECT_FALSE(SyncLogger::log("lost"));
  EXPECT_TRUE(fs::is_directory(dir / "sync.log"));
  std::ifstream in(dir / "other.txt");
  std::string text;
  in >> text;
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(SyncLogger::read().find("lost"), std::string::npos);
}

// A long run (an outage that logs every wait, a first push of thousands of rows) keeps the
// file bounded: once it has written a quarter of a megabyte it is trimmed again.
TEST_F(SyncLogRun, ALongRunStaysBounded) {
  const std::string message(200, 'x');
  for (int i = 0; i < 5000; ++i) SyncLogger::log(message + " " + std::to_string(i));
  const auto size = fs::file_size(dir / "sync.log");
  // A line takes at most 232 bytes: 25 of bracketed time, a space, 200 of x, a space, four digits
  // and the newline. 240 leaves a little room.
  EXPECT_LE(size, SyncLogger::kTrimAfterBytes + SyncLogger::kKeptLines * 240);
  const auto got = lines();
  ASSERT_GE(got.size(), SyncLogger::kKeptLines);
  EXPECT_NE(got.back().find(" 4999"), std::string::npos);
}

}  // namespace
}  // namespace vp
