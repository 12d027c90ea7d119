// The stock app's live session, with nothing but the backend address given at run time:
// the controller of the state container hosts on the cloud server's relay, scripted viewers
// join and leave, the image viewer publishes what it opens, the relay goes away and comes
// back, and ending tells the viewers.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QWidget>

#include <memory>

#include "presentation/widgets/annotatable_image_viewer/annotatable_image_viewer.h"
#include "presentation/widgets/annotatable_image_viewer/contain_fit_image.h"
#include "presentation/widgets/live_session/live_share_dialog.h"
#include "services/live_session/live_session_controller.h"
#include "services/live_session/live_session_relay_service.h"
#include "state/container/provider_container.h"
#include "state/providers/live_session_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "services/cloud/cloud_test_support.h"
#include "support/cloud_fixture.h"
#include "support/live_viewer.h"
#include "support/screens_dir.h"

namespace vp::test {
namespace {

using live::LiveRelayState;

// The bytes double as the picture's identity: gotScreenshot compares whole arrays, so two pictures
// in one test must differ in size or colour.
QByteArray pngOf(int w, int h, QColor fill) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(fill);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "PNG");
  return out;
}

// Holds the address in the environment for one scope. It has to be made before the container's
// providers are read, and being declared ahead of them it is destroyed after them. The destructor
// unsets the variable; it does not put back an earlier value.
struct BackendAddress {
  explicit BackendAddress(const QString& url) { qputenv("VORN_PLIX_BACKEND_URL", url.toUtf8()); }
  ~BackendAddress() { qunsetenv("VORN_PLIX_BACKEND_URL"); }
};

// The window is the parent of the viewers and dialogs the tests make. As a fixture member it
// outlives the locals of a test body, so each child is destroyed first and the window never
// deletes one that a local still owns.
class LiveSessionStockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(1000, 700);
    window.setObjectName(QStringLiteral("liveStockWindow"));
    // The id selector keeps the background on this window; a bare rule would spread to the child
    // widgets.
    window.setStyleSheet(QStringLiteral("#liveStockWindow { background: #0C0C0E; }"));
    window.show();
  }
  // An image viewer showing `png`, in viewing mode, as the trade detail opens one.
  std::unique_ptr<annotation::AnnotatableImageViewer> openViewer(state::ProviderContainer& container,
                                                                 const QByteArray& png) {
    annotation::AnnotatableImageViewerInputs in;
    // The loader answers at once, from its own copy of `png`, so it does not depend on the
    // caller's array staying alive.
    in.loadImageBytes = annotation::makeImageBytesLoader([png](annotation::ImageBytesDone done) { done({png, {}}); });
    auto v = std::make_unique<annotation::AnnotatableImageViewer>(container, annotation::ContainFitImage::fromBytes(png),
                                                                  in, &window);
    v->setGeometry(0, 0, 1000, 700);
    v->show();
    return v;
  }
  // Ids are ignored, and any earlier picture counts too: true means these bytes arrived at some
  // time, not that they are the current picture.
  bool gotScreenshot(const LiveViewer& v, const QByteArray& png) const {
    for (const auto& [id, bytes] : v.screenshots)
      if (bytes == png) return true;
    return false;
  }
  void grab(LiveShareDialog& dialog, const char* name) {
    // The predicate is never true, so events run for the full 50 ms and pending layout and
    // painting are done before the grab.
    runEventsUntil([] { return false; }, 50);
    EXPECT_TRUE(dialog.grab().save(screensDir() + "/" + name + ".png"));
  }
  QWidget window;
};

TEST_F(LiveSessionStockTest, TheBackendAddressAloneHostsAndViewersSeeJoinsLeavesTheOutageAndTheEnd) {
  CloudServerProcess server;
  server.start();
  const QString url = server.baseUrl();
  // Kept for the restart: the room address and the environment both hold this port.
  const QString port = QString::number(QUrl(url).port());
  BackendAddress address(url);
  // The host is the signed-in account: its client's token opens the room.
  const CloudSession user = CloudFixture::instance().makeUser();
  auto storage = std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>());
  auto client = makeClient(url, storage);
  ASSERT_TRUE(signIn(*client, user.email, user.password).session.has_value());
  // Only the client is replaced, to make the host signed in; the controller comes from the
  // ordinary provider.
  state::ProviderContainer container({state::supabaseClientProvider.overrideWithValue(client)});
  auto session = container.read(state::liveSessionControllerProvider);
  ASSERT_TRUE(session->canHost());
  EXPECT_EQ(session->webBase(), url.toStdString()) << "the viewer page is the backend's";

  // An empty string means success, so the variable starts as "pending" to tell "no answer yet"
  // from "no error".
  std::string error = "pending";
  session->startHosting("Ann", [&](std::optional<live::SessionLink>, std::string e) { error = e; });
  ASSERT_TRUE(runEventsUntil([&] { return error != "pending"; }));
  ASSERT_EQ(error, "");
  // A successful start is not taken as an open relay connection; the state is waited for
  // separately.
  ASSERT_TRUE(runEventsUntil([&] { return session->relayState() == LiveRelayState::connected; }));
  const QString room = QString::fromStdString(live::relayBaseFromBackend(url.toStdString())) + "/rooms/" +
                       QString::fromStdString(*session->roomId());

  LiveViewer v1(room, "V1"), v2(room, "V2");
  ASSERT_TRUE(v1.join("Maya", 1) && v2.join("Noor", 2));
  // The host leaves itself out of the count: two viewers give 2, not 3.
  ASSERT_TRUE(runEventsUntil([&] { return session->otherPeerCount() == 2; }));
  // Built when two viewers are already in, so its first text must come from the present state. The
  // same dialog stays open to the end, so the later texts show that it follows changes.
  LiveShareDialog dialog(session, liveStartActionFor(container, session), {}, &window);
  dialog.move(40, 30);
  dialog.show();
  ASSERT_NE(dialog.watchingPill(), nullptr);
  EXPECT_EQ(dialog.watchingPill()->text(), QStringLiteral("2 watching"));
  grab(dialog, "live_stock_dialog_connected");

  // Two screenshots opened one after the other, never in drawing mode: each reaches both.
  const QByteArray first = pngOf(320, 200, QColor(40, 60, 80)), second = pngOf(300, 180, QColor(90, 30, 30));
  auto viewer = openViewer(container, first);
  ASSERT_TRUE(runEventsUntil([&] { return gotScreenshot(v1, first) && gotScreenshot(v2, first); }));
  // The first viewer is destroyed before the second is made. Assignment alone would build the new
  // one while the old still existed, and two viewers would be open at once.
  viewer.reset();
  viewer = openViewer(container, second);
  ASSERT_TRUE(runEventsUntil([&] { return gotScreenshot(v1, second) && gotScreenshot(v2, second); }));
  EXPECT_FALSE(viewer->isDrawing());

  // A viewer that goes is counted out.
  v1.close();
  ASSERT_TRUE(runEventsUntil([&] { return session->otherPeerCount() == 1; }));
  EXPECT_EQ(dialog.watchingPill()->text(), QStringLiteral("1 watching"));

  // The relay goes away: the host is told, and keeps trying.
  server.kill();
  ASSERT_TRUE(runEventsUntil([&] { return session->relayState() == LiveRelayState::reconnecting; }));
  // A second attempt shows that the host goes on retrying and does not stop after one failure.
  ASSERT_TRUE(runEventsUntil([&] { return session->reconnectAttempt() >= 2; }));
  EXPECT_EQ(session->otherPeerCount(), 0) << "nobody is reachable through a relay that is down";
  EXPECT_EQ(dialog.watchingPill()->text(), QStringLiteral("Reconnecting\u2026"));
  ASSERT_NE(dialog.relayLine(), nullptr);
  grab(dialog, "live_stock_dialog_reconnecting");

  // Back on the same address: the host is in again, and the viewer that comes back counts.
  server.start({QStringLiteral("--port"), port});
  ASSERT_TRUE(runEventsUntil([&] { return session->relayState() == LiveRelayState::connected; }, 20'000));
  // A fresh object under the old id: it starts with nothing received, so the snapshot and picture
  // below can only come from this join.
  LiveViewer back(room, "V2");
  ASSERT_TRUE(back.join("Noor", 2));
  ASSERT_TRUE(runEventsUntil([&] { return session->otherPeerCount() == 1; }));
  // Both parts are awaited together because the bytes are dereferenced next.
  ASSERT_TRUE(runEventsUntil([&] { return back.snapshot != nullptr && back.snapshotBytes.has_value(); }));
  EXPECT_EQ(*back.snapshotBytes, second) << "the host answers the returning viewer with the current picture";
  EXPECT_EQ(dialog.watchingPill()->text(), QStringLiteral("1 watching"));

  // Ending tells the viewer.
  bool left = false;
  session->leave([&] { left = true; });
  // No events run between the call and this check, so the callback has to come from inside
  // leave().
  EXPECT_TRUE(left);
  ASSERT_TRUE(runEventsUntil([&] { return back.closed; }));
  // Read once the socket has closed, so the leave message must have come before the close.
  ASSERT_FALSE(back.of("peer:leave").empty());
  EXPECT_EQ(back.closeReason, QStringLiteral("Session ended"));
  EXPECT_NE(dialog.startButton(), nullptr);
}

TEST_F(LiveSessionStockTest, WithoutAnyBackendTheEntrySaysSessionsNeedTheCloud) {
  // The variable may be set in the shell that runs the tests; it is cleared before the
  // configuration is read.
  qunsetenv("VORN_PLIX_BACKEND_URL");
  if (state::backendConfigFromBuild().configured()) GTEST_SKIP() << "this build has a backend of its own";
  state::ProviderContainer container;
  auto session = container.read(state::liveSessionControllerProvider);
  EXPECT_FALSE(session->canHost());
  LiveShareDialog dialog(session, liveStartActionFor(container, session), {}, &window);
  dialog.move(40, 30);
  dialog.show();
  EXPECT_EQ(dialog.startButton(), nullptr);
  ASSERT_NE(dialog.needsCloudLabel(), nullptr);
  grab(dialog, "live_stock_dialog_no_backend");
  std::string error;
  session->startHosting("Ann", [&](std::optional<live::SessionLink>, std::string e) { error = e; });
  // No events have run since the call, so the refusal must be given inside startHosting() itself.
  EXPECT_EQ(error, live::LiveSessionController::kNeedsCloud);
}

}  // namespace
}  // namespace vp::test
