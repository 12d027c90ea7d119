/*
 * Runs the preferences store against real files in a fresh temporary folder and checks both what
 * its getters return and what ends up on disk. A test writes through the setters, then opens a
 * second store on the same path or reads the raw text, so a value that lives only in memory cannot
 * pass for a saved one. The failure tests block the target path on purpose and expect the setter
 * to return false while the new value stays readable. Changes and failed writes are observed
 * through callbacks that append to local vectors.
 */
#include "data/preferences/preferences_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <optional>
#include <sys/stat.h>

#include "domain/utils/log.h"

#include "domain/utils/ulid.h"

namespace vp {
namespace {

namespace fs = std::filesystem;

class PreferencesStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fresh id keeps test processes that run at the same time out of each other's folder. Only
    // the folder is created, so a test starts with no preferences file unless it calls writeFile.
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
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before a store opens it.
  void writeFile(const std::string& text) const { std::ofstream(_file) << text; }
  fs::path _dir, _file;
};

TEST_F(PreferencesStoreTest, TypedValuesSurviveAReopen) {
  {
    // The inner scope destroys this store first, so the one opened below can get its values only
    // from the file.
    PreferencesStore p(_file);
    EXPECT_TRUE(p.setBool("ui_sidebar_collapsed", true));
    // This value does not fit in 32 bits, so it also checks that integers keep their full 64-bit
    // width.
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
  // Each value is a near miss for the getter that reads it: quoted text for a bool, 1.5 for an
  // int, a whole 2 for a double. One number in the list is enough to make the whole list read as
  // absent.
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
  // The first write is what moves the unreadable text aside; the new file then holds just the key
  // written here.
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
  // One entry comes from the set and one from the remove. Removing a key that was never set
  // notifies nobody.
  EXPECT_EQ(changed, (std::vector<std::string>{"a", "a"}));
}

TEST_F(PreferencesStoreTest, UnwritableFolderKeepsValueInMemory) {
  PreferencesStore p(_dir / "file-as-dir" / "prefs.json");
  // The store is built before this blocking file exists, so the failure shows up at the write and
  // not at construction.
  std::ofstream(_dir / "file-as-dir") << "x";  // a file where the folder should be
  EXPECT_FALSE(p.setBool("k", true));
  EXPECT_EQ(p.getBool("k"), true);
}

TEST_F(PreferencesStoreTest, AWriteFailureIsReportedOnceWithItsReason) {
  const fs::path blocked = _dir / "preferences.json.tmp";
  fs::create_directories(blocked);  // the temporary file cannot be made
  PreferencesStore p(_dir / "preferences.json");
  std::vector<std::string> reasons;
  p.setOnWriteFailed([&](const std::string& reason) { reasons.push_back(reason); });
  std::vector<std::string> logged;
  // The sink holds a reference to a local vector, so it has to be cleared before the test ends.
  setDebugLogSinkForTesting([&](const std::string& line) { logged.push_back(line); });
  EXPECT_FALSE(p.setBool("a", true));
  EXPECT_FALSE(p.setString("b", "x"));
  EXPECT_FALSE(p.remove("a"));
  setDebugLogSinkForTesting({});
  // Three writes fail in a row, yet the callback and the log each get a single entry.
  ASSERT_EQ(reasons.size(), 1u);
  EXPECT_NE(reasons[0].find(blocked.string()), std::string::npos) << reasons[0];
  EXPECT_NE(reasons[0].find("directory"), std::string::npos) << reasons[0];
  ASSERT_EQ(logged.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(logged[0].rfind("[Prefs] ", 0), 0u) << logged[0];
  EXPECT_EQ(p.getString("b"), "x");
}

TEST_F(PreferencesStoreTest, ANewFileIsPrivateAndAnExistingOneKeepsItsMode) {
  struct Case {
    const char* name;
    std::optional<fs::perms> existing;
    fs::perms expected;
  };
  const Case cases[] = {
      {"new file", std::nullopt, fs::perms::owner_read | fs::perms::owner_write},
      {"file the user opened up", fs::perms(0644), fs::perms(0644)},
  };
  // With this mask an ordinary new file would get 0666 & ~022 = 0644, so seeing 0600 proves that
  // the store narrows the mode itself. The mask belongs to the whole process and is put back after
  // the loop.
  const mode_t old = ::umask(022);
  for (const auto& c : cases) {
    fs::remove(_file);
    if (c.existing) {
      writeFile("{}");
      fs::permissions(_file, *c.existing, fs::perm_options::replace);
    }
    PreferencesStore p(_file);
    EXPECT_TRUE(p.setBool("k", true)) << c.name;
    EXPECT_EQ(fs::status(_file).permissions() & fs::perms::all, c.expected) << c.name;
  }
  ::umask(old);
  // A missing folder is made for the owner only.
  PreferencesStore nested(_dir / "made" / "prefs.json");
  EXPECT_TRUE(nested.setBool("k", true));
  EXPECT_EQ(fs::status(_dir / "made").permissions() & fs::perms::all, fs::perms::owner_all);
}

}  // namespace
}  // namespace vp
