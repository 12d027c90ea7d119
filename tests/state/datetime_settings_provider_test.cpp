/*
 * Checks how the stored date, time and zone choices become the formatter and the zone that readers
 * use. The preferences store feeds the settings notifier, plain settings are derived from it with
 * defaults in place of an error, and the formatter, zone, zone name and abbreviation are derived
 * from those. Setters write to the store and publish the new settings only if the write succeeded.
 * The local zone and the clock are fixed for each test, since the results depend on both.
 */
#include "state/providers/datetime_settings_provider.h"

#include <gtest/gtest.h>

#include <date/tz.h>

#include <filesystem>
#include <fstream>

#include "data/preferences/preferences_store.h"
#include "domain/utils/time_utils.h"
#include "state/providers/preferences_provider.h"

namespace vp::state {
namespace {

constexpr int64_t kMay1 = 1714521600000;  // 2024-05-01T00:00:00Z
// A winter date, to set against the summer time in force in New York on 1 May.
constexpr int64_t kDatetimeSettingsProviderJan15 = 1705276800000; // 2024-01-15T00:00:00Z

// Fixes the zone and the clock and gives each test a folder for its preferences file. Both
// overrides are global to the process, so TearDown has to withdraw them or they would reach later
// tests.
class DateTimeSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder carries the test's name, so two tests of this fixture do not share a file.
    _dir = std::filesystem::temp_directory_path() /
           ("vp_datetime_settings_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Removes whatever an interrupted earlier run may have left.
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
    // Every call within a test uses the same file, so the keys of the previous case are removed
    // before the new ones are set.
    auto s = std::make_shared<PreferencesStore>(_dir / "prefs.json");
    s->remove(kDateFormatKey);
    s->remove(kTimeFormatKey);
    s->remove(kDisplayTimezoneKey);
    // Tests the pointer and not the text: an empty string is stored as a value, which the cases
    // below keep apart from an absent key.
    if (dateFormat) s->setString(kDateFormatKey, dateFormat);
    if (timeFormat) s->setString(kTimeFormatKey, timeFormat);
    if (zone) s->setString(kDisplayTimezoneKey, zone);
    return s;
  }
  std::filesystem::path _dir;
};

// The names in the store must reach the formatter through all the providers between them. None of
// the cases uses "auto", so the result does not depend on the machine's locale.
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
    // Names must match exactly, including case: "DDMMYYYY" and "TwelveHour" are as unknown as
    // "12h" or an empty text, and each reads as auto without an error.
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
  // Reading the settings gives the defaults when the store is null, so readers need no check of
  // their own.
  EXPECT_EQ(container.read(dateTimeSettingsProvider), DateTimeSettings{});
}

TEST_F(DateTimeSettingsTest, DisplayZoneFallsBackToTheMachineZone) {
  // The abbreviations are those of 1 May, hence the summer forms EDT and CEST. "UTC" is accepted
  // as a name, but "utc" and "local" are not and fall back like an unknown zone.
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
    // Zones are compared by pointer, so this asks for the very entry that findZone returns for the
    // name.
    EXPECT_EQ(zone, findZone(c.zone).zone) << (c.stored ? c.stored : "(absent)");
    // The formatter must use the same zone as the provider, or times would be shown in one zone
    // and labelled with another.
    EXPECT_EQ(container.read(dateTimeFormatterProvider).location(), zone);
    EXPECT_EQ(container.read(userTimezoneAbbrProvider), c.abbreviation) << (c.stored ? c.stored : "(absent)");
  }
}

TEST_F(DateTimeSettingsTest, AbbreviationIsTheOneInForceAtComputation) {
  // Set before anything is read, because the abbreviation is worked out from the clock at that
  // moment. The same zone gives EDT on 1 May.
  setClockForTesting([] { return kDatetimeSettingsProviderJan15; });
  ProviderContainer container({preferencesStoreProvider.overrideWithValue(store(nullptr, nullptr, "America/New_York"))});
  EXPECT_EQ(container.read(userTimezoneAbbrProvider), "EST");
}

// The zone chain: the display setting, then the profile, then the device, then "UTC".
// Names the database does not hold (a zone dropped by a newer tzdata, another case, the
// pseudo-zones) are passed over at each step.
TEST_F(DateTimeSettingsTest, ZoneChainTakesTheFirstUsableName) {
  // An empty text counts as unusable, like an unknown name. For "Asia/Old_Removed_City" with an
  // empty profile both steps are passed over and the device gives Asia/Tokyo. With "auto", "utc"
  // and "local" no step holds a usable name, so "UTC" comes from the end of the chain and not from
  // the profile's "utc".
  static const struct {
    const char* stored;  // null: key absent
    const char* profile;
    const char* device;
    const char* expected;
  } cases[] = {
      {"Europe/Berlin", "America/New_York", "Asia/Tokyo", "Europe/Berlin"},
      {nullptr, "America/New_York", "Asia/Tokyo", "America/New_York"},
      {"auto", "America/New_York", "Asia/Tokyo", "America/New_York"},
      {"", "America/New_York", "Asia/Tokyo", "America/New_York"},
      {"local", "America/New_York", "Asia/Tokyo", "America/New_York"},
      {"utc", "America/New_York", "Asia/Tokyo", "America/New_York"},
      {"europe/berlin", "America/New_York", "Asia/Tokyo", "America/New_York"},
      {"Asia/Old_Removed_City", "", "Asia/Tokyo", "Asia/Tokyo"},
      {"auto", "Mars/Olympus", "Asia/Tokyo", "Asia/Tokyo"},
      {"auto", "", "", "UTC"},
      {"auto", "", "Moon/Base", "UTC"},
      {"auto", "utc", "local", "UTC"},
      {"UTC", "America/New_York", "Asia/Tokyo", "UTC"},
  };
  for (const auto& c : cases) {
    // Overrides all three sources, so the machine running the test has no influence on the chain.
    ProviderContainer container({preferencesStoreProvider.overrideWithValue(store(nullptr, nullptr, c.stored)),
                                 profileTimezoneProvider.overrideWithValue(c.profile),
                                 detectedDeviceTimezoneProvider.overrideWithValue(c.device)});
    const std::string where = std::string(c.stored ? c.stored : "(absent)") + " / " + c.profile + " / " + c.device;
    EXPECT_EQ(container.read(userTimezoneNameProvider), c.expected) << where;
    // The name and the zone are separate providers and must agree on the step that was chosen.
    EXPECT_EQ(container.read(userTimezoneProvider), findZone(c.expected).zone) << where;
  }
}

TEST_F(DateTimeSettingsTest, SettersStoreTheNamesAndEveryDerivedValueFollows) {
  auto prefs = store(nullptr, nullptr, nullptr);
  ProviderContainer container({preferencesStoreProvider.overrideWithValue(prefs),
                               profileTimezoneProvider.overrideWithValue("America/New_York")});
  // Counts the changes only; the value that exists when listening starts is not reported. Three
  // setters that each change something therefore give 3.
  int formatterChanges = 0;
  auto sub = container.listen(dateTimeFormatterProvider, [&](const DateTimeFormatter&) { ++formatterChanges; });
  auto& notifier = container.notifier(dateTimeSettingsNotifierProvider);

  ASSERT_TRUE(notifier.setDateFormat(DateFormatPreference::yyyymmdd));
  ASSERT_TRUE(notifier.setTimeFormat(TimeFormatPreference::twelveHour));
  ASSERT_TRUE(notifier.setDisplayTimezone("Asia/Tokyo"));
  // The store keeps names and not numbers, the same names that the first test reads.
  EXPECT_EQ(prefs->getString(kDateFormatKey), "yyyymmdd");
  EXPECT_EQ(prefs->getString(kTimeFormatKey), "twelveHour");
  EXPECT_EQ(prefs->getString(kDisplayTimezoneKey), "Asia/Tokyo");
  // Each setter keeps the fields an earlier one changed.
  EXPECT_EQ(container.read(dateTimeSettingsProvider),
            (DateTimeSettings{DateFormatPreference::yyyymmdd, TimeFormatPreference::twelveHour, "Asia/Tokyo"}));
  EXPECT_EQ(formatterChanges, 3);
  const DateTimeFormatter& f = container.read(dateTimeFormatterProvider);
  // 00:00 UTC on 1 May is 09:00 in Tokyo. In New York it would be 20:00 on 30 April, so both the
  // date and the time show that the new zone is in use.
  EXPECT_EQ(f.date(kMay1), "2024.05.01");
  EXPECT_EQ(f.time(kMay1), "9:00:00 AM");
  EXPECT_EQ(container.read(userTimezoneAbbrProvider), "JST");

  // "auto" goes back to the profile's zone.
  ASSERT_TRUE(notifier.setDisplayTimezone("auto"));
  EXPECT_EQ(prefs->getString(kDisplayTimezoneKey), "auto");
  // The profile is overridden with New York above, and "auto" leaves the choice to it.
  EXPECT_EQ(container.read(userTimezoneNameProvider), "America/New_York");
  EXPECT_EQ(container.read(userTimezoneAbbrProvider), "EDT");

  // A fresh start reads back what was stored.
  ProviderContainer again({preferencesStoreProvider.overrideWithValue(
      std::make_shared<PreferencesStore>(_dir / "prefs.json"))});
  // The second container has a new store on the same file, so these values can only come from what
  // the setters wrote to disk.
  EXPECT_EQ(again.read(dateTimeSettingsProvider),
            (DateTimeSettings{DateFormatPreference::yyyymmdd, TimeFormatPreference::twelveHour, "auto"}));
}

TEST_F(DateTimeSettingsTest, FailedReadsAndWritesPublishNothing) {
  // No store: the state is an error, readers get the defaults, setters fail.
  {
    ProviderContainer container({preferencesStoreProvider.overrideWithValue(nullptr)});
    EXPECT_TRUE(container.read(dateTimeSettingsNotifierProvider).hasError());
    // With no store there is nowhere to write, so the setter reports false and the state remains
    // an error and does not take the new value.
    EXPECT_FALSE(container.notifier(dateTimeSettingsNotifierProvider).setDateFormat(DateFormatPreference::ddmmyyyy));
    EXPECT_TRUE(container.read(dateTimeSettingsNotifierProvider).hasError());
    EXPECT_EQ(container.read(dateTimeSettingsProvider), DateTimeSettings{});
  }
  // A store whose file cannot be written (its folder is a plain file).
  const auto blocker = _dir / "blocker";
  // A plain file stands where the store's folder should be, so the preferences file cannot be
  // created beneath it.
  std::ofstream(blocker) << "x";
  auto broken = std::make_shared<PreferencesStore>(blocker / "prefs.json");
  ProviderContainer container({preferencesStoreProvider.overrideWithValue(broken)});
  auto& notifier = container.notifier(dateTimeSettingsNotifierProvider);
  EXPECT_FALSE(notifier.setTimeFormat(TimeFormatPreference::twelveHour));
  EXPECT_FALSE(notifier.setDisplayTimezone("Asia/Tokyo"));
  // Both setters failed, so the settings are still the defaults. Publishing before the write would
  // show the new values here although they were never stored.
  EXPECT_EQ(container.read(dateTimeSettingsProvider), DateTimeSettings{});
}

}  // namespace
}  // namespace vp::state
