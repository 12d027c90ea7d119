/*
 * Checks the app menu in two ways: the placement rule as a plain function with fixed numbers, and
 * the shown menu through real clicks in a window. showAppMenu() hands back its outcome through a
 * callback, and openAppMenuPanel() gives the open panel, or null when there is none. The fixture
 * builds on that pair, reading the rows from the current panel and dismissing any menu a test
 * leaves open. The kebab button tests cover the same path when items are given up front and when
 * they arrive later.
 */
#include <gtest/gtest.h>

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "kit_test_support.h"
#include "support/screens_dir.h"
#include "presentation/widgets/app_menu.h"

namespace vp {
namespace {

// `expected` lists the distances from the left, top, right and bottom edges, in that order. An
// empty one means that the menu is not tied to that edge.
struct PlacementCase {
  const char* name;
  QPoint anchor;
  int items;
  bool leftward;
  int maxWidth;
  AppMenuPlacement expected;
};

TEST(AppMenu, PlacementTable) {
  const QSize screen(1000, 800);
  // The screen is 1000 by 800. An upward menu anchored at y 700 gets a bottom distance of 800 -
  // 700 = 100, and a leftward one at x 600 gets a right distance of 1000 - 600 = 400. With only
  // 100 px to the side and a maximum width of 260, the menu is held 8 px from the edge instead.
  const PlacementCase cases[] = {
      {"fits below and right", {100, 100}, 3, false, 260, {100, 100, {}, {}}},
      {"four items 100 above the bottom open upward", {100, 700}, 4, false, 260, {100, {}, {}, 100}},
      {"rightward 100 from the right edge is pinned 8 from it", {900, 100}, 2, false, 260, {{}, 100, 8, {}}},
      {"leftward 100 from the left edge is pinned 8 from it", {100, 100}, 2, true, 260, {8, 100, {}, {}}},
      {"leftward with room ends at the anchor", {600, 100}, 2, true, 260, {{}, 100, 400, {}}},
      {"no items opens at the anchor", {100, 792}, 0, false, 200, {100, 792, {}, {}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(placeAppMenu(screen, c.anchor, c.items, c.leftward, c.maxWidth), c.expected) << c.name;
}

class AppMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(800, 600);
    window.show();
    test::settle();
  }
  void TearDown() override {
    // The open menu is reached through free functions, not through the fixture, so it is closed
    // here before the window it was shown in goes away.
    dismissAppMenu();
    test::settle();
  }
  // Asks the panel anew each time and gives an empty list when no menu is open. Dividers are not
  // counted: four items with one divider make three rows.
  QList<QWidget*> rows() const {
    return openAppMenuPanel() ? openAppMenuPanel()->findChildren<QWidget*>("vpAppMenuRow") : QList<QWidget*>{};
  }
  QWidget window;
};

TEST_F(AppMenuTest, ChoosingARowReturnsItsValueAndDisabledRowsDoNothing) {
  // The outer optional tells whether the callback ran at all. The inner one is empty when the menu
  // was dismissed without a choice.
  std::optional<std::optional<QVariant>> result;
  const QList<AppMenuItem> items = {{1, "Edit"}, AppMenuItem::divider(), {2, "Locked", Glyph::none, false},
                                    {3, "Delete", Glyph::trash, true, true}};
  showAppMenu(window.mapToGlobal(QPoint(50, 50)), &window, items, [&](auto v) { result = v; });
  ASSERT_NE(openAppMenuPanel(), nullptr);
  ASSERT_EQ(rows().size(), 3);
  QTest::mouseClick(rows()[1], Qt::LeftButton);  // disabled
  test::settle();
  EXPECT_FALSE(result.has_value());
  EXPECT_NE(openAppMenuPanel(), nullptr);
  QTest::mouseClick(rows()[2], Qt::LeftButton);
  test::settle();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->value().toInt(), 3);
  EXPECT_EQ(openAppMenuPanel(), nullptr);
}

TEST_F(AppMenuTest, SecondMenuDismissesTheFirstAndAnOutsideTapDismissesWithNone) {
  std::optional<std::optional<QVariant>> first, second;
  showAppMenu(window.mapToGlobal(QPoint(50, 50)), &window, {{1, "A"}}, [&](auto v) { first = v; });
  showAppMenu(window.mapToGlobal(QPoint(200, 50)), &window, {{2, "B"}}, [&](auto v) { second = v; });
  // No events are processed between the two calls, so the first menu must get its empty answer
  // while the second is being opened.
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(first->has_value());
  EXPECT_FALSE(second.has_value());
  QWidget* layer = window.findChild<QWidget*>("vpAppMenuLayer", Qt::FindDirectChildrenOnly);
  ASSERT_NE(layer, nullptr);
  // Clicks whatever widget covers this spot, which is far from a panel opened near (200, 50).
  QTest::mouseClick(window.childAt(700, 500), Qt::LeftButton, {}, QPoint(700, 500));
  test::settle();
  ASSERT_TRUE(second.has_value());
  EXPECT_FALSE(second->has_value());
  EXPECT_EQ(openAppMenuPanel(), nullptr);
}

TEST_F(AppMenuTest, LongLabelsAreCutAtMaxWidth) {
  // The last two arguments are the leftward flag and the maximum width. The menu stays open until
  // TearDown, and no callback is given.
  showAppMenu(window.mapToGlobal(QPoint(10, 10)), &window, {{1, QString(200, 'x')}}, {}, false, 200);
  ASSERT_NE(openAppMenuPanel(), nullptr);
  EXPECT_EQ(openAppMenuPanel()->width(), 200);
}

TEST_F(AppMenuTest, KebabOpensBelowItselfAndReportsTheChoice) {
  auto* kebab = new AppKebabButton(&window);
  kebab->move(100, 100);
  kebab->show();
  QVariant chosen;
  kebab->setItems(QList<AppMenuItem>{{7, "Rename"}});
  kebab->setOnSelected([&](const QVariant& v) { chosen = v; });
  QTest::mouseClick(kebab, Qt::LeftButton);
  ASSERT_NE(openAppMenuPanel(), nullptr);
  // The panel keeps the button's left edge and starts at y 132, which is 32 px below the button's
  // top.
  EXPECT_EQ(openAppMenuPanel()->pos(), QPoint(100, 100 + 28 + 4));
  QTest::mouseClick(rows()[0], Qt::LeftButton);
  test::settle();
  EXPECT_EQ(chosen.toInt(), 7);
}

TEST_F(AppMenuTest, KebabDestroyedWhileItemsAreBuiltOpensNothing) {
  QPointer<AppKebabButton> kebab = new AppKebabButton(&window);
  kebab->show();
  std::function<void(QList<AppMenuItem>)> deliver;
  // Keeps the delivery function instead of calling it, so the test decides when the items arrive.
  kebab->setItemsBuilder([&](auto d) { deliver = std::move(d); });
  QTest::mouseClick(kebab.data(), Qt::LeftButton);
  ASSERT_TRUE(deliver);
  // The items now arrive for a button that no longer exists, so the delivery must notice this and
  // open nothing. The next test does the same with a button that is alive but hidden.
  delete kebab.data();
  deliver({{1, "Late"}});
  EXPECT_EQ(openAppMenuPanel(), nullptr);
}

TEST_F(AppMenuTest, KebabHiddenWhileItemsAreBuiltOpensNothing) {
  auto* kebab = new AppKebabButton(&window);
  kebab->show();
  std::function<void(QList<AppMenuItem>)> deliver;
  kebab->setItemsBuilder([&](auto d) { deliver = std::move(d); });
  QTest::mouseClick(kebab, Qt::LeftButton);
  kebab->hide();
  deliver({{1, "Late"}});
  EXPECT_EQ(openAppMenuPanel(), nullptr);
}


// More rows than the window holds: the panel stays inside the window and its rows scroll,
// so the last one can be reached and chosen.
TEST_F(AppMenuTest, AMenuTallerThanTheWindowKeepsToItAndScrollsToItsLastRow) {
  QList<AppMenuItem> items;
  for (int i = 0; i < 60; ++i) items.append(AppMenuItem(i, QStringLiteral("Group %1").arg(i)));
  // One anchor near the top and one near the bottom of the 600 px window, so neither direction has
  // room for 60 rows.
  for (const QPoint at : {QPoint(50, 50), QPoint(50, 560)}) {
    std::optional<std::optional<QVariant>> result;
    showAppMenu(window.mapToGlobal(at), &window, items, [&](auto v) { result = v; });
    QWidget* panel = openAppMenuPanel();
    ASSERT_NE(panel, nullptr);
    test::settle();
    // Mapped to the window's coordinates, since the panel's own position is relative to its
    // parent.
    const QRect inWindow(panel->mapTo(&window, QPoint(0, 0)), panel->size());
    EXPECT_TRUE(window.rect().contains(inWindow)) << inWindow.y() << " + " << inWindow.height();
    auto* scroller = panel->findChild<QScrollArea*>("vpAppMenuScroller");
    ASSERT_NE(scroller, nullptr);
    // A maximum above 0 means that the rows really overflow; otherwise the scrolling below would
    // prove nothing.
    ASSERT_GT(scroller->verticalScrollBar()->maximum(), 0);
    scroller->verticalScrollBar()->setValue(scroller->verticalScrollBar()->maximum());
    test::settle();
    if (at.y() > 100) window.grab().save(test::screensDir() + "/app_menu_scrolled.png");
    QWidget* last = rows().back();
    const QRect shown(last->mapTo(panel, QPoint(0, 0)), last->size());
    EXPECT_TRUE(panel->rect().contains(shown)) << "the last row is in view once scrolled";
    QTest::mouseClick(last, Qt::LeftButton, {}, last->rect().center());
    test::settle();
    ASSERT_TRUE(result.has_value());
    // The labels and values run from 0 to 59, so the last row must answer 59.
    EXPECT_EQ(*result, std::optional<QVariant>(59));
  }
}

// A menu that fits keeps its rows directly in the panel, as before.
TEST_F(AppMenuTest, AMenuThatFitsHasNoScroller) {
  // This menu is still open when the test ends and is dismissed in TearDown, so its callback
  // captures nothing from the test body.
  showAppMenu(window.mapToGlobal(QPoint(50, 50)), &window, {{1, "Edit"}, {2, "Delete"}}, [](auto) {});
  ASSERT_NE(openAppMenuPanel(), nullptr);
  EXPECT_EQ(openAppMenuPanel()->findChild<QScrollArea*>(), nullptr);
  // Looks at direct children only, because rows inside a scroller would lie deeper.
  EXPECT_EQ(openAppMenuPanel()->findChildren<QWidget*>("vpAppMenuRow", Qt::FindDirectChildrenOnly).size(), 2);
}

}  // namespace
}  // namespace vp
