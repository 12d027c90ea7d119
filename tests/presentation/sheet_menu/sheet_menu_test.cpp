/*
 * Checks the searchable sheet menu in two layers: plain functions that sort, search, filter and
 * place it, run against tables of cases, and the real widget, driven by clicks and keys in a 1000
 * by 800 window. The widget tests share a fixture that builds a menu on a trigger, opens it with a
 * click and fetches the open popup through a static accessor. Whatever the menu reports lands in
 * one list, where an empty optional means a popup closed without a choice. The sort order persists
 * in a preferences file per test, while the source filter ends with its popup.
 */
#include <gtest/gtest.h>

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <filesystem>

#include "../kit_test_support.h"
#include "../pickers/screens_dir.h"
#include "data/database/tables/sheets.h"
#include "data/preferences/preferences_store.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/sheet_menu/searchable_sheet_menu.h"

namespace vp {
namespace {

// Leaving out the source gives an item that belongs to no source, which differs from one whose
// source is "Manual". The name is read as UTF-8, the id as Latin-1.
SheetMenuItem item(const char* id, const char* name, int64_t created, std::optional<int64_t> updated,
                   std::optional<QString> source = std::nullopt) {
  SheetMenuItem i;
  i.id = QString::fromLatin1(id);
  i.name = QString::fromUtf8(name);
  i.createdAt = created;
  i.updatedAt = updated;
  i.source = std::move(source);
  return i;
}

// The model returns positions, not items, so both arguments must refer to the same list. With the
// sample menu, positions {2, 0} become {"c", "a"}.
std::vector<QString> ids(const std::vector<SheetMenuItem>& items, const std::vector<size_t>& shown) {
  std::vector<QString> out;
  for (auto i : shown) out.push_back(items[i].id);
  return out;
}

// The four items are chosen so that the sort orders give different results: "a" is the oldest but
// was updated last, "b" has no update time, and "c" has no source. "ABC journal" and "abc" share a
// prefix in different case, which tests both case-insensitive search and name order.
const std::vector<SheetMenuItem>& sampleMenu() {
  static const std::vector<SheetMenuItem> items = {
      item("a", "ABC journal", 10, 300, QStringLiteral("Manual")),
      item("b", "beta", 30, std::nullopt, QStringLiteral("Binance")),
      item("c", "abc", 20, 100),
      item("d", "Delta", 40, 200, QStringLiteral("Manual")),
  };
  return items;
}

// Name order ignores case: "abc", "ABC journal", "beta", "Delta", where a plain byte comparison
// would put both capitalised names first. The query "manual" is in no name, so its two hits come
// from the source text. The last case shows that search and filter combine: "bin" matches just the
// Binance entry, which the Manual filter has already excluded.
TEST(SheetMenuModel, SearchSortAndFilterTable) {
  static const struct {
    const char* query;
    std::optional<QString> filter;
    SheetMenuSort sort;
    std::vector<QString> expected;
  } cases[] = {
      {"", std::nullopt, SheetMenuSort::updatedDesc, {"a", "d", "c", "b"}},  // undated last
      {"", std::nullopt, SheetMenuSort::createdDesc, {"d", "b", "c", "a"}},
      {"", std::nullopt, SheetMenuSort::nameAsc, {"c", "a", "b", "d"}},
      {"", std::nullopt, SheetMenuSort::nameDesc, {"d", "b", "a", "c"}},
      {"abc", std::nullopt, SheetMenuSort::nameAsc, {"c", "a"}},
      {"abc ", std::nullopt, SheetMenuSort::nameAsc, {"a"}},  // not trimmed
      {"manual", std::nullopt, SheetMenuSort::nameAsc, {"a", "d"}},
      {"", QStringLiteral("Manual"), SheetMenuSort::nameAsc, {"a", "d"}},
      {"bin", QStringLiteral("Manual"), SheetMenuSort::nameAsc, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ids(sampleMenu(), visibleSheetMenuItems(sampleMenu(), QString::fromLatin1(c.query), c.filter, c.sort)),
              c.expected)
        << "query '" << c.query << "' sort " << sheetMenuSortName(c.sort);
  // Two items carry "Manual" but it is listed once, and the item without a source adds nothing.
  // Binance comes first although a Manual item leads the input.
  EXPECT_EQ(availableSheetMenuSources(sampleMenu()), (std::vector<QString>{"Binance", "Manual"}));
}

// Names must match exactly, including case. Unknown text and a missing value both give an empty
// result, which leaves the choice of a default to the caller.
TEST(SheetMenuModel, StoredSortNames) {
  EXPECT_EQ(parseSheetMenuSort(std::string("createdDesc")), SheetMenuSort::createdDesc);
  EXPECT_EQ(parseSheetMenuSort(std::string("nameAsc")), SheetMenuSort::nameAsc);
  EXPECT_EQ(parseSheetMenuSort(std::string("CreatedDesc")), std::nullopt);
  EXPECT_EQ(parseSheetMenuSort(std::string("oldest")), std::nullopt);
  EXPECT_EQ(parseSheetMenuSort(std::nullopt), std::nullopt);
}

// A sheet with neither a broker type nor a connection counts as manual. A broker type is used as
// it stands, and a connection id without a type falls back to the generic "Broker".
TEST(SheetMenuModel, SourcesFromSheets) {
  db::Sheet manual, bound, unnamed;
  manual.id = "1";
  bound.id = "2";
  bound.brokerType = "ibkr";
  unnamed.id = "3";
  unnamed.brokerConnectionId = "conn";
  const auto items = sheetMenuItemsFromSheets({manual, bound, unnamed});
  EXPECT_EQ(items[0].source, QStringLiteral("Manual"));
  EXPECT_EQ(items[1].source, QStringLiteral("ibkr"));
  EXPECT_EQ(items[2].source, QStringLiteral("Broker"));
}

// The popup is 320 wide and keeps 8 pixels from the window edge, so a trigger at 672 just fits
// (672 + 320 = 992) and one at 673 switches to right alignment. Vertically, a trigger ending at
// 630 leaves 800 - 630 = 170, less the 6 pixel gap and the 8 pixel margin, which is 156.
TEST(SheetMenuModel, PlacementTable) {
  const QSize window(1000, 800);
  static const struct {
    QRect trigger;
    size_t items, actions;
    bool right, above;
  } cases[] = {
      {{100, 100, 120, 30}, 3, 0, false, false},
      {{673, 100, 120, 30}, 3, 0, true, false},   // 673 + 320 > 992
      {{672, 100, 120, 30}, 3, 0, false, false},
      {{100, 600, 120, 30}, 7, 3, false, true},   // 305 + 109 > 156 below, more room above
      {{100, 600, 120, 30}, 2, 0, false, false},  // 125 fits in 156
  };
  for (const auto& c : cases) {
    const auto p = resolveSheetMenuPlacement(c.trigger, window, c.items, c.actions);
    EXPECT_EQ(p.alignRight, c.right) << c.trigger.left() << "," << c.trigger.top();
    EXPECT_EQ(p.opensAbove(), c.above) << c.trigger.left() << "," << c.trigger.top();
    // Just the size of the gap is compared, since its sign depends on the side the popup opens on.
    EXPECT_EQ(std::abs(p.flip.offsetY), 6);
  }
  // Without a trigger rectangle the popup opens downwards.
  EXPECT_FALSE(resolveSheetMenuPlacement(std::nullopt, window, 3, 0).opensAbove());
  // The estimate counts at most seven rows of 36, so 20 items need no more height than seven. The
  // fixed 53 remains even for an empty list, and two actions add 2 * 36 + 1 = 73.
  EXPECT_EQ(estimatedSheetMenuHeight(20, 0), 7 * 36 + 53);
  EXPECT_EQ(estimatedSheetMenuHeight(0, 2), 53 + 73);
}

// The panel starts 4 pixels after the popup: 100 + 320 + 4 = 424. If its right edge would pass the
// window width less 8, it moves to the left side, 419 - 4 - 250 = 165. In the 500 wide window the
// left side would give -154, so the panel is pushed against the right margin instead: 500 - 8 -
// 250 = 242.
TEST(SheetMenuModel, SortPanelSitsBesideThePopup) {
  static const struct {
    QRect popup;
    int panelWidth, windowWidth, left;
  } cases[] = {
      {{100, 100, 320, 300}, 250, 1000, 424},  // room on the right
      {{418, 100, 320, 300}, 250, 1000, 742},  // 742 + 250 = 992: still fits
      {{419, 100, 320, 300}, 250, 1000, 165},  // 743 + 250 > 992: flipped to the left
      {{672, 100, 320, 300}, 250, 1000, 418},  // right-aligned popup: to its left
      {{100, 100, 320, 300}, 250, 500, 242},   // no room either side: as far right as fits
  };
  for (const auto& c : cases)
    EXPECT_EQ(sheetMenuPanelLeft(c.popup, c.panelWidth, c.windowWidth), c.left) << c.popup.left() << " " << c.windowWidth;
}

// ---- the widget -------------------------------------------------------------------------

class SheetMenuWidgetTest : public ::testing::Test {
 protected:
  // The preferences file is named after the running test, so tests run in parallel processes do
  // not share a stored sort. The window has to be active before a test starts, because Qt reports
  // no focus widget in an inactive one, and the focus and key checks depend on that.
  void SetUp() override {
    _path = std::filesystem::temp_directory_path() /
            (std::string("vp_sheet_menu_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".json");
    // A file left by an interrupted run would bring its stored sort into this test.
    std::filesystem::remove(_path);
    prefs = std::make_shared<PreferencesStore>(_path);
    window.resize(1000, 800);
    window.show();
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window);
  }
  // Dismissing an open popup calls the pick callback, which appends to picks. It therefore has to
  // happen here, while the fixture's members still exist.
  void TearDown() override {
    SearchableSheetMenu::dismissActive();
    test::settle();
    std::filesystem::remove(_path);
  }
  // Each menu is placed by hand because the window has no layout, and it needs its own show()
  // because the window is already visible. The callback captures the fixture, so choices from
  // several menus end up in the same list in the order they were made.
  SearchableSheetMenu* makeMenu(std::vector<SheetMenuItem> items, QPoint at = {100, 100}) {
    auto* menu = new SearchableSheetMenu(new QLabel(QStringLiteral("Sheet")), std::move(items), QStringLiteral("a"),
                                         [this](std::optional<QString> id) { picks.push_back(id); }, prefs, &window);
    menu->setGeometry(QRect(at, QSize(120, 30)));
    menu->show();
    return menu;
  }
  // The active popup is shared by all menus, so the result is whichever popup is open after the
  // click, and null if none is.
  SheetMenuPopup* openMenu(SearchableSheetMenu* menu) {
    QTest::mouseClick(menu, Qt::LeftButton);
    test::settle();
    return SearchableSheetMenu::activePopup();
  }
  // The panel must be open when this is called. Visibility is judged relative to the panel, so
  // labels hidden inside it are left out.
  QStringList panelLabels(SheetMenuPopup* popup) {
    QStringList out;
    for (auto* label : popup->panel()->findChildren<QLabel*>())
      if (!label->text().isEmpty() && label->isVisibleTo(popup->panel())) out << label->text();
    return out;
  }
  std::filesystem::path _path;
  std::shared_ptr<PreferencesStore> prefs;
  QWidget window;
  // In order of arrival. Choosing an entry adds its id, closing or replacing a popup adds an empty
  // optional, and running an action adds nothing.
  std::vector<std::optional<QString>> picks;
};

TEST_F(SheetMenuWidgetTest, PickingAnEntryReportsItsId) {
  auto* menu = makeMenu(sampleMenu());
  auto* popup = openMenu(menu);
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(popup->searchField()->hasFocus());
  QWidget* row = nullptr;
  // The row is found by its id property rather than its position, so the test does not depend on
  // the sort order.
  for (auto* w : popup->findChildren<QWidget*>(QStringLiteral("sheetMenuRow")))
    if (w->property("itemId").toString() == QStringLiteral("d")) row = w;
  ASSERT_NE(row, nullptr);
  QTest::mouseClick(row, Qt::LeftButton);
  test::settle();
  EXPECT_EQ(picks, (std::vector<std::optional<QString>>{QStringLiteral("d")}));
  EXPECT_EQ(SearchableSheetMenu::activePopup(), nullptr);
}

TEST_F(SheetMenuWidgetTest, EscapeClosesTheSortPanelThenTheMenuWithoutAPick) {
  auto* popup = openMenu(makeMenu(sampleMenu()));
  ASSERT_NE(popup, nullptr);
  // The second Escape may delete the popup or just mark it closed. The guarded pointer turns null
  // on deletion, so the later check can accept both without touching freed memory.
  QPointer<SheetMenuPopup> guard(popup);
  // With text in the search field, two presses of Escape must still be enough: neither is spent on
  // clearing the text.
  QTest::keyClicks(popup->searchField(), QStringLiteral("b"));
  popup->openPanel();
  test::settle();
  ASSERT_NE(popup->panel(), nullptr);
  QTest::keyClick(popup->searchField(), Qt::Key_Escape);
  test::settle();
  EXPECT_EQ(popup->panel(), nullptr);
  EXPECT_FALSE(popup->isClosed());
  QTest::keyClick(popup->searchField(), Qt::Key_Escape);
  test::settle();
  EXPECT_TRUE(!guard || guard->isClosed());
  EXPECT_EQ(SearchableSheetMenu::activePopup(), nullptr);
  EXPECT_EQ(picks, (std::vector<std::optional<QString>>{std::nullopt}));
  EXPECT_EQ(window.findChild<OverlayLayer*>(), nullptr) << "no barrier left behind";
}

TEST_F(SheetMenuWidgetTest, OpeningASecondMenuClosesTheFirstWithoutAPick) {
  auto* first = makeMenu(sampleMenu());
  auto* second = makeMenu(sampleMenu(), {400, 100});
  auto* popup1 = openMenu(first);
  ASSERT_NE(popup1, nullptr);
  QPointer<SheetMenuPopup> guard(popup1);
  // The click goes straight to the second trigger, so it opens there even while the first popup is
  // up. The first popup then reports its closing exactly once, before the second has reported
  // anything.
  auto* popup2 = openMenu(second);
  EXPECT_NE(popup2, popup1);
  EXPECT_EQ(picks, (std::vector<std::optional<QString>>{std::nullopt}));
  EXPECT_TRUE(!guard || guard->isClosed());
  SearchableSheetMenu::dismissActive();
  EXPECT_EQ(picks.size(), 2u);
  SearchableSheetMenu::dismissActive();  // nothing open: nothing happens
  EXPECT_EQ(picks.size(), 2u);
}

// Both the query and the filter keep the current sort order, here the default by update time,
// which is why "a" (300) comes before "c" (100). Typing adds to the field, so the second query is
// "abczz".
TEST_F(SheetMenuWidgetTest, SearchFilterAndEmptyList) {
  auto* popup = openMenu(makeMenu(sampleMenu()));
  QTest::keyClicks(popup->searchField(), QStringLiteral("abc"));
  EXPECT_EQ(popup->shownIds(), (std::vector<QString>{"a", "c"}));
  QTest::keyClicks(popup->searchField(), QStringLiteral("zz"));
  EXPECT_TRUE(popup->showsNoMatches());
  // Query and filter apply together, so the old text must go before the filter is tested alone.
  popup->searchField()->clear();
  popup->pickFilter(QStringLiteral("Manual"));
  EXPECT_EQ(popup->shownIds(), (std::vector<QString>{"a", "d"}));
  popup->pickFilter(std::nullopt);
  EXPECT_EQ(popup->shownIds().size(), 4u);
  // The filter is set again just before closing, so that the next popup would show it if it were
  // remembered.
  popup->pickFilter(QStringLiteral("Manual"));
  SearchableSheetMenu::dismissActive();
  auto* again = openMenu(makeMenu(sampleMenu()));
  EXPECT_EQ(again->sourceFilter(), std::nullopt);
  EXPECT_EQ(again->shownIds().size(), 4u);
}

// An absent name and an unknown one both lead to the default, most recently updated first. Every
// round builds a new menu after the store has changed, so the stored value is in place before the
// menu exists.
TEST_F(SheetMenuWidgetTest, StoredSortIsReadAndWritten) {
  static const struct {
    std::optional<std::string> stored;
    SheetMenuSort sort;
  } cases[] = {{std::nullopt, SheetMenuSort::updatedDesc},
               {std::string("createdDesc"), SheetMenuSort::createdDesc},
               {std::string("bogus"), SheetMenuSort::updatedDesc}};
  for (const auto& c : cases) {
    if (c.stored) prefs->setString(kSheetMenuSortKey, *c.stored);
    else prefs->remove(kSheetMenuSortKey);
    auto* popup = openMenu(makeMenu(sampleMenu()));
    EXPECT_EQ(popup->sort(), c.sort) << c.stored.value_or("none");
    SearchableSheetMenu::dismissActive();
  }
  prefs->setString(kSheetMenuSortKey, "createdDesc");
  auto* popup = openMenu(makeMenu(sampleMenu()));
  EXPECT_EQ(popup->shownIds().front(), QStringLiteral("d"));
  popup->openPanel();
  // The current sort is recognised by the first label in its row, which carries a picture when the
  // row is marked.
  bool marked = false;
  for (auto* row : popup->panel()->findChildren<QWidget*>(QStringLiteral("sheetMenuPanelRow")))
    if (row->property("label").toString() == QStringLiteral("Newest first (created)"))
      marked = row->findChildren<QLabel*>().front()->pixmap().isNull() == false;
  EXPECT_TRUE(marked);
  // Picking a sort closes the panel, stores the name and reorders the open list, without waiting
  // for the event loop. By name "abc" comes first, hence "c".
  popup->pickSort(SheetMenuSort::nameAsc);
  EXPECT_EQ(popup->panel(), nullptr);
  EXPECT_EQ(prefs->getString(kSheetMenuSortKey), std::string("nameAsc"));
  EXPECT_EQ(popup->shownIds().front(), QStringLiteral("c"));
}

TEST_F(SheetMenuWidgetTest, PanelSourceSectionFollowsTheSources) {
  auto* popup = openMenu(makeMenu(sampleMenu()));
  popup->openPanel();
  test::settle();
  const QStringList labels = panelLabels(popup);
  for (const char* expected : {"SORT", "Recently modified", "Newest first (created)", "Name A → Z", "Name Z → A",
                               "SOURCE", "All", "Manual", "BROKER", "Binance"})
    EXPECT_TRUE(labels.contains(QString::fromUtf8(expected))) << expected;
  auto* brokerSearch = popup->panel()->findChild<QLineEdit*>(QStringLiteral("brokerSearch"));
  ASSERT_NE(brokerSearch, nullptr);
  EXPECT_EQ(brokerSearch->placeholderText(), QStringLiteral("Search broker…"));
  // No broker among the sample sources contains this text, so the broker section has to show its
  // own message, separate from the one for the sheet list.
  QTest::keyClicks(brokerSearch, QStringLiteral("kraken"));
  test::settle();
  EXPECT_TRUE(popup->panel()->findChild<QLabel*>(QStringLiteral("brokerNoMatches"))->isVisibleTo(popup->panel()));
  EXPECT_EQ(popup->panel()->findChild<QLabel*>(QStringLiteral("brokerNoMatches"))->text(),
            QStringLiteral("  No matches"));
  SearchableSheetMenu::dismissActive();

  // One distinct source, and no items: no source section.
  for (auto items : {std::vector<SheetMenuItem>{item("x", "x", 1, 1, QStringLiteral("Manual"))},
                     std::vector<SheetMenuItem>{}}) {
    auto* p = openMenu(makeMenu(items));
    // A menu without items shows the no-matches state even though nothing was searched for.
    EXPECT_EQ(p->showsNoMatches(), items.empty());
    p->openPanel();
    EXPECT_FALSE(panelLabels(p).contains(QStringLiteral("SOURCE")));
    SearchableSheetMenu::dismissActive();
  }
}

// Seven rows of 40 would take 280, so both counts reach the 252 limit and have the same height.
// The difference lies in the scroll bar, which is permanently shown from the eighth entry.
TEST_F(SheetMenuWidgetTest, ListScrollsFromEightEntries) {
  for (int n : {7, 8}) {
    std::vector<SheetMenuItem> items;
    for (int i = 0; i < n; ++i) items.push_back(item(std::to_string(i).c_str(), "s", i, i));
    auto* popup = openMenu(makeMenu(items));
    EXPECT_EQ(popup->list()->height(), std::min(n * 40, 252)) << n;
    EXPECT_EQ(popup->scrollBarAlwaysShown(), n > 7) << n;
    SearchableSheetMenu::dismissActive();
  }
}

// The popup is gone by the time the action runs, as the flag set inside the callback proves.
// Unlike Escape or a dismissal, an action does not report an empty pick.
TEST_F(SheetMenuWidgetTest, ActionClosesThePopupAndRunsWithoutAPick) {
  auto* menu = makeMenu(sampleMenu());
  int taps = 0;
  bool closedBeforeTap = false;
  menu->setActions({{QStringLiteral("New Sheet"), [&] {
                       ++taps;
                       closedBeforeTap = SearchableSheetMenu::activePopup() == nullptr;
                     }, Glyph::plus, false}});
  auto* popup = openMenu(menu);
  auto* row = popup->findChild<QWidget*>(QStringLiteral("sheetMenuAction"));
  ASSERT_NE(row, nullptr);
  QTest::mouseClick(row, Qt::LeftButton);
  test::settle();
  EXPECT_EQ(taps, 1);
  EXPECT_TRUE(closedBeforeTap);
  EXPECT_TRUE(picks.empty());
}

// A left-aligned popup would end at 800 + 320 = 1120, beyond the limit of 992, so the right edges
// have to line up.
TEST_F(SheetMenuWidgetTest, ATriggerNearTheRightEdgeOpensRightAligned) {
  auto* menu = makeMenu(sampleMenu(), {800, 100});
  auto* popup = openMenu(menu);
  test::settle();
  EXPECT_EQ(popup->geometry().right(), menu->geometry().right());
  SearchableSheetMenu::dismissActive();
  // This trigger ends at 770 and leaves 800 - 770 - 6 - 8 = 16 pixels below, far less than the 4 *
  // 36 + 53 = 197 estimated for four items.
  auto* low = makeMenu(sampleMenu(), {100, 740});
  auto* above = openMenu(low);
  test::settle();
  // QRect::bottom() is the last row inside the rectangle, hence the extra 1 before the gap of 6.
  EXPECT_EQ(above->geometry().bottom() + 1 + 6, low->geometry().top());
}

// The sort and source panel leaves the list uncovered, right of the popup or, without
// room there, left of it; it casts the kit's popup shadow; its broker search is boxed.
TEST_F(SheetMenuWidgetTest, SortPanelBesideTheListWithShadowAndABoxedSearch) {
  // With the trigger at 100 the popup ends at 420 and the panel fits to its right. At 800 the
  // popup is right-aligned and ends at 920, which leaves no room there.
  static const struct {
    QPoint trigger;
    bool panelOnTheRight;
  } cases[] = {{{100, 100}, true}, {{800, 100}, false}};
  for (const auto& c : cases) {
    auto* popup = openMenu(makeMenu(sampleMenu(), c.trigger));
    popup->openPanel();
    test::settle();
    QWidget* panel = popup->panel();
    ASSERT_NE(panel, nullptr);
    QWidget* layer = popup->parentWidget();
    // The popup's geometry is relative to its parent, so the panel's box is converted to the same
    // coordinates before the two are compared.
    const QRect panelBox(panel->mapTo(layer, QPoint(0, 0)), panel->size());
    EXPECT_FALSE(panelBox.intersects(popup->geometry())) << c.trigger.x();
    EXPECT_EQ(panelBox.left() > popup->geometry().left(), c.panelOnTheRight) << c.trigger.x();
    EXPECT_NE(qobject_cast<QGraphicsDropShadowEffect*>(panel->graphicsEffect()), nullptr);
    auto* brokerSearch = panel->findChild<QLineEdit*>(QStringLiteral("brokerSearch"));
    ASSERT_NE(brokerSearch, nullptr);
    EXPECT_TRUE(brokerSearch->styleSheet().contains(QStringLiteral("border: 1px solid #262A32")));
    SearchableSheetMenu::dismissActive();
    test::settle();
  }
}

// A picture of the open popup with its panel, for review.
TEST_F(SheetMenuWidgetTest, GrabsTheOpenPopup) {
  // The grab includes the window behind the popup, and that window fills its background from its
  // palette just when auto-fill is on.
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, QColor(0x0C, 0x0C, 0x0E));
  window.setPalette(palette);
  window.setAutoFillBackground(true);
  auto* menu = makeMenu(sampleMenu());
  menu->setActions({{QStringLiteral("New Sheet"), [] {}, Glyph::plus, false},
                    {QStringLiteral("Manage Templates…"), [] {}, Glyph::columns, true}});
  auto* popup = openMenu(menu);
  popup->openPanel();
  test::settle();
  // The panel sits above the popup.
  QWidget* layer = popup->parentWidget();
  const QPoint panelCentre = popup->panel()->mapTo(layer, popup->panel()->rect().center());
  // childAt() returns the deepest widget at the point, which can be a label or row inside the
  // panel, so descendants count as a hit too.
  QWidget* hit = layer->childAt(panelCentre);
  EXPECT_TRUE(hit == popup->panel() || popup->panel()->isAncestorOf(hit));
  EXPECT_TRUE(window.grab().toImage().save(test::screensDir() + QStringLiteral("/sheet_menu.png")));
  // A click beside the panel closes only the panel.
  QTest::mouseClick(popup->panel()->parentWidget(), Qt::LeftButton, {}, QPoint(900, 700));
  test::settle();
  EXPECT_EQ(popup->panel(), nullptr);
  EXPECT_EQ(SearchableSheetMenu::activePopup(), popup);
  EXPECT_TRUE(picks.empty());
}

}  // namespace
}  // namespace vp
