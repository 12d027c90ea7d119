// Sharing a setup with a mentor end to end against the cloud server: mentee A shares from the
// setup card (images uploaded, rows pushed, share rows written locally and in the cloud),
// mentor M reads the setup and its images and may download them, a third user B reads none
// of it, and after A withdraws the share M reads no more. A server that is gone mid-share
// ends in the red snack bar with the local share row kept; so does an expired token that can
// no longer be refreshed, while one that can is refreshed and the share goes through.
#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include "data/preferences/preferences_store.h"
#include "server_config.h"
#include "presentation/screens/setups/setup_card.h"
#include "presentation/screens/setups/setups_screen.h"
#include "services/cloud/cloud_storage_service.h"
#include "services/cloud/image_cloud_support.h"
#include "services/images/image_sync_service.h"
#include "services/mentor_service.h"
#include "services/sync_service.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/image_service_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/sync_provider.h"
#include "state/providers/trade_comments_provider.h"

namespace vp::test {
namespace {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

// With the default null `body` the request goes out without one, which is how the GET reads use
// it. Any other value is dumped to JSON text. The identity comes from `as`, so the same path can
// be asked as A, M or B and the answers compared.
HttpCall sharingCall(const CloudSession& as, QByteArray method, const std::string& path, const ojson& body = nullptr) {
  HttpCall call;
  call.method = std::move(method);
  call.path = QString::fromStdString(path);
  if (!body.is_null()) call.body = QByteArray::fromStdString(body.dump());
  call.headers = {{"Content-Type", "application/json"}};
  call.bearer = as.accessToken;
  return call;
}

// SetUp builds the cloud side (three users, two relationships). `makeDevice` then builds A's side
// and must run before anything touches `screen`, `client`, `device` or `window`. After that a test
// drives the setup card, waits on the event loop for a snack bar, and compares the local database
// with the cloud's rows and with what each user may read over HTTP.
class SetupSharingCloudTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cloud.resetData();
    a = cloud.makeUser();
    m = cloud.makeUser();
    b = cloud.makeUser();
    // M issues one code per mentee. If a call fails, `function` returns null, and turning its
    // "code" into a string throws, so the test does not go on with half a relationship.
    const std::string code = function(m, "mentor-invite", {{"action", "create-code"}})["code"];
    relationship = function(a, "mentor-invite", {{"action", "accept-invite"}, {"code", code}})["relationshipId"];
    // B is tied to the same mentor on purpose: B being refused later shows that a share belongs to
    // one relationship and does not spread to the mentor's other mentees.
    const std::string codeB = function(m, "mentor-invite", {{"action", "create-code"}})["code"];
    function(b, "mentor-invite", {{"action", "accept-invite"}, {"code", codeB}});
  }
  // The screen is a child of the window and holds a reference to the container, so the window has
  // to go first.
  void TearDown() override {
    window.reset();
    container.reset();
  }

  ojson function(const CloudSession& as, const std::string& name, const ojson& body) {
    const HttpReply reply = cloud.call(sharingCall(as, "POST", "/functions/v1/" + name, body));
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    return reply.status == 200 ? reply.json() : ojson();
  }
  // Expects 200 even where the caller wants no rows: a user without access gets an empty list
  // here, not an error status. An error also returns an empty set, but it has already failed the
  // test by then, so it can't pass for a correct refusal. Each path must select `id`.
  std::set<std::string> ids(const CloudSession& as, const std::string& path) {
    const HttpReply reply = cloud.call(sharingCall(as, "GET", path));
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    std::set<std::string> out;
    if (reply.status == 200)
      for (const auto& row : reply.json()) out.insert(row.at("id").get<std::string>());
    return out;
  }
  // One string serves three places: `storage_path` in the local rows, the file below `objects/` in
  // the server's data folder, and the path sent to `storage-url`. They have to agree, or the
  // upload and download checks look at different objects.
  std::string key(const std::string& name) const { return "users/" + a.userId + "/setups/st1/" + name; }

  // A's machine over `baseUrl`, with the setup, its two pictures and the relationship.
  void makeDevice(const QString& baseUrl) {
    device = std::make_unique<Device>(a.userId);
    auto& c = device->db->connection();
    c.run("INSERT INTO setups (id, user_id, identifier, name, sort_order, created_at, updated_at) "
          "VALUES ('st1', ?, 'FVG', 'Fair Value Gap', 0, 0, 0)",
          a.userId);
    // The pictures are real PNG files because the share uploads them from `local_path`.
    // `uploaded_at` is left out of the insert, so a later count of rows where it is set tells how
    // many the share uploaded.
    for (const char* id : {"i1", "i2"}) {
      const fs::path file = device->images() / "setups" / "st1" / (std::string(id) + ".png");
      fs::create_directories(file.parent_path());
      QImage image(64, 64, QImage::Format_RGB32);
      image.fill(qRgb(30, 90, 60));
      ASSERT_TRUE(image.save(QString::fromStdString(file.string())));
      c.run("INSERT INTO setup_images (id, setup_id, user_id, storage_path, local_path, file_name, category, "
            "sort_order, created_at) VALUES (?, 'st1', ?, ?, ?, ?, 'general', 0, 0)",
            std::string(id), a.userId, key(std::string(id) + ".png"), file.string(), std::string(id) + ".png");
    }
    // The local row takes the id the server gave when the invite was accepted, so a share row
    // pushed from here names a connection the cloud knows.
    c.run("INSERT INTO mentor_relationships (id, mentor_id, student_id, invite_code, status, created_at, updated_at) "
          "VALUES (?, ?, ?, 'CODE', 'active', 0, 0)",
          relationship, m.userId, a.userId);
    client = signedInClient(baseUrl, a);
    prefs = std::make_shared<PreferencesStore>(device->root / "prefs.json");
    sync = std::make_shared<SyncService>(*device->db, client, std::nullopt, prefs);
    ImageSyncService::Options options;
    options.imagesDir = device->imagesDir();
    images = std::make_shared<ImageSyncService>(device->db, std::make_shared<CloudStorageService>(client),
                                                ImageSyncService::allNamespaces(), options);
    // The mentor service gets the same database, client, sync and image services that the
    // container hands to the screen, so what the card does shows up in the objects the tests
    // inspect.
    mentor = std::make_shared<MentorService>(device->db, client, sync, images);
    container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        state::databaseProvider.overrideWithValue(device->db),
        state::preferencesStoreProvider.overrideWithValue(prefs),
        state::currentUserIdProvider.overrideWithValue(a.userId),
        state::syncServiceProvider.overrideWithValue(sync),
        state::imageSyncServiceProvider.overrideWithValue(images),
        state::mentorServiceProvider.overrideWithValue(std::shared_ptr<MentorService>(mentor))});
    window = std::make_unique<QWidget>();
    window->resize(1000, 700);
    screen = new SetupsScreen(*container, {}, window.get());
    screen->setGeometry(window->rect());
    window->show();
    // The tests call `cardFor("st1")->choose(...)` without a null check, so the card has to exist
    // before this returns.
    cloud.waitUntil([this] { return screen->cardFor("st1") != nullptr; });
  }
  QStringList snacks() const {
    QStringList out;
    for (auto* label : window->findChildren<QLabel*>(QStringLiteral("vpSnackBar"))) out << label->text();
    return out;
  }
  // Matches by prefix because the failure message carries a varying detail after "Failed to share
  // setup: ".
  void waitForSnack(const QString& prefix) {
    cloud.waitUntil([&] {
      for (const auto& s : snacks())
        if (s.startsWith(prefix)) return true;
      return false;
    });
  }
  // A 200 without a `url` in the body is reported as 404, so a result of 200 means a download
  // address was really handed out. The picture itself is not fetched.
  int downloadStatus(const CloudSession& as, const std::string& objectKey) {
    const HttpReply reply =
        cloud.call(sharingCall(as, "POST", "/functions/v1/storage-url", {{"action", "download"}, {"path", objectKey}}));
    if (reply.status == 200 && !reply.json().contains("url")) return 404;
    return reply.status;
  }
  // A query that yields no value gives -1, which can't be mistaken for an expected count of 0.
  int64_t localCount(const std::string& sql) { return device->db->connection().queryInt(sql).value_or(-1); }
  // A's device over a server whose access tokens live a few seconds, once A's token has run
  // out; with `revoke` the session behind it is ended on the server too, so no refresh helps.
  void makeDeviceWithAnExpiredToken(bool revoke) {
    // The device signs in while the server is up, and the session it gets runs out 3 seconds
    // later.
    makeDevice(cloud.startExtraServer([](cloud::ServerConfig& c) { c.accessTokenLifetimeSeconds = 3; }));
    const int64_t expiresAt = client->currentSession()->expiresAt;
    // The expiry is read once, before the wait, so the target stays put even if the session is
    // replaced meanwhile. Both sides are whole seconds and the comparison is strict: with an
    // expiry of 1000 the wait ends at 1001.
    cloud.waitUntil([expiresAt] { return QDateTime::currentSecsSinceEpoch() > expiresAt; });
    // Has to follow `makeDevice`, whose sign-in needs a session to end. It removes A's sessions
    // alone, so M can still query the server afterwards.
    if (revoke) cloud.sql("delete from auth.sessions where user_id = '" + a.userId + "'");
  }

  CloudFixture& cloud = CloudFixture::instance();
  CloudSession a, m, b;
  std::string relationship;
  // Members are destroyed in reverse order, so the services declared below go before the client
  // and the device whose database they use.
  std::unique_ptr<Device> device;
  std::shared_ptr<backend::CloudClient> client;
  std::shared_ptr<PreferencesStore> prefs;
  std::shared_ptr<SyncService> sync;
  std::shared_ptr<ImageSyncService> images;
  std::shared_ptr<MentorService> mentor;
  std::unique_ptr<state::ProviderContainer> container;
  std::unique_ptr<QWidget> window;
  // Owned by `window`; null until `makeDevice` has run.
  SetupsScreen* screen = nullptr;
  LineCapture lines;
};

TEST_F(SetupSharingCloudTest, AShareReachesTheMentorOnlyAndItsWithdrawalEndsIt) {
  makeDevice(cloud.baseUrl());
  screen->cardFor("st1")->choose(QStringLiteral("_share"));
  waitForSnack(QStringLiteral("Setup shared with mentor"));
  EXPECT_FALSE(lines.has("MentorService.shareSetups push error: "));
  // Uploaded and marked, pushed, and the share row on both sides.
  EXPECT_EQ(localCount("SELECT COUNT(*) FROM setup_images WHERE uploaded_at IS NOT NULL"), 2);
  for (const char* name : {"i1.png", "i2.png"})
    EXPECT_TRUE(fs::exists(cloud.serverConfig().dataDir.toStdString() + "/objects/" + key(name))) << name;
  EXPECT_EQ(localCount("SELECT COUNT(*) FROM shared_setups WHERE setup_id = 'st1'"), 1);
  // The id created on the device is used to find the cloud row, which shows that both sides hold
  // the same share and not two separate ones.
  const std::string shareId =
      device->db->connection().queryText("SELECT id FROM shared_setups WHERE setup_id = 'st1'").value_or("");
  EXPECT_EQ(cloud.sql("select connection_id || '/' || setup_id from public.shared_setups where id = '" + shareId + "'"),
            std::vector<std::string>{relationship + "/st1"});
  EXPECT_EQ(ids(a, "/rest/v1/setup_images?select=id&setup_id=eq.st1"), (std::set<std::string>{"i1", "i2"}));
  // The card is waited for on its own, since its shared mark need not have changed yet when the
  // snack bar appears.
  cloud.waitUntil([this] { return screen->cardFor("st1")->shared(); });

  // M reads the setup and its images, and may fetch a picture.
  EXPECT_EQ(ids(m, "/rest/v1/setups?select=id&id=eq.st1"), std::set<std::string>{"st1"});
  EXPECT_EQ(ids(m, "/rest/v1/setup_images?select=id&setup_id=eq.st1"), (std::set<std::string>{"i1", "i2"}));
  EXPECT_EQ(downloadStatus(m, key("i1.png")), 200);
  // B, another mentee of M, reads none of it.
  EXPECT_TRUE(ids(b, "/rest/v1/setups?select=id&id=eq.st1").empty());
  EXPECT_TRUE(ids(b, "/rest/v1/setup_images?select=id&setup_id=eq.st1").empty());
  EXPECT_TRUE(ids(b, "/rest/v1/shared_setups?select=id").empty());
  EXPECT_EQ(downloadStatus(b, key("i1.png")), 403);

  // Withdrawn from the card: gone on both sides, and M reads no more.
  screen->cardFor("st1")->choose(QStringLiteral("_disconnect"));
  waitForSnack(QStringLiteral("Setup disconnected from mentor"));
  cloud.waitUntil([this] { return !screen->cardFor("st1")->shared(); });
  EXPECT_EQ(localCount("SELECT COUNT(*) FROM shared_setups"), 0);
  EXPECT_EQ(cloud.sql("select count(*) from public.shared_setups"), std::vector<std::string>{"0"});
  EXPECT_FALSE(lines.has("MentorService.removeSharedSetup push error: "));
  // M asks with the same access token as before, so the withdrawal takes effect without a new
  // sign-in.
  EXPECT_TRUE(ids(m, "/rest/v1/setups?select=id&id=eq.st1").empty());
  EXPECT_EQ(downloadStatus(m, key("i1.png")), 403);
}

TEST_F(SetupSharingCloudTest, AServerGoneMidShareShowsTheErrorAndKeepsTheLocalRow) {
  const QString extra = cloud.startExtraServer([](auto&) {});
  makeDevice(extra);
  // Stopped after `makeDevice`, which needs the server to sign in, and before the share is chosen.
  cloud.stopExtraServers();
  screen->cardFor("st1")->choose(QStringLiteral("_share"));
  waitForSnack(QStringLiteral("Failed to share setup: "));
  EXPECT_FALSE(snacks().contains(QStringLiteral("Setup shared with mentor")));
  EXPECT_TRUE(lines.has("MentorService.shareSetups push error: "));
  // The local row does not depend on the push: one share here, none in the cloud.
  EXPECT_EQ(localCount("SELECT COUNT(*) FROM shared_setups WHERE setup_id = 'st1'"), 1);
  EXPECT_EQ(cloud.sql("select count(*) from public.shared_setups"), std::vector<std::string>{"0"});
}

TEST_F(SetupSharingCloudTest, AnExpiredTokenIsRefreshedDuringTheShare) {
  makeDeviceWithAnExpiredToken(false);
  // Copied before the share, since the refresh replaces the session's token.
  const std::string expired = client->currentSession()->accessToken;
  screen->cardFor("st1")->choose(QStringLiteral("_share"));
  waitForSnack(QStringLiteral("Setup shared with mentor"));
  EXPECT_NE(client->currentSession()->accessToken, expired);
  EXPECT_FALSE(lines.has("MentorService.shareSetups push error: "));
  EXPECT_EQ(localCount("SELECT COUNT(*) FROM setup_images WHERE uploaded_at IS NOT NULL"), 2);
  EXPECT_EQ(cloud.sql("select setup_id from public.shared_setups"), std::vector<std::string>{"st1"});
  // A pushed through the extra server and M reads through the main one; both work on the same
  // database.
  EXPECT_EQ(ids(m, "/rest/v1/setups?select=id&id=eq.st1"), std::set<std::string>{"st1"});
}

TEST_F(SetupSharingCloudTest, AnExpiredTokenThatCannotBeRefreshedFailsTheShareAndKeepsTheLocalRow) {
  makeDeviceWithAnExpiredToken(true);
  screen->cardFor("st1")->choose(QStringLiteral("_share"));
  waitForSnack(QStringLiteral("Failed to share setup: "));
  EXPECT_FALSE(snacks().contains(QStringLiteral("Setup shared with mentor")));
  EXPECT_EQ(localCount("SELECT COUNT(*) FROM shared_setups WHERE setup_id = 'st1'"), 1);
  EXPECT_EQ(cloud.sql("select count(*) from public.shared_setups"), std::vector<std::string>{"0"});
  // Without a share row in the cloud M sees nothing, although A's device lists the setup as
  // shared.
  EXPECT_TRUE(ids(m, "/rest/v1/setups?select=id&id=eq.st1").empty());
}

}  // namespace
}  // namespace vp::test

