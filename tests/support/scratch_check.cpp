// Every suite writes its databases, statements and clusters under the scratch folder. On a
// full or missing one the first test to write failed with some unrelated-looking error and
// the rest after it; the run now stops at once and says what is wrong with the folder.
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr unsigned long long kProbeBytes = 1ull << 20;
constexpr unsigned long long kLeastFreeBytes = 64ull << 20;

std::string scratchProblem() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) return "the scratch folder (TMPDIR) is not a usable folder: " + error.message();
  const std::string where = "the scratch folder " + folder.string();
  struct statvfs fs {};
  if (::statvfs(folder.c_str(), &fs) == 0) {
    const unsigned long long freeBytes = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
    if (freeBytes < kLeastFreeBytes)
      return where + " has " + std::to_string(freeBytes >> 20) + " MB free; the tests need at least " +
             std::to_string(kLeastFreeBytes >> 20) + " MB (a full file system?)";
  }
  const std::filesystem::path probe = folder / ("vp-scratch-probe-" + std::to_string(::getpid()));
  std::FILE* file = std::fopen(probe.c_str(), "wb");
  if (file == nullptr) return where + " cannot take a file: " + std::strerror(errno);
  const std::vector<char> block(kProbeBytes, '\0');
  const bool written = std::fwrite(block.data(), 1, block.size(), file) == block.size();
  const int writeError = errno;
  const bool closed = std::fclose(file) == 0;
  const int closeError = errno;
  std::filesystem::remove(probe, error);
  if (!written) return where + " cannot take 1 MB: " + std::strerror(writeError);
  if (!closed) return where + " cannot take 1 MB: " + std::strerror(closeError);
  return {};
}

class ScratchFolderCheck : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::string problem = scratchProblem();
    if (!problem.empty()) GTEST_FAIL() << problem;
  }
};

[[maybe_unused]] ::testing::Environment* const kScratchCheck =
    ::testing::AddGlobalTestEnvironment(new ScratchFolderCheck);

}  // namespace
