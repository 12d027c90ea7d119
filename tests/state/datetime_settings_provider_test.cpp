#include "state/providers/datetime_settings_provider.h"

#include <gtest/gtest.h>

#include <date/tz.h>

#include <filesystem>

#include "data/preferences/preferences_store.h"
#include "domain/utils/time_utils.h"
#include "state/providers/preferences_provider.h"

namespace vp::state {
namespace {

constexpr int64_t kMay1 = 1714521600000;  // 2024-05-01T00:00:00Z
constexpr int64_t kDatetimeSettingsProviderJan15 = 1705276800000; // 2024-01-15T00:00:00Z

class DateTimeSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _dir = std::filesystem::temp_directory_path() /
           ("vp_datetime_settings_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(_dir);
    std::filesystem::create_directories(_dir);
    setLocalZoneForTesting(findZone("America/New_York").zone);
    setClockForTesting([] { return kMay1; });
  }
  void TearDown() override {
    setLocalZoneForTesting(nullptr);
    setClockForTesting({});
    std::filesystem::remove_all(_dir);
  }
  // A store holding the given keys (a null text leaves the key out).
  std::shared_ptr<PreferencesStore> store(const char* dateFormat, const char* timeFormat, const char* zone) {
    auto s = std::make_shared<PreferencesStore>(_dir / "prefs.json");
    s->remove(kDateFormatKey);
    s->remove(kTimeFormatKey);
    s->remove(kDisplayTimezoneKey);
    if (dateFormat) s->setString(kDateFormatKey, dateFormat);
    if (timeFormat) s->setString(kTimeFormatKey, timeFormat);
    if (zone) s->setString(kDisplayTimezoneKey, zone);
    return s;
  }
  std::filesystem::path _dir;
};

TEST_F(DateTimeSettingsTest, StoredChoicesReachTheFormatter) {
  static const struct {
    const char* dateFormat;
    const char* timeFormat;
    ResolvedDateFormat date;
    ResolvedTimeFormat time;
  } cases[] = {
      {"ddmmyyyy", "twelveHour", ResolvedDateFormat::ddmmyyyy, ResolvedTimeFormat::twelveHour},
      {"yyyymmdd", "twentyFourHour", ResolvedDateFormat::yyyymmdd, ResolvedTimeFormat::twentyFourHour},
      {"mmddyyyy", "twelveHour", ResolvedDateFormat::mmddyyyy, ResolvedTimeFormat::twelveHour},
  };
  for (const auto& c : cases) {
    ProviderContainer container({preferencesStoreProvider.overrideWithValue(store(c.dateFormat, c.timeFormat, nullptr))});
    const DateTimeFormatter& formatter = container.read(dateTimeFormatterProvider);
    EXPECT_EQ(formatter.dateFormat(), c.date) << c.dateFormat;
    EXPECT_EQ(formatter.timeFormat(), c.time) << c.timeFormat;
  }
}

TEST_F(DateTimeSettingsTest, UnknownOrAbsentNamesReadAsAuto) {
  static const struct {
    const char* dateFormat;
    const char* timeFormat;
  } cases[] = {{nullptr, nullptr}, {"DDMMYYYY", "12h"}, {"auto", "auto"}, {"", "TwelveHour"}};
  for (const auto& c : cases) {
    ProviderContainer container({preferencesStoreProvider.overrideWithValue(store(c.dateFormat, c.timeFormat, nullptr))});
    const DateTimeSettings& settings = container.read(dateTimeSettingsProvider);
    EXPECT_EQ(settings.dateFormat, DateFormatPreference::auto_);
    EXPECT_EQ(settings.timeFormat, TimeFormatPreference::auto_);
    EXPECT_EQ(settings.displayTimezone, "auto");
  }
  // Without any store the defaults hold as well.
  ProviderContainer container({preferencesStoreProvider.overrideWithValue(nullptr)});
  EXPECT_EQ(container.read(dateTimeSettingsProvider), DateTimeSettings{});
}

TEST_F(DateTimeSettingsTest, DisplayZoneFallsBackToTheMachineZone) {
  static const struct {
    const char* stored;
    const char* zone;
    const char* abbreviation;
  } cases[] = {
      {nullptr, "America/New_York", "EDT"},
      {"auto", "America/New_York", "EDT"},
      {"", "America/New_York", "EDT"},
      {"Europe/Berlin", "Europe/Berlin", "CEST"},
      {"Asia/Tokyo", "Asia/Tokyo", "JST"},
      {"UTC", "UTC", "UTC"},
      {"utc", "America/New_York", "EDT"},
      {"local", "America/New_York", "EDT"},
      {"Mars/Olympus", "America/New_York", "EDT"},
  };
  for (const auto& c : cases) {
    ProviderContainer container({preferencesStoreProvider.overrideWithValue(store(nullptr, nullptr, c.stored))});
    const date::time_zone* zone = container.read(userTimezoneProvider);
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone, findZone(c.zone).zone) << (c.stored ? c.stored : "(absent)");
    EXPECT_EQ(container.read(dateTimeFormatterProvider).location(), zone);
    EXPECT_EQ(container.read(userTimezoneAbbrProvider), c.abbreviation) << (c.stored ? c.stored : "(absent)");
  }
}

TEST_F(DateTimeSettingsTest, AbbreviationIsTheOneInForceAtComputation) {
  setClockForTesting([] { return kDatetimeSettingsProviderJan15; });
  ProviderContainer container({preferencesStoreProvider.overrideWithValue(store(nullptr, nullptr, "America/New_York"))});
  EXPECT_EQ(container.read(userTimezoneAbbrProvider), "EST");
}

}  // namespace
}  // namespace vp::state
