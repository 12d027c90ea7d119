// The profile card against the fixture's server: a blank name touches only "updated_at", a
// second change within a day shows the server's refusal and keeps what was typed; a start
// while the server is down shows the name and the time zone the profile had.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "data/preferences/preferences_store.h"
#include "domain/utils/time_utils.h"
#include "presentation/screens/settings/profile_card.h"
#include "presentation/theme/app_theme.h"
#include "services/cloud/cloud_test_support.h"
#include "state/providers/auth_state_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/profile_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "support/screens_dir.h"

namespace vp::test {
namespace {

[[maybe_unused]] const bool kProfileCardGuiApp = [] {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "vp_cloud_client_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) AppTheme::installDark(*new QApplication(argc, argv));
  return true;
}();

class ProfileCardCloudTest : public ::testing::Test {
 protected:
  CloudFixture& cloud = CloudFixture::instance();
  std::shared_ptr<backend::SessionStorage> storage =
      std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>());
  std::shared_ptr<backend::CloudClient> client;
  std::unique_ptr<state::ProviderContainer> container;
  std::unique_ptr<QWidget> window;
  ProfileCard* card = nullptr;
  CloudSession user;
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vp_profile_card_" + std::to_string(std::random_device()()));

  // The app's state over `client` and the preferences file, as a start makes it.
  void startContainer() {
    container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        state::supabaseClientProvider.overrideWithValue(client),
        state::preferencesStoreProvider.overrideWithValue(std::make_shared<PreferencesStore>(dir / "preferences.json"))});
  }
  void showCard() {
    window = std::make_unique<QWidget>();
    window->setObjectName(QStringLiteral("profileCardWindow"));
    window->setStyleSheet(QStringLiteral("#profileCardWindow { background: #0C0C0E; }"));
    window->resize(560, 320);
    card = new ProfileCard(*container, true, window.get());
    card->setGeometry(20, 20, 520, 280);
    window->show();
    QApplication::processEvents();
  }
  void SetUp() override {
    cloud.resetData();
    user = cloud.makeUser();
    client = makeClient(cloud.baseUrl(), storage);
    startContainer();
    client->initialize();
    ASSERT_FALSE(signIn(*client, user.email, user.password).error);
    cloud.waitUntil([&] {
      const auto& p = container->read(state::profileProvider);
      return p.hasValue() && p.value->has_value();
    });
    showCard();
  }
  void TearDown() override {
    window.reset();
    container.reset();
    std::filesystem::remove_all(dir);
  }
  std::string column(const std::string& name) {
    return cloud.sql("select coalesce(" + name + "::text, '<null>') from public.profiles where id = '" + user.userId +
                     "'")
        .at(0);
  }
  void save(const QString& typed) {
    if (!card->isEditing()) card->_toggleEdit();
    card->nameField()->setText(typed);
    card->_save();
    cloud.waitUntil([&] { return !card->isSaving(); });
    QApplication::processEvents();
  }
};

TEST_F(ProfileCardCloudTest, ABlankNameOnlyTouchesTheTimeAndASecondChangeWithinADayIsRefused) {
  const std::string stored = column("display_name");
  EXPECT_EQ(card->nameText(), QString::fromStdString(stored));
  EXPECT_EQ(card->emailLineText(), QString::fromStdString(user.email));
  ASSERT_NE(card->pencil(), nullptr);
  EXPECT_FALSE(card->pencil()->isHidden());
  const std::string touchedBefore = column("updated_at");

  save(QStringLiteral("   "));
  EXPECT_TRUE(card->errorText().isEmpty());
  EXPECT_FALSE(card->isEditing());
  EXPECT_EQ(column("display_name"), stored);
  EXPECT_NE(column("updated_at"), touchedBefore);

  save(QStringLiteral("  Alpha Trader "));
  EXPECT_TRUE(card->errorText().isEmpty()) << card->errorText().toStdString();
  EXPECT_EQ(column("display_name"), "Alpha Trader");
  cloud.waitUntil([&] { return card->nameText() == QStringLiteral("Alpha Trader"); });
  EXPECT_EQ(card->avatarText(), QStringLiteral("A"));

  save(QStringLiteral("Beta"));
  EXPECT_EQ(card->errorText(),
            QStringLiteral("Display name was recently updated. It can only be changed once every 24 hours."));
  EXPECT_TRUE(card->isEditing());
  EXPECT_EQ(card->nameField()->text(), QStringLiteral("Beta"));
  EXPECT_EQ(column("display_name"), "Alpha Trader");
  QTest::qWait(320);
  window->grab().save(screensDir() + "/profile_card_refused.png");

  // Cancel gives back the stored name.
  static_cast<void>(card->cancelLink());
  QTest::mouseClick(card->cancelLink(), Qt::LeftButton, {}, card->cancelLink()->rect().center());
  EXPECT_FALSE(card->isEditing());
  EXPECT_EQ(card->nameField()->text(), QStringLiteral("Alpha Trader"));
  EXPECT_TRUE(card->errorText().isEmpty());
}

TEST_F(ProfileCardCloudTest, AStartWhileTheServerIsDownShowsTheProfilesNameAndTimeZone) {
  cloud.sql("update public.profiles set display_name = 'Chicago Desk', timezone = 'Asia/Tokyo' where id = '" +
            user.userId + "'");
  container->invalidate(state::profileProvider);
  cloud.waitUntil([&] {
    const auto& p = container->read(state::profileProvider);
    return p.hasValue() && *p.value && (*p.value)->displayName == "Chicago Desk";
  });
  EXPECT_EQ(container->read(state::userTimezoneNameProvider), "Asia/Tokyo");

  // The app quits and starts again, signed in, with nothing answering at the server's address.
  window.reset();
  container.reset();
  client = makeClient(QStringLiteral("http://127.0.0.1:%1").arg(freeLocalPort()), storage, false);
  client->initialize();
  cloud.waitUntil([&] { return client->currentSession().has_value(); });
  startContainer();
  showCard();
  // Long enough for the refused read to come back.
  QTest::qWait(500);
  QApplication::processEvents();
  const auto& profile = container->read(state::profileProvider);
  ASSERT_TRUE(profile.hasValue() && *profile.value) << profile.error;
  EXPECT_EQ(card->nameText(), QStringLiteral("Chicago Desk"));
  EXPECT_EQ(container->read(state::userTimezoneNameProvider), "Asia/Tokyo");
  // Times read in the profile's zone: 00:00 UTC is 09:00 in Tokyo.
  const int64_t midnightUtc = 1'767'225'600'000;
  const DateTimeSettings settings = container->read(state::dateTimeSettingsProvider);
  EXPECT_EQ(container->read(state::dateTimeFormatterProvider).timeShort(midnightUtc),
            DateTimeFormatter::fromSettings(settings, findZone("Asia/Tokyo").zone).timeShort(midnightUtc));
  EXPECT_NE(container->read(state::dateTimeFormatterProvider).timeShort(midnightUtc),
            DateTimeFormatter::fromSettings(settings, utcZone()).timeShort(midnightUtc));
}

}  // namespace
}  // namespace vp::test
