// The mentor code pill: masking, the reveal toggle, copying the whole code, the lock while
// mentor cloud is off and what enabling it does, and the spinner or nothing while there is
// no code.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <filesystem>
#include <random>

#include "../kit_test_support.h"
#include "data/preferences/preferences_store.h"
#include "presentation/screens/mentoring/widgets/mentor_code_pill.h"
#include "state/providers/clipboard_provider.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "state/providers/mentor_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/sync_mode_provider.h"
#include "support/screens_dir.h"

namespace vp {
namespace {

namespace fs = std::filesystem;

// Serves as both the signed-in user id and the suffix of the stored mode keys. The two must match,
// or the pill would look up a mode that storeMode never wrote.
constexpr const char* kPillUser = "u-pill";

class MentorCodePillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    // The random suffix keeps runs on the same machine from sharing a preferences file.
    root = fs::temp_directory_path() / ("vp_code_pill_" + std::to_string(rd()));
    fs::create_directories(root);
    prefs = std::make_shared<PreferencesStore>(root / "prefs.json");
    window.resize(420, 260);
    window.setObjectName(QStringLiteral("pillWindow"));
    // The id selector limits the dark background to the window itself, so child widgets don't
    // inherit it.
    window.setStyleSheet(QStringLiteral("#pillWindow { background: #131519; }"));
    window.show();
  }
  void TearDown() override {
    // Children go before the container because the pill was built with a reference to it. Only
    // direct children are listed: deleting one also deletes its descendants, which a recursive
    // list would still point to.
    for (auto* child : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
    container.reset();
    fs::remove_all(root);
  }
  // Call this before makePill, so that the mode is already in the store when the container and
  // pill are built.
  void storeMode(state::StorageMode mode) {
    prefs->setString(std::string(state::kStorageModeKeyPrefix) + kPillUser, state::storageModeName(mode));
    prefs->setInt(std::string(state::kStorageModeVersionKeyPrefix) + kPillUser, state::kStorageModeVersion);
  }
  // Builds the container and a pill in the given state; std::nullopt leaves the invite code
  // notifier without data. Call it once per test, since assigning a new container destroys the one
  // an earlier pill refers to. The window owns the returned pill, which stays valid until
  // TearDown.
  MentorCodePill* makePill(std::optional<std::string> code = "K7QP2X") {
    container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        state::preferencesStoreProvider.overrideWithValue(prefs),
        // A configured backend and a user of its own: the stored mode then counts.
        state::supabaseConfiguredProvider.overrideWithValue(true),
        state::currentUserIdProvider.overrideWithValue(std::string(kPillUser)),
        state::clipboardProvider.overrideWithValue(std::shared_ptr<Clipboard>(clipboard)),
        state::mentorInviteCodeProvider.overrideWith(
            [](state::Ref&) { return std::make_shared<state::InviteCodeNotifier>(nullptr); }),
    });
    // The code is set before the pill is constructed, so its first build already sees it.
    if (code) {
      db::InviteCode row;
      row.id = "code-1";
      row.code = *code;
      container->notifier(state::mentorInviteCodeProvider).setData(row);
    }
    auto* pill = new MentorCodePill(*container, &window);
    pill->move(20, 20);
    pill->show();
    test::settle();
    return pill;
  }
  void shoot(QWidget* pill, const char* name) {
    test::settle();
    const QString path = test::screensDir() + QStringLiteral("/") + QLatin1String(name) + QStringLiteral(".png");
    // Grabs 8 pixels beyond each edge, so a 100 by 30 pill gives a 116 by 46 area. No assertion
    // depends on the image.
    QPixmap shot = pill->grab(pill->rect().adjusted(-8, -8, 8, 8));
    shot.save(path);
  }
  // Skips hidden matches, because a dismissed dialog may still exist as a child under the same
  // name. Returns null if none is visible, so callers assert before using the result.
  QWidget* visibleDialog(const char* name) {
    for (auto* w : window.findChildren<QWidget*>(QLatin1String(name)))
      if (w->isVisible()) return w;
    return nullptr;
  }

  fs::path root;
  std::shared_ptr<PreferencesStore> prefs;
  // The container shares this instance, which lets tests read back what the pill copied and how
  // often it wrote.
  std::shared_ptr<MemoryClipboard> clipboard = std::make_shared<MemoryClipboard>();
  std::unique_ptr<state::ProviderContainer> container;
  QWidget window;
};

TEST_F(MentorCodePillTest, StartsRevealedAndCopiesTheWholeCodeAlsoWhileMasked) {
  storeMode(state::StorageMode::fullCloud);
  auto* pill = makePill();
  EXPECT_FALSE(pill->locked());
  EXPECT_TRUE(pill->revealed());
  EXPECT_EQ(pill->shownCode(), QStringLiteral("K7QP2X"));
  EXPECT_EQ(pill->toolTip(), QStringLiteral("Tap code or copy icon to copy. Tap eye to hide."));
  shoot(pill, "mentor_code_pill_revealed");

  ASSERT_NE(pill->eyeButton(), nullptr);
  QTest::mouseClick(pill->eyeButton(), Qt::LeftButton);
  EXPECT_FALSE(pill->revealed());
  // U+2022 is the bullet character; six of them match the six characters of K7QP2X.
  EXPECT_EQ(pill->shownCode(), QString(6, QChar(0x2022)));
  shoot(pill, "mentor_code_pill_masked");

  // The pill is still masked here, so the copied text has to come from the code itself and not
  // from the bullets on display.
  QTest::mouseClick(pill->copyArea(), Qt::LeftButton);
  test::settle();
  ASSERT_TRUE(clipboard->text());
  EXPECT_EQ(*clipboard->text(), "K7QP2X");
  bool snack = false;
  for (auto* label : window.findChildren<QLabel*>())
    if (label->text() == QStringLiteral("Invite code copied")) snack = true;
  EXPECT_TRUE(snack);

  QTest::mouseClick(pill->eyeButton(), Qt::LeftButton);
  EXPECT_EQ(pill->shownCode(), QStringLiteral("K7QP2X"));
}

TEST_F(MentorCodePillTest, LockedWhileMentorCloudIsOffAndUnlockedRevealedOnceEnabled) {
  storeMode(state::StorageMode::localOnly);
  auto* pill = makePill();
  EXPECT_TRUE(pill->locked());
  EXPECT_EQ(pill->shownCode(), QString(6, QChar(0x2022)));
  // With no eye button, a locked pill offers no toggle to reveal the code.
  EXPECT_EQ(pill->eyeButton(), nullptr);
  EXPECT_EQ(pill->toolTip(), QStringLiteral("Mentee sync is off — tap to enable"));
  shoot(pill, "mentor_code_pill_locked");

  // Declining the prompt copies nothing and leaves the lock.
  QTest::mouseClick(pill->copyArea(), Qt::LeftButton);
  test::settle();
  QWidget* dialog = visibleDialog("cloudRequiredDialog");
  ASSERT_NE(dialog, nullptr);
  QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("cloudRequiredCancel")), Qt::LeftButton);
  test::settle();
  EXPECT_TRUE(pill->locked());
  // Counting writes covers both the tap on the locked pill and the cancel.
  EXPECT_EQ(clipboard->writes(), 0);

  QTest::mouseClick(pill->copyArea(), Qt::LeftButton);
  test::settle();
  // Looked up afresh, since the second tap has to open the prompt again after it was declined.
  dialog = visibleDialog("cloudRequiredDialog");
  ASSERT_NE(dialog, nullptr);
  QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("cloudRequiredConfirm")), Qt::LeftButton);
  test::settle();
  EXPECT_FALSE(pill->locked());
  EXPECT_TRUE(pill->revealed());
  EXPECT_EQ(pill->shownCode(), QStringLiteral("K7QP2X"));
  EXPECT_NE(pill->eyeButton(), nullptr);
  // Still zero: the tap that led to enabling doesn't also copy the code.
  EXPECT_EQ(clipboard->writes(), 0);
}

TEST_F(MentorCodePillTest, SpinnerWhileLoadingAndNothingWithoutACode) {
  storeMode(state::StorageMode::fullCloud);
  auto* pill = makePill(std::nullopt);
  EXPECT_EQ(pill->size(), QSize(0, 0));
  EXPECT_EQ(pill->copyArea(), nullptr);

  // Reloading with no previous value is the case that shows the spinner, at 16 by 16.
  container->notifier(state::mentorInviteCodeProvider).setReloading(std::nullopt);
  test::settle();
  EXPECT_TRUE(pill->loading());
  EXPECT_EQ(pill->size(), QSize(16, 16));

  // An error with no code to fall back on ends the loading state and collapses the pill to zero
  // size again.
  container->notifier(state::mentorInviteCodeProvider).setError("offline");
  test::settle();
  EXPECT_FALSE(pill->loading());
  EXPECT_EQ(pill->size(), QSize(0, 0));
  EXPECT_TRUE(pill->shownCode().isEmpty());
}

}  // namespace
}  // namespace vp
