/*
 * Checks the sidebar column with provider containers that fix the team, sign-in and unread values,
 * while preferences go to a real file, so a second container on that file behaves like a restart.
 * A test creates the container, then the column, and puts the column into a window where focus,
 * tips or bubbles matter. The window becomes the column's parent, so those tests take the column
 * out again before they end. Focus rings and the tip's text are checked by reading pixels from
 * grabbed images.
 */
#include "presentation/widgets/sidebar/sidebar_nav.h"

#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <filesystem>

#include "../accessibility_walk.h"
#include "../kit_test_support.h"
#include "../pickers/screens_dir.h"
#include "data/preferences/preferences_store.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/live_session/live_session_sidebar_button.h"
#include "presentation/widgets/sidebar/sidebar_tooltip.h"
#include "state/providers/auth_state_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/sidebar_layout_provider.h"
#include "state/providers/team_provider.h"
#include "state/providers/trade_comments_unread_provider.h"

namespace vp {
namespace {

using state::AsyncValue;
using state::AuthStatus;

// The defaults describe a signed-out personal user with nothing unread, so a test names just what
// differs.
struct Variant {
  bool team = false;
  AsyncValue<AuthStatus> auth = AsyncValue<AuthStatus>::data(AuthStatus::unauthenticated);
  bool unread = false;
};

class SidebarTest : public ::testing::Test {
 protected:
  // One file per test name keeps parallel tests apart, and removing it first makes the column
  // start expanded instead of in a state left by an earlier run.
  void SetUp() override {
    _path = std::filesystem::temp_directory_path() /
            (std::string("vp_sidebar_nav_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".json");
    std::filesystem::remove(_path);
  }
  void TearDown() override { std::filesystem::remove(_path); }

  // Each call opens a new store on the same file, so whatever one container saved is what the next
  // one starts from. The other three values are fixed for the container's lifetime, so no real
  // sign-in or team lookup is involved.
  std::unique_ptr<state::ProviderContainer> container(const Variant& v = {}) {
    return std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        state::preferencesStoreProvider.overrideWithValue(std::make_shared<PreferencesStore>(_path)),
        state::isTeamProvider.overrideWithValue(v.team),
        state::authStateProvider.overrideWithValue(v.auth),
        state::hasUnreadTradeCommentsProvider.overrideWithValue(v.unread),
    });
  }
  // The column receives the container by reference, so the container has to outlive it. The tests
  // declare the container first, and locals are destroyed in reverse order.
  std::unique_ptr<SidebarNav> sidebar(state::ProviderContainer& c, int width = kSidebarExpandedWidth) {
    auto nav = std::make_unique<SidebarNav>(c);
    nav->resize(width, 620);
    nav->show();
    test::settle();
    return nav;
  }
  // The column in an active window of its own, as the shell holds it.
  static void showInWindow(SidebarNav& nav, QWidget& window) {
    window.resize(600, 700);
    // Changing the parent hides a widget, so it has to be shown again afterwards. The window would
    // now delete the column as its child although a unique_ptr owns it too, so the caller must set
    // the parent back to null before the window is destroyed.
    nav.setParent(&window);
    nav.show();
    window.show();
    QApplication::setActiveWindow(&window);
    test::settle();
  }
  std::filesystem::path _path;
};

// Tab visits the collapse button, every entry and the live-session button, each named
// for a screen reader; the entries answer as tabs, the open one checked.
TEST_F(SidebarTest, TabReachesEveryEntryAndLiveSessionAndEachHasAName) {
  auto c = container({false, AsyncValue<AuthStatus>::data(AuthStatus::authenticated), false});
  auto nav = sidebar(*c);
  nav->setCurrentIndex(1);
  QWidget window;
  showInWindow(*nav, window);
  // Focus starts on the window itself, so the first Tab goes to the first control in the column.
  window.setFocus();
  test::settle();
  ASSERT_NE(nav->liveSessionButton(), nullptr);
  QStringList names;
  // The collapse button, eleven entries and the live-session button add up to 13 stops, so 14
  // presses are enough to pass each of them once.
  for (int i = 0; i < 14; ++i) {
    test::press(Qt::Key_Tab);
    QWidget* f = QApplication::focusWidget();
    ASSERT_NE(f, nullptr);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(f);
    ASSERT_NE(iface, nullptr);
    names << iface->text(QAccessible::Name);
  }
  EXPECT_EQ(names.front(), "Collapse sidebar");
  EXPECT_TRUE(names.contains("Trades"));
  EXPECT_TRUE(names.contains("Live Session")) << names.join(", ").toStdString();
  EXPECT_TRUE(names.contains("Settings"));
  // entryFor() takes a branch index, and Trades is branch 1.
  QAccessibleInterface* trades = QAccessible::queryAccessibleInterface(nav->entryFor(1));
  EXPECT_EQ(trades->role(), QAccessible::PageTab);
  EXPECT_TRUE(trades->state().checked);
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(nav->entryFor(0))->state().checked);
  EXPECT_TRUE(test::namelessControls(&window).isEmpty()) << test::namelessControls(&window).join("\n").toStdString();
  // Gives the column back to its unique_ptr. The window was declared later and is destroyed first,
  // so otherwise it would delete the column and the pointer would delete it again.
  nav->setParent(nullptr);
}

// While sign-in is still loading the column looks the same as when signed out. The live-session
// button needs a signed-in user outside a team, so the team case goes without it although that
// user is signed in.
TEST_F(SidebarTest, EntriesOfEachVariant) {
  const QStringList normal = {"Dashboard", "Trades",   "Calendar",    "Equity Curve", "Analytics Hub", "Setups",
                              "Research",  "Prop Calc", "Connections", "Mentoring",    "Settings"};
  QStringList live = normal;
  // Position 10 is just before Settings, so the button follows Mentoring.
  live.insert(10, QStringLiteral("Live Session"));
  static const struct {
    const char* name;
    Variant variant;
  } cases[] = {
      {"signed out", {}},
      {"loading", {false, AsyncValue<AuthStatus>::loading(), false}},
      {"signed in", {false, AsyncValue<AuthStatus>::data(AuthStatus::authenticated), false}},
      {"team", {true, AsyncValue<AuthStatus>::data(AuthStatus::authenticated), false}},
  };
  // Matched to the cases by position, so both lists must keep the same order. The i == 2 below
  // refers to the signed-in case.
  const QStringList expected[] = {normal, normal, live, {"People", "Groups", "Oversight", "Settings"}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    auto c = container(cases[i].variant);
    auto nav = sidebar(*c);
    EXPECT_EQ(nav->entryLabels(), expected[i]) << cases[i].name;
    EXPECT_EQ(nav->liveSessionButton() != nullptr, i == 2) << cases[i].name;
  }
  auto team = sidebarEntries(true);
  // Oversight stands third in the team list but has branch index 14, so a branch index must not be
  // taken for a list position.
  EXPECT_EQ(team[2].branchIndex, 14);
  for (const auto& e : team) EXPECT_NE(e.branchIndex, 13);
}

// Clicking the open entry again still reports it, so the host can react to a repeated click. The
// callback here does not change the selection, so entry 2 is current for both of its clicks.
TEST_F(SidebarTest, ClicksReportTheBranchAlsoForTheSelectedEntry) {
  auto c = container();
  auto nav = sidebar(*c);
  std::vector<int> selected;
  nav->onSelect = [&](int i) { selected.push_back(i); };
  nav->setCurrentIndex(2);
  QTest::mouseClick(nav->entryFor(2), Qt::LeftButton);
  QTest::mouseClick(nav->entryFor(2), Qt::LeftButton);
  QTest::mouseClick(nav->entryFor(10), Qt::LeftButton);
  EXPECT_EQ(selected, (std::vector<int>{2, 2, 10}));
}

// The collapsed state and the tip text change within the click itself, before events are
// processed. The saved value is checked after settling, through a fresh store, so it must come
// from the file and not from memory.
TEST_F(SidebarTest, ToggleFlipsAtOnceAndIsStored) {
  auto c = container();
  auto nav = sidebar(*c);
  EXPECT_FALSE(nav->collapsed());
  EXPECT_EQ(nav->toggleButton()->toolTip(), QStringLiteral("Collapse sidebar"));
  QTest::mouseClick(nav->toggleButton(), Qt::LeftButton);
  EXPECT_TRUE(nav->collapsed());
  EXPECT_EQ(nav->toggleButton()->toolTip(), QStringLiteral("Expand sidebar"));
  test::settle();
  EXPECT_EQ(PreferencesStore(_path).getBool(state::kSidebarCollapsedKey), true);
  // A restart opens collapsed.
  auto restarted = container();
  EXPECT_TRUE(sidebar(*restarted)->collapsed());
}

TEST_F(SidebarTest, TooltipOnlyWhileCollapsedAfter400Ms) {
  auto c = container();
  auto nav = sidebar(*c);
  QWidget window;  // the bubble lives in the window
  window.resize(600, 700);
  nav->setParent(&window);
  nav->show();
  window.show();
  test::settle();
  // The tooltip object exists in the expanded column too, but it is disabled. Waiting 450 ms goes
  // beyond the 400 ms delay, so a missing bubble means that none was started.
  auto* expanded = nav->tooltipFor(3);
  ASSERT_NE(expanded, nullptr);
  EXPECT_FALSE(expanded->tooltipEnabled());
  test::hover(expanded);
  QTest::qWait(450);
  EXPECT_EQ(expanded->bubble(), nullptr);

  c->notifier(state::sidebarLayoutProvider).toggle();
  test::settle();
  nav->resize(kSidebarCollapsedWidth, 620);
  test::settle();
  // Fetched again after the toggle, since a rebuild of the column can replace the widgets behind
  // the earlier pointer.
  auto* tip = nav->tooltipFor(3);
  ASSERT_TRUE(tip->tooltipEnabled());
  test::hover(tip);
  // Two waits of 250 ms fall on either side of the delay: nothing at 250, a bubble by 500.
  QTest::qWait(250);
  EXPECT_EQ(tip->bubble(), nullptr);
  QTest::qWait(250);
  ASSERT_NE(tip->bubble(), nullptr);
  auto* bubble = tip->bubble();
  // The middle of the entry's right edge in window coordinates, the system the bubble is placed
  // in. The bubble starts 8 pixels further right, and its centre may be off by 1 through rounding.
  const QPoint right = tip->mapTo(&window, QPoint(tip->width(), tip->height() / 2));
  EXPECT_EQ(bubble->x(), right.x() + 8);
  EXPECT_NEAR(bubble->geometry().center().y(), right.y(), 1);
  // Mouse events pass through the bubble, so it cannot take the hover away from the entry beneath
  // it.
  EXPECT_TRUE(bubble->testAttribute(Qt::WA_TransparentForMouseEvents));
  test::unhover(tip);
  EXPECT_EQ(tip->bubble(), nullptr);

  // Expanding while a bubble shows hides it.
  test::hover(tip);
  QTest::qWait(450);
  ASSERT_NE(tip->bubble(), nullptr);
  // The guarded pointer turns null when the widget is destroyed, so this checks that the bubble is
  // deleted and not just hidden.
  QPointer<QWidget> shown = tip->bubble();
  c->notifier(state::sidebarLayoutProvider).toggle();
  test::settle();
  EXPECT_TRUE(shown.isNull());
  nav->setParent(nullptr);
}

// Pending means that a hover has started the delay, so the test needs no waiting. Leaving cancels
// it, and a disabled tip does not start it at all.
TEST_F(SidebarTest, TooltipStandsAloneWhenAlwaysEnabled) {
  SidebarTooltip tip(new QLabel(QStringLiteral("i")), QStringLiteral("Info text"), true, 240);
  tip.resize(20, 20);
  tip.show();
  test::hover(&tip);
  EXPECT_TRUE(tip.isPending());
  test::unhover(&tip);
  EXPECT_FALSE(tip.isPending());
  tip.setEnabledTooltip(false);
  test::hover(&tip);
  EXPECT_FALSE(tip.isPending());
}

// The badge needs unread comments and some entry other than Trades (branch 1) being open, so
// opening Trades hides it even while comments stay unread.
TEST_F(SidebarTest, UnreadBadgeRules) {
  static const struct {
    bool unread;
    int current;
    bool badge;
  } cases[] = {{true, 1, false}, {true, 0, true}, {false, 0, false}};
  for (const auto& c : cases) {
    // The trailing underscore is needed: a variable called container would hide the fixture method
    // in its own initialiser.
    auto container_ = container({false, AsyncValue<AuthStatus>::data(AuthStatus::unauthenticated), c.unread});
    auto nav = sidebar(*container_);
    nav->setCurrentIndex(c.current);
    EXPECT_EQ(nav->tradesBadgeShown(), c.badge) << c.unread << " " << c.current;
  }
  // The viewer count matters just while a session is live, and a live session without viewers gets
  // its own text instead of "0 watching".
  EXPECT_EQ(LiveSessionSidebarButton::labelFor(false, 0), QStringLiteral("Live Session"));
  EXPECT_EQ(LiveSessionSidebarButton::labelFor(true, 0), QStringLiteral("Live · waiting for viewers"));
  EXPECT_EQ(LiveSessionSidebarButton::labelFor(true, 3), QStringLiteral("Live · 3 watching"));
}

// A standard tool tip (the toggle's) shows as the kit's bubble with its text, below its
// widget in the widget's window; a child without a tip of its own shows its parent's.
TEST_F(SidebarTest, StandardToolTipsShowAsTheKitBubble) {
  auto c = container();
  auto nav = sidebar(*c);
  QWidget window;
  window.resize(600, 700);
  nav->setParent(&window);
  nav->show();
  window.show();
  test::settle();
  // Sends the tool tip event straight to the widget, which avoids the hover delay. The event needs
  // the same point in local and in global coordinates.
  auto ask = [](QWidget* w) {
    QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), w->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(w, &help);
  };
  QWidget* toggle = nav->toggleButton();
  ask(toggle);
  auto* bubble = qobject_cast<QLabel*>(activeKitToolTip());
  ASSERT_NE(bubble, nullptr);
  EXPECT_EQ(bubble->text(), QStringLiteral("Collapse sidebar"));
  EXPECT_EQ(bubble->parentWidget(), &window);
  EXPECT_TRUE(bubble->isVisible());
  EXPECT_GE(bubble->y(), toggle->mapTo(&window, QPoint(0, toggle->height())).y());
  EXPECT_TRUE(window.rect().contains(bubble->geometry()));
  const QImage shot = window.grab().toImage();
  // A bubble with the right text property could still be painted blank, so bright pixels inside
  // its area are counted as proof that the text is drawn.
  int light = 0;  // the text shows on the dark bubble
  for (int y = bubble->y(); y < bubble->geometry().bottom(); ++y)
    for (int x = bubble->x(); x < bubble->geometry().right(); ++x)
      if (shot.pixelColor(x, y).lightness() > 200) ++light;
  EXPECT_GT(light, 20);
  EXPECT_TRUE(shot.save(test::screensDir() + QStringLiteral("/sidebar_toggle_tooltip.png")));
  test::unhover(toggle);
  EXPECT_EQ(activeKitToolTip(), nullptr);

  // Declared after the window, so it is destroyed first and removes itself from the window's
  // children. The label created below belongs to it.
  QWidget owner(&window);
  owner.setToolTip(QStringLiteral("Owner tip"));
  owner.setGeometry(300, 300, 80, 30);
  auto* child = new QLabel(QStringLiteral("child"), &owner);
  owner.show();
  ask(child);
  bubble = qobject_cast<QLabel*>(activeKitToolTip());
  ASSERT_NE(bubble, nullptr);
  EXPECT_EQ(bubble->text(), QStringLiteral("Owner tip"));
  QTest::mouseClick(&owner, Qt::LeftButton);
  EXPECT_EQ(activeKitToolTip(), nullptr);
  nav->setParent(nullptr);
}

// Tab reaches the entries in order, Up and Down move between them (stopping at the ends),
// Enter and Space open the focused one; the keyboard stays on it when the column rebuilds.
TEST_F(SidebarTest, KeyboardReachesMovesAndOpensEntries) {
  auto c = container();
  auto nav = sidebar(*c);
  QList<int> opened;
  nav->onSelect = [&](int index) {
    opened << index;
    // Selecting from inside the callback rebuilds the column during the key press, which is what
    // puts the keyboard focus at risk.
    nav->setCurrentIndex(index);  // as the shell does
  };
  QWidget window;
  showInWindow(*nav, window);
  window.setFocus();
  test::settle();
  // Gives -1 when the focus is elsewhere, as on the collapse button after the first Tab.
  auto focusedBranch = [] {
    QWidget* f = QApplication::focusWidget();
    return f && f->objectName() == QStringLiteral("sidebarEntry") ? f->property("branchIndex").toInt() : -1;
  };
  // The steps build on each other: each starts where the previous one left the focus, and opened
  // lists every branch opened so far. Down from 2 moves to 3 and opens nothing, Space then opens
  // 3, and Up on entry 0 stays there.
  static const struct {
    Qt::Key key;
    int focused;  // branch index that has the keyboard afterwards
    QList<int> opened;
  } steps[] = {
      {Qt::Key_Tab, -1, {}},  // the header's collapse button comes first, in reading order
      {Qt::Key_Tab, 0, {}},   {Qt::Key_Tab, 1, {}},       {Qt::Key_Down, 2, {}},      {Qt::Key_Down, 3, {}},
      {Qt::Key_Up, 2, {}},    {Qt::Key_Return, 2, {2}},   {Qt::Key_Down, 3, {2}},     {Qt::Key_Space, 3, {2, 3}},
      {Qt::Key_Up, 2, {2, 3}}, {Qt::Key_Up, 1, {2, 3}},   {Qt::Key_Up, 0, {2, 3}},    {Qt::Key_Up, 0, {2, 3}},
      {Qt::Key_Enter, 0, {2, 3, 0}},
  };
  int i = 0;
  for (const auto& step : steps) {
    // Looked up for every step, because opening an entry rebuilds the column and the focused
    // widget may be a new one.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
    QTest::keyClick(target, step.key);
    test::settle();
    EXPECT_EQ(focusedBranch(), step.focused) << "step " << i;
    EXPECT_EQ(opened, step.opened) << "step " << i;
    ++i;
  }
  // The last entry stays put on Down; its focus ring is drawn in the accent green.
  for (int k = 0; k < 12; ++k) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  test::settle();
  // The focus was on branch 0 and ten moves lead to the last entry, so the twelve presses include
  // two that must have no effect.
  EXPECT_EQ(focusedBranch(), 10);
  QWidget* settings = nav->entryFor(10);
  ASSERT_NE(settings, nullptr);
  const QImage ring = settings->grab().toImage();
  const QColor edge = ring.pixelColor(12, settings->height() / 2);
  EXPECT_NEAR(edge.green(), 0x9C, 24) << edge.name().toStdString();
  EXPECT_GT(edge.green(), edge.red() + 40);
  EXPECT_TRUE(window.grab().toImage().save(test::screensDir() + QStringLiteral("/sidebar_keyboard.png")));
  nav->setParent(nullptr);
}

// The ring marks the keyboard only: an entry that holds the focus the window handed out
// shows none when a click on another entry rebuilds the column, and a ring the keyboard
// put there survives the rebuild.
TEST_F(SidebarTest, ARebuildKeepsTheRingAsItWas) {
  auto c = container();
  auto nav = sidebar(*c);
  nav->onSelect = [&](int index) { nav->setCurrentIndex(index); };
  QWidget window;
  showInWindow(*nav, window);
  // The ring's top edge (the selected entry's green bar sits at its left edge).
  auto ringOn = [&](int branch) {
    QWidget* entry = nav->entryFor(branch);
    const QColor edge = entry->grab().toImage().pixelColor(entry->width() / 2, 2);
    return edge.green() > edge.red() + 40;
  };
  // The focus reason decides about the ring: focus that comes with the window's activation shows
  // none, while focus moved by a key does.
  nav->entryFor(0)->setFocus(Qt::ActiveWindowFocusReason);
  test::settle();
  ASSERT_FALSE(ringOn(0));
  QTest::mouseClick(nav->entryFor(1), Qt::LeftButton, {}, nav->entryFor(1)->rect().center());
  test::settle();
  EXPECT_EQ(nav->currentIndex(), 1);
  // A mouse click selects an entry without moving the keyboard focus to it, so Dashboard keeps the
  // focus while Trades is open.
  EXPECT_TRUE(nav->entryFor(0)->hasFocus());
  EXPECT_FALSE(ringOn(0)) << "a ring on Dashboard while Trades is shown";
  EXPECT_TRUE(nav->grab().toImage().save(test::screensDir() + QStringLiteral("/sidebar_after_click.png")));

  QTest::keyClick(nav->entryFor(0), Qt::Key_Down);
  test::settle();
  ASSERT_TRUE(nav->entryFor(1)->hasFocus());
  ASSERT_TRUE(ringOn(1));
  // Selection and focus are independent: branch 3 becomes current while the focus and its ring
  // stay on branch 1 through the rebuild.
  nav->setCurrentIndex(3);
  test::settle();
  EXPECT_TRUE(nav->entryFor(1)->hasFocus());
  EXPECT_TRUE(ringOn(1));
  nav->setParent(nullptr);
}

// A dialog closing hands the focus back without a ring: the window's first entry does not
// light up (as a Tab would light it) while another page is selected.
TEST_F(SidebarTest, AClosedDialogLeavesNoRing) {
  auto c = container();
  auto nav = sidebar(*c);
  nav->onSelect = [&](int index) { nav->setCurrentIndex(index); };
  QWidget window;
  showInWindow(*nav, window);
  QTest::mouseClick(nav->entryFor(1), Qt::LeftButton, {}, nav->entryFor(1)->rect().center());
  test::settle();
  ASSERT_EQ(nav->currentIndex(), 1);
  // The dialog hands its close function to the builder. Copying it out lets the test close the
  // dialog later, from outside.
  DialogClose closeIt;
  showBlurredDialog(
      &window,
      [&](const DialogClose& close) {
        closeIt = close;
        auto* field = new QLineEdit;
        // The field takes the focus from the column, so closing the dialog has a focus to hand
        // back.
        field->setFocus();
        return field;
      },
      {});
  test::settle();
  closeIt(std::nullopt);
  test::settle();
  // Covers the first entry, the selected one and one more. The selection's green bar is at the
  // left edge, so the pixel at half the width does not mistake it for a ring.
  for (int branch : {0, 1, 2}) {
    QWidget* entry = nav->entryFor(branch);
    const QColor edge = entry->grab().toImage().pixelColor(entry->width() / 2, 2);
    EXPECT_FALSE(edge.green() > edge.red() + 40) << "a ring on entry " << branch;
  }
  EXPECT_TRUE(window.grab().toImage().save(test::screensDir() + QStringLiteral("/sidebar_after_dialog.png")));
  nav->setParent(nullptr);
}

// Pictures for review: expanded with the Trades badge and the live button, and collapsed.
TEST_F(SidebarTest, GrabsExpandedAndCollapsed) {
  // Signed in for the live-session button, and unread for the badge, which shows because branch 2
  // and not Trades is open.
  auto c = container({false, AsyncValue<AuthStatus>::data(AuthStatus::authenticated), true});
  auto nav = sidebar(*c);
  nav->setCurrentIndex(2);
  test::settle();
  EXPECT_TRUE(nav->grab().toImage().save(test::screensDir() + QStringLiteral("/sidebar_expanded.png")));
  c->notifier(state::sidebarLayoutProvider).toggle();
  nav->resize(kSidebarCollapsedWidth, 620);
  test::settle();
  const QImage collapsed = nav->grab().toImage();
  // Near the bottom of the 620 pixel column, below the entries, so this reads the plain background
  // colour of the collapsed column.
  EXPECT_EQ(collapsed.pixelColor(2, 600).name(), QStringLiteral("#0c0c0e"));
  EXPECT_TRUE(collapsed.save(test::screensDir() + QStringLiteral("/sidebar_collapsed.png")));
}

}  // namespace
}  // namespace vp
