/*
 * Checks what readImportFileBytes() and readImportFileContent() give for real files on disk: the
 * first returns the raw bytes, the second the decoded text. Both return nullopt for a path that
 * cannot be read and throw ImportFileTooLargeError for a file over the size limit. Each test
 * writes its files through the fixture into a temporary directory of its own, removed afterwards.
 */
#include "services/import/reading/import_file_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace vp {
namespace {

class ImportFileReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random suffix keeps tests running at the same time out of each other's directory.
    dir = std::filesystem::temp_directory_path() / ("vp_read_" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ec;
    // Only one test creates locked.csv; the error_code form keeps its absence from throwing in the
    // others.
    std::filesystem::permissions(dir / "locked.csv", std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir);
  }
  std::string write(const std::string& name, const std::string& bytes) {
    const auto path = dir / name;
    // Binary mode keeps line ends untranslated. The temporary stream closes at the end of this
    // statement, so the file is complete before its path is returned; an existing file of that
    // name is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  std::filesystem::path dir;
};

TEST_F(ImportFileReaderTest, FailuresGiveNone) {
  const std::string locked = write("locked.csv", "a,b");
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  const bool canStillRead = std::ifstream(locked).good();  // true when the tests run as root
  const std::string cases[] = {"", (dir / "gone.csv").string(), dir.string()};
  for (const auto& path : cases) {
    EXPECT_EQ(readImportFileBytes(path), std::nullopt) << path;
    EXPECT_EQ(readImportFileContent(path), std::nullopt) << path;
  }
  if (!canStillRead) {
    EXPECT_EQ(readImportFileBytes(locked), std::nullopt);
    EXPECT_EQ(readImportFileContent(locked), std::nullopt);
  }
}

// A 1 GB statement (sparse: it takes no disk) is refused before a byte is read; a file at
// the limit is read.
TEST_F(ImportFileReaderTest, AFileOverTheLimitIsRefused) {
  const std::string huge = write("huge.html", "");
  std::filesystem::resize_file(huge, uint64_t{1} << 30);
  EXPECT_THROW(readImportFileBytes(huge), ImportFileTooLargeError);
  EXPECT_THROW(readImportFileContent(huge), ImportFileTooLargeError);
  // EXPECT_THROW checks just the type, so the message needs its own catch.
  try {
    readImportFileBytes(huge);
  } catch (const ImportFileTooLargeError& e) {
    EXPECT_STREQ(e.what(), "This file is too large to import: the limit is 256 MB.");
  }
  const std::string atLimit = write("limit.csv", "");
  std::filesystem::resize_file(atLimit, kMaxImportFileBytes);
  const auto read = readImportFileBytes(atLimit);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->size(), kMaxImportFileBytes);
}

TEST_F(ImportFileReaderTest, ContentIsDecodedBytes) {
  // Lengths are given where the bytes hold zeros, which would otherwise end the string. The
  // literals are split after the mark because a following "a" would be read as another hex digit
  // of the escape.
  static const struct {
    const char* name;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"empty", "", ""},
      {"one byte", "x", "x"},
      {"utf-16 le", std::string("\xFF\xFE" "a\0b\0", 6), "ab"},
      {"odd-length utf-16", std::string("\xFF\xFE" "a\0b", 5), "a" "\xEF\xBF\xBD"},
      {"latin-1", "caf\xE9", "caf\xC3\xA9"},
      {"utf-8 keeps its mark", "\xEF\xBB\xBFId", "\xEF\xBB\xBFId"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write("f.csv", c.bytes);
    EXPECT_EQ(readImportFileBytes(path), c.bytes);
    const auto text = readImportFileContent(path);
    ASSERT_TRUE(text.has_value());
    // The odd-length case compares just the first character, leaving open how the half unit at the
    // end is decoded.
    if (std::string(c.name) != "odd-length utf-16") EXPECT_EQ(*text, c.text);
    else EXPECT_EQ(text->substr(0, 1), "a");
  }
}

TEST_F(ImportFileReaderTest, BinaryAndLargeFilesReadWhole) {
  std::string binary(4096, '\0');
  // 37 is odd, so i * 37 takes all 256 byte values in every 256 steps, zeros and line ends among
  // them.
  for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 37);
  EXPECT_EQ(readImportFileBytes(write("bin.dat", binary)), binary);
  EXPECT_TRUE(readImportFileContent(write("bin.dat", binary)).has_value());

  const std::string big(50u * 1024 * 1024, 'a');
  const std::string path = write("big.csv", big);
  const auto read = readImportFileBytes(path);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->size(), big.size());
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace vp
