/*
 * Checks that the sidebar's collapsed flag comes from the preferences store, starts as false and
 * is written back on a toggle. Each test builds a container whose store is overridden with one
 * over prefs.json in the test's own folder. A second container over the same file plays the part
 * of a restarted app.
 */
#include "state/providers/sidebar_layout_provider.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "data/preferences/preferences_store.h"
#include "state/providers/preferences_provider.h"

namespace vp::state {
namespace {

class SidebarLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test name keeps the tests of one run in separate folders. A folder left behind under the
    // same seed and name is removed first, since an old prefs.json would spoil the case where
    // nothing is stored.
    _dir = std::filesystem::temp_directory_path() /
           ("vp_sidebar_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(_dir);
    std::filesystem::create_directories(_dir);
  }
  void TearDown() override { std::filesystem::remove_all(_dir); }
  // A new store over the same file on each call, which makes a later read depend on what reached
  // the disk.
  std::shared_ptr<PreferencesStore> store() { return std::make_shared<PreferencesStore>(_dir / "prefs.json"); }
  std::filesystem::path _dir;
};

TEST_F(SidebarLayoutTest, StartsExpandedWhenNothingIsStored) {
  ProviderContainer container({preferencesStoreProvider.overrideWithValue(store())});
  EXPECT_FALSE(container.read(sidebarLayoutProvider));
}

TEST_F(SidebarLayoutTest, ToggleFlipsAtOnceAndSurvivesARestart) {
  {
    ProviderContainer container({preferencesStoreProvider.overrideWithValue(store())});
    int wakes = 0;
    auto sub = container.listen(sidebarLayoutProvider, [&](bool) { ++wakes; });
    container.notifier(sidebarLayoutProvider).toggle();
    EXPECT_TRUE(container.read(sidebarLayoutProvider));
    EXPECT_EQ(wakes, 1);
  }
  EXPECT_EQ(store()->getBool(kSidebarCollapsedKey), true);
  ProviderContainer restarted({preferencesStoreProvider.overrideWithValue(store())});
  EXPECT_TRUE(restarted.read(sidebarLayoutProvider));
  restarted.notifier(sidebarLayoutProvider).toggle();
  EXPECT_FALSE(restarted.read(sidebarLayoutProvider));
  EXPECT_EQ(store()->getBool(kSidebarCollapsedKey), false);
}

TEST_F(SidebarLayoutTest, AValueOfAnotherKindReadsAsExpanded) {
  // The text "true" is not a bool and is not parsed as one.
  store()->setString(kSidebarCollapsedKey, "true");
  ProviderContainer container({preferencesStoreProvider.overrideWithValue(store())});
  EXPECT_FALSE(container.read(sidebarLayoutProvider));
}

}  // namespace
}  // namespace vp::state
