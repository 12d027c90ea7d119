#include "data/preferences/preferences_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "domain/utils/ulid.h"

namespace vp {
namespace {

namespace fs = std::filesystem;

class PreferencesStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _dir = fs::temp_directory_path() / ("vp-prefs-" + newHexId32());
    fs::create_directories(_dir);
    _file = _dir / "prefs.json";
  }
  void TearDown() override { fs::remove_all(_dir); }
  std::string fileText() const {
    std::ifstream in(_file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void writeFile(const std::string& text) const { std::ofstream(_file) << text; }
  fs::path _dir, _file;
};

TEST_F(PreferencesStoreTest, TypedValuesSurviveAReopen) {
  {
    PreferencesStore p(_file);
    EXPECT_TRUE(p.setBool("ui_sidebar_collapsed", true));
    p.setInt("last_sync_ms", 1700000000123);
    p.setDouble("ratio", 3.0);
    p.setString("sheet", "Прибыль");
    p.setStringList("cols", {"a", "b"});
  }
  PreferencesStore p(_file);
  EXPECT_EQ(p.getBool("ui_sidebar_collapsed"), true);
  EXPECT_EQ(p.getInt("last_sync_ms"), 1700000000123);
  EXPECT_EQ(p.getDouble("ratio"), 3.0);  // a whole double stays a double
  EXPECT_EQ(p.getString("sheet"), "Прибыль");
  EXPECT_EQ(p.getStringList("cols"), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(fs::exists(_dir / "prefs.json.tmp"));
}

TEST_F(PreferencesStoreTest, AnotherTypeReadsAsAbsent) {
  writeFile(R"({"b":"true","i":1.5,"d":2,"s":7,"l":["a",1],"ok":true})");
  PreferencesStore p(_file);
  EXPECT_FALSE(p.getBool("b"));
  EXPECT_FALSE(p.getInt("i"));
  EXPECT_FALSE(p.getDouble("d"));
  EXPECT_FALSE(p.getString("s"));
  EXPECT_FALSE(p.getStringList("l"));
  EXPECT_EQ(p.getBool("ok"), true);
  EXPECT_FALSE(p.getBool("missing"));
}

TEST_F(PreferencesStoreTest, CorruptFileIsKeptUntilAWriteAndThenSavedBeside) {
  writeFile("{not json");
  {
    PreferencesStore p(_file);
    EXPECT_TRUE(p.keys().empty());
  }
  EXPECT_EQ(fileText(), "{not json");  // reading never rewrites it
  PreferencesStore p(_file);
  p.setBool("x", true);
  EXPECT_EQ(fileText(), R"({"x":true})");
  std::ifstream kept(_dir / "prefs.json.corrupt");
  std::stringstream s;
  s << kept.rdbuf();
  EXPECT_EQ(s.str(), "{not json");
}

TEST_F(PreferencesStoreTest, RemoveAndChangeCallback) {
  PreferencesStore p(_file);
  std::vector<std::string> changed;
  p.setOnChanged([&](const std::string& k) { changed.push_back(k); });
  p.setString("a", "1");
  p.remove("a");
  p.remove("never-set");
  EXPECT_FALSE(p.containsKey("a"));
  EXPECT_EQ(changed, (std::vector<std::string>{"a", "a"}));
}

TEST_F(PreferencesStoreTest, UnwritableFolderKeepsValueInMemory) {
  PreferencesStore p(_dir / "file-as-dir" / "prefs.json");
  std::ofstream(_dir / "file-as-dir") << "x";  // a file where the folder should be
  EXPECT_FALSE(p.setBool("k", true));
  EXPECT_EQ(p.getBool("k"), true);
}

}  // namespace
}  // namespace vp
