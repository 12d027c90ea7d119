// The grid header's gestures, the left strip, auto-fit, the column menu's items and
// actions, the visibility panel and the rename dialog, with pictures of each.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include "data/database/daos/template_dao.h"
#include "data/database/daos/user_custom_columns_dao.h"
#include "data/preferences/preferences_store.h"
#include "presentation/screens/trades/dialogs/dropdown_options_dialog.h"
#include "presentation/screens/trades/widgets/column_auto_fit.h"
#include "presentation/screens/trades/widgets/column_menu.h"
#include "presentation/screens/trades/widgets/column_visibility_panel.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/round_checkbox.h"
#include "presentation/widgets/secondary_button.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/trades_table_columns.h"
#include "trades_grid_fixture.h"

namespace vp::ui_tests {
namespace {

using state::SortState;

class HeaderTest : public TradesGridTest {
 protected:
  TradesTableHeader* header() const { return table()->header(); }
  // Reads the stored row, not a provider, so asserts see what was really written. Rows marked as
  // deleted come back too, which the delete test relies on; an unknown id makes value() throw.
  db::TemplateColumn column(const std::string& id) { return db->templateDao().getColumnRaw(id).value(); }
  // Gathers the visible labels of the whole window except dialog titles, not just those of a snack
  // bar, so callers should test with contains() and not compare the whole list.
  QStringList snackTexts() {
    QStringList out;
    for (auto* l : window->findChildren<QLabel*>())
      if (l->isVisible() && l->objectName() != "vpDialogTitle") out << l->text();
    return out;
  }
  // Presses and moves but leaves the button down, so the gesture is still running on return. End
  // it with release(), or call cancelResize() first to give it up; moveTo() carries it further.
  void drag(QPoint from, QPoint to) {
    QTest::mousePress(header(), Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), header()->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(header(), &move);
    test::settle();
  }
  void moveTo(QPoint to) {
    QMouseEvent move(QEvent::MouseMove, QPointF(to), header()->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(header(), &move);
    test::settle();
  }
  void release(QPoint at) {
    QTest::mouseRelease(header(), Qt::LeftButton, {}, at);
    test::settle();
  }
  // Same move as in moveTo() but with no button held, so the header takes it as plain pointer
  // movement and not as part of a drag.
  void hover(QPoint at) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), header()->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(header(), &move);
    test::settle();
  }
  void saveHeader(const char* name) { header()->grab().toImage().save(test::screensDir() + "/" + name); }
  // Lets the opening fade finish first.
  void saveDialog(const char* name) {
    QTest::qWait(220);
    saveWindow(name);
  }
  void saveWindow(const char* name) { window->grab().toImage().save(test::screensDir() + "/" + name); }
  // The index and frozen count are taken as given, not looked up from the id: target("c1") still
  // says index 0. Pass real positions for actions that depend on them, such as freeze.
  ColumnMenuTarget target(const std::string& id, int index = 0, int frozen = 0, const std::string& sheet = "s1") {
    return {column(id), index, frozen, sheet};
  }
  std::vector<std::string> order() {
    std::vector<std::string> ids;
    for (const auto& col : db->templateDao().getColumnsForTemplate("tpl")) ids.push_back(col.id);
    return ids;
  }
};

// Flattens each item to one string so that a single list comparison checks order, dividers,
// enabled state and the red marking together. A disabled, destructive item would read "Delete
// Column (off) (red)".
QStringList headerLabelsOf(const QList<AppMenuItem>& items) {
  QStringList out;
  for (const auto& i : items)
    out << (i.isDivider ? QStringLiteral("—")
                        : i.label + (i.enabled ? "" : " (off)") + (i.destructive ? " (red)" : ""));
  return out;
}

TEST_F(HeaderTest, TheSortArrowCyclesAndAnotherColumnStartsAscending) {
  addTextColumns(3);
  c().notifier(state::frozenColumnProvider("s1")).setCount(0);
  show();
  const QPoint arrow = header()->sortArrowRect(1).center();
  hover(arrow);
  const std::optional<SortState> expected[] = {SortState{"c1", true}, SortState{"c1", false}, std::nullopt};
  for (const auto& e : expected) {
    QTest::mouseClick(header(), Qt::LeftButton, {}, arrow);
    test::settle();
    // The value() call unwraps the loaded state; what it yields is itself an optional sort. After
    // the third click that inner optional is empty, which means loaded and unsorted.
    EXPECT_EQ(c().read(state::sortStateProvider("s1")).value.value(), e);
  }
  // Going back to unsorted removes the sheet's stored key instead of leaving an empty entry
  // behind.
  EXPECT_FALSE(prefs->containsKey("sort_column_id_s1"));
  // Sorts by c1 again so that the click on c2 happens while another column is sorted. A cycle
  // shared between columns would go on to descending; c2 has to begin at ascending.
  QTest::mouseClick(header(), Qt::LeftButton, {}, arrow);
  hover(header()->sortArrowRect(2).center());
  QTest::mouseClick(header(), Qt::LeftButton, {}, header()->sortArrowRect(2).center());
  test::settle();
  EXPECT_EQ(c().read(state::sortStateProvider("s1")).value.value(), (SortState{"c2", true}));
  // A click on the label does nothing.
  QTest::mouseClick(header(), Qt::LeftButton, {}, header()->columnRect(0).topLeft() + QPoint(10, 14));
  test::settle();
  EXPECT_EQ(c().read(state::sortStateProvider("s1")).value.value(), (SortState{"c2", true}));
}

TEST_F(HeaderTest, ResizeClampsWritesOnceAtTheEndAndACancelShowsTheStoredWidth) {
  addTextColumns(3);
  show();
  const QPoint grip = header()->gripRect(0).center();
  // The stored width is 120, so 400 px to the left would give -280 and is held at 60, while 900 px
  // to the right would give 1020 and is held at 500. Both limits show in the override before
  // anything is stored.
  drag(grip, grip - QPoint(400, 0));
  EXPECT_EQ(c().read(state::columnWidthOverrideProvider).at("c0"), 60);
  moveTo(grip + QPoint(900, 0));
  EXPECT_EQ(c().read(state::columnWidthOverrideProvider).at("c0"), 500);
  EXPECT_EQ(column("c0").width, 120);  // nothing written during the drag
  // Cancelling first leaves the following release with no resize to finish, so the release writes
  // nothing and the stored 120 stays.
  header()->cancelResize();
  release(grip + QPoint(900, 0));
  EXPECT_EQ(column("c0").width, 120);
  drag(grip, grip + QPoint(30, 0));
  release(grip + QPoint(30, 0));
  EXPECT_EQ(column("c0").width, 150);
  // Once 150 is stored the temporary override has to go; otherwise it would keep hiding the stored
  // width from the grid.
  EXPECT_TRUE(c().read(state::columnWidthOverrideProvider).empty());

  drag(header()->gripRect(1).center(), header()->gripRect(1).center() + QPoint(40, 0));
  // The body's layout takes the override into account during the drag, 120 + 40 = 160, so cells
  // and header move together. After the cancel it falls back to the stored 120 even before the
  // button is let go.
  EXPECT_EQ(table()->body()->columns().widths[1], 160);
  header()->cancelResize();
  test::settle();
  EXPECT_TRUE(c().read(state::columnWidthOverrideProvider).empty());
  EXPECT_EQ(table()->body()->columns().widths[1], 120);
  release(header()->gripRect(1).center());
  EXPECT_EQ(column("c1").width, 120);
}

TEST_F(HeaderTest, ADoubleClickOnTheGripAutoFitsAndOnTheLabelRenames) {
  addTextColumns(2);
  addTrade("t1", Json{{"c0", "a much longer text than the header"}}, 1);
  show();
  QTest::mouseDClick(header(), Qt::LeftButton, {}, header()->gripRect(0).center());
  test::settle();
  EXPECT_EQ(window->findChild<QWidget*>("vpRenameColumnDialog"), nullptr);
  // Rebuilds the 11 px cell font to work out the expected width independently. The cell text is
  // longer than the header's, so it decides the result: its advance plus 40 px, rounded because
  // widths are stored as whole pixels.
  const double text = QFontMetricsF([] {
                        QFont f(QStringLiteral("Geist"));
                        f.setPixelSize(11);
                        return f;
                      }()).horizontalAdvance(QStringLiteral("a much longer text than the header"));
  EXPECT_EQ(column("c0").width, std::lround(text + 40));

  // 12 px from the column's left edge lies on the label and well away from the grip at the right,
  // so the same gesture opens the rename dialog instead of fitting the width.
  QTest::mouseDClick(header(), Qt::LeftButton, {}, header()->columnRect(1).topLeft() + QPoint(12, 14));
  test::settle();
  auto* dialog = window->findChild<QWidget*>("vpRenameColumnDialog");
  ASSERT_NE(dialog, nullptr);
  auto* field = dialog->findChild<QLineEdit*>("vpRenameField");
  EXPECT_EQ(field->text(), "Col 1");
  EXPECT_EQ(field->selectedText(), "Col 1");
  saveDialog("column_rename_dialog.png");
  // The old name is fully selected, so typing replaces it. Without the selection the result would
  // mix \"Col 1\" with the new text.
  QTest::keyClicks(field, "Setup");
  QTest::keyClick(field, Qt::Key_Return);
  test::settle();
  EXPECT_EQ(column("c1").displayName, "Setup");
  EXPECT_EQ(window->findChild<QWidget*>("vpRenameColumnDialog"), nullptr);
}

TEST_F(HeaderTest, AutoFitMeasuresTheShownTexts) {
  const DateTimeFormatter mdy;  // month-day-year
  db::TemplateColumn col;
  col.displayName = "Done";
  QFont cell(QStringLiteral("Geist"));
  cell.setPixelSize(11);
  // Measured in capitals because the header shows \"Done\" as \"DONE\"; measuring the name as
  // stored would give a different width.
  const double headerText = QFontMetricsF(grid::headerLabelFont()).horizontalAdvance("DONE");
  // Builds a trade in memory with nothing but its cells, since the fitting functions are called
  // here without a database or a widget.
  auto trade = [](Json cells) {
    auto t = std::make_shared<db::Trade>();
    t->data = std::move(cells);
    return state::TradePtr(t);
  };
  col.dataType = "boolean";
  // A boolean cell contributes no text to measure, so the header decides alone, with 60 px as the
  // floor. That is the same lower limit as in a resize by hand.
  EXPECT_EQ(grid::autoFitColumnWidth(col, "x", {trade(Json{{"x", true}})}, mdy),
            std::lround(std::max(60.0, headerText + 40)));
  col.dataType = "number";
  // Numbers are measured as they are shown, so \"2.50\" loses its trailing zero. Text that does
  // not parse as a number is kept as it stands.
  EXPECT_EQ(grid::autoFitCellText(*trade(Json{{"x", "2.50"}}), col, "x", mdy), "2.5");
  EXPECT_EQ(grid::autoFitCellText(*trade(Json{{"x", "abc"}}), col, "x", mdy), "abc");
  col.dataType = "date";
  EXPECT_EQ(grid::autoFitCellText(*trade(Json{{"x", "2025-03-09T00:00:00.000Z"}}), col, "x", mdy), "03.09.2025");
  // The trade has a cell for \"y\" but none for \"x\". A missing cell gives no text at all, which
  // is kept apart from an empty one.
  EXPECT_EQ(grid::autoFitCellText(*trade(Json{{"y", "1"}}), col, "x", mdy), std::nullopt);
  col.dataType = "text";
  col.displayName = "A rather long header name";
  const double longHeader = QFontMetricsF(grid::headerLabelFont()).horizontalAdvance("A RATHER LONG HEADER NAME");
  // With no trades to measure, the header text plus 40 px is the whole answer.
  EXPECT_EQ(grid::autoFitColumnWidth(col, "x", {}, mdy), std::lround(longHeader + 40));
  (void)cell;
}

TEST_F(HeaderTest, ReorderDropsBeforeTheTargetAndFrozenHeadersStayInert) {
  addTextColumns(4);
  // Frozen headers can be neither dragged nor dropped on, so the count is set to 0 outright and
  // the first half of the test does not depend on the sheet's default.
  c().notifier(state::frozenColumnProvider("s1")).setCount(0);
  show();
  header()->beginReorderDrag(3, header()->columnRect(3).center());
  moveTo(header()->columnRect(1).center());
  // Dropping on index 1 puts the dragged column in front of the one standing there: c3 lands
  // before c1, turning c0 c1 c2 c3 into c0 c3 c1 c2.
  EXPECT_EQ(header()->dropTarget(), 1);
  saveHeader("trades_header_reorder.png");
  release(header()->columnRect(1).center());
  EXPECT_EQ(order(), (std::vector<std::string>{"c0", "c3", "c1", "c2"}));
  // A drop outside every target writes nothing.
  test::settle();
  header()->beginReorderDrag(2, header()->columnRect(2).center());
  moveTo(QPoint(10, 14));
  release(QPoint(10, 14));
  EXPECT_EQ(order(), (std::vector<std::string>{"c0", "c3", "c1", "c2"}));

  // Indexes 0 and 1 are now frozen. Dragging column 0 never starts, so draggedColumn() stays -1;
  // dragging column 3 does start, but a frozen header is no target, so dropTarget() is -1 and the
  // drop leaves the order alone.
  c().notifier(state::frozenColumnProvider("s1")).setCount(2);
  test::settle();
  header()->beginReorderDrag(0, header()->columnRect(0).center());
  EXPECT_EQ(header()->draggedColumn(), -1);
  header()->beginReorderDrag(3, header()->columnRect(3).center());
  moveTo(header()->columnRect(0).center());
  EXPECT_EQ(header()->dropTarget(), -1);
  release(header()->columnRect(0).center());
  EXPECT_EQ(order(), (std::vector<std::string>{"c0", "c3", "c1", "c2"}));
}

TEST_F(HeaderTest, TheStripShowsHiddenRowsTogglesThePreviewAndShiftsInMergeMode) {
  addTextColumns(2);
  addTrade("t1", Json{{"c0", "a"}}, 3);
  addTrade("t2", Json{{"c0", "b"}}, 2);
  addTrade("t3", Json{{"c0", "c"}}, 1);
  show();
  c().notifier(state::hiddenTradeIdsProvider).set({"t1", "t2"});
  c().notifier(state::sortStateProvider("s1")).setSort(SortState{"c0", false});
  c().notifier(state::filterStateProvider).set({{"c1", "x"}});
  test::settle();
  hover(header()->rowNumberRect().center());
  EXPECT_EQ(header()->toolTip(), "Show all hidden rows (2)");
  saveHeader("trades_header_sort_filter_hidden.png");
  QTest::mouseClick(header(), Qt::LeftButton, {}, header()->rowNumberRect().center());
  test::settle();
  EXPECT_TRUE(c().read(state::hiddenTradeIdsProvider).empty());
  // None of the three trades has a c1 value, so the filter matches no row. It has to be cleared
  // before the preview can pick a first shown trade.
  c().notifier(state::filterStateProvider).set({});

  // With c0 descending the rows read c, b, a, so t1 is the last one. Starting from it proves that
  // switching the preview on moves the selection to the top row, t3; switching it off leaves the
  // selection there.
  select(std::string("t1"));
  QTest::mouseClick(header(), Qt::LeftButton, {}, header()->previewSwitchRect().center());
  test::settle();
  EXPECT_TRUE(c().read(state::screenshotPreviewModeProvider));
  EXPECT_EQ(selected(), std::optional<std::string>("t3"));  // the first shown trade (c0 descending)
  QTest::mouseClick(header(), Qt::LeftButton, {}, header()->previewSwitchRect().center());
  test::settle();
  EXPECT_FALSE(c().read(state::screenshotPreviewModeProvider));
  EXPECT_EQ(selected(), std::optional<std::string>("t3"));

  const int before = header()->columnRect(0).left();
  c().notifier(state::mergeAnchorIdProvider).set(std::string("t1"));
  test::settle();
  // Merge mode moves the columns 24 px to the right. Header and body work out their positions
  // separately, so the next check makes sure that they still line up.
  EXPECT_EQ(header()->columnRect(0).left(), before + 24);
  EXPECT_EQ(header()->columnRect(0).left(), body()->cellRect(0, 0).left());
}

TEST(ColumnMenuItemsTable, LockedComputedRequiredAndFrozenCases) {
  auto columnOf = [](const char* type, const char* semantic, bool locked, bool required) {
    db::TemplateColumn c;
    c.dataType = type;
    // An empty semantic leaves the optional unset, which is how a column without a semantic type
    // is represented, rather than setting it to an empty string.
    if (*semantic) c.semanticType = std::string(semantic);
    c.isBrokerLocked = locked;
    c.isRequired = required;
    return c;
  };
  // The rows that open the menu in each case below. The loop adds the middle part, the second
  // divider, the save row and the delete row, so a case lists only what varies.
  const QStringList head = {"Insert 1 Column Left", "Insert 1 Column Right", "—", "Rename Column"};
  struct Case {
    const char* name;
    db::TemplateColumn column;
    int index, frozen;
    QStringList middle;  // after "Rename Column", up to the second divider
    QString deleteRow;
  };
  // Unfreeze is offered when the index is below the frozen count: 0 with two frozen qualifies, 1
  // with one frozen does not and still offers Freeze. A broker lock turns off Clear and Delete and
  // drops the type change; being required turns off Hide but not Delete.
  const Case cases[] = {
      {"plain, nothing frozen, first",
       columnOf("text", "", false, false), 0, 0,
       {"Change Column Type", "Filter", "Freeze Column", "Hide Column", "Clear Column"}, "Delete Column (red)"},
      {"broker-locked net P&L", columnOf("number", "PNL_NET", true, false), 1, 0,
       {"Settings…", "Filter", "Freeze Column", "Hide Column", "Clear Column (off)"}, "Delete Column (off)"},
      {"computed and required, third", columnOf("computed", "", false, true), 2, 0,
       {"Filter", "Hide Column (off)", "Clear Column"}, "Delete Column (red)"},
      {"dropdown, two frozen, first", columnOf("dropdown", "", false, false), 0, 2,
       {"Edit Options", "Change Column Type", "Filter", "Unfreeze Column", "Hide Column", "Clear Column"},
       "Delete Column (red)"},
      {"one frozen, second", columnOf("multiselect", "HOLDING_TIME", false, false), 1, 1,
       {"Settings…", "Edit Options", "Change Column Type", "Filter", "Freeze Column", "Hide Column", "Clear Column"},
       "Delete Column (red)"},
  };
  for (const auto& k : cases) {
    QStringList expected = head + k.middle;
    expected << "—" << "Save as Custom Column" << k.deleteRow;
    EXPECT_EQ(headerLabelsOf(columnMenuItems({k.column, k.index, k.frozen, "s1"})), expected) << k.name;
  }
}

TEST_F(HeaderTest, TheMenuOpensOnARightClickAndFreezeUnfreezeAndHideApply) {
  addTextColumns(3);
  conn().run("UPDATE template_columns SET is_required = 1 WHERE id = 'c2'");
  c().notifier(state::frozenColumnProvider("s1")).setCount(0);
  c().notifier(state::filterStateProvider).set({{"c1", "x"}});
  show();
  QTest::mouseClick(header(), Qt::RightButton, {}, header()->columnRect(1).topLeft() + QPoint(10, 14));
  test::settle();
  ASSERT_NE(openAppMenuPanel(), nullptr);
  saveWindow("trades_column_menu.png");
  // The menu is closed because the actions below are run directly by name, without going through
  // its rows.
  dismissAppMenu();
  test::settle();

  // Freezing reaches up to and including the chosen column, so index 1 gives a count of 2.
  runColumnMenuAction(header(), c(), target("c1", 1, 0), "freeze");
  EXPECT_EQ(c().read(state::frozenColumnProvider("s1")), 2);
  runColumnMenuAction(header(), c(), target("c0", 0, 2), "unfreeze");
  EXPECT_EQ(c().read(state::frozenColumnProvider("s1")), 0);
  // An empty sheet id leaves nothing to store the count for, so the freeze is ignored; had it
  // applied to s1, the count would be 1.
  runColumnMenuAction(header(), c(), target("c0", 0, 0, ""), "freeze");  // no sheet
  EXPECT_EQ(c().read(state::frozenColumnProvider("s1")), 0);
  // The menu already disables this row, but the action itself refuses as well, so a required
  // column stays visible when the action is reached by another way.
  runColumnMenuAction(header(), c(), target("c2", 2), "hide");  // required: refused
  EXPECT_TRUE(column("c2").isVisible);
  runColumnMenuAction(header(), c(), target("c1", 1), "hide");
  EXPECT_FALSE(column("c1").isVisible);
}

TEST_F(HeaderTest, ClearAsksWithTheCountAndUndoBringsTheValuesBack) {
  addTextColumns(2);
  show();
  // There are no trades yet, so there is nothing to clear: a message replaces the question and no
  // dialog opens.
  runColumnMenuAction(header(), c(), target("c1"), "clear");
  test::settle();
  EXPECT_TRUE(snackTexts().contains("Column is already empty."));
  EXPECT_EQ(window->findChild<QWidget*>("vpClearColumnDialog"), nullptr);

  const std::pair<int, QString> cases[] = {
      {1, "Clear all values in \"Col 0\"? 1 row will be affected. You can undo this."},
      {2, "Clear all values in \"Col 0\"? 2 rows will be affected. You can undo this."}};
  for (const auto& [n, text] : cases) {
    // Each round starts without trades, so the number in the question is exactly n and both the
    // singular and the plural wording are covered.
    conn().run("DELETE FROM trades");
    for (int i = 0; i < n; ++i) addTrade("t" + std::to_string(i), Json{{"c0", "v"}}, i + 1);
    runColumnMenuAction(header(), c(), target("c0"), "clear");
    test::settle();
    auto* dialog = window->findChild<QWidget*>("vpClearColumnDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>("vpDialogBody")->text(), text);
    if (n == 2) saveDialog("trades_clear_column_dialog.png");
    QTest::mouseClick(dialog->findChild<PrimaryButton*>("vpClearColumnConfirm"), Qt::LeftButton);
    test::settle();
    // Looks for the column id inside the stored JSON, so the key itself must be gone; a key left
    // with an empty value would still be counted.
    EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE data LIKE '%c0%'"), 0);
  }
  // One undo brings back both values of the last round, so a clear counts as a single step however
  // many rows it touched.
  key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE data LIKE '%c0%'"), 2);
}

TEST_F(HeaderTest, DeleteAsksNothingAndUndoRestoresColumnAndValues) {
  addTextColumns(2);
  // Being required blocks hiding but not deleting, so the column is marked required to show that
  // the delete still goes through.
  conn().run("UPDATE template_columns SET is_required = 1 WHERE id = 'c0'");
  addTrade("t1", Json{{"c0", "v"}}, 1);
  show();
  runColumnMenuAction(header(), c(), target("c0"), "delete");
  test::settle();
  // The column's row stays in the table with a deletion time, while its value is taken out of the
  // trade's data. Undo therefore has two things to restore, and a single Ctrl+Z must do both.
  EXPECT_TRUE(column("c0").deletedAt.has_value());
  EXPECT_FALSE(db->tradesDao().getTradeById("t1")->data.contains("c0"));
  key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_FALSE(column("c0").deletedAt.has_value());
  EXPECT_EQ(db->tradesDao().getTradeById("t1")->data["c0"], "v");
}

TEST_F(HeaderTest, ChangeTypeConvertsFilteredOutTradesAndWithoutValuesOpensTheEditor) {
  addTextColumns(2);
  addTrade("t1", Json{{"c0", "Long"}}, 1);
  addTrade("t2", Json{{"c0", "Short"}}, 2);
  show();
  // The filter leaves just t1 in view. The conversion has to work on the stored trades and not on
  // the shown ones, or t2 would keep its plain \"Short\" under a multiselect column.
  c().notifier(state::filterStateProvider).set({{"c0", "Long"}});
  runColumnMenuAction(header(), c(), target("c0"), "change_type");
  test::settle();
  auto* dialog = window->findChild<QWidget*>("vpChangeColumnTypeDialog");
  ASSERT_NE(dialog, nullptr);
  saveDialog("trades_change_column_type_dialog.png");
  QTest::mouseClick(dialog->findChild<QWidget*>("vpTypeChoiceMultiselect"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return column("c0").dataType == "multiselect"; }, 10000));
  test::settle();
  // The converted cell is a string that holds a JSON array, not an array nested in the trade's
  // data.
  EXPECT_EQ(db->tradesDao().getTradeById("t2")->data["c0"], R"(["Short"])");

  bool done = false;
  // No trade has a value in c1, so there is nothing to make options from and the options editor
  // opens instead. The callback captures done by reference, so the test must wait for it before
  // leaving.
  changeColumnTypeTo(header(), c(), column("c1"), "dropdown", [&] { done = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
  test::settle();
  EXPECT_NE(window->findChild<DropdownOptionsDialog*>(), nullptr);
}

TEST_F(HeaderTest, SaveAsCustomColumnTellsWhereItWent) {
  addTextColumns(1);
  show();
  runColumnMenuAction(header(), c(), target("c0"), "save_custom");
  test::settle();
  EXPECT_TRUE(snackTexts().contains("Saved \"Col 0\" to My Custom Fields"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_custom_columns WHERE display_name = 'Col 0'"), 1);
}

TEST_F(HeaderTest, TheVisibilityPanelTogglesOnlyColumnsThatAreNotRequired) {
  addTextColumns(3);
  conn().run("UPDATE template_columns SET is_required = 1 WHERE id = 'c0'");
  conn().run("UPDATE template_columns SET is_visible = 0 WHERE id = 'c2'");
  show();
  showColumnVisibilityPanel(window.get(), c());
  test::settle();
  auto* list = window->findChild<ColumnVisibilityList*>();
  ASSERT_NE(list, nullptr);
  // The hidden c2 is listed as well, since this panel is where it can be shown again. Rows follow
  // column order: 0 is the required c0 and 2 is the hidden c2.
  auto rows = list->rows();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_LT(list->height(), 120);  // as tall as its three rows
  saveDialog("column_visibility_panel.png");
  EXPECT_EQ(rows[0]->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(rows[2]->cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseClick(rows[0], Qt::LeftButton);
  test::settle();
  EXPECT_TRUE(column("c0").isVisible);
  // The same list object must still be there, which shows that the click on a required row neither
  // closed the panel nor opened a new one.
  ASSERT_EQ(window->findChild<ColumnVisibilityList*>(), list);
  ASSERT_EQ(window->findChild<QWidget*>("vpColumnVisibilityDialog")->isVisible(), true);
  // The list follows the columns.
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->rows().size() == 3; }, 3000)) << list->rows().size();
  // Fetched again because the list follows the columns and may have replaced its rows, in which
  // case the earlier pointers would no longer be valid.
  rows = list->rows();
  QTest::mouseClick(rows[2], Qt::LeftButton);
  test::settle();
  EXPECT_TRUE(column("c2").isVisible);
  ASSERT_NE(window->findChild<QWidget*>("vpColumnVisibilityDialog"), nullptr);  // stays open
}

TEST_F(HeaderTest, ALongVisibilityListStaysInsideTheWindowAndScrolls) {
  addTextColumns(60);
  show();
  showColumnVisibilityPanel(window.get(), c());
  test::settle();
  auto* list = window->findChild<ColumnVisibilityList*>();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->rows().size(), 60);
  // Sixty rows must not stretch the dialog past the window: the list stays at least 200 px shorter
  // than it, and the scroll bar's maximum above 0 shows that the remaining rows can be reached by
  // scrolling.
  EXPECT_LE(list->height(), window->height() - 200);
  auto* scroll = list->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
  saveDialog("column_visibility_panel_long.png");
}

}  // namespace
}  // namespace vp::ui_tests
