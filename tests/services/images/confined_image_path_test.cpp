#include "services/images/confined_image_path.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vp {
namespace {

namespace fs = std::filesystem;

class ConfinedImagePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("vp_confined_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "images" / "t1");
    fs::create_directories(root / "outside");
    std::ofstream(root / "images" / "t1" / "a.png") << "png";
    std::ofstream(root / "outside" / "secret.png") << "secret";
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path images() const { return root / "images"; }
  fs::path root;
};

TEST_F(ConfinedImagePathTest, OnlyExistingFilesInsideTheImagesFolderResolve) {
  const fs::path inside = images() / "t1" / "a.png";
  struct Case {
    std::string stored;
    bool resolves;
  };
  const Case cases[] = {
      {inside.string(), true},
      {"t1/a.png", true},                                  // relative to the folder
      {"/home/other/Documents/images/t1/a.png", true},      // another device's absolute path
      {"C:\\Users\\x\\images\\t1\\a.png", true},
      {"t1/missing.png", false},
      {"t1", false},                                        // a folder, not a file
      {"", false},
      {(root / "outside" / "secret.png").string(), false},  // no images part: never read as is
      {"../outside/secret.png", false},
      {"t1/../../outside/secret.png", false},
      {"/etc/passwd", false},
  };
  for (const auto& c : cases) {
    const auto got = resolveConfinedImagePath(c.stored, images());
    EXPECT_EQ(got.has_value(), c.resolves) << c.stored;
    if (got) {
      EXPECT_TRUE(fs::equivalent(*got, inside)) << c.stored;
    }
  }
}

TEST_F(ConfinedImagePathTest, ALinkLeadingOutOfTheFolderCountsAsMissing) {
  std::error_code ec;
  fs::create_symlink(root / "outside" / "secret.png", images() / "t1" / "link.png", ec);
  fs::create_directory_symlink(root / "outside", images() / "t2", ec);
  if (ec) GTEST_SKIP() << "no symbolic links here";
  EXPECT_FALSE(resolveConfinedImagePath("t1/link.png", images()));
  EXPECT_FALSE(resolveConfinedImagePath("t2/secret.png", images()));
  EXPECT_FALSE(resolveConfinedImagePath("t1/a.png", root / "nowhere"));
}

}  // namespace
}  // namespace vp
