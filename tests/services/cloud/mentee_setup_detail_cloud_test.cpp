// A mentee's setup detail against the real server: its image blocks' thumbnails through the
// storage function's presigned URLs (a picture, an object that is not there, bytes that are
// not a picture, a record without a path), a store that never answers within a short
// time-out, and the viewer opened from the first thumbnail of a block.
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include "presentation/screens/mentoring/tabs/mentee_screenshot_panel.h"
#include "presentation/screens/mentoring/tabs/mentee_setups_tab.h"
#include "presentation/screens/mentoring/tabs/setup_fullscreen_viewer.h"
#include "presentation/theme/app_theme.h"
#include "services/cloud/cloud_storage_service.h"
#include "services/cloud/image_cloud_support.h"
#include "state/container/provider_container.h"
#include "state/providers/cloud_storage_provider.h"
#include "state/providers/mentor_provider.h"
#include "support/screens_dir.h"
#include "support/scripted_http_server.h"

namespace vp::test {
namespace {

using std::chrono::milliseconds;

// The instance check matters when several test files in one program carry such an initializer: the
// first to run creates the application and the others leave it alone.
[[maybe_unused]] const bool kSetupDetailGuiApp = [] {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "vp_cloud_client_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) AppTheme::installDark(*new QApplication(argc, argv));
  return true;
}();

// Gives the encoded bytes of a real 320 by 200 picture in one color, so the thumbnail has
// something it can decode. The buffer writes into bytes, which is returned once the image is
// saved.
QByteArray setupDetailPng(QColor color) {
  QImage img(320, 200, QImage::Format_ARGB32);
  img.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "PNG");
  return bytes;
}

// Builds a container with two providers replaced: the storage the images come from, and the
// selected connection, which stays empty.
std::unique_ptr<state::ProviderContainer> setupDetailContainer(std::shared_ptr<CloudStorageService> storage) {
  return std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
      state::imageViewerCloudProvider.overrideWithValue(std::move(storage)),
      // No relationship: the detail reads no statistics rows.
      state::selectedConnectionIdProvider.overrideWith([](state::Ref&, const std::string&) {
        return std::make_shared<state::ValueNotifier<std::optional<std::string>>>();
      })});
}

// Runs the detail widget against the real server, with a signed-in user whose objects are written
// straight into the server's data folder.
class MenteeSetupDetailCloud : public ::testing::Test {
 protected:
  CloudFixture& fixture = CloudFixture::instance();
  CloudSession user;
  std::unique_ptr<state::ProviderContainer> container;
  std::unique_ptr<QWidget> window;

  void SetUp() override {
    fixture.resetData();
    user = fixture.makeUser();
    container = setupDetailContainer(std::make_shared<CloudStorageService>(signedInClient(fixture.baseUrl(), user)));
  }
  void TearDown() override {
    // The window goes first because the detail uses the container. Events then run for 500 ms
    // while the container and its storage service still exist, and the container is released last.
    window.reset();
    // Loads let go of end here, not in the next suite's event loop.
    QElapsedTimer drain;
    drain.start();
    while (drain.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    container.reset();
  }
  // For example, key("good") is users/<user id>/setups/s1/good.png, a path below the signed-in
  // user's own folder.
  std::string key(const std::string& name) const { return "users/" + user.userId + "/setups/s1/" + name + ".png"; }
  void writeObject(const std::string& objectKey, const QByteArray& bytes) {
    // Bypasses the upload, so a test can place bytes that are no picture or leave an object out.
    writeBytes(fixture.serverConfig().dataDir.toStdString() + "/objects/" + objectKey, bytes.toStdString());
  }
  MenteeSetupDetail* show(const Json& setup, const state::JsonMapList& images, QSize size = {900, 760}) {
    // A second call destroys the earlier window together with its detail, so pointers from the
    // earlier call are no longer valid.
    window = std::make_unique<QWidget>();
    window->resize(size);
    auto* detail = new MenteeSetupDetail(*container, setup, images, "m1", window.get());
    detail->setGeometry(QRect(QPoint(0, 0), size));
    window->show();
    QApplication::processEvents();
    return detail;
  }
  static MenteeScreenshotPanel* panelOf(QWidget* tile) { return tile->findChild<MenteeScreenshotPanel*>(); }
  void settle(const std::vector<QWidget*>& tiles) {
    // A panel that ended in an error is no longer loading either, so this waits for good and
    // failed images alike. Each tile must contain a panel, since the result of panelOf is used
    // unchecked.
    fixture.waitUntil([&] {
      return std::all_of(tiles.begin(), tiles.end(), [](QWidget* t) { return !panelOf(t)->isLoading(); });
    });
    QApplication::processEvents();
  }
};

TEST_F(MenteeSetupDetailCloud, ThumbnailsLoadThroughSignedUrlsAndTheViewerOpensAtTheTappedRecord) {
  writeObject(key("good"), setupDetailPng(QColor(0x4D, 0x9C, 0x76)));
  writeObject(key("other"), setupDetailPng(QColor(0x6F, 0xA8, 0xDC)));
  // The object for key("missing") is deliberately not written, so the four records with a path
  // cover two pictures, one absent object and one undecodable file.
  writeObject(key("garbage"), QByteArray("these bytes are no picture"));
  const Json setup = {{"id", "s1"},
                      {"identifier", "ORB"},
                      {"name", "Opening range break"},
                      {"color", "#6FA8DC"},
                      {"description", "The first 15 minutes set the range; trade its break."},
                      {"entry_rules", "Close above the range high.\nRetest holds."},
                      {"conditions_json", R"({"must_have":["Trend up"],"good":["Volume"],"avoid":["News"]})"},
                      {"custom_blocks_json", R"([{"key":"custom_1","title":"Misses","sortOrder":0}])"}};
  const state::JsonMapList images = {
      {{"id", "a"}, {"category", "good_entry"}, {"caption", "No path yet"}},
      {{"id", "b"}, {"category", "good_entry"}, {"storage_path", key("good")}, {"caption", "Clean break"}},
      {{"id", "c"}, {"category", "good_entry"}, {"storage_path", key("other")}},
      {{"id", "d"}, {"category", "custom_1"}, {"storage_path", key("missing")}, {"caption", "Not uploaded"}},
      {{"id", "e"}, {"category", "custom_1"}, {"storage_path", key("garbage")}, {"caption", "Broken file"}},
  };
  auto* detail = show(setup, images);
  ASSERT_TRUE(detail->twoColumns());
  // The custom block is at index 5, behind the built-in ones. The header counts the records, 3 and
  // 2, while the tiles are checked after the blocks are opened.
  auto* good = detail->blockWidgets()[0];
  auto* misses = detail->blockWidgets()[5];
  EXPECT_EQ(good->headerText(), "Good Entry Examples (3)");
  EXPECT_EQ(misses->headerText(), "Misses (2)");
  good->toggle();
  misses->toggle();
  QApplication::processEvents();
  ASSERT_EQ(good->tiles().size(), 2u) << "the record without a path is drawn as nothing";
  ASSERT_EQ(misses->tiles().size(), 2u);
  settle(good->tiles());
  settle(misses->tiles());
  EXPECT_FALSE(panelOf(good->tiles()[0])->hasError());
  EXPECT_FALSE(panelOf(good->tiles()[1])->hasError());
  // The two failures have different texts: one for an object that cannot be found, the other for
  // bytes that arrive but do not decode.
  EXPECT_EQ(panelOf(misses->tiles()[0])->errorText(), "Image not available");
  EXPECT_EQ(panelOf(misses->tiles()[1])->errorText(), "Failed to load image");
  window->grab().save(screensDir() + "/mentee_setup_detail_images.png");

  // The first thumbnail is the block's second record: the viewer opens there, over all three.
  QTest::mouseClick(good->tiles()[0], Qt::LeftButton, {}, QPoint(80, good->tiles()[0]->height() - 2));
  QApplication::processEvents();
  auto* viewer = window->findChild<MenteeSetupFullscreenViewer*>();
  ASSERT_NE(viewer, nullptr);
  // The tile list skips record a, so tile 0 is record b, which has index 1 among a, b and c. Using
  // the tile's own index would open the viewer at the wrong record.
  EXPECT_EQ(viewer->currentIndex(), 1);
  fixture.waitUntil([&] { return !viewer->isLoading(1); });
  EXPECT_EQ(viewer->shownError(), "");
  // Record a has no tile but can still be reached in the viewer, where it shows a message in place
  // of a picture.
  viewer->goTo(0);
  fixture.waitUntil([&] { return !viewer->isLoading(0); });
  EXPECT_EQ(viewer->shownError(), "No image path");
}

// A store that never answers: the thumbnail gives up after its short time-out.
TEST(MenteeSetupDetailScripted, ASlowStoreEndsInAConnectionError) {
  ScriptedHttpServer scripted;
  scripted.script["POST /auth/v1/token"] = ScriptedAnswer{
      200, R"({"access_token":"a","refresh_token":"r","expires_in":3600,"user":{"id":"u1","email":"a@example.com"}})"};
  // The signed URL leads back to the scripted server, at the path that is left without an answer
  // below.
  scripted.script["POST /functions/v1/storage-url"] =
      ScriptedAnswer{200, R"({"url":")" + scripted.baseUrl().toStdString() + R"(/slow"})"};
  // An entry without an answer keeps the request open, so the client's own time-out has to end it.
  scripted.script["GET /slow"] = std::nullopt;
  auto client = std::make_shared<backend::CloudClient>(backend::CloudClient::Options{
      scripted.baseUrl().toStdString(), "test-key",
      std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>()), false});
  signIn(*client, "a@example.com", "pw");
  // Limits of 2000 ms and 300 ms are passed in so that the hanging request ends soon.
  auto container = setupDetailContainer(
      std::make_shared<CloudStorageService>(client, CloudStorageTimeouts{milliseconds(2000), milliseconds(300)}));
  // Declared after the container and the server, so the window and its detail are destroyed before
  // them.
  QWidget window;
  window.resize(700, 600);
  auto* detail = new MenteeSetupDetail(*container, Json{{"id", "s1"}},
                                       {{{"category", "general"}, {"storage_path", "users/u1/setups/s1/x.png"}}},
                                       "m1", &window);
  detail->setGeometry(0, 0, 700, 600);
  window.show();
  // Index 4 is the block for the category "general", which the one image record names.
  auto* general = detail->blockWidgets()[4];
  general->toggle();
  ASSERT_EQ(general->tiles().size(), 1u);
  auto* panel = general->tiles()[0]->findChild<MenteeScreenshotPanel*>();
  // The shared fixture serves here just for its wait loop; the requests go to the scripted server.
  // The panel must leave its loading state and name the connection as the cause, not a missing or
  // broken image.
  CloudFixture::instance().waitUntil([&] { return !panel->isLoading(); });
  EXPECT_EQ(panel->errorText(), "Connection error");
}

}  // namespace
}  // namespace vp::test
