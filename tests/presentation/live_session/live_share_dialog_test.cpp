#include "presentation/widgets/live_session/live_share_dialog.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>

#include <memory>

#include "../accessibility_walk.h"
#include "../kit_test_support.h"
#include "presentation/widgets/live_session/live_session_sidebar_button.h"
#include "presentation/widgets/sidebar/sidebar_tooltip.h"
#include "services/live_session/live_session_controller.h"
#include "state/container/provider_container.h"
#include "state/providers/live_session_provider.h"
#include "state/providers/profile_provider.h"
#include "support/live_session_fakes.h"
#include "support/screens_dir.h"

namespace vp {
namespace {

using ProfileValue = state::AsyncValue<std::optional<state::Profile>>;

class LiveShareDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session->setWebBase("https://vornplix.app");
    window.resize(520, 620);
    // Scoped to the window: a bare rule would paint every child, the dialog's rows included.
    window.setObjectName(QStringLiteral("liveTestWindow"));
    window.setStyleSheet(QStringLiteral("#liveTestWindow { background: #0C0C0E; }"));
    window.show();
  }
  LiveShareDialog* open() {
    dialog = new LiveShareDialog(session, liveStartActionFor(container, session), [this] { closed = true; }, &window);
    dialog->move(40, 30);
    dialog->show();
    test::settle();
    return dialog;
  }
  void start() {
    session->startHosting("Ann", [](std::optional<live::SessionLink>, std::string) {});
    test::settle();
  }
  void grab(const char* name) {
    test::settle();
    EXPECT_TRUE(dialog->grab().save(test::screensDir() + "/" + name + ".png"));
  }
  test::RecordingTransport& room() { return *relay.transport; }

  std::shared_ptr<test::SteppedTimers> timers = std::make_shared<test::SteppedTimers>();
  test::FakeRelay relay;
  std::shared_ptr<live::LiveSessionController> session = live::LiveSessionController::withTransport(relay.factory(), timers);
  state::ProviderContainer container{std::vector<state::Override>{
      state::liveSessionControllerProvider.overrideWithValue(session),
      state::overrideProfile(ProfileValue::data(state::Profile{.displayName = "  Ann Lee "}))}};
  QWidget window;
  LiveShareDialog* dialog = nullptr;
  bool closed = false;
};

// A screen reader meets a name and a role on every control, before and during a session.
TEST_F(LiveShareDialogTest, EveryControlHasANameAndARole) {
  open();
  EXPECT_TRUE(test::namelessControls(dialog).isEmpty()) << test::namelessControls(dialog).join("\n").toStdString();
  start();
  EXPECT_TRUE(test::namelessControls(dialog).isEmpty()) << test::namelessControls(dialog).join("\n").toStdString();
}

TEST_F(LiveShareDialogTest, BeforeASessionOneStartEvenWhenPressedTwice) {
  open();
  ASSERT_NE(dialog->startButton(), nullptr);
  EXPECT_EQ(dialog->startButton()->label(), QStringLiteral("Start live session"));
  EXPECT_LE(dialog->width(), LiveShareDialog::kMaxWidth);
  grab("live_share_dialog_idle");
  relay.hold = true;
  QTest::mouseClick(dialog->startButton(), Qt::LeftButton);
  QTest::mouseClick(dialog->startButton(), Qt::LeftButton);
  test::settle();
  QTest::mouseClick(dialog->startButton(), Qt::LeftButton);
  EXPECT_EQ(relay.requests.size(), 1u);
  EXPECT_EQ(room().hostName, "Ann Lee");
  EXPECT_EQ(dialog->startButton()->label(), QStringLiteral("Starting\u2026"));
  EXPECT_TRUE(dialog->startButton()->isLoading());
  room().answer();
  test::settle();
  EXPECT_EQ(dialog->startButton(), nullptr);
  ASSERT_NE(dialog->endButton(), nullptr);
  QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(session->isActive()) << "closing the dialog leaves the session running";
}

TEST_F(LiveShareDialogTest, TheSessionViewFollowsItsViewersAndTheirPermissions) {
  start();
  open();
  ASSERT_NE(dialog->watchingPill(), nullptr);
  EXPECT_EQ(dialog->watchingPill()->text(), QStringLiteral("No viewers yet"));
  EXPECT_EQ(dialog->drawingToggle(), nullptr);
  ASSERT_NE(dialog->linkLabel(), nullptr);
  EXPECT_EQ(dialog->linkLabel()->text(), QString::fromStdString("https://vornplix.app/live#" + *session->roomId()));
  EXPECT_EQ(dialog->linkLabel()->text(), QString::fromStdString(session->viewerLink()));
  EXPECT_EQ(dialog->endButton()->fill(), QColor(0xEF, 0x44, 0x44));
  grab("live_share_dialog_no_viewers");

  room().join("V1", "Maya");
  ASSERT_NE(dialog->watchingPill(), nullptr);
  EXPECT_EQ(dialog->watchingPill()->text(), QStringLiteral("1 watching"));
  EXPECT_EQ(dialog->viewerNames(), QStringList{"Maya"});
  ASSERT_NE(dialog->drawingToggle(), nullptr);
  EXPECT_EQ(dialog->drawingToggle()->text(), QStringLiteral("Disable All"));
  ASSERT_EQ(dialog->canDrawButtons().size(), 1);
  EXPECT_EQ(dialog->canDrawButtons()[0]->text(), QStringLiteral("Can draw"));
  grab("live_share_dialog_one_viewer");

  room().join("V2", "");
  EXPECT_EQ(dialog->viewerNames(), (QStringList{"Maya", "Viewer"}));
  room().sent.clear();
  QTest::mouseClick(dialog->canDrawButtons()[1], Qt::LeftButton);
  test::settle();
  EXPECT_EQ(room().types(), std::vector<std::string>{"perm:set"});
  EXPECT_EQ(dialog->drawingToggle()->text(), QStringLiteral("Disable All")) << "one viewer may still draw";
  QTest::mouseClick(dialog->drawingToggle(), Qt::LeftButton);
  test::settle();
  EXPECT_FALSE(session->defaultCanDraw());
  EXPECT_EQ(dialog->drawingToggle()->text(), QStringLiteral("Enable All"));
  for (auto* pill : dialog->canDrawButtons()) EXPECT_EQ(pill->text(), QStringLiteral("View only"));
  grab("live_share_dialog_view_only");
  QTest::mouseClick(dialog->drawingToggle(), Qt::LeftButton);
  test::settle();
  EXPECT_TRUE(session->defaultCanDraw());
  EXPECT_EQ(session->otherPeers()[1].canDraw, true);

  QTest::mouseClick(dialog->copyAction(), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), dialog->viewerLink());
  bool snack = false;
  for (auto* l : window.findChildren<QLabel*>())
    snack = snack || (l->text() == QStringLiteral("Link copied") && l->isVisible());
  EXPECT_TRUE(snack);

  QTest::mouseClick(dialog->endButton(), Qt::LeftButton);
  test::settle();
  EXPECT_FALSE(session->isActive());
  ASSERT_NE(dialog->startButton(), nullptr);
  EXPECT_EQ(dialog->startButton()->label(), QStringLiteral("Start live session"));
}

TEST_F(LiveShareDialogTest, ARefusalShowsItsLineAndALongNameIsElided) {
  start();
  open();
  room().join("V1", std::string(10000, 'W'));
  room().refuse("room closed by the relay");
  ASSERT_NE(dialog->refusalLabel(), nullptr);
  EXPECT_EQ(dialog->refusalLabel()->text(), QStringLiteral("Relay closed: room closed by the relay"));
  EXPECT_EQ(dialog->refusalLabel()->palette().color(QPalette::WindowText), QColor(0xF0, 0x66, 0x66));
  ASSERT_EQ(dialog->viewerLabels().size(), 1);
  test::settle();
  QLabel* row = dialog->viewerLabels()[0];
  EXPECT_EQ(dialog->viewerNames()[0].size(), 10000);
  EXPECT_LT(row->text().size(), 100);
  EXPECT_TRUE(row->text().endsWith(QChar(0x2026)));
  EXPECT_LE(dialog->width(), LiveShareDialog::kMaxWidth);
  grab("live_share_dialog_refused");
}

TEST_F(LiveShareDialogTest, TheDotPillAndSidebarFollowTheRelayLink) {
  LiveSessionSidebarButton entry(container, false, &window);
  entry.setGeometry(0, 560, 220, 40);
  entry.show();
  start();
  room().link(true);
  room().join("V1", "Maya");
  room().join("V2", "Noor");
  open();
  EXPECT_EQ(dialog->watchingPill()->text(), QStringLiteral("2 watching"));
  EXPECT_EQ(dialog->relayColor(), QColor(0x4D, 0x9C, 0x76));
  EXPECT_EQ(dialog->relayLine(), nullptr);
  grab("live_share_dialog_connected");

  // The socket ended: the transport keeps only its own entry until the relay answers again.
  room().room.resize(1);
  room().presenceChanged(room().room);
  room().link(false, 3);
  test::settle();
  EXPECT_EQ(session->relayState(), live::LiveRelayState::reconnecting);
  EXPECT_EQ(dialog->watchingPill()->text(), QStringLiteral("Reconnecting\u2026"));
  EXPECT_EQ(dialog->relayColor(), QColor(0xF5, 0xB9, 0x45));
  ASSERT_NE(dialog->relayLine(), nullptr);
  EXPECT_TRUE(dialog->relayLine()->text().contains(QStringLiteral("attempt 3"))) << dialog->relayLine()->text().toStdString();
  EXPECT_EQ(entry.label(), QStringLiteral("Live \u00B7 reconnecting"));
  EXPECT_EQ(entry.badge(), 0);
  grab("live_share_dialog_reconnecting");
  EXPECT_TRUE(entry.grab().save(test::screensDir() + "/live_sidebar_reconnecting.png"));

  // Back: the relay tells who is there.
  room().link(true);
  room().join("V2", "Noor");
  test::settle();
  EXPECT_EQ(dialog->watchingPill()->text(), QStringLiteral("1 watching"));
  EXPECT_EQ(dialog->relayLine(), nullptr);
  EXPECT_EQ(entry.label(), QStringLiteral("Live \u00B7 1 watching"));

  room().refuse("Room has a host");
  test::settle();
  EXPECT_EQ(dialog->watchingPill()->text(), QStringLiteral("Disconnected"));
  EXPECT_EQ(dialog->relayColor(), QColor(0xF0, 0x66, 0x66));
  EXPECT_EQ(entry.label(), QStringLiteral("Live \u00B7 disconnected"));
  room().link(false, 1);  // nothing comes after a refusal
  test::settle();
  EXPECT_EQ(session->relayState(), live::LiveRelayState::lost);
}

TEST_F(LiveShareDialogTest, WithoutACloudTheDialogSaysSoAndOffersNoStart) {
  session = live::LiveSessionController::withTransport({}, timers);
  open();
  EXPECT_EQ(dialog->startButton(), nullptr);
  EXPECT_EQ(dialog->endButton(), nullptr);
  ASSERT_NE(dialog->needsCloudLabel(), nullptr);
  EXPECT_TRUE(dialog->needsCloudLabel()->text().startsWith(QStringLiteral("Live sessions need the cloud")));
  ASSERT_NE(dialog->closeButton(), nullptr);
  grab("live_share_dialog_no_cloud");
}

TEST_F(LiveShareDialogTest, TheSidebarEntryShowsTheSessionAndItsCollapsedTooltip) {
  struct Case {
    const char* name;
    int viewers;  // -1: no session
    QString label;
    int badge;
  } cases[] = {
      {"idle", -1, QStringLiteral("Live Session"), 0},
      {"waiting", 0, QStringLiteral("Live \u00B7 waiting for viewers"), 0},
      {"watching", 1, QStringLiteral("Live \u00B7 1 watching"), 1},
  };
  LiveSessionSidebarButton expanded(container, false, &window);
  expanded.setGeometry(0, 0, 220, 40);
  expanded.show();
  QTest::mouseMove(&window, QPoint(400, 500));  // the pointer left over from earlier cases would show the hover
  for (const auto& c : cases) {
    session->leave({});
    if (c.viewers >= 0) start();
    for (int i = 0; i < c.viewers; ++i) room().join("V" + std::to_string(i), "Maya");
    test::settle();
    EXPECT_EQ(expanded.label(), c.label) << c.name;
    EXPECT_EQ(expanded.badge(), c.badge) << c.name;
    EXPECT_EQ(expanded.live(), c.viewers >= 0) << c.name;
    EXPECT_TRUE(expanded.grab().save(test::screensDir() + "/live_sidebar_" + c.name + ".png"));
  }

  LiveSessionSidebarButton folded(container, true, &window);
  folded.setGeometry(0, 60, 75, 40);
  folded.show();
  test::settle();
  EXPECT_TRUE(folded.tooltip()->tooltipEnabled());
  EXPECT_FALSE(expanded.tooltip()->tooltipEnabled());
  test::hover(folded.tooltip());
  QTest::qWait(SidebarTooltip::kShowDelayMs + 100);
  ASSERT_NE(folded.tooltip()->bubble(), nullptr);
  EXPECT_EQ(folded.tooltip()->message(), QStringLiteral("Live \u00B7 1 watching"));
  EXPECT_TRUE(window.grab(QRect(0, 50, 320, 60)).save(test::screensDir() + "/live_sidebar_collapsed_tooltip.png"));
  test::unhover(folded.tooltip());

  // A tap opens the dialog; ending the session there puts the idle label back.
  QTest::mouseClick(folded.tooltip()->findChild<QWidget*>(QStringLiteral("liveSessionSidebarFace")), Qt::LeftButton);
  QTest::qWait(300);  // the dialog's fade-in
  auto* shown = window.findChild<LiveShareDialog*>();
  ASSERT_NE(shown, nullptr);
  ASSERT_NE(shown->endButton(), nullptr);
  QTest::mouseClick(shown->endButton(), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(expanded.label(), QStringLiteral("Live Session"));
  ASSERT_NE(shown->startButton(), nullptr);
}

}  // namespace
}  // namespace vp
