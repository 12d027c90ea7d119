// Sharing a study with a mentor end to end against the cloud server: mentee A shares a
// trade study of 200 entries, 10 of them with screenshots, from its card (uploads, the
// template, columns, group, study and entries pushed, the share rows written on both sides);
// mentor M reads it and may download a screenshot; user B reads none of it and cannot write
// a share row for it; after A stops sharing M reads it no more. A server gone mid-share ends
// in the red snack bar with the local share row kept for the retry.
#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "data/preferences/preferences_store.h"
#include "presentation/screens/research/research_screen.h"
#include "presentation/screens/research/study_card.h"
#include "server_config.h"
#include "services/cloud/cloud_storage_service.h"
#include "services/cloud/image_cloud_support.h"
#include "services/images/image_sync_service.h"
#include "services/mentor_service.h"
#include "services/sync_service.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/image_service_provider.h"
#include "state/providers/mentor_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/sync_provider.h"

namespace vp::test {
namespace {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

constexpr int kStudyEntries = 200;
constexpr int kStudyShots = 10;

// With no body argument the default nullptr becomes a JSON null and the request carries no body,
// which the GET calls in count() rely on. The bearer token decides whose rights the server
// applies, so the same path can be asked as A, M or B.
HttpCall studyCall(const CloudSession& as, QByteArray method, const std::string& path, const ojson& body = nullptr) {
  HttpCall call;
  call.method = std::move(method);
  call.path = QString::fromStdString(path);
  if (!body.is_null()) call.body = QByteArray::fromStdString(body.dump());
  call.headers = {{"Content-Type", "application/json"}, {"Prefer", "return=representation"}};
  call.bearer = as.accessToken;
  return call;
}

// Holds one simulated desktop for A plus three server accounts. SetUp makes only the server side;
// a test calls makeDevice() itself, so that it can choose which server the desktop talks to, and
// must do so before using screen, device or localCount().
class ResearchSharingCloudTest : public ::testing::Test {
 protected:
  // The fixture's server is shared between tests, so its data is cleared before the accounts are
  // made. M issues a separate code for each mentee. B therefore has a relationship with the same
  // mentor, and what B is refused later cannot be put down to B having no mentor.
  void SetUp() override {
    cloud.resetData();
    a = cloud.makeUser();
    m = cloud.makeUser();
    b = cloud.makeUser();
    const std::string code = function(m, "mentor-invite", {{"action", "create-code"}})["code"];
    relationship = function(a, "mentor-invite", {{"action", "accept-invite"}, {"code", code}})["relationshipId"];
    const std::string codeB = function(m, "mentor-invite", {{"action", "create-code"}})["code"];
    relationshipB = function(b, "mentor-invite", {{"action", "accept-invite"}, {"code", codeB}})["relationshipId"];
  }
  // The window goes first because it owns the ResearchScreen, which was built on a reference to
  // the container. Resetting the container first would leave the screen's destructor with a
  // dangling reference.
  void TearDown() override {
    window.reset();
    container.reset();
  }

  // A status other than 200 records a test failure and yields a null JSON value. Reading a string
  // field such as "code" from that null then throws, so SetUp does not go on with an empty id.
  ojson function(const CloudSession& as, const std::string& name, const ojson& body) {
    const HttpReply reply = cloud.call(studyCall(as, "POST", "/functions/v1/" + name, body));
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    return reply.status == 200 ? reply.json() : ojson();
  }
  // Counts the rows of a JSON array reply. A failed request also returns 0, but the expectation
  // above it has already failed the test, so an error cannot pass for an empty result.
  size_t count(const CloudSession& as, const std::string& path) {
    const HttpReply reply = cloud.call(studyCall(as, "GET", path));
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    return reply.status == 200 ? reply.json().size() : 0;
  }
  // Object key of entry i's screenshot, for example users/<A's id>/research/st1/e3/screenshot.png
  // for i = 3. It has to match the key the upload uses, since the tests look for the stored file
  // and ask for downloads under it.
  std::string shotKey(int i) const {
    return "users/" + a.userId + "/research/st1/e" + std::to_string(i) + "/screenshot.png";
  }

  // Builds the desktop in dependency order: rows and image files first, then the services over
  // that database, then the container, and the screen last. On return the group is open and the
  // study's card is ready for choose().
  void makeDevice(const QString& baseUrl) {
    device = std::make_unique<Device>(a.userId);
    auto& c = device->db->connection();
    c.run("INSERT INTO table_templates (id, user_id, name, is_auto_generated, created_at, updated_at) "
          "VALUES ('rt', ?, 'Research: Opening range', 1, 0, 0)",
          a.userId);
    c.run("INSERT INTO template_columns (id, template_id, display_name, data_type, sort_order, is_visible, width, "
          "created_at, updated_at) VALUES ('q1', 'rt', 'Held?', 'boolean', 0, 1, 120, 0, 0), "
          "('q2', 'rt', 'Notes', 'text', 1, 1, 120, 0, 0)");
    c.run("INSERT INTO research_groups (id, user_id, name, sort_order, created_at, updated_at) "
          "VALUES ('g1', ?, 'Morning', 0, 0, 0)",
          a.userId);
    // entry_count is written by hand and has to agree with the number of entries the loop below
    // inserts.
    c.run("INSERT INTO research_studies (id, user_id, name, group_id, template_id, source, entry_count, created_at, "
          "updated_at) VALUES ('st1', ?, 'Opening range', 'g1', 'rt', 'trades', ?, 0, 0)",
          a.userId, int64_t(kStudyEntries));
    device->db->transaction([&] {
      for (int i = 0; i < kStudyEntries; ++i) {
        // Stays empty from the eleventh entry on, so only e0 to e9 get a screenshot_path.
        std::optional<std::string> shot;
        if (i < kStudyShots) {
          const fs::path file = device->images() / "research" / ("e" + std::to_string(i) + ".png");
          fs::create_directories(file.parent_path());
          QImage image(32, 32, QImage::Format_RGB32);
          // The blue channel runs from 60 for e0 to 69 for e9, so no two screenshots have the same
          // content.
          image.fill(qRgb(30, 90, 60 + i));
          image.save(QString::fromStdString(file.string()));
          shot = file.string();
        }
        // Every third entry answers false: e0, e3 and so on up to e198 make 67 false and 133 true.
        c.run("INSERT INTO research_entries (id, study_id, user_id, data, screenshot_path, sort_order, created_at, "
              "updated_at) VALUES (?, 'st1', ?, ?, ?, ?, 0, 0)",
              "e" + std::to_string(i), a.userId, std::string(i % 3 ? R"({"q1":true})" : R"({"q1":false})"), shot,
              int64_t(i));
      }
    });
    // The local row reuses the relationship id the server returned in SetUp. The share row's
    // connection_id is later compared with that id on the server, so an invented one would not
    // match.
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
    mentor = std::make_shared<MentorService>(device->db, client, sync, images);
    // The screen gets the very instances the test holds, so an action on the card works on the
    // database that localCount() reads.
    container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        state::databaseProvider.overrideWithValue(device->db),
        state::preferencesStoreProvider.overrideWithValue(prefs),
        state::currentUserIdProvider.overrideWithValue(a.userId),
        state::syncServiceProvider.overrideWithValue(sync),
        state::imageSyncServiceProvider.overrideWithValue(images),
        state::mentorServiceProvider.overrideWithValue(std::shared_ptr<MentorService>(mentor))});
    window = std::make_unique<QWidget>();
    window->resize(1000, 700);
    screen = new ResearchScreen(*container, {}, window.get());
    screen->setGeometry(window->rect());
    window->show();
    // The group row has to be there before the group is opened, and the card has to exist and know
    // its mentor before a test shares from it. Both are polled because the screen fills in after
    // it is shown.
    cloud.waitUntil([this] { return screen->groupRows().size() == 1; });
    screen->openGroupById(std::string("g1"));
    cloud.waitUntil([this] { return screen->cardFor("st1") != nullptr && screen->cardFor("st1")->hasMentor(); });
  }
  QStringList snacks() const {
    QStringList out;
    for (auto* label : window->findChildren<QLabel*>(QStringLiteral("vpSnackBar"))) out << label->text();
    return out;
  }
  // Matches by prefix because the failure message goes on with the error text after its colon.
  void waitForSnack(const QString& prefix) {
    cloud.waitUntil([&] {
      for (const auto& s : snacks())
        if (s.startsWith(prefix)) return true;
      return false;
    });
  }
  // A 200 reply without a "url" field is reported as 404, so a result of 200 means a download link
  // was really issued.
  int downloadStatus(const CloudSession& as, const std::string& objectKey) {
    const HttpReply reply =
        cloud.call(studyCall(as, "POST", "/functions/v1/storage-url", {{"action", "download"}, {"path", objectKey}}));
    if (reply.status == 200 && !reply.json().contains("url")) return 404;
    return reply.status;
  }
  // Gives -1 when the query yields no value, which no COUNT(*) can equal.
  int64_t localCount(const std::string& sql) { return device->db->connection().queryInt(sql).value_or(-1); }

  CloudFixture& cloud = CloudFixture::instance();
  CloudSession a, m, b;
  std::string relationship, relationshipB;
  // Declared before the services so that it is destroyed after them: members go in reverse order,
  // and SyncService was handed a reference to this device's database.
  std::unique_ptr<Device> device;
  std::shared_ptr<backend::CloudClient> client;
  std::shared_ptr<PreferencesStore> prefs;
  std::shared_ptr<SyncService> sync;
  std::shared_ptr<ImageSyncService> images;
  std::shared_ptr<MentorService> mentor;
  std::unique_ptr<state::ProviderContainer> container;
  std::unique_ptr<QWidget> window;
  // Owned by window through Qt's parent link, so it is not deleted here and dangles once window is
  // reset.
  ResearchScreen* screen = nullptr;
  LineCapture lines;
};

TEST_F(ResearchSharingCloudTest, AShareReachesTheMentorOnlyAndStoppingEndsIt) {
  makeDevice(cloud.baseUrl());
  screen->cardFor("st1")->choose(QStringLiteral("_share"));
  waitForSnack(QStringLiteral("Study shared with mentor"));
  EXPECT_FALSE(lines.has("MentorService.shareStudies push error: "));
  // Uploaded, pushed, and the share row on both sides.
  EXPECT_EQ(localCount("SELECT COUNT(*) FROM research_entries WHERE screenshot_storage_path IS NOT NULL"), kStudyShots);
  for (int i = 0; i < kStudyShots; ++i)
    EXPECT_TRUE(fs::exists(cloud.serverConfig().dataDir.toStdString() + "/objects/" + shotKey(i))) << i;
  EXPECT_EQ(localCount("SELECT COUNT(*) FROM shared_studies WHERE study_id = 'st1'"), 1);
  // An empty queue shows that nothing is still waiting to be pushed.
  EXPECT_EQ(localCount("SELECT COUNT(*) FROM sync_queue"), 0);
  const std::string shareId =
      device->db->connection().queryText("SELECT id FROM shared_studies WHERE study_id = 'st1'").value_or("");
  EXPECT_EQ(cloud.sql("select connection_id || '/' || study_id from public.shared_studies where id = '" + shareId + "'"),
            std::vector<std::string>{relationship + "/st1"});
  // The snack bar does not prove that the card has been redrawn, so its shared state is polled
  // separately.
  cloud.waitUntil([this] { return screen->cardFor("st1")->shared(); });

  // M reads the template, its columns, the group, the study and every entry, and may fetch a
  // screenshot.
  const std::pair<std::string, size_t> mentorReads[] = {
      {"/rest/v1/table_templates?select=id&id=eq.rt", 1},
      {"/rest/v1/template_columns?select=id&template_id=eq.rt", 2},
      {"/rest/v1/research_groups?select=id&id=eq.g1", 1},
      {"/rest/v1/research_studies?select=id&id=eq.st1", 1},
      {"/rest/v1/research_entries?select=id&study_id=eq.st1", size_t(kStudyEntries)},
      {"/rest/v1/shared_studies?select=id", 1},
  };
  for (const auto& [path, n] : mentorReads) {
    EXPECT_EQ(count(m, path), n) << "mentor " << path;
    // Row access is filtered, not refused: B's request still has to return 200, with an empty
    // list. The storage function below answers 403 instead.
    EXPECT_EQ(count(b, path), 0u) << "other user " << path;
  }
  EXPECT_EQ(downloadStatus(m, shotKey(3)), 200);
  EXPECT_EQ(downloadStatus(b, shotKey(3)), 403);
  // B cannot write a share row naming A's study, not even on B's own relationship.
  const HttpReply forged = cloud.call(studyCall(b, "POST", "/rest/v1/shared_studies",
                                                ojson{{"id", "forged"}, {"connection_id", relationshipB},
                                                      {"study_id", "st1"}, {"created_at", "2026-01-01T00:00:00Z"}}));
  EXPECT_GE(forged.status, 400) << forged.body.toStdString();
  // Asked of the database directly, so the check does not depend on what B is allowed to see or on
  // the error reply.
  EXPECT_EQ(cloud.sql("select count(*) from public.shared_studies where id = 'forged'"), std::vector<std::string>{"0"});

  // Stopped from the card: gone on both sides, and M reads no more.
  screen->cardFor("st1")->choose(QStringLiteral("_disconnect"));
  waitForSnack(QStringLiteral("Study disconnected from mentor"));
  // cardFor() is called afresh on each poll, so no card pointer is kept across a rebuild of the
  // list.
  cloud.waitUntil([this] { return !screen->cardFor("st1")->shared(); });
  EXPECT_EQ(localCount("SELECT COUNT(*) FROM shared_studies"), 0);
  EXPECT_EQ(cloud.sql("select count(*) from public.shared_studies"), std::vector<std::string>{"0"});
  EXPECT_FALSE(lines.has("MentorService.removeSharedStudy push error: "));
  EXPECT_EQ(count(m, "/rest/v1/research_studies?select=id&id=eq.st1"), 0u);
  EXPECT_EQ(count(m, "/rest/v1/research_entries?select=id&study_id=eq.st1"), 0u);
  // The same key gave M a 200 before the stop, so this refusal comes from the ended share and not
  // from a wrong path.
  EXPECT_EQ(downloadStatus(m, shotKey(3)), 403);
}

TEST_F(ResearchSharingCloudTest, AServerGoneMidShareShowsTheErrorAndKeepsTheLocalRow) {
  const QString extra = cloud.startExtraServer([](auto&) {});
  makeDevice(extra);
  // Stopped only after makeDevice() has signed in and loaded the card, so that the share itself is
  // the step that meets the dead server.
  cloud.stopExtraServers();
  screen->cardFor("st1")->choose(QStringLiteral("_share"));
  waitForSnack(QStringLiteral("Failed to share study: "));
  EXPECT_FALSE(snacks().contains(QStringLiteral("Study shared with mentor")));
  EXPECT_TRUE(lines.has("MentorService.shareStudies push error: "));
  // The local row is written even though the push fails, which separates this outcome from a share
  // that never began.
  EXPECT_EQ(localCount("SELECT COUNT(*) FROM shared_studies WHERE study_id = 'st1'"), 1);
  EXPECT_EQ(cloud.sql("select count(*) from public.shared_studies"), std::vector<std::string>{"0"});
}

}  // namespace
}  // namespace vp::test
