// Storage mode changes against the real server: the clean-up function's client (keep sets,
// no body for an empty one, strict answers), the mode change that removes the personal
// journal from the cloud, and the mode selection's cloud-data note and Continue.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <filesystem>
#include <random>

#include "app/router/app_router.h"
#include "data/database/app_database.h"
#include "data/database/tables/sheets.h"
#include "data/database/tables/table_templates.h"
#include "data/database/tables/trades.h"
#include "data/preferences/preferences_store.h"
#include "presentation/widgets/storage_mode_picker.h"
#include "presentation/widgets/storage_mode_transition.h"
#include "server/sync_test_support.h"
#include "services/sync_devices.h"
#include "services/sync_storage_cleanup.h"
#include "services/cloud/cloud_test_support.h"
#include "services/cloud/sync_cloud_device.h"
#include "services/sync_service.h"
#include "state/providers/broker_connections_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/mentor_prompt_provider.h"
#include "state/providers/mentoring_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "state/providers/sync_health_provider.h"
#include "state/providers/sync_mode_provider.h"
#include "state/providers/sync_provider.h"
#include "state/providers/team_provider.h"
#include "support/screens_dir.h"
#include "support/scripted_http_server.h"

namespace vp::test::sync {
namespace {

namespace fs = std::filesystem;

// Makes the asynchronous clean-up read like a plain call: the callback stores its outcome in a
// local, and the fixture's waitUntil runs until it is there. The callback holds that local by
// reference, so it has to fire before this returns, and the dereference at the end counts on the
// wait having ended with an answer.
CleanupCloudOutcome runCleanup(backend::CloudClient& client, const std::set<std::string>& keep) {
  std::optional<CleanupCloudOutcome> out;
  vp::cleanupCloudData(client, keep, [&](CleanupCloudOutcome o) { out = std::move(o); });
  cloud().waitUntil([&] { return out.has_value(); });
  return *out;
}

// One test's device and account. SetUp makes only the folder and the user. A test then either
// signs in a bare client for direct calls or calls device() for the whole stack, and TearDown
// copes with both.
class StorageModeCloud : public ::testing::Test {
 protected:
  void SetUp() override {
    cloud().resetData();
    std::random_device rd;
    // The random suffix keeps the database and preferences of one run, or of one loop round, apart
    // from those of another.
    root = fs::temp_directory_path() / ("vp_mode_cloud_" + std::to_string(rd()));
    fs::create_directories(root);
    user = cloud().makeUser();
  }
  void TearDown() override {
    // Users go before what they use: the screen is built on the container, and the container's
    // overrides hold the service, the database and the client. Changing this order would leave a
    // live object working on a closed database.
    screen.reset();
    container.reset();
    service.reset();
    // The database is null in tests that never call device(). Where there is one, it is closed by
    // hand so that its files are no longer in use when the folder is removed below.
    if (db) db->close();
    db.reset();
    client.reset();
    fs::remove_all(root);
  }

  // Each call gets a credential store of its own, so two clients of the same user hold separate
  // sessions, as two devices would. A refused sign-in is recorded as a failure, but the client is
  // still returned.
  std::shared_ptr<backend::CloudClient> signedInClient(const QString& baseUrl) {
    auto c = makeClient(baseUrl, std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>()));
    c->initialize();
    EXPECT_FALSE(signIn(*c, user.email, user.password).error);
    return c;
  }

  // A trade in each namespace: "own" (general), "broker" (api_sync), with the sheets.
  void seedJournal() {
    // The sheets go first because each trade below names its sheet by id.
    push(user, "sheets",
         Json::array({rowOf("sheets", user, "own-sheet"), rowOf("sheets", user, "broker-sheet")}));
    push(user, "trades",
         Json::array({rowOf("trades", user, "own", {{"sheet_id", "own-sheet"}}),
                      rowOf("trades", user, "broker", {{"sheet_id", "broker-sheet"}, {"source", "api_sync"}})}));
  }
  // The ids of the user's trades in the cloud, sorted and joined by commas, so one string
  // comparison checks the whole set: "broker,own" after seedJournal, "" when nothing is left.
  std::string tradesLeft() {
    std::string keys;
    for (const auto& k : cloud().sql("SELECT id FROM public.trades WHERE user_id = '" + user.userId + "' ORDER BY 1"))
      keys += (keys.empty() ? "" : ",") + k;
    return keys;
  }

  // A signed-in device: its own database and preferences, the real client and sync service.
  state::ProviderContainer& device(std::vector<state::Override> extra = {}) {
    // The parts are built in the order they need each other, and the container comes last because
    // its overrides take the finished pointers. The members are replaced on each call, so anything
    // still using an earlier device must be gone first.
    client = signedInClient(cloud().baseUrl());
    db = std::make_shared<db::AppDatabase>([dir = root] { return dir; });
    prefs = std::make_shared<PreferencesStore>(root / "prefs.json");
    // With nullopt the engine takes its namespaces from the storage mode instead of a fixed list,
    // so a mode change in a test also changes what this service syncs.
    service = std::make_shared<SyncService>(*db, client, std::nullopt, prefs, db);
    std::vector<state::Override> all = {
        state::databaseProvider.overrideWithValue(db),
        state::preferencesStoreProvider.overrideWithValue(prefs),
        state::supabaseClientProvider.overrideWithValue(client),
        state::syncServiceProvider.overrideWithValue(service),
        state::isMentorProvider.overrideWithValue(false),
        state::isTeamProvider.overrideWithValue(false),
        state::mentorMenteesProvider.overrideWith(
            [](state::Ref&) { return state::StreamNotifier<state::MentorRelationshipList>::single({}); }),
        state::menteeMentorsProvider.overrideWith(
            [](state::Ref&) { return state::StreamNotifier<state::MentorRelationshipList>::single({}); }),
        state::brokerConnectionsProvider.overrideWith(
            [](state::Ref&) { return state::StreamNotifier<state::BrokerConnectionList>::single({}); }),
    };
    // The tests here pass only providers that the list above does not override, so no provider is
    // overridden twice.
    all.insert(all.end(), extra.begin(), extra.end());
    container = std::make_unique<state::ProviderContainer>(std::move(all));
    return *container;
  }

  fs::path root;
  CloudSession user;
  std::shared_ptr<backend::CloudClient> client;
  std::shared_ptr<db::AppDatabase> db;
  std::shared_ptr<PreferencesStore> prefs;
  std::shared_ptr<SyncService> service;
  std::unique_ptr<state::ProviderContainer> container;
  std::unique_ptr<ModeSelectionScreen> screen;
};

TEST_F(StorageModeCloud, TheCleanUpKeepsOnlyTheNamedNamespacesAndAnEmptySetSendsNoBody) {
  seedJournal();
  client = signedInClient(cloud().baseUrl());
  // "own" lies outside the keep set and is deleted, which gives the count of 1. "broker" is kept,
  // which gives keptTrades 1. "mentor" has no rows here but is still reported back among the kept
  // namespaces.
  const CleanupCloudOutcome kept = runCleanup(*client, {"broker", "mentor"});
  // This has to be an ASSERT, since the lines below dereference the result.
  ASSERT_TRUE(kept.ok()) << kept.error;
  EXPECT_EQ(kept.result->keepNamespaces, (std::set<std::string>{"broker", "mentor"}));
  EXPECT_EQ(kept.result->deletedCounts.at("trades"), 1);
  EXPECT_EQ(kept.result->keptTrades, 1);
  EXPECT_EQ(tradesLeft(), "broker");

  // The empty keep set reaches the server without a body.
  ScriptedHttpServer scripted;
  // A scripted server is used for this part because it records the request bodies. The sign-in
  // needs an answer too, as the client must have a session before it calls the function.
  scripted.script["POST /auth/v1/token"] = ScriptedAnswer{
      200, R"({"access_token":"a.b.c","refresh_token":"r1","expires_in":3600,"token_type":"bearer",)"
           R"("user":{"id":"u1","email":"u@example.com"}})"};
  scripted.script["POST /functions/v1/cleanup-cloud-data"] = ScriptedAnswer{200, R"({"deletedCounts":{}})"};
  auto offline = makeClient(scripted.baseUrl(),
                            std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>()), false);
  ASSERT_FALSE(signIn(*offline, "u@example.com", "pw").error);
  ASSERT_TRUE(runCleanup(*offline, {}).ok());
  ASSERT_TRUE(runCleanup(*offline, {"general"}).ok());
  // The sign-in's body is at index 0, so the two clean-ups are at 1 and 2. The size is asserted
  // first because the indexes below rely on it.
  ASSERT_EQ(scripted.bodies.size(), 3u);
  EXPECT_EQ(scripted.bodies[1], "");
  // Compared as parsed JSON, so spacing and key order do not matter.
  EXPECT_EQ(Json::parse(scripted.bodies[2]), Json::parse(R"({"scope":{"keep":["general"]}})"));

  // And against the real server it keeps nothing.
  EXPECT_TRUE(runCleanup(*client, {}).ok());
  // The broker trade, which outlived the first clean-up, is now gone as well.
  EXPECT_EQ(tradesLeft(), "");
}

TEST_F(StorageModeCloud, AnswersAreReadStrictly) {
  // A 200 status alone is not success: the first four rows fail on the shape of the body. An
  // "error" key in a 200 answer is reported with the function's name in front, while a refused
  // call gives its raw body as the error.
  const struct {
    const char* name;
    int status;
    const char* body;
    const char* error;  // none: success
  } cases[] = {
      {"a list", 200, "[1,2]", "cleanup-cloud-data: unexpected response shape"},
      {"an error key", 200, R"({"error":"scope.keep must be a list"})", "cleanup-cloud-data: scope.keep must be a list"},
      {"a text count", 200, R"({"r2ObjectsDeleted":"3"})", "cleanup-cloud-data: r2ObjectsDeleted is not an integer"},
      {"a fractional kept count", 200, R"({"preserved":{"keptTrades":1.5}})",
       "cleanup-cloud-data: keptTrades is not an integer"},
      {"mixed counts", 200,
       R"({"deletedCounts":{"trades":2,"sheets":"x"},"warnings":["w",3],"dryRun":"true","preserved":[1],)"
       R"("r2ObjectsDeleted":null})",
       nullptr},
      {"a refused call", 400, R"({"error":"Unknown namespace"})", R"({"error":"Unknown namespace"})"},
  };
  ScriptedHttpServer scripted;
  scripted.script["POST /auth/v1/token"] = ScriptedAnswer{
      200, R"({"access_token":"a.b.c","refresh_token":"r1","expires_in":3600,"token_type":"bearer",)"
           R"("user":{"id":"u1","email":"u@example.com"}})"};
  auto offline = makeClient(scripted.baseUrl(),
                            std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>()), false);
  ASSERT_FALSE(signIn(*offline, "u@example.com", "pw").error);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // The answer is replaced on each round, so a single signed-in client serves every case.
    scripted.script["POST /functions/v1/cleanup-cloud-data"] = ScriptedAnswer{k.status, k.body};
    const CleanupCloudOutcome out = runCleanup(*offline, {"broker"});
    if (k.error) {
      EXPECT_FALSE(out.ok());
      EXPECT_EQ(out.error, k.error);
      // The checks below are for the successful row and read the result, so failed cases end here.
      continue;
    }
    ASSERT_TRUE(out.ok()) << out.error;
    // Only the "mixed counts" row gets here. Its "sheets":"x" is dropped from the map without
    // failing the answer, unlike a text value in r2ObjectsDeleted or keptTrades.
    EXPECT_EQ(out.result->deletedCounts, (std::map<std::string, int64_t>{{"trades", 2}}));
    // A warning that is not text is kept in its written form, so the number 3 becomes "3".
    EXPECT_EQ(out.result->warnings, (std::vector<std::string>{"w", "3"}));
    // The text "true" is not a boolean and counts as false.
    EXPECT_FALSE(out.result->dryRun);
    // A null count means absent, whereas the text "3" in the same field is an error.
    EXPECT_FALSE(out.result->r2ObjectsDeleted);
    // The call asked to keep "broker", yet the set is empty because "preserved" is a list here.
    // The kept namespaces come from the answer and are not filled in from the request.
    EXPECT_TRUE(out.result->keepNamespaces.empty());
  }
}

TEST_F(StorageModeCloud, LeavingCloudWithTheBoxTickedRemovesOnlyThePersonalJournal) {
  seedJournal();
  // The resync hook does nothing here, so what is left in the cloud shows the work of the mode
  // change and not of a sync started through it.
  auto& c = device({storageModeResyncProvider.overrideWithValue(std::function<void()>([] {}))});
  QWidget window;
  window.resize(800, 600);
  window.show();
  std::optional<bool> result;
  // The new mode comes first and the mode being left second. The callback reports whether the new
  // mode was stored.
  applyStorageModeChange(&window, state::StorageMode::localPlusMentorBroker, state::StorageMode::fullCloud, c,
                         [&](bool stored) { result = stored; });
  // Lets the warning dialog come up before it is looked for.
  QApplication::processEvents();
  auto* dialog = window.findChild<QWidget*>(QStringLiteral("leaveCloudWarningDialog"));
  ASSERT_NE(dialog, nullptr);
  // The box is ticked before confirming, as the confirmation acts on its state.
  QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("leaveCloudCheckbox")), Qt::LeftButton);
  QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("leaveCloudConfirm")), Qt::LeftButton);
  cloud().waitUntil([&] { return result.has_value(); });
  EXPECT_TRUE(*result);
  EXPECT_EQ(prefs->getString("cloud_sync_mode_v2_" + user.userId), "localPlusMentorBroker");
  // The new mode still includes the broker namespace, so only "own" is removed.
  EXPECT_EQ(tradesLeft(), "broker");
  // seedJournal made two sheets; the one that held only the personal trade has gone with it.
  EXPECT_EQ(cloud().sql("SELECT count(*) FROM public.sheets WHERE user_id = '" + user.userId + "'").at(0), "1");
}

// Another device of the account still in Full Cloud keeps the journal in the cloud when this
// one leaves with the box ticked, and goes on syncing; one last seen over 30 days ago does not.
TEST_F(StorageModeCloud, LeavingCloudKeepsTheJournalWhileAnotherDeviceStillSyncsIt) {
  seedJournal();
  // The other device, in Full Cloud: its own journal, client and sync engine.
  const fs::path otherDir = root / "other";
  fs::create_directories(otherDir);
  auto otherClient = signedInClient(cloud().baseUrl());
  auto otherDb = std::make_shared<db::AppDatabase>([otherDir] { return otherDir; });
  auto otherPrefs = std::make_shared<PreferencesStore>(otherDir / "prefs.json");
  SyncService otherSync(*otherDb, otherClient, std::nullopt, otherPrefs, otherDb);
  // The outer optional tells whether the callback has run, the inner one is its answer, which may
  // itself be empty. A single optional could not tell "no answer yet" from "answered without a
  // count".
  std::optional<std::optional<int64_t>> reported;
  reportSyncDevice(*otherClient, syncDeviceId(*otherPrefs), {"general", "broker", "mentor"},
                   [&](std::optional<int64_t> others) { reported = others; });
  cloud().waitUntil([&] { return reported.has_value(); });
  // Zero others, because this is the first device the account reports.
  ASSERT_EQ(*reported, std::optional<int64_t>(0));

  // Ticks the box and confirms, then waits for the callback. It returns false both when no dialog
  // appears and when the mode was not stored, so the ASSERT_TRUE around each call covers both.
  auto leave = [&](state::ProviderContainer& c, QWidget& window) {
    std::optional<bool> result;
    applyStorageModeChange(&window, state::StorageMode::localOnly, state::StorageMode::fullCloud, c,
                           [&](bool stored) { result = stored; });
    QApplication::processEvents();
    auto* dialog = window.findChild<QWidget*>(QStringLiteral("leaveCloudWarningDialog"));
    if (!dialog) return false;
    QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("leaveCloudCheckbox")), Qt::LeftButton);
    QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("leaveCloudConfirm")), Qt::LeftButton);
    cloud().waitUntil([&] { return result.has_value(); });
    return *result;
  };
  auto& c = device({storageModeResyncProvider.overrideWithValue(std::function<void()>([] {}))});
  QWidget window;
  window.resize(800, 600);
  window.show();
  ASSERT_TRUE(leave(c, window));
  EXPECT_EQ(prefs->getString("cloud_sync_mode_v2_" + user.userId), "localOnly");
  // Both trades stay although the box was ticked, since the other device has reported that it
  // pushes "general".
  EXPECT_EQ(tradesLeft(), "broker,own");
  // This device now says it pushes nothing; the user hears why the journal stayed.
  EXPECT_EQ(cloud().sql("SELECT coalesce(array_to_string(push_namespaces, ','), '') FROM public.sync_devices "
                        "WHERE device_id = '" + syncDeviceId(*prefs) + "'"),
            std::vector<std::string>{""});
  bool told = false;
  for (auto* label : window.findChildren<QLabel*>())
    told = told || label->text().contains(QStringLiteral("1 other device still uses Full Cloud"));
  EXPECT_TRUE(told);
  window.grab().save(test::screensDir() + "/leave_cloud_journal_kept.png");

  // The other device goes on syncing.
  putRow(*otherDb, db::tableTemplatesTable(),
         db::TableTemplate{.id = "tpl", .userId = user.userId, .name = "T", .isSystem = false, .isDefault = true,
                           .isAutoGenerated = false, .createdAt = 1'767'225'600, .updatedAt = 1'767'225'600});
  // Rows go in parent first: the template, the sheet on it, then the trade. The sheet reuses the
  // id that seedJournal put in the cloud.
  putRow(*otherDb, db::sheetsTable(),
         db::Sheet{.id = "own-sheet", .userId = user.userId, .templateId = "tpl", .name = "Mine", .type = "journal",
                   .icon = "book", .isDefault = true, .createdAt = 1'767'225'600, .updatedAt = 1'767'225'600});
  putRow(*otherDb, db::tradesTable(),
         db::Trade{.id = "later", .userId = user.userId, .sheetId = "own-sheet", .data = Json::object(),
                   .createdAt = 1'767'225'600, .updatedAt = 1'767'225'600, .context = "live", .source = "manual"});
  // Only the trade is queued. Its sheet is already in the cloud because the clean-up left it
  // there.
  otherSync.enqueueRecord("trades", "later");
  std::optional<bool> pushed;
  otherSync.push([&](bool taken) { pushed = taken; });
  cloud().waitUntil([&] { return pushed.has_value(); });
  // The pusher woken by the enqueue may have taken the entry first; either push lands it.
  cloud().waitUntil([&] { return tradesLeft() == "broker,later,own"; });
  // Repeats the wait's condition so that a mismatch prints the ids actually found.
  EXPECT_EQ(tradesLeft(), "broker,later,own");

  // A device not heard of for over 30 days no longer holds the journal in the cloud.
  cloud().sql("UPDATE public.sync_devices SET last_seen_at = now() - interval '31 days'");
  // The first leave stored localOnly. Writing the preference directly puts the device back in Full
  // Cloud for a second leave.
  prefs->setString("cloud_sync_mode_v2_" + user.userId, "fullCloud");
  ASSERT_TRUE(leave(c, window));
  // "later" goes along with "own" although another device made it, as the clean-up goes by
  // namespace and not by device. "broker" stays even though the new mode is localOnly.
  EXPECT_EQ(tradesLeft(), "broker");
}

TEST_F(StorageModeCloud, AModeChangeOnTheSettingsPageStaysOnIt) {
  auto& c = device();
  prefs->setString(std::string(state::kStorageModeKeyPrefix) + user.userId, "fullCloud");
  prefs->setInt(std::string(state::kStorageModeVersionKeyPrefix) + user.userId, state::kStorageModeVersion);
  // The two preferences were written behind the provider's back, so it has to be told to read them
  // again.
  c.invalidate(state::storageModeProvider);
  std::shared_ptr<app::AppRouter> shown;  // what the window holds
  std::vector<state::Subscription> subs;
  // Follows the router as a window would: if the mode change built a new one, it would land in
  // shown. The read below supplies the starting value.
  subs.push_back(c.listen(app::routerProvider, [&](const std::shared_ptr<app::AppRouter>& r) { shown = r; }));
  shown = c.read(app::routerProvider);
  // Without a stored mode the router holds the user on the mode selection, so the mode must be
  // loaded before going to the settings page.
  cloud().waitUntil([&] { return c.read(state::effectiveStorageModeProvider) == state::StorageMode::fullCloud; });
  shown->go("/settings");
  ASSERT_EQ(shown->location(), "/settings");
  ASSERT_TRUE(c.notifier(state::syncModeNotifierProvider).setStorageMode(state::StorageMode::localPlusBroker));
  cloud().waitUntil([&] { return c.read(state::effectiveStorageModeProvider) == state::StorageMode::localPlusBroker; });
  EXPECT_EQ(c.read(app::routerProvider)->location(), "/settings");
  // Checked on both the provider's current router and the one the listener last received, so a
  // replacement that starts on another page is noticed either way.
  EXPECT_EQ(shown->location(), "/settings");
  // The listener writes to a local of this test while the container lives on until TearDown, so
  // the subscription ends here.
  subs.clear();
}

TEST_F(StorageModeCloud, TheSelectionNotesCloudDataAndContinueStoresTheModeLeavesTheRouteAndSyncs) {
  for (bool withData : {false, true}) {
    SCOPED_TRACE(withData ? "with data" : "empty cloud");
    // GoogleTest runs SetUp once per test, not once per loop round, so each round is reset by hand
    // to get a new user, folder and empty cloud. On the first round there is only the folder to
    // remove.
    TearDown();
    SetUp();
    if (withData) seedJournal();
    auto& c = device();
    // Before the choice the router holds the user on the selection.
    cloud().waitUntil([&] { return !c.read(state::storageModeProvider).isLoading(); });
    EXPECT_EQ(c.read(app::routerProvider)->location(), "/mode-selection");
    screen = std::make_unique<ModeSelectionScreen>(c);
    screen->resize(900, 700);
    screen->show();
    // The answer of the cloud arrives later; wait for it through the provider's own call.
    bool answered = false;
    service->hasRemoteData([&](bool) { answered = true; });
    cloud().waitUntil([&] { return answered; });
    // Gives the event loop a moment to put the answer on the screen before the note is checked
    // for.
    QTest::qWait(50);
    EXPECT_EQ(screen->cloudDataNote() != nullptr, withData);
    if (withData) {
      QTest::qWait(200);
      screen->grab().save(test::screensDir() + "/mode_selection_cloud_note.png");
      // No mode is picked first, so this also shows that Full Cloud is preselected: it is what
      // ends up in the preferences.
      QTest::mouseClick(screen->continueButton(), Qt::LeftButton);
      // Checked straight after the click, before the wait below lets the work finish and the route
      // change.
      EXPECT_TRUE(screen->busy());
      cloud().waitUntil([&] { return c.read(app::routerProvider)->location() != "/mode-selection"; });
      EXPECT_EQ(c.read(app::routerProvider)->location(), "/dashboard");
      EXPECT_EQ(prefs->getString("cloud_sync_mode_v2_" + user.userId), "fullCloud");
      // The stored mode is read back on a worker.
      cloud().waitUntil([&] { return c.read(state::effectiveStorageModeProvider) == state::StorageMode::fullCloud; });
      EXPECT_EQ(c.read(state::effectiveStorageModeProvider), state::StorageMode::fullCloud);
      // The manual sync started once the stored mode was read back.
      cloud().waitUntil([&] { return c.read(state::syncStatusProvider) != state::SyncStatus::idle; });
      // The sync has to end before the round does, because TearDown then drops the service and
      // closes the database it works on.
      cloud().waitUntil([&] { return !c.read(state::syncHealthNotifierProvider)->isSyncRunning(); });
    }
  }
}

}  // namespace
}  // namespace vp::test::sync
