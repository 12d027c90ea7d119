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

// What an image row carries between machines: the file's name under the images folder,
// whichever machine's path it was read from, and nothing that could lead out of its folder.
TEST(ImageRelativeName, NamesTheFileUnderItsFolderWhateverPathItCameFrom) {
  struct Case {
    std::optional<std::string> stored;
    std::string folder, fileName;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"/home/ann/.local/share/Vorn Plix/images/t1/a.png", "t1", "a.png", "t1/a.png"},
      {"C:\\Users\\ann\\AppData\\Roaming\\images\\t1\\a.png", "t1", "a.png", "t1/a.png"},
      {"t1/a.png", "t1", "a.png", "t1/a.png"},                       // the form rows carry now
      {"./t1//a.png", "t1", "a.png", "t1/a.png"},
      {"/images/t1/b.png", "t1", "a.png", "t1/b.png"},               // the file the path names
      {"C:\\Users\\ann\\Pictures\\a.png", "t1", "a.png", "t1/a.png"},  // no images folder: the row's name
      {"/home/ann/images/t2/a.png", "t1", "a.png", "t1/a.png"},      // another trade's folder
      {"../../.bashrc", "t1", "a.png", "t1/a.png"},
      {"/x/images/t1/../../../etc/passwd", "t1", "a.png", "t1/a.png"},
      {"/x/images/t1/a.png", "t1", "../a.png", "t1/a.png"},
      {"/x/pics/a.png", "t1", "../../escape.png", std::nullopt},
      {"/x/pics/a.png", "..", "a.png", std::nullopt},
      {"/x/images/t1/a:b.png", "t1", "c:d.png", std::nullopt},
      // A setup's images, one folder deeper.
      {"/home/ann/.local/share/Vorn Plix/images/setups/s1/a.png", "setups/s1", "a.png", "setups/s1/a.png"},
      {"setups/s1/a.png", "setups/s1", "a.png", "setups/s1/a.png"},
      {"/home/ann/images/s1/b.png", "setups/s1", "a.png", "setups/s1/a.png"},  // not the setup's folder
      {"/home/ann/images/setups/s2/b.png", "setups/s1", "a.png", "setups/s1/a.png"},
      {"/x/images/setups/s1/a.png", "setups/..", "a.png", std::nullopt},
      {"/x/images/setups/s1/a.png", "", "a.png", std::nullopt},
      {std::nullopt, "t1", "a.png", std::nullopt},
      {"", "t1", "a.png", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(imageRelativeName(c.stored, c.folder, c.fileName), c.name)
        << c.stored.value_or("<none>") << " in " << c.folder << " as " << c.fileName;
}

// Ids come from other devices: an id that is not one plain part names no folder at all.
TEST(ImageFolders, ATradesAndASetupsFolderOnlyForPlainIds) {
  EXPECT_EQ(tradeImageFolder("t1"), "t1");
  EXPECT_EQ(setupImageFolder("s1"), "setups/s1");
  for (const std::string id : {"", "..", "a/b", "..\\x", "c:d"}) {
    EXPECT_FALSE(isPlainImageFolder(tradeImageFolder(id))) << id;
    EXPECT_FALSE(isPlainImageFolder(setupImageFolder(id))) << id;
  }
}

}  // namespace
}  // namespace vp
