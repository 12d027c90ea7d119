// Account deletion: the backend must confirm before anything local goes; then the database
// files of both folders, the preferences, the secure store and the session go, and the
// journal opens again empty so another account can sign in in the same run.
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTcpServer>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "app/router/app_router.h"
#include "data/database/tables/sheets.h"
#include "data/database/tables/table_templates.h"
#include "domain/utils/log.h"
#include "presentation/theme/app_theme.h"
#include "services/account_service.h"
#include "services/cloud/auth_service.h"
#include "services/cloud/held_http_server.h"
#include "services/cloud/sync_cloud_device.h"
#include "services/platform/timer_clock.h"
#include "services/sign_out_service.h"
#include "state/providers/user_account_provider.h"
#include "state/providers/auth_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "support/scripted_http_server.h"

namespace vp::test {
namespace {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

// Runs during static initialization, so a QApplication exists before the first test. The offscreen
// platform is chosen only when the environment names none, which lets the tests run without a
// display. argc and argv are static because QApplication keeps referring to them for its whole
// life. An application that already exists is left as it is.
[[maybe_unused]] const bool kAccountDeletionGuiApp = [] {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "vp_cloud_client_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) AppTheme::installDark(*new QApplication(argc, argv));
  return true;
}();

// The main SQLite file with its write-ahead log and shared-memory file. The order matters:
// presentFiles reports in it, and the locked-file test expects the deletion to walk the names the
// same way.
const char* const kDbNames[] = {"vorn_plix.sqlite", "vorn_plix.sqlite-wal", "vorn_plix.sqlite-shm"};

// Tests build a Local (preferences, secure store, client), turn it into dependencies with deps,
// and pass those to runDeletion. Both database folders lie under the fixture's root.
class AccountDeletionCloudTest : public SyncCloudTest {
 protected:
  AccountDeletionCloudTest() : SyncCloudTest("vp_account_delete_") {}

  // Shared by the account service and the deletion itself, so their time limits pass only when a
  // test advances it.
  std::shared_ptr<ManualTimerClock> clock = std::make_shared<ManualTimerClock>();
  // Guards logs, which the log sink appends to and logged() reads, whichever thread a line comes
  // from.
  std::mutex logMutex;
  std::vector<std::string> logs;
  fs::path dataDir, legacyDir, imagesDir;

  void SetUp() override {
    SyncCloudTest::SetUp();
    dataDir = root / "data";
    legacyDir = root / "documents";
    fs::create_directories(dataDir);
    fs::create_directories(legacyDir);
    imagesDir = dataDir / "images";
    setDebugLogSinkForTesting([this](const std::string& line) {
      std::lock_guard lock(logMutex);
      logs.push_back(line);
    });
  }
  void TearDown() override {
    // The sink captures this, so it is taken out before the fixture is torn down.
    setDebugLogSinkForTesting({});
    SyncCloudTest::TearDown();
  }
  bool logged(const std::string& part) {
    std::lock_guard lock(logMutex);
    return std::any_of(logs.begin(), logs.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }
  // The parent folder must exist: an ofstream that cannot open its file fails silently, and the
  // file would just be absent.
  static void touch(const fs::path& file) { std::ofstream(file) << "x"; }
  // The three database names in both folders.
  void placeDatabaseFiles() {
    for (const auto& folder : {dataDir, legacyDir})
      for (const char* name : kDbNames) touch(folder / name);
    // Makes three entries below images: shot.png, the folder trade-1, and chart.png inside it. The
    // failure cases expect this 3.
    fs::create_directories(imagesDir / "trade-1");
    touch(imagesDir / "shot.png");
    touch(imagesDir / "trade-1" / "chart.png");
  }
  // Files and folders inside the images folder.
  size_t imageEntries() {
    // The error_code overloads make a missing folder count as 0 instead of throwing.
    size_t n = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(imagesDir, ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
  }
  // Names come back as "data/vorn_plix.sqlite", data folder first; with everything in place there
  // are 2 x 3 = 6. A folder bearing one of the names counts as present too.
  std::vector<std::string> presentFiles() {
    std::vector<std::string> out;
    for (const auto& folder : {dataDir, legacyDir})
      for (const char* name : kDbNames)
        if (fs::exists(folder / name)) out.push_back(folder.filename().string() + "/" + name);
    return out;
  }

  struct Local {
    std::shared_ptr<PreferencesStore> prefs;
    std::shared_ptr<backend::SessionStorage> storage;
    std::shared_ptr<backend::CloudClient> client;
  };
  // A client over `url` on a stored session (no network needed to have it).
  Local localOn(const QString& url, const backend::AuthSession& session) {
    Local l;
    l.prefs = std::make_shared<PreferencesStore>(root / "prefs.json");
    // One preference belongs to the user and the next does not, so an empty key list afterwards
    // shows that the whole store went, not just the user's part.
    l.prefs->setString("cloud_sync_mode_v2_" + session.userId(), "fullCloud");
    l.prefs->setString("datetime_date_format", "dmy");
    l.storage = std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>());
    // The session has to be in storage before initialize(), which is where the client picks it up.
    l.storage->write(backend::CloudClient::kSessionKey, session.toJson().dump());
    // An entry unrelated to the session, to show that the wipe empties the secure store and not
    // just the session key.
    l.storage->write("broker.secret", "s");
    l.client = makeClient(url, l.storage, false);
    l.client->initialize();
    return l;
  }
  // expiresAt is in seconds since the epoch and decides whether the client takes the token as
  // fresh; callers here pass an hour ahead.
  static backend::AuthSession sessionOf(const CloudSession& user, int64_t expiresAt) {
    backend::AuthSession s;
    s.accessToken = user.accessToken;
    s.refreshToken = user.refreshToken;
    s.expiresIn = 3600;
    s.expiresAt = expiresAt;
    s.user = ojson{{"id", user.userId}, {"email", user.email}};
    return s;
  }
  static int64_t nowSeconds() { return QDateTime::currentSecsSinceEpoch(); }
  AccountDeletionDeps deps(const Local& l) {
    AccountDeletionDeps d;
    d.account = std::make_shared<AccountService>(l.client, clock);
    d.databaseFolders = {dataDir, legacyDir};
    d.imageFolders = {imagesDir};
    d.preferences = l.prefs;
    d.sessionStorage = l.storage;
    d.auth = std::make_shared<backend::AuthService>(l.client, nullptr);
    d.clock = clock;
    return d;
  }
  // whileOut runs once the deletion has been started and before its result is awaited, which is
  // where a test can move the clock while the request is out.
  std::optional<std::string> runDeletion(AccountDeletionDeps d, const std::string& email,
                                         const std::function<void()>& whileOut = {}) {
    // The outer optional says whether the callback has run, the inner one carries the error. A
    // finished deletion without error is therefore a set outer value holding nullopt, and waiting
    // on the inner one alone could not tell it from "still running".
    std::optional<std::optional<std::string>> result;
    deleteAccountAndCleanup(std::move(d), email, [&](std::optional<std::string> error) { result = error; });
    if (whileOut) whileOut();
    cloud.waitUntil([&] { return result.has_value(); });
    return *result;
  }
  // Asks the server's user table directly: a soft-deleted account keeps its row and gets a
  // deleted_at. "t" is PostgreSQL's text form of true.
  bool softDeletedOnServer(const CloudSession& user) {
    return cloud.sql("select deleted_at is not null from auth.users where id = '" + user.userId + "'").at(0) == "t";
  }
};

TEST_F(AccountDeletionCloudTest, NothingLocalGoesUnlessTheServerConfirms) {
  ScriptedHttpServer scripted;
  ASSERT_TRUE(scripted.isListening());
  struct Case {
    const char* name;
    bool real;                                     // the fixture's server, else the scripted one
    std::string typed;                             // what the user typed (upper case: a case difference)
    std::optional<ScriptedAnswer> answer;          // scripted only
    std::optional<std::string> error;              // none: deleted and wiped
  };
  // The scripted answers all carry status 200, so it is the body that must confirm the deletion:
  // an error text, softDeleted false and a non-object each count as a refusal.
  const Case cases[] = {
      {"the e-mail in other letter case", true, "UPPER", {}, std::nullopt},
      {"another e-mail", true, "other@example.com", {}, std::string("Email does not match")},
      {"an error answer", false, "", ScriptedAnswer{200, R"({"error":"Deletion is paused"})"},
       std::string("Deletion is paused")},
      {"not confirmed", false, "", ScriptedAnswer{200, R"({"softDeleted":false})"},
       std::string(kDeletionNotConfirmed)},
      {"no answer object", false, "", ScriptedAnswer{200, R"([true])"}, std::string("Unexpected response from server.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cloud.resetData();
    const auto user = cloud.makeUser();
    // For the rows that use the real server this is empty, and the client is not pointed at the
    // scripted one.
    scripted.script["POST /functions/v1/delete-account"] = c.answer;
    const Local l = localOn(c.real ? cloud.baseUrl() : scripted.baseUrl(), sessionOf(user, nowSeconds() + 3600));
    placeDatabaseFiles();
    // Key lists taken just before the run, so a refused deletion can be checked for leaving both
    // stores' keys as they were.
    const auto prefsBefore = l.prefs->keys();
    const auto storageBefore = l.storage->keys();
    std::string typed = c.typed;
    if (typed == "UPPER") typed = QString::fromStdString(user.email).toUpper().toStdString();
    // An empty entry stands for the right e-mail, so those rows can fail only through the server's
    // answer.
    if (typed.empty()) typed = user.email;

    EXPECT_EQ(runDeletion(deps(l), typed), c.error);
    if (!c.error) {
      EXPECT_TRUE(softDeletedOnServer(user));
      EXPECT_TRUE(presentFiles().empty());
      EXPECT_EQ(imageEntries(), 0u) << "the screenshots go with the journal";
      // The images folder itself stays; only its contents are removed.
      EXPECT_TRUE(fs::is_directory(imagesDir));
      EXPECT_TRUE(l.prefs->keys().empty());
      EXPECT_TRUE(l.storage->keys().empty());
      EXPECT_FALSE(l.client->currentSession().has_value());
    } else {
      // In the scripted rows the request goes to the other server, so the real account says
      // nothing about them.
      if (c.real) {
        EXPECT_FALSE(softDeletedOnServer(user));
      }
      EXPECT_EQ(presentFiles().size(), 6u);
      EXPECT_EQ(imageEntries(), 3u);
      EXPECT_EQ(l.prefs->keys(), prefsBefore);
      EXPECT_EQ(l.storage->keys(), storageBefore);
      EXPECT_TRUE(l.client->currentSession().has_value());
    }
  }
}

// Follows the retry through a relay in front of the real server: delete with the bad token, one
// refresh, delete again with the new token. That makes two delete requests and one token request.
TEST_F(AccountDeletionCloudTest, A401IsRepeatedOnceWithAFreshBearer) {
  const auto user = cloud.makeUser();
  CuttingRelay relay(portOf(cloud.baseUrl()));
  // A token the server does not accept, on a session this machine still takes as fresh.
  CloudSession stale = user;
  // Only the access token is broken. The refresh token still works, and the expiry an hour ahead
  // gives the client no reason to refresh before the first 401.
  stale.accessToken = "not-a-token";
  const Local l = localOn(relay.baseUrl(), sessionOf(stale, nowSeconds() + 3600));
  bool softDeleted = false;
  std::optional<AccountError> error;
  bool done = false;
  // Calls the service directly, without the local wipe, since only the request sequence is of
  // interest here.
  auto account = std::make_shared<AccountService>(l.client, clock);
  account->deleteAccount(user.email, [&](bool deleted, std::optional<AccountError> e) {
    softDeleted = deleted;
    error = e;
    done = true;
  });
  cloud.waitUntil([&] { return done; });
  EXPECT_FALSE(error) << error->message;
  EXPECT_TRUE(softDeleted);
  EXPECT_EQ(relay.countRequests("POST /functions/v1/delete-account"), 2);
  EXPECT_EQ(relay.countRequests("POST /auth/v1/token"), 1);
}

TEST_F(AccountDeletionCloudTest, SessionAndTimeOutFailuresTouchNothing) {
  HeldHttpServer held;
  ASSERT_TRUE(held.isListening());
  const auto user = cloud.makeUser();
  {
    SCOPED_TRACE("no answer within 60 s");
    const Local l = localOn(held.baseUrl(), sessionOf(user, nowSeconds() + 3600));
    placeDatabaseFiles();
    const auto error = runDeletion(deps(l), user.email, [&] {
      // The request must have reached the server before the clock moves; otherwise the advance
      // could come before the time limit has started to count.
      cloud.waitUntil([&] { return !held.waiting("POST /functions/v1/delete-account").empty(); });
      // 59,999 ms leaves the request waiting, and one more millisecond reaches the 60,000 ms
      // limit, so the two steps pin the limit exactly.
      clock->advance(59'999);
      EXPECT_TRUE(held.waiting("POST /functions/v1/delete-account").size() == 1);
      clock->advance(1);
    });
    EXPECT_EQ(error, std::string(AccountService::kNotResponding));
    EXPECT_EQ(presentFiles().size(), 6u);
    EXPECT_FALSE(l.prefs->keys().empty());
    // The request given up on ends (the server goes) while its client is still there.
    held.die();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  {
    SCOPED_TRACE("no session to refresh");
    Local l = localOn(cloud.baseUrl(), sessionOf(user, nowSeconds() + 3600));
    // The client built by localOn has already loaded the session, so a second client is made on
    // the emptied storage and finds none.
    l.storage->remove(backend::CloudClient::kSessionKey);
    l.client = makeClient(cloud.baseUrl(), l.storage, false);
    l.client->initialize();
    EXPECT_EQ(runDeletion(deps(l), user.email), std::string(AccountService::kSessionExpired));
    EXPECT_FALSE(softDeletedOnServer(user));
  }
  {
    SCOPED_TRACE("no backend client");
    // Default-built dependencies hold no account service. The call must still run its callback,
    // with an error, or runDeletion would wait in vain.
    AccountDeletionDeps none;
    EXPECT_EQ(runDeletion(none, user.email), std::string(kNotConnectedToServer));
  }
}

TEST_F(AccountDeletionCloudTest, ALockedFileStopsTheWalkAndTheLaterStepsStillRun) {
  const auto user = cloud.makeUser();
  const Local l = localOn(cloud.baseUrl(), sessionOf(user, nowSeconds() + 3600));
  placeDatabaseFiles();
  // A name that cannot be deleted: a folder with something in it.
  fs::remove(dataDir / "vorn_plix.sqlite-wal");
  // Removing a single path fails when it is a non-empty directory, which gives a deletion error on
  // every platform without needing a file lock.
  fs::create_directories(dataDir / "vorn_plix.sqlite-wal" / "held");
  // The server has already confirmed, so a local file that will not go is logged and not reported
  // as an error.
  EXPECT_EQ(runDeletion(deps(l), user.email), std::nullopt);
  // The walk removes data/vorn_plix.sqlite, fails on the -wal name and stops there. The -shm file
  // and the whole documents folder stay, which leaves five of the six names.
  EXPECT_EQ(presentFiles(), (std::vector<std::string>{"data/vorn_plix.sqlite-wal", "data/vorn_plix.sqlite-shm",
                                                      "documents/vorn_plix.sqlite", "documents/vorn_plix.sqlite-wal",
                                                      "documents/vorn_plix.sqlite-shm"}));
  EXPECT_TRUE(logged("_deleteDatabaseFiles: "));
  EXPECT_TRUE(l.prefs->keys().empty());
  EXPECT_TRUE(l.storage->keys().empty());
  EXPECT_FALSE(l.client->currentSession().has_value());
}

// Runs the deletion through the provider container, with the router and a real database, to check
// that the app is usable again without a restart.
TEST_F(AccountDeletionCloudTest, AfterTheWipeTheSignInPageShowsAndAnotherUserSignsInAtOnce) {
  const auto first = cloud.makeUser();
  const auto second = cloud.makeUser();
  auto storage = std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>());
  auto client = makeClient(cloud.baseUrl(), storage);
  auto prefs = std::make_shared<PreferencesStore>(dataDir / "preferences.json");
  // The database provider's lambda copies this path, so it does not depend on the fixture when the
  // provider builds a second database.
  const fs::path dir = dataDir;
  state::ProviderContainer container({
      state::supabaseClientProvider.overrideWithValue(client),
      state::sessionStorageProvider.overrideWithValue(storage),
      state::preferencesStoreProvider.overrideWithValue(prefs),
      state::databaseProvider.overrideWith([dir](state::Ref&) { return std::make_shared<db::AppDatabase>([dir] { return dir; }); }),
      state::accountDatabaseFoldersProvider.overrideWithValue(std::vector<fs::path>{dataDir, legacyDir}),
  });
  std::vector<state::Subscription> subs;
  // The subscription keeps the router provider listened to for the whole test, so its location can
  // be followed through the sign-out and the next sign-in.
  subs.push_back(container.listen(app::routerProvider, [](const auto&) {}));
  client->initialize();
  ASSERT_FALSE(signIn(*client, first.email, first.password).error);
  // Holding this pointer keeps the old object alive: isOpen can still be asked after the wipe, and
  // the new database cannot turn up at the same address.
  auto oldDb = container.read(state::databaseProvider);
  // Puts a row in the first journal, so the later count of 0 means it was really emptied.
  putRow(*oldDb, db::tableTemplatesTable(),
         db::TableTemplate{.id = "tpl", .userId = first.userId, .name = "T", .createdAt = kSyncCloudT0,
                           .updatedAt = kSyncCloudT0});
  // Only the legacy folder needs placeholder files; the data folder holds the real database.
  for (const char* name : kDbNames) touch(legacyDir / name);
  prefs->setString("cloud_sync_mode_v2_" + first.userId, "fullCloud");

  std::optional<std::optional<std::string>> result;
  state::deleteAccountAndCleanup(container, first.email, [&](std::optional<std::string> e) { result = e; });
  cloud.waitUntil([&] { return result.has_value(); });
  ASSERT_EQ(*result, std::nullopt);
  EXPECT_TRUE(softDeletedOnServer(first));
  // The redirect may come after the deletion's callback, so the location is waited for and not
  // read at once.
  cloud.waitUntil([&] { return container.read(app::routerProvider)->location() == "/auth/login"; });
  EXPECT_TRUE(prefs->keys().empty());
  EXPECT_TRUE(storage->keys().empty());
  EXPECT_FALSE(oldDb->isOpen());
  for (const char* name : kDbNames) EXPECT_FALSE(fs::exists(legacyDir / name)) << name;

  // A new, empty journal at the same place.
  auto newDb = container.read(state::databaseProvider);
  ASSERT_NE(newDb, oldDb);
  // Waits for the end of "opening" and not for "open", so a failed open ends the wait and shows up
  // in the check that follows.
  cloud.waitUntil([&] { return container.read(state::databaseOpenStateProvider).kind != state::DatabaseOpenState::Kind::opening; });
  EXPECT_EQ(container.read(state::databaseOpenStateProvider).kind, state::DatabaseOpenState::Kind::open);
  EXPECT_EQ(newDb->filePath(), dir / db::AppDatabase::kFileName);
  EXPECT_EQ(newDb->connection().queryInt("SELECT count(*) FROM table_templates").value_or(-1), 0);

  ASSERT_FALSE(signIn(*client, second.email, second.password).error);
  cloud.waitUntil([&] { return container.read(app::routerProvider)->location() != "/auth/login"; });
  // Writing as the second user shows that the reopened journal takes data, beyond merely being
  // open.
  putRow(*newDb, db::tableTemplatesTable(),
         db::TableTemplate{.id = "tpl2", .userId = second.userId, .name = "T", .createdAt = kSyncCloudT0,
                           .updatedAt = kSyncCloudT0});
  EXPECT_EQ(newDb->connection().queryInt("SELECT count(*) FROM table_templates").value_or(-1), 1);
  subs.clear();
}

}  // namespace
}  // namespace vp::test
