// The full-screen viewer of a mentee's setup images against the real server: a picture
// through its presigned URL, an image without a path, an object that is not there, and
// what the viewer asks the storage function again (counted on a relay in front of it).
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include "presentation/screens/mentoring/tabs/setup_fullscreen_viewer.h"
#include "presentation/theme/app_theme.h"
#include "presentation/widgets/annotation/annotation_side_toolbar.h"
#include "services/cloud/cloud_storage_service.h"
#include "services/cloud/image_cloud_support.h"
#include "state/container/provider_container.h"
#include "state/providers/cloud_storage_provider.h"
#include "support/screens_dir.h"

namespace vp::test {
namespace {

// Runs while the program's static objects are set up, before a test body starts, because a QWidget
// cannot be created without a QApplication. The platform is set only when the environment names
// none, so a value given from outside wins. An application object that exists already is kept, and
// then the theme is not installed here either.
[[maybe_unused]] const bool kSetupViewerGuiApp = [] {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication keeps references to argc and argv for its whole life, so these are static and not
  // locals of the lambda.
  static int argc = 1;
  static char name[] = "vp_cloud_client_tests";
  static char* argv[] = {name, nullptr};
  // The application is not deleted here, so it lives on until the process ends and widgets can
  // rely on it.
  if (!QCoreApplication::instance()) AppTheme::installDark(*new QApplication(argc, argv));
  return true;
}();

class MenteeSetupViewerCloud : public ::testing::Test {
 protected:
  CloudFixture& fixture = CloudFixture::instance();
  CloudSession user;
  // Stands between the viewer's client and the server, and its request count is the evidence for
  // "asked again" or "not asked".
  std::unique_ptr<CuttingRelay> relay;
  std::unique_ptr<state::ProviderContainer> container;

  void SetUp() override {
    fixture.resetData();
    user = fixture.makeUser();
    relay = std::make_unique<CuttingRelay>(portOf(fixture.baseUrl()));
    // The client signs in through the relay's address and not the server's own, so the requests of
    // the viewer's storage service pass the place where they are counted.
    container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        state::imageViewerCloudProvider.overrideWithValue(
            std::make_shared<CloudStorageService>(signedInClient(relay->baseUrl(), user)))});
  }
  void TearDown() override { container.reset(); }

  // The same string serves as the row's storage_path and as the object's place in the store, for
  // example "users/<id>/setups/s1/a.png". A picture is found only if both sides use it.
  std::string key(const std::string& name) const { return "users/" + user.userId + "/setups/s1/" + name + ".png"; }
  // Puts a PNG straight into the server's data directory. No upload goes through the relay, so a
  // test can make an object appear without changing the counts.
  void writeObject(const std::string& objectKey, QColor color) {
    QImage img(320, 200, QImage::Format_ARGB32);
    img.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    writeBytes(fixture.serverConfig().dataDir.toStdString() + "/objects/" + objectKey, bytes.toStdString());
  }
  // Counts from the start of the relay, which SetUp builds anew, so each test begins at zero.
  int urlRequests() const { return relay->countRequests("POST /functions/v1/storage-url"); }
  // The index is read again on every poll, so the wait follows the image that is current at that
  // moment. The extra round of events lets the viewer act on the finished load before the test
  // looks at it.
  void settle(MenteeSetupViewerCloud*, MenteeSetupFullscreenViewer& v) {
    fixture.waitUntil([&] { return !v.isLoading(v.currentIndex()); });
    QApplication::processEvents();
  }
  // sendEvent calls the widget's handler before it returns and needs no focus, so currentIndex()
  // may be checked directly after a key.
  void key(QWidget* w, Qt::Key k) {
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
};

TEST_F(MenteeSetupViewerCloud, StepsThroughASectionAndAsksAgainOnlyOnRetry) {
  writeObject(key("a"), QColor(0x4D, 0x9C, 0x76));
  // Index 0 has a path and an object, index 1 has no path, and index 2 has a path whose object
  // does not exist yet.
  const std::vector<Json> images = {{{"storage_path", key("a")}, {"caption", "Clean break of the range"}},
                                    {{"caption", "no path"}},
                                    {{"storage_path", key("missing")}}};
  QWidget window;
  window.resize(1200, 800);
  window.show();
  bool closed = false;
  MenteeSetupFullscreenViewer viewer(*container, images, 0, [&] { closed = true; }, &window);
  viewer.setGeometry(24, 24, 1152, 752);
  viewer.show();
  settle(this, viewer);
  ASSERT_EQ(viewer.shownError(), "");
  ASSERT_NE(viewer.imageViewer(), nullptr);
  EXPECT_EQ(viewer.toolbar()->inputs().currentNumber, 1);
  EXPECT_FALSE(viewer.toolbar()->inputs().canPrev);
  viewer.grab().save(screensDir() + "/mentee_setup_fullscreen_viewer.png");
  // The side toolbar is placed at its full size at the right edge, its buttons counted.
  EXPECT_GT(viewer.toolbar()->height(), 100);
  // QRect::right() is the last column inside the rectangle. In a viewer 1152 wide the bar ends at
  // column 1147, which leaves four free columns, 1148 to 1151.
  EXPECT_EQ(viewer.toolbar()->geometry().right(), viewer.width() - 5);
  const int afterFirst = urlRequests();
  EXPECT_EQ(afterFirst, 1);

  key(&viewer, Qt::Key_Right);
  settle(this, viewer);
  EXPECT_EQ(viewer.currentIndex(), 1);
  EXPECT_EQ(viewer.shownError(), "No image path");
  EXPECT_EQ(urlRequests(), afterFirst);  // nothing to ask for

  key(&viewer, Qt::Key_Down);
  settle(this, viewer);
  EXPECT_EQ(viewer.shownError(), "Image not available");
  // Taken after the lookup that failed, this is the base for both later claims: the same count on
  // coming back, one more after the retry.
  const int afterMissing = urlRequests();
  key(&viewer, Qt::Key_Right);  // the last image: nothing happens
  EXPECT_EQ(viewer.currentIndex(), 2);

  // The object appears meanwhile; coming back does not ask again, a retry does.
  writeObject(key("missing"), QColor(0xE0, 0x66, 0x66));
  // Two steps back from index 2, passing the pathless image at 1 and ending at 0.
  key(&viewer, Qt::Key_Left);
  key(&viewer, Qt::Key_Left);
  settle(this, viewer);
  EXPECT_EQ(viewer.currentIndex(), 0);
  EXPECT_NE(viewer.imageViewer(), nullptr);
  // Jumps over index 1. The error shown next is the remembered one, although the object is in the
  // store by now.
  viewer.goTo(2);
  settle(this, viewer);
  EXPECT_EQ(viewer.shownError(), "Image not available");
  EXPECT_EQ(urlRequests(), afterMissing);
  // Forgets the remembered failure for this index and looks the URL up once more, which now
  // succeeds.
  viewer.retryUrl(2);
  settle(this, viewer);
  EXPECT_EQ(viewer.shownError(), "");
  EXPECT_EQ(urlRequests(), afterMissing + 1);
  key(&viewer, Qt::Key_Escape);
  EXPECT_TRUE(closed);
}

TEST_F(MenteeSetupViewerCloud, OneImageHasNoStepsAndSignedOutSaysSo) {
  writeObject(key("only"), QColor(0x6F, 0xA8, 0xDC));
  MenteeSetupFullscreenViewer viewer(*container, {{{"storage_path", key("only")}}}, 0, [] {});
  viewer.resize(800, 600);
  viewer.show();
  settle(this, viewer);
  // With a single image the toolbar gets no step callback and no number, so there is nothing to
  // page with.
  EXPECT_FALSE(viewer.toolbar()->inputs().onPrev);
  EXPECT_FALSE(viewer.toolbar()->inputs().currentNumber.has_value());
  // The four paging keys must leave the index alone and start no lookup, hence still one request
  // below.
  for (Qt::Key k : {Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down}) key(&viewer, k);
  EXPECT_EQ(viewer.currentIndex(), 0);
  EXPECT_EQ(urlRequests(), 1);

  // A null service is how the provider says that nobody is signed in. The container is declared
  // before the viewer that reads it, so it is destroyed after it.
  state::ProviderContainer signedOut({state::imageViewerCloudProvider.overrideWithValue(nullptr)});
  MenteeSetupFullscreenViewer out(signedOut, {{{"storage_path", key("only")}}}, 0, [] {});
  out.resize(800, 600);
  out.show();
  settle(this, out);
  EXPECT_EQ(out.shownError(), "Not signed in");
  out.grab().save(screensDir() + "/mentee_setup_fullscreen_viewer_signed_out.png");
}

}  // namespace
}  // namespace vp::test
