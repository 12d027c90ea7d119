/*
 * Runs the import option providers and the timezone helpers against a real preferences file in a
 * temporary folder, with the clock and the machine's zone pinned. Stored text goes in through the
 * store, a fresh ProviderContainer turns it into option values, and notifier setters send changes
 * back to the same keys. A separate chain then picks the zone an import uses, falling from the
 * chosen zone through display, profile and device to UTC. The clock and zone hooks are shared by
 * the whole process, so whatever sets them must also reset them.
 */
#include "state/providers/broker_import_options_provider.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "data/preferences/preferences_store.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/timezone_labels.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/preferences_provider.h"

namespace vp::state {
namespace {

constexpr int64_t kBrokerImportOptionsProviderJan15 = 1705276800000;  // 2024-01-15T00:00:00Z, no summer time anywhere north

class BrokerImportOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder carries the test's name, so tests running side by side do not share a preferences
    // file. Deleting it first clears what an interrupted run may have left behind.
    dir = std::filesystem::temp_directory_path() /
          ("vp_import_options_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    prefs = std::make_shared<PreferencesStore>(dir / "prefs.json");
    setClockForTesting([] { return kBrokerImportOptionsProviderJan15; });
    // Tokyo is the machine's zone by default, so a result of Asia/Tokyo in these tests means the
    // lookup fell through to the device.
    setLocalZoneForTesting(findZone("Asia/Tokyo").zone);
  }
  void TearDown() override {
    // The hooks live outside the fixture and would otherwise carry the pinned zone and clock into
    // the next test in this process.
    setLocalZoneForTesting(nullptr);
    setClockForTesting({});
    std::filesystem::remove_all(dir);
  }
  // Each call gives a container with no cached provider state, while prefs stays the same object.
  // What a second container sees can therefore only have come through the store.
  ProviderContainer make(std::vector<Override> extra = {}) {
    extra.push_back(preferencesStoreProvider.overrideWithValue(prefs));
    return ProviderContainer(std::move(extra));
  }
  std::filesystem::path dir;
  std::shared_ptr<PreferencesStore> prefs;
};

// An argument left out of copyWith keeps the old zone, while an explicit nullopt clears it. The
// plan has no such distinction: nullopt or {} in its place keeps the current plan, so
// copyWith(nullopt, nullopt) on monthly and London gives monthly with no zone.
TEST_F(BrokerImportOptionsTest, CopyWithTellsAnOmittedZoneFromAnExplicitNone) {
  const TradovateImportOptions set{TradovatePlan::monthly, "Europe/London"};
  EXPECT_EQ(set.copyWith(), set);
  EXPECT_EQ(set.copyWith(TradovatePlan::free).timezoneId, "Europe/London");
  EXPECT_EQ(set.copyWith(std::nullopt, std::nullopt), (TradovateImportOptions{TradovatePlan::monthly, {}}));
  EXPECT_EQ(set.copyWith({}, "UTC").timezoneId, "UTC");
  const WebullImportOptions webull{"America/Chicago"};
  EXPECT_EQ(webull.copyWith(), webull);
  EXPECT_EQ(webull.copyWith(std::nullopt).timezoneId, std::nullopt);
}

// Plan names match by exact case, so "Free" loads as skip just as a missing key does. An empty
// zone loads as no zone, but a name that is not a real zone is kept as it is.
TEST_F(BrokerImportOptionsTest, StoredTextLoadsAsPlanAndZone) {
  static const struct {
    const char* plan;  // null: key absent
    const char* zone;
    TradovatePlan expectedPlan;
    std::optional<std::string> expectedZone;
  } cases[] = {
      {nullptr, nullptr, TradovatePlan::skip, std::nullopt},
      {"free", "", TradovatePlan::free, std::nullopt},
      {"Free", "America/Chicago", TradovatePlan::skip, "America/Chicago"},
      {"monthly", "Not/AZone", TradovatePlan::monthly, "Not/AZone"},  // passed on unchecked
      {"lifetime", nullptr, TradovatePlan::lifetime, std::nullopt},
      {"skip", nullptr, TradovatePlan::skip, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plan ? c.plan : "(none)");
    // Both keys are cleared for each row, since a null column means absent. Without this the
    // "lifetime" row would inherit "Not/AZone" from the row before it.
    prefs->remove("tradovate_perf_plan");
    prefs->remove("tradovate_timezone");
    if (c.plan) prefs->setString("tradovate_perf_plan", c.plan);
    if (c.zone) prefs->setString("tradovate_timezone", c.zone);
    auto container = make();
    EXPECT_EQ(container.read(tradovateImportOptionsProvider),
              (TradovateImportOptions{c.expectedPlan, c.expectedZone}));
  }
  // A value of another type reads as absent.
  prefs->setInt("ninjatrader_plan", 3);
  // Neither the number nor the boolean is converted to text, so both fields end at their defaults.
  prefs->setBool("ninjatrader_timezone", true);
  auto container = make();
  EXPECT_EQ(container.read(ninjatraderImportOptionsProvider), NinjaTraderImportOptions{});
}

// The two kinds of setting differ when switched off. A zone of nullopt removes its key, while the
// plan skip is stored as the word "skip".
TEST_F(BrokerImportOptionsTest, SettersWriteTextAndAutoClearsTheKey) {
  auto container = make();
  auto& tradovate = container.notifier(tradovateImportOptionsProvider);
  EXPECT_TRUE(tradovate.setTimezone("Europe/London"));
  EXPECT_EQ(prefs->getString("tradovate_timezone"), "Europe/London");
  EXPECT_EQ(container.read(tradovateImportOptionsProvider).timezoneId, "Europe/London");
  EXPECT_TRUE(tradovate.setTimezone(std::nullopt));
  // Checking for the key itself matters, because an empty string under it would also load as no
  // zone.
  EXPECT_FALSE(prefs->containsKey("tradovate_timezone"));
  EXPECT_TRUE(tradovate.setPlan(TradovatePlan::monthly));
  EXPECT_EQ(prefs->getString("tradovate_perf_plan"), "monthly");
  EXPECT_TRUE(tradovate.setPlan(TradovatePlan::skip));
  EXPECT_EQ(prefs->getString("tradovate_perf_plan"), "skip");

  auto& ninja = container.notifier(ninjatraderImportOptionsProvider);
  ninja.setPlan(NinjaTraderPlan::lifetime);
  EXPECT_EQ(prefs->getString("ninjatrader_plan"), "lifetime");

  // Each single-zone broker under its own key.
  container.notifier(lightspeedImportOptionsProvider).setTimezone("America/New_York");
  container.notifier(oandaImportOptionsProvider).setTimezone("America/Chicago");
  container.notifier(tradingViewImportOptionsProvider).setTimezone("Asia/Kolkata");
  container.notifier(webullImportOptionsProvider).setTimezone("UTC");
  EXPECT_EQ(prefs->getString("lightspeed_timezone"), "America/New_York");
  EXPECT_EQ(prefs->getString("oanda_timezone"), "America/Chicago");
  EXPECT_EQ(prefs->getString("tradingview_timezone"), "Asia/Kolkata");
  EXPECT_EQ(prefs->getString("webull_timezone"), "UTC");

  // A new run reads back what was written.
  auto again = make();
  // The new container has none of the first one's notifiers, so these values come from the keys.
  // Tradovate has no zone here because its key was removed above.
  EXPECT_EQ(again.read(tradovateImportOptionsProvider), (TradovateImportOptions{TradovatePlan::skip, {}}));
  EXPECT_EQ(again.read(oandaImportOptionsProvider).timezoneId, "America/Chicago");
}

// One provider family serves all five brokers. Its argument is the prefix of the preference key,
// so "mt4" is stored under "mt4_timezone".
TEST_F(BrokerImportOptionsTest, FiveWallClockZonesAreIndependent) {
  auto container = make();
  const char* keys[] = {"cqg", "ftmo", "match_trader", "mt5", "mt4"};
  // Reading each one first creates its state, so the later checks also show that setting mt4
  // leaves an already loaded cqg alone.
  for (const char* key : keys) EXPECT_EQ(container.read(wallClockImportOptionsProvider(key)).timezoneId, std::nullopt);
  container.notifier(wallClockImportOptionsProvider("mt4")).setTimezone("Europe/Athens");
  container.notifier(wallClockImportOptionsProvider("mt5")).setTimezone("Europe/Helsinki");
  EXPECT_EQ(container.read(wallClockImportOptionsProvider("mt4")).timezoneId, "Europe/Athens");
  EXPECT_EQ(container.read(wallClockImportOptionsProvider("mt5")).timezoneId, "Europe/Helsinki");
  EXPECT_EQ(container.read(wallClockImportOptionsProvider("cqg")).timezoneId, std::nullopt);
  EXPECT_EQ(prefs->getString("mt4_timezone"), "Europe/Athens");
  EXPECT_EQ(prefs->getString("mt5_timezone"), "Europe/Helsinki");
  // Reading a zone that was never set must not write its key.
  EXPECT_FALSE(prefs->containsKey("match_trader_timezone"));
}

// Rows follow the order of the chain. A chosen zone is returned without being checked, except that
// empty and "auto" count as no choice. Display and profile zones must be known, so the lower-case
// "utc" is passed over and the device's zone is used.
TEST_F(BrokerImportOptionsTest, ResolverChain) {
  static const struct {
    const char* name;
    std::optional<std::string> chosen;
    const char* display;  // null: key absent
    const char* profile;
    const char* device;   // null: the machine reports nothing usable
    const char* expected;
  } cases[] = {
      {"a chosen zone wins", "Europe/London", "America/Chicago", "Asia/Kolkata", "Asia/Tokyo", "Europe/London"},
      {"a chosen unknown zone is passed on", "Mars/Olympus", nullptr, "", "Asia/Tokyo", "Mars/Olympus"},
      {"empty is automatic", std::string(""), "America/Chicago", "", "Asia/Tokyo", "America/Chicago"},
      {"auto is automatic", std::string("auto"), "America/Chicago", "", "Asia/Tokyo", "America/Chicago"},
      {"the display zone", std::nullopt, "America/Chicago", "Asia/Kolkata", "Asia/Tokyo", "America/Chicago"},
      {"the profile's zone", std::nullopt, "auto", "Asia/Kolkata", "Asia/Tokyo", "Asia/Kolkata"},
      {"an unknown display zone passes on", std::nullopt, "utc", "", "Asia/Tokyo", "Asia/Tokyo"},
      {"the device's zone", std::nullopt, nullptr, "Not/Known", "Asia/Tokyo", "Asia/Tokyo"},
      {"UTC at worst", std::nullopt, nullptr, "", nullptr, "UTC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The display key outlives a row because prefs does, so a row with a null display must start
    // without it.
    prefs->remove(kDisplayTimezoneKey);
    if (c.display) prefs->setString(kDisplayTimezoneKey, c.display);
    std::vector<Override> extra = {profileTimezoneProvider.overrideWithValue(c.profile)};
    // The zone hook still holds Tokyo from earlier rows, so the last row replaces the detected
    // zone itself with "UTC" instead.
    if (!c.device) extra.push_back(detectedDeviceTimezoneProvider.overrideWithValue("UTC"));
    else setLocalZoneForTesting(findZone(c.device).zone);
    auto container = make(std::move(extra));
    EXPECT_EQ(resolveBrokerImportTimezone(container, c.chosen), c.expected);
  }
}

// Known zones show their offset at the pinned January instant, then the last part of the id with
// underscores as spaces: America/Argentina/Buenos_Aires becomes "UTC-3 · Buenos Aires". Unknown
// ids lose the offset but are still shortened. The clock matters because Berlin would read UTC+2
// in summer.
TEST(TimezoneLabelTest, Labels) {
  setClockForTesting([] { return kBrokerImportOptionsProviderJan15; });
  static const struct {
    const char* id;
    const char* label;
  } cases[] = {
      {"Asia/Kolkata", "UTC+5:30 · Kolkata"},   {"UTC", "UTC+0 · UTC"},
      {"Europe/Berlin", "UTC+1 · Berlin"},      {"America/St_Johns", "UTC-3:30 · St Johns"},
      {"America/New_York", "UTC-5 · New York"}, {"America/Argentina/Buenos_Aires", "UTC-3 · Buenos Aires"},
      {"auto", "auto"},                         {"utc", "utc"},
      {"Mars/Olympus_Mons", "Olympus Mons"},    {"", ""},
  };
  // The id is printed on failure because one loop covers all rows.
  for (const auto& c : cases) EXPECT_EQ(formatTimezoneLabel(c.id), c.label) << c.id;
  // This test has no fixture to restore the clock for it.
  setClockForTesting({});
}

}  // namespace
}  // namespace vp::state
