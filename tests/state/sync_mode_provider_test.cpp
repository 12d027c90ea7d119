// Storage modes: reading the stored choice (and every way it can be missing or wrong), the
// flags derived from it, storing and clearing it, and the sync service that follows a change.
#include "state/providers/sync_mode_provider.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <fstream>

#include "state/providers/auth_state_provider.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/router_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "state/providers/sync_provider.h"
#include "state/support/core_app.h"
#include "state/support/state_db_fixture.h"

namespace vp::state_tests {
namespace {

using namespace vp::state;

// Joins the names in the set's own order, which expected texts such as "broker,general,mentor"
// depend on.
std::string nsText(const NamespaceSet& set) {
  std::string out;
  for (const auto& n : set) out += (out.empty() ? "" : ",") + n;
  return out;
}

class SyncModeTest : public StateDbTest {
 protected:
  void SetUp() override {
    StateDbTest::SetUp();
    _app = std::make_unique<ScopedCoreApplication>();
  }
  void TearDown() override {
    // The container is dropped in the base TearDown while the application still exists, because
    // its providers post work to the event loop; the application goes last.
    StateDbTest::TearDown();
    _app.reset();
  }
  // Signed in as u1 to a configured backend, unless told otherwise.
  void signedIn(bool configured = true, const std::string& uid = "u1") {
    // These count only if pushed before the first c() call, which is when the container takes its
    // overrides.
    extraOverrides.push_back(supabaseConfiguredProvider.overrideWithValue(configured));
    extraOverrides.push_back(authStateProvider.overrideWithValue(AsyncValue<AuthStatus>::data(AuthStatus::authenticated)));
    extraOverrides.push_back(currentUserIdProvider.overrideWithValue(uid));
  }
  // Delivers what has been posted so far. Until it is called, a storage mode that is being read
  // stays in the loading state, and some tests below look at exactly that moment.
  void settle() { QCoreApplication::processEvents(); }
  std::unique_ptr<ScopedCoreApplication> _app;
};

// What is stored under the three keys, and what the app makes of it.
TEST_F(SyncModeTest, StoredChoicesAndWhatTheyMean) {
  struct Case {
    const char* name;
    bool configured;
    const char* uid;
    std::optional<std::string> v2;
    std::optional<int64_t> version;
    std::optional<std::string> versionText;  // a version key holding text
    std::optional<StorageMode> mode;
    bool hasMode, cloudSync, broker, mentor;
  };
  using M = StorageMode;
  // Without a backend, or for the placeholder user, the stored fullCloud is passed over and
  // localOnly holds as if it had been chosen. For others a choice counts only when an exactly
  // spelled name comes with a version number of 2 or more: version 1, the names "cloud" and
  // "FullCloud", and a version stored as text all read as no choice.
  const Case cases[] = {
      {"no backend", false, "u1", "fullCloud", 2, {}, M::localOnly, true, false, false, false},
      {"placeholder user", true, kDevLocalUserId, "fullCloud", 2, {}, M::localOnly, true, false, false, false},
      {"fresh install", true, "u1", {}, {}, {}, std::nullopt, false, false, false, false},
      {"name without version", true, "u1", "fullCloud", {}, {}, std::nullopt, false, false, false, false},
      {"version 1", true, "u1", "fullCloud", 1, {}, std::nullopt, false, false, false, false},
      {"legacy text at version 2", true, "u1", "cloud", 2, {}, std::nullopt, false, false, false, false},
      {"unknown name", true, "u1", "FullCloud", 2, {}, std::nullopt, false, false, false, false},
      {"version key holds text", true, "u1", "fullCloud", {}, "2", std::nullopt, false, false, false, false},
      {"full cloud", true, "u1", "fullCloud", 2, {}, M::fullCloud, true, true, true, true},
      {"local only", true, "u1", "localOnly", 2, {}, M::localOnly, true, false, false, false},
      {"broker", true, "u1", "localPlusBroker", 2, {}, M::localPlusBroker, true, true, true, false},
      {"mentor family", true, "u1", "mentorLocalPlusTrader", 3, {}, M::mentorLocalPlusTrader, true, true, false, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // Each case needs a new container, since overrides are fixed when it is made. The old one goes
    // before the keys are removed, and none of its providers can react to that.
    container.reset();
    extraOverrides.clear();
    for (const auto& key : prefs->keys()) prefs->remove(key);
    signedIn(k.configured, k.uid);
    if (k.v2) prefs->setString(std::string(kStorageModeKeyPrefix) + k.uid, *k.v2);
    if (k.version) prefs->setInt(std::string(kStorageModeVersionKeyPrefix) + k.uid, *k.version);
    if (k.versionText) prefs->setString(std::string(kStorageModeVersionKeyPrefix) + k.uid, *k.versionText);
    // Subscribing starts the read of the mode, and settle then brings its result in; without a
    // subscription first there might be nothing to settle.
    auto keep = c().listen(routerSnapshotProvider, [](const RouterSnapshot&) {});
    settle();
    const auto& stored = c().read(storageModeProvider);
    ASSERT_TRUE(stored.hasValue());
    EXPECT_EQ(*stored.value, k.mode);
    // No choice and a chosen localOnly give the same effective mode. Only hasSyncMode tells them
    // apart, as the next line checks.
    EXPECT_EQ(c().read(effectiveStorageModeProvider), k.mode.value_or(M::localOnly));
    EXPECT_EQ(c().read(hasSyncModeProvider), k.hasMode);
    EXPECT_EQ(c().read(routerSnapshotProvider).hasStorageMode, k.hasMode);
    EXPECT_EQ(c().read(cloudSyncEnabledProvider), k.cloudSync);
    EXPECT_EQ(c().read(brokerCloudEnabledProvider), k.broker);
    EXPECT_EQ(c().read(mentorCloudEnabledProvider), k.mentor);
    const auto& sync = c().read(syncModeProvider);
    const std::optional<SyncMode> expectedSync =
        k.mode ? std::optional(*k.mode == M::localOnly ? SyncMode::local : SyncMode::cloud) : std::nullopt;
    // An optional inside an optional: the outer one is empty when there is no value, the inner one
    // when no choice was made. value_or folds both into none.
    EXPECT_EQ(sync.value.value_or(std::nullopt), expectedSync);
  }
}

// Until the first read is in, nothing is pushed and the router does not bounce the user.
TEST_F(SyncModeTest, WhileLoadingOrAfterAFailedReadNothingIsPushedAndNobodyIsSentAway) {
  signedIn();
  prefs->setString("cloud_sync_mode_v2_u1", "fullCloud");
  prefs->setInt("cloud_sync_mode_version_u1", 2);
  // settle has not run yet, so the stored fullCloud is still unknown. In this state the effective
  // mode is localOnly although hasSyncMode is true, a pair that otherwise means a real localOnly
  // choice.
  EXPECT_TRUE(c().read(storageModeProvider).isLoading());
  EXPECT_EQ(c().read(effectiveStorageModeProvider), StorageMode::localOnly);
  EXPECT_TRUE(c().read(hasSyncModeProvider));
  EXPECT_FALSE(c().read(cloudSyncEnabledProvider));
  EXPECT_TRUE(c().read(syncServiceProvider)->pushNamespaces().empty());

  // The first override of a provider wins: the failing store goes ahead of the fixture's.
  std::vector<Override> failing = {preferencesStoreProvider.overrideWith(
      [](Ref&) -> std::shared_ptr<PreferencesStore> { throw std::runtime_error("preferences unreadable"); })};
  failing.insert(failing.end(), extraOverrides.begin(), extraOverrides.end());
  // This container is built by hand, because c() would put the fixture's working store first. That
  // is why the database override has to be added here too.
  failing.push_back(databaseProvider.overrideWithValue(db));
  container = std::make_unique<ProviderContainer>(std::move(failing));
  settle();
  // The exception thrown while making the store arrives as an error value and does not escape from
  // read.
  EXPECT_TRUE(c().read(storageModeProvider).hasError());
  EXPECT_EQ(c().read(effectiveStorageModeProvider), StorageMode::localOnly);
  EXPECT_TRUE(c().read(hasSyncModeProvider));
  EXPECT_FALSE(c().read(cloudSyncEnabledProvider));
}

// A preferences file that is not JSON reads as empty: the user chooses again.
TEST_F(SyncModeTest, ABrokenPreferencesFileMeansNoChoiceNeverACloudMode) {
  { std::ofstream(root / "broken.json") << "{\"cloud_sync_mode_v2_u1\": \"fullCloud\", \"cloud_sync_mode_ver"; }
  // The file breaks off inside a key, after a complete fullCloud entry, and not even that entry
  // may be used. prefs is replaced before the first c() call, so the container gets this store.
  prefs = std::make_shared<PreferencesStore>(root / "broken.json");
  signedIn();
  auto keep = c().listen(storageModeProvider, [](const auto&) {});
  settle();
  // A value that holds none, not an error: unlike the store that throws in the test above, a
  // broken file makes hasSyncMode false.
  ASSERT_TRUE(c().read(storageModeProvider).hasValue());
  EXPECT_EQ(*c().read(storageModeProvider).value, std::nullopt);
  EXPECT_FALSE(c().read(hasSyncModeProvider));
  EXPECT_FALSE(c().read(cloudSyncEnabledProvider));
}

TEST_F(SyncModeTest, StoringWritesNameThenVersionAndClearingRemovesAllThreeKeys) {
  signedIn();
  // Only the legacy key is set. It shows up as fullCloud in legacyStorageModeProvider, yet does
  // not count as a choice made.
  prefs->setString("cloud_sync_mode_u1", "cloud");
  auto keep = c().listen(hasSyncModeProvider, [](bool) {});
  settle();
  EXPECT_FALSE(c().read(hasSyncModeProvider));
  EXPECT_EQ(c().read(legacyStorageModeProvider).value, std::optional<std::optional<StorageMode>>(StorageMode::fullCloud));

  std::vector<std::string> written;
  prefs->setOnChanged([&](const std::string& key) { written.push_back(key); });
  EXPECT_TRUE(c().notifier(syncModeNotifierProvider).setStorageMode(StorageMode::localPlusMentorBroker));
  // The order matters if writing stops halfway: a name without a version reads as no choice,
  // whereas a version written first could lend its weight to an older name.
  EXPECT_EQ(written, (std::vector<std::string>{"cloud_sync_mode_v2_u1", "cloud_sync_mode_version_u1"}));
  EXPECT_EQ(prefs->getString("cloud_sync_mode_v2_u1"), "localPlusMentorBroker");
  EXPECT_EQ(prefs->getInt("cloud_sync_mode_version_u1"), 2);
  settle();
  EXPECT_EQ(c().read(effectiveStorageModeProvider), StorageMode::localPlusMentorBroker);
  EXPECT_TRUE(c().read(hasSyncModeProvider));

  // The legacy key has to go as well, or legacyStorageModeProvider would still report the old
  // choice.
  EXPECT_TRUE(c().notifier(syncModeNotifierProvider).clearMode());
  for (const char* key : {"cloud_sync_mode_v2_u1", "cloud_sync_mode_version_u1", "cloud_sync_mode_u1"})
    EXPECT_FALSE(prefs->containsKey(key)) << key;
  settle();
  EXPECT_FALSE(c().read(hasSyncModeProvider));
  EXPECT_EQ(c().read(effectiveStorageModeProvider), StorageMode::localOnly);
}

// A change re-reads the mode: the old one holds until the new one is in, then a new sync
// service with the new namespaces follows; a caller's service lives on. A database closed
// meanwhile changes nothing of that.
TEST_F(SyncModeTest, AModeChangeKeepsTheOldModeWhileReadingAndThenGivesANewService) {
  signedIn();
  prefs->setString("cloud_sync_mode_v2_u1", "localPlusBroker");
  prefs->setInt("cloud_sync_mode_version_u1", 2);
  // Collects each change of the effective mode. listen reports changes only, so the localOnly that
  // holds before the first read is not in the list.
  std::vector<StorageMode> seen;
  auto keep = c().listen(effectiveStorageModeProvider, [&](StorageMode m) { seen.push_back(m); });
  auto service = c().listen(syncServiceProvider, [](const auto&) {});
  settle();
  // A pointer of its own, standing for a caller who holds the service across the mode change.
  std::shared_ptr<SyncService> before = c().read(syncServiceProvider);
  EXPECT_EQ(nsText(before->pushNamespaces()), "broker");

  // The mode is kept in the preferences, so reading it again and building a new service must work
  // with the database closed.
  db->close();
  c().notifier(syncModeNotifierProvider).setStorageMode(StorageMode::fullCloud);
  // Loading again, but this time with an earlier value to fall back on: the effective mode stays
  // localPlusBroker, where the very first read gives localOnly.
  EXPECT_TRUE(c().read(storageModeProvider).isLoading());
  EXPECT_EQ(c().read(effectiveStorageModeProvider), StorageMode::localPlusBroker);
  EXPECT_TRUE(c().read(hasSyncModeProvider));
  settle();
  EXPECT_EQ(c().read(effectiveStorageModeProvider), StorageMode::fullCloud);
  // Passing through localOnly, even briefly, would switch the cloud side off between two modes
  // that both use it.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), StorageMode::localOnly), 0);
  auto after = c().read(syncServiceProvider);
  EXPECT_NE(after, before);
  EXPECT_EQ(nsText(after->pushNamespaces()), "broker,general,mentor");
  EXPECT_EQ(nsText(before->pushNamespaces()), "broker");  // still usable by whoever holds it
  // With the database closed, push on the old service answers false and does not throw.
  EXPECT_FALSE(before->push());

  c().notifier(syncModeNotifierProvider).setStorageMode(StorageMode::localOnly);
  settle();
  EXPECT_TRUE(c().read(syncServiceProvider)->pushNamespaces().empty());
  EXPECT_FALSE(c().read(syncServiceProvider)->push());
}

TEST(StorageModeTables, SmallestModeViewsAndLabels) {
  using M = StorageMode;
  // "general" leads to fullCloud whatever else is in the set. Without it, mentor and broker
  // decide, and isMentor matters only when "mentor" is present: {"broker"} gives localPlusBroker
  // for both roles, {"mentor"} gives localPlusMentor or mentorLocalPlusTrader.
  const struct {
    NamespaceSet set;
    bool isMentor;
    M mode;
  } picks[] = {
      {{"general"}, false, M::fullCloud},          {{"general", "mentor"}, true, M::fullCloud},
      {{"mentor"}, false, M::localPlusMentor},     {{"mentor"}, true, M::mentorLocalPlusTrader},
      {{"mentor", "broker"}, false, M::localPlusMentorBroker},
      {{"mentor", "broker"}, true, M::mentorLocalPlusTraderBroker},
      {{"broker"}, false, M::localPlusBroker},     {{"broker"}, true, M::localPlusBroker},
      {{}, false, M::localOnly},                   {{}, true, M::localOnly},
  };
  for (const auto& k : picks)
    EXPECT_EQ(pickSmallestModeFor(k.set, k.isMentor), k.mode) << nsText(k.set) << " mentor " << k.isMentor;

  // The same choice made from a view, whose switches are isCloud, mentorOn and brokerOn in that
  // order. isCloud alone is enough for fullCloud, even with the other two off.
  const struct {
    StorageView view;
    bool isMentor;
    M mode;
  } views[] = {
      {{true, false, false}, false, M::fullCloud},  {{true, true, true}, true, M::fullCloud},
      {{false, false, false}, true, M::localOnly},  {{false, true, false}, false, M::localPlusMentor},
      {{false, true, false}, true, M::mentorLocalPlusTrader},
      {{false, true, true}, false, M::localPlusMentorBroker},
      {{false, true, true}, true, M::mentorLocalPlusTraderBroker},
      {{false, false, true}, true, M::localPlusBroker},
  };
  for (const auto& k : views) EXPECT_EQ(storageViewToMode(k.view, k.isMentor), k.mode) << toString(k.view);

  // The label depends on who is looking, not on the mode's family: localPlusMentor and
  // mentorLocalPlusTrader share both labels and the same view. A view therefore does not name a
  // mode by itself, which is why storageViewToMode also takes isMentor.
  const struct {
    M mode;
    const char* trader;
    const char* mentor;
    StorageView view;
  } rows[] = {
      {M::localOnly, "Local only", "Local only", {false, false, false}},
      {M::localPlusMentor, "Local + Mentor Cloud", "Local + Mentee Cloud", {false, true, false}},
      {M::localPlusBroker, "Local + Broker Cloud", "Local + Broker Cloud", {false, false, true}},
      {M::localPlusMentorBroker, "Local + Mentor + Broker Cloud", "Local + Mentee + Broker Cloud", {false, true, true}},
      {M::fullCloud, "Full Cloud", "Full Cloud", {true, true, true}},
      {M::mentorLocalPlusTrader, "Local + Mentor Cloud", "Local + Mentee Cloud", {false, true, false}},
      {M::mentorLocalPlusTraderBroker, "Local + Mentor + Broker Cloud", "Local + Mentee + Broker Cloud",
       {false, true, true}},
  };
  for (const auto& k : rows) {
    EXPECT_EQ(StorageModeNamespaces::labelFor(k.mode, false), k.trader) << toString(k.mode);
    EXPECT_EQ(StorageModeNamespaces::labelFor(k.mode, true), k.mentor) << toString(k.mode);
    EXPECT_EQ(storageViewFor(k.mode), k.view) << toString(k.mode);
    // The name is what gets stored, so it has to lead back to the same mode.
    EXPECT_EQ(storageModeFromName(storageModeName(k.mode)), k.mode);
  }
  EXPECT_EQ(toString(M::fullCloud), "StorageMode.fullCloud");
  EXPECT_EQ(toString(SyncMode::cloud), "SyncMode.cloud");
  // Empty braces leave a switch as it was; only brokerOn is given, which turns {false, true,
  // false} into {false, true, true}.
  EXPECT_EQ(toString(StorageView{false, true, false}.copyWith({}, {}, true)),
            "StorageView(isCloud: false, mentorOn: true, brokerOn: true)");
}

}  // namespace
}  // namespace vp::state_tests
