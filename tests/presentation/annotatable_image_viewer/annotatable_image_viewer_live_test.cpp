/*
 * Runs image viewers against a live session whose relay and timers are fakes, and checks what is
 * sent when a viewer opens, draws, republishes or closes. Viewers are mounted in a shared window
 * on a provider container that hands them the fixture's session; what the session sends ends up in
 * relay.transport, where the tests count messages by type. The session's timers move only through
 * timers->advance(), so later chunks and laser points wait for a step. Sessions start either
 * through the toolbar and share dialog or by a direct call to the session.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <memory>

#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/annotatable_image_viewer/annotatable_image_viewer.h"
#include "presentation/widgets/annotatable_image_viewer/contain_fit_image.h"
#include "presentation/widgets/annotation/annotation_canvas.h"
#include "presentation/widgets/annotation/annotation_toolbar.h"
#include "presentation/widgets/annotation/annotation_toolbar_parts.h"
#include "presentation/widgets/live_session/live_share_dialog.h"
#include "presentation/widgets/primary_button.h"
#include "state/container/provider_container.h"
#include "state/providers/live_session_provider.h"
#include "state/providers/profile_provider.h"
#include "support/live_session_fakes.h"
#include "support/screens_dir.h"
#include "../kit_test_support.h"

namespace vp::annotation {
namespace {

using live::LiveScreenshotSource;
using live::LiveScreenshotSourceBytes;
using ProfileValue = state::AsyncValue<std::optional<state::Profile>>;

QByteArray pngOf(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(QColor(30, 34, 40));
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "PNG");
  return out;
}

class LiveViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(1200, 800);
    window.show();
    test::settle();
  }
  void TearDown() override {
    // Viewers go while the container and session they were built on still exist; settling then
    // runs whatever their closing has posted.
    viewers.clear();
    test::settle();
  }
  // Replaces the container but puts the same session into the new one. Viewers are built on
  // *container, so clear them before calling this a second time.
  void makeContainer(ProfileValue profile = ProfileValue::loading()) {
    container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        state::liveSessionControllerProvider.overrideWithValue(session), state::overrideProfile(profile)});
  }

  // loader gives image bytes only, host adds a screenshot source to them, failingHost has a source
  // that reports an error and no loader, none has neither.
  enum class Source { loader, host, failingHost, none };
  AnnotatableImageViewer* mount(Source source = Source::loader, QRect geometry = {0, 0, 1200, 800}) {
    if (!container) makeContainer();
    AnnotatableImageViewerInputs in;
    in.onAnnotationsSaved = [](std::optional<std::string>, SaveDone done) { done({true, {}}); };
    // Captured by value below, so a later change to bytes does not reach viewers already mounted.
    const QByteArray b = bytes;
    if (source == Source::loader || source == Source::host)
      in.loadImageBytes = makeImageBytesLoader([b](ImageBytesDone done) { done({b, {}}); });
    if (source == Source::host)
      in.liveScreenshotSource = [this, b](LiveSourceDone done) {
        ++hostSourceCalls;
        // The size is reported as 640 x 360 whatever the bytes hold, so a test can pass bytes that
        // are no picture.
        done(std::make_shared<LiveScreenshotSourceBytes>(b, 640, 360), {});
      };
    if (source == Source::failingHost)
      in.liveScreenshotSource = [](LiveSourceDone done) {
        done(nullptr, QStringLiteral("Trade image has no local file to share"));
      };
    viewers.push_back(std::make_unique<AnnotatableImageViewer>(*container, ContainFitImage::fromBytes(bytes), in, &window));
    // The vector owns the viewer although the window is its parent; the returned pointer is good
    // until the entry is removed.
    AnnotatableImageViewer* v = viewers.back().get();
    v->setGeometry(geometry);
    v->show();
    test::settle();
    return v;
  }
  // Callers enter drawing mode first, so that the toolbar is there to click. The dialog stays open
  // after the start, so closeDialog() has to come before the next click on the toolbar. With
  // relay.hold set, the start is still unanswered on return.
  void startFromToolbar(AnnotatableImageViewer* v) {
    QWidget* share = v->toolbar()->shareIcon();
    QTest::mouseClick(share, Qt::LeftButton, Qt::NoModifier, share->rect().center());
    test::settle();
    auto* dialog = window.findChild<LiveShareDialog*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->startButton(), nullptr);
    QTest::mouseClick(dialog->startButton(), Qt::LeftButton);
    test::settle();
  }
  void startDirectly(const std::string& name = "Host") {
    session->startHosting(name, [](std::optional<live::SessionLink>, std::string) {});
    test::settle();
  }
  void closeDialog() {
    // The corner click lands on the layer outside the dialog, which dismisses it. With no layer
    // open this only settles.
    if (auto* layer = window.findChild<OverlayLayer*>()) QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(3, 3));
    test::settle();
  }
  // Each publication sends one meta message, with the image data in separate chunk messages, so
  // this counts publications since sent was last cleared.
  size_t metas() const { return relay.transport->of("screenshot:set:meta").size(); }

  // The session is built from timers and relay, so both have to be declared above it. Members are
  // destroyed in reverse, so viewers go before the window, the container and the session.
  std::shared_ptr<test::SteppedTimers> timers = std::make_shared<test::SteppedTimers>();
  test::FakeRelay relay;
  std::shared_ptr<live::LiveSessionController> session =
      std::make_shared<live::LiveSessionController>(relay.factory(), timers);
  std::unique_ptr<state::ProviderContainer> container;
  QWidget window;
  QByteArray bytes = pngOf(640, 360);
  std::vector<std::unique_ptr<AnnotatableImageViewer>> viewers;
  int hostSourceCalls = 0;
};

TEST_F(LiveViewerTest, ASessionStartedFromTheToolbarPublishesOnceForThisAttach) {
  AnnotatableImageViewer* v = mount();
  v->enterDrawing();
  test::settle();
  startFromToolbar(v);
  ASSERT_TRUE(session->isActive());
  EXPECT_EQ(session->attachedViewerId(), v->viewerId());
  EXPECT_EQ(metas(), 1u);
  const Json meta = relay.transport->of("screenshot:set:meta")[0];
  EXPECT_EQ(meta["intrinsicWidth"], 640);
  EXPECT_EQ(meta["screenshot"]["width"], 640);
  ASSERT_TRUE(v->publishedDisplaySize());
  // The published size is the viewer's 1200 x 800 box scaled to 1000 wide: 1200 * 10 / 12 = 1000
  // and 800 * 10 / 12 = 666.67. It is not the image's shape, as 640 x 360 at that width would be
  // 562.5 high.
  EXPECT_NEAR(v->publishedDisplaySize()->width(), 1000, 1e-9);
  EXPECT_NEAR(v->publishedDisplaySize()->height(), 800 * 10.0 / 12, 1e-9);
  closeDialog();

  v->controller().setTool(DrawTool::select);  // the toolbar's close is what leaves
  QWidget* close = v->toolbar()->action("close");
  QTest::mouseClick(close, Qt::LeftButton, Qt::NoModifier, close->rect().center());
  test::settle();
  // Coming back to drawing mode in the same session is no new attach, so the count stays at 1.
  v->enterDrawing();
  test::settle();
  EXPECT_EQ(metas(), 1u);
  EXPECT_TRUE(v->toolbar()->shareIcon()->live());
}

TEST_F(LiveViewerTest, AViewerPublishesOnOpeningWithoutDrawingMode) {
  startDirectly();
  AnnotatableImageViewer* fresh = mount();
  EXPECT_EQ(session->attachedViewerId(), fresh->viewerId());
  EXPECT_EQ(metas(), 1u) << "opened in viewing mode, it publishes at once";
  EXPECT_FALSE(fresh->pendingLivePush());
  ASSERT_TRUE(fresh->publishedDisplaySize());
  EXPECT_NEAR(fresh->publishedDisplaySize()->width(), 1000, 1e-9);
  fresh->enterDrawing();
  test::settle();
  EXPECT_EQ(metas(), 1u) << "drawing mode publishes nothing more";

  // Not yet shown, it waits for its first frame.
  relay.transport->sent.clear();
  if (!container) makeContainer();
  AnnotatableImageViewerInputs in;
  const QByteArray b = bytes;
  in.loadImageBytes = makeImageBytesLoader([b](ImageBytesDone done) { done({b, {}}); });
  auto hidden = std::make_unique<AnnotatableImageViewer>(*container, ContainFitImage::fromBytes(bytes), in, &window);
  test::settle();
  EXPECT_EQ(metas(), 0u);
  EXPECT_TRUE(hidden->pendingLivePush());
  hidden->setGeometry(0, 0, 600, 400);
  hidden->show();
  test::settle();
  EXPECT_EQ(metas(), 1u);
  hidden.reset();
  test::settle();

  // A viewer that has drawn before and is back in viewing mode publishes at attach.
  session->leave({});
  test::settle();
  relay.transport->sent.clear();
  QWidget* close = fresh->toolbar()->action("close");
  QTest::mouseClick(close, Qt::LeftButton, Qt::NoModifier, close->rect().center());
  test::settle();
  ASSERT_FALSE(fresh->isDrawing());
  startDirectly();
  EXPECT_EQ(metas(), 1u);
}

TEST_F(LiveViewerTest, ViewersWithoutAnyScreenshotOrWithAFailingSourceNeverPublish) {
  startDirectly();
  AnnotatableImageViewer* none = mount(Source::none);
  none->enterDrawing();
  test::settle();
  EXPECT_EQ(metas(), 0u);
  // With no screenshot to offer, a republish sends a clear in place of a meta.
  none->republishLiveScreenshot();
  test::settle();
  EXPECT_EQ(relay.transport->of("screenshot:clear").size(), 1u);

  viewers.clear();
  relay.transport->sent.clear();
  AnnotatableImageViewer* failing = mount(Source::failingHost);
  failing->enterDrawing();
  test::settle();
  EXPECT_EQ(metas(), 0u);
  // The source's error stays silent: no snack bar shows it.
  for (auto* s : window.findChildren<QLabel*>(QStringLiteral("vpSnackBar"))) EXPECT_FALSE(s->isVisible());

  // A host source republishes a new transfer, which stops the one still sending.
  viewers.clear();
  relay.transport->sent.clear();
  // These 120000 bytes make 3 chunks, so a transfer is still under way after its first one.
  bytes = QByteArray(120000, 'x');
  AnnotatableImageViewer* host = mount(Source::host);
  host->enterDrawing();
  test::settle();
  ASSERT_EQ(metas(), 1u);
  EXPECT_EQ(relay.transport->of("screenshot:set:meta")[0]["screenshot"]["totalChunks"], 3);
  const std::string first = session->transferId().value_or("");
  host->republishLiveScreenshot();
  test::settle();
  EXPECT_EQ(metas(), 2u);
  EXPECT_NE(session->transferId().value_or(""), first);
  // Lets any chunk still queued go out. The first transfer had sent one of its 3 chunks before the
  // republish; the other two must never follow.
  timers->advance(1000);
  int ofFirst = 0;
  for (const Json& ch : relay.transport->of("screenshot:set:chunk")) ofFirst += ch["transferId"] == first;
  EXPECT_EQ(ofFirst, 1);
}

TEST_F(LiveViewerTest, DrawingAndTheLaserGoOutThroughTheSession) {
  startDirectly();
  AnnotatableImageViewer* v = mount();
  v->enterDrawing();
  test::settle();
  AnnotationCanvas* c = v->canvas();
  // p is an image point and is turned into a canvas position here. Qt reports a move with no
  // button of its own while buttons still holds the pressed one, and a release with buttons
  // already empty.
  auto send = [&](QEvent::Type type, Offset p, Qt::MouseButtons buttons) {
    const QPointF at = c->toCanvas(p);
    QMouseEvent e(type, at, c->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(c, &e);
  };
  v->controller().setTool(DrawTool::rectangle);
  send(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
  send(QEvent::MouseMove, {200, 160}, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {200, 160}, Qt::NoButton);
  // The whole drag yields one annotation, stamped with this participant's id.
  const auto adds = relay.transport->of("annotation:add");
  ASSERT_EQ(adds.size(), 1u);
  EXPECT_EQ(adds[0]["drawing"]["type"], "rectangle");
  EXPECT_EQ(adds[0]["drawing"]["authorId"], *session->participantId());

  v->controller().setTool(DrawTool::pencilTemp);
  send(QEvent::MouseButtonPress, {300, 100}, Qt::LeftButton);
  for (int i = 0; i < 10; ++i) send(QEvent::MouseMove, {300.0 + i * 5, 100}, Qt::LeftButton);
  // Laser points are gathered until the timer steps: the press and ten moves leave as one message,
  // and start marks it as the beginning of a stroke.
  timers->advance(66);
  const auto points = relay.transport->of("laser:point");
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0]["start"], true);
  send(QEvent::MouseButtonRelease, {345, 100}, Qt::NoButton);
}

TEST_F(LiveViewerTest, TheLaterOfTwoViewersAttachesAndClosingItLeavesTheSessionWithoutOne) {
  startDirectly();
  AnnotatableImageViewer* panel = mount(Source::loader, {0, 0, 500, 400});
  AnnotatableImageViewer* full = mount(Source::loader, {0, 0, 1200, 800});
  EXPECT_EQ(session->attachedViewerId(), full->viewerId());
  // The panel still counts itself as attached even though the session now points at the other
  // viewer.
  EXPECT_TRUE(panel->liveAttached());
  full->enterDrawing();
  test::settle();
  ASSERT_EQ(metas(), 2u) << "each published as it opened";
  // Destroying the attached viewer clears the shared screenshot and does not hand the session back
  // to the panel.
  viewers.pop_back();  // the full-screen viewer closes
  test::settle();
  EXPECT_FALSE(session->attachedViewerId());
  EXPECT_EQ(relay.transport->of("screenshot:clear").size(), 1u);
  panel->enterDrawing();
  test::settle();
  EXPECT_FALSE(session->attachedViewerId()) << "the other one does not attach again in this session";
  EXPECT_EQ(metas(), 2u);
}

TEST_F(LiveViewerTest, TheHostNameComesFromTheProfileElseHost) {
  // A profile still loading, no profile, no name and a name of blanks all fall back to Host;
  // otherwise the blanks around the name are cut.
  struct Case {
    const char* name;
    ProfileValue profile;
    std::string host;
  } cases[] = {
      {"still loading", ProfileValue::loading(), "Host"},
      {"signed out", ProfileValue::data(std::nullopt), "Host"},
      {"no display name", ProfileValue::data(state::Profile{}), "Host"},
      {"blanks only", ProfileValue::data(state::Profile{.displayName = "  \t "}), "Host"},
      {"a name", ProfileValue::data(state::Profile{.displayName = "  Ann Lee "}), "Ann Lee"},
  };
  for (const Case& c : cases) {
    // The order matters: the viewer goes before its container is replaced, and the running session
    // ends so that the next start is accepted. On the first pass there is nothing to end. Clearing
    // requests makes requests[0] this case's own.
    viewers.clear();
    session->leave({});
    relay.requests.clear();
    makeContainer(c.profile);
    AnnotatableImageViewer* v = mount();
    v->enterDrawing();
    test::settle();
    startFromToolbar(v);
    ASSERT_EQ(relay.requests.size(), 1u) << c.name;
    EXPECT_EQ(relay.requests[0].hostName(), c.host) << c.name;
    closeDialog();
  }
}

TEST_F(LiveViewerTest, TheShareDialogShowsTheStartAndTheRunningSession) {
  session->setWebBase("https://vornplix.app");
  AnnotatableImageViewer* v = mount();
  v->enterDrawing();
  test::settle();
  // A start still waiting for the relay: the button reads "Starting…" and is disabled.
  relay.hold = true;
  startFromToolbar(v);
  auto* dialog = window.findChild<LiveShareDialog*>();
  ASSERT_NE(dialog, nullptr);
  ASSERT_NE(dialog->startButton(), nullptr);
  EXPECT_FALSE(dialog->startButton()->isEnabled());
  EXPECT_EQ(dialog->startButton()->label(), QStringLiteral("Starting\u2026"));
  QTest::qWait(250);  // the dialog's fade-in
  EXPECT_TRUE(window.grab().save(test::screensDir() + "/live_share_dialog_starting.png"));
  // The subscribe fails: the session was set up, so the dialog shows it.
  relay.transport->answer(std::string("Relay closed: policy violation"));
  test::settle();
  EXPECT_TRUE(session->isActive());
  // A null start button is how this test tells that the dialog shows a running session.
  EXPECT_EQ(dialog->startButton(), nullptr);
  // The dialog stays open and follows the session, so the same pointer serves through leave,
  // restart and end.
  session->leave({});
  test::settle();
  ASSERT_NE(dialog->startButton(), nullptr);
  EXPECT_TRUE(dialog->startButton()->isEnabled());
  EXPECT_TRUE(window.grab().save(test::screensDir() + "/live_share_dialog_before.png"));

  // Without this the second start would wait like the first.
  relay.hold = false;
  QTest::mouseClick(dialog->startButton(), Qt::LeftButton);
  test::settle();
  ASSERT_TRUE(session->isActive());
  // Names are listed in the order of joining, and the host is not among them.
  relay.transport->join("p2", "Maya");
  relay.transport->join("p3", "Jon");
  test::settle();
  EXPECT_EQ(dialog->viewerNames(), (QStringList{"Maya", "Jon"}));
  ASSERT_NE(dialog->linkLabel(), nullptr);
  EXPECT_TRUE(dialog->linkLabel()->text().contains(QString::fromStdString(*session->roomId())));
  EXPECT_TRUE(window.grab().save(test::screensDir() + "/live_share_dialog_during.png"));

  // A second start fails with the session's own error.
  std::string error;
  // The refusal arrives before the call returns, so error can be read without settling. The
  // running session goes on and is ended through the dialog below.
  session->startHosting("Again", [&](std::optional<live::SessionLink>, std::string e) { error = e; });
  EXPECT_EQ(error, "LiveSessionController: session already active");

  QTest::mouseClick(dialog->endButton(), Qt::LeftButton);
  test::settle();
  EXPECT_FALSE(session->isActive());
  ASSERT_NE(dialog->startButton(), nullptr);
  EXPECT_TRUE(dialog->startButton()->isEnabled());
  closeDialog();
}

}  // namespace
}  // namespace vp::annotation
