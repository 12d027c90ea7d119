// The header of the mentor's table of a mentee: the sort cycle, resizing and auto-fit at
// the grip, long-press reordering, the column menu and the hidden-rows control. Every
// change lands in the mentee's in-memory view state or the table's width overrides.
#include "presentation/screens/mentoring/widgets/mentor_table_header.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

#include <map>

#include "../kit_test_support.h"
#include "presentation/screens/mentoring/widgets/mentor_filter_popup.h"
#include "presentation/widgets/app_menu.h"
#include "state/providers/hidden_trades_provider.h"
#include "support/screens_dir.h"

namespace vp::ui_tests {
namespace {

// These checks call the free functions directly, with no widget, so a failure here points at a
// rule and not at the painting or event code of the header.
TEST(MentorHeaderRules, SortCycleReorderAndMenu) {
  using S = state::MentorSortState;
  // A second tap on the same column flips the direction and a third drops the sort. A tap on
  // another column starts ascending there, whatever direction the old one had: from "a"
  // descending, "b" comes out ascending.
  EXPECT_EQ(mentorToggleSort(std::nullopt, "a"), (S{"a", true}));
  EXPECT_EQ(mentorToggleSort(S{"a", true}, "a"), (S{"a", false}));
  EXPECT_EQ(mentorToggleSort(S{"a", false}, "a"), std::nullopt);
  EXPECT_EQ(mentorToggleSort(S{"a", false}, "b"), (S{"b", true}));

  using Ids = std::vector<std::string>;
  const Ids abcd{"A", "B", "C", "D"};
  // The dragged column takes the index that the target had. Moving right it ends up behind the
  // target (A onto C gives B, C, A, D), moving left in front of it (D onto B gives A, D, B, C). A
  // nullopt result means there is nothing to store: the column was dropped on itself, or its id is
  // not among the shown ones.
  struct Reorder {
    Ids shown;
    const char* dragged;
    const char* target;
    std::optional<Ids> order;
  } reorders[] = {
      {abcd, "A", "C", Ids{"B", "C", "A", "D"}},
      {abcd, "D", "B", Ids{"A", "D", "B", "C"}},
      {abcd, "B", "B", std::nullopt},
      {abcd, "X", "B", std::nullopt},
      {{"A", "", "B"}, "B", "A", Ids{"B", "A"}},  // empty ids are left out
  };
  for (const auto& r : reorders)
    EXPECT_EQ(mentorReorderColumns(r.shown, r.dragged, r.target), r.order) << r.dragged << " onto " << r.target;

  // The offer depends on the position and on how many columns are frozen. Positions 0 and 1 get
  // "unfreeze" when they lie inside the frozen part and "freeze" otherwise, so with one frozen
  // column position 0 can be released and position 1 can be added. From position 2 on neither is
  // offered.
  struct Menu {
    int position, frozen;
    std::vector<std::string> values;
  } menus[] = {
      {0, 0, {"filter", "freeze", "hide"}},   {1, 0, {"filter", "freeze", "hide"}},
      {2, 0, {"filter", "hide"}},             {0, 2, {"filter", "unfreeze", "hide"}},
      {1, 2, {"filter", "unfreeze", "hide"}}, {1, 1, {"filter", "freeze", "hide"}},
      {0, 1, {"filter", "unfreeze", "hide"}}, {2, 2, {"filter", "hide"}},
  };
  for (const auto& m : menus) {
    std::vector<std::string> values;
    for (const auto& e : mentorColumnMenuEntries(m.position, m.frozen)) values.push_back(e.value);
    EXPECT_EQ(values, m.values) << m.position << "/" << m.frozen;
  }
  // Freezing takes in every column up to the chosen one, so position 1 gives a count of 2.
  // Unfreezing drops the count to 0 instead of lowering it by one.
  EXPECT_EQ(mentorFrozenCountAfter("freeze", 1, 0), 2);
  EXPECT_EQ(mentorFrozenCountAfter("unfreeze", 0, 2), 0);
  // The menu counts as 200 px wide with an 8 px margin at the window's edge. 800 + 200 = 1000 is
  // beyond 1000 - 8 = 992, so it turns left; 792 + 200 = 992 just fits.
  EXPECT_TRUE(mentorMenuOpensLeftward({800, 10}, 1000));
  EXPECT_FALSE(mentorMenuOpensLeftward({792, 10}, 1000));
  EXPECT_EQ(mentorTemplateWidth(Json{{"width", 150}}), 150);
  // A missing, non-numeric, negative or absurdly large width falls back to 120, so a bad template
  // cannot break the layout.
  for (const Json& c : {Json{{"id", "x"}}, Json{{"width", "wide"}}, Json{{"width", -5}}, Json{{"width", 1e300}}})
    EXPECT_EQ(mentorTemplateWidth(c), 120) << c.dump();
}

// Plays the table that hosts the header. The header reports width changes through onWidthOverride,
// the fixture stores them in overrides and rebuild() hands back a fresh model. Sort, order, frozen
// count and hidden ids go through the providers of mentee "m1" in container. Tests that change
// columns, rows or the frozen count call rebuild() before they look at the header again.
class MentorHeaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A alone has a template width, the rest fall back to 120. With 40 px for the row numbers the
    // cells start at 40, 190, 310 and 430 and end at 550, inside the 680 px window.
    columns = {{{"id", "A"}, {"display_name", "Entry Date"}, {"width", 150}},
               {{"id", "B"}, {"display_name", "Ticker"}},
               {{"id", "C"}, {"display_name", "Net P&L"}},
               {{"id", "D"}, {"display_name", "Setup"}}};
    // The rows are uneven on purpose of the fit test: t1 has a value for C, t2 has data without C,
    // and t3 has no data at all.
    rows = std::make_shared<std::vector<Json>>(
        std::vector<Json>{{{"id", "t1"}, {"data", {{"C", "x"}}}}, {{"id", "t2"}, {"data", {{"B", "ES"}}}}, {{"id", "t3"}}});
    window.resize(680, 200);
    header = new MentorTableHeader(container, "m1", nullptr, &window);
    header->setGeometry(0, 0, 680, kMentorHeaderHeight);
    // An empty width means "back to the template", so the entry is erased and not set to some
    // default. The rebuild runs inside the callback, which lets currentWidth() be checked in the
    // middle of a drag.
    header->onWidthOverride = [this](const std::string& id, std::optional<double> width) {
      if (width)
        overrides[id] = *width;
      else
        overrides.erase(id);
      rebuild();
    };
    rebuild();
    window.show();
    test::settle();
  }
  void TearDown() override {
    // A test that returns early at a failed ASSERT can leave its menu open. It is closed here,
    // while window and container still exist.
    dismissAppMenu();
    test::settle();
  }
  // With -1 the frozen count comes from the provider. A count of 0 or more is used as it is and is
  // not stored, so a later plain rebuild() goes back to the provider's value.
  void rebuild(int frozen = -1) {
    MentorHeaderModel m;
    m.columns = columns;
    for (const auto& c : columns) {
      auto it = overrides.find(mentorColumnId(c));
      // The widths run parallel to the columns, one entry for each, and an override wins over the
      // template width.
      m.widths.push_back(it != overrides.end() ? it->second : mentorTemplateWidth(c));
    }
    m.frozenCount = frozen >= 0 ? frozen : container.read(state::mentorFrozenColumnProvider("m1"));
    m.rows = rows;
    header->setModel(std::move(m));
  }
  void send(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
    // The event goes straight to the header, so a position outside its rectangle still arrives, as
    // the long resize moves need. For a move, button is NoButton and the held button is given in
    // buttons.
    QMouseEvent e(type, QPointF(pos), header->mapToGlobal(QPointF(pos)), button, buttons, {});
    QApplication::sendEvent(header, &e);
  }
  void tap(int index, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(header, button, {}, header->columnRect(index).center() - QPoint(10, 0));
    test::settle();
  }
  std::optional<state::MentorSortState> sort() { return container.read(state::mentorSortStateProvider("m1")); }
  std::vector<std::string> order() { return container.read(state::mentorColumnOrderProvider("m1")); }
  void dragOnto(int from, int to) {
    // Starts the drag directly, without waiting for the long press. If the header refuses the
    // drag, the move and release that follow must leave the order alone.
    header->beginReorderDrag(from, header->columnRect(from).center());
    send(QEvent::MouseMove, header->columnRect(to).center(), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, header->columnRect(to).center(), Qt::LeftButton, Qt::NoButton);
    test::settle();
  }
  QList<QWidget*> menuRows() const {
    return openAppMenuPanel() ? openAppMenuPanel()->findChildren<QWidget*>("vpAppMenuRow") : QList<QWidget*>{};
  }
  // The row is an index into the menu as it is offered for that column: row 1 is the freeze or
  // unfreeze entry on the first two columns, but "Hide Column" further right. A failed ASSERT
  // leaves this helper, not the calling test.
  void choose(int index, int row) {
    header->showContextMenu(index);
    test::settle();
    auto rowsShown = menuRows();
    ASSERT_GT(rowsShown.size(), row);
    QTest::mouseClick(rowsShown[row], Qt::LeftButton);
    test::settle();
  }

  // Declared before window so that it is destroyed after it: the header is a child of window and
  // was built with a reference to this container.
  state::ProviderContainer container;
  QWidget window;
  MentorTableHeader* header = nullptr;
  std::vector<Json> columns;
  std::shared_ptr<std::vector<Json>> rows;
  std::map<std::string, double> overrides;
};

TEST_F(MentorHeaderTest, TapsCycleTheSortAndAnotherColumnStartsAscending) {
  const std::optional<state::MentorSortState> expected[] = {
      state::MentorSortState{"A", true}, state::MentorSortState{"A", false}, std::nullopt};
  for (const auto& e : expected) {
    tap(0);
    EXPECT_EQ(sort(), e);
  }
  // The loop ended with no sort, so this tap makes A ascending again before the tap on C takes
  // over.
  tap(0);
  tap(2);
  EXPECT_EQ(sort(), (state::MentorSortState{"C", true}));
  // The picture: C sorted, the pointer over B shows its faded arrow.
  send(QEvent::MouseMove, header->columnRect(1).center(), Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(header->hoverIndex(), 1);
  container.notifier(state::mentorHiddenTradeIdsProvider("m1")).set({"t1", "t2"});
  test::settle();
  header->grab().toImage().save(test::screensDir() + "/mentor_table_header.png");
}

TEST_F(MentorHeaderTest, ResizeStopsAt60And500AndACancelGoesBackToTheTemplateWidth) {
  // Taken once, before B changes its width, so the later positions are all measured from the point
  // of the press.
  const QPoint grip = header->gripRect(1).center();
  send(QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, grip - QPoint(300, 0), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(overrides.at("B"), 60);
  EXPECT_EQ(header->currentWidth(1), 60);
  // Each move adds its own distance to the width already clamped: from 60 at the stop, 100 px to
  // the right give 160. Measured from the press it would be 120 - 200 and stay at 60. The next
  // move adds 800 and stops at 500.
  send(QEvent::MouseMove, grip - QPoint(200, 0), Qt::NoButton, Qt::LeftButton);  // 100 px back from the stop
  EXPECT_EQ(overrides.at("B"), 160);
  send(QEvent::MouseMove, grip + QPoint(600, 0), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(overrides.at("B"), 500);
  send(QEvent::MouseButtonRelease, grip + QPoint(600, 0), Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(header->resizing());
  EXPECT_EQ(header->currentWidth(1), 500);  // the width stays after the drag

  for (int index : {0, 2}) {  // A has a template width of 150, C none: 120
    // B is 500 wide by now, so C starts at 40 + 150 + 500 = 690, past the header's 680 px. Its
    // grip still works here because send() does not depend on the visible area.
    const QPoint g = header->gripRect(index).center();
    send(QEvent::MouseButtonPress, g, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, g + QPoint(50, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(overrides.count(index == 0 ? "A" : "C"));
    QTest::keyClick(header, Qt::Key_Escape);
    EXPECT_FALSE(overrides.count(index == 0 ? "A" : "C"));
    EXPECT_EQ(header->currentWidth(index), index == 0 ? 150 : 120);
    // The button is still down after Escape. Its release must neither bring the width back nor
    // count as a tap.
    send(QEvent::MouseButtonRelease, g + QPoint(50, 0), Qt::LeftButton, Qt::NoButton);
  }
  EXPECT_EQ(sort(), std::nullopt);  // no gesture at the grip sorted
}

TEST_F(MentorHeaderTest, DoubleTapOnTheGripFitsTheShownRows) {
  QTest::mouseDClick(header, Qt::LeftButton, {}, header->gripRect(2).center());
  test::settle();
  EXPECT_GE(overrides.at("C"), 60);  // short texts: at least 60
  EXPECT_LT(overrides.at("C"), 120);
  // The header's model shares the old vector, so replacing the pointer has no effect until
  // rebuild(). Sixty wide letters reach the upper stop of 500, and the null value beside them must
  // be tolerated.
  rows = std::make_shared<std::vector<Json>>(
      std::vector<Json>{{{"data", {{"C", std::string(60, 'W')}}}}, {{"data", {{"C", nullptr}}}}});
  rebuild();
  QTest::mouseDClick(header, Qt::LeftButton, {}, header->gripRect(2).center());
  test::settle();
  EXPECT_EQ(overrides.at("C"), 500);
  // A double click also carries single presses and releases, and none of them may sort the column.
  EXPECT_EQ(sort(), std::nullopt);
}

TEST_F(MentorHeaderTest, LongPressDragsReorderAndFrozenColumnsStay) {
  dragOnto(0, 2);
  EXPECT_EQ(order(), (std::vector<std::string>{"B", "C", "A", "D"}));
  // Clears the first result. The cells themselves have not moved, since rebuild() takes the
  // columns in their fixed order, so index 3 is still D.
  container.notifier(state::mentorColumnOrderProvider("m1")).set({});
  dragOnto(3, 1);
  EXPECT_EQ(order(), (std::vector<std::string>{"A", "D", "B", "C"}));

  // A real long press starts the drag; the pointer carries it along the row.
  container.notifier(state::mentorColumnOrderProvider("m1")).set({});
  send(QEvent::MouseButtonPress, header->columnRect(1).center(), Qt::LeftButton, Qt::LeftButton);
  // Waiting runs the event loop, which lets the press timer fire; the extra 150 ms are slack for a
  // slow machine.
  QTest::qWait(MentorTableHeader::kLongPressMs + 150);
  EXPECT_EQ(header->draggedColumn(), 1);
  // The pointer is 40 px below the middle of the cell, yet D remains the target: the drag follows
  // the horizontal position.
  send(QEvent::MouseMove, header->columnRect(3).center() + QPoint(0, 40), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(header->dropTarget(), 3);
  send(QEvent::MouseButtonRelease, header->columnRect(3).center(), Qt::LeftButton, Qt::NoButton);
  test::settle();
  EXPECT_EQ(order(), (std::vector<std::string>{"A", "C", "D", "B"}));
  EXPECT_EQ(sort(), std::nullopt);

  container.notifier(state::mentorColumnOrderProvider("m1")).set({});
  rebuild(1);
  header->beginReorderDrag(0, header->columnRect(0).center());
  EXPECT_EQ(header->draggedColumn(), -1);  // frozen: no drag
  dragOnto(2, 0);                          // nor a drop onto it
  EXPECT_TRUE(order().empty());
}

TEST_F(MentorHeaderTest, ColumnMenuFreezesHidesAndFilters) {
  choose(1, 1);  // "Freeze Column" on the second column freezes both
  EXPECT_EQ(container.read(state::mentorFrozenColumnProvider("m1")), 2);
  // The stored count reaches the header through the model, so the menus below need this rebuild to
  // offer "Unfreeze Column".
  rebuild();
  for (int index : {0, 1}) {
    header->showContextMenu(index);
    test::settle();
    EXPECT_EQ(menuRows().size(), 3) << index;  // Filter, Unfreeze Column, Hide Column
    dismissAppMenu();
    test::settle();
  }
  header->showContextMenu(2);
  test::settle();
  EXPECT_EQ(menuRows().size(), 2);  // no freezing past the second column
  dismissAppMenu();
  test::settle();
  choose(0, 1);  // "Unfreeze Column" on the first unfreezes both
  EXPECT_EQ(container.read(state::mentorFrozenColumnProvider("m1")), 0);
  rebuild();

  choose(3, 1);  // "Hide Column"
  EXPECT_EQ(container.read(state::mentorHiddenColumnsProvider("m1")), (std::set<std::string>{"D"}));
  // Hidden columns are kept by id, so hiding one without an id must leave the set as it was. D
  // stays in the model although it is hidden, which puts the new column at index 4.
  columns.push_back({{"display_name", "No id"}});
  rebuild();
  choose(4, 1);
  EXPECT_EQ(container.read(state::mentorHiddenColumnsProvider("m1")), (std::set<std::string>{"D"}));

  choose(2, 0);  // "Filter": the popup opens under the cell
  auto* popup = window.findChild<MentorFilterPopup*>();
  ASSERT_NE(popup, nullptr);
  // bottomLeft() is the last pixel row inside the cell, so one pixel more is the first row below
  // it. Both sides are in window coordinates.
  EXPECT_EQ(popup->mapTo(&window, QPoint(0, 0)),
            placeMentorColumnPopup(header->mapTo(&window, header->columnRect(2).bottomLeft() + QPoint(0, 1)),
                                   window.size()));
}

TEST_F(MentorHeaderTest, AMenuNearTheRightEdgeOpensLeftwards) {
  header->showContextMenu(3);  // D's middle is at 40 + 150 + 240 + 60 = 490; 490 + 200 > 680 - 8
  test::settle();
  ASSERT_NE(openAppMenuPanel(), nullptr);
  const QRect panel(openAppMenuPanel()->mapTo(&window, QPoint(0, 0)), openAppMenuPanel()->size());
  EXPECT_LE(panel.right(), header->columnRect(3).center().x() + 1);
  QTest::qWait(200);
  window.grab().toImage().save(test::screensDir() + "/mentor_column_menu.png");
  dismissAppMenu();
  test::settle();
  // The counterpart: A's middle is at 40 + 75 = 115, and 115 + 200 fits well within 672, so the
  // menu opens to the right.
  header->showContextMenu(0);
  test::settle();
  ASSERT_NE(openAppMenuPanel(), nullptr);
  EXPECT_GE(openAppMenuPanel()->mapTo(&window, QPoint(0, 0)).x(), header->columnRect(0).center().x() - 1);
}

TEST_F(MentorHeaderTest, HiddenTradesShowTheEyeAndATapBringsThemBack) {
  EXPECT_TRUE(header->rowNumberTooltip().isEmpty());
  container.notifier(state::mentorHiddenTradeIdsProvider("m1")).set({"t1", "t2", "t3"});
  test::settle();
  EXPECT_EQ(header->rowNumberTooltip(), "Show all hidden rows (3)");
  // The row-number cell clears the hidden ids as a whole and is not a sortable column, hence the
  // check for no sort at the end.
  QTest::mouseClick(header, Qt::LeftButton, {}, header->rowNumberRect().center());
  test::settle();
  EXPECT_TRUE(container.read(state::mentorHiddenTradeIdsProvider("m1")).empty());
  EXPECT_TRUE(header->rowNumberTooltip().isEmpty());
  EXPECT_EQ(sort(), std::nullopt);
}

TEST_F(MentorHeaderTest, SharedOffsetMovesOnlyTheScrollingColumns) {
  rebuild(1);
  const QRect frozen = header->columnRect(0), scrolling = header->columnRect(2);
  // A stays at 40 to 190 while B slides from 190 to 90 and C from 310 to 210. The point near A's
  // right edge now lies in both A and B, and the frozen column has to win.
  header->setHorizontalOffset(100);
  EXPECT_EQ(header->columnRect(0), frozen);
  EXPECT_EQ(header->columnRect(2), scrolling.translated(-100, 0));
  // A scrolling column under the frozen one is not hit there.
  EXPECT_EQ(header->columnAt(QPoint(frozen.right() - 2, 10)), 0);
}

}  // namespace
}  // namespace vp::ui_tests
